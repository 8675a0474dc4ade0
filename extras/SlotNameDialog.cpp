/*
 * Builds the dialog that names a recollection play list, shows it while the engine is marked
 * modal, and turns the edited UTF-8 text back into Shift-JIS cut to whole characters.
 * SlotNameDialog reads the edit box back as controls[1], so the control order set in
 * slotNameDialogSpec must stay.
 */
#include "extras/SlotNameDialog.h"

#include "data/ShiftJis.h"
#include "engine/Engine.h"
#include "script/ScriptText.h"

namespace varnel {

DialogSpec slotNameDialogSpec(std::string_view nameSjis)
{
    DialogSpec d;
    d.title = "回想スロット";
    DialogControl label;
    label.kind = DialogControl::Kind::Label;
    label.id = "label";
    label.label = "回想スロットに名前を付けます（全角１５文字まで）";
    DialogControl edit;
    edit.kind = DialogControl::Kind::Edit;
    edit.id = "playlist";
    edit.text = sjisToUtf8(nameSjis);
    edit.maxLength = kSlotNameEditLength;
    DialogControl ok;
    ok.kind = DialogControl::Kind::Button;
    ok.id = "ok";
    ok.label = "OK";
    DialogControl cancel;
    cancel.kind = DialogControl::Kind::Button;
    cancel.id = "cancel";
    cancel.label = "Cancel";
    d.controls = {label, edit, ok, cancel};
    return d;
}

std::string cutSlotName(std::string_view sjis)
{
    // A NUL ends the name: the bytes after it are dropped before the cut to 30 bytes.
    const size_t nul = sjis.find('\0');
    if (nul != std::string_view::npos) sjis = sjis.substr(0, nul);
    return std::string(sjis.substr(0, sjisPrefixLength(sjis, kSlotNameKept)));
}

bool SlotNameDialog(Engine& e, std::string& nameSjis)
{
    DialogSpec d = slotNameDialogSpec(nameSjis);
    // The earlier flag is restored rather than cleared, so a dialog opened under another modal
    // leaves that one marked busy.
    const bool wasModal = e.state.modalBusy;
    e.state.modalBusy = true;
    // Once runDialog succeeds, any press other than "cancel" counts as OK.
    const bool ok = e.platform.runDialog(d) && d.pressed != "cancel";
    e.state.modalBusy = wasModal;
    if (!ok) return false;
    // A character Shift-JIS lacks becomes "？": the slot file holds Shift-JIS only.
    nameSjis = cutSlotName(utf8ToSjisLossy(d.controls[1].text));
    return true;
}

}  // namespace varnel
