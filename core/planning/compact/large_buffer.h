// Memory for a planner's compact copy of the table: up to hundreds of MiB, made and
// freed within one call. Fresh memory costs a page fault per page on first touch; in
// 2 MiB pages instead of 4 KiB ones a large copy costs a few sweeps less, so a large
// buffer asks the system for huge pages where it can.
#pragma once

#include <cstddef>
#include <cstdlib>
#include <memory>

#if defined(__linux__)
#include <sys/mman.h>
#endif

namespace zelvane {

template <class T>
class LargeBuffer {
public:
    LargeBuffer() = default;

    // An empty buffer when the memory cannot be had: the caller then goes without.
    // Pages that are never written cost no memory.
    static LargeBuffer allocate(std::size_t count) {
        // A small buffer comes from the heap, which keeps it for the next call; a
        // large one straight from the system, whose fresh pages fault on first touch,
        // far fewer times in huge pages. Rounding to a huge page adds at most 2 MiB.
        constexpr std::size_t huge_page = std::size_t{2} << 20;
        constexpr std::size_t smallest_in_huge_pages = std::size_t{256} << 10;
        LargeBuffer buffer;
        const std::size_t bytes = count * sizeof(T);
        if (bytes == 0) {
            return buffer;
        }
        void* memory = nullptr;
        if (bytes < smallest_in_huge_pages) {
            memory = std::malloc(bytes);
        } else {
            const std::size_t rounded = (bytes + huge_page - 1) / huge_page * huge_page;
            memory = std::aligned_alloc(huge_page, rounded);
#if defined(__linux__) && defined(MADV_HUGEPAGE)
            if (memory != nullptr) {
                madvise(memory, rounded, MADV_HUGEPAGE);  // a hint: without it, 4 KiB pages
            }
#endif
        }
        buffer.memory_.reset(static_cast<T*>(memory));
        return buffer;
    }

    explicit operator bool() const { return memory_ != nullptr; }
    T* data() { return memory_.get(); }
    const T* data() const { return memory_.get(); }

private:
    struct Free {
        void operator()(T* memory) const { std::free(memory); }
    };
    std::unique_ptr<T, Free> memory_;
};

}  // namespace zelvane
