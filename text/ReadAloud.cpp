#include "text/ReadAloud.h"

#include <algorithm>

#include "common/Trace.h"
#include "data/ShiftJis.h"
#include "engine/Engine.h"
#include "script/NoticeBanner.h"

namespace varnel {

namespace {

using SpeechService = Platform::SpeechService;

constexpr const char* kSelfVoiceKey = "SELF_VOICE";
constexpr const char* kReadAloudOn = "読み上げを始めます";
constexpr const char* kReadAloudOff = "読み上げを終わります";
constexpr const char* kNoSpeechService = "読み上げに使える音声サービスがありません";
constexpr int kNoticeHoldMs = 1500;

void speakNow(Engine& e, const std::string& utf8, bool interrupt)
{
    ReadAloudState& r = e.state.readAloud;
    if (utf8.empty()) return;
    // A service still starting takes the text once it is there.
    if (e.platform.speechService() == SpeechService::Absent) {
        // No service, or it went away under a running game: the game goes on silent,
        // and the trace says so once.
        if (!r.lossTraced) traceLog("speech: no speech service answers; the text is not read aloud");
        r.lossTraced = true;
        return;
    }
    r.recent.push_back(utf8);
    while (r.recent.size() > kRecentUtterances) r.recent.pop_front();
    e.platform.speak(utf8, interrupt);
}

void rememberSetting(Engine& e, bool on)
{
    EngineState& s = e.state;
    s.readAloud.on = on;
    s.settings.selfVoice = on ? 1 : 0;
    s.settings.writeInt(e.settingsBackend, kSelfVoiceKey, s.settings.selfVoice);
}

void switchOn(Engine& e)
{
    e.state.readAloud.lossTraced = false;
    rememberSetting(e, true);
    speakNow(e, kReadAloudOn, true);
}

// Told once a run, on screen when nothing else holds it (the banner would take the
// picture from a transition, a dialog or a prompt), always in the trace.
void noServiceNotice(Engine& e)
{
    EngineState& s = e.state;
    ReadAloudState& r = s.readAloud;
    if (r.noticeGiven) return;
    r.noticeGiven = true;
    ++r.noServiceNotices;
    traceLog("speech: no speech service answers; self-voicing stays off");
    if (!s.effectBusy && !s.modalBusy && !s.menuLock && s.promptKind == 0)
        showNotice(e, utf8ToSjisLossy(kNoSpeechService), kNoticeHoldMs);
}

bool fullWidthBlank(std::string_view t, size_t i) { return t.compare(i, 2, "\x81\x40") == 0; }

}  // namespace

std::string trimSpokenText(std::string_view t)
{
    size_t begin = 0, end = t.size();
    for (;;) {
        if (begin < end && t[begin] == ' ') {
            ++begin;
        } else if (end - begin >= 2 && fullWidthBlank(t, begin)) {
            begin += 2;
        } else {
            break;
        }
    }
    // From the end only whole characters count: the second byte of a two-byte
    // character may be 0x40 after a lead byte that is not 0x81. One pass keeps the end
    // of the last character that is not a blank.
    size_t kept = begin;
    for (size_t i = begin; i < end;) {
        const size_t n = isSjisLead(static_cast<uint8_t>(t[i])) && i + 1 < end ? 2 : 1;
        if (!(n == 1 && t[i] == ' ') && !(n == 2 && fullWidthBlank(t, i))) kept = i + n;
        i += n;
    }
    return std::string(t.substr(begin, kept - begin));
}

void startReadAloud(Engine& e)
{
    ReadAloudState& r = e.state.readAloud;
    r.on = e.state.settings.selfVoice == 1;
    // Connecting may take the service a while to start; asking now lets it happen
    // while the game loads, off the engine's thread.
    if (r.on) e.platform.speechService();
}

void toggleReadAloud(Engine& e)
{
    ReadAloudState& r = e.state.readAloud;
    if (r.on) {
        speakNow(e, kReadAloudOff, true);
        rememberSetting(e, false);
        return;
    }
    switch (e.platform.speechService()) {
    case SpeechService::Ready: switchOn(e); break;
    case SpeechService::Starting: r.waitingForService = true; break;
    case SpeechService::Absent: noServiceNotice(e); break;
    }
}

void readAloudTick(Engine& e)
{
    ReadAloudState& r = e.state.readAloud;
    if (!r.waitingForService) return;
    const SpeechService service = e.platform.speechService();
    if (service == SpeechService::Starting) return;
    r.waitingForService = false;
    if (service == SpeechService::Ready)
        switchOn(e);
    else
        noServiceNotice(e);
}

void copyCurrentText(Engine& e)
{
    ReadAloudState& r = e.state.readAloud;
    // The log view puts the page looked back at into the window; the typed text is
    // that of the page being read, which the player does not see meanwhile.
    std::string text = e.state.runMode == RunMode::LogView ? std::string() : r.pageText;
    if (text.empty()) {
        // A page restored from a save or shown by the log view was never typed: its
        // rows as the window holds them (the name plate's name in the first), one a line.
        for (const auto& row : e.state.messageWindow.grid.text) {
            // Columns left empty inside a row (an indent) hold NULs.
            size_t end = row.size();
            while (end > 0 && row[end - 1] == '\0') --end;
            std::string bytes(row.data(), end);
            std::replace(bytes.begin(), bytes.end(), '\0', ' ');
            bytes = trimSpokenText(bytes);
            if (bytes.empty()) continue;
            if (!text.empty()) text += '\n';
            text += bytes;
        }
    }
    r.copied = sjisToUtf8(text);
    e.platform.setClipboardText(r.copied);
}

void readAloudTyped(Engine& e, std::string_view character) { e.state.readAloud.typed.append(character); }

void readAloudLineEnd(Engine& e)
{
    ReadAloudState& r = e.state.readAloud;
    const std::string text = trimSpokenText(r.typed);
    r.typed.clear();
    if (text.empty()) return;
    std::string line = r.speaker.empty() ? text : r.speaker + " " + text;
    r.speaker.clear();
    if (!r.pageText.empty()) r.pageText += '\n';
    r.pageText += line;
    if (!r.on) return;
    speakNow(e, sjisToUtf8(line), r.pageFresh);
    r.pageFresh = false;
}

void readAloudSpeaker(Engine& e, std::string_view name)
{
    e.state.readAloud.speaker = trimSpokenText(name);
}

void readAloudGoOn(Engine& e, bool newPage)
{
    ReadAloudState& r = e.state.readAloud;
    if (newPage) r.pageText.clear();
    r.pageFresh = true;
}

void readAloudForgetPage(Engine& e)
{
    ReadAloudState& r = e.state.readAloud;
    r.typed.clear();
    r.speaker.clear();
    r.pageText.clear();
    r.pageFresh = true;
}

void readAloudHighlight(Engine& e, std::string_view label)
{
    ReadAloudState& r = e.state.readAloud;
    if (!r.on) return;
    const std::string text = trimSpokenText(label);
    if (text.empty()) return;
    speakNow(e, sjisToUtf8(text), true);
    // The text after it starts afresh too.
    r.pageFresh = true;
}

void readAloudDialogFocus(Engine& e, const std::string& utf8)
{
    if (!e.state.readAloud.on) return;
    speakNow(e, utf8, true);
}

}  // namespace varnel
