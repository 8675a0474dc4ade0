// pack-data, pack, list and extract.

#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "data/Archive.h"
#include "data/ArchiveWriter.h"
#include "data/ContentPacking.h"
#include "data/ScriptCoding.h"
#include "data/ShiftJis.h"
#include "tools/vrltool/Tool.h"

namespace varnel {
namespace {

int writeArchive(const std::string& out, const std::vector<std::filesystem::path>& files, ArchiveLayout layout,
                 uint32_t nameLength)
{
    std::vector<uint8_t> bytes;
    std::vector<std::string> warnings;
    std::optional<std::string> error = packFiles(files, layout, nameLength, bytes, &warnings);
    // Warnings are printed before the error is checked, so a pack that fails still shows what it
    // warned about first.
    for (const std::string& w : warnings)
        std::fprintf(stderr, "vrltool: warning: %s\n", w.c_str());
    if (error)
        return fail(*error);
    if (std::optional<std::string> writeError = writeWholeFile(out, bytes))
        return fail(*writeError);
    return 0;
}

int runPackData(const std::vector<std::string>& args)
{
    if (args.size() < 2)
        return usageError("pack-data");
    // The first argument is OUT and every later one is a file to pack, so at least one file is
    // needed.
    std::vector<std::filesystem::path> files(args.begin() + 1, args.end());
    return writeArchive(args[0], files, ArchiveLayout::Data, 0);
}

int runPack(const std::vector<std::string>& args)
{
    std::optional<std::string> out;
    std::vector<std::filesystem::path> files;
    uint32_t nameLength = kDefaultTypedNameLength;
    // "--name-length" may stand anywhere and a later one overrides an earlier one; the first other
    // argument becomes OUT and the rest are files.
    for (size_t i = 0; i < args.size(); ++i) {
        if (args[i] == "--name-length") {
            if (i + 1 >= args.size())
                return usageError("pack");
            const std::string& text = args[++i];
            unsigned long value = 0;
            size_t used = 0;
            // std::stoul throws on text that is not a number or is out of range; setting used to 0
            // makes the check below reject it.
            try {
                value = std::stoul(text, &used);
            } catch (...) {
                used = 0;
            }
            // A number must fill the whole text ("12x" leaves used at 2, not 3) and must not start
            // with '-', since stoul accepts a minus sign and wraps it into a huge unsigned value.
            if (used != text.size() || text.empty() || text[0] == '-' || value < 2 || value > 4096)
                return fail("--name-length needs a number from 2 to 4096, not '" + text + "'");
            nameLength = static_cast<uint32_t>(value);
        } else if (!out) {
            out = args[i];
        } else {
            files.emplace_back(args[i]);
        }
    }
    // Both an OUT and at least one file are required; "pack X" alone is a usage error.
    if (!out || files.empty())
        return usageError("pack");
    return writeArchive(*out, files, ArchiveLayout::Typed, nameLength);
}

// The file name extract writes to when no OUT is given: the entry's name, made into a
// plain name in the current folder. Separators and drive colons become "_", and a name
// of only dots gets a "_" in front, so "../../X" can never climb out of the folder.
std::string safeOutputName(const std::string& entryName)
{
    std::string name = entryName;
    for (char& c : name) {
        if (c == '/' || c == '\\' || c == ':')
            c = '_';
    }
    // An empty name also matches here (find_first_not_of gives npos) and becomes "_", just as ".."
    // becomes "_..".
    if (name.find_first_not_of('.') == std::string::npos)
        name.insert(0, "_");
    return name;
}

// Shared by list and extract: loads and parses a whole archive.
struct OpenArchive {
    std::vector<uint8_t> bytes;
    std::vector<ArchiveEntry> entries;
    ArchiveLayout layout = ArchiveLayout::Typed;
};

// Fills `a` in steps; on an error it may hold the bytes but no usable entries, so callers stop at
// the returned message.
std::optional<std::string> openArchive(const std::string& path, std::optional<ArchiveLayout> forced, OpenArchive& a)
{
    if (std::optional<std::string> error = readWholeFile(path, a.bytes))
        return error;
    // The layout is detected from the bytes and path only when no "--data" or "--typed" flag
    // forced one.
    a.layout = forced ? *forced : detectArchiveLayout(a.bytes, path);
    if (std::optional<std::string> error = parseArchive(a.bytes, a.layout, a.entries))
        return path + ": damaged " + (a.layout == ArchiveLayout::Data ? "data" : "typed") + " archive: " + *error;
    return std::nullopt;
}

// Takes "--data" and "--typed" out of `args`.
bool takeLayoutFlag(std::vector<std::string>& args, std::optional<ArchiveLayout>& layout)
{
    // Flags may appear anywhere and repeating the same flag is fine; "--data" together with
    // "--typed" returns false, which callers turn into a usage error.
    std::vector<std::string> rest;
    for (const std::string& a : args) {
        if (a == "--data" || a == "--typed") {
            ArchiveLayout wanted = a == "--data" ? ArchiveLayout::Data : ArchiveLayout::Typed;
            if (layout && *layout != wanted)
                return false;
            layout = wanted;
        } else {
            rest.push_back(a);
        }
    }
    args = std::move(rest);
    return true;
}

int runList(const std::vector<std::string>& argsIn)
{
    // The arguments are copied because takeLayoutFlag rewrites the vector it is given.
    std::vector<std::string> args = argsIn;
    std::optional<ArchiveLayout> layout;
    if (!takeLayoutFlag(args, layout) || args.size() != 1)
        return usageError("list");
    OpenArchive a;
    if (std::optional<std::string> error = openArchive(args[0], layout, a))
        return fail(*error);
    // Each line is tab-separated: the name converted from Shift-JIS, then the entry's offset and
    // size.
    for (const ArchiveEntry& e : a.entries)
        std::printf("%s\t%u\t%u\n", sjisToUtf8(e.name).c_str(), e.offset, e.size);
    return 0;
}

int runExtract(const std::vector<std::string>& argsIn)
{
    std::vector<std::string> args;
    bool raw = false;
    // "--raw" is taken out first and may stand anywhere; the layout flags are removed next,
    // leaving ARCHIVE NAME [OUT].
    for (const std::string& a : argsIn) {
        if (a == "--raw")
            raw = true;
        else
            args.push_back(a);
    }
    std::optional<ArchiveLayout> layout;
    if (!takeLayoutFlag(args, layout) || args.size() < 2 || args.size() > 3)
        return usageError("extract");
    OpenArchive a;
    if (std::optional<std::string> error = openArchive(args[0], layout, a))
        return fail(*error);
    // NAME arrives as UTF-8 and is compared in its upper-cased Shift-JIS form; the first entry
    // with exactly that name wins.
    std::optional<std::string> wanted = utf8ToSjis(args[1]);
    if (!wanted)
        return fail("entry name '" + args[1] + "' cannot be encoded in Shift-JIS");
    const std::string upper = upperSjis(*wanted);
    const ArchiveEntry* found = nullptr;
    for (const ArchiveEntry& e : a.entries) {
        if (e.name == upper) {
            found = &e;
            break;
        }
    }
    if (!found)
        return fail(args[0] + ": no entry named '" + args[1] + "'");
    // The directory parser already checked that the entry lies inside the file.
    std::vector<uint8_t> bytes(a.bytes.begin() + found->offset, a.bytes.begin() + found->offset + found->size);
    // Only data-archive entries are decoded to UTF-8 text, and only without "--raw"; typed-archive
    // entries are always written as stored.
    const bool asScript = a.layout == ArchiveLayout::Data && !raw;
    if (asScript) {
        std::string text = scriptToUtf8Text(bytes);
        bytes.assign(text.begin(), text.end());
    }
    // An OUT given on the command line is the user's choice; the name made from the entry
    // is kept inside the current folder.
    std::string out = args.size() == 3 ? args[2] : safeOutputName(args[1]) + (asScript ? ".txt" : "");
    // The notice appears only when no OUT was given and the entry name had to be altered, for
    // example "a/b" written as "a_b".
    if (args.size() == 2 && safeOutputName(args[1]) != args[1])
        std::fprintf(stderr, "vrltool: entry name '%s' is not a plain file name; writing it to %s\n", args[1].c_str(),
                     out.c_str());
    // "-" sends the bytes, decoded or not, to stdout and creates no file.
    if (out == "-") {
        std::fwrite(bytes.data(), 1, bytes.size(), stdout);
        return 0;
    }
    if (std::optional<std::string> error = writeWholeFile(out, bytes))
        return fail(*error);
    return 0;
}

// Each registrar adds its command with this usage text when the program starts; the text is what
// usage errors show.
const CommandRegistrar packData({"pack-data", "pack-data OUT FILE...  (data archive; .txt scripts are encoded)",
                                 runPackData});
const CommandRegistrar pack({"pack", "pack OUT [--name-length L] FILE...  (typed archive, L defaults to 32)", runPack});
const CommandRegistrar list({"list", "list [--data|--typed] ARCHIVE  (name, offset, size per line)", runList});
const CommandRegistrar extract({"extract",
                                "extract [--data|--typed] [--raw] ARCHIVE NAME [OUT|-]  (data entries become "
                                "UTF-8 text unless --raw)",
                                runExtract});

}  // namespace
}  // namespace varnel
