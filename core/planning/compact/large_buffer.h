// Memory for a planner's compact copy of the table: up to hundreds of MiB, made and
// freed within one call, in huge pages where it can (large_memory.h).
#pragma once

#include <cstddef>
#include <cstdlib>
#include <memory>

#include "memory/large_memory.h"

namespace zelvane {

template <class T>
class LargeBuffer {
public:
    LargeBuffer() = default;

    // An empty buffer when the memory cannot be had: the caller then goes without.
    // Pages that are never written cost no memory.
    static LargeBuffer allocate(std::size_t count) {
        LargeBuffer buffer;
        if (count > 0) {
            buffer.memory_.reset(static_cast<T*>(allocate_large(count * sizeof(T))));
        }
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
