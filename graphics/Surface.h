#pragma once
// A 24-bit off-screen picture: blue, green, red bytes, rows top down, each row
// padded to a multiple of 4 bytes. Every picture the engine composes, and every
// frame it presents, lives in one of these.

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace varnel {

// Storage for pixel bytes that the kernel hands out already zero. Most surfaces are
// created black at start-up and many are never drawn (wipe masks, the novel layout,
// unused sprite slots); clearing them with memset would make every page resident.
// Large blocks come straight from mmap, small ones from calloc, so a fresh buffer
// stays untouched until something draws on it.
namespace pixel_storage {
void* allocate(size_t bytes);
void release(void* p, size_t bytes) noexcept;
// Keeps up to `blocks` released large blocks (64 KB and more) for the next requests of
// the same size, handed out cleared. For a
// process that builds the same pictures over and over (a fuzzer restarting the
// engine for every input), where page faults on fresh blocks would cost more than
// the clearing. 0, the default, gives every block back at once. Under the address
// sanitizer a kept block is poisoned until it is handed out again.
void keepReleased(size_t blocks);
}  // namespace pixel_storage

// An owning run of pixel bytes. Fresh storage comes from pixel_storage, so a new
// buffer is zero without a store; copies, growth and comparisons are single block
// operations (memcpy, memset, memcmp) rather than a loop over elements, which keeps
// surface churn cheap even in instrumented builds.
class PixelBytes {
public:
    using value_type = uint8_t;
    using size_type = size_t;
    using iterator = uint8_t*;
    using const_iterator = const uint8_t*;
    using reference = uint8_t&;
    using const_reference = const uint8_t&;

    PixelBytes() noexcept = default;
    explicit PixelBytes(size_t n) { resize(n); }
    PixelBytes(const PixelBytes& other)
    {
        if (other.size_ == 0)
            return;
        data_ = static_cast<uint8_t*>(pixel_storage::allocate(other.size_));
        capacity_ = other.size_;
        size_ = other.size_;
        std::memcpy(data_, other.data_, size_);
    }
    PixelBytes(PixelBytes&& other) noexcept { swap(other); }
    PixelBytes& operator=(const PixelBytes& other)
    {
        if (this != &other) {
            if (other.size_ <= capacity_) {
                if (other.size_ != 0)
                    std::memcpy(data_, other.data_, other.size_);
                size_ = other.size_;
            } else {
                PixelBytes copy(other);
                swap(copy);
            }
        }
        return *this;
    }
    PixelBytes& operator=(PixelBytes&& other) noexcept
    {
        PixelBytes taken(static_cast<PixelBytes&&>(other));
        swap(taken);
        return *this;
    }
    ~PixelBytes() { pixel_storage::release(data_, capacity_); }

    void swap(PixelBytes& other) noexcept
    {
        uint8_t* d = data_;
        data_ = other.data_;
        other.data_ = d;
        size_t n = size_;
        size_ = other.size_;
        other.size_ = n;
        n = capacity_;
        capacity_ = other.capacity_;
        other.capacity_ = n;
    }
    friend void swap(PixelBytes& a, PixelBytes& b) noexcept { a.swap(b); }

    // Keeps the contents up to the new size; added bytes are zero. Growth past the
    // capacity takes a fresh (already zero) block of exactly the new size, so only the
    // kept bytes are written; shrinking keeps the block.
    void resize(size_t n)
    {
        if (n > capacity_) {
            auto* fresh = static_cast<uint8_t*>(pixel_storage::allocate(n));
            if (size_ != 0)
                std::memcpy(fresh, data_, size_);
            pixel_storage::release(data_, capacity_);
            data_ = fresh;
            capacity_ = n;
        } else if (n > size_) {
            std::memset(data_ + size_, 0, n - size_);
        }
        size_ = n;
    }
    void clear() noexcept { size_ = 0; }

    size_t size() const noexcept { return size_; }
    size_t capacity() const noexcept { return capacity_; }
    bool empty() const noexcept { return size_ == 0; }
    uint8_t* data() noexcept { return data_; }
    const uint8_t* data() const noexcept { return data_; }
    iterator begin() noexcept { return data_; }
    iterator end() noexcept { return data_ + size_; }
    const_iterator begin() const noexcept { return data_; }
    const_iterator end() const noexcept { return data_ + size_; }
    const_iterator cbegin() const noexcept { return data_; }
    const_iterator cend() const noexcept { return data_ + size_; }
    uint8_t& operator[](size_t i) noexcept { return data_[i]; }
    const uint8_t& operator[](size_t i) const noexcept { return data_[i]; }

    friend bool operator==(const PixelBytes& a, const PixelBytes& b) noexcept
    {
        return a.size_ == b.size_ && (a.size_ == 0 || std::memcmp(a.data_, b.data_, a.size_) == 0);
    }

private:
    uint8_t* data_ = nullptr;
    size_t size_ = 0;
    size_t capacity_ = 0;
};

// Which edges of a rectangle hold the points on them: the left and top edges always
// do; the right and bottom ones only where a screen's hit areas are given by their
// last pixel (x + width is still inside).
enum class RectEdges { RightBottomOut, RightBottomIn };

struct Rect {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;

    // Whether (px, py) lies in the rectangle. A rectangle of no width or height, or a
    // negative one, holds no point, whatever its edge rule. The far edge is worked out
    // in 64 bits: a corner near the end of the int range must not wrap round to a
    // rectangle that holds the whole screen.
    bool contains(int px, int py, RectEdges edges = RectEdges::RightBottomOut) const
    {
        const int64_t far = edges == RectEdges::RightBottomIn ? 1 : 0;
        return width > 0 && height > 0 && px >= x && py >= y &&
               px < static_cast<int64_t>(x) + width + far && py < static_cast<int64_t>(y) + height + far;
    }
};

struct Surface {
    int width = 0;
    int height = 0;
    int stride = 0;  // bytes per row, a multiple of 4
    PixelBytes pixels;

    Surface() = default;
    Surface(int w, int h) { resize(w, h); }

    static int strideFor(int w) { return (w * 3 + 3) & ~3; }

    // Reallocates to w x h and clears to black. The new buffer is fresh zero memory,
    // so the black costs no writes.
    void resize(int w, int h)
    {
        width = w > 0 ? w : 0;
        height = h > 0 ? h : 0;
        stride = strideFor(width);
        PixelBytes fresh;
        fresh.resize(static_cast<size_t>(stride) * static_cast<size_t>(height));
        pixels.swap(fresh);
    }

    bool empty() const { return width == 0 || height == 0; }
    uint8_t* row(int y) { return pixels.data() + static_cast<size_t>(y) * static_cast<size_t>(stride); }
    const uint8_t* row(int y) const { return pixels.data() + static_cast<size_t>(y) * static_cast<size_t>(stride); }
    uint8_t* at(int x, int y) { return row(y) + x * 3; }
    const uint8_t* at(int x, int y) const { return row(y) + x * 3; }
};

}  // namespace varnel
