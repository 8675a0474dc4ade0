/*
 * Builds the bar buttons from kBarButtons, sends their clicks through the host's dispatch as menu
 * ids, and places the bar and the drawing area for the framed or full-screen layout. In full
 * screen, the drawing area's pointerMoved signal shows or hides the bar. Close, activation and
 * deactivation are passed on to the host, which may refuse a close.
 */
#include "platform/desktop/MainWindow.h"

#include <QApplication>
#include <QCloseEvent>
#include <QHBoxLayout>
#include <QPushButton>

#include "platform/desktop/DrawingArea.h"
#include "platform/desktop/Viewport.h"

namespace varnel {

namespace {

// Buttons are indexed by id minus Quit's id, so the ids in kBarButtons must run consecutively from
// Quit in this order.
constexpr int kFirstButton = static_cast<int>(MenuId::Quit);

struct BarButton {
    MenuId id;
    const char* caption;
};

// Needs one entry for each slot in buttons_, because the constructor loop runs over
// buttons_.size().
constexpr BarButton kBarButtons[] = {
    {MenuId::Quit, "終了"},
    {MenuId::Load, "読込"},
    {MenuId::Save, "記録"},
    {MenuId::Config, "設定"},
};

// In full screen the bar shows while the pointer is in this strip of the picture.
constexpr int kStripWidth = 400;
constexpr int kStripHeight = 30;

}  // namespace

MainWindow::MainWindow(DesktopHost& host) : host_(host)
{
    // Closing only hides the window; it is not deleted.
    setAttribute(Qt::WA_DeleteOnClose, false);
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, Qt::black);
    setPalette(pal);

    buttonBar_ = new QWidget(this);
    buttonBar_->setAutoFillBackground(true);
    // The bar takes the application palette so its buttons do not inherit the window's black
    // background.
    buttonBar_->setPalette(QApplication::palette());
    auto* barLayout = new QHBoxLayout(buttonBar_);
    barLayout->setContentsMargins(1, 1, 1, 1);
    barLayout->setSpacing(2);
    for (size_t i = 0; i < buttons_.size(); ++i) {
        auto* button = new QPushButton(QString::fromUtf8(kBarButtons[i].caption), buttonBar_);
        // Keys belong to the drawing area: Space must never press a bar button.
        button->setFocusPolicy(Qt::NoFocus);
        button->setFixedHeight(kButtonBarHeight - 2);
        button->setMinimumWidth(56);
        const int id = static_cast<int>(kBarButtons[i].id);
        connect(button, &QPushButton::clicked, this,
                [this, id] { host_.dispatch([id](PlatformClient& c) { c.onMenu(id); }); });
        barLayout->addWidget(button);
        buttons_[i] = button;
    }
    barLayout->addStretch(1);

    drawingArea_ = new DrawingArea(host_, this);
    connect(drawingArea_, &DrawingArea::pointerMoved, this, &MainWindow::pointerMovedOverPicture);

    // The smallest size is a quarter of the picture plus the bar; the window opens at the
    // picture's 1:1 size under the bar.
    setMinimumSize(kPictureWidth / 4, kPictureHeight / 4 + kButtonBarHeight);
    resize(kPictureWidth, kPictureHeight + kButtonBarHeight);
    layoutChildren();
    // Focus starts on the drawing area so keys reach it from the start.
    drawingArea_->setFocus();
}

QPushButton* MainWindow::menuButton(int id) const
{
    // Example: Quit gives index 0 and Config gives 3; any id outside that range gives null.
    const int index = id - kFirstButton;
    if (index < 0 || index >= static_cast<int>(buttons_.size()))
        return nullptr;
    return buttons_[static_cast<size_t>(index)];
}

void MainWindow::setMenuItem(const MenuItem& item)
{
    QPushButton* button = menuButton(item.id);
    if (!button)
        return;
    button->setEnabled(item.enabled);
    button->setVisible(item.visible);
    // An empty caption keeps the button's current text.
    if (!item.caption.empty())
        button->setText(QString::fromStdString(item.caption));
}

void MainWindow::setFullScreenLayout(bool on)
{
    fullScreen_ = on;
    layoutChildren();
}

void MainWindow::layoutChildren()
{
    if (fullScreen_) {
        // The bar is placed over the top of the picture but hidden; raise keeps it above the
        // drawing area once it shows.
        drawingArea_->setGeometry(0, 0, width(), height());
        buttonBar_->setGeometry(0, 0, width(), kButtonBarHeight);
        buttonBar_->hide();
        buttonBar_->raise();
    } else {
        buttonBar_->setGeometry(0, 0, width(), kButtonBarHeight);
        buttonBar_->show();
        // The max keeps the height from going negative when the window is shorter than the bar.
        drawingArea_->setGeometry(0, kButtonBarHeight, width(), std::max(height() - kButtonBarHeight, 0));
    }
}

void MainWindow::pointerMovedOverPicture(int x, int y)
{
    if (!fullScreen_)
        return;
    // Example: the pointer at (100, 10) shows the bar and at (100, 40) hides it.
    const bool inStrip = y < kStripHeight && x < kStripWidth;
    // Acting only on a change avoids raising the bar again on every move.
    if (inStrip != buttonBar_->isVisible()) {
        buttonBar_->setVisible(inStrip);
        if (inStrip)
            buttonBar_->raise();
    }
}

void MainWindow::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // layoutChildren hides the bar in full screen, so its visibility is noted first and restored;
    // a resize while the pointer is in the strip keeps the bar up.
    const bool barShown = buttonBar_->isVisible();
    layoutChildren();
    if (fullScreen_ && barShown)
        buttonBar_->show();
}

void MainWindow::closeEvent(QCloseEvent* event)
{
    // An ignored close event leaves the window open.
    if (!host_.closeQuery()) {
        event->ignore();
        return;
    }
    event->accept();
    // The host hears of the close only after it has been accepted.
    host_.windowClosed();
}

bool MainWindow::event(QEvent* event)
{
    if (event->type() == QEvent::WindowActivate)
        host_.activationChanged(true);
    else if (event->type() == QEvent::WindowDeactivate)
        host_.activationChanged(false);
    // Every event, activation ones included, still gets the base handling.
    return QWidget::event(event);
}

}  // namespace varnel
