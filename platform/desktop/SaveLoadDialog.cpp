#include "platform/desktop/SaveLoadDialog.h"

#include <fontconfig/fontconfig.h>

#include <algorithm>
#include <functional>
#include <initializer_list>

#include <QDialog>
#include <QEvent>
#include <QEventLoop>
#include <QFontMetrics>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QStyle>
#include <QTableWidget>

#include "platform/Platform.h"
#include "platform/desktop/DialogFocusVoice.h"
#include "platform/desktop/DialogPlacement.h"

namespace varnel {

namespace {

constexpr const char* kFontName = "ＭＳ Ｐゴシック";
constexpr const char* kAbsent = " 未登録";

// Acts on the release of Enter in the list, and on the release of Up and Down (the
// selection follows the key), as the keyboard expects from the list.
class ListKeys : public QObject {
public:
    ListKeys(QObject* parent, std::function<void()> onEnter) : QObject(parent), onEnter_(std::move(onEnter)) {}

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::KeyRelease) {
            const int key = static_cast<QKeyEvent*>(event)->key();
            if (key == Qt::Key_Return || key == Qt::Key_Enter) {
                onEnter_();
                return true;
            }
        }
        return QObject::eventFilter(watched, event);
    }

private:
    std::function<void()> onEnter_;
};

// The standard widths of the date, detail and comment columns; the slot column has none.
constexpr int kColumnWidths[4] = {0, 120, 150, 120};
constexpr int kListWidth = 465;
constexpr int kDialogWidth = 490;

// Sizes the columns to their captions and texts in the dialog's font, never below the
// standard widths, keeps the date on one line, and widens the list and the dialog so all
// four columns show without a horizontal scroll bar. The comment column has room for
// the longest comment a slot keeps (15 full-width characters), so registering one never
// brings the bar back. `rightButtons` keep their distance from the right edge.
void fitColumns(QDialog& dialog, QTableWidget& list, std::initializer_list<QWidget*> rightButtons)
{
    list.setWordWrap(false);
    list.setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    list.resizeColumnsToContents();
    const QFontMetrics metrics(list.font());
    const int cellPadding = 2 * list.style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, &list) + 8;
    const int longestComment = metrics.horizontalAdvance(QString(15, QChar(0x6F22))) + cellPadding;
    for (int c = 0; c < 4; ++c) {
        int width = std::max(kColumnWidths[c], list.columnWidth(c));
        if (c == 3) width = std::max(width, longestComment);
        list.setColumnWidth(c, width);
    }
    // 99 rows never fit the list's height: the vertical bar always takes its part.
    const int needed = list.horizontalHeader()->length() + 2 * list.frameWidth() +
                       list.style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, list.verticalScrollBar());
    int listWidth = std::max(kListWidth, needed);
    int dialogWidth = kDialogWidth + (listWidth - kListWidth);
    // Never wider than the screen: there the scroll bar is the lesser evil.
    if (const QScreen* screen = dialog.screen()) {
        const int room = screen->availableGeometry().width() - 40;
        if (room > kDialogWidth && dialogWidth > room) {
            listWidth -= dialogWidth - room;
            dialogWidth = room;
        }
    }
    list.horizontalHeader()->setStretchLastSection(true);
    list.resize(listWidth, list.height());
    dialog.setFixedSize(dialogWidth, dialog.height());
    for (QWidget* w : rightButtons) w->move(w->x() + dialogWidth - kDialogWidth, w->y());
}

}  // namespace

QString resolveDialogFontFamily()
{
    QString family = QString::fromUtf8(kFontName);
    FcPattern* pattern = FcNameParse(reinterpret_cast<const FcChar8*>(kFontName));
    if (!pattern) return family;
    FcPatternAddString(pattern, FC_LANG, reinterpret_cast<const FcChar8*>("ja"));
    FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
    FcDefaultSubstitute(pattern);
    FcResult result = FcResultNoMatch;
    if (FcPattern* match = FcFontMatch(nullptr, pattern, &result)) {
        FcChar8* name = nullptr;
        if (FcPatternGetString(match, FC_FAMILY, 0, &name) == FcResultMatch && name)
            family = QString::fromUtf8(reinterpret_cast<const char*>(name));
        FcPatternDestroy(match);
    }
    FcPatternDestroy(pattern);
    return family;
}

void runSaveLoadDialogWidget(SaveLoadDialogHandler& handler, QWidget* parent)
{
    QDialog dialog(parent);
    const QString caption = QString::fromStdString(handler.roleCaption());
    dialog.setWindowTitle(caption);
    dialog.setFixedSize(490, 410);
    QFont font(resolveDialogFontFamily());
    font.setPixelSize(12);
    dialog.setFont(font);

    auto* heading = new QLabel(caption, &dialog);
    heading->move(8, 8);
    auto* list = new QTableWidget(&dialog);
    list->setGeometry(8, 24, 465, 313);
    list->setColumnCount(4);
    list->setHorizontalHeaderLabels({"スロット", "更新日時", "詳細", "ユーザーコメント"});
    list->setColumnWidth(1, 120);
    list->setColumnWidth(2, 150);
    list->setColumnWidth(3, 120);
    list->verticalHeader()->hide();
    list->setShowGrid(true);
    list->setEditTriggers(QAbstractItemView::NoEditTriggers);
    list->setSelectionBehavior(QAbstractItemView::SelectRows);
    list->setSelectionMode(QAbstractItemView::SingleSelection);
    list->horizontalHeader()->setSectionsClickable(true);
    // Self-voicing names a row by the list's role, then its cells.
    list->setAccessibleName(caption);
    auto* registerButton = new QPushButton("コメント登録(最大全角15文字)", &dialog);
    registerButton->setGeometry(8, 344, 177, 25);
    registerButton->setEnabled(false);
    auto* commentBox = new QLineEdit(&dialog);
    commentBox->setAccessibleName(QString::fromUtf8("ユーザーコメント"));
    commentBox->setGeometry(8, 376, 177, 20);
    auto* deleteButton = new QPushButton("削除", &dialog);
    deleteButton->setGeometry(192, 368, 65, 25);
    auto* closeButton = new QPushButton("閉じる", &dialog);
    closeButton->setGeometry(288, 352, 75, 41);
    auto* actionButton = new QPushButton(caption, &dialog);
    actionButton->setGeometry(384, 352, 91, 41);
    for (QPushButton* b : {registerButton, deleteButton, closeButton, actionButton}) b->setAutoDefault(false);

    std::vector<SaveSlotRow> rows = handler.rows();
    auto fill = [&] {
        list->setRowCount(static_cast<int>(rows.size()));
        for (size_t i = 0; i < rows.size(); ++i) {
            const SaveSlotRow& r = rows[i];
            const std::string cells[4] = {r.number, r.date, r.detail, r.comment};
            for (int c = 0; c < 4; ++c) {
                auto* item = new QTableWidgetItem(QString::fromStdString(cells[c]));
                if (r.damaged) item->setForeground(QColor(160, 0, 0));
                list->setItem(static_cast<int>(i), c, item);
            }
        }
    };
    auto selectedRow = [&]() -> SaveSlotRow* {
        const int row = list->currentRow();
        if (row < 0 || row >= static_cast<int>(rows.size()) || list->selectedItems().isEmpty()) return nullptr;
        return &rows[static_cast<size_t>(row)];
    };
    auto selectionUpdate = [&] {
        SaveSlotRow* row = selectedRow();
        if (!row) return;
        handler.rememberRow(list->currentRow());
        if (!row->used) {
            commentBox->clear();
            registerButton->setEnabled(false);
        } else {
            registerButton->setEnabled(true);
            commentBox->setText(QString::fromStdString(handler.storedComment(row->slot)));
        }
    };
    auto action = [&] {
        SaveSlotRow* row = selectedRow();
        if (!row || !actionButton->isEnabled()) return;
        if (!handler.saveRole() && !row->used) return;
        actionButton->setEnabled(false);
        // A load plays the loaded scene's transition in the main window: the dialog goes
        // before it, rather than standing greyed over the picture until it ends. A load
        // that fails brings it back.
        const bool hideFirst = !handler.saveRole();
        if (hideFirst) dialog.hide();
        const bool close = handler.act(row->slot, commentBox->text().toStdString());
        actionButton->setEnabled(true);
        if (close)
            dialog.accept();
        else if (hideFirst)
            dialog.show();
    };

    fill();
    fitColumns(dialog, *list, {closeButton, actionButton});
    list->setFocus();
    int remembered = handler.rememberedRow();
    if (remembered >= static_cast<int>(rows.size())) remembered = static_cast<int>(rows.size()) - 1;
    if (remembered >= 0) {
        list->selectRow(remembered);
        list->setCurrentCell(remembered, 0);
        list->scrollToItem(list->item(remembered, 0));
    }
    selectionUpdate();

    QObject::connect(list, &QTableWidget::itemSelectionChanged, &dialog, selectionUpdate);
    QObject::connect(list, &QTableWidget::cellDoubleClicked, &dialog, [&](int, int) { action(); });
    list->installEventFilter(new ListKeys(&dialog, action));
    QObject::connect(actionButton, &QPushButton::clicked, &dialog, action);
    QObject::connect(closeButton, &QPushButton::clicked, &dialog, &QDialog::reject);
    QObject::connect(registerButton, &QPushButton::clicked, &dialog, [&] {
        SaveSlotRow* row = selectedRow();
        if (!row || !row->used) return;
        const std::string kept = handler.registerComment(row->slot, commentBox->text().toStdString());
        commentBox->setText(QString::fromStdString(kept));
        row->comment = kept;
        list->item(list->currentRow(), 3)->setText(QString::fromStdString(kept));
    });
    QObject::connect(deleteButton, &QPushButton::clicked, &dialog, [&] {
        SaveSlotRow* row = selectedRow();
        if (!row || !handler.deleteSlot(row->slot)) return;
        row->used = row->damaged = false;
        row->date = kAbsent;
        row->detail.clear();
        row->comment.clear();
        const int r = list->currentRow();
        list->item(r, 1)->setText(QString::fromUtf8(kAbsent));
        list->item(r, 2)->setText(QString());
        list->item(r, 3)->setText(QString());
        for (int c = 0; c < 4; ++c) list->item(r, c)->setForeground(list->palette().text());
    });
    QObject::connect(list->horizontalHeader(), &QHeaderView::sectionClicked, &dialog, [&](int column) {
        const int slot = selectedRow() ? selectedRow()->slot : -1;
        handler.sortRows(rows, column);
        QSignalBlocker block(list);
        fill();
        for (size_t i = 0; i < rows.size(); ++i)
            if (rows[i].slot == slot) {
                list->selectRow(static_cast<int>(i));
                list->setCurrentCell(static_cast<int>(i), 0);
            }
    });

    reportDialogFocus(dialog, handler);
    // Over the main window, kept on its screen.
    placeOverParent(dialog, parent);
    // Modal with a loop of its own rather than exec(): hiding the dialog before a load
    // would end exec(), and a load that fails leaves the dialog open.
    dialog.setWindowModality(Qt::ApplicationModal);
    QEventLoop loop;
    QObject::connect(&dialog, &QDialog::finished, &loop, &QEventLoop::quit);
    dialog.show();
    loop.exec(QEventLoop::DialogExec);
}

}  // namespace varnel
