// The test binaries refuse any single allocation above 1 GiB with std::bad_alloc.
// A size taken from the caller without checking it against the data the caller
// gave then fails its test at once instead of exhausting the machine's memory.
//
// Every form of new and delete that a sanitizer runtime would otherwise supply is
// replaced, so that each allocation is freed by its own kind of deallocation.
#include <cstddef>
#include <cstdlib>
#include <new>

namespace {

constexpr std::size_t largest_allocation = std::size_t{1} << 30;

void* allocate(std::size_t size) noexcept {
    return size > largest_allocation ? nullptr : std::malloc(size == 0 ? 1 : size);
}

void* allocate_or_throw(std::size_t size) {
    if (void* memory = allocate(size)) {
        return memory;
    }
    throw std::bad_alloc();
}

}  // namespace

void* operator new(std::size_t size) {
    return allocate_or_throw(size);
}
void* operator new[](std::size_t size) {
    return allocate_or_throw(size);
}
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
    return allocate(size);
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
    return allocate(size);
}

void operator delete(void* memory) noexcept {
    std::free(memory);
}
void operator delete[](void* memory) noexcept {
    std::free(memory);
}
void operator delete(void* memory, std::size_t) noexcept {
    std::free(memory);
}
void operator delete[](void* memory, std::size_t) noexcept {
    std::free(memory);
}
void operator delete(void* memory, const std::nothrow_t&) noexcept {
    std::free(memory);
}
void operator delete[](void* memory, const std::nothrow_t&) noexcept {
    std::free(memory);
}
