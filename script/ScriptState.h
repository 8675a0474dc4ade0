#pragma once
// Where the interpreter stands in the main script image, and the call stack.

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "script/ChoiceState.h"
#include "data/ScriptCoding.h"

namespace varnel {

struct EngineState;

constexpr int kMaxCallDepth = 9;
constexpr int kScriptNameSize = 30;
constexpr int kLineBufferSize = 2048;
static_assert(kLineBufferSize == static_cast<int>(kMaxScriptLineLength) + 1);

// Script names other subsystems register at start-up; entering such a script has a
// side effect. Not part of a saved game.
struct ScriptRegistry {
    struct GalleryScript {
        std::string name;  // upper-cased
        int eFlag = 0;
    };
    // Entering one of these scripts sets its E flag.
    std::vector<GalleryScript> galleryScripts;
    // Told the upper-cased name of every script loaded; the recollection index marks
    // its scene scripts as seen. Null until the recollection registers itself.
    void (*sceneEntered)(EngineState& state, std::string_view upperName) = nullptr;
    // Told of every line the interpreter reads from the main image (after it is in the
    // line buffer), of every script entry loaded and every label jumped to; the route
    // explorer counts what
    // its routes ran. Null in a normal run.
    class Watcher {
    public:
        virtual ~Watcher() = default;
        virtual void lineRead(const EngineState& state) = 0;
        virtual void scriptLoaded(const EngineState& state, std::string_view upperName, bool mainImage) = 0;
        // A jump landed on the label whose line starts at `labelOffset` of the main
        // image; nothing after it may be read (a label at the end of a script).
        virtual void labelReached(const EngineState&, int /*labelOffset*/) {}
    };
    Watcher* watcher = nullptr;
};

struct ScriptState {
    int readPos = 0;
    int lineStart = 0;
    std::array<char, kLineBufferSize> lineBuffer{};
    int linePos = 0;
    bool needLine = true;
    bool nameInline = false;

    std::array<char, kScriptNameSize> currentScript{};
    std::array<char, kScriptNameSize> loadedScript{};
    int callDepth = 0;
    std::array<std::array<char, kScriptNameSize>, kMaxCallDepth> callerName{};
    std::array<int, kMaxCallDepth> returnPos{};

    int sleepCounter = 0;  // passes left of "sleep"; -1 = until the next click
    bool voiceWait = false;

    // The script that was loaded when "rec" started recording choices.
    std::array<char, kScriptNameSize> recordedScript{};

    // The open choice list or click map, and the recorded picks.
    ChoiceState choice;

    ScriptRegistry registry;
};

}  // namespace varnel
