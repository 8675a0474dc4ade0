#include "engine/SoundLink.h"

#include <cstdio>

#include "data/ShiftJis.h"
#include "engine/Engine.h"
#include "common/Trace.h"
#include "text/Backlog.h"

namespace varnel {

namespace {

// A sound the script names but no archive holds plays nothing; the trace says so,
// with the script line that asked for it.
void traceIfMissingSound(const Engine& engine, std::string_view name)
{
    if (!g_traceEnabled || name.empty()) return;
    const ArchiveSet& a = engine.state.archives;
    if (!a.find({ArchiveId::Ogg3, ArchiveId::Ogg2, ArchiveId::Ogg1, ArchiveId::Se1, ArchiveId::Se2, ArchiveId::Se3},
                upperSjis(name)))
        traceHere("sound '" + sjisToUtf8(name) + "' not found");
}

void traceIfMissingMusic(const Engine& engine, int n)
{
    if (!g_traceEnabled || n <= 0) return;
    char name[16];
    std::snprintf(name, sizeof name, "M%02d", n);
    if (!engine.state.archives.find({ArchiveId::Bgm, ArchiveId::Ogm}, name))
        traceHere(std::string("music '") + name + "' not found");
}

}  // namespace

AudioContext audioContext(Engine& engine)
{
    EngineState& s = engine.state;
    const SettingsStore& set = s.settings;
    AudioContext ctx;
    ctx.archives = &s.archives;
    ctx.settings.musicEnabled = set.bgmEna;
    ctx.settings.effectsEnabled = set.seEna;
    ctx.settings.voicesEnabled = set.cv1;
    ctx.settings.effectCategories = set.se;
    ctx.settings.effectLevels = set.seLvl;
    ctx.settings.cutEffectsWhileSkipping = set.efxCut;
    ctx.S = s.vars.S.data();
    // The platform counts the engine's own dialogs (save and load, settings) as part of
    // the main window, so one answer serves both sound and music.
    const bool active = engine.platform.isActiveWindow();
    ctx.soundWindowActive = active;
    ctx.musicWindowActive = active;
    ctx.skipping = s.skipActive;
    return ctx;
}

void openSoundOutput(Engine& engine)
{
    EngineState& s = engine.state;
    AudioState& audio = s.audio;
    openSound(audio, engine.platform.soundDevice(), s.soundDevicePresent);
    audio.voiceVolume = s.settings.vol[0];
    audio.effectVolume = s.settings.vol[1];
    audio.musicVolume = s.settings.vol[2];
    audio.volume4 = s.settings.vol[3];
    audio.appliedMusicVolume = audio.musicVolume;
    applyVolumes(audio);
}

void soundTimerStep(Engine& engine)
{
    onTimerTick(engine.state.audio, audioContext(engine));
}

void pendingMusicStep(Engine& engine)
{
    pendingTrackTick(engine.state.audio, audioContext(engine));
}

void stopAllSound(Engine& engine)
{
    stopAll(engine.state.audio);
    engine.state.audio.loopedEffectName.clear();
}

void musicForScript(Engine& engine, int n)
{
    traceIfMissingMusic(engine, n);
    musicCommand(engine.state.audio, audioContext(engine), n);
}

void voiceForScript(Engine& engine, std::string_view name)
{
    EngineState& s = engine.state;
    const std::string used = cvCommand(s.audio, audioContext(engine), name);
    traceIfMissingSound(engine, used);
    s.textFlow.lastVoice = s.audio.lastVoice;
    // A voice mark line in the backlog ("@" and the name) and the page's voice list.
    backlogAppendVoice(engine, used);
}

void effectForScript(Engine& engine, std::string_view name)
{
    traceIfMissingSound(engine, name);
    seCommand(engine.state.audio, audioContext(engine), name);
}

void loopedEffectForScript(Engine& engine, std::string_view name)
{
    traceIfMissingSound(engine, name);
    seloopCommand(engine.state.audio, audioContext(engine), name);
}

void stopLoopedEffectForScript(Engine& engine)
{
    stopLoopedEffect(engine.state.audio);
}

}  // namespace varnel
