// Memory of many MiB: a planner's compact copy, or a finite horizon's results. Fresh
// memory costs a page fault on the first touch of each page (about 11 us for 4 KiB on
// a virtual machine, as long as a sweep takes over thousands of rows); 2 MiB pages
// fault 512 times less often, so large memory is asked of the system in huge pages
// where it can.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdlib>
#include <new>
#include <vector>

#if defined(__linux__)
#include <sys/mman.h>
#endif

namespace zelvane {

// bytes of memory, to be freed with std::free; nullptr when the memory cannot be had.
// A small block comes from the heap, which keeps it for the next call; a large one
// straight from the system, rounded up to a whole huge page (at most 2 MiB more), of
// which the pages never written cost no memory.
inline void* allocate_large(std::size_t bytes) {
    constexpr std::size_t huge_page = std::size_t{2} << 20;
    constexpr std::size_t smallest_in_huge_pages = std::size_t{256} << 10;
    if (bytes < smallest_in_huge_pages) {
        return std::malloc(bytes);
    }
    const std::size_t rounded = (bytes + huge_page - 1) / huge_page * huge_page;
    void* memory = std::aligned_alloc(huge_page, rounded);
#if defined(__linux__) && defined(MADV_HUGEPAGE)
    if (memory != nullptr) {
        madvise(memory, rounded, MADV_HUGEPAGE);  // a hint: without it, 4 KiB pages
    }
#endif
    return memory;
}

// The allocator of vectors that may grow to many MiB.
template <class T>
struct LargeAllocator {
    using value_type = T;

    LargeAllocator() = default;
    template <class U>
    LargeAllocator(const LargeAllocator<U>&) {}  // NOLINT: allocators convert implicitly

    T* allocate(std::size_t count) {
        void* memory = allocate_large(std::max<std::size_t>(count * sizeof(T), 1));
        if (memory == nullptr) {
            throw std::bad_alloc();
        }
        return static_cast<T*>(memory);
    }
    void deallocate(T* memory, std::size_t) { std::free(memory); }

    friend bool operator==(const LargeAllocator&, const LargeAllocator&) { return true; }
};

template <class T>
using LargeVector = std::vector<T, LargeAllocator<T>>;

}  // namespace zelvane
