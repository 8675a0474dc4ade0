/*
 * Checks how scripts are found in the data archives, loaded into the main or auxiliary image, and
 * how calls and returns move between them. Each test builds archives through ScriptFixture. It
 * then calls loadScript, callScript or returnFromScript directly, or runs one interpreter pass.
 * Afterwards it inspects image bytes and size, the read position, the loaded and current names,
 * call depth and flags. The cases cover decoding, archive precedence, refused loads that must
 * leave every field as it was, size and name limits, gallery flag marking and out-of-range saved
 * positions.
 */
#include <gtest/gtest.h>

#include "ScriptFixture.h"
#include "script/ScriptScan.h"

namespace varnel::test {
namespace {

using Loader = ScriptFixture;

TEST_F(Loader, DecodesNegatedBytes)
{
    // Stored bytes are negated, so 0xB7 decodes to 256 - 0xB7 = 0x49 and the ending 0x00 stays
    // 0x00; the entry is written raw, not through storedScript.
    std::vector<PackEntry> entries = {{"one", {0xB7, 0x00}}};
    writeArchive(dir / "vn_data.vrl", entries);
    state().archives.openDataArchives(dir.string());
    // A nonzero S[10] lets the test see that a successful main load clears it.
    state().vars.S[10] = 77;
    ASSERT_TRUE(loadScript(*engine, "one", ScriptTarget::Main));
    EXPECT_EQ(state().mainImage.size, 2);
    EXPECT_EQ(state().mainImage.bytes[0], 0x49);
    EXPECT_EQ(state().mainImage.bytes[1], 0x00);
    // A main load rewinds to offset 0 and asks for a fresh line, whatever the previous state was.
    EXPECT_EQ(script().readPos, 0);
    EXPECT_TRUE(script().needLine);
    EXPECT_TRUE(state().interpreterEnabled);
    EXPECT_EQ(state().vars.S[10], 0);
}

TEST_F(Loader, SecondDataArchiveWins)
{
    // Both archives hold the script under names differing only in case; the entry in vn_data2.vrl
    // is the one run, so V001 ends at 2.
    install({{"main", {"!V001=1"}}}, {{"MAIN", {"!V001=2"}}});
    ASSERT_TRUE(loadScript(*engine, "main", ScriptTarget::Main));
    pass();
    EXPECT_EQ(vars().V[1], 2);
}

TEST_F(Loader, MissingNameChangesNothing)
{
    start({{"main", {"!V001=1", "!V002=1"}}});
    // Offset 8 is the start of the second line: "!V001=1" is seven bytes plus its NUL.
    script().readPos = 8;
    state().interpreterEnabled = false;
    ScriptImage before = state().mainImage;
    // An absent name makes loadScript return false with the read position, interpreter flag, image
    // bytes and loaded name all unchanged.
    EXPECT_FALSE(loadScript(*engine, "ghost", ScriptTarget::Main));
    EXPECT_EQ(script().readPos, 8);
    EXPECT_FALSE(state().interpreterEnabled);
    EXPECT_EQ(state().mainImage.bytes, before.bytes);
    EXPECT_EQ(std::string(fieldText(script().loadedScript)), "main");
}

TEST_F(Loader, AuxiliaryLoadLeavesTheInterpreterAlone)
{
    start({{"main", {"!V001=1"}}, {"_config", {"TITLE:x"}}});
    // Both read positions are moved off zero so the test can tell which one the load resets.
    script().readPos = 8;
    state().auxImage.readPos = 5;
    // The upper-case request finds the lower-case entry "_config".
    ASSERT_TRUE(loadScript(*engine, "_CONFIG", ScriptTarget::Aux));
    EXPECT_EQ(state().auxImage.readPos, 0);
    // The decoded aux image ends with its NUL, so it reads back as the single line.
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(state().auxImage.bytes.data())), "TITLE:x");
    EXPECT_EQ(script().readPos, 8);
    EXPECT_EQ(std::string(fieldText(script().loadedScript)), "main");
}

TEST_F(Loader, EntriesLargerThanTheImageAreRefused)
{
    // 0xBF decodes to 'A' (256 - 0xBF = 0x41); the last byte of fits is set to 0 so it decodes to
    // the NUL ending its only line.
    std::vector<uint8_t> big(kScriptImageCapacity + 1, 0xBF);
    std::vector<uint8_t> fits(kScriptImageCapacity, 0xBF);
    fits.back() = 0;
    writeArchive(dir / "vn_data.vrl", {{"big", big}, {"fits", fits}});
    state().archives.openDataArchives(dir.string());
    // One byte over kScriptImageCapacity is refused and leaves the image size at zero.
    EXPECT_FALSE(loadScript(*engine, "big", ScriptTarget::Main));
    EXPECT_EQ(state().mainImage.size, 0);
    ASSERT_TRUE(loadScript(*engine, "fits", ScriptTarget::Main));
    EXPECT_EQ(state().mainImage.size, kScriptImageCapacity);
    EXPECT_EQ(state().mainImage.bytes[0], 'A');
    pass();  // one text line of 262,143 bytes: cut to the line buffer
    // The pass consumes the whole image, so the read position ends at the capacity.
    EXPECT_EQ(script().readPos, kScriptImageCapacity);
}

TEST_F(Loader, LongNamesAreCutToTheirFields)
{
    // Forty characters overflow the name fields, which keep 29 of them as the checks below show.
    std::string name(40, 'L');
    start({{"main", {"*call " + name, "*chain " + name + ":x"}}, {name, {":x", "\\"}}});
    pass();
    // The *call pushed one frame with "main" as caller and set both the current and loaded names
    // to the cut name.
    EXPECT_EQ(script().callDepth, 1);
    EXPECT_EQ(current(), std::string(29, 'L'));
    EXPECT_EQ(std::string(fieldText(script().loadedScript)), std::string(29, 'L'));
    EXPECT_EQ(std::string(fieldText(script().callerName[0])), "main");
}

// Installed as sceneEntered below; it receives the upper-cased script name and sets flag 3 of the
// Scene bank only for SCENE.
void markScene(EngineState& s, std::string_view upperName)
{
    if (upperName == "SCENE") setFlag(s.vars, FlagBank::Scene, 3, true);
}

TEST_F(Loader, RegisteredScriptsMarkTheirFlags)
{
    start({{"main", {"*call scene", "*call gallery_a"}}, {"scene", {"*end"}}});
    // Registry entries pair an upper-case script name with an E flag number that a call of that
    // script sets.
    script().registry.galleryScripts.push_back({"GALLERY_A", 12});
    script().registry.galleryScripts.push_back({"SCENE", 13});
    script().registry.sceneEntered = markScene;
    // After the first pass the call of scene has set E13 and run the hook.
    pass();
    EXPECT_TRUE(testFlag(vars().E, 13));
    EXPECT_TRUE(getFlag(vars(), FlagBank::Scene, 3));
    pass();
    pass();  // "gallery_a" is not in the archives: its flag is set all the same
    EXPECT_TRUE(testFlag(vars().E, 12));
    // The call of the missing script leaves main as the current script.
    EXPECT_EQ(current(), "main");
}

TEST_F(Loader, ReturnToAMissingCallerStaysAtTheSavedPosition)
{
    start({{"main", {"!V001=1"}}, {"sub", {"!V002=1", "!V003=1", "\\"}}});
    // The frame is built by hand: sub is loaded and current, the caller is a name no archive
    // holds, and the return offset is 8.
    ASSERT_TRUE(loadScript(*engine, "sub", ScriptTarget::Main));
    copyToField(script().currentScript, "sub");
    script().callDepth = 1;
    copyToField(script().callerName[0], "vanished");
    script().returnPos[0] = 8;
    // With the caller missing the frame is still popped and the read position set to the saved 8,
    // but sub stays loaded, so the next pass starts at "!V003=1" (7 bytes plus NUL into sub).
    returnFromScript(*engine, false);
    EXPECT_EQ(script().callDepth, 0);
    EXPECT_EQ(script().readPos, 8);
    EXPECT_EQ(current(), "sub");
    pass();
    EXPECT_EQ(vars().V[2], 0);
    EXPECT_EQ(vars().V[3], 1);
}

TEST_F(Loader, DamagedSavedPositionsAreHarmless)
{
    start({{"main", {"!V001=1", "\\"}}});
    // A negative offset, one far past any image and kNotFound are each run through a pass; V001
    // staying 0 below shows none of them ran main's line.
    for (int pos : {-5, 1 << 30, kNotFound}) {
        script().readPos = pos;
        pass();
    }
    // A depth of 57 is cut to kMaxCallDepth - 1 by the return.
    script().callDepth = 57;
    returnFromScript(*engine, true);
    EXPECT_EQ(script().callDepth, kMaxCallDepth - 1);
    script().callDepth = 57;
    callScript(*engine, "main");  // refused: there is no frame to write
    EXPECT_EQ(script().callDepth, 57);
    EXPECT_EQ(vars().V[1], 0);
}

}  // namespace
}  // namespace varnel::test
