// The test binary refuses any single allocation above 1 GiB with std::bad_alloc.
// A size taken from the caller without checking it against the data the caller
// gave then fails its test at once instead of exhausting the machine's memory.
#include <cstddef>
#include <cstdlib>
#include <new>

namespace {

constexpr std::size_t largest_allocation = std::size_t{1} << 30;

}  // namespace

void* operator new(std::size_t size) {
    if (size > largest_allocation) {
        throw std::bad_alloc();
    }
    if (void* memory = std::malloc(size == 0 ? 1 : size)) {
        return memory;
    }
    throw std::bad_alloc();
}

void operator delete(void* memory) noexcept { std::free(memory); }

void operator delete(void* memory, std::size_t) noexcept { std::free(memory); }
