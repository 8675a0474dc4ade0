/*
 * Plays movies through a loaded movie module that draws into a native child panel laid over the
 * main window's drawing area. ensurePlayer does its work once, on the first open: it loads the
 * module, checks for an X11 display, makes the panel and creates the player, keeping the reason
 * for any failure so later opens report it without trying again. Only after a successful open do
 * play, isPlaying, stop and close reach the module. showPanel swaps the panel and the drawing area
 * on screen.
 */
#include "platform/desktop/DesktopMovie.h"

#include <QCoreApplication>
#include <QEvent>
#include <QGuiApplication>
#include <QWidget>

#include "graphics/Trace.h"
#include "platform/common/MovieModule.h"
#include "platform/desktop/DrawingArea.h"
#include "platform/desktop/MainWindow.h"

namespace varnel {

namespace {

// Keeps the movie panel on top of the drawing area, whatever its size.
class FollowDrawingArea : public QObject {
public:
    FollowDrawingArea(QWidget* area, QWidget* panel) : QObject(panel), area_(area), panel_(panel)
    {
        area_->installEventFilter(this);
        panel_->setGeometry(area_->geometry());
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        // Returning false lets the drawing area still handle its own resize and move events.
        if (watched == area_ && (event->type() == QEvent::Resize || event->type() == QEvent::Move))
            panel_->setGeometry(area_->geometry());
        return false;
    }

private:
    QWidget* area_;
    QWidget* panel_;
};

}  // namespace

DesktopMoviePlayer::DesktopMoviePlayer(MainWindow& window, std::string modulePath)
    : window_(window), modulePath_(std::move(modulePath))
{
}

DesktopMoviePlayer::~DesktopMoviePlayer()
{
    // player_ is only set after module_ has loaded, so module_ is valid here.
    if (player_) module_->api().destroy(player_);
}

bool DesktopMoviePlayer::ensurePlayer()
{
    if (player_) return true;
    if (tried_) return false;
    tried_ = true;
    std::string error;
    module_ = MovieModule::load(modulePath_, error);
    if (!module_) {
        failure_ = error;
        return false;
    }
    // The module draws into a window of the X server by its id.
    if (!QGuiApplication::platformName().startsWith(QLatin1String("xcb"))) {
        failure_ =
            "movies are shown on X11 displays only, not on \"" + QGuiApplication::platformName().toStdString() + "\"";
        return false;
    }
    // Only the panel gets a window of its own; the drawing area and the bar
    // keep painting into the main window.
    QCoreApplication::setAttribute(Qt::AA_DontCreateNativeWidgetSiblings);
    panel_ = new QWidget(&window_);
    panel_->setAttribute(Qt::WA_NativeWindow);
    panel_->setAttribute(Qt::WA_DontCreateNativeAncestors);
    panel_->setAutoFillBackground(true);
    QPalette pal = panel_->palette();
    pal.setColor(QPalette::Window, Qt::black);
    panel_->setPalette(pal);
    new FollowDrawingArea(window_.drawingArea(), panel_);
    // Hidden until showPanel. winId below still creates the panel's native window, whose id the
    // module draws into.
    panel_->hide();
    const auto window = static_cast<uint64_t>(panel_->winId());
    char message[512] = {};
    player_ = module_->api().create(window, message, sizeof message);
    if (!player_) {
        failure_ = message;
        return false;
    }
    return true;
}

bool DesktopMoviePlayer::open(const std::string& path)
{
    // Cleared first, so a failed open leaves play, stop and close doing nothing, even after an
    // earlier movie.
    opened_ = false;
    if (!ensurePlayer()) {
        traceLog("movie: " + path + ": not played, " + failure_);
        return false;
    }
    char message[512] = {};
    if (!module_->api().open(player_, path.c_str(), message, sizeof message)) {
        traceLog("movie: " + path + ": not played, " + message);
        return false;
    }
    opened_ = true;
    return true;
}

void DesktopMoviePlayer::showPanel(bool shown)
{
    if (!panel_) return;
    QWidget* area = window_.drawingArea();
    if (shown) {
        panel_->setGeometry(area->geometry());
        panel_->show();
        panel_->raise();
        // The area is hidden while the panel shows and gets focus back afterwards, so keys reach
        // the game again.
        area->hide();
    } else {
        area->show();
        panel_->hide();
        area->setFocus();
    }
}

void DesktopMoviePlayer::play()
{
    if (player_ && opened_) module_->api().play(player_);
}

bool DesktopMoviePlayer::isPlaying()
{
    return player_ && opened_ && module_->api().isPlaying(player_) != 0;
}

void DesktopMoviePlayer::stop()
{
    if (player_ && opened_) module_->api().stop(player_);
}

void DesktopMoviePlayer::close()
{
    if (player_ && opened_) module_->api().close(player_);
    // Cleared even without a player, so the next calls skip the module until another open.
    opened_ = false;
}

}  // namespace varnel
