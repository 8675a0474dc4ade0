/*
 * Turns source files into archive entries and archive bytes for the content tool. packFiles runs
 * makePackEntry on each file in order, stopping at the first error, then hands the entries to
 * buildArchive, which refuses names equal without regard to ASCII case before the layout's builder
 * writes the image. In a data archive a .txt file is converted from UTF-8 to the stored script
 * form and checked against the engine's size and line limits; other files, and all files of a
 * typed archive, are taken byte for byte.
 */
#include "data/ContentPacking.h"

#include <string>

#include <cstdio>
#include <memory>
#include <set>

#include "data/FilePtr.h"
#include "data/ScriptCoding.h"
#include "data/ShiftJis.h"

namespace varnel {
namespace {

std::string display(const std::filesystem::path& path)
{
    return path.string();
}

}  // namespace

std::optional<std::string> readWholeFile(const std::filesystem::path& path, std::vector<uint8_t>& out)
{
    out.clear();
    FilePtr f(std::fopen(path.c_str(), "rb"));
    if (!f)
        return display(path) + ": cannot open for reading";
    uint8_t buffer[65536];
    size_t got = 0;
    // Reading runs until fread returns nothing; ferror then tells a read fault from the end of the
    // file.
    while ((got = std::fread(buffer, 1, sizeof buffer, f.get())) > 0)
        out.insert(out.end(), buffer, buffer + got);
    if (std::ferror(f.get()))
        return display(path) + ": read error";
    return std::nullopt;
}

std::optional<std::string> writeWholeFile(const std::filesystem::path& path, const std::vector<uint8_t>& bytes)
{
    FilePtr f(std::fopen(path.c_str(), "wb"));
    if (!f)
        return display(path) + ": cannot open for writing";
    // An empty vector writes nothing and leaves an empty file.
    if (!bytes.empty() && std::fwrite(bytes.data(), 1, bytes.size(), f.get()) != bytes.size())
        return display(path) + ": write error";
    // The stream is taken out of f and closed here so that a fault while flushing buffered bytes
    // at close is reported too.
    if (std::fclose(f.release()) != 0)
        return display(path) + ": write error";
    return std::nullopt;
}

std::optional<std::string> entryNameForFile(const std::filesystem::path& path, std::string& out)
{
    // stem drops only the last extension: "op.bg.png" gives the entry name "op.bg".
    const std::string stem = path.stem().string();
    std::optional<std::string> sjis = utf8ToSjis(stem);
    if (!sjis)
        return display(path) + ": file name cannot be encoded in Shift-JIS";
    out = std::move(*sjis);
    return std::nullopt;
}

bool isScriptSource(const std::filesystem::path& path)
{
    // Upper-casing lets ".Txt" and ".TXT" count as scripts too.
    return upperSjis(path.extension().string()) == ".TXT";
}

std::optional<std::string> checkScriptLimits(const std::filesystem::path& path, const std::vector<uint8_t>& stored,
                                             std::vector<std::string>* warnings)
{
    // The engine refuses a larger entry and shows nothing: refuse it here, where the
    // game maker can still do something about it.
    if (stored.size() > kMaxScriptEntrySize)
        return display(path) + ": script of " + std::to_string(stored.size()) +
               " bytes in Shift-JIS is larger than the engine's limit of 262144 bytes; split it into "
               "scripts that call each other";
    // Without a warning list only the size limit is checked.
    if (!warnings)
        return std::nullopt;
    // Stored bytes are negated, but NUL stays NUL, so line lengths can be read off directly.
    int line = 1;
    size_t length = 0;
    for (uint8_t b : stored) {
        if (b != 0) {
            ++length;
            continue;
        }
        if (length > kMaxScriptLineLength)
            warnings->push_back(display(path) + ":" + std::to_string(line) + ": line of " + std::to_string(length) +
                                " bytes in Shift-JIS is cut to 2047 bytes when it runs");
        ++line;
        length = 0;
    }
    return std::nullopt;
}

std::optional<std::string> makePackEntry(const std::filesystem::path& path, ArchiveLayout layout, PackEntry& out,
                                         std::vector<std::string>* warnings)
{
    // out.name is already set when a later step fails.
    if (std::optional<std::string> error = entryNameForFile(path, out.name))
        return error;
    if (std::optional<std::string> error = readWholeFile(path, out.bytes))
        return error;
    // Typed archives take .txt files as they are; only a data archive holds converted scripts.
    if (layout == ArchiveLayout::Data && isScriptSource(path)) {
        ScriptTextError where;
        std::string_view text(reinterpret_cast<const char*>(out.bytes.data()), out.bytes.size());
        std::optional<std::vector<uint8_t>> stored = scriptFromUtf8Text(text, &where);
        // A failed conversion leaves its line, column and reason in where.
        if (!stored && where.looksShiftJis) {
            // Editors on Japanese systems still save in the code page by default; the fix is
            // one command, not an edit of the line.
            const std::string file = path.filename().string();
            return display(path) + ":" + std::to_string(where.line) +
                   ": the file is not UTF-8; it looks like Shift-JIS (CP932). Convert it in its folder with: "
                   "iconv -f CP932 -t UTF-8 " + file + " > " + file + ".utf8 && mv " + file + ".utf8 " + file;
        }
        if (!stored)
            return display(path) + ":" + std::to_string(where.line) + ": " + where.message + " (column " +
                   std::to_string(where.column) + ")";
        // The limits apply to the converted Shift-JIS bytes, whose size can differ from the UTF-8
        // source.
        if (std::optional<std::string> error = checkScriptLimits(path, *stored, warnings))
            return error;
        out.bytes = std::move(*stored);
    }
    return std::nullopt;
}

std::optional<std::string> buildArchive(const std::vector<PackEntry>& entries, ArchiveLayout layout,
                                        uint32_t nameLength, std::vector<uint8_t>& out)
{
    std::set<std::string> seen;
    for (const PackEntry& e : entries) {
        // The upper-cased name is the key, so "Bg" after "BG" is refused and reported under the
        // later spelling.
        if (!seen.insert(upperSjis(e.name)).second)
            return "duplicate entry name '" + sjisToUtf8(e.name) + "' (names ignore letter case)";
    }
    // nameLength matters only for the typed layout.
    return layout == ArchiveLayout::Data ? buildDataArchive(entries, out) : buildTypedArchive(entries, nameLength, out);
}

std::optional<std::string> packFiles(const std::vector<std::filesystem::path>& files, ArchiveLayout layout,
                                     uint32_t nameLength, std::vector<uint8_t>& out, std::vector<std::string>* warnings)
{
    std::vector<PackEntry> entries;
    entries.reserve(files.size());
    for (const std::filesystem::path& file : files) {
        PackEntry entry;
        // The first failing file ends packing; out is written only by the builders.
        if (std::optional<std::string> error = makePackEntry(file, layout, entry, warnings))
            return error;
        entries.push_back(std::move(entry));
    }
    return buildArchive(entries, layout, nameLength, out);
}

}  // namespace varnel
