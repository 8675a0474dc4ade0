#pragma once

#include <nlohmann/json.hpp>

namespace varnel {

class Engine;

// The engine state as written by the "state" command of scripted runs.
nlohmann::json engineStateJson(const Engine& engine);

}  // namespace varnel
