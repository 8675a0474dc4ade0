#pragma once
// The button bar above the drawing area and the right-click menu: which entries
// the player may use right now.

#include <array>
#include <cstddef>

namespace varnel {

// Entries of the right-click menu, in menu order; their platform ids are
// MenuId::FirstPopup + the value.
enum class PopupEntry : int {
    AutoAdvance = 0,  // "自動送り"
    Skip,             // "スキップ"
    Log,              // "ログ"
    HideWindow,       // "ウィンドウ消去"
    ReplayVoice,      // "直前の音声を再生"
    QuickLoad,        // "クイックロード"
    QuickSave,        // "クイックセーブ"
    Load,             // "ロード"
    Save,             // "セーブ"
    Config,           // "設定"
    ReturnToTitle,    // "タイトルへ戻る"
    Exit,             // "終了"
    Count,
};

// The small menu under the bar's "終了" button; ids MenuId::FirstPopup + 20 + the value.
enum class QuitMenuEntry : int {
    ReturnToTitle = 0,  // "タイトルへ戻る"
    Exit,               // "ゲーム終了"
    SceneSkip,          // "シーンスキップ" (inside the extras only)
    LeaveRecollection,  // "回想モード終了" (inside the extras only)
    Count,
};

constexpr int kQuitMenuIdBase = 20;

struct MenuState {
    bool barEnabled = true;
    bool quitButton = true;    // "終了"
    bool loadButton = false;   // "読込"
    bool saveButton = false;   // "記録"
    bool configButton = true;  // "設定"
    std::array<bool, static_cast<size_t>(PopupEntry::Count)> popup{};
    bool wheelBusy = false;    // a wheel event is being handled
};

}  // namespace varnel
