#include "graphics/Surface.h"
#include "graphics/PixelStorage.h"

#include <sys/mman.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <new>

namespace varnel::pixel_storage {

namespace {

// From this size on a block gets its own mapping: its pages stay unbacked until the
// first store, and returning it gives the memory back to the system at once. Smaller
// blocks (glyphs, icons, name plates) come from calloc.
constexpr size_t kMappedFrom = 64 * 1024;

}  // namespace

void* allocate(size_t bytes)
{
    if (bytes >= kMappedFrom) {
        void* p = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (p == MAP_FAILED) throw std::bad_alloc();
        return p;
    }
    void* p = std::calloc(bytes ? bytes : 1, 1);
    if (!p) throw std::bad_alloc();
    return p;
}

void release(void* p, size_t bytes) noexcept
{
    if (!p) return;
    if (bytes >= kMappedFrom)
        munmap(p, bytes);
    else
        std::free(p);
}

void zero(void* p, size_t bytes, size_t capacity) noexcept
{
    if (!p || bytes == 0) return;
    if (capacity >= kMappedFrom) {
        static const size_t page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
        const size_t whole = bytes / page * page;
        if (whole != 0 && madvise(p, whole, MADV_DONTNEED) == 0) {
            std::memset(static_cast<char*>(p) + whole, 0, bytes - whole);
            return;
        }
    }
    std::memset(p, 0, bytes);
}

}  // namespace varnel::pixel_storage
