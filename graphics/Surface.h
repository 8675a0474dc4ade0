#pragma once
// A 24-bit off-screen picture: blue, green, red bytes, rows top down, each row
// padded to a multiple of 4 bytes. Every picture the engine composes, and every
// frame it presents, lives in one of these.

#include <cstddef>
#include <cstdint>
#include <new>
#include <vector>

namespace varnel {

// Storage for pixel bytes that the kernel hands out already zero. Most surfaces are
// created black at start-up and many are never drawn (wipe masks, the novel layout,
// unused sprite slots); clearing them with memset would make every page resident.
// Large blocks come straight from mmap, small ones from calloc; elements are created
// without a store, so a fresh buffer stays untouched until something draws on it.
namespace pixel_storage {
void* allocate(size_t bytes);
void release(void* p, size_t bytes) noexcept;
}  // namespace pixel_storage

template <class T>
struct ZeroPageAllocator {
    using value_type = T;
    ZeroPageAllocator() = default;
    template <class U>
    ZeroPageAllocator(const ZeroPageAllocator<U>&) noexcept
    {
    }
    T* allocate(size_t n) { return static_cast<T*>(pixel_storage::allocate(n * sizeof(T))); }
    void deallocate(T* p, size_t n) noexcept { pixel_storage::release(p, n * sizeof(T)); }
    // Value-initialisation without a store: the memory is zero already when fresh. Only
    // growth into a fresh buffer relies on this (Surface::resize allocates anew).
    template <class U>
    void construct(U* p) noexcept
    {
        ::new (static_cast<void*>(p)) U;
    }
    template <class U, class... Args>
    void construct(U* p, Args&&... args)
    {
        ::new (static_cast<void*>(p)) U(static_cast<Args&&>(args)...);
    }
    friend bool operator==(const ZeroPageAllocator&, const ZeroPageAllocator&) { return true; }
};

using PixelBytes = std::vector<uint8_t, ZeroPageAllocator<uint8_t>>;

struct Rect {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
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
