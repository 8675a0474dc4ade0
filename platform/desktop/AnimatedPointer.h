#pragma once
// Animated pointer shapes on a widget: the frames of a game's cursor files as Qt
// cursors, stepped by a timer while the shape is in use.

#include <map>
#include <memory>
#include <vector>

#include <QCursor>
#include <QTimer>

#include "data/AniCursor.h"

class QWidget;

namespace varnel {

class AnimatedPointer {
public:
    AnimatedPointer();
    // Registers the frames of `cursor` under `shape`.
    void define(int shape, const AnimatedCursor& cursor);
    bool has(int shape) const { return shapes_.count(shape) != 0; }
    // Shows `shape` on `widget` and animates it; stop() ends the animation.
    void show(QWidget* widget, int shape);
    void stop();

private:
    struct Shape {
        std::vector<QCursor> frames;
        std::vector<int> stepFrames;
        std::vector<int> stepMs;
    };
    void step();

    std::map<int, Shape> shapes_;
    QTimer timer_;
    QWidget* widget_ = nullptr;
    const Shape* current_ = nullptr;
    size_t step_ = 0;
};

}  // namespace varnel
