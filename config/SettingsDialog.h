#pragma once
// The settings dialog, engine side: which control writes which setting, what each
// change does at once, and the apply step that runs after the dialog (or the config
// screen) has closed. The platform shows the controls and reports every change.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/Platform.h"

namespace varnel {

class Engine;

class EngineSettingsDialog : public SettingsDialogHandler {
public:
    explicit EngineSettingsDialog(Engine& engine);

    std::string caption() const override;
    std::vector<std::string> pageTitles() const override;
    std::vector<SettingsControl> controls() const override { return controls_; }
    int value(const std::string& id) const override;
    std::string text(const std::string& id) const override;
    uint32_t sampleColour() const override;
    bool change(const std::string& id, int value) override;
    bool changeText(const std::string& id, const std::string& utf8) override;
    void press(const std::string& id) override;
    void ready() override { ready_ = true; }
    void focusMoved(const std::string& utf8) override;

    // Set by the font, size, drawing-method and text-background controls.
    bool textChanged() const { return textChanged_; }
    // The control with this id, or null.
    const SettingsControl* control(const std::string& id) const;

private:
    void writeKey(const std::string& key, int value);
    void rebuildGlyphs();

    Engine& e_;
    std::vector<SettingsControl> controls_;
    std::vector<std::string> fonts_;  // UTF-8
    bool ready_ = false;
    bool textChanged_ = false;
};

// Shows the dialog modally; the caller applies the settings afterwards.
// Returns whether the text appearance changed.
bool showSettingsDialog(Engine& engine);

// After the config screen or the settings dialog closed: the message window and the
// glyphs again when the text appearance changed, then "Delay", "GMode" and "SMode"
// from the store, switching the screen mode when it differs from the display's.
void applySettings(Engine& engine, bool textChanged);

// The voice, effect and music volumes ("Vol1" to "Vol3") from the store to the sound
// output at once, as the dialog's sliders and the config screen's knobs move.
void volumesToOutput(Engine& engine);

// Switches between the window and full screen as "SMode" asks when it differs from
// what the display shows, and stores "SMode" again.
void applyScreenMode(Engine& engine);
// Alt+Enter and F11: full screen on or off, remembered in "SMode".
void toggleFullScreen(Engine& engine);
// The screen mode a stored "SMode" asks for: 0 the window, 1 full screen. The value 2
// (the borderless window of older files) covers the screen too, so it is full screen;
// anything else is the window, the default.
int screenModeSetting(int stored);

// The installed font families with a Japanese name (UTF-8): names that do not start
// with "@" and hold at least one byte of 0x80 or above, and that Shift-JIS can hold.
std::vector<std::string> japaneseFontNames();
bool isJapaneseFontName(std::string_view utf8);

// The credit page: the libraries this build uses with their licences (UTF-8).
std::vector<std::string> creditLines();

}  // namespace varnel

namespace varnel {

// One stored setting as the state file shows it: what the store holds, or the engine's
// value where the store holds nothing usable.
struct SettingValue {
    std::string name;
    bool isText = false;
    int32_t number = 0;
    std::string text;  // UTF-8
};
std::vector<SettingValue> settingsSnapshot(const Engine& engine);

}  // namespace varnel
