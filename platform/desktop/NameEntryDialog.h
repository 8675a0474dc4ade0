#pragma once
// The name entry dialog as a Qt modal dialog: a 275 x 96 client area, always on top,
// without title-bar buttons and without cancel. The first name box takes Japanese text
// through the platform's input method; the second box and both labels are hidden.
// "ＯＫ" asks the handler, which may keep the dialog open and put names back.

#include <QDialog>

class QLineEdit;
class QPushButton;

namespace varnel {

class NameEntryHandler;

class NameEntryDialog : public QDialog {
public:
    NameEntryDialog(NameEntryHandler& handler, QWidget* parent);

    QLineEdit* firstBox() const { return first_; }
    QLineEdit* secondBox() const { return second_; }
    QPushButton* defaultButton() const { return default_; }
    QPushButton* okButton() const { return ok_; }

    // The dialog has no cancel: Escape and the window's close do nothing.
    void reject() override {}

private:
    void confirm();

    NameEntryHandler& handler_;
    QLineEdit* first_ = nullptr;
    QLineEdit* second_ = nullptr;
    QPushButton* default_ = nullptr;
    QPushButton* ok_ = nullptr;
};

// Shows the dialog centred over `parent`, kept on its screen, until a name is taken.
void runNameEntryDialogWidget(NameEntryHandler& handler, QWidget* parent);

}  // namespace varnel
