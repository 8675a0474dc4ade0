#pragma once
// Where the per-user settings live. A two-level store: a key path (the game
// definition's MAKER_REG, backslash-separated, e.g. "Software\Maker\Game") holds
// sections (GAME_ID), which hold named text values. Integers are stored as decimal text.
// Paths, names and values are Shift-JIS on this side of the interface; a backend that
// keeps another encoding on disk converts at its boundary.

#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace varnel {

class SettingsBackend {
public:
    virtual ~SettingsBackend() = default;

    // The stored value, or nothing when it (or its key path or section) does not exist.
    // A read never creates anything.
    virtual std::optional<std::string> value(const std::string& keyPath, const std::string& section,
                                             const std::string& name) = 0;
    // Stores a value, creating the key path and section when needed.
    virtual void setValue(const std::string& keyPath, const std::string& section, const std::string& name,
                          const std::string& value) = 0;
    // Stores several values of one section (name, value) at once. A backend that
    // writes to disk makes this one write instead of one a value.
    virtual void setValues(const std::string& keyPath, const std::string& section,
                           const std::vector<std::pair<std::string, std::string>>& values)
    {
        for (const auto& [name, value] : values) setValue(keyPath, section, name, value);
    }
};

}  // namespace varnel
