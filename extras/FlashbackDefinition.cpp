#include "extras/FlashbackDefinition.h"

#include <algorithm>

#include "script/VariableBank.h"

namespace varnel {

namespace {

void append(FlashbackDefinition& out, std::string display, std::string script, int line)
{
    out.display.push_back(std::move(display));
    out.script.push_back(std::move(script));
    out.lines.push_back(line);
}

}  // namespace

std::vector<DefinitionProblem> readFlashbackDefinition(std::string_view bytes, FlashbackDefinition& out)
{
    // Resetting first means nothing from an earlier definition survives into this one.
    out = FlashbackDefinition{};
    out.present = true;
    std::vector<DefinitionProblem> problems;
    const std::vector<DefinitionLine> lines = definitionLines(bytes);
    bool header = true;
    bool rowsCut = false, tabsCut = false, entriesCut = false;
    bool labelCut = false;  // the label being read has had its extra entries cut
    int underLabel = 0;     // entries since the last label
    int endLine = 0;
    for (const DefinitionLine& l : lines) {
        const std::string& text = l.text;
        if (text.empty()) continue;
        if (text == ":END") {
            endLine = l.number;
            break;
        }
        if (header) {
            // A line beginning ":SETTING" (rfind at 0 tests the prefix) drops the rows read so
            // far, and the rows after it build anew.
            if (text.rfind(":SETTING", 0) == 0) {
                out.rows.clear();
                continue;
            }
            if (text[0] != ':') {
                if (static_cast<int>(out.rows.size()) == kMaxFlashbackRows) {
                    // Only the first row past the sixth is reported; rowsCut silences the rest.
                    if (!rowsCut) problems.push_back({l.number, true, "only six category rows fit; this row and any after it are left out"});
                    rowsCut = true;
                    continue;
                }
                std::vector<std::string> tabs;
                for (std::string_view piece : definitionFields(text)) {
                    if (static_cast<int>(tabs.size()) == kMaxFlashbackTabs) {
                        if (!tabsCut)
                            problems.push_back({l.number, true, "only four tabs of a row fit on the screen; the rest are left out"});
                        tabsCut = true;
                        break;
                    }
                    // The ':' prefix makes a tab name compare equal to the display text of its
                    // label entry.
                    tabs.push_back(":" + std::string(piece));
                }
                out.rows.push_back(std::move(tabs));
                continue;
            }
            header = false;  // the first label: the entries begin
        }
        // Stopping at one entry below the limit keeps the total at kMaxFlashbackEntries once
        // ":END" is appended: for a limit of 2000, 1999 entries are read.
        if (out.size() == kMaxFlashbackEntries - 1) {
            // One place stays for ":END"; every entry has a recollection flag.
            if (!entriesCut) problems.push_back({l.number, true, "more than 2000 entries: the rest are left out"});
            entriesCut = true;
            break;
        }
        if (text[0] == ':') {
            // A label starts a new page, so its count and its cut report begin afresh.
            underLabel = 0;
            labelCut = false;
            append(out, text, "", l.number);
            continue;
        }
        // Headings count toward the 150 cells together with scenes; labels do not.
        if (underLabel == kFlashbackCells) {
            if (!labelCut) problems.push_back({l.number, true, "more than 150 entries under one label: the rest up to the next label are left out"});
            labelCut = true;
            continue;
        }
        if (text[0] == '*') {
            ++underLabel;
            append(out, text, "", l.number);
            continue;
        }
        // A bad line is passed over: the scenes after it stay on the screen.
        const std::vector<std::string_view> fields = definitionFields(text);
        // The script field must be present and non-empty, because an empty script would make the
        // entry look like a label or heading to isScene.
        if (fields.size() < 2 || fields[1].empty()) {
            problems.push_back({l.number, false, "'" + text + "' is not \"text, script\""});
            continue;
        }
        if (fields[1].size() > static_cast<size_t>(kMaxSceneScriptName)) {
            problems.push_back({l.number, false, "script name '" + std::string(fields[1]) + "' is longer than 27 bytes"});
            continue;
        }
        ++underLabel;
        append(out, std::string(fields[0]), std::string(fields[1]), l.number);
    }
    // If the loop broke on the entry limit or found no ":END", endLine is still 0.
    append(out, ":END", "", endLine);
    return problems;
}

void unlockScene(const FlashbackDefinition& def, std::array<uint8_t, 256>& sceneFlags, std::string_view upperName)
{
    // Labels, headings and ":END" all hold an empty script, so an empty name would match every one
    // of them.
    if (upperName.empty()) return;
    // The bound keeps every index inside the flag range of setFlag.
    const int count = std::min(def.size(), kMaxFlashbackEntries);
    for (int i = 0; i < count; ++i) {
        if (def.script[static_cast<size_t>(i)] != upperName) continue;
        setFlag(sceneFlags, i, true, kMaxFlashbackEntries);
        for (int j = i - 1; j >= 0; --j) {
            const std::string& d = def.display[static_cast<size_t>(j)];
            // A heading of the label before belongs to other scenes.
            if (!d.empty() && d[0] == ':') break;
            // A bare "*" is no named heading, so the search goes on further back.
            if (!d.empty() && d[0] == '*' && d != "*") {
                setFlag(sceneFlags, j, true, kMaxFlashbackEntries);
                break;
            }
        }
    }
}

std::string kaisoProblem(const RecollectionSlots& slots, const FlashbackDefinition& def)
{
    // Zero means an empty place: a non-zero entry after a zero breaks the packing rule. Zeros past
    // entry 25 are allowed, because the checks run only on non-zero values.
    for (size_t s = 0; s < slots.scenes.size(); ++s) {
        bool empty = false;
        for (size_t k = 0; k < slots.scenes[s].size(); ++k) {
            const int32_t v = slots.scenes[s][k];
            if (v == 0) {
                empty = true;
                continue;
            }
            const std::string where = "slot " + std::to_string(s + 1) + " entry " + std::to_string(k + 1);
            if (k >= 25) return where + " lies past the 25 a slot holds";
            if (empty) return where + " follows an empty entry";
            // isScene rejects numbers out of range and those of labels, headings and ":END".
            if (!def.isScene(v)) return where + " (" + std::to_string(v) + ") names no scene of sys_flashbak";
        }
    }
    return {};
}

}  // namespace varnel
