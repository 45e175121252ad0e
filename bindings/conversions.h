// Conversions between the module's Python arguments and results and the core's
// native types.
#pragma once

#include "index_caster.h"

#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>

#include "model/solver_result.h"
#include "model/transition_table.h"

namespace zelvane::bindings {

namespace py = pybind11;

// A float64 array in native byte order arrives as it is (same memory, same
// strides); anything else numpy can turn into float64 arrives as a new array.
using TableArray = py::array_t<double, py::array::forcecast>;

inline TransitionTable view_of(const TableArray& array) {
    return TransitionTable{reinterpret_cast<const std::byte*>(array.data()), array.shape(0),
                           array.shape(1), array.strides(0), array.strides(1)};
}

// For the functions that require exactly two dimensions: ValueError
// "array has incorrect number of dimensions: N; expected 2" otherwise.
inline TransitionTable table_of_two_dimensions(const TableArray& array) {
    array.unchecked<2>();
    return view_of(array);
}

// For the functions that only ask for the size of axis 1: IndexError
// "invalid axis: 1 (ndim = N)" for fewer than two dimensions. Of a table with more,
// the cells [row, column, 0, ...] are read; when one of its further axes is empty
// there is no such cell, and the table shows no rows.
inline TransitionTable table_of_at_least_two_dimensions(const TableArray& array) {
    array.shape(1);
    TransitionTable table = view_of(array);
    if (array.ndim() > 2 && array.size() == 0) {
        table.rows = 0;
    }
    return table;
}

inline py::dict result_dict(const SolverResult& result) {
    py::dict dict;
    dict["value"] = py::cast(result.value);
    dict["policy_idx"] = py::cast(result.policy_idx);
    dict["n_iter"] = py::int_(result.n_iter);
    return dict;
}

}  // namespace zelvane::bindings
