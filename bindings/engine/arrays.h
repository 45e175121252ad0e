// The engine's conversions: numpy arrays in, copied into the vectors the core takes;
// the core's vectors out as numpy arrays that own them, without a copy.
#pragma once

#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>

#include <cstddef>
#include <format>
#include <stdexcept>
#include <utility>
#include <vector>

namespace zelvane::engine {

namespace py = pybind11;

template <class T>
using InArray = py::array_t<T, py::array::c_style | py::array::forcecast>;

// The entries of a one-dimensional array; ValueError naming it otherwise.
template <class T>
std::vector<T> vector_of(const InArray<T>& array, const char* name) {
    if (array.ndim() != 1) {
        throw std::invalid_argument(
            std::format("{} must be one-dimensional; it has {} dimensions", name, array.ndim()));
    }
    return std::vector<T>(array.data(), array.data() + array.size());
}

// A numpy array over the vector's entries, which it keeps alive.
template <class T, class Allocator>
py::array_t<T> array_of(std::vector<T, Allocator>&& entries) {
    using Vector = std::vector<T, Allocator>;
    auto* owned = new Vector(std::move(entries));
    const py::capsule owner(owned, [](void* vector) { delete static_cast<Vector*>(vector); });
    return py::array_t<T>(static_cast<py::ssize_t>(owned->size()), owned->data(), owner);
}

// The same, shaped rows x columns, row after row.
template <class T, class Allocator>
py::array_t<T> array_of(std::vector<T, Allocator>&& entries, std::size_t rows,
                        std::size_t columns) {
    py::array_t<T> flat = array_of(std::move(entries));
    return flat.reshape({static_cast<py::ssize_t>(rows), static_cast<py::ssize_t>(columns)});
}

}  // namespace zelvane::engine
