#include "engine/ExploreEnding.h"

#include <algorithm>

#include <nlohmann/json.hpp>

#include "data/ShiftJis.h"
#include "engine/EngineState.h"
#include "engine/ExploreRoute.h"

namespace varnel {

namespace {

// The title screen's own labels (its menu) are where every ending comes back to; they
// name none.
constexpr const char* kTitleScript = "STITLE";

// The label line nearest above the line that starts at `lineStart`, as written after
// its ":"; "" when the script has none above it. The same label the explorer finds
// reading the script as a whole, so a reached ending and the script's ending line
// carry one name.
std::string labelAbove(const ScriptImage& image, int lineStart)
{
    const uint8_t* bytes = image.bytes.data();
    int end = std::min(lineStart, image.size) - 1;  // the NUL that ends the line above
    while (end >= 0) {
        int start = end;
        while (start > 0 && bytes[start - 1] != 0) --start;
        if (end > start && bytes[start] == ':')
            return sjisToUtf8(std::string_view(reinterpret_cast<const char*>(bytes) + start + 1,
                                               static_cast<size_t>(end - start - 1)));
        end = start - 1;
    }
    return "";
}

int depthOf(const EngineState& s)
{
    return std::max(0, s.script.callDepth);
}

}  // namespace

nlohmann::json endingJson(const EndingReached& e)
{
    return {{"name", e.name},     {"mark", e.mark},   {"kind", e.kind},
            {"script", e.script}, {"label", e.label}, {"line", e.line}};
}

EndingReached endingFromJson(const nlohmann::json& j)
{
    EndingReached e;
    e.name = j.at("name").get<std::string>();
    e.mark = j.at("mark").get<std::string>();
    e.kind = j.at("kind").get<std::string>();
    e.script = j.at("script").get<std::string>();
    e.label = j.at("label").get<std::string>();
    e.line = j.at("line").get<int>();
    return e;
}

void EndingTracker::lineRead(const EngineState& s, const std::string& script, int line)
{
    if (frozen_) return;
    script_ = script;
    line_ = line;
    pendingRoll_ = {};
    // Back from a called script: its labels say no more where the story is.
    const size_t depth = static_cast<size_t>(depthOf(s));
    if (labels_.size() > depth + 1) labels_.resize(depth + 1);
    const std::string_view text(s.script.lineBuffer.data());
    if (!text.empty() && text[0] == ':') {
        passLabel(script, sjisToUtf8(text.substr(1)), line, depthOf(s));
        return;
    }
    const std::string command = endingCommand(text);
    if (command.empty()) return;
    Mark mark{sjisToUtf8(command), script, labelAbove(s.mainImage, s.script.lineStart), line, ""};
    if (const Mark* label = lastLabel()) mark.after = endingName("", label->script, label->label);
    if (isGameClear(command))
        clear_ = std::move(mark);
    else
        pendingRoll_ = std::move(mark);
}

void EndingTracker::labelReached(const EngineState& s, const std::string& script, int labelOffset, int line)
{
    if (frozen_ || labelOffset < 0 || labelOffset >= s.mainImage.size) return;
    const char* text = reinterpret_cast<const char*>(s.mainImage.bytes.data()) + labelOffset;
    if (*text != ':') return;
    passLabel(script, sjisToUtf8(text + 1), line, depthOf(s));
}

void EndingTracker::auxLoaded()
{
    if (frozen_ || pendingRoll_.command.empty()) return;
    roll_ = std::move(pendingRoll_);
    pendingRoll_ = {};
}

void EndingTracker::titleLoaded(bool first)
{
    if (frozen_) return;
    if (!first) {
        frozen_ = true;
        return;
    }
    clear_ = roll_ = pendingRoll_ = {};
    labels_.clear();
}

void EndingTracker::passLabel(const std::string& script, const std::string& label, int line, int depth)
{
    if (script == kTitleScript) return;
    labels_.resize(static_cast<size_t>(depth) + 1);
    labels_.back() = {"", script, label, line, ""};
}

const EndingTracker::Mark* EndingTracker::lastLabel() const
{
    for (auto it = labels_.rbegin(); it != labels_.rend(); ++it)
        if (!it->script.empty()) return &*it;
    return nullptr;
}

EndingReached EndingTracker::reached() const
{
    EndingReached out;
    const Mark* mark = !clear_.command.empty() ? &clear_ : !roll_.command.empty() ? &roll_ : nullptr;
    if (mark) {
        out.kind = mark == &clear_ ? "gameclr" : "roll";
        out.script = mark->script;
        out.label = mark->label;
        out.line = mark->line;
        out.mark = endingName(mark->command, mark->script, mark->label);
        // A clear or roll in a script every ending calls says by itself nothing of which
        // ending it was: the label the story came from does.
        const std::string place = endingName("", mark->script, mark->label);
        out.name = mark->after.empty() || mark->after == place ? out.mark : out.mark + " after " + mark->after;
        return out;
    }
    if (const Mark* label = lastLabel()) {
        out.kind = "label";
        out.script = label->script;
        out.label = label->label;
        out.line = label->line;
        out.mark = out.name = endingName("", label->script, label->label);
        return out;
    }
    out.kind = "script";
    out.script = script_;
    out.line = line_;
    out.mark = out.name = script_;
    return out;
}

}  // namespace varnel
