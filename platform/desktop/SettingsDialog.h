#pragma once
// The settings dialog as a Qt modal dialog: a tab per page of the handler's controls,
// each control named after the setting it writes (radio buttons "ID/INDEX"), and the
// "閉じる" button. Every change goes straight to the handler.

class QWidget;

namespace varnel {

class SettingsDialogHandler;

void runSettingsDialogWidget(SettingsDialogHandler& handler, QWidget* parent);

}  // namespace varnel
