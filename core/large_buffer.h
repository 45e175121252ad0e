// Memory for a planner's compact copy of the table: up to hundreds of MiB, made and
// freed within one call. The C library keeps memory it took for a call of up to a
// few tens of MiB and hands it to the next call; memory fresh from the system costs
// a page fault per page on first touch, far fewer of them in huge pages, so a large
// buffer asks for huge pages over the whole 2 MiB pages it spans.
#pragma once

#include <cstddef>
#include <cstdint>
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
        LargeBuffer buffer;
        const std::size_t bytes = count * sizeof(T);
        if (bytes == 0) {
            return buffer;
        }
        void* memory = std::malloc(bytes);
#if defined(__linux__) && defined(MADV_HUGEPAGE)
        constexpr std::uintptr_t huge_page = std::uintptr_t{2} << 20;
        const auto start = reinterpret_cast<std::uintptr_t>(memory);
        const std::uintptr_t first = (start + huge_page - 1) / huge_page * huge_page;
        const std::uintptr_t last = (start + bytes) / huge_page * huge_page;
        if (memory != nullptr && first < last) {
            madvise(reinterpret_cast<void*>(first), last - first, MADV_HUGEPAGE);  // a hint
        }
#endif
        buffer.memory_.reset(static_cast<T*>(memory));
        return buffer;
    }

    explicit operator bool() const { return memory_ != nullptr; }
    T* data() { return memory_.get(); }
    const T* data() const { return memory_.get(); }
    void reset() { memory_.reset(); }

private:
    struct Free {
        void operator()(T* memory) const { std::free(memory); }
    };
    std::unique_ptr<T, Free> memory_;
};

}  // namespace zelvane
