#pragma once
// Clearing pixel storage without writing it where the system allows (see Surface.h
// for where the storage comes from).

#include <cstddef>

namespace varnel::pixel_storage {

// Sets the first `bytes` bytes of a block from allocate() of `capacity` bytes to zero.
// A mapped block gives its whole pages back to the kernel, which hands them out zero
// again on the next touch: a picture that is cleared often but drawn on seldom (most
// of the screen-sized ones) then costs nothing, where a memset would write, and keep
// resident, every page of it. While released blocks are kept (keepReleased), the
// pages in memory are written instead and stay.
void zero(void* p, size_t bytes, size_t capacity) noexcept;

}  // namespace varnel::pixel_storage
