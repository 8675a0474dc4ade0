#pragma once
// Name entry ("setname"): the player names the hero in a small modal dialog. Accepted
// names become string variables 0 and 1, the engine's player names and the settings
// "PlayerName" and "PlayerName2"; S006 then says whether they differ from the game's
// default names.

#include <string>

#include "platform/Platform.h"

namespace varnel {

class Engine;

// Whether `sjis` may be a player name in the box of `defaultName`: a full-width name of
// one to four characters, or the game's own default name (which "デフォルト" puts
// there, so the dialog can always be confirmed with it).
bool acceptablePlayerName(const std::string& sjis, const std::string& defaultName);

// What the dialog asks of the engine.
class EngineNameEntry : public NameEntryHandler {
public:
    explicit EngineNameEntry(Engine& engine) : engine_(engine) {}
    std::string firstName() const override;
    std::string secondName() const override;
    std::string defaultFirstName() const override;
    std::string defaultSecondName() const override;
    bool confirm(std::string& first, std::string& second, std::string& reason) override;
    void focusMoved(const std::string& utf8) override;

private:
    Engine& engine_;
};

// Shows the dialog and sets S006 afterwards. The caller holds `modalBusy`.
void SetName(Engine& engine);

}  // namespace varnel
