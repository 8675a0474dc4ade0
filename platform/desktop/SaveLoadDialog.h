#pragma once
// The save and load dialog as a Qt modal dialog: the slot list with its four sortable
// columns, the comment box and the buttons, laid out at fixed places in a 490 x 410
// client area, made wider when the font needs it to show all four columns whole.
// Everything that touches the slots goes through the handler.

class QString;
class QWidget;

namespace varnel {

class SaveLoadDialogHandler;

void runSaveLoadDialogWidget(SaveLoadDialogHandler& handler, QWidget* parent);

// The family fontconfig gives for the dialog's Japanese UI font.
QString resolveDialogFontFamily();

}  // namespace varnel
