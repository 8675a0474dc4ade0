#pragma once
// The game check's step for the extras definitions: "view" and "sys_flashbak" read as
// the engine reads them, every bad line (an error) and every part cut to fit (a
// warning) named FILE:LINE, views without an EXIT on the screen (an error), and scene
// scripts the definitions name that the game lacks.

#include <vector>

#include "tools/vrltool/GameCheck.h"

namespace varnel {

void checkExtrasDefinitions(const CheckedGame& game, std::vector<Finding>& findings);

}  // namespace varnel
