#pragma once
// Smooth (bilinear) enlargement of the 800 x 600 picture for a window or a
// screen larger than it. Qt's smooth painting samples four picture pixels for
// every window pixel; enlarging row by row instead blends each picture row
// across once, and every window row is then a blend of two such rows, which the
// compiler turns into vector instructions. On a 4K screen the picture is
// enlarged 3.6 times, so most window rows reuse rows already blended across.
// It writes straight into the window's backing store where it can, which spares
// a copy of a picture that may be 25 MB.

#include <QImage>
#include <QRect>

#include <cstdint>
#include <vector>

namespace varnel {

class PictureScaler {
public:
    // Writes `area` of `source` enlarged to `size` (clipped to it) at `at`, the
    // place of the area's top-left pixel, rows `bytesPerLine` apart. `source` is
    // Format_RGB32 and so is what is written. Each pixel takes the picture pixels
    // around the point its centre maps to, weighted by distance (in 1/256 steps);
    // the outermost rows and columns repeat the picture's edge. The result of a
    // pixel never depends on `area`, so a picture can be enlarged in parts.
    void scale(const QImage& source, QSize size, const QRect& area, uchar* at, qsizetype bytesPerLine);
    // The same into `out`, which has the enlarged size, at the place of `area`.
    void scale(const QImage& source, QImage& out, const QRect& area);

private:
    struct Taps {
        std::vector<int> first;        // the first of the two picture pixels weighed
        std::vector<uint32_t> weight;  // of the second (first + 1), 0..256
        std::vector<uint16_t> pair;    // 256 - weight four times, then weight four times
    };
    static void prepareTaps(Taps& taps, int from, int to);
    void horizontal(const QImage& source, int sourceRow, int left, int right, uint32_t* row) const;
    void prepare(const QImage& source, QSize size);

    int sourceWidth_ = 0;
    int sourceHeight_ = 0;
    int width_ = 0;
    int height_ = 0;
    Taps columns_;
    Taps rows_;
    // Two picture rows blended across, for the current window rows.
    std::vector<uint32_t> upper_;
    std::vector<uint32_t> lower_;
};

}  // namespace varnel
