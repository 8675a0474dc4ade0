// The yes/no prompt.

#include "script/Prompt.h"

#include <string>

#include "data/ShiftJis.h"
#include "engine/Engine.h"
#include "engine/SaveGame.h"
#include "extras/GalleryScreen.h"
#include "graphics/Canvas.h"
#include "common/Trace.h"
#include "script/Choice.h"
#include "script/ReturnToTitle.h"
#include "text/MessageWindow.h"
#include "text/ReadAloud.h"

namespace varnel {

namespace {

// Sizes and positions of the answers; kAnswerY is measured from the strip's top, so the answers
// sit at screen row kPromptTop + 44 = 194.
constexpr int kTextHeight = 24;
constexpr int kYesX = 300;
constexpr int kNoX = 390;
constexpr int kAnswerY = 44;  // inside the strip
const char* const kYes = "\x82\xcd\x82\xa2";              // はい
const char* const kNo = "\x82\xa2\x82\xa2\x82\xa6";       // いいえ
constexpr uint32_t kGrey = packColour(128, 128, 128);
constexpr uint32_t kYellow = packColour(255, 255, 0);

// The strip with both answers, "はい" lit or not, into FrameSurface and onto the screen.
void showAnswers(Engine& e)
{
    EngineState& s = e.state;
    PromptState& p = s.prompt;
    Surface& frame = s.surfaces.FrameSurface;
    CopyRect(frame, 0, kPromptTop, p.strip, Rect{0, 0, p.strip.width, p.strip.height});
    const bool yes = p.yesHighlighted;
    choice_detail::drawPlainText(e, frame, kYesX, kPromptTop + kAnswerY, kYes, kTextHeight, yes ? kYellow : kGrey);
    choice_detail::drawPlainText(e, frame, kNoX, kPromptTop + kAnswerY, kNo, kTextHeight, yes ? kGrey : kYellow);
    presentRect(e, frame, 0, kPromptTop, kScreenWidth, kPromptHeight);
}

void setYes(Engine& e, bool yes)
{
    // No change means no redraw and nothing read aloud again, so pointer moves inside one answer
    // cost nothing.
    if (e.state.prompt.yesHighlighted == yes) return;
    e.state.prompt.yesHighlighted = yes;
    readAloudHighlight(e, yes ? kYes : kNo);
    showAnswers(e);
}

}  // namespace

void darkenPromptStrip(Surface& strip)
{
    for (int y = 0; y < strip.height; ++y) {
        const int fromEdge = std::min(y, strip.height - 1 - y);
        // Row 0 from an edge keeps 255/256 of its value and row 15 keeps 75/256; every row further
        // in keeps 63/256. Each pixel is three bytes, hence width * 3.
        const int factor = fromEdge < 16 ? 255 - 12 * fromEdge : 63;
        uint8_t* row = strip.row(y);
        for (int x = 0; x < strip.width * 3; ++x) row[x] = static_cast<uint8_t>(row[x] * factor / 256);
    }
}

void showPrompt(Engine& e, std::string_view question, int kind)
{
    EngineState& s = e.state;
    PromptState& p = s.prompt;
    // A second prompt is ignored while one is shown, so the saved strip under the first one is
    // never overwritten.
    if (s.promptKind != 0) return;
    const Surface& frame = s.surfaces.FrameSurface;
    const Rect band{0, kPromptTop, kScreenWidth, kPromptHeight};
    p.saved.resize(kScreenWidth, kPromptHeight);
    p.strip.resize(kScreenWidth, kPromptHeight);
    CopyRect(p.saved, 0, 0, frame, band);
    CopyRect(p.strip, 0, 0, frame, band);
    s.menuLock = true;
    e.refreshMenus();
    darkenPromptStrip(p.strip);
    const int width = choice_detail::plainTextWidth(question, kTextHeight);
    choice_detail::drawPlainText(e, p.strip, (kScreenWidth - width) / 2, 12, question, kTextHeight,
                                 packColour(255, 255, 255));
    // The prompt opens with "いいえ" lit, so Enter without moving answers no.
    p.yesHighlighted = false;
    s.promptKind = kind;
    readAloudHighlight(e, question);
    showAnswers(e);
}

void onPromptHover(Engine& e, int x, int y)
{
    if (e.state.promptKind == 0) return;
    // The box spans rows 194 to 223 and columns 300 to 369, starting at "はい"; the pointer anywhere
    // else, including over "いいえ", lights "いいえ".
    setYes(e, y > 193 && y < 224 && x >= 300 && x < 370);
}

void answerPrompt(Engine& e, MouseButton button, bool immediate)
{
    EngineState& s = e.state;
    PromptState& p = s.prompt;
    // The kind is read before promptKind is cleared, because the switch below needs it.
    const int kind = s.promptKind;
    if (!immediate && !p.saved.empty()) {
        CopyRect(s.surfaces.FrameSurface, 0, kPromptTop, p.saved, Rect{0, 0, p.saved.width, p.saved.height});
        presentRect(e, s.surfaces.FrameSurface, 0, kPromptTop, kScreenWidth, kPromptHeight);
    }
    s.menuLock = false;
    e.refreshMenus();
    s.promptKind = 0;
    // A right click, like Escape, always answers no whichever answer is lit.
    const bool yes = button != MouseButton::Right && p.yesHighlighted;
    p.yesHighlighted = false;
    if (!yes) return;
    switch (kind) {
    case kPromptQuickLoad: LoadGame(e, kQuickSaveSlot, false); break;
    case kPromptLeaveExtras:
        LeaveExtrasMode(e);
        break;
    case kPromptReturnToTitle: returnToTitle(e); break;
    default: break;
    }
}

void onPromptKey(Engine& e, Key key)
{
    if (e.state.promptKind == 0) return;
    switch (key) {
    case Key::Left: setYes(e, true); break;
    case Key::Right: setYes(e, false); break;
    case Key::Up:
    case Key::Down:
    case Key::Tab: setYes(e, !e.state.prompt.yesHighlighted); break;
    case Key::Enter: answerPrompt(e, MouseButton::Left, false); break;
    case Key::Escape: answerPrompt(e, MouseButton::Right, false); break;
    default: break;
    }
}

}  // namespace varnel
