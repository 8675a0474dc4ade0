/*
 * Connects the platform's name entry dialog to the engine. The dialog reads the stored and default
 * names through the handler in UTF-8. `confirm` turns the player's text back into Shift-JIS,
 * checks it, and writes it to string variables 0 and 1, the engine settings and the settings
 * backend. `SetName` runs the dialog and then sets S006 from the variables.
 */
#include "extras/NameEntry.h"

#include "data/PlayerName.h"
#include "data/ShiftJis.h"
#include "engine/Engine.h"
#include "common/Trace.h"
#include "script/SystemIntegers.h"
#include "script/VariableBank.h"
#include "text/ReadAloud.h"

namespace varnel {

static_assert(kNameFieldBytes == kStringVarSize - 1, "a default name fits its string variable whole");

bool acceptablePlayerName(const std::string& sjis, const std::string& defaultName)
{
    // The default passes even when it is not a full-width name, as long as it matches byte for
    // byte.
    return isFullWidthName(sjis) || sjis == defaultName;
}

std::string EngineNameEntry::firstName() const { return sjisToUtf8(getString(engine_.state.vars, 0)); }
std::string EngineNameEntry::secondName() const { return sjisToUtf8(getString(engine_.state.vars, 1)); }
std::string EngineNameEntry::defaultFirstName() const { return sjisToUtf8(engine_.state.definition.defaultName); }
std::string EngineNameEntry::defaultSecondName() const { return sjisToUtf8(engine_.state.definition.defaultName2); }

void EngineNameEntry::focusMoved(const std::string& utf8) { readAloudDialogFocus(engine_, utf8); }

bool EngineNameEntry::confirm(std::string& first, std::string& second, std::string& reason)
{
    EngineState& s = engine_.state;
    const GameDefinition& def = s.definition;
    // A name that cannot be turned into Shift-JIS is refused just like an unacceptable one: the
    // box goes back to the stored family name and nothing is written.
    const std::optional<std::string> family = utf8ToSjis(first);
    if (!family || !acceptablePlayerName(*family, def.defaultName)) {
        reason = "'" + first + "' is not a name of one to four full-width characters";
        first = sjisToUtf8(getString(s.vars, 0));
        return false;
    }
    setString(s.vars, 0, *family);
    s.settings.playerName = *family;

    // The second box is hidden: a player could never correct a name refused there, and
    // the dialog has no cancel. Such a name is left out instead: the given name keeps
    // its last valid value (or the default) and the family name is taken.
    std::optional<std::string> given = utf8ToSjis(second);
    if (!given || !acceptablePlayerName(*given, def.defaultName2)) {
        const std::string kept(getString(s.vars, 1));
        // The stored given name is checked again before it is kept, so a stored value that fails
        // the check gives way to the game's default.
        given = acceptablePlayerName(kept, def.defaultName2) ? kept : def.defaultName2;
        traceLog("setname: the given name '" + second + "' is refused; '" + sjisToUtf8(*given) + "' is kept");
        second = sjisToUtf8(*given);
    }
    setString(s.vars, 1, *given);
    s.settings.playerName2 = *given;
    // Reached only once both names are accepted or replaced, so the two settings are always
    // written together.
    s.settings.writeText(engine_.settingsBackend, "PlayerName", s.settings.playerName);
    s.settings.writeText(engine_.settingsBackend, "PlayerName2", s.settings.playerName2);
    return true;
}

void SetName(Engine& engine)
{
    EngineState& s = engine.state;
    EngineNameEntry handler(engine);
    engine.platform.runNameEntryDialog(handler);
    // Compared in Shift-JIS against the definition's defaults: 1 when either name differs from its
    // default, 0 when both are the defaults.
    s.vars.S[kSNamesChanged] =
        (getString(s.vars, 0) != s.definition.defaultName || getString(s.vars, 1) != s.definition.defaultName2) ? 1 : 0;
}

}  // namespace varnel
