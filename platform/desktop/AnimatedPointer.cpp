/*
 * Turns the RGBA frames of a game's cursor into Qt cursors, one set per shape number, and animates
 * the one shown. show points a shape at a widget and plays its first step; each step re-arms the
 * single-shot timer, cycling through stepFrames with stepMs as each step's wait.
 */
#include "platform/desktop/AnimatedPointer.h"

#include <algorithm>

#include <QImage>
#include <QPixmap>
#include <QWidget>

namespace varnel {

AnimatedPointer::AnimatedPointer()
{
    timer_.setSingleShot(true);
    QObject::connect(&timer_, &QTimer::timeout, &timer_, [this] { step(); });
}

void AnimatedPointer::define(int shape, const AnimatedCursor& cursor)
{
    Shape s;
    for (const CursorFrame& f : cursor.frames) {
        QImage image(f.rgba.data(), f.width, f.height, f.width * 4, QImage::Format_RGBA8888);
        // The image borrows the bytes: copy before they go.
        s.frames.emplace_back(QPixmap::fromImage(image.copy()), f.hotX, f.hotY);
    }
    s.stepFrames = cursor.stepFrames;
    s.stepMs = cursor.stepMs;
    if (s.frames.empty() || s.stepFrames.empty()) return;
    // Stop first when the shape being shown is replaced, since current_ points at the map entry
    // about to be overwritten.
    if (current_ && shapes_.count(shape) && current_ == &shapes_[shape]) stop();
    shapes_[shape] = std::move(s);
}

void AnimatedPointer::show(QWidget* widget, int shape)
{
    stop();
    auto it = shapes_.find(shape);
    if (it == shapes_.end() || !widget) return;
    widget_ = widget;
    current_ = &it->second;
    step_ = 0;
    step();
}

void AnimatedPointer::stop()
{
    timer_.stop();
    current_ = nullptr;
    widget_ = nullptr;
}

void AnimatedPointer::step()
{
    if (!current_ || !widget_) return;
    const size_t i = step_ % current_->stepFrames.size();
    const auto frame = static_cast<size_t>(current_->stepFrames[i]);
    if (frame < current_->frames.size()) widget_->setCursor(current_->frames[frame]);
    ++step_;
    // A single step is a still cursor and needs no timer; otherwise the wait is that step's time,
    // at least 16 ms.
    if (current_->stepFrames.size() > 1) timer_.start(std::max(current_->stepMs[i], 16));
}

}  // namespace varnel
