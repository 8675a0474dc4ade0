/*
 * Checks whether the desktop can run the GPU picture, and provides the child widget that draws it.
 * The widget keeps a texture the size of the picture in step with the drawing area's back image.
 * Changes reported through glPictureChanged build up as one rectangle, which the next paintGL
 * uploads and then clears. Each paint then blits the whole texture into the viewport's picture
 * rectangle over a black clear. Without OpenGL support, the probe is default-constructed, no
 * widget is made and change reports do nothing.
 */
#include "platform/desktop/GlPicture.h"

#include "platform/desktop/DrawingArea.h"

#if defined(VARNEL_HAVE_OPENGL)
#include <QOffscreenSurface>
#include <QOpenGLContext>
#include <QOpenGLExtraFunctions>
#include <QOpenGLFramebufferObject>
#include <QOpenGLWidget>
#endif

namespace varnel {

#if defined(VARNEL_HAVE_OPENGL)

GlProbe probeOpenGl()
{
    GlProbe probe;
    QOpenGLContext context;
    // An OpenGL ES context is refused, like a failed one, and the probe comes back as it was
    // default-constructed.
    if (!context.create() || context.isOpenGLES()) return probe;
    QOffscreenSurface surface;
    surface.setFormat(context.format());
    surface.create();
    // The offscreen surface lets the context be made current without any window; it takes the
    // context's own format so the two match.
    if (!surface.isValid() || !context.makeCurrent(&surface)) return probe;
    if (const auto* name = reinterpret_cast<const char*>(context.functions()->glGetString(GL_RENDERER)))
        probe.renderer = name;
    // The picture is blitted between framebuffers (OpenGL 3.0 or the blit extension).
    probe.usable = QOpenGLFramebufferObject::hasOpenGLFramebufferBlit();
    // Released before the context and surface go out of scope at the end of the function.
    context.doneCurrent();
    return probe;
}

namespace {

class GlPicture : public QOpenGLWidget {
public:
    explicit GlPicture(DrawingArea& area) : QOpenGLWidget(&area), area_(area)
    {
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setFocusPolicy(Qt::NoFocus);
    }
    // If initializeGL never ran, texture_ is still 0 and there is nothing to free; the context has
    // to be current for the delete calls.
    ~GlPicture() override
    {
        if (!texture_ || !context()) return;
        makeCurrent();
        auto* f = context()->extraFunctions();
        f->glDeleteFramebuffers(1, &readFramebuffer_);
        f->glDeleteTextures(1, &texture_);
        doneCurrent();
    }

    // Changes build up as one bounding rectangle, clipped to the picture. For example, a stale
    // (0,0,10,10) followed by a change (20,0,5,5) becomes (0,0,25,10), so the untouched gap
    // between them is uploaded too.
    void changed(const QRect& rect) { stale_ |= rect & QRect(0, 0, kPictureWidth, kPictureHeight); }

protected:
    // Storage is allocated with no pixels and attached to readFramebuffer_ so the blit can read
    // from it. Qt's own framebuffer is bound again afterwards. The whole picture is marked stale,
    // so the first paint fills the texture.
    void initializeGL() override
    {
        auto* f = context()->extraFunctions();
        f->glGenTextures(1, &texture_);
        f->glBindTexture(GL_TEXTURE_2D, texture_);
        // Texture filtering never takes part, because the blit reads the texture; the blit's own
        // filter argument decides smooth or sharp.
        f->glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
        f->glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
        f->glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, kPictureWidth, kPictureHeight, 0, GL_BGRA, GL_UNSIGNED_BYTE,
                        nullptr);
        f->glGenFramebuffers(1, &readFramebuffer_);
        f->glBindFramebuffer(GL_FRAMEBUFFER, readFramebuffer_);
        f->glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, texture_, 0);
        f->glBindFramebuffer(GL_FRAMEBUFFER, defaultFramebufferObject());
        stale_ = QRect(0, 0, kPictureWidth, kPictureHeight);
    }

    void paintGL() override
    {
        auto* f = context()->extraFunctions();
        // The back image with any pending cross-fade blended in; painting starts here.
        const QImage& back = area_.pictureForPaint();
        if (!stale_.isEmpty()) {
            // RGB32 is B, G, R, X in memory: uploaded as it is, no conversion.
            f->glBindTexture(GL_TEXTURE_2D, texture_);
            // The row length is given in pixels (bytesPerLine / 4), so a sub-rectangle steps over
            // whole image rows, padding included; it is reset to 0 afterwards for later uploads.
            f->glPixelStorei(GL_UNPACK_ROW_LENGTH, static_cast<GLint>(back.bytesPerLine() / 4));
            // The source pointer is the stale rectangle's top-left pixel, 4 bytes per pixel.
            f->glTexSubImage2D(GL_TEXTURE_2D, 0, stale_.x(), stale_.y(), stale_.width(), stale_.height(), GL_BGRA,
                               GL_UNSIGNED_BYTE, back.constScanLine(stale_.y()) + stale_.x() * 4);
            f->glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
            stale_ = QRect();
        }
        const Viewport v = area_.viewport();
        // At exactly the picture's size, nearest is used whatever the scaling setting, so a 1:1
        // picture is never blurred.
        const bool scaled = v.picture.width != kPictureWidth || v.picture.height != kPictureHeight;
        const bool smooth = scaled && area_.scaling() != DrawingArea::Scaling::Nearest;
        f->glBindFramebuffer(GL_DRAW_FRAMEBUFFER, defaultFramebufferObject());
        // The scissor test is off so the clear covers the whole widget, leaving black bars around
        // the picture.
        f->glDisable(GL_SCISSOR_TEST);
        f->glClearColor(0, 0, 0, 1);
        f->glClear(GL_COLOR_BUFFER_BIT);
        f->glBindFramebuffer(GL_READ_FRAMEBUFFER, readFramebuffer_);
        // Row 0 of the texture is the picture's top row; the framebuffer counts up
        // from the bottom, so the blit turns it over.
        const int top = v.height - v.picture.y;
        // Example: widget height 600, picture at y 60 with height 480 gives top 540, so the rows
        // land from 540 down to 60, upside down as the framebuffer needs.
        f->glBlitFramebuffer(0, 0, kPictureWidth, kPictureHeight, v.picture.x, top, v.picture.x + v.picture.width,
                             top - v.picture.height, GL_COLOR_BUFFER_BIT, smooth ? GL_LINEAR : GL_NEAREST);
        // Ends with Qt's framebuffer bound for both reading and drawing.
        f->glBindFramebuffer(GL_FRAMEBUFFER, defaultFramebufferObject());
    }

private:
    DrawingArea& area_;
    GLuint texture_ = 0;
    GLuint readFramebuffer_ = 0;
    QRect stale_;
};

}  // namespace

// The widget is parented to the drawing area, which owns and deletes it.
QWidget* makeGlPicture(DrawingArea& area)
{
    return new GlPicture(area);
}

void glPictureChanged(QWidget* glPicture, const QRect& changed)
{
    // The pointer must be one returned by makeGlPicture; the cast does not check it.
    static_cast<GlPicture*>(glPicture)->changed(changed);
}

#else

// With OpenGL absent, callers must treat the null widget as no GPU picture.
GlProbe probeOpenGl()
{
    return {};
}

QWidget* makeGlPicture(DrawingArea&)
{
    return nullptr;
}

void glPictureChanged(QWidget*, const QRect&) {}

#endif

}  // namespace varnel
