#include "text/TextFlow.h"

#include <cstring>

#include "engine/Engine.h"

namespace varnel {

TextLineResult runTextLine(Engine& engine)
{
    // Typing, inline tags, the backlog and the glyphs come with the message window; until
    // then a text line is passed over whole, which keeps the script's flow intact.
    ScriptState& sc = engine.state.script;
    sc.linePos = static_cast<int>(strnlen(sc.lineBuffer.data(), sc.lineBuffer.size()));
    sc.nameInline = false;
    return TextLineResult::Finished;
}

void nameLine(Engine&)
{
    // The name plate arrives with the message window.
}

void pageControl(Engine& engine, char kind)
{
    EngineState& s = engine.state;
    TextFlowState& t = s.textFlow;
    ClickWaitKind wait = ClickWaitKind::None;
    switch (kind) {
    case '\\': wait = ClickWaitKind::NewPage; break;
    case '~': wait = ClickWaitKind::KeepVoice; break;
    case '+': wait = ClickWaitKind::NoIcon; break;
    case '=':
        if (s.skipActive) return;
        wait = ClickWaitKind::LineWait;
        break;
    default: return;
    }
    t.clickWait = wait;
    t.completePage = false;
    // The automatic-advance delay depends on the characters on the page, which the
    // message window counts; the backlog and log-view records arrive with it too.
}

void emptyLine(Engine&)
{
    // Moving the text cursor to the next row belongs to the message window's grid.
}

}  // namespace varnel
