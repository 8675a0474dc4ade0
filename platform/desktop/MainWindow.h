#pragma once
// The main window: a 24-pixel button bar ("終了" "読込" "記録" "設定") over the
// drawing area. In the framed window the bar sits above the picture; in full
// screen the picture takes the whole screen and the bar appears over it only
// while the pointer is in the top-left strip.

#include <QWidget>

#include <algorithm>
#include <array>

#include "platform/desktop/DesktopHost.h"

class QPushButton;

namespace varnel {

class DrawingArea;

class MainWindow : public QWidget {
    Q_OBJECT

public:
    static constexpr int kButtonBarHeight = 24;

    explicit MainWindow(DesktopHost& host);

    DrawingArea* drawingArea() const { return drawingArea_; }
    QWidget* buttonBar() const { return buttonBar_; }
    // The bar button for MenuId::Quit .. MenuId::Config; null for other ids.
    QPushButton* menuButton(int id) const;

    // Enabled and visible state (and caption, when given) of a bar button.
    // Ids the bar does not have are ignored.
    void setMenuItem(const MenuItem& item);

    // Switches the layout; showing the window full screen or framed is the caller's part.
    void setFullScreenLayout(bool on);
    bool fullScreenLayout() const { return fullScreen_; }

protected:
    void closeEvent(QCloseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    bool event(QEvent* event) override;

private:
    void layoutChildren();
    void pointerMovedOverPicture(int x, int y);

    DesktopHost& host_;
    QWidget* buttonBar_ = nullptr;
    std::array<QPushButton*, 4> buttons_{};
    DrawingArea* drawingArea_ = nullptr;
    bool fullScreen_ = false;
};

}  // namespace varnel
