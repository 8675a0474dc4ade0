#include "platform/desktop/DrawingArea.h"

#include <QCursor>
#include <QGuiApplication>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPaintEngine>
#include <QPainter>
#include <QScreen>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>

#include "graphics/FrameConvert.h"
#include "graphics/PixelOps.h"
#include "common/Trace.h"
#include "platform/common/ProcessClock.h"
#include "platform/desktop/GlPicture.h"
#include "platform/desktop/KeyMap.h"

namespace varnel {

namespace {

bool mapButton(Qt::MouseButton qt, MouseButton& button)
{
    switch (qt) {
    case Qt::LeftButton: button = MouseButton::Left; return true;
    case Qt::RightButton: button = MouseButton::Right; return true;
    case Qt::MiddleButton: button = MouseButton::Middle; return true;
    default: return false;
    }
}

// Typed text worth passing on: visible characters only. Control characters
// (Enter, Backspace, Escape) reach the engine as keys.
bool isPrintableText(const QString& text)
{
    if (text.isEmpty())
        return false;
    for (char32_t c : text.toUcs4()) {
        if (c < 0x20 || c == 0x7F || !QChar::isPrint(c))
            return false;
    }
    return true;
}

}  // namespace

DrawingArea::DrawingArea(DesktopHost& host, QWidget* parent)
    : QWidget(parent), host_(host), back_(kPictureWidth, kPictureHeight, QImage::Format_RGB32)
{
    // 32-bit pixels with an opaque fourth byte are what an X server of depth 24
    // (and the raster painter's own surfaces) hold, so painting the back image is
    // a plain copy: no conversion by Qt, and so none of its pooled conversion
    // threads. A presented frame is converted once, in present.
    back_.fill(Qt::black);
    setMouseTracking(true);
    setFocusPolicy(Qt::StrongFocus);
    setAttribute(Qt::WA_InputMethodEnabled);
    // Every pixel is painted each time (picture plus black bars).
    setAttribute(Qt::WA_OpaquePaintEvent);
    // Chosen before the window is first shown: a window that gains an OpenGL
    // child later is made anew by Qt.
    const QScreen* primary = QGuiApplication::primaryScreen();
    const int screenHeight =
        primary ? static_cast<int>(std::lround(primary->size().height() * primary->devicePixelRatio())) : 0;
    if (chooseDrawing(qgetenv("VARNEL_DRAWING").toStdString(), screenHeight, probeOpenGl, &drawingWhy_) ==
        Drawing::OpenGl) {
        gl_ = makeGlPicture(*this);
        if (gl_)
            gl_->setGeometry(rect());
        else
            drawingWhy_ = "software (built without OpenGL)";
    }
    repaintTimer_.setSingleShot(true);
    repaintTimer_.setTimerType(Qt::PreciseTimer);
    connect(&repaintTimer_, &QTimer::timeout, this, [this] { releaseHeldRepaint(); });
}

DrawingArea::Scaling DrawingArea::scalingFromEnvironment()
{
    const QByteArray wanted = qgetenv("VARNEL_SCALING");
    if (wanted == "qt-smooth")
        return Scaling::QtSmooth;
    if (wanted == "nearest")
        return Scaling::Nearest;
    return Scaling::Enlarge;
}

void DrawingArea::setScaling(Scaling scaling)
{
    scaling_ = scaling;
    enlarged_ = QImage();
    update();
}

int DrawingArea::repaintInterval() const
{
    if (fixedIntervalUs_ > 0)
        return fixedIntervalUs_;
    // A screen that reports no sensible rate is taken for a 60 Hz one.
    const QScreen* s = screen();
    qreal hz = s ? s->refreshRate() : 60.0;
    if (!(hz >= 30.0 && hz <= 500.0))
        hz = 60.0;
    return static_cast<int>(1e6 / hz);
}

int DrawingArea::heldRepaintDueIn() const
{
    if (held_.isEmpty())
        return -1;
    if (!sinceRepaint_.isValid())
        return 0;
    const qint64 leftUs = repaintInterval() - sinceRepaint_.nsecsElapsed() / 1000;
    return leftUs <= 0 ? 0 : static_cast<int>((leftUs + 999) / 1000);
}

QRect DrawingArea::takeHeldRepaint()
{
    repaintTimer_.stop();
    const QRect area = held_;
    held_ = QRect();
    if (!area.isEmpty())
        sinceRepaint_.start();
    return area;
}

void DrawingArea::releaseHeldRepaint()
{
    const QRect area = takeHeldRepaint();
    if (area.isEmpty())
        return;
    if (gl_)
        gl_->update();
    else
        update(area);
    repaintRequested_ = true;
}

void DrawingArea::paintHeldRepaint()
{
    const QRect area = takeHeldRepaint();
    if (area.isEmpty())
        return;
    if (gl_)
        gl_->repaint();
    else
        repaint(area);
}

void DrawingArea::present(const Surface& surface, const Rect& rect)
{
    if (fadeClock_.isValid()) {
        if (g_traceEnabled) {
            const qint64 us = fadeClock_.nsecsElapsed() / 1000;
            traceLog("desktop: cross-fade painted " + std::to_string(fadeFramesPainted_) + " frames of " +
                     std::to_string((us + repaintInterval() / 2) / repaintInterval()) + " refreshes in " +
                     std::to_string(us / 1000) + " ms");
        }
        fadeClock_.invalidate();
    }
    if (fadeA_) {
        // A picture over the whole of a pending cross-fade replaces it unseen.
        if (rect.x <= 0 && rect.y <= 0 && rect.x + rect.width >= kPictureWidth &&
            rect.y + rect.height >= kPictureHeight && surface.width >= kPictureWidth &&
            surface.height >= kPictureHeight)
            fadeA_ = fadeB_ = nullptr;
        else
            blendPendingFade();
    }
    // Only what differs from the picture held: a frame that repeats it (an animation
    // step that shows the same frame again) asks the window for nothing, which on
    // Wayland spares a commit and the compositor's work for it.
    const Rect changed = PresentChangesToXrgb32(surface, rect, back_.bits(), static_cast<int>(back_.bytesPerLine()),
                                                back_.width(), back_.height());
    if (changed.width <= 0 || changed.height <= 0)
        return;
    scheduleRepaint(changed);
}

bool DrawingArea::presentCrossFade(const Surface& a, const Surface& b, int weight)
{
    const auto whole = [](const Surface& s) {
        return s.width == kPictureWidth && s.height == kPictureHeight && s.stride == kPictureWidth * 3 &&
               s.pixels.size() >= static_cast<size_t>(kPictureWidth) * 3 * kPictureHeight;
    };
    if (!whole(a) || !whole(b))
        return false;
    if (!fadeClock_.isValid()) {
        fadeClock_.start();
        fadeFramesPainted_ = 0;
    }
    fadeA_ = &a;
    fadeB_ = &b;
    fadeWeight_ = weight;
    scheduleRepaint(Rect{0, 0, kPictureWidth, kPictureHeight});
    return true;
}

void DrawingArea::blendPendingFade()
{
    if (!fadeA_)
        return;
    // Row by row through a buffer that stays in the processor's cache: the same
    // bytes as CrossFadeScreen followed by the conversion, in one pass over memory.
    uint8_t row[kPictureWidth * 3];
    for (int y = 0; y < kPictureHeight; ++y) {
        CrossFadeRow(fadeB_->row(y), fadeA_->row(y), fadeWeight_, kPictureWidth * 3 / 8, row);
        ConvertRowToXrgb32(row, reinterpret_cast<uint32_t*>(back_.scanLine(y)), kPictureWidth);
    }
    fadeA_ = fadeB_ = nullptr;
}

void DrawingArea::scheduleRepaint(const Rect& changed)
{
    presented_ = true;
    if (gl_)
        glPictureChanged(gl_, QRect(changed.x, changed.y, changed.width, changed.height));

    const Viewport v = viewport();
    const Rect device = drawingRectToViewport(v, changed);
    // Smooth scaling blends each picture pixel into its neighbours, so the
    // repaint reaches one scaled picture pixel (and a little) further out.
    const int margin = v.picture.width / kPictureWidth + 2;
    const qreal dpr = devicePixelRatioF();
    const int repaintLeft = static_cast<int>(std::floor((device.x - margin) / dpr));
    const int repaintTop = static_cast<int>(std::floor((device.y - margin) / dpr));
    const int repaintRight = static_cast<int>(std::ceil((device.x + device.width + margin) / dpr));
    const int repaintBottom = static_cast<int>(std::ceil((device.y + device.height + margin) / dpr));
    const QRect repaintArea(repaintLeft, repaintTop, repaintRight - repaintLeft, repaintBottom - repaintTop);
    if (repaintRequested_) {
        // A repaint asked for is still to come: this area joins it at no cost.
        if (!gl_)
            update(repaintArea);
        return;
    }
    held_ |= repaintArea;

    // A repaint is a copy of the picture into the window's backing store and
    // one to the window system; an engine presenting every 8 ms would pay them
    // twice per refresh for frames the display never shows. A present that
    // comes within a millisecond of the due time counts as due, so a steady
    // animation is not pushed a whole frame further by its own jitter.
    constexpr qint64 kSlackUs = 1000;
    const qint64 intervalUs = repaintInterval();
    const qint64 sinceUs = sinceRepaint_.isValid() ? sinceRepaint_.nsecsElapsed() / 1000 : intervalUs;
    if (sinceUs + kSlackUs >= intervalUs)
        releaseHeldRepaint();
    else if (!repaintTimer_.isActive())
        repaintTimer_.start(static_cast<int>((intervalUs - sinceUs + 999) / 1000));
}

Viewport DrawingArea::viewport() const
{
    const qreal dpr = devicePixelRatioF();
    return computeViewport(static_cast<int>(std::lround(width() * dpr)), static_cast<int>(std::lround(height() * dpr)));
}

QPoint DrawingArea::toDrawing(const QPointF& widgetPos) const
{
    const qreal dpr = devicePixelRatioF();
    int x = 0;
    int y = 0;
    viewportToDrawing(viewport(), static_cast<int>(std::floor(widgetPos.x() * dpr)),
                      static_cast<int>(std::floor(widgetPos.y() * dpr)), x, y);
    return {x, y};
}

QPointF DrawingArea::fromDrawing(int x, int y) const
{
    const qreal dpr = devicePixelRatioF();
    int dx = 0;
    int dy = 0;
    drawingToViewport(viewport(), x, y, dx, dy);
    return {dx / dpr, dy / dpr};
}

QPoint DrawingArea::logicalPixelFor(int x, int y) const
{
    const QPointF centre = fromDrawing(x, y);
    QPoint p(static_cast<int>(std::floor(centre.x())), static_cast<int>(std::floor(centre.y())));
    // On a fractional or doubled pixel ratio the whole logical pixel below the
    // centre can fall on the previous picture pixel; the next one then holds it.
    const QPoint back = toDrawing(p);
    if (back.x() < std::clamp(x, 0, kPictureWidth - 1))
        p.rx() += 1;
    if (back.y() < std::clamp(y, 0, kPictureHeight - 1))
        p.ry() += 1;
    return p;
}

QPoint DrawingArea::anchorFor(int x, int y) const
{
    const qreal dpr = devicePixelRatioF();
    int dx = 0;
    int dy = 0;
    drawingPointToViewport(viewport(), x, y, dx, dy);
    return {static_cast<int>(std::floor(dx / dpr)), static_cast<int>(std::floor(dy / dpr))};
}

const QImage& DrawingArea::pictureForPaint()
{
    repaintRequested_ = false;
    if (clientPaintPending_) {
        clientPaintPending_ = false;
        // Asked after this paint, not inside it: the engine answers by
        // presenting, which schedules another repaint.
        QMetaObject::invokeMethod(
            this, [this] { host_.dispatch([](PlatformClient& c) { c.onPaint(); }); }, Qt::QueuedConnection);
    }
    if (fadeA_)
        ++fadeFramesPainted_;
    blendPendingFade();

    const Viewport v = viewport();
    if (g_traceEnabled && tracedSize_ != QSize(v.picture.width, v.picture.height)) {
        tracedSize_ = QSize(v.picture.width, v.picture.height);
        const bool scaled = v.picture.width != kPictureWidth || v.picture.height != kPictureHeight;
        const bool enlarging = scaling_ == Scaling::Enlarge && v.picture.width >= kPictureWidth &&
                               v.picture.height >= kPictureHeight;
        const char* how = gl_ ? "scaled by OpenGL"
                          : !scaled ? "one to one"
                          : enlarging ? "enlarged smooth in software"
                          : scaling_ == Scaling::Nearest ? "scaled nearest by Qt"
                                                          : "scaled smooth by Qt";
        traceLog("desktop: drawing " + std::to_string(v.picture.width) + "x" + std::to_string(v.picture.height) +
                 ", " + how + "; " + drawingWhy_);
    }
    if (presented_ && !firstPaintReported_) {
        // How long a player waits for the first picture: the start-up figure
        // that counts, since it includes loading the program's libraries.
        firstPaintReported_ = true;
        if (g_traceEnabled) {
            const double ms = millisecondsSinceProcessStart();
            if (ms >= 0)
                traceLog("desktop: first picture painted " + std::to_string(static_cast<long>(ms)) +
                         " ms after the process started");
        }
    }
    return back_;
}

void DrawingArea::paintEvent(QPaintEvent* event)
{
    // The OpenGL child covers the whole area and paints the picture itself.
    if (gl_)
        return;
    pictureForPaint();
    QPainter painter(this);
    const Viewport v = viewport();
    const qreal dpr = devicePixelRatioF();
    const QRectF target(v.picture.x / dpr, v.picture.y / dpr, v.picture.width / dpr, v.picture.height / dpr);

    // Black bars around the picture.
    QRegion bars(event->rect());
    bars -= target.toAlignedRect();
    for (const QRect& r : bars)
        painter.fillRect(r, Qt::black);

    // At 1:1 every pixel must arrive unchanged, so smoothing is only used
    // when the picture is really scaled.
    const bool scaled = v.picture.width != kPictureWidth || v.picture.height != kPictureHeight;
    painter.setRenderHint(QPainter::SmoothPixmapTransform, scaled && scaling_ != Scaling::Nearest);
    if (!scaled) {
        enlarged_ = QImage();
        painter.drawImage(target, back_);
    } else if (scaling_ == Scaling::Enlarge && v.picture.width >= kPictureWidth &&
               v.picture.height >= kPictureHeight) {
        paintScaled(painter, v, target, event->region() & target.toAlignedRect());
    } else {
        enlarged_ = QImage();
        // One scaled blit, drawn in bands: Qt's raster painter hands a smooth
        // scaled fill of more than 95 rows to a pool of worker threads, which it
        // starts for the purpose and keeps. Bands of 64 device rows stay on this
        // thread and give the same pixels, since every band uses the same
        // transformation of the whole picture.
        const int band = std::max(1, static_cast<int>(64 / dpr));
        const QRect area = event->rect() & target.toAlignedRect();
        for (int y = area.top(); y <= area.bottom(); y += band) {
            painter.setClipRect(QRect(area.left(), y, area.width(), std::min(band, area.bottom() + 1 - y)));
            painter.drawImage(target, back_);
        }
    }
}

void DrawingArea::paintScaled(QPainter& painter, const Viewport& v, const QRectF& target, const QRegion& region)
{
    const qreal dpr = devicePixelRatioF();
    const QSize size(v.picture.width, v.picture.height);
    // Where the window's backing store is an image the picture is enlarged straight
    // into it, in the parts of the region being painted (widgets above the picture
    // are painted after it, over those parts). Anything else gets a copy.
    QPaintEngine* engine = painter.paintEngine();
    QPaintDevice* device = engine ? engine->paintDevice() : nullptr;
    auto* store = device && device->devType() == QInternal::Image ? static_cast<QImage*>(device) : nullptr;
    const QTransform t = painter.deviceTransform();
    const bool opaque32 = store && (store->format() == QImage::Format_RGB32 ||
                                    store->format() == QImage::Format_ARGB32_Premultiplied);
    if (opaque32 && store->isDetached() && t.type() <= QTransform::TxScale && t.m11() == dpr && t.m22() == dpr && t.dx() == std::floor(t.dx()) &&
        t.dy() == std::floor(t.dy())) {
        const int originX = static_cast<int>(t.dx()) + v.picture.x;
        const int originY = static_cast<int>(t.dy()) + v.picture.y;
        for (const QRect& r : region) {
            // The logical rectangle in picture pixels, then clipped to the store.
            const QRect inPicture = QRect(QPoint(static_cast<int>(std::floor(r.left() * dpr)) - v.picture.x,
                                                 static_cast<int>(std::floor(r.top() * dpr)) - v.picture.y),
                                          QPoint(static_cast<int>(std::ceil((r.right() + 1) * dpr)) - 1 - v.picture.x,
                                                 static_cast<int>(std::ceil((r.bottom() + 1) * dpr)) - 1 - v.picture.y)) &
                                    QRect(QPoint(0, 0), size) & store->rect().translated(-originX, -originY);
            if (inPicture.isEmpty())
                continue;
            uchar* at = store->scanLine(originY + inPicture.top()) + (originX + inPicture.left()) * 4;
            scaler_.scale(back_, size, inPicture, at, store->bytesPerLine());
        }
        enlarged_ = QImage();
        return;
    }
    if (enlarged_.size() != size)
        enlarged_ = QImage(size, QImage::Format_RGB32);
    const QRect area = region.boundingRect();
    const QRectF from((area.x() - target.x()) * dpr, (area.y() - target.y()) * dpr, area.width() * dpr,
                      area.height() * dpr);
    scaler_.scale(back_, enlarged_, from.toAlignedRect());
    // One device pixel of the image to one of the window: a plain copy.
    painter.drawImage(QRectF(area), enlarged_, from);
}

void DrawingArea::resizeEvent(QResizeEvent* event)
{
    clientPaintPending_ = true;
    if (gl_)
        gl_->setGeometry(rect());
    QWidget::resizeEvent(event);
}

void DrawingArea::mouseMoveEvent(QMouseEvent* event)
{
    const QPoint p = toDrawing(event->position());
    host_.dispatch([&](PlatformClient& c) { c.onMouseMove(p.x(), p.y()); });
    Q_EMIT pointerMoved(p.x(), p.y());
}

void DrawingArea::mousePressEvent(QMouseEvent* event)
{
    MouseButton button{};
    if (!mapButton(event->button(), button))
        return;
    const QPoint p = toDrawing(event->position());
    host_.dispatch([&](PlatformClient& c) { c.onMouseDown(button, p.x(), p.y()); });
}

void DrawingArea::mouseReleaseEvent(QMouseEvent* event)
{
    MouseButton button{};
    if (!mapButton(event->button(), button))
        return;
    const QPoint p = toDrawing(event->position());
    host_.dispatch([&](PlatformClient& c) { c.onMouseUp(button, p.x(), p.y()); });
}

void DrawingArea::wheelEvent(QWheelEvent* event)
{
    const int delta = event->angleDelta().y();
    if (delta == 0)
        return;  // sideways scrolling means nothing to the engine
    host_.dispatch([&](PlatformClient& c) { c.onWheel(delta); });
}

void DrawingArea::keyPressEvent(QKeyEvent* event)
{
    Key key = keyFromQt(event->key());
    const bool repeat = event->isAutoRepeat();
    // Alt+Enter is the full-screen toggle, not an Enter: it carries no text either.
    if (key == Key::Enter && (event->modifiers() & Qt::AltModifier)) {
        if (!repeat) host_.dispatch([&](PlatformClient& c) { c.onKeyDown(Key::FullScreen, false); });
        return;
    }
    host_.dispatch([&](PlatformClient& c) { c.onKeyDown(key, repeat); });
    const QString text = event->text();
    if (isPrintableText(text)) {
        const std::string utf8 = text.toStdString();
        host_.dispatch([&](PlatformClient& c) { c.onText(utf8); });
    }
}

void DrawingArea::keyReleaseEvent(QKeyEvent* event)
{
    // Held keys repeat as further presses only, as the engine's key handling
    // expects: a release in the middle of a repeat would end a held-Ctrl skip.
    if (event->isAutoRepeat())
        return;
    const Key key = keyFromQt(event->key());
    host_.dispatch([&](PlatformClient& c) { c.onKeyUp(key); });
}

void DrawingArea::inputMethodEvent(QInputMethodEvent* event)
{
    const QString commit = event->commitString();
    if (!commit.isEmpty()) {
        const std::string utf8 = commit.toStdString();
        host_.dispatch([&](PlatformClient& c) { c.onText(utf8); });
    }
    event->accept();
}

QVariant DrawingArea::inputMethodQuery(Qt::InputMethodQuery query) const
{
    switch (query) {
    case Qt::ImEnabled: return true;
    case Qt::ImCursorRectangle: {
        // The composition window opens near the pointer, where the player looks.
        const QPoint p = mapFromGlobal(QCursor::pos());
        return QRect(p, QSize(1, 20));
    }
    case Qt::ImHints: return static_cast<int>(Qt::ImhNone);
    default: return QWidget::inputMethodQuery(query);
    }
}

bool DrawingArea::focusNextPrevChild(bool)
{
    return false;
}

}  // namespace varnel
