/*
 * Chooses where an arrow key sends the pointer among screen rectangles by comparing their centres,
 * then moves the pointer there. arrowStep scores each target against the arrow direction and falls
 * back to the nearest target when starting off every target; pointAt then places the pointer on
 * the chosen one.
 */
#include "engine/ArrowStep.h"

#include <cstdint>
#include <cstdlib>
#include <limits>

#include "engine/Engine.h"

namespace varnel {

namespace {

int centreX(const Rect& r) { return r.x + r.width / 2; }
int centreY(const Rect& r) { return r.y + r.height / 2; }

}  // namespace

int targetAt(std::span<const Rect> targets, int x, int y)
{
    for (size_t i = 0; i < targets.size(); ++i)
        if (targets[i].contains(x, y)) return static_cast<int>(i);
    return -1;
}

int arrowStep(std::span<const Rect> targets, int current, int x, int y, Key key)
{
    int ux = 0, uy = 0;
    switch (key) {
    case Key::Left: ux = -1; break;
    case Key::Right: ux = 1; break;
    case Key::Up: uy = -1; break;
    case Key::Down: uy = 1; break;
    default: return current;
    }
    // An index past the end of the list counts as no target, so the move starts from the pointer.
    if (current >= static_cast<int>(targets.size())) current = -1;
    const int fromX = current >= 0 ? centreX(targets[static_cast<size_t>(current)]) : x;
    const int fromY = current >= 0 ? centreY(targets[static_cast<size_t>(current)]) : y;
    int best = -1, nearest = -1;
    int64_t bestScore = std::numeric_limits<int64_t>::max(), nearestScore = bestScore;
    for (size_t i = 0; i < targets.size(); ++i) {
        if (static_cast<int>(i) == current || targets[i].width <= 0 || targets[i].height <= 0) continue;
        const int64_t dx = static_cast<int64_t>(centreX(targets[i])) - fromX;
        const int64_t dy = static_cast<int64_t>(centreY(targets[i])) - fromY;
        // along is the distance ahead, across the distance sideways; Right from (100, 100) to a
        // centre at (160, 130) gives along 60 and across 30, passes 30 ≤ 120 and scores 120.
        const int64_t along = dx * ux + dy * uy;
        const int64_t across = std::llabs(dx * uy - dy * ux);
        // Only what lies that way counts: within about 63 degrees of the arrow, so Left on
        // the first item of a row does not jump to a button far below it.
        if (along > 0 && across <= 2 * along && along + 2 * across < bestScore) {
            bestScore = along + 2 * across;
            best = static_cast<int>(i);
        }
        // Manhattan distance in any direction; it is used only when no target is current.
        if (std::llabs(dx) + std::llabs(dy) < nearestScore) {
            nearestScore = std::llabs(dx) + std::llabs(dy);
            nearest = static_cast<int>(i);
        }
    }
    if (best >= 0) return best;
    return current >= 0 ? current : nearest;
}

void pointAt(Engine& e, const Rect& target)
{
    const int x = centreX(target), y = centreY(target);
    e.platform.setPointerPosition(x, y);
    e.state.mouse = {x, y};
}

}  // namespace varnel
