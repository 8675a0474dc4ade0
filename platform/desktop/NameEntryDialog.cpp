/*
 * Builds the name dialog at fixed pixel positions and fills both boxes from the handler. "デフォルト"
 * refills them with the handler's defaults. "ＯＫ" hands both names to the handler's confirm, which
 * may rewrite them. The dialog accepts only when the handler takes the names; otherwise focus goes
 * back to the first box with its text selected. runNameEntryDialogWidget places the dialog over
 * its parent and runs it modally.
 */
#include "platform/desktop/NameEntryDialog.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include "platform/Platform.h"
#include "platform/desktop/DialogFocusVoice.h"
#include "platform/desktop/DialogPlacement.h"
#include "platform/desktop/SaveLoadDialog.h"

namespace varnel {

NameEntryDialog::NameEntryDialog(NameEntryHandler& handler, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowStaysOnTopHint),
      handler_(handler)
{
    setWindowTitle(QString::fromUtf8("名前の変更"));
    // Every child below is placed by absolute position, so the layout depends on this size and the
    // 12-pixel font.
    setFixedSize(275, 96);
    QFont font(resolveDialogFontFamily());
    font.setPixelSize(12);
    setFont(font);

    auto* prompt = new QLabel(QString::fromUtf8("主人公の名前を入力してください。"), this);
    prompt->move(8, 8);
    auto* note = new QLabel(QString::fromUtf8("（全角４文字以内）"), this);
    note->move(8, 24);
    auto* familyLabel = new QLabel(QString::fromUtf8("姓"), this);
    familyLabel->move(8, 48);
    // The labels and the second box are created but hidden; the second box is still filled and
    // passed to the handler.
    familyLabel->hide();
    auto* givenLabel = new QLabel(QString::fromUtf8("名"), this);
    givenLabel->move(104, 48);
    givenLabel->hide();

    // Line edits take their text through the platform's input method, so the player
    // composes kana and kanji there as in any other field.
    first_ = new QLineEdit(QString::fromStdString(handler.firstName()), this);
    first_->setObjectName("first");
    first_->setGeometry(8, 64, 81, 20);
    first_->setAttribute(Qt::WA_InputMethodEnabled, true);
    // Self-voicing names the box by the prompt above it.
    first_->setAccessibleName(prompt->text() + note->text());
    second_ = new QLineEdit(QString::fromStdString(handler.secondName()), this);
    second_->setObjectName("second");
    second_->setGeometry(104, 64, 81, 20);
    second_->hide();
    second_->setAccessibleName(givenLabel->text());

    default_ = new QPushButton(QString::fromUtf8("デフォルト"), this);
    default_->setObjectName("default");
    default_->setGeometry(192, 16, 75, 25);
    // With auto-default off, Enter never goes to this button even when it has focus.
    default_->setAutoDefault(false);
    ok_ = new QPushButton(QString::fromUtf8("ＯＫ"), this);
    ok_->setObjectName("ok");
    ok_->setGeometry(192, 56, 75, 33);
    // As the default button, OK is pressed by Enter in a box.
    ok_->setDefault(true);

    connect(default_, &QPushButton::clicked, this, [this] {
        first_->setText(QString::fromStdString(handler_.defaultFirstName()));
        second_->setText(QString::fromStdString(handler_.defaultSecondName()));
    });
    connect(ok_, &QPushButton::clicked, this, [this] { confirm(); });
    reportDialogFocus(*this, handler);
}

void NameEntryDialog::confirm()
{
    std::string first = first_->text().toStdString(), second = second_->text().toStdString(), reason;
    const bool taken = handler_.confirm(first, second, reason);
    // Written back even on refusal, since the handler may have changed either name.
    first_->setText(QString::fromStdString(first));
    second_->setText(QString::fromStdString(second));
    if (taken) {
        accept();
        return;
    }
    // Selecting all lets the player type a new name straight over the old one.
    first_->setFocus();
    first_->selectAll();
}

void runNameEntryDialogWidget(NameEntryHandler& handler, QWidget* parent)
{
    // The dialog lives on the stack; because reject does nothing, exec returns only after accept.
    NameEntryDialog dialog(handler, parent);
    placeOverParent(dialog, parent);
    dialog.exec();
}

}  // namespace varnel
