/*
 * Tests the expression evaluator, the condition tester and the assignment runner, along with the
 * argument splitter, the random generator and the VariableBank flag, integer and string accessors.
 * ExpressionTest keeps one VariableBank and one random seed across calls and builds a fresh
 * ExprContext for each call. Each context routes its reports through Events::record into
 * events.list, and eval and run copy the abandoned and menu flags out before the context goes
 * away. The case tables fix left-to-right arithmetic without precedence, 32-bit wrapping, zero for
 * out-of-range reads, out-of-range writes that change nothing, and the byte and bit each flag
 * occupies.
 */
#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <vector>

#include "script/Expression.h"

namespace varnel {
namespace {

// Collects every event with its detail text. record is a static function so it fits
// ExprContext::report, and the user pointer carries the Events object back.
struct Events {
    std::vector<std::pair<ExprEvent, std::string>> list;
    static void record(void* user, ExprEvent event, std::string_view detail)
    {
        static_cast<Events*>(user)->list.emplace_back(event, std::string(detail));
    }
    int count(ExprEvent e) const
    {
        int n = 0;
        // The comparison adds one for each event of the kind and zero otherwise.
        for (const auto& [kind, text] : list) n += kind == e;
        return n;
    }
};

class ExpressionTest : public ::testing::Test {
protected:
    ExprContext context()
    {
        ExprContext ctx(vars, random);
        ctx.report = &Events::record;
        ctx.user = &events;
        return ctx;
    }
    // The flag is copied here because the context only lives for this call.
    int32_t eval(std::string_view text)
    {
        ExprContext ctx = context();
        int32_t v = evaluate(ctx, text);
        abandoned = ctx.abandoned;
        return v;
    }
    bool cond(std::string_view text)
    {
        ExprContext ctx = context();
        return testCondition(ctx, text);
    }
    void run(std::string_view text)
    {
        ExprContext ctx = context();
        assign(ctx, text);
        abandoned = ctx.abandoned;
        menus = ctx.menuIntegersChanged;
    }

    VariableBank vars;
    uint32_t random = 0;
    Events events;
    bool abandoned = false;
    bool menus = false;
};

TEST_F(ExpressionTest, EvaluatesLeftToRightWithoutPrecedence)
{
    // V012 holds 999, so P012 reads V999 and gives -4. F010 set and F011 clear make F010+F011
    // equal 1.
    vars.V[1] = 7;
    vars.V[999] = -4;
    vars.S[199] = 11;
    vars.G[9] = 3;
    vars.V[12] = 999;  // P012 reads V999
    setFlag(vars.F, 10, true);
    setFlag(vars.E, 999, true);
    setFlag(vars.T, 9999, true);
    // Operators apply in reading order, so "1+2*3" is (1+2)*3 = 9. Division truncates toward zero
    // (-7/2 = -3), and a remainder keeps the dividend's sign (-7%3 = -1); a zero divisor leaves
    // the left value, 7. The "_" forms are bitwise: 12_&10 = 8, 12_|3 = 15, and 12_X10 = 6, the
    // exclusive or. Results and literals wrap at 32 bits, so 65536*65536 becomes 0.
    const struct {
        const char* text;
        int32_t value;
    } cases[] = {
        {"1+2*3", 9},
        {"2+3*4", 20},
        {"-7/2", -3},
        {"7%3", 1},
        {"-7%3", -1},
        {"7%0", 7},
        {"7/0", 7},
        {"-5", -5},
        {"V001", 7},
        {"V001*2-V999", 18},
        {"S199+G9", 14},
        {"P012", -4},
        {"F010+F011", 1},
        {"E999", 1},
        {"T9999", 1},
        {"T9998", 0},
        {"12_&10", 8},
        {"12_|3", 15},
        {"12_X10", 6},
        {"12_10", 1210},  // an underscore before anything else is passed over
        {"5V001", 7},     // an operand replaces the digits before it
        {"3+4=9", 7},     // terminators end the expression
        {"3+4<9", 7},
        {"3+4;V001=1", 7},
        {"3+4]", 7},
        {"3+4,5", 7},
        {"", 0},
        {"2147483647+1", INT32_MIN},
        {"65536*65536", 0},
        {"4294967295", -1},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(eval(c.text), c.value) << c.text;
        EXPECT_FALSE(abandoned) << c.text;
    }
    // None of these texts, the empty one included, reports an invalid expression.
    EXPECT_EQ(events.count(ExprEvent::InvalidExpression), 0);
}

TEST_F(ExpressionTest, TheOneOverflowingQuotientWrapsInsteadOfTrapping)
{
    vars.V[0] = INT32_MIN;
    // INT32_MIN/1 is INT32_MIN, and subtracting 2 wraps round to INT32_MAX - 1.
    EXPECT_EQ(eval("V000/1-2"), INT32_MAX - 1);  // (MIN / 1) - 2 wraps
    vars.V[1] = -1;
    // INT32_MIN/-1 has no 32-bit result; it gives INT32_MIN and a remainder of 0 instead of
    // trapping.
    EXPECT_EQ(eval("V000/V001"), INT32_MIN);
    EXPECT_EQ(eval("V000%V001"), 0);
}

TEST_F(ExpressionTest, InvalidCharactersMakeTheWholeValueZero)
{
    vars.V[1] = 5;
    // A trailing space, a lower-case operand letter, an unknown letter, parentheses or a two-byte
    // character each make eval return 0 with one InvalidExpression event, and the statement is not
    // abandoned. The condition and assignment tests below accept spaces and lower case on their
    // own paths.
    for (const char* text : {"V001+1 ", "v001", "1+x", "(1)", "V001+\x82\xa0"}) {
        events.list.clear();
        EXPECT_EQ(eval(text), 0) << text;
        EXPECT_FALSE(abandoned) << text;
        EXPECT_EQ(events.count(ExprEvent::InvalidExpression), 1) << text;
    }
}

TEST_F(ExpressionTest, MalformedOperandDigitsAbandonTheStatement)
{
    // As the valid cases show, V, S, F, E and P take three digits, T four and G one, and R needs
    // at least one. Too few digits or a non-digit gives 0, abandons the statement and reports
    // MalformedNumber once for each text, eight in all.
    for (const char* text : {"V01", "V0a1", "S1", "G", "T999", "R", "Rx", "F12+"}) {
        EXPECT_EQ(eval(text), 0) << text;
        EXPECT_TRUE(abandoned) << text;
    }
    EXPECT_EQ(events.count(ExprEvent::MalformedNumber), 8);
}

TEST_F(ExpressionTest, IndexesOutsideTheirTablesReadZero)
{
    // V005 = 1000 and V006 = -1 point P005 and P006 outside V, so both read 0. S200 and S999 lie
    // past S's 200 entries, and R0 has no range to draw from. Each of the five reports OutOfRange.
    vars.V[5] = 1000;
    vars.V[6] = -1;
    EXPECT_EQ(eval("S200"), 0);
    EXPECT_EQ(eval("S999+1"), 1);
    EXPECT_EQ(eval("P005"), 0);
    EXPECT_EQ(eval("P006"), 0);
    EXPECT_EQ(eval("R0+3"), 3);
    EXPECT_EQ(events.count(ExprEvent::OutOfRange), 5);
}

TEST(RandomTest, SequenceForAKnownSeed)
{
    uint32_t s = 0;
    seedRandom(s, 12345);
    // These values pin the generator exactly, so any change to seedRandom or nextRandom breaks
    // this test and every R result derived from it.
    const uint32_t expected[] = {24996, 10921, 23577, 19316, 10386, 21959, 16484, 32360};
    for (uint32_t e : expected) EXPECT_EQ(nextRandom(s), e);
    EXPECT_EQ(s, 2120745414u);

    seedRandom(s, 0);
    EXPECT_EQ(nextRandom(s), 346u);
    EXPECT_EQ(nextRandom(s), 130u);
}

TEST_F(ExpressionTest, RandomOperandTakesUpToSixDigits)
{
    // Each eval draws the next value from the shared seed, so the three lines use the first three
    // values of the sequence tested above.
    seedRandom(random, 12345);
    EXPECT_EQ(eval("R6+1"), 24996 % 6 + 1);
    EXPECT_EQ(eval("R100"), 10921 % 100);
    EXPECT_EQ(eval("R1000000"), 23577 % 100000 * 10);  // six digits, then the 0 is a digit of X
}

TEST_F(ExpressionTest, ConditionsCombineLeftToRightWithShortCircuit)
{
    const struct {
        int v1, v2, v3;
        bool expected;
    } rows[] = {
        {1, 0, 0, true}, {0, 1, 1, true}, {0, 1, 0, false}, {0, 0, 1, false}, {1, 1, 1, true},
    };
    // Conditions join left to right, and a true result before "|" ends the test as true: with
    // V001=1 the "&V003=1" part is never looked at. With 0,1,0 the first two comparisons give
    // true, then "&V003=1" turns the result false.
    for (const auto& r : rows) {
        vars.V[1] = r.v1;
        vars.V[2] = r.v2;
        vars.V[3] = r.v3;
        EXPECT_EQ(cond("V001=1|V002=1&V003=1"), r.expected) << r.v1 << r.v2 << r.v3;
    }

    vars.V[1] = 3;
    setFlag(vars.F, 2, true);
    // Parentheses and spaces around comparisons are accepted inside a condition.
    EXPECT_TRUE(cond("(V001 >= 3 & F002 = 1)"));
    vars.V[1] = 2;
    EXPECT_FALSE(cond("(V001 >= 3 & F002 = 1)"));
    vars.V[1] = 3;
    setFlag(vars.F, 2, false);
    EXPECT_FALSE(cond("(V001 >= 3 & F002 = 1)"));

    setFlag(vars.F, 1, true);
    EXPECT_FALSE(cond("F001"));  // a bare operand is no comparison
    EXPECT_TRUE(cond("F001=1"));

    vars.V[1] = 4;
    // A lone "!" means not-equal, like "!=". A ")" ends the condition, so "junk" and the "V001=5"
    // after it are never read, and a lower-case operand letter is accepted here.
    const struct {
        const char* text;
        bool expected;
    } ops[] = {
        {"V001=4", true},  {"V001==4", true}, {"V001!4", false}, {"V001!=5", true}, {"V001<5", true},
        {"V001<4", false}, {"V001<=4", true}, {"V001>3", true},  {"V001>=5", false}, {"(v001 = 4) junk", true},
        {"V001=4)V001=5", true},
    };
    for (const auto& c : ops) EXPECT_EQ(cond(c.text), c.expected) << c.text;
}

TEST_F(ExpressionTest, ConditionReportsEachComparison)
{
    vars.V[1] = 2;
    cond("V001=2&3>1");
    std::vector<std::string> seen;
    for (const auto& [kind, text] : events.list)
        if (kind == ExprEvent::Comparison) seen.push_back(text);
    // Each comparison reports its two operand values as "{left,right}", in the order the
    // comparisons are made.
    EXPECT_EQ(seen, (std::vector<std::string>{"{2,2}", "{3,1}"}));
}

TEST_F(ExpressionTest, ConditionLooksAtOneHundredCharacters)
{
    // The 99 zeros and the "1" fill all 100 characters, so the "=" falls outside and the bare
    // number tests false. With 97 zeros the whole text is exactly 100 characters.
    std::string text(99, '0');
    text += "1=1";  // the "=1" lies past the 100th character
    EXPECT_FALSE(cond(text));
    EXPECT_TRUE(cond(std::string(97, '0') + "1=1"));
}

TEST_F(ExpressionTest, AssignmentListsRunEveryStatement)
{
    vars.V[1] = 41;
    run("V001=V001+1;F010=1");
    EXPECT_EQ(vars.V[1], 42);
    EXPECT_EQ(vars.F[1], 0x04);  // flag 10 is bit 2 of byte 1

    // Spaces, tabs and lower-case letters are accepted, the two-byte sequence after the first ";"
    // is passed over, and "t9999" lands in bit 7 of byte 1249.
    run(" v 002 = 3 \t* 4 ;\x81\x40s005=V002; g9=7;t9999=1;e000=1");
    EXPECT_EQ(vars.V[2], 12);
    EXPECT_EQ(vars.S[5], 12);
    EXPECT_EQ(vars.G[9], 7);
    EXPECT_EQ(vars.T[1249], 0x80);
    EXPECT_EQ(vars.E[0], 0x01);

    vars.V[3] = 500;
    // P003 writes through V003, so the 9 goes to V500.
    run("P003=9");
    EXPECT_EQ(vars.V[500], 9);

    run("V004:5");  // the byte after the index is passed over whatever it is
    EXPECT_EQ(vars.V[4], 5);
    EXPECT_FALSE(menus);
    // Only some S entries, such as S028, set menuIntegersChanged; the V004 assignment above did
    // not.
    run("S028=1");
    EXPECT_TRUE(menus);
}

TEST_F(ExpressionTest, FlagAssignmentsAcceptOnlyZeroAndOne)
{
    // A value other than 0 or 1 leaves an F flag unchanged without an event, while an E flag in
    // the same case reports AssignError.
    run("F010=2");
    EXPECT_EQ(vars.F[1], 0);
    EXPECT_EQ(events.count(ExprEvent::AssignError), 0);
    run("E010=2");
    EXPECT_EQ(vars.E[1], 0);
    EXPECT_EQ(events.count(ExprEvent::AssignError), 1);
    // The unknown letter X reports AssignError, but unlike a malformed index the list goes on:
    // T0010=0 clears the flag set at its start.
    run("T0010=1;X001=1;T0010=0");
    EXPECT_EQ(events.count(ExprEvent::AssignError), 2);
    EXPECT_EQ(vars.T[1], 0);
}

TEST_F(ExpressionTest, AssignmentsOutsideTablesWriteNothing)
{
    VariableBank before = vars;
    vars.V[7] = 1000;
    before.V[7] = 1000;
    // Two indexes past S and a P write through V007 = 1000 each leave the tables untouched and
    // report OutOfRange.
    run("S200=5;S999=5;P007=5");
    EXPECT_EQ(vars.S, before.S);
    EXPECT_EQ(vars.V, before.V);
    EXPECT_EQ(events.count(ExprEvent::OutOfRange), 3);
}

TEST_F(ExpressionTest, MalformedIndexAbandonsTheRestOfTheList)
{
    // V001=1 has already run when "V0x2" abandons the list, so V003 is never set.
    run("V001=1;V0x2=2;V003=3");
    EXPECT_TRUE(abandoned);
    EXPECT_EQ(vars.V[1], 1);
    EXPECT_EQ(vars.V[3], 0);
}

TEST(SplitArgumentsTest, FieldsAndTheirNumbers)
{
    SplitArguments out;
    // ',' and ':' both separate fields, and leading spaces are dropped while trailing ones are
    // kept ("12 "). A field gets a number only when it begins with digits or a minus sign;
    // otherwise it gets kSplitNoNumber, as do the slots past the count.
    EXPECT_EQ(splitArguments("bg01, 12 ,0:-5,abc def", out), 5);
    const char* texts[] = {"bg01", "12 ", "0", "-5", "abc def"};
    const int32_t values[] = {kSplitNoNumber, 12, 0, -5, kSplitNoNumber};
    for (int i = 0; i < 5; ++i) {
        EXPECT_STREQ(out.text[static_cast<size_t>(i)].data(), texts[i]) << i;
        EXPECT_EQ(out.value[static_cast<size_t>(i)], values[i]) << i;
    }
    EXPECT_EQ(out.value[5], kSplitNoNumber);

    EXPECT_EQ(splitArguments("", out), 0);
    // An empty text has no fields, while "a,,b" keeps the empty middle field. "007x" reads its
    // leading digits as 7.
    EXPECT_EQ(splitArguments("a,,b", out), 3);
    EXPECT_STREQ(out.text[1].data(), "");
    EXPECT_STREQ(out.text[2].data(), "b");
    EXPECT_EQ(splitArguments("007x", out), 1);
    EXPECT_EQ(out.value[0], 7);

    // Fields are cut at 30 bytes; fields past the 32nd are dropped.
    std::string longField(40, 'n');
    EXPECT_EQ(splitArguments(longField, out), 1);
    EXPECT_EQ(std::string(out.text[0].data()), std::string(30, 'n'));
    std::string many;
    for (int i = 0; i < 40; ++i) many += std::to_string(i) + ",";
    EXPECT_EQ(splitArguments(many, out), 32);
    EXPECT_EQ(out.value[31], 31);
}

TEST(VariableBankTest, FlagsSitAtTheirBitPositions)
{
    VariableBank v;
    const struct {
        FlagBank bank;
        int n;
        const uint8_t* byte;
        uint8_t bit;
    } cases[] = {
        {FlagBank::F, 0, &v.F[0], 0x01},       {FlagBank::F, 999, &v.F[124], 0x80},
        {FlagBank::E, 13, &v.E[1], 0x20},      {FlagBank::T, 9999, &v.T[1249], 0x80},
        {FlagBank::Gallery, 1999, &v.galleryFlags[249], 0x80}, {FlagBank::Scene, 8, &v.sceneFlags[1], 0x01},
    };
    // Flag n sits in byte n/8 at bit n%8, counting from the low bit: F999 is byte 124, bit 7, and
    // Scene 8 is byte 1, bit 0. Setting and then clearing must leave the byte zero.
    for (const auto& c : cases) {
        setFlag(v, c.bank, c.n, true);
        EXPECT_EQ(*c.byte, c.bit) << c.n;
        EXPECT_TRUE(getFlag(v, c.bank, c.n));
        setFlag(v, c.bank, c.n, false);
        EXPECT_EQ(*c.byte, 0) << c.n;
    }
    VariableBank before = v;
    // -1 and an index past each bank's range are ignored when set and read as false. 10000 for T
    // and 2000 for the gallery are one past the last flag used above.
    for (FlagBank b : {FlagBank::F, FlagBank::E, FlagBank::T, FlagBank::Gallery, FlagBank::Scene}) {
        setFlag(v, b, -1, true);
        setFlag(v, b, b == FlagBank::T ? 10000 : b == FlagBank::Gallery || b == FlagBank::Scene ? 2000 : 1024, true);
        EXPECT_FALSE(getFlag(v, b, 100000));
    }
    EXPECT_EQ(v.galleryFlags, before.galleryFlags);
    EXPECT_EQ(v.sceneFlags, before.sceneFlags);
    EXPECT_EQ(v.T, before.T);
    EXPECT_EQ(v.F, before.F);
}

TEST(VariableBankTest, IntegersAndStringsStayInsideTheirTables)
{
    VariableBank v;
    // S has 200 entries and G ten, so S200, G10 and V-1 write nothing and read 0.
    setInt(v, IntPage::S, 199, 5);
    setInt(v, IntPage::S, 200, 6);
    setInt(v, IntPage::G, 10, 6);
    setInt(v, IntPage::V, -1, 6);
    EXPECT_EQ(getInt(v, IntPage::S, 199), 5);
    EXPECT_EQ(getInt(v, IntPage::S, 200), 0);
    EXPECT_EQ(getInt(v, IntPage::G, 10), 0);

    setString(v, 3, "abc");
    EXPECT_EQ(getString(v, 3), "abc");
    // Only string slots 0 to 9 exist; slot 10 ignores the write and reads empty.
    setString(v, 10, "x");
    EXPECT_EQ(getString(v, 10), "");
    // 62 ASCII bytes and a two-byte character would need 64: the character is dropped.
    std::string text(62, 'a');
    text += "\x82\xa0";
    setString(v, 0, text);
    EXPECT_EQ(getString(v, 0), std::string(62, 'a'));
    // The last of the 64 bytes stays NUL, so a stored string holds at most 63 bytes.
    EXPECT_EQ(v.strings[0][63], 0);
}

}  // namespace
}  // namespace varnel
