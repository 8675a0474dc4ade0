#pragma once
// The game check's step for the credit rolls: the staff-roll scripts the game's "roll "
// commands name, read as the engine reads them (not as scenario scripts), and the
// "sroll" and "endroll" entries, every problem named FILE:LINE.

#include <set>
#include <string>
#include <vector>

#include "tools/vrltool/GameCheck.h"

namespace varnel {

// Upper-cased names of the scripts that "roll " commands of the scenario scripts run.
std::set<std::string> rollScriptNames(const CheckedGame& game);

void checkRolls(const CheckedGame& game, const std::set<std::string>& rollScripts, std::vector<Finding>& findings);

}  // namespace varnel
