// _index_caster_probe: the module's TransitionIndex caster beside pybind11's
// generic conversion of the same type, so that tests can hold them side by side.
#include "conversions.h"

#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include <vector>

#include "model/transition_table.h"

namespace {

// A distinct type that pybind11 converts with its generic list conversion.
struct GenericIndex : zelvane::TransitionIndex {};

}  // namespace

namespace pybind11::detail {

template <>
struct type_caster<GenericIndex> : list_caster<GenericIndex, std::vector<zelvane::RowRange>> {};

}  // namespace pybind11::detail

PYBIND11_MODULE(_index_caster_probe, m) {
    m.def("through_module_caster",
          [](const zelvane::TransitionIndex& index) -> zelvane::TransitionIndex { return index; });
    m.def("through_generic_caster",
          [](const GenericIndex& index) -> GenericIndex { return index; });
}
