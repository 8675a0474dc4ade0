/*
 * Lists the save slots for the dialog, sorts them by a column and carries out what the player
 * picks. openSaveLoadDialog stops the interpreter, hands a Handler to the platform's modal dialog
 * and, once the dialog closes, restarts the interpreter when a game was loaded or when it ran
 * before. The Handler uses listSlotRows, SaveGame, LoadGame and WriteSlotComment, and keeps the
 * chosen row and sort column in the engine's save state for the next opening.
 */
#include "engine/SaveLoadDialog.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>

#include "data/AtomicFile.h"
#include "data/SaveSlot.h"
#include "data/ShiftJis.h"
#include "engine/Engine.h"
#include "engine/SaveGame.h"
#include "engine/SoundLink.h"
#include "common/Trace.h"
#include "text/ReadAloud.h"

namespace varnel {

namespace {

// The date text of a slot that has no file; the detail and the comment of such a row stay a single
// space.
constexpr const char* kAbsent = " 未登録";

// Slot fields have a fixed size and need not end in a NUL, so the text stops at the first NUL or
// after max bytes, whichever comes first, and is then converted from Shift-JIS.
std::string utf8Field(const char* bytes, size_t max)
{
    size_t n = 0;
    while (n < max && bytes[n] != '\0') ++n;
    return sjisToUtf8(std::string_view(bytes, n));
}

// Folds a-z to A-Z and compares every other byte as unsigned, so Shift-JIS lead bytes sort after
// ASCII; when one string is a prefix of the other, the shorter comes first. For example, "abc"
// against "ABD" compares C (67) with D (68) and gives -1.
int compareText(const std::string& a, const std::string& b)
{
    const size_t n = std::min(a.size(), b.size());
    for (size_t i = 0; i < n; ++i) {
        auto fold = [](unsigned char c) { return c >= 'a' && c <= 'z' ? c - 32 : c; };
        const int ca = fold(static_cast<unsigned char>(a[i])), cb = fold(static_cast<unsigned char>(b[i]));
        if (ca != cb) return ca < cb ? -1 : 1;
    }
    return a.size() == b.size() ? 0 : (a.size() < b.size() ? -1 : 1);
}

class Handler : public SaveLoadDialogHandler {
public:
    Handler(Engine& e, bool save) : e_(e), save_(save) {}

    bool saveRole() const override { return save_; }
    std::string roleCaption() const override { return save_ ? "セーブ" : "ロード"; }
    std::vector<SaveSlotRow> rows() override
    {
        std::string problem;
        std::vector<SaveSlotRow> list = listSlotRows(e_, save_, &problem);
        // The warning names only the first unreadable folder that listSlotRows met, and it appears
        // again on every listing.
        if (!problem.empty())
            e_.showMessage("セーブデータのフォルダを読み取れません。\n" + problem, roleCaption(), MessageIcon::Warning);
        return list;
    }
    int rememberedRow() const override { return e_.state.saves.dialogRow; }
    void focusMoved(const std::string& utf8) override { readAloudDialogFocus(e_, utf8); }
    void rememberRow(int row) override { e_.state.saves.dialogRow = row; }

    std::string storedComment(int slot) override
    {
        // Reads at most 128 bytes of the slot file and takes the comment from its header; a
        // missing file or a header that does not read gives an empty comment.
        std::optional<std::vector<uint8_t>> bytes = readWholeFile(slotPath(e_, slot), 128);
        if (!bytes) return {};
        std::optional<SlotHeader> header = readSlotHeader(*bytes);
        return header ? utf8Field(header->comment.data(), header->comment.size()) : std::string();
    }

    bool act(int slot, const std::string& comment) override
    {
        if (save_) {
            return SaveGame(e_, slot, true, cutSjis(utf8ToSjisLossy(comment), kSlotCommentMax));
        }
        // An absent slot fails quietly here and never reaches LoadGame, which would tell the
        // player.
        if (slotFileState(slotPath(e_, slot)) == SlotFileState::Absent) return false;
        loaded = LoadGame(e_, slot, true);
        return loaded;
    }

    std::string registerComment(int slot, const std::string& comment) override
    {
        // The dialog gets back the text as it was stored, after the lossy conversion and the cut,
        // so it shows what the slot holds.
        const std::string kept = cutSjis(utf8ToSjisLossy(comment), kSlotCommentMax);
        WriteSlotComment(e_, slot, kept);
        return sjisToUtf8(kept);
    }

    bool deleteSlot(int slot) override
    {
        const std::string path = slotPath(e_, slot);
        if (slotFileState(path) == SlotFileState::Absent) return false;
        char question[96];
        std::snprintf(question, sizeof question, "スロット%02dのセーブデータを削除しますか？", slot);
        if (!e_.showMessage(question, roleCaption(), MessageIcon::Question, true)) return false;
        std::error_code ec;
        if (!std::filesystem::remove(path, ec) || ec) {
            e_.showMessage("セーブデータを削除できませんでした。\n" + ec.message(), roleCaption(),
                           MessageIcon::Warning);
            return false;
        }
        return true;
    }

    void sortRows(std::vector<SaveSlotRow>& rows, int column) override
    {
        e_.state.saves.sortColumn = column;
        sortSlotRows(rows, column, e_.state.saves.sortToggle);
    }

    // Set by a successful load; openSaveLoadDialog reads it after the dialog closes to decide
    // whether the interpreter runs again.
    bool loaded = false;

private:
    Engine& e_;
    bool save_;
};

}  // namespace

// Walks whole characters, and a lead byte counts two unless it is the last byte. The walk stops at
// a NUL or before a character that would go past max. With max 30 and 29 single bytes followed by
// a two-byte character, 29 + 2 > 30 ends the walk and 29 bytes are kept.
std::string cutSjis(const std::string& text, size_t max)
{
    size_t n = 0;
    while (n < text.size() && text[n] != '\0') {
        const size_t width = isSjisLead(static_cast<uint8_t>(text[n])) && n + 1 < text.size() ? 2 : 1;
        if (n + width > max) break;
        n += width;
    }
    return text.substr(0, n);
}

std::vector<SaveSlotRow> listSlotRows(const Engine& engine, bool saveRole, std::string* problem)
{
    std::vector<SaveSlotRow> rows;
    // The save role stops before the quick-save slot, so the list cannot save into it; the load
    // role lists that slot as well.
    const int last = saveRole ? kQuickSaveSlot - 1 : kQuickSaveSlot;
    for (int slot = kFirstSlot; slot <= last; ++slot) {
        SaveSlotRow row;
        row.slot = slot;
        char number[8];
        std::snprintf(number, sizeof number, "%02d", slot);
        row.number = number;
        row.date = kAbsent;
        row.detail = " ";
        row.comment = " ";
        const std::string path = slotPath(engine, slot);
        std::string why;
        const SlotFileState state = slotFileState(path, &why);
        // Only the first unreadable slot fills problem, with its folder and the reason; that row
        // itself stays shown as absent.
        if (state == SlotFileState::Unreadable && problem && problem->empty())
            *problem = std::filesystem::path(path).parent_path().string() + "\n" + why;
        if (state == SlotFileState::Present) {
            row.used = true;
            std::optional<std::vector<uint8_t>> bytes = readWholeFile(path, kSlotFileSize);
            std::optional<SlotHeader> header = bytes ? readSlotHeader(*bytes) : std::nullopt;
            row.damaged = !bytes || !slotProblem(engine, *bytes).empty();
            if (header) {
                row.date = utf8Field(header->summary.data(), 19);
                row.detail = utf8Field(header->summary.data() + 20, 75);
                row.comment = utf8Field(header->comment.data(), header->comment.size());
            }
            if (row.damaged) {
                // What a damaged header holds may be anything: show only what reads as a date.
                if (!header || row.date.size() != 19 || row.date[4] != '/') row.date = " ----/--/-- --:--:--";
                row.detail = " 破損しています（ロードできません）";
            }
        }
        rows.push_back(std::move(row));
    }
    return rows;
}

void sortSlotRows(std::vector<SaveSlotRow>& rows, int column, int& toggle)
{
    // A first click on column 2 sets toggle to 2, which sorts ascending. A second click sets -1,
    // which sorts descending. A third click sets 2 again.
    if (column == toggle)
        toggle = -1;
    else
        toggle = column;
    const bool descending = toggle == -1;
    // The rows hold UTF-8 for the platform; the order is that of the Shift-JIS bytes
    // the slots store (Ａ, あ, 亜, 一), which UTF-8 does not keep.
    auto key = [column](const SaveSlotRow& r) -> std::string {
        switch (column) {
            case 1:
                return utf8ToSjisLossy(r.date);
            case 2:
                return utf8ToSjisLossy(r.detail);
            case 3:
                return utf8ToSjisLossy(r.comment);
            default:
                return r.number;
        }
    };
    std::vector<std::pair<std::string, SaveSlotRow>> keyed;
    keyed.reserve(rows.size());
    for (SaveSlotRow& r : rows) keyed.emplace_back(key(r), std::move(r));
    std::stable_sort(keyed.begin(), keyed.end(), [&](const auto& a, const auto& b) {
        // Column 0 compares slot numbers; every other column compares the prebuilt keys with
        // compareText. stable_sort keeps the current order of rows whose keys are equal.
        const int c = column == 0 ? (a.second.slot > b.second.slot) - (a.second.slot < b.second.slot)
                                  : compareText(a.first, b.first);
        return descending ? c > 0 : c < 0;
    });
    for (size_t i = 0; i < rows.size(); ++i) rows[i] = std::move(keyed[i].second);
}

void openSaveLoadDialog(Engine& e, bool saveRole, bool withSound)
{
    EngineState& s = e.state;
    // An opening while the dialog is already showing does nothing.
    if (s.saves.dialogOpen) return;
    if (withSound) effectForScript(e, saveRole ? "SSE05" : "SSE06");
    s.saves.interpreterBeforeDialog = s.interpreterEnabled;
    // The script stays stopped while the modal dialog runs. Its earlier state is kept in the save
    // state, where a save made from the dialog records it.
    s.interpreterEnabled = false;
    s.saves.dialogOpen = true;
    Handler handler(e, saveRole);
    e.platform.runSaveLoadDialog(handler);
    s.saves.dialogOpen = false;
    // A loaded game runs on as it was saved; otherwise the game goes on where it stood.
    s.interpreterEnabled = handler.loaded || s.saves.interpreterBeforeDialog;
}

}  // namespace varnel
