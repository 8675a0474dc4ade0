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
//
// Each file is read once and kept in memory; it is read again only when it changed on
// the disk (another program, a hand edit). A hand-damaged line (an unclosed quote, a
// line that continues onto the next, a line that is no setting, a broken section
// heading) is left out alone, with one stderr line naming the file and the key: its
// value takes its default, and every other line, of this game or another, stands. The
// first write after that keeps the damaged file beside it as "<name>.ini.damaged".

#include <cstdint>
#include <map>
#include <string>
#include <unordered_map>

#include "data/SettingsBackend.h"

namespace varnel {

class QtSettingsBackend : public SettingsBackend {
public:
    explicit QtSettingsBackend(std::string root);
    // Moves the store to another root folder (a copy of the old one, say): later reads
    // and writes go there.
    void setRoot(std::string root);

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

    // How often a file was read from the disk (for tests and benchmarks).
    int fileReads() const { return fileReads_; }

private:
    // What tells a file changed on the disk without reading it.
    struct FileStamp {
        bool present = false;
        uint64_t device = 0, inode = 0, size = 0;
        int64_t modified = 0, changed = 0;  // nanoseconds
        bool operator==(const FileStamp&) const = default;
    };
    struct CachedFile {
        FileStamp stamp;
        // "section/name" (UTF-8, as QSettings names a key inside a group) -> stored text.
        std::unordered_map<std::string, std::string> values;
        // Set while the file on the disk still holds damaged lines: its bytes as read
        // and the same without the damaged lines.
        bool damaged = false;
        std::string original;
        std::string repaired;
    };

    const std::string& cachedFilePath(const std::string& keyPath);
    static FileStamp stampOf(const std::string& path);
    CachedFile& file(const std::string& path);
    void readFile(const std::string& path, CachedFile& cached);

    std::string root_;
    std::map<std::string, CachedFile> files_;
    std::unordered_map<std::string, std::string> paths_;  // key path -> filePath()
    bool writeFailureReported_ = false;
    int fileReads_ = 0;
};

}  // namespace varnel
