#pragma once
// Text read aloud (self-voicing) and the copy key: each new line of text is spoken
// with its speaker's name as it appears, and the option, button or answer under the
// highlight when it changes, through the platform's speech service; the page on show
// goes to the clipboard on request. Speech never holds the game: the platform hands it
// on and returns.

#include <string>
#include <string_view>

namespace varnel {

class Engine;

// Start-up: self-voicing as the settings left it; connecting to the service starts
// when it is on.
void startReadAloud(Engine& engine);
// The self-voicing key: switches it on or off and remembers that in the settings.
// With no speech service the player is told so once and nothing changes.
void toggleReadAloud(Engine& engine);
// The copy key: the page on show, speaker first, goes to the clipboard.
void copyCurrentText(Engine& engine);
// The 55 ms timer: a switch waiting for a service that was still starting.
void readAloudTick(Engine& engine);

// The text flow's part. A character typed into the window (Shift-JIS); the typed run
// ends at the end of the line or a click wait and is then read out.
void readAloudTyped(Engine& engine, std::string_view character);
void readAloudLineEnd(Engine& engine);
// A speaker name line: the name goes before the next line read out.
void readAloudSpeaker(Engine& engine, std::string_view name);
// A click wait was answered: the next line read out cuts off what is still being
// spoken (the player has read on). On a new page the copy key takes only its text.
void readAloudGoOn(Engine& engine, bool newPage);

// A saved game took the page's place: what was typed and named before is no longer on
// show, and the copy key takes the page as the window holds it.
void readAloudForgetPage(Engine& engine);

// A label under the highlight (an option, a button, an answer) or a question that
// came on screen, Shift-JIS: spoken at once, cutting off what is being spoken.
void readAloudHighlight(Engine& engine, std::string_view label);

// What came under the focus in one of the platform's dialogs (UTF-8): spoken at once,
// cutting off what is being spoken.
void readAloudDialogFocus(Engine& engine, const std::string& utf8);

// What is spoken of a typed run: without the blanks around it (half- and full-width).
std::string trimSpokenText(std::string_view sjis);

}  // namespace varnel
