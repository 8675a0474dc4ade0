#pragma once
// Choices: the choice list of "select", the click map of "clickmap ", their hover,
// click, key and timer handlers, and the recording and replay of picks.

#include <string_view>

#include "platform/Platform.h"

namespace varnel {

class Engine;
struct Surface;

// "select": reads the option lines after the command and shows the list (window or
// full-screen text layout). A list without any option is not shown: the reading
// goes on after its "}".
void startChoiceList(Engine& engine);
// "clickmap " NAME: the areas of map NAME in the "map" entry become the options of
// the blocks that follow. A map that cannot be read is not shown either.
void startClickMap(Engine& engine, std::string_view name);

// At start-up: the button pictures of the choice lists ("sys_sw", "sys_sw2",
// "sys_sw_m1", "sys_sw_m1om") a game leaves out join the optional files the trace names
// together. The lists draw plain rows without them, and say nothing more.
void noteAbsentChoiceButtons(const Engine& engine);

// Pointer moves while a choice is open (drawing-area coordinates).
void onChoiceHover(Engine& engine, int x, int y);
// A click that reaches the choice: takes the highlighted option.
void onChoiceClick(Engine& engine, MouseButton button);
// Up and Down in a choice list: move the pointer onto the previous or next row.
void onChoiceKey(Engine& engine, Key key);
// Up and Down in a full-screen layout list: the pointer moves onto the previous or
// next button, as in the window layout.
void onFullScreenListKey(Engine& engine, Key key);
// The arrow keys on a click map: the pointer moves onto the next area that way.
void onClickMapKey(Engine& engine, Key key);
// The 55 ms tick while a choice is open: the timed option of a click map.
void onChoiceTick(Engine& engine);

// Leaves an open click map without a pick (a return to the title, a load): the
// picture from before its labels comes back into FrameSurface and onto the screen, the
// pointer takes its default shape and the timer stops. Nothing when no map is open.
void leaveClickMap(Engine& engine);

// The 0-based row the pointer goes to for Up (down = false) or Down with row k
// highlighted (1-based, 0 none) among n rows.
int choiceKeyRow(int k, int n, bool down);

// Internal steps shared by the list and the click map.
namespace choice_detail {
// Continue at the option's block: read position, S010, a new line, choiceMode 0.
void enterOption(Engine& engine, int option);
// Reads the option lines after the current line into the choice record. For a click
// map the k-th block belongs to area k: a false condition disables it, "@N" makes it
// the timed option and a text replaces the area's. Returns the number of option blocks.
int readOptionBlocks(Engine& engine, bool clickMap);
// Text of a choice or label in plain text output, `height` pixels high.
int plainTextWidth(std::string_view sjis, int height);
void drawPlainText(Engine& engine, Surface& surface, int x, int y, std::string_view sjis, int height,
                   uint32_t colour);
// The text of a choice-list option: plain text, but in the Latin layout its printable
// ASCII comes from the Latin face and takes that face's own widths, as in the
// message window's rows.
int optionTextWidth(Engine& engine, std::string_view sjis, int height);
void drawOptionText(Engine& engine, Surface& surface, int x, int y, std::string_view sjis, int height,
                    uint32_t colour);
void listHover(Engine& engine, int x, int y);
void clickMapHover(Engine& engine, int x, int y);
// The look of the chosen option going away: the blink of a window-layout row (14
// frames while replaying, else 4), the picture from before the list or map.
// False when the list went away meanwhile (a return to the title during the blink):
// the pick is then dropped.
bool chooseInList(Engine& engine, bool replaying);
void chooseInClickMap(Engine& engine);
// The text of option `option` (1-based), as the choice shows it: what self-voicing
// reads out when the option comes under the highlight.
std::string_view optionText(const Engine& engine, int option);
}  // namespace choice_detail

}  // namespace varnel
