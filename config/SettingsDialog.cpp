/*
 * Describes the settings dialog's controls in page order and answers the platform dialog through
 * EngineSettingsDialog: values come from the settings store, with the engine's fields as fallback.
 * Each change is stored and, once ready_ is set, applied at once. Screen mode, graphics mode and
 * text speed are only stored while the dialog runs. After showSettingsDialog returns,
 * applySettings reads them back, rebuilds the text appearance when it changed and switches the
 * screen mode. The file also flips full screen, pushes the stored volumes to the audio output and
 * lists each setting with its stored value.
 */
#include "config/SettingsDialog.h"

#include <fontconfig/fontconfig.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>

#include "audio/Audio.h"
#include "config/ConfigScreen.h"
#include "data/ShiftJis.h"
#include "engine/Engine.h"
#include "engine/SaveGame.h"
#include "engine/SoundLink.h"
#include "graphics/Scene.h"
#include "common/Trace.h"
#include "platform/common/MovieModule.h"
#include "text/MessageWindow.h"
#include "text/ReadAloud.h"

namespace varnel {
namespace {

using Kind = SettingsControl::Kind;

// Minimum 0 and maximum 1 by default, the range of a check box.
SettingsControl make(Kind kind, int page, std::string group, std::string id, std::string label, int minimum = 0,
                     int maximum = 1, std::vector<std::string> choices = {})
{
    SettingsControl c;
    c.kind = kind;
    c.page = page;
    c.group = std::move(group);
    c.id = std::move(id);
    c.label = std::move(label);
    c.minimum = minimum;
    c.maximum = maximum;
    c.choices = std::move(choices);
    return c;
}

SettingsControl radio(int page, std::string group, std::string id, std::vector<std::string> choices)
{
    // A radio's value is the index of its choice: two choices give 0..1, five give 0..4. The group
    // name doubles as its label.
    const int last = static_cast<int>(choices.size()) - 1;
    return make(Kind::Radio, page, group, std::move(id), group, 0, last, std::move(choices));
}

SettingsControl check(int page, std::string group, std::string id, std::string label)
{
    return make(Kind::Check, page, std::move(group), std::move(id), std::move(label));
}

SettingsControl colourBar(std::string id, std::string label, std::string group)
{
    SettingsControl c = make(Kind::Slider, 2, std::move(group), std::move(id), std::move(label), 0, 255);
    c.negated = true;
    return c;
}

// The controls in page order. Ids are the settings keys they write; buttons and the
// overall volume (which is not stored) have names of their own.
std::vector<SettingsControl> buildControls(bool configImages)
{
    std::vector<SettingsControl> c;
    c.push_back(radio(0, "スクリーンモード", "SMode", {"ウィンドウ", "全画面"}));
    c.push_back(radio(0, "グラフィック表示", "GMode", {"通常", "高速"}));
    c.push_back(radio(0, "文字表示速度", "Delay", {"通常", "高速"}));
    c.push_back(check(0, "", "MemorySaveMode", "メモリ使用を節約する（推奨しません）"));
    c.push_back(check(0, "", "Seen", "未読でスキップ等を止める"));
    c.push_back(check(0, "", "BreakonSelect", "選択時にスキップ等を解除"));
    c.push_back(radio(0, "右クリック割り当て", "RC_MODE", {"メニュー", "枠消し", "スキップ", "オート", "パニック"}));
    c.push_back(radio(0, "ホイール割り当て", "WHEEL_MODE", {"シーン巻き戻し", "バックログ"}));
    c.push_back(radio(0, "Ctrl Shift", "CS_SWAP", {"Ctrl-スキップ Shift-オート", "Ctrl-オート Shift-スキップ"}));
    c.push_back(check(0, "", "EFX_CUT", "スキップ時、揺らし等を抑制"));
    SettingsControl configMode = check(0, "", "CONFIG_MODE", "簡易設定を使わない");
    // Shown only when the game names both config pictures, the case in which openConfig can show
    // the page instead of the dialog.
    configMode.visible = configImages;
    c.push_back(configMode);

    // Ids SE0-SE4, the keys engineField maps to se[0]-se[4].
    for (int i = 0; i < 5; ++i)
        c.push_back(check(1, "効果音の種類", "SE" + std::to_string(i), "効果音" + std::to_string(i + 1)));
    // Volume is the master volume, held in the audio state and not written to the store; Vol1-Vol3
    // are stored. All run from -3000 to 0.
    c.push_back(make(Kind::Slider, 1, "音量", "Volume", "全体音量", kVolumeMin, 0));
    c.push_back(make(Kind::Slider, 1, "音量", "Vol3", "BGM", kVolumeMin, 0));
    c.push_back(make(Kind::Button, 1, "音量", "VoiceTest", "ボイス"));
    c.push_back(make(Kind::Slider, 1, "音量", "Vol1", "", kVolumeMin, 0));
    c.push_back(make(Kind::Slider, 1, "音量", "Vol2", "その他", kVolumeMin, 0));
    c.push_back(check(1, "音声出力", "CV1", "ボイス"));
    c.push_back(check(1, "音声出力", "CV2", "男声"));
    c.push_back(check(1, "音声出力", "BGM_ENA", "BGM"));
    c.push_back(check(1, "音声出力", "SE_ENA", "効果音"));
    c.push_back(check(1, "", "CV_THROUGH", "クリックで音声再生を止めない"));

    // A size outside 18-24 is clamped when read and when changed.
    c.push_back(make(Kind::Spin, 2, "", "FONTSIZE", "フォントサイズ", 18, 24));
    c.push_back(check(2, "", "FONTBold", "太字"));
    // Its choices are filled by the constructor from the Japanese font names found.
    c.push_back(make(Kind::FontList, 2, "", "FontName", "フォント"));
    c.push_back(radio(2, "フォント描画方法", "FONTAA", {"アンチ処理あり（※）", "アンチ処理なし"}));
    c.push_back(colourBar("TXBG_R", "R", "テキスト背景"));
    c.push_back(colourBar("TXBG_G", "G", "テキスト背景"));
    c.push_back(colourBar("TXBG_B", "B", "テキスト背景"));
    c.push_back(colourBar("TXBG_A", "透明度", "テキスト背景"));
    c.push_back(make(Kind::ColourSample, 2, "テキスト背景", "Sample", ""));
    c.push_back(make(Kind::Button, 2, "テキスト背景", "Default", "Default"));
    c.push_back(colourBar("TXBG_A2", "透過→", "ノベルモード透過"));

    // Text rows store nothing; every credit row shares the id Credit.
    c.push_back(make(Kind::Text, 3, "", "Notice", "本製品は以下の技術及び著作物を利用しております"));
    for (const std::string& line : creditLines()) c.push_back(make(Kind::Text, 3, "", "Credit", line));
    return c;
}

// The engine's own field for a stored integer, or null for keys the engine takes only
// when the dialog has closed (and for controls that store nothing).
int32_t* engineField(SettingsStore& st, const std::string& key)
{
    // Maps a key to the SettingsStore member holding it; SMode, GMode and Delay are absent here
    // and go through closeField.
    static const struct { const char* key; int32_t SettingsStore::*field; } table[] = {
        {"MemorySaveMode", &SettingsStore::memorySaveMode}, {"Seen", &SettingsStore::seen},
        {"BreakonSelect", &SettingsStore::breakOnSelect}, {"RC_MODE", &SettingsStore::rcMode},
        {"WHEEL_MODE", &SettingsStore::wheelMode}, {"CS_SWAP", &SettingsStore::csSwap},
        {"EFX_CUT", &SettingsStore::efxCut}, {"CONFIG_MODE", &SettingsStore::configMode},
        {"CV1", &SettingsStore::cv1}, {"CV2", &SettingsStore::cv2}, {"BGM_ENA", &SettingsStore::bgmEna},
        {"SE_ENA", &SettingsStore::seEna}, {"CV_THROUGH", &SettingsStore::cvThrough},
        {"FONTSIZE", &SettingsStore::fontSize}, {"FONTBold", &SettingsStore::fontBold},
        {"FONTAA", &SettingsStore::fontAa}, {"TXBG_R", &SettingsStore::txbgR}, {"TXBG_G", &SettingsStore::txbgG},
        {"TXBG_B", &SettingsStore::txbgB}, {"TXBG_A", &SettingsStore::txbgA}, {"TXBG_A2", &SettingsStore::txbgA2},
    };
    for (const auto& row : table)
        if (key == row.key) return &(st.*row.field);
    // SE0-SE4 map to se[0]-se[4] and Vol1-Vol4 to vol[0]-vol[3], so Vol3 is vol[2].
    if (key.size() == 3 && key.compare(0, 2, "SE") == 0 && key[2] >= '0' && key[2] <= '4')
        return &st.se[static_cast<size_t>(key[2] - '0')];
    if (key.size() == 4 && key.compare(0, 3, "Vol") == 0 && key[3] >= '1' && key[3] <= '4')
        return &st.vol[static_cast<size_t>(key[3] - '1')];
    return nullptr;
}

// Keys the dialog only stores; applySettings reads them back after it closes.
int32_t* closeField(SettingsStore& st, const std::string& key)
{
    if (key == "SMode") return &st.sMode;
    if (key == "GMode") return &st.gMode;
    if (key == "Delay") return &st.delay;
    return nullptr;
}

bool isTextLook(const std::string& key)
{
    // Any TXBG_ key counts, TXBG_A2 included; the font name is flagged separately by changeText.
    return key == "FONTSIZE" || key == "FONTBold" || key == "FONTAA" || key.rfind("TXBG_", 0) == 0;
}

// The track asked for last, stopped and asked for again: it starts or stops at once
// with the music switch.
void requestMusicAgain(Engine& e)
{
    // The music is stopped and S[5] cleared; the track in S[3] is asked for again only when it is
    // positive, so otherwise the music stays stopped.
    int32_t* S = e.state.vars.S.data();
    stopMusic(e.state.audio);
    S[5] = 0;
    if (S[3] > 0) musicForScript(e, S[3]);
}

}  // namespace

bool isJapaneseFontName(std::string_view utf8)
{
    // Names starting with '@' are skipped, and so are plain ASCII names, since at least one byte
    // of 0x80 or above is required.
    if (utf8.empty() || utf8[0] == '@') return false;
    if (std::none_of(utf8.begin(), utf8.end(), [](char ch) { return static_cast<unsigned char>(ch) >= 0x80; }))
        return false;
    // The name is stored as Shift-JIS: one it cannot hold could never be chosen again.
    const std::optional<std::string> sjis = utf8ToSjis(utf8);
    // The name must come back from Shift-JIS unchanged.
    return sjis && sjisToUtf8(*sjis) == utf8;
}

std::vector<std::string> japaneseFontNames()
{
    std::vector<std::string> names;
    FcPattern* pattern = FcPatternCreate();
    FcObjectSet* objects = FcObjectSetBuild(FC_FAMILY, nullptr);
    FcFontSet* set = FcFontList(nullptr, pattern, objects);
    if (set) {
        for (int i = 0; i < set->nfont; ++i) {
            FcChar8* family = nullptr;
            // A font can carry several family names, read by index n until the lookup fails; each
            // is tested on its own.
            for (int n = 0; FcPatternGetString(set->fonts[i], FC_FAMILY, n, &family) == FcResultMatch; ++n) {
                const std::string name(reinterpret_cast<const char*>(family));
                if (isJapaneseFontName(name)) names.push_back(name);
            }
        }
        FcFontSetDestroy(set);
    }
    // A failed listing leaves the list empty; each fontconfig object is destroyed once.
    FcObjectSetDestroy(objects);
    FcPatternDestroy(pattern);
    // Many fonts share a family, so the names are sorted and duplicates removed.
    std::sort(names.begin(), names.end());
    names.erase(std::unique(names.begin(), names.end()), names.end());
    return names;
}

std::vector<std::string> creditLines()
{
    std::vector<std::string> lines = {
        "Ogg Vorbis (libogg, libvorbis): Copyright (c) Xiph.Org Foundation, BSD license",
        "Opus (libopus, libopusfile): Copyright (c) Xiph.Org Foundation and contributors, BSD license",
        "Qt: (C) The Qt Company Ltd., GNU LGPL version 3",
        "FreeType: (C) The FreeType Project (www.freetype.org), FreeType License",
        "Fontconfig: (C) Keith Packard and others, MIT license",
        "OpenAL Soft: (C) Chris Robinson and others, GNU LGPL version 2 or later",
        "libjpeg-turbo: based in part on the work of the Independent JPEG Group, IJG and BSD licenses",
        "libpng: (C) Cosmin Truta, Glenn Randers-Pehrson and others, PNG Reference Library License version 2",
    };
    std::error_code ec;
    // The mpv line is added only when the movie module file exists; with the error_code form, a
    // failed check counts as absent.
    if (std::filesystem::exists(defaultMovieModulePath(), ec))
        lines.push_back("libmpv: (C) the mpv developers, GNU LGPL version 2.1 or later");
    return lines;
}

EngineSettingsDialog::EngineSettingsDialog(Engine& engine) : e_(engine)
{
    const GameDefinition& d = engine.state.definition;
    controls_ = buildControls(!d.cfgGra[0].empty() && !d.cfgGra[1].empty());
    // fonts_ serves both as the font list's choices and as the names changeText accepts.
    fonts_ = japaneseFontNames();
    for (SettingsControl& c : controls_)
        if (c.kind == Kind::FontList) c.choices = fonts_;
}

std::string EngineSettingsDialog::caption() const { return "設定"; }

std::vector<std::string> EngineSettingsDialog::pageTitles() const
{
    return {"システム設定", "音設定", "テキスト設定", "著作権表示"};
}

const SettingsControl* EngineSettingsDialog::control(const std::string& id) const
{
    for (const SettingsControl& c : controls_)
        if (c.id == id) return &c;
    return nullptr;
}

int EngineSettingsDialog::value(const std::string& id) const
{
    SettingsStore& st = e_.state.settings;
    // The master volume comes straight from the audio state, since it is not stored.
    if (id == "Volume") return e_.state.audio.masterVolume;
    int32_t* field = engineField(st, id);
    if (!field) field = closeField(st, id);
    // Controls with neither an engine nor a close-time field, such as buttons and text rows, read
    // as 0.
    if (!field) return 0;
    // What the store holds, the engine's value where it holds nothing usable.
    int v = st.readInt(e_.settingsBackend, id, *field);
    // A stored value out of range is pulled in: FONTSIZE 30 reads as 24, and an RC_MODE of 7 as 4.
    if (const SettingsControl* c = control(id)) v = std::clamp(v, c->minimum, c->maximum);
    return v;
}

std::string EngineSettingsDialog::text(const std::string& id) const
{
    if (id != "FontName") return {};
    const SettingsStore& st = e_.state.settings;
    // The stored name is Shift-JIS, with the engine's fontName as fallback.
    return sjisToUtf8(st.readText(e_.settingsBackend, "FontName", st.fontName));
}

uint32_t EngineSettingsDialog::sampleColour() const
{
    // Packs 0xRRGGBB from the values read: R 255, G 128 and B 0 give 0xFF8000. value has already
    // clamped each to 0-255.
    return (static_cast<uint32_t>(value("TXBG_R")) << 16) | (static_cast<uint32_t>(value("TXBG_G")) << 8) |
           static_cast<uint32_t>(value("TXBG_B"));
}

void EngineSettingsDialog::writeKey(const std::string& key, int v)
{
    e_.state.settings.writeInt(e_.settingsBackend, key, v);
}

void EngineSettingsDialog::rebuildGlyphs()
{
    const SettingsStore& st = e_.state.settings;
    // An empty chosen name falls back to the game's own font.
    const std::string face = st.fontName.empty() ? e_.state.definition.fontName : st.fontName;
    setGlyphFont(e_.state.glyphs, face, st.fontSize, st.fontBold != 0, true);
}

bool EngineSettingsDialog::change(const std::string& id, int v)
{
    const SettingsControl* c = control(id);
    // Controls that store nothing refuse any value, and so does the font list, which changeText
    // handles.
    if (!c || c->kind == Kind::Button || c->kind == Kind::Text || c->kind == Kind::FontList ||
        c->kind == Kind::ColourSample)
        return false;
    // A typed size is clamped into the field's range; every other control only offers
    // the values of its range, so anything else is refused.
    if (c->kind == Kind::Spin)
        v = std::clamp(v, c->minimum, c->maximum);
    else if (v < c->minimum || v > c->maximum)
        return false;
    // v is in range from here: a typed FONTSIZE of 30 became 24, while a radio value of 2 with two
    // choices was refused.
    SettingsStore& st = e_.state.settings;
    // Screen mode, graphics and text speed are stored now and taken when the dialog closes.
    if (closeField(st, id)) {
        // Stored whether or not ready_ is set; applySettings takes these keys after the dialog
        // closes.
        writeKey(id, v);
        return true;
    }
    // Until ready_ is set, any other change is accepted without being applied or stored.
    if (!ready_) return true;
    if (id == "Volume") {
        // Applied to the audio at once but not written to the store.
        e_.state.audio.masterVolume = v;
        applyVolumes(e_.state.audio);
        return true;
    }
    int32_t* field = engineField(st, id);
    if (!field) return false;
    *field = v;
    writeKey(id, v);
    // A Vol key pushes all stored volumes to the output; Volume returned earlier.
    if (id.rfind("Vol", 0) == 0) volumesToOutput(e_);
    if (id == "BGM_ENA") requestMusicAgain(e_);
    // Size, bold and smoothing rebuild the glyphs now; the colour keys only mark the text look as
    // changed, for applySettings.
    if (id == "FONTSIZE" || id == "FONTBold" || id == "FONTAA") rebuildGlyphs();
    if (isTextLook(id)) textChanged_ = true;
    return true;
}

bool EngineSettingsDialog::changeText(const std::string& id, const std::string& utf8)
{
    // Only a name from the Japanese fonts found is taken; before ready_ it is accepted without
    // effect.
    if (id != "FontName" || std::find(fonts_.begin(), fonts_.end(), utf8) == fonts_.end()) return false;
    if (!ready_) return true;
    SettingsStore& st = e_.state.settings;
    // The conversion keeps the previous name if it fails, but every name in fonts_ passed
    // isJapaneseFontName's round trip.
    st.fontName = utf8ToSjis(utf8).value_or(st.fontName);
    st.writeText(e_.settingsBackend, "FontName", st.fontName);
    rebuildGlyphs();
    textChanged_ = true;
    return true;
}

void EngineSettingsDialog::focusMoved(const std::string& utf8) { readAloudDialogFocus(e_, utf8); }

void EngineSettingsDialog::press(const std::string& id)
{
    if (!ready_) return;
    if (id == "VoiceTest") {
        effectForScript(e_, "SAMPLECV");
        return;
    }
    if (id == "Default") {
        const GameDefinition& d = e_.state.definition;
        // Resets the background colour and alpha to the game's text window values, clamped to
        // 0-255. They go through change, so they are stored and mark the text look; TXBG_A2 is
        // left as it is.
        const std::pair<const char*, int> defaults[] = {
            {"TXBG_R", d.txwColorR}, {"TXBG_G", d.txwColorG}, {"TXBG_B", d.txwColorB}, {"TXBG_A", d.txwAlpha}};
        for (const auto& [key, v] : defaults) change(key, std::clamp(v, 0, 255));
    }
}

bool showSettingsDialog(Engine& engine)
{
    // The dialog lives only for this call; its text-look flag is read after runSettingsDialog
    // returns, for applySettings.
    EngineSettingsDialog dialog(engine);
    engine.platform.runSettingsDialog(dialog);
    return dialog.textChanged();
}

void applyScreenMode(Engine& e)
{
    EngineState& s = e.state;
    const int wanted = s.settings.sMode;
    // When the wanted mode is already in force, nothing happens and SMode is not written.
    if ((wanted != 0) == s.fullScreenActive) return;
    const bool wasBusy = s.modalBusy;
    // modalBusy is held through the switch and then restored to its earlier value, so a caller's
    // own modal state survives.
    s.modalBusy = true;
    if (s.fullScreenActive) {
        // The platform sleeps and pumps pending events before leaving full screen, and again after
        // entering it.
        e.platform.sleep(100);
        e.platform.pumpEvents();
        e.leaveFullScreen();
    }
    if (wanted != 0) {
        s.screenMode = wanted;
        e.enterFullScreen();
        // Both full-screen kinds count as full screen from here on.
        s.fullScreenActive = true;
        e.platform.sleep(100);
        e.platform.pumpEvents();
    } else {
        s.screenMode = 0;
    }
    s.modalBusy = wasBusy;
    // SMode is written only after a switch, with the value asked for.
    s.settings.writeInt(e.settingsBackend, "SMode", wanted);
}

void toggleFullScreen(Engine& e)
{
    EngineState& s = e.state;
    // Flips from the state in force, not from the stored setting.
    s.settings.sMode = s.fullScreenActive ? 0 : 1;
    applyScreenMode(e);
    // An open config screen shows the option now in force.
    redrawConfigScreen(e);
}

// Example: 2 gives 1, and 5 gives 0.
int screenModeSetting(int stored)
{
    // 2 covered the screen as a borderless window; values outside 0-2 take the
    // default, the window, as the store does with them at start-up.
    return stored == 1 || stored == 2 ? 1 : 0;
}

void volumesToOutput(Engine& engine)
{
    AudioState& audio = engine.state.audio;
    // vol[0]-vol[2] feed voice, effects and music, and vol[3] is not sent here. appliedMusicVolume
    // follows musicVolume, so the music level applied is the stored one.
    audio.voiceVolume = engine.state.settings.vol[0];
    audio.effectVolume = engine.state.settings.vol[1];
    audio.musicVolume = engine.state.settings.vol[2];
    audio.appliedMusicVolume = audio.musicVolume;
    applyVolumes(audio);
}

void applySettings(Engine& e, bool textChanged)
{
    EngineState& s = e.state;
    if (textChanged) {
        // Rises once for each dialog that changed the text look.
        ++s.configScreen.textLookRebuilds;
        applyWindowColours(e);
        invalidateWindowLayer(e);
        const std::string face = s.settings.fontName.empty() ? s.definition.fontName : s.settings.fontName;
        setGlyphFont(s.glyphs, face, s.settings.fontSize, s.settings.fontBold != 0, true);
        // The scene is rebuilt and the screen updated only in story mode with no choice showing.
        if (s.runMode == RunMode::Story && s.choiceMode == 0) {
            RebuildScene(e);
            UpdateScreen(e, 4);
        }
    }
    SettingsStore& st = s.settings;
    // The close-time keys are read back from the store, where change put them, and pinned: Delay
    // and GMode to 0-1, SMode through screenModeSetting.
    st.delay = std::clamp(st.readInt(e.settingsBackend, "Delay", st.delay), 0, 1);
    st.gMode = std::clamp(st.readInt(e.settingsBackend, "GMode", st.gMode), 0, 1);
    // The dialog offers the window and full screen only; a 2 stored meanwhile (a file
    // edited by hand) covers the screen, so it counts as full screen.
    st.sMode = screenModeSetting(st.readInt(e.settingsBackend, "SMode", st.sMode));
    // Runs last, so a stored full-screen choice takes effect after the text look is rebuilt.
    applyScreenMode(e);
}

std::vector<SettingValue> settingsSnapshot(const Engine& e)
{
    const SettingsStore& st = e.state.settings;
    SettingsBackend& backend = e.settingsBackend;
    std::vector<SettingValue> out;
    // Each entry is the stored value with the engine's as fallback; text entries are converted
    // from Shift-JIS to UTF-8.
    auto number = [&](const std::string& name, int32_t engineValue) {
        SettingValue v;
        v.name = name;
        v.number = st.readInt(backend, name, engineValue);
        out.push_back(v);
    };
    auto text = [&](const std::string& name, const std::string& engineValue) {
        SettingValue v;
        v.name = name;
        v.isText = true;
        v.text = sjisToUtf8(st.readText(backend, name, engineValue));
        out.push_back(v);
    };
    text("CDDir", st.cdDir);
    number("Left", st.left);
    number("Top", st.top);
    number("BGM_ENA", st.bgmEna);
    number("SE_ENA", st.seEna);
    number("Delay", st.delay);
    number("GMode", st.gMode);
    number("SMode", st.sMode);
    number("Clear", st.clear);
    number("Seen", st.seen);
    number("SkipMode", st.skipMode);
    number("BreakonSelect", st.breakOnSelect);
    number("MemorySaveMode", st.memorySaveMode);
    text("FontName", st.fontName);
    number("DirectSoundGlobal", st.directSoundGlobal);
    number("AnimQuality", st.animQuality);
    number("RC_MODE", st.rcMode);
    number("WHEEL_MODE", st.wheelMode);
    number("CS_SWAP", st.csSwap);
    number("EFX_CUT", st.efxCut);
    number("CONFIG_MODE", st.configMode);
    number("DatePanel", st.datePanel);
    number("TXWStyle", st.txwStyle);
    number("CV_THROUGH", st.cvThrough);
    number("CV1", st.cv1);
    number("CV2", st.cv2);
    for (size_t i = 0; i < 5; ++i) number("SE" + std::to_string(i), st.se[i]);
    for (size_t i = 0; i < 5; ++i) number("SE_LVL" + std::to_string(i), st.seLvl[i]);
    for (size_t i = 0; i < 4; ++i) number("Vol" + std::to_string(i + 1), st.vol[i]);
    number("FONTAA", st.fontAa);
    number("FONTSIZE", st.fontSize);
    number("FONTBold", st.fontBold);
    text("PlayerName", st.playerName);
    text("PlayerName2", st.playerName2);
    number("LastSaveSlot", st.lastSaveSlot);
    // Keys GV00 to GV09, from gv[0]-gv[9].
    for (size_t i = 0; i < 10; ++i) number("GV0" + std::to_string(i), st.gv[i]);
    number("TXBG_R", st.txbgR);
    number("TXBG_G", st.txbgG);
    number("TXBG_B", st.txbgB);
    number("TXBG_A", st.txbgA);
    number("TXBG_A2", st.txbgA2);
    number("SELF_VOICE", st.selfVoice);
    return out;
}

}  // namespace varnel
