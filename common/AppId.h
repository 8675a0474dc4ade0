#pragma once
// The one name a game's window goes by on the desktop: its X11 window class, its
// Wayland app_id and the file name of the menu entry `vrltool desktop-entry` writes
// for it, so that taskbars and docks match the window to the entry.

#include <string>

namespace varnel {

// From the name of the game folder: lower-case letters and digits, every other run
// of characters one "-", after "varnel-" unless the name begins so already
// ("My Game" -> "varnel-my-game", "varnel-demo" -> "varnel-demo"; "varnel-game" when
// nothing is left).
std::string gameAppId(const std::string& gameDir);

}  // namespace varnel
