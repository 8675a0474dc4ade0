/*
 * Shrinks a scene into a packed 3-byte-per-pixel buffer by box averaging. Each output pixel sums
 * the source pixels of its block and divides by their count. Block edges come from integer
 * division, so neighbouring blocks meet without gaps.
 */
#include "graphics/Thumbnail.h"

#include <algorithm>

namespace varnel {

void makeThumbnail(const Surface& scene, int width, int height, std::span<uint8_t> out)
{
    std::fill(out.begin(), out.end(), 0);
    // The buffer is zeroed first, so each early return leaves it black.
    if (scene.empty() || width <= 0 || height <= 0 || out.size() < static_cast<size_t>(width * height * 3)) return;
    for (int ty = 0; ty < height; ++ty) {
        const int y0 = ty * scene.height / height;
        // The max keeps a block at least one row high when the thumbnail has more rows than the
        // scene: 300 scene rows to 600 gives y0 = 0, y1 = 1 at ty = 1.
        const int y1 = std::max(y0 + 1, (ty + 1) * scene.height / height);
        for (int tx = 0; tx < width; ++tx) {
            const int x0 = tx * scene.width / width;
            const int x1 = std::max(x0 + 1, (tx + 1) * scene.width / width);
            uint32_t sum[3] = {0, 0, 0};
            for (int y = y0; y < y1; ++y) {
                const uint8_t* p = scene.at(x0, y);
                for (int x = x0; x < x1; ++x, p += 3) {
                    sum[0] += p[0];
                    sum[1] += p[1];
                    sum[2] += p[2];
                }
            }
            const auto count = static_cast<uint32_t>((y1 - y0) * (x1 - x0));
            uint8_t* o =
                out.data() + (static_cast<size_t>(ty) * static_cast<size_t>(width) + static_cast<size_t>(tx)) * 3;
            for (int c = 0; c < 3; ++c) o[c] = static_cast<uint8_t>(sum[c] / count);
        }
    }
}

}  // namespace varnel
