// The conversion of a TransitionIndex to and from Python.
//
// pybind11's generic conversion of a list of lists of 2-tuples goes through its
// sequence protocol and a caster per element: several times the cost of reading
// the objects directly, and on a large model more than a sweep over its rows, on
// every solver call. This caster reads exact lists, tuples and ints directly and
// leaves everything else (subclasses, other sequences, objects with __index__,
// bools, values out of range, wrong lengths) to that generic conversion, restarted
// from the beginning. Since the direct path runs no Python code and succeeds only
// where the generic one would give the same index, what is accepted and refused,
// and the signature, stay pybind11's own.
#pragma once

#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include <cstdint>
#include <limits>
#include <vector>

#include "model/transition_table.h"

namespace zelvane::bindings {

// An exact int whose value fits 32 bits; false for anything else.
inline bool load_exact_int32(PyObject* object, std::int32_t& value) {
    if (!PyLong_CheckExact(object)) {
        return false;
    }
    const auto* number = reinterpret_cast<const PyLongObject*>(object);
    if (PyUnstable_Long_IsCompact(number)) {  // |value| < 2^30
        value = static_cast<std::int32_t>(PyUnstable_Long_CompactValue(number));
        return true;
    }
    int overflow = 0;
    const long wide = PyLong_AsLongAndOverflow(object, &overflow);
    if (overflow != 0 || wide < std::numeric_limits<std::int32_t>::min() ||
        wide > std::numeric_limits<std::int32_t>::max()) {
        return false;
    }
    value = static_cast<std::int32_t>(wide);
    return true;
}

// The items of an exact list or exact tuple, borrowed.
inline bool exact_sequence_items(PyObject* object, PyObject**& items, Py_ssize_t& size) {
    if (!PyList_CheckExact(object) && !PyTuple_CheckExact(object)) {
        return false;
    }
    items = PySequence_Fast_ITEMS(object);
    size = PySequence_Fast_GET_SIZE(object);
    return true;
}

inline bool load_exact_range(PyObject* object, RowRange& range) {
    PyObject** items = nullptr;
    Py_ssize_t size = 0;
    return exact_sequence_items(object, items, size) && size == 2 &&
           load_exact_int32(items[0], range.first) && load_exact_int32(items[1], range.second);
}

// Fills index from exact lists or tuples of exact lists or tuples of exact pairs of
// exact ints. Returns false, with index in an unspecified state, for anything else.
inline bool load_exact_index(PyObject* source, TransitionIndex& index) {
    PyObject** states = nullptr;
    Py_ssize_t state_count = 0;
    if (!exact_sequence_items(source, states, state_count)) {
        return false;
    }
    index.clear();
    index.resize(static_cast<std::size_t>(state_count));
    for (Py_ssize_t state = 0; state < state_count; ++state) {
        PyObject** ranges = nullptr;
        Py_ssize_t range_count = 0;
        if (!exact_sequence_items(states[state], ranges, range_count)) {
            return false;
        }
        std::vector<RowRange>& actions = index[static_cast<std::size_t>(state)];
        actions.resize(static_cast<std::size_t>(range_count));
        for (Py_ssize_t action = 0; action < range_count; ++action) {
            if (!load_exact_range(ranges[action], actions[static_cast<std::size_t>(action)])) {
                return false;
            }
        }
    }
    return true;
}

// A new list of lists of 2-tuples, or nullptr with the Python error set when an int
// cannot be made; lists and tuples that cannot be made fail as in pybind11's own
// conversion. Where a range ends at the row where the next one starts, both tuples
// hold the same int object.
inline PyObject* index_to_list(const TransitionIndex& index) {
    pybind11::list states(index.size());
    PyObject* shared_end = nullptr;  // borrowed from the tuple that holds it
    std::int32_t shared_end_value = 0;
    for (std::size_t state = 0; state < index.size(); ++state) {
        const std::vector<RowRange>& ranges = index[state];
        pybind11::list actions(ranges.size());
        for (std::size_t action = 0; action < ranges.size(); ++action) {
            const auto [first, end] = ranges[action];
            PyObject* first_object = nullptr;
            if (shared_end != nullptr && shared_end_value == first) {
                first_object = Py_NewRef(shared_end);
            } else {
                first_object = PyLong_FromLong(first);
                if (first_object == nullptr) {
                    return nullptr;
                }
            }
            PyObject* end_object = PyLong_FromLong(end);
            if (end_object == nullptr) {
                Py_DECREF(first_object);
                return nullptr;
            }
            PyObject* pair = PyTuple_New(2);
            if (pair == nullptr) {
                Py_DECREF(first_object);
                Py_DECREF(end_object);
                pybind11::pybind11_fail("Could not allocate tuple object!");
            }
            PyTuple_SET_ITEM(pair, 0, first_object);
            PyTuple_SET_ITEM(pair, 1, end_object);
            PyList_SET_ITEM(actions.ptr(), static_cast<Py_ssize_t>(action), pair);
            shared_end = end_object;
            shared_end_value = end;
        }
        PyList_SET_ITEM(states.ptr(), static_cast<Py_ssize_t>(state), actions.release().ptr());
    }
    return states.release().ptr();
}

}  // namespace zelvane::bindings

namespace pybind11::detail {

template <>
struct type_caster<zelvane::TransitionIndex>
    : list_caster<zelvane::TransitionIndex, std::vector<zelvane::RowRange>> {
    using generic = list_caster<zelvane::TransitionIndex, std::vector<zelvane::RowRange>>;

    bool load(handle source, bool convert) {
        return zelvane::bindings::load_exact_index(source.ptr(), value) ||
               generic::load(source, convert);
    }

    static handle cast(const zelvane::TransitionIndex& index, return_value_policy, handle) {
        return zelvane::bindings::index_to_list(index);
    }
};

}  // namespace pybind11::detail
