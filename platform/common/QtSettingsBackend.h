#pragma once
// Settings kept in INI files, one per key path, below a root folder.
//
// Mapping: the key path is split at backslashes (forward slashes count too); empty,
// "." and ".." parts are dropped so no key path can leave the root; the parts become
// folders and the last one names the file with ".ini" appended. The section is the INI
// group and the value name its key:
//
//     key path "Software\Maker\Game", section "game01", value "Vol1"
//     -> <root>/Software/Maker/Game.ini, group [game01], key Vol1
//
// A key path with no usable part maps to <root>/unnamed.ini. Files are UTF-8; paths,
// names and values are converted from and to Shift-JIS here. A stored value that has no
// Shift-JIS form reads as missing. Reading never creates a file or folder.

#include <string>

#include "data/SettingsBackend.h"

namespace varnel {

class QtSettingsBackend : public SettingsBackend {
public:
    explicit QtSettingsBackend(std::string root);

    std::optional<std::string> value(const std::string& keyPath, const std::string& section,
                                     const std::string& name) override;
    // Values already stored as they are leave the file alone; the others are written
    // together, the file replaced once and flushed to the disk.
    void setValue(const std::string& keyPath, const std::string& section, const std::string& name,
                  const std::string& value) override;
    void setValues(const std::string& keyPath, const std::string& section,
                   const std::vector<std::pair<std::string, std::string>>& values) override;

    // The INI file that holds `keyPath` (Shift-JIS), as a UTF-8 path.
    std::string filePath(const std::string& keyPath) const;

    // $XDG_CONFIG_HOME when set and not empty, otherwise $HOME/.config.
    static std::string defaultRoot();

    // A write that fails (read-only or full folder) leaves one line on stderr for the
    // first failure and a trace line naming each value.
    bool writeFailed() const { return writeFailureReported_; }

private:
    std::string root_;
    bool writeFailureReported_ = false;
};

}  // namespace varnel
