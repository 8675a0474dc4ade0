/*
 * Runs the script interpreter through ScriptFixture. There start loads named scripts built from
 * lines, pass runs the interpreter once, and state, vars, script and current show what that pass
 * left. The tests fix which lines end a pass: text, page control, call, switch, a false if and
 * others. They also cover how jumps, calls, chains and blocks move the read position and call
 * stack, and what single commands do to variables, settings and the trace output. Expected byte
 * offsets count each line plus its NUL, so "!V001=7" then "*call sub" puts the next line at 8 + 10
 * = 18.
 */
#include <gtest/gtest.h>

#include <functional>

#include "common/Trace.h"
#include "script/ScriptScan.h"
#include "ScriptFixture.h"

namespace varnel::test {
namespace {

using Interpreter = ScriptFixture;

// "*go Target" lands on ":TARGET", the first label regardless of case, so V001 becomes 1 and the
// later ":target" is never reached. The "\" then leaves a NewPage click wait, and while it lasts
// mayRunScript is false.
TEST_F(Interpreter, LabelSearchTakesTheFirstLabelWhateverItsCase)
{
    start({{"main", {"*go Target", "!V001=99", ":TARGET", "!V001=1", "\\", ":target", "!V001=2"}}});
    pass();
    EXPECT_EQ(vars().V[1], 1);
    EXPECT_EQ(state().textFlow.clickWait, ClickWaitKind::NewPage);
    EXPECT_FALSE(mayRunScript(state()));
}

TEST_F(Interpreter, KeywordsMatchWithEitherPrefixInAnyCase)
{
    start({{"main", {"*GO first", ":first", "!V001=1", "@go Second", "!V001=99", ":second", "!V002=1", "\\"}}});
    pass();
    EXPECT_EQ(vars().V[1], 1);
    EXPECT_EQ(vars().V[2], 1);
}

TEST_F(Interpreter, UnknownKeywordsCommentsLabelsAndBlockEndsArePassedOver)
{
    // Each of these lines is passed over: an unknown keyword, a bare "@" or "*", a ";" comment, a
    // ":" label whose name only looks like an assignment, and a lone "}" that closes nothing and
    // leaves callDepth at 0. Only the last assignment runs.
    start({{"main", {"*frobnicate 1", "@", "*", ";!V001=5", ":!V001=6", "}", "!V001=V001+1", "\\"}}});
    pass();
    EXPECT_EQ(vars().V[1], 1);
    EXPECT_EQ(script().callDepth, 0);
}

TEST_F(Interpreter, MissingLabelLeavesTheScriptGoingOn)
{
    // The failed jump is passed over, and the next line runs in the same pass.
    start({{"main", {"*go nowhere", "!V001=1", "\\"}}});
    pass();
    EXPECT_EQ(vars().V[1], 1);
}

TEST_F(Interpreter, BareBlocksAreSkippedToTheNextClosingLine)
{
    // A bare "{" skips to the next "}" line without counting the inner "{", so both V001
    // assignments are skipped.
    start({{"main", {"{", "!V001=1", "{", "!V001=2", "}", "!V002=1", "\\"}}});
    pass();
    EXPECT_EQ(vars().V[1], 0);
    EXPECT_EQ(vars().V[2], 1);
}

TEST_F(Interpreter, NamedBlocksAreSkippedToTheirOwnEnd)
{
    // The named block runs to "}:OUTER", compared without case; the plain "}" and the "}:inner"
    // inside it do not end it.
    start({{"main", {"{:Outer(V001=1)", "!V001=1", "}", "}:inner", "!V001=2", "}:OUTER", "!V002=1", "\\"}}});
    pass();
    EXPECT_EQ(vars().V[1], 0);
    EXPECT_EQ(vars().V[2], 1);
}

TEST_F(Interpreter, UnterminatedBlockEndsTheImage)
{
    // "}:nevermore" is not the end of "never", so reading runs to the image size. At call depth 0,
    // further passes stay there and keep "main" loaded.
    start({{"main", {"!V001=1", "{:never", "!V001=2", "}:nevermore", "!V001=3"}}});
    pass();
    EXPECT_EQ(vars().V[1], 1);
    EXPECT_GE(script().readPos, state().mainImage.size);
    for (int i = 0; i < 3; ++i) pass();  // at depth 0 the interpreter rests at the end
    EXPECT_EQ(vars().V[1], 1);
    EXPECT_EQ(current(), "main");

    // V001 keeps the 1 from the first script, which shows "!V001=7" never ran. A bare block with
    // no "}" leaves readPos at kNotFound rather than at the size.
    start({{"main", {"{", "!V001=7"}}});
    pass();
    EXPECT_EQ(vars().V[1], 1);
    EXPECT_EQ(script().readPos, kNotFound);
}

TEST_F(Interpreter, TextLinesEndThePassUnlessSkipping)
{
    // The text lines "abc" and "def" each end a pass before the assignment after them, and "="
    // ends the third pass with LineWait before V003=1 runs. While skipping, text and "=" lines go
    // by, and one pass runs until the "\".
    start({{"main", {"abc", "!V001=1", "def", "!V002=1", "=", "!V003=1", "\\"}}});
    pass();
    EXPECT_EQ(vars().V[1], 0);
    pass();
    EXPECT_EQ(vars().V[1], 1);
    EXPECT_EQ(vars().V[2], 0);
    pass();
    EXPECT_EQ(vars().V[2], 1);
    EXPECT_EQ(state().textFlow.clickWait, ClickWaitKind::LineWait);
    EXPECT_EQ(vars().V[3], 0);

    state().textFlow.clickWait = ClickWaitKind::None;
    state().skipActive = true;
    // loadScript restarts main from its first line without calling start again.
    ASSERT_TRUE(loadScript(*engine, "main", ScriptTarget::Main));
    vars().V.fill(0);
    pass();  // text and "=" lines go by in one pass while skipping
    EXPECT_EQ(vars().V[1], 1);
    EXPECT_EQ(vars().V[2], 1);
    EXPECT_EQ(vars().V[3], 1);
    EXPECT_EQ(state().textFlow.clickWait, ClickWaitKind::NewPage);
}

TEST_F(Interpreter, PageControlLinesSetTheirClickWait)
{
    const struct {
        const char* line;
        ClickWaitKind kind;
    } cases[] = {{"\\", ClickWaitKind::NewPage},
                 {"~", ClickWaitKind::KeepVoice},
                 {"+", ClickWaitKind::NoIcon},
                 {"=", ClickWaitKind::LineWait}};
    // Each control character ends the pass at once with the assignment after it not run, leaving
    // readPos at 2, just past its one byte and NUL.
    for (const auto& c : cases) {
        start({{"main", {c.line, "!V001=1"}}});
        state().textFlow.clickWait = ClickWaitKind::None;
        vars().V[1] = 0;
        pass();
        EXPECT_EQ(state().textFlow.clickWait, c.kind) << c.line;
        EXPECT_EQ(vars().V[1], 0) << c.line;
        EXPECT_EQ(script().readPos, 2) << c.line;
    }
}

TEST_F(Interpreter, CallEndAndRunningOffTheEndReturnToTheCaller)
{
    start({{"main", {"!V001=1", "*call sub", "!V002=V003", "*call SUB:second", "!V004=1", "\\"}},
           {"sub", {"!V003=5", "*end", ":second", "!V003=7"}}});
    // The first pass runs V001=1, and "*call sub" pushes main with return offset 18 and ends the
    // pass. The second runs V003=5, and "*end" pops back to main. The third gives V002 the 5 from
    // V003, then "*call SUB:second" loads the script under the name as written and enters at its
    // label.
    pass();
    EXPECT_EQ(vars().V[1], 1);
    EXPECT_EQ(script().callDepth, 1);
    EXPECT_EQ(current(), "sub");
    EXPECT_EQ(std::string(fieldText(script().callerName[0])), "main");
    EXPECT_EQ(script().returnPos[0], 18);  // the line after "*call sub"
    pass();
    EXPECT_EQ(vars().V[3], 5);
    EXPECT_EQ(script().callDepth, 0);
    EXPECT_EQ(current(), "main");
    pass();
    EXPECT_EQ(vars().V[2], 5);
    EXPECT_EQ(current(), "SUB");
    EXPECT_EQ(std::string(fieldText(script().loadedScript)), "SUB");
    pass();  // runs "!V003=7", then off the end: back to the caller
    EXPECT_EQ(vars().V[3], 7);
    EXPECT_EQ(script().callDepth, 0);
    EXPECT_EQ(current(), "main");
    pass();
    EXPECT_EQ(vars().V[4], 1);
}

TEST_F(Interpreter, CallOfAMissingScriptPushesNoFrame)
{
    // Even a failed call ends the pass, so V001=1 waits for the next one.
    start({{"main", {"*call ghost", "!V001=1", "\\"}}});
    pass();
    EXPECT_EQ(script().callDepth, 0);
    EXPECT_EQ(current(), "main");
    EXPECT_EQ(vars().V[1], 0);  // "call" ends the pass either way
    pass();
    EXPECT_EQ(vars().V[1], 1);
}

TEST_F(Interpreter, CallThroughAStringVariable)
{
    // "$2" takes the script name from string variable 2, and "$x", having no digit, takes it from
    // variable 0. Each call runs sub once, so V001 ends at 2.
    start({{"main", {"*call $2", "*call $x", "\\"}}, {"sub", {"!V001=V001+1"}}});
    setString(vars(), 2, "sub");
    setString(vars(), 0, "sub");
    pass();
    EXPECT_EQ(current(), "sub");
    pass();  // off the end of "sub"
    pass();  // "$x" names string variable 0
    EXPECT_EQ(current(), "sub");
    pass();
    EXPECT_EQ(vars().V[1], 2);
}

TEST_F(Interpreter, ANinthFrameIsTheLast)
{
    start({{"main", {"*call deep"}}, {"deep", {"!V001=V001+1", "*call deep"}}});
    // Pass one is main's call, and each later pass adds one to V001 and calls again. After ten
    // passes nine frames are on the stack, V001 is 9 and the tenth call was refused. Every stored
    // caller name keeps its last byte NUL.
    for (int i = 0; i < 10; ++i) pass();
    EXPECT_EQ(script().callDepth, kMaxCallDepth);
    EXPECT_EQ(vars().V[1], 9);  // the tenth call was refused
    for (const auto& name : script().callerName) EXPECT_EQ(name[kScriptNameSize - 1], 0);
    // Fifteen passes are enough for all nine frames to run off their ends back to main. V001 does
    // not change on the way out, because each frame resumes after its call line.
    for (int i = 0; i < 15; ++i) pass();  // every frame runs off its end and returns
    EXPECT_EQ(script().callDepth, 0);
    EXPECT_EQ(current(), "main");
    EXPECT_EQ(vars().V[1], 9);
}

TEST_F(Interpreter, ChainEmptiesTheStackAndJumpsToItsLabel)
{
    start({{"main", {"*call sub", "\\"}},
           {"sub", {"*chain other:there", "!V001=99"}},
           {"other", {"!V001=1", ":there", "!V002=1", "*chain ghost", "!V003=1", "*end", "!V004=1", "\\"}}});
    // Pass one calls sub. Pass two chains from sub to the ":there" label in other with the stack
    // emptied, so the V001=1 before the label never runs. Pass three runs V002=1, and the failed
    // "*chain ghost" ends it.
    pass();
    pass();
    EXPECT_EQ(script().callDepth, 0);
    EXPECT_EQ(current(), "other");
    pass();
    EXPECT_EQ(vars().V[1], 0);
    EXPECT_EQ(vars().V[2], 1);
    EXPECT_EQ(vars().V[3], 0);
    EXPECT_EQ(current(), "other");  // a failed chain keeps the running script's name
    pass();                          // "end" at depth 0 does nothing
    EXPECT_EQ(vars().V[3], 1);
    pass();
    EXPECT_EQ(vars().V[4], 1);
}

TEST_F(Interpreter, IfFalseEndsThePass)
{
    // A false condition ends the pass with no jump, and the next pass goes on at the following
    // line. With V001 set, the jump to ":there" also ends the pass, before "!V002=2" runs.
    start({{"main", {"*if (V001=1) there", "!V002=1", "\\", ":there", "!V002=2", "\\"}}});
    pass();
    EXPECT_EQ(vars().V[2], 0);
    pass();
    EXPECT_EQ(vars().V[2], 1);

    vars().V[1] = 1;
    vars().V[2] = 0;
    state().textFlow.clickWait = ClickWaitKind::None;
    ASSERT_TRUE(loadScript(*engine, "main", ScriptTarget::Main));
    pass();  // a true condition with a label jumps and ends the pass
    EXPECT_EQ(vars().V[2], 0);
    pass();
    EXPECT_EQ(vars().V[2], 2);
}

TEST_F(Interpreter, IfTrueRunsTheCommandOrAssignmentAfterTheCondition)
{
    // A true condition runs whatever follows it on the line, all in the same pass up to the "\":
    // an assignment list, a "*go" after extra spaces, or another "@if".
    start({{"main",
            {"!V001=1", "*if (V001=1) !V002=5;V003=6", "@IF (V001=1)  *go there", "!V004=1", ":there",
             "*if (V001=1)@if (V002=5) !V005=1", "\\"}}});
    pass();
    EXPECT_EQ(vars().V[2], 5);
    EXPECT_EQ(vars().V[3], 6);
    EXPECT_EQ(vars().V[4], 0);
    EXPECT_EQ(vars().V[5], 1);
    EXPECT_EQ(state().textFlow.clickWait, ClickWaitKind::NewPage);
}

TEST_F(Interpreter, IfWithAnOverlongCommandDoesNotRunIt)
{
    // The 201 bytes after the condition are not run as a command, and V003 staying 0 shows the
    // pass still ends at the if line.
    std::string rest = "!V002=1" + std::string(193, '+') + "0";  // 201 bytes
    start({{"main", {"*if (1=1) " + rest, "!V003=1"}}});
    pass();
    EXPECT_EQ(vars().V[2], 0);
    EXPECT_EQ(vars().V[3], 0);
    pass();
    EXPECT_EQ(vars().V[3], 1);
}

TEST_F(Interpreter, SwitchTakesTheFirstMatchingCase)
{
    // "*switch" ends its own pass. The next pass tests each "{(...)" line in order and runs the
    // first true one; on reaching the next case line it jumps past the "}". A bare "{" takes any
    // value, so 5 gives 9, and the later "{(1=1)" is never reached.
    const std::vector<std::string> body = {"*switch", "{(V001=1)", "!V002=1", "{(V001=2)", "!V002=2",
                                           "{",       "!V002=9",   "{(1=1)",  "!V002=3",   "}",
                                           "!V003=1", "\\"};
    const struct {
        int v1, v2;
    } rows[] = {{1, 1}, {2, 2}, {5, 9}};
    for (const auto& r : rows) {
        start({{"main", body}});
        vars().V.fill(0);
        vars().V[1] = r.v1;
        state().textFlow.clickWait = ClickWaitKind::None;
        pass();  // "switch" ends the pass
        EXPECT_EQ(vars().V[2], 0);
        pass();
        EXPECT_EQ(vars().V[2], r.v2) << r.v1;
        EXPECT_EQ(vars().V[3], 1) << r.v1;
    }

    // With no matching case the body is skipped, and reading goes on after the "}".
    start({{"main", {"*switch", "{(V001=1)", "!V002=1", "}", "!V003=1", "\\"}}});
    vars().V.fill(0);
    pass();
    pass();
    EXPECT_EQ(vars().V[2], 0);
    EXPECT_EQ(vars().V[3], 1);
}

TEST_F(Interpreter, NamedSwitchUsesItsOwnCaseLines)
{
    // "{:s1x" begins with the name but is another block; "}:s1x" is not the end line.
    const std::vector<std::string> body = {"*switch s1", "{(V001=1)",    "!V002=7", "}",    "{:s1x(V001=2)",
                                           "!V002=8",    "}:s1x",         "{:s1(V001=1)", "!V002=1", "{:S1",
                                           "!V002=9",    "}:s1",          "!V003=1", "\\"};
    // With "s1", only lines named s1 in any case count as cases, and the unnamed "{(V001=1)" is
    // ignored. V001=1 takes "{:s1(V001=1)", and the next case line "{:S1" jumps to "}:s1". V001=2
    // matches no case with a condition and falls to the bare "{:S1", giving 9.
    for (int v1 : {1, 2}) {
        start({{"main", body}});
        vars().V.fill(0);
        vars().V[1] = v1;
        state().textFlow.clickWait = ClickWaitKind::None;
        pass();
        pass();
        EXPECT_EQ(vars().V[2], v1 == 1 ? 1 : 9) << v1;
        EXPECT_EQ(vars().V[3], 1) << v1;
    }
}

TEST_F(Interpreter, ComputedJumpEntersTheBlockByNumber)
{
    // The value chooses among the blocks before the first "}", counting from 0. After the chosen
    // body, the next "{" jumps past that "}". The values 3, 7 and -1 name no block there, so
    // reading goes on after the "}", where the last "{" is an ordinary bare block and is skipped.
    const std::vector<std::string> body = {"*cjmp V001", "{", "!V002=10", "{", "!V002=11", "{", "!V002=12",
                                           "}",          "!V003=1", "{", "!V002=99", "}", "\\"};
    const struct {
        int v1, v2;
    } rows[] = {{0, 10}, {1, 11}, {2, 12}, {3, 0}, {7, 0}, {-1, 0}};
    for (const auto& r : rows) {
        start({{"main", body}});
        vars().V.fill(0);
        vars().V[1] = r.v1;
        state().textFlow.clickWait = ClickWaitKind::None;
        pass();  // "cjmp" goes on in the same pass
        EXPECT_EQ(vars().V[2], r.v2) << r.v1;
        EXPECT_EQ(vars().V[3], 1) << r.v1;
    }

    start({{"main", {"*cjmp", "{", "!V002=10", "{", "!V002=11", "}", "\\"}}});
    vars().V.fill(0);
    vars().S[6] = 1;  // no expression: S006 chooses
    pass();
    EXPECT_EQ(vars().V[2], 11);
}

TEST_F(Interpreter, SleepCountsPassesOrWaitsForAClick)
{
    const struct {
        const char* line;
        int counter;
    } rows[] = {{"*sleep 300", 10}, {"*sleep 10", -1}, {"*sleep 59", 1}};
    // "*sleep 300" counts 10 passes and "*sleep 59" counts one. "*sleep 10" gives -1, which the
    // keyword test below reads as a wait for a click. Each of them ends the pass.
    for (const auto& r : rows) {
        start({{"main", {r.line, "!V001=1"}}});
        vars().V[1] = 0;
        pass();
        EXPECT_EQ(script().sleepCounter, r.counter) << r.line;
        EXPECT_EQ(vars().V[1], 0) << r.line;
    }

    // Skipping, or automatic advance in S026, makes sleep neither count nor end the pass, so
    // V001=1 runs at once.
    for (bool skipping : {true, false}) {
        start({{"main", {"*sleep 300", "!V001=1"}}});
        script().sleepCounter = 0;
        vars().V[1] = 0;
        state().skipActive = skipping;
        vars().S[26] = skipping ? 0 : 3;  // automatic advance
        pass();
        EXPECT_EQ(script().sleepCounter, 0);
        EXPECT_EQ(vars().V[1], 1);
    }
}

// A numeric keyword written without its argument takes zero: no message box, and the
// command runs instead of being dropped.
TEST_F(Interpreter, KeywordWithoutItsArgumentTakesZero)
{
    struct Case { const char* line; std::function<bool()> ran; };
    const Case cases[] = {
        {"*sleep ", [this] { return script().sleepCounter == -1; }},  // sleep 0 waits for a click
        {"*music ", [this] { return vars().V[1] == 1; }},
        {"*mark ", [this] { return vars().V[1] == 1; }},
        {"*mode ", [this] { return vars().S[150] == 0; }},
    };
    // TearDown and SetUp rebuild the fixture so messages from one case do not show up in the next.
    // Two passes allow for commands that end the pass.
    for (const Case& c : cases) {
        TearDown();
        SetUp();
        start({{"main", {c.line, "!V001=1"}}});
        pass();
        pass();
        EXPECT_TRUE(platform.messages.empty()) << c.line << ": " << (platform.messages.empty() ? "" : platform.messages[0]);
        EXPECT_TRUE(c.ran()) << c.line;
    }
}

TEST_F(Interpreter, MalformedNumbersGoToAMessageBox)
{
    start({{"main", {"*sleep 3x", "!V001=1;V0y2=1;V003=1", "!V004=1"}}});
    // The bad sleep argument produces one message box and no count. In the second pass V001=1
    // runs, then "V0y2" is reported upper-cased. The rest of the list is abandoned, and the line
    // still ends the pass.
    pass();
    ASSERT_EQ(platform.messages.size(), 1u);
    EXPECT_EQ(platform.messages[0], "'3x' is not a valid integer value");
    EXPECT_EQ(script().sleepCounter, 0);
    pass();
    ASSERT_EQ(platform.messages.size(), 2u);
    EXPECT_EQ(platform.messages[1], "'0Y2' is not a valid integer value");
    EXPECT_EQ(vars().V[1], 1);
    EXPECT_EQ(vars().V[3], 0);
    EXPECT_EQ(vars().V[4], 0);  // the statement's line ended the pass
    pass();
    EXPECT_EQ(vars().V[4], 1);
}

TEST_F(Interpreter, StringTitleAndBacktoCommands)
{
    std::string longTitle(70, 't');
    // "*string 3" stores the rest of the line in string 3, and the overlong title goes into string
    // 9 cut to 63 bytes. "*backto" stores its own line offset in S010: the 22, 18 and 78 bytes of
    // the three lines before it.
    start({{"main", {"*string 3 hello world", "*string x nothing", "*title " + longTitle, "*backto", "\\"}}});
    vars().S[10] = 1;
    pass();
    EXPECT_EQ(getString(vars(), 3), "hello world");
    EXPECT_EQ(getString(vars(), 9), std::string(63, 't'));
    EXPECT_EQ(vars().S[10], 22 + 18 + 78);  // offset of the "*backto" line
}

TEST_F(Interpreter, CommandsWithoutTheirArgument)
{
    // Found by fuzzing: "*title " with nothing after it copied from no text at all.
    start({{"main", {"*title ", "*string 4", "*string ", "*switch", "*calc ", "*go ", "!V001=1", "\\"}}});
    // With no text after them, "*title " and "*string 4" clear their strings. "*calc " and "*go "
    // do nothing here, and "*switch" ends the first pass.
    setString(vars(), 9, "old");
    setString(vars(), 4, "old");
    pass();
    EXPECT_EQ(getString(vars(), 9), "");
    EXPECT_EQ(getString(vars(), 4), "");
    pass();  // "switch" without cases goes on at the end of the image
    EXPECT_EQ(vars().V[1], 0);
    EXPECT_GE(script().readPos, state().mainImage.size);
}

TEST_F(Interpreter, GameInitClearsTheGameAndInstallsTheSpriteLayout)
{
    // gameinit zeroes V, F and T but keeps E. It copies tachiDefault into S080 to S089 and zeroes
    // S090 to S099, the 4 in S095 included.
    start({{"main", {"*gameinit", "\\"}}});
    vars().V.fill(3);
    vars().F.fill(0xFF);
    vars().T.fill(0xFF);
    vars().E.fill(0xFF);
    vars().S[95] = 4;
    state().definition.tachiDefault = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
    pass();
    EXPECT_EQ(vars().V, decltype(vars().V){});
    EXPECT_EQ(vars().F, decltype(vars().F){});
    EXPECT_EQ(vars().T, decltype(vars().T){});
    EXPECT_EQ(vars().E[0], 0xFF);
    for (int i = 0; i < 10; ++i) {
        EXPECT_EQ(vars().S[static_cast<size_t>(80 + i)], i + 1);
        EXPECT_EQ(vars().S[static_cast<size_t>(90 + i)], 0);
    }
}

TEST_F(Interpreter, GameClearCountsInItsOwnKey)
{
    start({{"main", {"*gameclr", "*gameclr", "\\"}}});
    // Each "*gameclr" adds one to S100 and sets E999, and the count is saved as text in the
    // settings backend under the "Clear" value.
    pass();
    EXPECT_EQ(vars().S[100], 2);
    EXPECT_TRUE(testFlag(vars().E, 999));
    MemorySettingsBackend::Key key{"Software\\Corvenda", "vosk", "Clear"};
    ASSERT_TRUE(settings.values.count(key));
    EXPECT_EQ(settings.values[key], "2");
}

TEST_F(Interpreter, RecClearsTheGameAndStartsRecording)
{
    start({{"main", {"*rec", "\\"}}});
    // With S151 at 0, rec clears V and F but not T. It sets S151 to 1, zeroes S152 and S153, and
    // remembers the script it ran in.
    vars().V.fill(1);
    vars().F.fill(1);
    vars().T.fill(1);
    vars().S[151] = 0;
    vars().S[152] = 4;
    vars().S[153] = 2;
    pass();
    EXPECT_EQ(vars().V[999], 0);
    EXPECT_EQ(vars().F[0], 0);
    EXPECT_EQ(vars().T[0], 1);
    EXPECT_EQ(vars().S[151], 1);
    EXPECT_EQ(vars().S[152], 0);
    EXPECT_EQ(vars().S[153], 0);
    EXPECT_EQ(std::string(fieldText(script().recordedScript)), "main");

    start({{"main", {"*rec", "\\"}}});
    vars().S[151] = 2;  // replaying: only the replay index restarts
    vars().S[152] = 4;
    vars().S[153] = 2;
    pass();
    EXPECT_EQ(vars().S[151], 2);
    EXPECT_EQ(vars().S[152], 4);
    EXPECT_EQ(vars().S[153], 0);
}

TEST_F(Interpreter, BreakMapExitGameAndVoiceWait)
{
    start({{"main", {"*break", "*map", "*exitgame", "*wait_v_end", "*wait_v_end", "!V001=1"}}});
    // "*break" clears skipping and the automatic advance in S026, and ends the pass at offset 7.
    state().skipActive = true;
    vars().S[26] = 4;
    pass();
    EXPECT_FALSE(state().skipActive);
    EXPECT_EQ(vars().S[26], 0);
    EXPECT_EQ(script().readPos, 7);  // "break" ends the pass

    state().skipActive = true;
    vars().S[26] = 4;
    state().settings.breakOnSelect = 0;
    pass();
    EXPECT_TRUE(state().skipActive);  // "map" ends skipping only when asked to
    state().settings.breakOnSelect = 1;

    // "*exitgame" asks the platform once to close. "*wait_v_end" waits only with a sound device
    // present, and that wait makes mayRunScript false.
    pass();
    EXPECT_EQ(platform.closeRequests, 1);
    pass();
    EXPECT_FALSE(script().voiceWait);  // no sound device: nothing to wait for
    state().soundDevicePresent = true;
    pass();
    EXPECT_TRUE(script().voiceWait);
    EXPECT_FALSE(mayRunScript(state()));
}

TEST_F(Interpreter, TraceNamesScriptAndLineNumber)
{
    // The comment of double-byte characters would move a byte offset, not a line number.
    start({{"main", {"!V001=1", "*frob", "*go missing", ";\x82\xA0\x82\xA2\x82\xA4", "!V0x1=1",
                       "*se NOSUCH", "*music 7", "*bg A_NOPE", "*call nowhere"}}});
    // The trace switch is global, so it is cleared right after the capture for the tests that
    // follow.
    g_traceEnabled = true;
    testing::internal::CaptureStderr();
    pass();
    pass();
    pass();
    std::string err = testing::internal::GetCapturedStderr();
    g_traceEnabled = false;
    EXPECT_NE(err.find("main:2: unknown command '*frob'"), std::string::npos) << err;
    EXPECT_NE(err.find("main:3: go: label 'missing' not found"), std::string::npos) << err;
    EXPECT_NE(err.find("main:5: malformed number '0X1'"), std::string::npos) << err;
    // What no archive holds is named with the line that asked for it.
    EXPECT_NE(err.find("main:6: sound 'NOSUCH' not found"), std::string::npos) << err;
    EXPECT_NE(err.find("main:7: music 'M07' not found"), std::string::npos) << err;
    EXPECT_NE(err.find("main:8: picture 'A_NOPE' not found"), std::string::npos) << err;
    // One line for one missing script.
    EXPECT_NE(err.find("main:9: call: script 'nowhere' not found\n"), std::string::npos) << err;
    // A second search, starting just past the first hit, finds no other line naming the missing
    // script.
    EXPECT_EQ(err.find("nowhere", err.find("nowhere") + 1), std::string::npos) << err;
}

TEST_F(Interpreter, CommandsOfMissingSubsystemsOnlyLeaveATraceLine)
{
    start({{"main", {"*seltree 3", "!V001=1"}}});
    g_traceEnabled = true;
    testing::internal::CaptureStderr();
    pass();
    std::string err = testing::internal::GetCapturedStderr();
    g_traceEnabled = false;
    // The missing tree gives exactly this one trace line and nothing else.
    EXPECT_EQ(err, "main:1: seltree: no tree 3; the reading goes on\n");
    EXPECT_EQ(vars().V[1], 0);  // its result still ends the pass
}

TEST_F(Interpreter, AJumpLoopWithoutWaitsStillEndsTheCall)
{
    // No line in this loop waits, yet pass returns after more than a thousand rounds, and the next
    // pass carries on from where it stopped.
    start({{"main", {":top", "!V001=V001+1", "*go top"}}});
    pass();
    EXPECT_GT(vars().V[1], 1000);
    int before = vars().V[1];
    pass();
    EXPECT_GT(vars().V[1], before);
}

TEST_F(Interpreter, OverlongLinesAreCut)
{
    // The line is 3007 bytes long. Cutting it does not stop V001=1 from running, and the following
    // line and the "\" run in the same pass.
    std::string longLine = "!V001=1" + std::string(3000, ';');
    start({{"main", {longLine, "!V002=1", "\\"}}});
    pass();
    EXPECT_EQ(vars().V[1], 1);
    EXPECT_EQ(vars().V[2], 1);
    EXPECT_EQ(state().textFlow.clickWait, ClickWaitKind::NewPage);
}

}  // namespace
}  // namespace varnel::test
