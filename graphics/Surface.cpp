#include "graphics/Surface.h"
#include "graphics/PixelStorage.h"

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <new>
#include <utility>
#include <vector>

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define VARNEL_ADDRESS_SANITIZER 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__)
#define VARNEL_ADDRESS_SANITIZER 1
#endif
#ifdef VARNEL_ADDRESS_SANITIZER
#include <sanitizer/asan_interface.h>
#endif

namespace varnel::pixel_storage {

namespace {

// From this size on a block gets its own mapping: its pages stay unbacked until the
// first store, and returning it gives the memory back to the system at once. Smaller
// blocks (glyphs, icons, name plates) come from calloc. Under the address sanitizer
// every block comes from calloc, whose large blocks are mapped there as well and
// stay untouched, but carry the sanitizer's guard bytes, so a store past the end of a
// large picture is reported like one past a small one.
#ifdef VARNEL_ADDRESS_SANITIZER
constexpr bool kMapLargeBlocks = false;
#else
constexpr bool kMapLargeBlocks = true;
#endif
constexpr size_t kMappedFrom = 64 * 1024;

bool mapped(size_t capacity) { return kMapLargeBlocks && capacity >= kMappedFrom; }

void* fresh(size_t bytes)
{
    if (mapped(bytes)) {
        void* p = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (p == MAP_FAILED) throw std::bad_alloc();
        return p;
    }
    void* p = std::calloc(bytes ? bytes : 1, 1);
    if (!p) throw std::bad_alloc();
    return p;
}

void giveBack(void* p, size_t bytes) noexcept
{
    if (mapped(bytes))
        munmap(p, bytes);
    else
        std::free(p);
}

// Large blocks released while keeping is on, most recent last. The list's room is
// reserved when keeping is switched on, so taking and returning blocks never
// allocates.
struct Kept {
    std::mutex lock;
    std::vector<std::pair<void*, size_t>> blocks;
    std::atomic<size_t> limit{0};
};

// Never destroyed: blocks kept at exit are still held, not lost (a leak check at
// exit runs after static destructors).
Kept& kept()
{
    static Kept& k = *new Kept;
    return k;
}

void poison(void* p, size_t bytes) noexcept
{
#ifdef VARNEL_ADDRESS_SANITIZER
    ASAN_POISON_MEMORY_REGION(p, bytes);
#else
    (void)p;
    (void)bytes;
#endif
}

void unpoison(void* p, size_t bytes) noexcept
{
#ifdef VARNEL_ADDRESS_SANITIZER
    ASAN_UNPOISON_MEMORY_REGION(p, bytes);
#else
    (void)p;
    (void)bytes;
#endif
}

}  // namespace

void* allocate(size_t bytes)
{
    Kept& k = kept();
    if (bytes >= kMappedFrom && k.limit.load(std::memory_order_relaxed) != 0) {
        void* p = nullptr;
        {
            std::lock_guard<std::mutex> hold(k.lock);
            for (size_t i = k.blocks.size(); i-- > 0;)
                if (k.blocks[i].second == bytes) {
                    p = k.blocks[i].first;
                    k.blocks.erase(k.blocks.begin() + static_cast<std::ptrdiff_t>(i));
                    break;
                }
        }
        if (p) {
            // A kept block is resident already: clearing it is cheaper than the page
            // faults of a fresh one.
            unpoison(p, bytes);
            std::memset(p, 0, bytes);
            return p;
        }
    }
    return fresh(bytes);
}

void release(void* p, size_t bytes) noexcept
{
    if (!p) return;
    Kept& k = kept();
    if (bytes >= kMappedFrom && k.limit.load(std::memory_order_relaxed) != 0) {
        std::pair<void*, size_t> oldest{nullptr, 0};
        {
            std::lock_guard<std::mutex> hold(k.lock);
            const size_t limit = k.limit.load(std::memory_order_relaxed);
            if (limit != 0) {
                if (k.blocks.size() >= limit) {
                    oldest = k.blocks.front();
                    k.blocks.erase(k.blocks.begin());
                }
                // Whatever still holds a pointer into a kept block is caught using it.
                poison(p, bytes);
                k.blocks.emplace_back(p, bytes);
                p = nullptr;
            }
        }
        if (oldest.first) {
            unpoison(oldest.first, oldest.second);
            giveBack(oldest.first, oldest.second);
        }
        if (!p) return;
    }
    giveBack(p, bytes);
}

void copyChangedPages(void* to, const void* from, size_t bytes) noexcept
{
    // Pages of 4 KB at the least: where the system's are larger, a page is still only
    // written when one of its 4 KB parts changes.
    constexpr uintptr_t kPage = 4096;
    auto* out = static_cast<uint8_t*>(to);
    const auto* in = static_cast<const uint8_t*>(from);
    for (size_t done = 0; done < bytes;) {
        const uintptr_t address = reinterpret_cast<uintptr_t>(out + done);
        const size_t chunk = std::min<size_t>(kPage - (address & (kPage - 1)), bytes - done);
        if (std::memcmp(out + done, in + done, chunk) != 0) std::memcpy(out + done, in + done, chunk);
        done += chunk;
    }
}

void keepReleased(size_t blocks)
{
    Kept& k = kept();
    std::vector<std::pair<void*, size_t>> dropped;
    {
        std::lock_guard<std::mutex> hold(k.lock);
        if (k.blocks.capacity() < blocks) k.blocks.reserve(blocks);
        while (k.blocks.size() > blocks) {
            dropped.push_back(k.blocks.front());
            k.blocks.erase(k.blocks.begin());
        }
        k.limit.store(blocks, std::memory_order_relaxed);
    }
    for (auto [p, bytes] : dropped) {
        unpoison(p, bytes);
        giveBack(p, bytes);
    }
}

namespace {

void giveBackOrWrite(char* at, size_t bytes) noexcept
{
    if (madvise(at, bytes, MADV_DONTNEED) != 0) std::memset(at, 0, bytes);
}

// Clears whole pages, writing the resident ones and giving back the rest. For a
// process that keeps its blocks (see keepReleased): a page drawn on in one run is
// mostly drawn on again in the next, and writing it costs far less than the faults
// that bring a page given back into use again (a read maps the zero page, the first
// write then copies it). Pages not in memory are given back rather than assumed
// zero: one swapped out may hold anything.
void clearKeepingResident(char* whole, size_t length, size_t page) noexcept
{
    unsigned char resident[256];
    const size_t pages = length / page;
    for (size_t done = 0; done < pages;) {
        const size_t n = std::min(pages - done, sizeof resident);
        char* const at = whole + done * page;
        if (mincore(at, n * page, resident) != 0) {
            giveBackOrWrite(at, (pages - done) * page);
            return;
        }
        for (size_t i = 0; i < n;) {
            const bool in = (resident[i] & 1) != 0;
            size_t j = i + 1;
            while (j < n && ((resident[j] & 1) != 0) == in) ++j;
            if (in)
                std::memset(at + i * page, 0, (j - i) * page);
            else
                giveBackOrWrite(at + i * page, (j - i) * page);
            i = j;
        }
        done += n;
    }
}

}  // namespace

void zero(void* p, size_t bytes, size_t capacity) noexcept
{
    if (!p || bytes == 0) return;
    // The whole pages inside a large block go back to the kernel, the bytes before
    // and after them are written. Any private anonymous memory may be given back so,
    // the sanitizer's large blocks too.
    if (capacity >= kMappedFrom) {
        static const size_t page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
        char* const start = static_cast<char*>(p);
        const uintptr_t first = (reinterpret_cast<uintptr_t>(start) + page - 1) / page * page;
        const uintptr_t end = (reinterpret_cast<uintptr_t>(start) + bytes) / page * page;
        if (end > first) {
            char* const whole = reinterpret_cast<char*>(first);
            const bool keeping = kept().limit.load(std::memory_order_relaxed) != 0;
            if (keeping) clearKeepingResident(whole, end - first, page);
            if (keeping || madvise(whole, end - first, MADV_DONTNEED) == 0) {
                std::memset(start, 0, static_cast<size_t>(whole - start));
                std::memset(whole + (end - first), 0, bytes - static_cast<size_t>(whole - start) - (end - first));
                return;
            }
        }
    }
    std::memset(p, 0, bytes);
}

}  // namespace varnel::pixel_storage
