#pragma once
// The 800 x 600 drawing area of the main window. It keeps the last presented
// picture in a back image, paints it scaled into whatever room the window
// gives it (aspect kept, black bars), and turns mouse, wheel, key and input
// method events into engine calls in picture coordinates.

#include <QElapsedTimer>
#include <QImage>
#include <QPoint>
#include <QPointF>
#include <QRect>
#include <QTimer>
#include <QWidget>

#include <string>

class QPainter;
class QRegion;

#include "platform/desktop/DesktopHost.h"
#include "platform/desktop/DrawingSelection.h"
#include "platform/desktop/PictureScaler.h"
#include "platform/desktop/Viewport.h"

namespace varnel {

class DrawingArea : public QWidget {
    Q_OBJECT

public:
    DrawingArea(DesktopHost& host, QWidget* parent);

    // Copies the part of `rect` that lies on both the surface and the picture,
    // byte for byte, into the back image and schedules a repaint of it: at
    // once when the last repaint is a display refresh old, otherwise held back
    // until it is (presents in between only widen the held area), so that an
    // animation presenting faster than the display paints once per refresh,
    // always with the newest picture.
    void present(const Surface& surface, const Rect& rect);
    // Shows CrossFadeScreen(a, b, weight) over the whole picture, blended row by row
    // straight into the back image when it is next painted (or read, or partly
    // overwritten), so frames presented faster than the display shows them cost
    // nothing. Until then the surfaces must stay unchanged. Returns false (and shows
    // nothing) unless both are whole 800 x 600 pictures.
    bool presentCrossFade(const Surface& a, const Surface& b, int weight);

    // Milliseconds until a held-back repaint is due (0 when overdue), or -1
    // when none is waiting.
    int heldRepaintDueIn() const;
    // Paints a held-back repaint now, synchronously; nothing when none waits.
    void paintHeldRepaint();
    // Shortest time between two repaints, in microseconds; 0 (the default)
    // follows the refresh rate of the widget's screen.
    void setRepaintInterval(int microseconds) { fixedIntervalUs_ = microseconds; }
    int repaintInterval() const;

    // The back image (Format_RGB32, 800 x 600), with any pending cross-fade blended
    // in. A copy kept by the caller is shared until the next present writes to the
    // back image, which then detaches from it: the copy keeps what it showed.
    const QImage& backImage()
    {
        blendPendingFade();
        return back_;
    }

    // How a scaled picture is painted. Enlarge: enlarged smooth by PictureScaler
    // into a kept image when it changed, which is then copied into the window
    // (pictures made smaller are painted smooth by Qt). QtSmooth: Qt's smooth
    // painting at every paint. Nearest: the nearest picture pixel, blocky at
    // factors that are no whole number.
    enum class Scaling { Enlarge, QtSmooth, Nearest };
    // Enlarge unless the environment variable VARNEL_SCALING says "qt-smooth" or "nearest".
    static Scaling scalingFromEnvironment();
    void setScaling(Scaling scaling);
    Scaling scaling() const { return scaling_; }

    // Software, or OpenGL when a child widget scales the picture on the
    // graphics processor (chosen once, when the area is made: see DrawingSelection.h).
    Drawing drawing() const { return gl_ ? Drawing::OpenGl : Drawing::Software; }
    // The back image for a paint that starts now: pending fades blended in, the
    // repaint bookkeeping done. For whichever widget paints the picture.
    const QImage& pictureForPaint();

    // The current scaling in device pixels.
    Viewport viewport() const;
    // A widget position (logical pixels) to picture coordinates, clamped.
    QPoint toDrawing(const QPointF& widgetPos) const;
    // The widget position (logical pixels) showing the centre of a picture pixel.
    QPointF fromDrawing(int x, int y) const;
    // A whole logical pixel of the widget that maps back to picture pixel
    // (x, y), for the pointer, which Qt places on whole logical pixels only.
    QPoint logicalPixelFor(int x, int y) const;
    // The widget position (logical pixels) of a picture point, unclamped:
    // negative y reaches up onto the button bar.
    QPoint anchorFor(int x, int y) const;

Q_SIGNALS:
    // The pointer moved over the area; picture coordinates.
    void pointerMoved(int x, int y);

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;
    void inputMethodEvent(QInputMethodEvent* event) override;
    QVariant inputMethodQuery(Qt::InputMethodQuery query) const override;
    // Tab is a game key (it performs the right-click action), not focus navigation.
    bool focusNextPrevChild(bool next) override;

private:
    // Takes the held area (empty when none), stopping its timer; a taken area starts
    // a new interval.
    QRect takeHeldRepaint();
    // Schedules the held area for the next paint and starts a new interval.
    void releaseHeldRepaint();
    // Schedules the repaint of a changed picture rectangle, at the display's pace.
    void scheduleRepaint(const Rect& changed);
    // Blends a cross-fade presented but not yet shown into the back image.
    void blendPendingFade();
    // Paints the enlarged picture into `region` (logical pixels, within the picture).
    void paintScaled(QPainter& painter, const Viewport& v, const QRectF& target, const QRegion& region);

    DesktopHost& host_;
    QImage back_;
    Scaling scaling_ = scalingFromEnvironment();
    // The back image enlarged, for painting where it cannot be enlarged straight
    // into the window's backing store; null when not needed.
    QImage enlarged_;
    PictureScaler scaler_;
    // The picture size the trace last named, so each new size is named once.
    QSize tracedSize_;
    // The child that scales on the graphics processor; null when drawing in software.
    QWidget* gl_ = nullptr;
    // Why the drawing is what it is, for the trace.
    std::string drawingWhy_;
    // A cross-fade presented and not yet blended into back_.
    const Surface* fadeA_ = nullptr;
    const Surface* fadeB_ = nullptr;
    int fadeWeight_ = 0;
    // Widget area presented since the last repaint was scheduled, not yet scheduled.
    QRect held_;
    // Since the last repaint of presented pictures was scheduled; invalid before the first.
    QElapsedTimer sinceRepaint_;
    // Fires when the held area falls due, for a present with none after it.
    QTimer repaintTimer_;
    // A repaint was asked of Qt and has not been painted yet (it comes at the
    // next pass of the event loop); presents until then join it.
    bool repaintRequested_ = false;
    int fixedIntervalUs_ = 0;
    // Set by a resize; the next paint asks the engine for its frame again.
    bool clientPaintPending_ = true;
    // The engine has presented a picture; the first paint after it is traced once.
    bool presented_ = false;
    bool firstPaintReported_ = false;
    // Since the first cross-fade frame of a fade was presented (invalid outside a
    // fade), and the fade frames painted since: the trace compares them with the
    // display's refreshes, so a picture too slow to scale shows as frames left out.
    QElapsedTimer fadeClock_;
    int fadeFramesPainted_ = 0;
};

}  // namespace varnel
