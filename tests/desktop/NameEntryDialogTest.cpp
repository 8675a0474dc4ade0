// The Qt name entry dialog on the offscreen platform: its caption, layout and texts,
// the hidden second box, "デフォルト" filling the boxes without storing, and "ＯＫ"
// staying open with the name put back when the handler refuses it.

#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QtTest/QTest>

#include "platform/Platform.h"
#include "platform/desktop/NameEntryDialog.h"

namespace varnel {
namespace {

// This test handler returns fixed current and default names and records each confirm as
// "first/second" and each focus text. It refuses only a first name of "bad": it writes "山田" back
// into first, sets a reason and returns false.
class RecordingNames : public NameEntryHandler {
public:
    std::string firstName() const override { return "山田"; }
    std::string secondName() const override { return "太郎"; }
    std::string defaultFirstName() const override { return "佐藤"; }
    std::string defaultSecondName() const override { return "次郎"; }
    bool confirm(std::string& first, std::string& second, std::string& reason) override
    {
        calls.push_back(first + "/" + second);
        if (first == "bad") {
            first = "山田";
            reason = "refused";
            return false;
        }
        return true;
    }
    void focusMoved(const std::string& utf8) override { heard.push_back(utf8); }
    std::vector<std::string> calls;
    std::vector<std::string> heard;
};

TEST(NameEntryDialog, LayoutCaptionAndTexts)
{
    RecordingNames names;
    NameEntryDialog dialog(names, nullptr);
    dialog.show();
    // The geometry checks are exact pixel values.
    EXPECT_EQ(dialog.windowTitle().toStdString(), "名前の変更");
    EXPECT_EQ(dialog.size(), QSize(275, 96));
    EXPECT_TRUE(dialog.windowFlags() & Qt::WindowStaysOnTopHint);
    // With no close button here and Escape ignored (checked further on), ＯＫ is the only way the
    // dialog closes.
    EXPECT_FALSE(dialog.windowFlags() & Qt::WindowCloseButtonHint);
    EXPECT_EQ(dialog.firstBox()->geometry(), QRect(8, 64, 81, 20));
    EXPECT_EQ(dialog.secondBox()->geometry(), QRect(104, 64, 81, 20));
    EXPECT_TRUE(dialog.firstBox()->isVisible());
    // The second box stays hidden, but it is still filled from the handler, as the last check of
    // this test shows.
    EXPECT_FALSE(dialog.secondBox()->isVisible());
    EXPECT_TRUE(dialog.firstBox()->testAttribute(Qt::WA_InputMethodEnabled));
    EXPECT_EQ(dialog.defaultButton()->geometry(), QRect(192, 16, 75, 25));
    EXPECT_EQ(dialog.okButton()->geometry(), QRect(192, 56, 75, 33));
    EXPECT_EQ(dialog.defaultButton()->text().toStdString(), "デフォルト");
    EXPECT_EQ(dialog.okButton()->text().toStdString(), "ＯＫ");
    std::vector<std::string> shown;
    // Only visible labels are collected, each tagged with its position, so any hidden label is
    // left out of the comparison.
    for (const QLabel* l : dialog.findChildren<QLabel*>())
        if (l->isVisible()) shown.push_back(l->text().toStdString() + "@" + std::to_string(l->x()) + "," + std::to_string(l->y()));
    EXPECT_EQ(shown, (std::vector<std::string>{"主人公の名前を入力してください。@8,8", "（全角４文字以内）@8,24"}));
    EXPECT_EQ(dialog.firstBox()->text().toStdString(), "山田");
    EXPECT_EQ(dialog.secondBox()->text().toStdString(), "太郎");
}

TEST(NameEntryDialog, DefaultFillsTheBoxesAndOkAsksTheHandler)
{
    RecordingNames names;
    NameEntryDialog dialog(names, nullptr);
    dialog.show();
    QTest::mouseClick(dialog.defaultButton(), Qt::LeftButton);
    EXPECT_EQ(dialog.firstBox()->text().toStdString(), "佐藤");
    EXPECT_EQ(dialog.secondBox()->text().toStdString(), "次郎");
    // The default button only fills the boxes; the handler is not asked until ＯＫ is pressed.
    EXPECT_TRUE(names.calls.empty());  // nothing is stored until ＯＫ

    dialog.firstBox()->setText("bad");
    // The handler refuses "bad", so the dialog must stay open and show the "山田" that the handler
    // wrote back.
    QTest::mouseClick(dialog.okButton(), Qt::LeftButton);
    EXPECT_TRUE(dialog.isVisible());
    EXPECT_EQ(dialog.firstBox()->text().toStdString(), "山田");
    // Escape does not close it either: the dialog has no cancel.
    QTest::keyClick(&dialog, Qt::Key_Escape);
    EXPECT_TRUE(dialog.isVisible());

    dialog.firstBox()->setText("鈴木");
    QTest::mouseClick(dialog.okButton(), Qt::LeftButton);
    EXPECT_FALSE(dialog.isVisible());
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    // The hidden second box's "次郎", which came from the default button, goes to the handler with
    // each confirm.
    EXPECT_EQ(names.calls, (std::vector<std::string>{"bad/次郎", "鈴木/次郎"}));
}

// Self-voicing's part: the name box is named by the prompt above it with the name it
// holds, the buttons by their captions.
TEST(NameEntryDialog, WhatTakesTheFocusIsNamed)
{
    RecordingNames names;
    NameEntryDialog dialog(names, nullptr);
    dialog.show();
    dialog.activateWindow();
    for (QWidget* w : std::initializer_list<QWidget*>{dialog.defaultButton(), dialog.okButton(), dialog.firstBox()}) {
        w->setFocus(Qt::TabFocusReason);
        QCoreApplication::processEvents();
    }
    // The box's name joins the two prompt lines with no space between them, then adds a space and
    // the text the box holds.
    const std::vector<std::string> expected = {"デフォルト", "ＯＫ",
                                               "主人公の名前を入力してください。（全角４文字以内） 山田"};
    ASSERT_GE(names.heard.size(), expected.size());
    // Only the last three announcements are compared, because show() and activateWindow() may
    // announce focus changes of their own first.
    EXPECT_EQ(std::vector<std::string>(names.heard.end() - 3, names.heard.end()), expected);
}

}  // namespace
}  // namespace varnel
