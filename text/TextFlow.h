#pragma once
// The text flow: what text, speaker-name, page-control and empty lines do, when
// each character is typed, the click waits and how they are answered (click,
// automatic advance, skipping), and the read marks.

#include <string_view>

namespace varnel {

class Engine;

enum class TextLineResult {
    Finished,  // the whole line is done
    Paused,    // typing paused or a wait was set; the next call resumes at linePos
};

// The text line in the interpreter's line buffer, from `linePos` on.
TextLineResult runTextLine(Engine& engine);
// A ">" line: the speaker name.
void nameLine(Engine& engine);
// A page-control line: '\\' new page, '~' new page keeping the voice, '+' new page
// without the icon, '=' wait on the same page (ignored while skipping).
void pageControl(Engine& engine, char kind);
// An empty line: the text moves to the next row.
void emptyLine(Engine& engine);

// The text flow's part of the 55 ms timer: voice wait, wait ticks, automatic
// advance and the click-wait icon.
void onTimerTick(Engine& engine);
// The voice stop a click makes before anything else (unless the page keeps the
// voice, the player asked clicks to let voices play, or clicks come in quick
// succession).
void clickStopsVoice(Engine& engine);
// A left click (or its key) in the story: completes the page, ends a sleep or
// skipping, or answers the click wait. (x, y) is the pointer position.
void onAdvance(Engine& engine, int x, int y);
// A right click in automatic advance: automatic advance ends.
void onCancel(Engine& engine);
// While skipping, every main-loop pass answers a pending click wait at once.
void skipAnswersClickWait(Engine& engine);

void setSkip(Engine& engine, bool on);
void setAutoSpeed(Engine& engine, int speed);
// Ends skip mode and automatic advance (choices, menu entries, "break").
void endSkipAndAuto(Engine& engine);
// "mark " N: read mark N (0-80000).
void mark(Engine& engine, int n);
// The ticks automatic advance waits at a click wait: C / (22 - S) + 2S + 2 with C the
// characters on the page and S the speed.
int autoAdvanceTicks(int charactersOnPage, int speed);

}  // namespace varnel
