#pragma once
// The variable bank's operations on script text: the left-to-right expression
// evaluator, conditions, assignment statement lists, the argument splitter and the
// engine's random generator. None of these touch anything outside the bank and the
// random state, so the text flow and the choice logic use them too.

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "script/VariableBank.h"

namespace varnel {

// What the evaluator tells its caller besides the value.
enum class ExprEvent {
    Comparison,         // a comparison of testCondition: detail "{L,R}"
    InvalidExpression,  // a character no expression may hold: the value is 0 ("無効数式")
    AssignError,        // a flag value other than 0/1 or an unknown page ("代入エラー")
    OutOfRange,         // an index outside its table: read as 0, not written
    MalformedNumber,    // the digits after an operand letter are not digits: the statement is abandoned
    Clamped,            // a system integer got a value outside what the engine can use: detail
                        // "S026 2147483647 clamped to 1000"
};

struct ExprContext {
    using Reporter = void (*)(void* user, ExprEvent event, std::string_view detail);

    ExprContext(VariableBank& vars_, uint32_t& randomState_) : vars(vars_), randomState(randomState_) {}

    VariableBank& vars;
    uint32_t& randomState;
    // Receives every event; may be null.
    Reporter report = nullptr;
    void* user = nullptr;

    // Set by a malformed number: the evaluation stopped, the statement (and the rest
    // of an assignment list) was dropped. `malformedText` holds the offending digits.
    bool abandoned = false;
    std::string malformedText;
    // Set when an assignment wrote S000 or S028 (the menu permission integers).
    bool menuIntegersChanged = false;
};

// The engine's random generator: s = s * 22695477 + 1, result (s >> 16) & 0x7FFF.
uint32_t nextRandom(uint32_t& state);
// s = seed, then one number drawn and discarded.
void seedRandom(uint32_t& state, uint32_t seed);

// Evaluates `text` strictly left to right without precedence, up to its end, a NUL or
// a terminator ("=", "<", ">", ";", "!", "&", "|", "]", ","). 32-bit wrap-around;
// division and remainder by 0 leave the accumulator unchanged.
int32_t evaluate(ExprContext& ctx, std::string_view text);

// A condition: an optional "(", comparisons combined by "&" and "|" left to right with
// short-circuit, up to ")". At most 100 characters are looked at (spaces dropped).
bool testCondition(ExprContext& ctx, std::string_view text);

// An assignment statement list ("V001=V001+1;F010=1").
void assign(ExprContext& ctx, std::string_view text);

constexpr int kSplitFieldCount = 32;
constexpr int kSplitFieldSize = 31;  // 30 bytes and a NUL
constexpr int32_t kSplitNoNumber = -99999;

struct SplitArguments {
    std::array<std::array<char, kSplitFieldSize>, kSplitFieldCount> text{};
    std::array<int32_t, kSplitFieldCount> value{};
    int count = 0;
};

// Splits a command argument at "," and ":" into at most 32 fields of at most 30 bytes;
// a field's value is its leading decimal number, or -99999 when the field does not
// start with "0" and that number is 0. Returns the number of fields.
int splitArguments(std::string_view argument, SplitArguments& out);

}  // namespace varnel
