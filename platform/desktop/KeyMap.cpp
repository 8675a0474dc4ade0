/*
 * Turns a Qt key code into the engine's Key. Several Qt codes share one Key, and every code not
 * listed becomes Key::Other.
 */
#include "platform/desktop/KeyMap.h"

#include <Qt>

namespace varnel {

Key keyFromQt(int qtKey)
{
    switch (qtKey) {
    case Qt::Key_Return:
    // Return on the main keyboard and Enter on the keypad are one key to the engine.
    case Qt::Key_Enter: return Key::Enter;
    case Qt::Key_Escape: return Key::Escape;
    case Qt::Key_Space: return Key::Space;
    // Shift+Tab arrives as Backtab; the engine treats it as the same key.
    case Qt::Key_Tab:
    case Qt::Key_Backtab: return Key::Tab;
    case Qt::Key_Backspace: return Key::Backspace;
    // Shift and Control arrive as key events of their own; Alt and Meta fall through to Other.
    case Qt::Key_Shift: return Key::Shift;
    case Qt::Key_Control: return Key::Ctrl;
    case Qt::Key_Left: return Key::Left;
    case Qt::Key_Right: return Key::Right;
    case Qt::Key_Up: return Key::Up;
    case Qt::Key_Down: return Key::Down;
    case Qt::Key_PageUp: return Key::PageUp;
    case Qt::Key_PageDown: return Key::PageDown;
    case Qt::Key_Home: return Key::Home;
    case Qt::Key_End: return Key::End;
    case Qt::Key_Delete: return Key::Delete;
    case Qt::Key_F1: return Key::F1;
    case Qt::Key_F2: return Key::F2;
    case Qt::Key_F3: return Key::F3;
    case Qt::Key_F4: return Key::F4;
    case Qt::Key_F5: return Key::F5;
    case Qt::Key_F6: return Key::F6;
    case Qt::Key_F7: return Key::F7;
    case Qt::Key_F8: return Key::F8;
    case Qt::Key_F9: return Key::F9;
    case Qt::Key_F10: return Key::F10;
    case Qt::Key_F11: return Key::F11;
    case Qt::Key_F12: return Key::F12;
    // Letters, digits and all other keys collapse here, so the engine cannot tell them apart.
    default: return Key::Other;
    }
}

}  // namespace varnel
