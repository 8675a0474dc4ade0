/*
 * Maps each popup entry, quit-menu entry and bar button to the screen it opens; leadsSomewhere
 * then checks that screen with screenBuilt. Controls that act by themselves get None, and
 * screenBuilt treats None as built, so those controls stay enabled.
 */
#include "engine/ScreensBuilt.h"

namespace varnel {

MenuScreen screenOf(PopupEntry entry)
{
    switch (entry) {
        case PopupEntry::Log:
            return MenuScreen::LogWindow;
        case PopupEntry::QuickLoad:
            return MenuScreen::QuickLoad;
        case PopupEntry::QuickSave:
            return MenuScreen::QuickSave;
        case PopupEntry::Load:
            return MenuScreen::LoadDialog;
        case PopupEntry::Save:
            return MenuScreen::SaveDialog;
        case PopupEntry::Config:
            return MenuScreen::Config;
        case PopupEntry::ReturnToTitle:
            return MenuScreen::ReturnToTitle;
        // Auto-advance, skip, hiding the window, replaying the voice and exit act without a screen
        // of their own, and Count is not a real entry.
        case PopupEntry::AutoAdvance:
        case PopupEntry::Skip:
        case PopupEntry::HideWindow:
        case PopupEntry::ReplayVoice:
        case PopupEntry::Exit:
        case PopupEntry::Count:
            return MenuScreen::None;
    }
    // A value that names no enumerator also gives None.
    return MenuScreen::None;
}

MenuScreen screenOf(QuitMenuEntry entry)
{
    switch (entry) {
        case QuitMenuEntry::ReturnToTitle:
            return MenuScreen::ReturnToTitle;
        case QuitMenuEntry::SceneSkip:
            return MenuScreen::SkipScene;
        case QuitMenuEntry::LeaveRecollection:
            return MenuScreen::LeaveViewer;
        case QuitMenuEntry::Exit:
        case QuitMenuEntry::Count:
            return MenuScreen::None;
    }
    return MenuScreen::None;
}

MenuScreen screenOfBarButton(MenuId id)
{
    switch (id) {
        case MenuId::Load:
            return MenuScreen::LoadDialog;
        case MenuId::Save:
            return MenuScreen::SaveDialog;
        case MenuId::Config:
            return MenuScreen::Config;
        // Quit and FirstPopup open no screen of their own.
        case MenuId::Quit:
        case MenuId::FirstPopup:
            return MenuScreen::None;
    }
    return MenuScreen::None;
}

}  // namespace varnel
