// The Qt save and load dialog on the offscreen platform: its layout and captions, the
// selection update, the comment button, delete, the action and the header sort, each
// checked through the calls it makes to a recording handler.

#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QTableWidget>
#include <QTimer>
#include <QtTest/QTest>

#include <functional>

#include "engine/SaveLoadDialog.h"
#include "platform/Platform.h"
#include "platform/desktop/SaveLoadDialog.h"

namespace varnel {
namespace {

class RecordingHandler : public SaveLoadDialogHandler {
public:
    explicit RecordingHandler(bool save) : save_(save) {}
    bool saveRole() const override { return save_; }
    std::string roleCaption() const override { return save_ ? "セーブ" : "ロード"; }
    std::vector<SaveSlotRow> rows() override
    {
        std::vector<SaveSlotRow> out;
        for (int slot = 1; slot <= (save_ ? 98 : 99); ++slot) {
            SaveSlotRow r;
            r.slot = slot;
            char n[8];
            std::snprintf(n, sizeof n, "%02d", slot);
            r.number = n;
            const bool used = slot == 2 || slot == 5;
            r.used = used;
            r.date = used ? (slot == 2 ? "2001/01/01 00:00:02" : "2001/01/01 00:00:05") : " 未登録";
            r.detail = used ? " 第一章" : " ";
            r.comment = used ? "c" + std::to_string(slot) : " ";
            out.push_back(r);
        }
        return out;
    }
    int rememberedRow() const override { return remembered; }
    void rememberRow(int row) override { remembered = row; }
    std::string storedComment(int slot) override { return "c" + std::to_string(slot); }
    bool act(int slot, const std::string& comment) override
    {
        calls.push_back("act " + std::to_string(slot) + " " + comment);
        if (onAct) onAct();
        return actResult;
    }
    std::string registerComment(int slot, const std::string& comment) override
    {
        calls.push_back("comment " + std::to_string(slot) + " " + comment);
        return comment.substr(0, 30);
    }
    bool deleteSlot(int slot) override
    {
        calls.push_back("delete " + std::to_string(slot));
        return true;
    }
    void sortRows(std::vector<SaveSlotRow>& rows, int column) override { sortSlotRows(rows, column, toggle); }
    void focusMoved(const std::string& utf8) override { heard.push_back(utf8); }

    int remembered = 1;
    int toggle = -1;
    std::function<void()> onAct;
    bool actResult = true;
    std::vector<std::string> calls;
    std::vector<std::string> heard;  // what the dialog named as the focus moved

private:
    bool save_;
};

QPushButton* button(QWidget* dialog, const QString& text)
{
    for (QPushButton* b : dialog->findChildren<QPushButton*>())
        if (b->text() == text) return b;
    return nullptr;
}

// Runs the dialog and `check` inside it once it is open.
void withDialog(RecordingHandler& handler, const std::function<void(QDialog&)>& check)
{
    bool ran = false;
    QTimer::singleShot(0, [&] {
        auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        ASSERT_NE(dialog, nullptr);
        ran = true;
        check(*dialog);
        if (dialog->isVisible()) dialog->reject();
    });
    runSaveLoadDialogWidget(handler, nullptr);
    EXPECT_TRUE(ran);
}

TEST(SaveLoadDialogWidget, LayoutCaptionsAndTheRememberedRow)
{
    RecordingHandler handler(true);
    withDialog(handler, [&](QDialog& d) {
        EXPECT_EQ(d.windowTitle(), "セーブ");
        // 490 x 410, wider only by what the columns need.
        const int extra = d.width() - 490;
        EXPECT_GE(extra, 0);
        EXPECT_EQ(d.height(), 410);
        auto* list = d.findChild<QTableWidget*>();
        ASSERT_NE(list, nullptr);
        EXPECT_EQ(list->geometry(), QRect(8, 24, 465 + extra, 313));
        EXPECT_EQ(list->rowCount(), 98);
        EXPECT_EQ(list->horizontalHeaderItem(3)->text(), "ユーザーコメント");
        EXPECT_GE(list->columnWidth(1), 120);
        EXPECT_GE(list->columnWidth(2), 150);
        EXPECT_GE(list->columnWidth(3), 120);
        ASSERT_NE(button(&d, "セーブ"), nullptr);
        // The close and action buttons keep their distance from the right edge.
        EXPECT_EQ(button(&d, "セーブ")->geometry(), QRect(384 + extra, 352, 91, 41));
        EXPECT_EQ(button(&d, "閉じる")->geometry(), QRect(288 + extra, 352, 75, 41));
        EXPECT_EQ(button(&d, "削除")->geometry(), QRect(192, 368, 65, 25));
        QPushButton* reg = button(&d, "コメント登録(最大全角15文字)");
        ASSERT_NE(reg, nullptr);
        EXPECT_EQ(reg->geometry(), QRect(8, 344, 177, 25));
        auto* box = d.findChild<QLineEdit*>();
        EXPECT_EQ(box->geometry(), QRect(8, 376, 177, 20));
        // Row 1 (slot 2, used) was remembered: its comment is in the box.
        EXPECT_EQ(list->currentRow(), 1);
        EXPECT_TRUE(reg->isEnabled());
        EXPECT_EQ(box->text(), "c2");
        // An absent slot empties the box and disables the comment button.
        list->selectRow(2);
        EXPECT_FALSE(reg->isEnabled());
        EXPECT_EQ(box->text(), "");
        EXPECT_EQ(handler.remembered, 2);
    });
}

// At the dialog's own font every column shows whole: no horizontal scroll bar, the
// comment column inside the list, the date on one line.
TEST(SaveLoadDialogWidget, AllFourColumnsShowWithoutAHorizontalScrollBar)
{
    RecordingHandler handler(false);
    withDialog(handler, [&](QDialog& d) {
        auto* list = d.findChild<QTableWidget*>();
        ASSERT_NE(list, nullptr);
        QApplication::processEvents();
        EXPECT_FALSE(list->horizontalScrollBar()->isVisible());
        QHeaderView* header = list->horizontalHeader();
        const int viewport = list->viewport()->width();
        EXPECT_LE(header->sectionViewportPosition(3) + header->sectionSize(3), viewport);
        EXPECT_LE(header->length(), viewport);
        EXPECT_LE(list->geometry().right(), d.width());
        EXPECT_FALSE(list->wordWrap());
        // Every caption and text fits its column, the date's "2001/01/01 00:00:02" included.
        for (int c = 0; c < 4; ++c) {
            EXPECT_LE(static_cast<QAbstractItemView*>(list)->sizeHintForColumn(c), list->columnWidth(c)) << c;
            EXPECT_LE(header->sectionSizeHint(c), list->columnWidth(c)) << c;
        }
        // Room for the longest comment a slot keeps: 15 full-width characters.
        EXPECT_GE(list->columnWidth(3), list->fontMetrics().horizontalAdvance(QString(15, QChar(0x6F22))));
    });
}

// The load hides the dialog before it runs (its transition plays in the main window);
// a load that fails brings the dialog back, still open.
TEST(SaveLoadDialogWidget, LoadHidesTheDialogBeforeItRuns)
{
    RecordingHandler handler(false);
    std::vector<bool> visibleDuringAct;
    withDialog(handler, [&](QDialog& d) {
        auto* list = d.findChild<QTableWidget*>();
        handler.onAct = [&] { visibleDuringAct.push_back(d.isVisible()); };
        list->selectRow(1);  // slot 2, used
        handler.actResult = false;
        QTest::mouseClick(button(&d, "ロード"), Qt::LeftButton);
        EXPECT_TRUE(d.isVisible());
        EXPECT_TRUE(button(&d, "ロード")->isEnabled());
        EXPECT_EQ(QApplication::activeModalWidget(), &d);
        handler.actResult = true;
        QTest::mouseClick(button(&d, "ロード"), Qt::LeftButton);
        EXPECT_FALSE(d.isVisible());
        EXPECT_EQ(d.result(), QDialog::Accepted);
    });
    EXPECT_EQ(visibleDuringAct, (std::vector<bool>{false, false}));
    const std::vector<std::string> expected = {"act 2 c2", "act 2 c2"};
    EXPECT_EQ(handler.calls, expected);

    // Saving keeps the dialog on screen while it writes.
    RecordingHandler saver(true);
    bool visibleDuringSave = false;
    withDialog(saver, [&](QDialog& d) {
        saver.onAct = [&] { visibleDuringSave = d.isVisible(); };
        QTest::mouseClick(button(&d, "セーブ"), Qt::LeftButton);
    });
    EXPECT_TRUE(visibleDuringSave);
}

TEST(SaveLoadDialogWidget, CommentDeleteActionAndSort)
{
    RecordingHandler handler(false);
    withDialog(handler, [&](QDialog& d) {
        auto* list = d.findChild<QTableWidget*>();
        auto* box = d.findChild<QLineEdit*>();
        EXPECT_EQ(list->rowCount(), 99);
        list->selectRow(4);  // slot 5
        box->setText("note");
        QTest::mouseClick(button(&d, "コメント登録(最大全角15文字)"), Qt::LeftButton);
        EXPECT_EQ(list->item(4, 3)->text(), "note");
        QTest::mouseClick(button(&d, "削除"), Qt::LeftButton);
        EXPECT_EQ(list->item(4, 1)->text(), " 未登録");
        // Sorting by date twice puts the newest first.
        list->horizontalHeader()->sectionClicked(1);
        list->horizontalHeader()->sectionClicked(1);
        EXPECT_EQ(list->item(0, 0)->text(), "02");
        // Loading an absent slot does nothing and the dialog stays.
        list->selectRow(5);
        QTest::mouseClick(button(&d, "ロード"), Qt::LeftButton);
        EXPECT_TRUE(d.isVisible());
        list->selectRow(0);
        QTest::mouseClick(button(&d, "ロード"), Qt::LeftButton);
        EXPECT_FALSE(d.isVisible());
    });
    const std::vector<std::string> expected = {"comment 5 note", "delete 5", "act 2 c2"};
    EXPECT_EQ(handler.calls, expected);
}

// Self-voicing's part: the row the keys move to is named by the list's role and its
// cells, a button by its caption, the comment box by its label and text.
TEST(SaveLoadDialogWidget, WhatTakesTheFocusIsNamed)
{
    RecordingHandler handler(true);
    withDialog(handler, [&](QDialog& dialog) {
        dialog.activateWindow();
        auto* list = dialog.findChild<QTableWidget*>();
        auto* comment = dialog.findChild<QLineEdit*>();
        ASSERT_TRUE(list && comment);
        const auto press = [](int key) {
            QKeyEvent down(QEvent::KeyPress, key, Qt::NoModifier);
            QApplication::sendEvent(QApplication::focusWidget(), &down);
            QCoreApplication::processEvents();
        };
        const auto focus = [](QWidget* w) {
            w->setFocus(Qt::TabFocusReason);
            QCoreApplication::processEvents();
        };
        focus(button(&dialog, "閉じる"));
        focus(list);
        press(Qt::Key_Down);
        press(Qt::Key_Down);
        press(Qt::Key_Up);
        focus(comment);
        const std::vector<std::string> expected = {
            "閉じる",
            "セーブ 02 2001/01/01 00:00:02 第一章 c2",
            "セーブ 03 未登録",
            "セーブ 04 未登録",
            "セーブ 03 未登録",
            "ユーザーコメント",
        };
        EXPECT_EQ(handler.heard, expected);
    });
}

}  // namespace
}  // namespace varnel
