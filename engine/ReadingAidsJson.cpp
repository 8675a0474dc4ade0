// The reading aids' part of the state file. Field names are an interface: keep them.

#include "data/ShiftJis.h"
#include "engine/Engine.h"
#include "engine/StateFile.h"
#include "text/Backlog.h"
#include "text/CursorsAndMeter.h"
#include "text/LogView.h"

namespace varnel {

// Writes the backlog, log view, quick buttons, cursor, meter and panic entries into j, reading the
// engine state only.
void addReadingAidsJson(const Engine& engine, nlohmann::json& j)
{
    const EngineState& s = engine.state;
    nlohmann::json lines = nlohmann::json::array();
    // The stored count is capped at kBacklogLines, and a count of zero or below gives an empty
    // array; each line goes from Shift JIS to UTF-8.
    for (int i = 0; i < s.saves.backlogLines && i < kBacklogLines; ++i)
        lines.push_back(sjisToUtf8(backlogLine(s, i)));
    // "scroll" reads 0 whenever the log window is closed.
    j["backlog"] = {{"count", s.saves.backlogLines},
                    {"lines", lines},
                    {"scroll", s.logWindowOpen ? s.backlog.scroll : 0},
                    {"open", s.logWindowOpen},
                    {"pages", s.saves.pageCounter},
                    {"partial", s.vars.S[39] != 0}};
    const bool viewOpen = s.runMode == RunMode::LogView;
    // Page and slot are reported only in the log view run mode; otherwise they are 0 and -1.
    j["logView"] = {{"open", viewOpen},
                    {"page", viewOpen ? s.backlog.position : 0},
                    {"slot", viewOpen ? logViewSlot(s, s.backlog.position) : -1}};
    nlohmann::json buttons = nlohmann::json::array();
    // The twelve quick-button values are S[60] through S[71], in order.
    for (int b = 0; b < 12; ++b) buttons.push_back(s.vars.S[static_cast<size_t>(60 + b)]);
    j["quickButtons"] = buttons;
    j["quickButtonsShown"] = s.aids.buttonsAvailable;
    j["cursor"] = engine.platform.cursorShape();
    // "on" needs both meterOn and meterAvailable, while "value" is written either way.
    j["meter"] = {{"on", meterOn(s) && s.aids.meterAvailable}, {"value", meterLevel(s)}, {"shown", s.aids.meterShown}};
    j["panic"] = {{"shown", s.backlog.panicShown}, {"muted", s.audio.muted}};
}

}  // namespace varnel
