#pragma once

#include <nlohmann/json.hpp>

namespace varnel {

class Engine;

// The engine state as written by the "state" command of scripted runs.
nlohmann::json engineStateJson(const Engine& engine);
// The backlog, log view, quick buttons, cursor, meter and panic screen, into `j`.
void addReadingAidsJson(const Engine& engine, nlohmann::json& j);

}  // namespace varnel
