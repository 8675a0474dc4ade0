#pragma once
// The screens that the button bar and the menus lead to, and whether this build has
// them. A control whose screen is not built yet is shown disabled: never enabled and
// silent. When a screen lands, its row below turns true and its controls come alive.

#include "engine/MenuState.h"
#include "platform/Platform.h"

namespace varnel {

enum class MenuScreen {
    LoadDialog,     // "読込", "ロード"
    SaveDialog,     // "記録", "セーブ"
    QuickLoad,      // "クイックロード" and its question
    QuickSave,      // "クイックセーブ"
    Config,         // "設定"
    LogWindow,      // "ログ"
    ReturnToTitle,  // "タイトルへ戻る" and its question
    LeaveViewer,    // "回想モード終了"
    SkipScene,      // "シーンスキップ"
    None,           // the control needs no screen of its own
};

constexpr bool screenBuilt(MenuScreen screen)
{
    switch (screen) {
        case MenuScreen::None:
        case MenuScreen::ReturnToTitle:
        case MenuScreen::LoadDialog:
        case MenuScreen::SaveDialog:
        case MenuScreen::QuickLoad:
        case MenuScreen::QuickSave:
        case MenuScreen::LogWindow:
        case MenuScreen::LeaveViewer:
        case MenuScreen::SkipScene:
        case MenuScreen::Config:
            return true;
    }
    return false;
}

// The screen each control opens.
MenuScreen screenOf(PopupEntry entry);
MenuScreen screenOf(QuitMenuEntry entry);
MenuScreen screenOfBarButton(MenuId id);

// Whether the control leads somewhere in this build.
template <typename Control>
bool leadsSomewhere(Control control)
{
    return screenBuilt(screenOf(control));
}

}  // namespace varnel
