#include "platform/common/QtSettingsBackend.h"

#include <QDir>
#include <QFileInfo>
#include <QSettings>
#include <QString>
#include <QStringList>
#include <QTemporaryFile>
#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <span>
#include <vector>

#include "data/AtomicFile.h"
#include "data/ShiftJis.h"
#include "common/Trace.h"

namespace varnel {
namespace {

QString fromSjis(const std::string& sjis)
{
    std::string utf8 = sjisToUtf8(sjis);
    return QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size()));
}

std::string toUtf8(const QString& text)
{
    const QByteArray utf8 = text.toUtf8();
    return std::string(utf8.constData(), static_cast<size_t>(utf8.size()));
}

bool isAscii(const std::string& text)
{
    for (char c : text)
        if (static_cast<unsigned char>(c) >= 0x80) return false;
    return true;
}

// How QSettings names a value inside a group.
std::string groupKey(const std::string& section, const std::string& name)
{
    return sjisToUtf8(section) + "/" + sjisToUtf8(name);
}

// A stored value as text: a hand-edited value with an unquoted comma comes back as a
// list, joined here again.
QString storedText(const QSettings& settings, const QString& key)
{
    const QVariant stored = settings.value(key);
    return stored.typeId() == QMetaType::QStringList ? stored.toStringList().join(QLatin1Char(','))
                                                     : stored.toString();
}

// The INI reader takes a value's line to go on past its end while a quote is open or
// the line ends in a backslash: one stray quote in a hand-edited file swallowed every
// following line, other games' sections included, and the next write made that loss
// permanent. So each line is checked on its own first, and a line the reader would not
// read as one setting is left out alone.
struct LineCheck {
    std::string repaired;             // the file without its damaged lines
    std::vector<std::string> damage;  // one description a damaged line
};

std::string_view trimmed(std::string_view s)
{
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
    return s;
}

// Whether a value's text ends inside itself: every quote closed, no backslash escaping
// the line's end.
bool valueClosed(std::string_view value)
{
    bool quoted = false;
    for (size_t i = 0; i < value.size(); ++i) {
        if (value[i] == '\\') {
            if (++i == value.size()) return false;
        } else if (value[i] == '"') {
            quoted = !quoted;
        }
    }
    return !quoted;
}

LineCheck checkLines(std::string_view bytes)
{
    LineCheck out;
    out.repaired.reserve(bytes.size());
    bool inBrokenSection = false;
    size_t lineNumber = 0;
    size_t pos = 0;
    while (pos < bytes.size()) {
        size_t end = bytes.find_first_of("\r\n", pos);
        size_t next = end == std::string_view::npos ? bytes.size() : end + 1;
        if (end == std::string_view::npos) end = bytes.size();
        // "\r\n" ends one line.
        if (end < bytes.size() && bytes[end] == '\r' && next < bytes.size() && bytes[next] == '\n') ++next;
        ++lineNumber;
        const std::string_view line = trimmed(bytes.substr(pos, end - pos));
        const std::string where = "line " + std::to_string(lineNumber);
        bool sound = true;
        if (line.empty() || line.front() == ';') {
        } else if (line.front() == '[') {
            sound = line.back() == ']' && line.find(']') == line.size() - 1;
            inBrokenSection = !sound;
            if (!sound) out.damage.push_back(where + " is a broken section heading");
        } else {
            const size_t eq = line.find('=');
            const std::string_view key = eq == std::string_view::npos ? std::string_view() : trimmed(line.substr(0, eq));
            if (key.empty()) {
                sound = false;
                out.damage.push_back(where + " is no setting");
            } else if (inBrokenSection || !valueClosed(line.substr(eq + 1))) {
                sound = false;
                out.damage.push_back(where + " (" + std::string(key.substr(0, 64)) + ") is damaged" +
                                     (inBrokenSection ? " (under a broken section heading)" : "") +
                                     "; its default is used");
            }
        }
        if (sound) out.repaired.append(bytes.substr(pos, next - pos));
        pos = next;
    }
    return out;
}

}  // namespace

QtSettingsBackend::QtSettingsBackend(std::string root) : root_(std::move(root)) {}

void QtSettingsBackend::setRoot(std::string root)
{
    root_ = std::move(root);
    // The files below the old root are not those below the new one.
    files_.clear();
    paths_.clear();
}

std::string QtSettingsBackend::filePath(const std::string& keyPath) const
{
    QString path = fromSjis(keyPath);
    path.replace(QLatin1Char('\\'), QLatin1Char('/'));
    QStringList parts;
    for (const QString& part : path.split(QLatin1Char('/'), Qt::SkipEmptyParts)) {
        if (part == QLatin1String(".") || part == QLatin1String(".."))
            continue;
        parts.append(part);
    }
    if (parts.isEmpty())
        parts.append(QStringLiteral("unnamed"));
    parts.last() += QStringLiteral(".ini");
    QString full = QString::fromUtf8(root_.data(), static_cast<qsizetype>(root_.size()));
    for (const QString& part : parts)
        full += QLatin1Char('/') + part;
    return full.toUtf8().toStdString();
}

const std::string& QtSettingsBackend::cachedFilePath(const std::string& keyPath)
{
    auto it = paths_.find(keyPath);
    if (it == paths_.end()) it = paths_.emplace(keyPath, filePath(keyPath)).first;
    return it->second;
}

QtSettingsBackend::FileStamp QtSettingsBackend::stampOf(const std::string& path)
{
    // Only regular files are read: a FIFO or a device under the settings name would
    // block the start-up or feed it endless bytes.
    FileStamp stamp;
    struct stat st {};
    if (::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode)) {
        stamp.present = true;
        stamp.device = static_cast<uint64_t>(st.st_dev);
        stamp.inode = static_cast<uint64_t>(st.st_ino);
        stamp.size = static_cast<uint64_t>(st.st_size);
        stamp.modified = int64_t{st.st_mtim.tv_sec} * 1000000000 + st.st_mtim.tv_nsec;
        stamp.changed = int64_t{st.st_ctim.tv_sec} * 1000000000 + st.st_ctim.tv_nsec;
    }
    return stamp;
}

QtSettingsBackend::CachedFile& QtSettingsBackend::file(const std::string& path)
{
    const FileStamp stamp = stampOf(path);
    auto [it, added] = files_.try_emplace(path);
    CachedFile& cached = it->second;
    if (added || !(cached.stamp == stamp)) {
        cached = CachedFile{};
        cached.stamp = stamp;
        if (stamp.present)
            readFile(path, cached);
    }
    return cached;
}

void QtSettingsBackend::readFile(const std::string& path, CachedFile& cached)
{
    ++fileReads_;
    const std::optional<std::vector<uint8_t>> bytes = readWholeFile(path, SIZE_MAX);
    if (!bytes)
        return;
    const std::string_view text(reinterpret_cast<const char*>(bytes->data()), bytes->size());
    LineCheck check = checkLines(text);
    if (!check.damage.empty()) {
        // Told once each time the damaged file is read; the values around the damage
        // are read from the repaired bytes.
        constexpr size_t kToldLines = 20;
        for (size_t i = 0; i < check.damage.size() && i < kToldLines; ++i)
            std::fprintf(stderr, "varnel: settings: %s: %s\n", path.c_str(), check.damage[i].c_str());
        if (check.damage.size() > kToldLines)
            std::fprintf(stderr, "varnel: settings: %s: %zu more damaged lines\n", path.c_str(),
                         check.damage.size() - kToldLines);
        std::fflush(stderr);
        cached.damaged = true;
        cached.original.assign(text);
        cached.repaired = check.repaired;
    }
    const std::string_view sound = check.damage.empty() ? text : std::string_view(check.repaired);
    // QSettings keeps every file it parsed in a cache of its own for the rest of the
    // process, a second copy of what is kept here. So it parses a private copy, which
    // is emptied before it lets go: an empty file is not kept. Where no copy can be
    // written (a full temporary folder), a sound file is read where it is.
    QTemporaryFile copy;
    const bool copied = copy.open() &&
                        copy.write(sound.data(), static_cast<qint64>(sound.size())) ==
                            static_cast<qint64>(sound.size()) &&
                        copy.flush();
    if (!copied && cached.damaged)
        return;
    QSettings settings(copied ? copy.fileName() : QString::fromUtf8(path.c_str()), QSettings::IniFormat);
    const QStringList keys = settings.allKeys();
    cached.values.reserve(static_cast<size_t>(keys.size()));
    for (const QString& key : keys)
        cached.values.emplace(toUtf8(key), toUtf8(storedText(settings, key)));
    if (copied) {
        copy.resize(0);
        settings.sync();
    }
}

std::optional<std::string> QtSettingsBackend::value(const std::string& keyPath, const std::string& section,
                                                    const std::string& name)
{
    const CachedFile& cached = file(cachedFilePath(keyPath));
    const auto it = cached.values.find(groupKey(section, name));
    if (it == cached.values.end())
        return std::nullopt;
    return isAscii(it->second) ? std::optional<std::string>(it->second) : utf8ToSjis(it->second);
}

void QtSettingsBackend::setValue(const std::string& keyPath, const std::string& section, const std::string& name,
                                 const std::string& value)
{
    setValues(keyPath, section, {{name, value}});
}

void QtSettingsBackend::setValues(const std::string& keyPath, const std::string& section,
                                  const std::vector<std::pair<std::string, std::string>>& values)
{
    const std::string file = cachedFilePath(keyPath);
    CachedFile& cached = this->file(file);
    // Every write replaces the file and waits for the disk, some milliseconds each:
    // the game writes the same values again and again (at start-up, at every sync of
    // its global data), and most of them have not changed.
    std::vector<std::pair<const std::string*, const std::string*>> changes;
    for (const auto& [name, text] : values) {
        const auto it = cached.values.find(groupKey(section, name));
        if (it == cached.values.end() || it->second != sjisToUtf8(text))
            changes.emplace_back(&name, &text);
    }
    if (changes.empty())
        return;
    const QString path = QString::fromUtf8(file.c_str());
    bool ok = QDir().mkpath(QFileInfo(path).absolutePath());
    if (ok && cached.damaged) {
        // The damaged file is kept beside it before its damaged lines go, so what the
        // player or a broken disk left there can still be looked at.
        const auto bytes = [](const std::string& s) {
            return std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(s.data()), s.size());
        };
        ok = !writeFileAtomically(file + ".damaged", bytes(cached.original)) &&
             !writeFileAtomically(file, bytes(cached.repaired));
    }
    if (ok) {
        QSettings settings(path, QSettings::IniFormat);
        settings.beginGroup(fromSjis(section));
        for (const auto& [name, text] : changes)
            settings.setValue(fromSjis(*name), fromSjis(*text));
        settings.endGroup();
        settings.sync();
        // A format error is about what was read, not the write.
        ok = settings.status() != QSettings::AccessError;
    }
    if (ok) {
        // The file now holds what was cached plus these changes: no need to read it again.
        cached.stamp = stampOf(file);
        cached.damaged = false;
        cached.original.clear();
        cached.repaired.clear();
        for (const auto& [name, text] : changes)
            cached.values[groupKey(section, *name)] = sjisToUtf8(*text);
        return;
    }
    // The store on the disk is unknown now: read it again next time.
    files_.erase(file);
    // A read-only or full settings folder loses the player's change: say so once on
    // stderr (a failing disk would otherwise repeat it at every change), and name
    // every lost value in the trace.
    if (!writeFailureReported_) {
        writeFailureReported_ = true;
        std::fprintf(stderr, "varnel: cannot save settings to %s\n", file.c_str());
    }
    for (const auto& [name, text] : changes)
        traceLog("settings: cannot save " + sjisToUtf8(*name) + " to " + file);
}

std::string QtSettingsBackend::defaultRoot()
{
    const char* xdg = std::getenv("XDG_CONFIG_HOME");
    if (xdg && *xdg)
        return xdg;
    const char* home = std::getenv("HOME");
    return std::string(home ? home : ".") + "/.config";
}

}  // namespace varnel
