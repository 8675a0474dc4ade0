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

// Copies `bytes` bytes from `from` to `to` (not overlapping), writing only the memory
// pages of `to` whose bytes change. A copy of the whole screen that changes a band of
// it then leaves the other pages untouched: in a process forked from another (the route
// explorer copies a run paused at a choice) an untouched page stays shared, where a
// write costs a page copy in the kernel. A page that changes costs a comparison that
// stops at its first difference.
void copyChangedPages(void* to, const void* from, size_t bytes) noexcept;

}  // namespace varnel::pixel_storage
