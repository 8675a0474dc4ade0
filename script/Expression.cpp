/*
 * Evaluates the script integer language against the variable pages in an ExprContext. evaluate
 * folds numbers and variable references strictly left to right, with no operator precedence.
 * testCondition chains comparisons built from evaluate results, assign writes ";"-separated
 * assignments, and splitArguments cuts a "," or ":" separated list into fixed text and number
 * fields. Problems go through the optional report callback. A malformed number sets ctx.abandoned,
 * which callers check after every evaluate, and ctx.randomState feeds the R operand.
 */
#include "script/Expression.h"

#include <climits>
#include <cstdio>

#include "script/ScriptText.h"
#include "script/SystemIntegers.h"

namespace varnel {

// Advances the state by a linear congruential step that wraps modulo 2^32 through unsigned
// arithmetic, and returns bits 16 to 30, so every result lies in 0..32767.
uint32_t nextRandom(uint32_t& state)
{
    state = state * 22695477u + 1u;
    return (state >> 16) & 0x7FFFu;
}

void seedRandom(uint32_t& state, uint32_t seed)
{
    state = seed;
    // The state is advanced once after storing the seed, so the first value drawn after seeding is
    // the sequence's second output.
    nextRandom(state);
}

namespace {

enum class Op : uint8_t { Add, Sub, Mul, Div, Mod, And, Or, Xor };

// a is the accumulator and x is the new operand. Division or remainder by zero leaves the
// accumulator unchanged, so 7/0 gives 7.
int32_t apply(Op op, int32_t a, int32_t x)
{
    // Unsigned arithmetic gives the 32-bit wrap-around scripts rely on without
    // undefined behaviour.
    uint32_t ua = static_cast<uint32_t>(a);
    uint32_t ux = static_cast<uint32_t>(x);
    switch (op) {
    case Op::Add: return static_cast<int32_t>(ua + ux);
    case Op::Sub: return static_cast<int32_t>(ua - ux);
    case Op::Mul: return static_cast<int32_t>(ua * ux);
    case Op::Div:
        if (x == 0) return a;
        // The one quotient that does not fit wraps like the other operations do,
        // instead of trapping.
        if (x == -1) return static_cast<int32_t>(0u - ua);
        // Integer division truncates toward zero, so -7/2 is -3 and -7%2 is -1.
        return a / x;
    case Op::Mod:
        if (x == 0) return a;
        // Any remainder by -1 is 0; this also covers INT_MIN % -1 without trapping.
        if (x == -1) return 0;
        return a % x;
    case Op::And: return a & x;
    case Op::Or: return a | x;
    case Op::Xor: return a ^ x;
    }
    // Reached only for a value outside the enum.
    return a;
}

void report(ExprContext& ctx, ExprEvent event, std::string_view detail)
{
    // Nothing is reported when no callback is installed.
    if (ctx.report) ctx.report(ctx.user, event, detail);
}

// Reads exactly `count` decimal digits at p. Anything else is a malformed number:
// the context is marked abandoned and the caller stops.
bool readIndex(ExprContext& ctx, const char*& p, const char* end, int count, int& index)
{
    int value = 0;
    for (int i = 0; i < count; ++i) {
        // The bounds check comes before p[i] is read. On failure p is not advanced, and
        // malformedText keeps at most count bytes from p: a reference written "V1x2" records
        // "1x2".
        if (i >= end - p || p[i] < '0' || p[i] > '9') {
            size_t avail = static_cast<size_t>(end - p);
            ctx.abandoned = true;
            ctx.malformedText.assign(p, avail < static_cast<size_t>(count) ? avail : static_cast<size_t>(count));
            report(ctx, ExprEvent::MalformedNumber, ctx.malformedText);
            return false;
        }
        value = value * 10 + (p[i] - '0');
    }
    p += count;
    index = value;
    return true;
}

int32_t readS(ExprContext& ctx, int index)
{
    // Only the upper bound is checked, because the indices come from readIndex and are never
    // negative. A missing index reads as 0 and is reported as, for example, "S123".
    if (index >= static_cast<int>(ctx.vars.S.size())) {
        char text[32];
        std::snprintf(text, sizeof text, "S%03d", index);
        report(ctx, ExprEvent::OutOfRange, text);
        return 0;
    }
    return ctx.vars.S[static_cast<size_t>(index)];
}

// The variable number held in V(index), when it names a variable.
bool indirectTarget(ExprContext& ctx, int index, int& target)
{
    int32_t v = ctx.vars.V[static_cast<size_t>(index)];
    // Only values 0..999 name a variable. If V005 holds 1200, this reports "P005 -> V1200" and
    // fails.
    if (v < 0 || v > 999) {
        char text[48];
        std::snprintf(text, sizeof text, "P%03d -> V%d", index, v);
        report(ctx, ExprEvent::OutOfRange, text);
        return false;
    }
    target = v;
    return true;
}

const char* textEnd(std::string_view text)
{
    // Stops at the first embedded NUL, so zero padding in fixed buffers is never scanned.
    const void* nul = text.empty() ? nullptr : std::memchr(text.data(), 0, text.size());
    return nul ? static_cast<const char*>(nul) : text.data() + text.size();
}

}  // namespace

// Left to right with no precedence: "2+3*4" folds as 0+2, then (2+3)*4, giving 20. The leading
// pending Add makes "-5" become 0-0, then 0-5, giving -5.
int32_t evaluate(ExprContext& ctx, std::string_view text)
{
    const char* p = text.data();
    const char* end = textEnd(text);
    int32_t acc = 0;
    uint32_t x = 0;
    Op pending = Op::Add;
    int index = 0;

    // Folds the finished operand into the accumulator with the previous operator, then remembers
    // the new operator for the next operand.
    auto operatorSeen = [&](Op op) {
        acc = apply(pending, acc, static_cast<int32_t>(x));
        x = 0;
        pending = op;
    };

    while (p < end) {
        char c = *p;
        if (c >= '0' && c <= '9') {
            // Digits accumulate unsigned and wrap on overflow. Digits that directly follow a
            // variable reference extend its value: if V001 is 4, "V0017" gives 47.
            x = x * 10u + static_cast<uint32_t>(c - '0');
            ++p;
            continue;
        }
        ++p;
        switch (c) {
        case '+': operatorSeen(Op::Add); break;
        case '-': operatorSeen(Op::Sub); break;
        case '*': operatorSeen(Op::Mul); break;
        case '/': operatorSeen(Op::Div); break;
        case '%': operatorSeen(Op::Mod); break;
        case '_':
            // A "_" followed by any other character is dropped, and that character is then handled
            // on the next pass.
            if (p < end && *p == '&') { operatorSeen(Op::And); ++p; }
            else if (p < end && *p == '|') { operatorSeen(Op::Or); ++p; }
            else if (p < end && *p == 'X') { operatorSeen(Op::Xor); ++p; }
            break;
        case 'V':
            // A malformed index ends evaluation with 0 and ctx.abandoned already set.
            if (!readIndex(ctx, p, end, 3, index)) return 0;
            x = static_cast<uint32_t>(ctx.vars.V[static_cast<size_t>(index)]);
            break;
        case 'S':
            if (!readIndex(ctx, p, end, 3, index)) return 0;
            x = static_cast<uint32_t>(readS(ctx, index));
            break;
        case 'P': {
            if (!readIndex(ctx, p, end, 3, index)) return 0;
            int target = 0;
            x = indirectTarget(ctx, index, target) ? static_cast<uint32_t>(ctx.vars.V[static_cast<size_t>(target)]) : 0u;
            break;
        }
        case 'G':
            // G takes one index digit (0..9) and T takes four, while the other pages take three.
            if (!readIndex(ctx, p, end, 1, index)) return 0;
            x = static_cast<uint32_t>(ctx.vars.G[static_cast<size_t>(index)]);
            break;
        case 'F':
            if (!readIndex(ctx, p, end, 3, index)) return 0;
            x = testFlag(ctx.vars.F, index) ? 1u : 0u;
            break;
        case 'E':
            if (!readIndex(ctx, p, end, 3, index)) return 0;
            x = testFlag(ctx.vars.E, index) ? 1u : 0u;
            break;
        case 'T':
            if (!readIndex(ctx, p, end, 4, index)) return 0;
            x = testFlag(ctx.vars.T, index) ? 1u : 0u;
            break;
        case 'R': {
            int digits = 0;
            uint32_t n = 0;
            // Reads one to six digits. Any further digits become a plain number appended to the
            // roll, as described for variable references.
            while (digits < 6 && p + digits < end && p[digits] >= '0' && p[digits] <= '9') {
                n = n * 10u + static_cast<uint32_t>(p[digits] - '0');
                ++digits;
            }
            if (digits == 0) {
                ctx.abandoned = true;
                ctx.malformedText.assign(p, end - p < 6 ? static_cast<size_t>(end - p) : 6u);
                report(ctx, ExprEvent::MalformedNumber, ctx.malformedText);
                return 0;
            }
            p += digits;
            if (n == 0) {
                // A die with no faces has no value; the operand counts as 0 instead of
                // dividing by zero.
                report(ctx, ExprEvent::OutOfRange, "R0");
                x = 0;
            } else {
                // With R6 the operand is 0..5.
                x = nextRandom(ctx.randomState) % n;
            }
            break;
        }
        case '=': case '<': case '>': case ';': case '!': case '&': case '|': case ']': case ',':
            // These characters end the expression with the value folded so far. That lets
            // testCondition and assign pass the whole remaining buffer and let evaluate stop at
            // the operator or ";".
            return apply(pending, acc, static_cast<int32_t>(x));
        default:
            // Any other character, including lowercase letters and spaces, yields 0 without
            // setting abandoned.
            report(ctx, ExprEvent::InvalidExpression, "無効数式");
            return 0;
        }
    }
    return apply(pending, acc, static_cast<int32_t>(x));
}

namespace {

constexpr bool isConditionOperator(char c)
{
    // NUL counts as an operator so scans stop at the end of the padded buffer.
    return c == '\0' || c == '!' || c == '&' || c == ',' || c == '<' || c == '=' || c == '>' || c == '|';
}

}  // namespace

// Copies at most 100 characters after an optional leading "(", stopping at ")" or NUL, dropping
// spaces and uppercasing. The copy is then read as left-operator-right comparisons joined by "&",
// "|" or ",", such as "(V001>=3&F002=1)".
bool testCondition(ExprContext& ctx, std::string_view text)
{
    constexpr size_t kMax = 100;
    // NUL padding after the copied text lets the scan look one or two bytes past an
    // operator at the end without leaving the buffer.
    char buf[kMax + 4] = {};
    size_t n = 0;
    size_t i = 0;
    if (!text.empty() && text[0] == '(') i = 1;
    for (; i < text.size() && n < kMax; ++i) {
        char c = text[i];
        if (c == ')' || c == '\0') break;
        if (c == ' ') continue;
        buf[n++] = upperAscii(c);
    }

    bool result = false;
    size_t p = 0;
    for (;;) {
        int32_t left = evaluate(ctx, std::string_view(buf + p, n > p ? n - p : 0));
        if (ctx.abandoned) return false;
        while (!isConditionOperator(buf[p])) ++p;
        char op = buf[p];
        bool orEqual = buf[p + 1] == '=';
        // A second "=" makes "<=" and ">=". It also lets "==" act as "=" and "!=" act as "!".
        size_t r = p + (orEqual ? 2 : 1);
        int32_t right = evaluate(ctx, std::string_view(buf + r, n > r ? n - r : 0));
        if (ctx.abandoned) return false;
        p = r;
        while (!isConditionOperator(buf[p])) ++p;

        bool compared = true;
        switch (op) {
        case '=': result = left == right; break;
        case '!': result = left != right; break;
        case '<': result = orEqual ? left <= right : left < right; break;
        case '>': result = orEqual ? left >= right : left > right; break;
        // When the left operand ends at "&", "|", "," or NUL, nothing is compared and result keeps
        // its previous value.
        default: compared = false; break;
        }
        if (compared && ctx.report) {
            char detail[32];
            std::snprintf(detail, sizeof detail, "{%d,%d}", left, right);
            ctx.report(ctx.user, ExprEvent::Comparison, detail);
        }

        char c = buf[p];
        // Connectors are applied left to right without precedence. Evaluation stops as soon as a
        // connector fixes the outcome, and "," simply moves on to the next comparison.
        if (c == '\0') return result;
        if (c == '&' && !result) return false;
        if (c == '|' && result) return true;
        ++p;
    }
}

// Compacts the text into a 2048-byte buffer by removing spaces, tabs and full-width spaces.
// Shift-JIS pairs are copied untouched, so a trail byte is never uppercased, and everything else
// is uppercased. The buffer then holds ";"-separated assignments such as "V001=V001+1;F002=1".
void assign(ExprContext& ctx, std::string_view text)
{
    constexpr size_t kMax = 2048;
    char buf[kMax + 1] = {};
    size_t n = 0;
    const char* end = textEnd(text);
    for (const char* p = text.data(); p < end && n < kMax; ++p) {
        uint8_t b = static_cast<uint8_t>(*p);
        if (b == ' ' || b == '\t') continue;
        if (isSjisLead(b) && p + 1 < end) {
            if (b == 0x81 && static_cast<uint8_t>(p[1]) == 0x40) {  // full-width space
                ++p;
                continue;
            }
            // A two-byte character is never split at the buffer limit.
            if (n + 2 > kMax) break;
            buf[n++] = p[0];
            buf[n++] = p[1];
            ++p;
            continue;
        }
        buf[n++] = upperAscii(*p);
    }

    size_t p = 0;
    while (p < n) {
        char page = buf[p];
        // Index widths match those in evaluate.
        int digits = page == 'T' ? 4 : page == 'G' ? 1 : 3;
        size_t next = p + 1;
        switch (page) {
        case 'V': case 'S': case 'G': case 'P': case 'E': case 'T': case 'F': {
            const char* q = buf + p + 1;
            int index = 0;
            if (!readIndex(ctx, q, buf + n, digits, index)) return;
            // The byte after the index (normally "=") is passed over whatever it is.
            size_t start = static_cast<size_t>(q - buf) + 1;
            // Keeps the right-hand side inside the buffer when the index ends the text.
            if (start > n) start = n;
            // evaluate stops at ";", so value covers only this statement.
            int32_t value = evaluate(ctx, std::string_view(buf + start, n - start));
            if (ctx.abandoned) return;
            switch (page) {
            case 'V': ctx.vars.V[static_cast<size_t>(index)] = value; break;
            case 'S':
                if (index < static_cast<int>(ctx.vars.S.size())) {
                    const IntRange range = systemIntegerRange(index);
                    // An out-of-range value is reported with both the original and the clamped
                    // value, and the clamped value is stored.
                    if (!range.contains(value)) {
                        char detail[64];
                        std::snprintf(detail, sizeof detail, "S%03d %d clamped to %d", index, value, range.clamp(value));
                        report(ctx, ExprEvent::Clamped, detail);
                        value = range.clamp(value);
                    }
                    ctx.vars.S[static_cast<size_t>(index)] = value;
                    // Writing either menu integer sets menuIntegersChanged for the caller.
                    if (index == kSMenuPermission || index == kSSavingPossible) ctx.menuIntegersChanged = true;
                } else {
                    char detail[32];
                    std::snprintf(detail, sizeof detail, "S%03d", index);
                    report(ctx, ExprEvent::OutOfRange, detail);
                }
                break;
            case 'G': ctx.vars.G[static_cast<size_t>(index)] = value; break;
            case 'P': {
                int target = 0;
                if (indirectTarget(ctx, index, target)) ctx.vars.V[static_cast<size_t>(target)] = value;
                break;
            }
            case 'F':
                // For F, values other than 0 or 1 are ignored without a report, unlike E and T.
                if (value == 0 || value == 1) setFlag(ctx.vars.F, index, value == 1);
                break;
            default:  // E and T
                if (value == 0 || value == 1) {
                    if (page == 'E') setFlag(ctx.vars.E, index, value == 1);
                    else setFlag(ctx.vars.T, index, value == 1);
                } else {
                    report(ctx, ExprEvent::AssignError, "代入エラー");
                }
                break;
            }
            next = start;
            break;
        }
        default:
            // An unknown page letter is reported, and the statement is skipped up to the next ";".
            report(ctx, ExprEvent::AssignError, "代入エラー");
            break;
        }
        while (next < n && buf[next] != ';') ++next;
        if (next >= n) break;
        p = next + 1;
    }
}

// Clears out first. Every "," or ":" advances the field index even when the field is empty, so in
// "a,,b" the b goes to field 2. Spaces before a field are skipped.
int splitArguments(std::string_view argument, SplitArguments& out)
{
    for (auto& field : out.text) field.fill('\0');
    out.value.fill(kSplitNoNumber);
    out.count = 0;

    const char* end = textEnd(argument);
    const char* p = argument.data();
    int field = 0;
    bool any = false;
    while (p < end) {
        char c = *p;
        if (c == ',' || c == ':') {
            ++field;
            ++p;
            continue;
        }
        if (c == ' ') {
            ++p;
            continue;
        }
        // A field: everything up to the next "," or ":"; spaces inside belong to it.
        const char* start = p;
        while (p < end && *p != ',' && *p != ':') ++p;
        // Fields past the table are consumed but not stored.
        if (field >= kSplitFieldCount) continue;  // more fields than the table holds
        any = true;
        size_t len = static_cast<size_t>(p - start);
        // Long fields are truncated so the NUL terminator fits, and trailing spaces stay in the
        // text.
        if (len > kSplitFieldSize - 1) len = kSplitFieldSize - 1;
        auto& dst = out.text[static_cast<size_t>(field)];
        std::memcpy(dst.data(), start, len);
        dst[len] = '\0';

        // The leading decimal number, as the C library reads it.
        const char* q = dst.data();
        bool negative = false;
        // An optional sign comes before the digits.
        if (*q == '+' || *q == '-') negative = *q++ == '-';
        uint32_t number = 0;
        while (*q >= '0' && *q <= '9') number = number * 10u + static_cast<uint32_t>(*q++ - '0');
        int32_t value = static_cast<int32_t>(negative ? 0u - number : number);
        // value stays kSplitNoNumber unless the text starts with "0" or parses to a nonzero
        // number. So "12ab" gives 12, "0" gives 0, and "abc" or "-0" give no number.
        if (dst[0] == '0' || value != 0) out.value[static_cast<size_t>(field)] = value;
    }
    // count is the last field index plus one, capped at the table size: both "a,b" and "a," give
    // 2, while empty or all-space input gives 0.
    if (any || field > 0) out.count = (field < kSplitFieldCount ? field : kSplitFieldCount - 1) + 1;
    return out.count;
}

}  // namespace varnel
