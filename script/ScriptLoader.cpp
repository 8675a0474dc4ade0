// Loading script entries into the two images, and the call stack of "call", "chain"
// and "end".

#include <string>

#include "data/Archive.h"
#include "data/ScriptCoding.h"
#include "data/ShiftJis.h"
#include "engine/Engine.h"
#include "extras/GalleryScreen.h"
#include "common/Trace.h"
#include "script/Script.h"
#include "script/ScriptText.h"
#include "script/SystemIntegers.h"

namespace varnel {

namespace {

struct NameAndLabel {
    std::string_view name;
    std::string_view label;
    bool hasLabel = false;
};

// The argument ends at the first blank or NUL; a ":" inside it starts the label.
NameAndLabel splitNameAndLabel(std::string_view arg)
{
    size_t end = arg.find_first_of(std::string_view(" \0", 2));
    if (end != std::string_view::npos) arg = arg.substr(0, end);
    NameAndLabel out;
    size_t colon = arg.find(':');
    if (colon == std::string_view::npos) {
        out.name = arg;
    } else {
        out.name = arg.substr(0, colon);
        out.label = arg.substr(colon + 1);
        out.hasLabel = true;
    }
    return out;
}

std::string utf8(std::string_view sjis) { return sjisToUtf8(sjis); }

}  // namespace

bool loadScript(Engine& engine, std::string_view name, ScriptTarget target)
{
    EngineState& s = engine.state;
    size_t nul = name.find('\0');
    if (nul != std::string_view::npos) name = name.substr(0, nul);
    std::string upper = upperSjis(name);

    for (const auto& g : s.script.registry.galleryScripts)
        if (g.name == upper) setFlag(s.vars.E, g.eFlag, true);

    std::optional<ArchiveLocation> where = s.archives.findScript(upper);
    if (!where) {
        // "call", "chain" and the return each name the missing script in their own
        // trace line; a definition entry has no such caller.
        if (target == ScriptTarget::Aux && !traceAbsentFile(utf8(name)))
            scriptTrace(engine, "script '" + utf8(name) + "' not found");
        return false;
    }
    uint32_t size = s.archives.entry(*where).size;
    if (size > static_cast<uint32_t>(kScriptImageCapacity)) {
        // An entry larger than the image would run past it: such a script is refused.
        scriptTrace(engine, "script '" + utf8(name) + "' is larger than 262144 bytes");
        return false;
    }
    std::optional<std::vector<uint8_t>> bytes = s.archives.read(*where);
    if (!bytes || bytes->size() != size) {
        scriptTrace(engine, "script '" + utf8(name) + "' cannot be read");
        return false;
    }

    if (s.script.registry.sceneEntered) s.script.registry.sceneEntered(s, upper);
    ScriptImage& image = target == ScriptTarget::Main ? s.mainImage : s.auxImage;
    negateBytes(bytes->data(), bytes->size());
    setImageBytes(image, bytes->data(), bytes->size());

    if (target == ScriptTarget::Main) {
        // Recorded exactly as written (not upper-cased): saved games reload it by this name.
        copyToField(s.script.loadedScript, name);
        s.script.readPos = 0;
        s.script.needLine = true;
        s.interpreterEnabled = true;
        s.vars.S[kSBacktrack] = 0;
    } else {
        image.readPos = 0;
    }
    if (s.script.registry.watcher) s.script.registry.watcher->scriptLoaded(s, upper, target == ScriptTarget::Main);
    return true;
}

void callScript(Engine& engine, std::string_view arg)
{
    EngineState& s = engine.state;
    ScriptState& sc = s.script;
    NameAndLabel target = splitNameAndLabel(arg);
    if (sc.callDepth < 0) sc.callDepth = 0;
    if (sc.callDepth >= kMaxCallDepth) {
        // Nine frames is all the stack holds; a tenth call would overwrite what follows it.
        scriptTrace(engine, "call: nine calls deep already, '" + utf8(target.name) + "' not called");
        return;
    }
    size_t depth = static_cast<size_t>(sc.callDepth);
    sc.returnPos[depth] = sc.readPos;
    sc.callerName[depth] = sc.currentScript;

    std::string name(target.name);
    if (!name.empty() && name[0] == '$') {
        int slot = name.size() > 1 && name[1] >= '0' && name[1] <= '9' ? name[1] - '0' : 0;
        name = std::string(getString(s.vars, slot));
    }
    // The called name becomes the current script only once it has loaded, so a failed
    // call leaves the caller's name for the next frame it pushes.
    if (!loadScript(engine, name, ScriptTarget::Main)) {
        scriptTrace(engine, "call: script '" + utf8(name) + "' not found");
        return;
    }
    copyToField(sc.currentScript, name);
    resetInterpreter(engine);
    sc.callDepth += 1;
    if (target.hasLabel && !jumpToLabel(engine, target.label))
        scriptTrace(engine, "call: label '" + utf8(target.label) + "' not found");
}

void chainScript(Engine& engine, std::string_view arg)
{
    ScriptState& sc = engine.state.script;
    NameAndLabel target = splitNameAndLabel(arg);
    sc.callDepth = 0;
    resetInterpreter(engine);
    if (!loadScript(engine, target.name, ScriptTarget::Main)) {
        scriptTrace(engine, "chain: script '" + utf8(target.name) + "' not found");
        return;
    }
    copyToField(sc.currentScript, target.name);
    if (target.hasLabel && !jumpToLabel(engine, target.label))
        scriptTrace(engine, "chain: label '" + utf8(target.label) + "' not found");
}

void returnFromScript(Engine& engine, bool fromEndCommand)
{
    EngineState& s = engine.state;
    ScriptState& sc = s.script;
    if (sc.callDepth > kMaxCallDepth) sc.callDepth = kMaxCallDepth;  // a damaged saved stack
    if (sc.callDepth <= 0) {
        sc.callDepth = 0;
        if (fromEndCommand) LeaveExtrasMode(engine);
        return;
    }
    sc.callDepth -= 1;
    size_t depth = static_cast<size_t>(sc.callDepth);
    std::array<char, kScriptNameSize> caller = sc.callerName[depth];
    int resumeAt = sc.returnPos[depth];
    if (loadScript(engine, fieldText(caller), ScriptTarget::Main)) sc.currentScript = caller;
    else scriptTrace(engine, "return: script '" + utf8(fieldText(caller)) + "' not found");
    sc.readPos = resumeAt;
    sc.needLine = true;
}

}  // namespace varnel
