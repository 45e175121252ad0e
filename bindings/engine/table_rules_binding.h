// check_table_rules: the rules of a model's table, checked over the table without the
// interpreter lock. The engine finds the fault and gives its numbers; the package
// words the message, as Python prints numbers.
#pragma once

#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include <cstdint>
#include <optional>
#include <tuple>

#include "conversions.h"
#include "model/table_rules.h"

namespace zelvane::engine {

namespace py = pybind11;

// The strings become the rule attribute that Python reads, so renaming one changes what callers
// compare against. They are literals, so the returned pointer needs no owner.
inline const char* rule_name(TableRule rule) {
    switch (rule) {
        case TableRule::state_not_whole:
            return "state_not_whole";
        case TableRule::label_not_whole:
            return "label_not_whole";
        case TableRule::next_state_not_whole:
            return "next_state_not_whole";
        case TableRule::label_beyond_32_bits:
            return "label_beyond_32_bits";
        case TableRule::first_state_not_zero:
            return "first_state_not_zero";
        case TableRule::state_step:
            return "state_step";
        case TableRule::n_states_below_table:
            return "n_states_below_table";
        case TableRule::n_states_beyond_table:
            return "n_states_beyond_table";
        case TableRule::next_state_negative:
            return "next_state_negative";
        case TableRule::next_state_without_rows:
            return "next_state_without_rows";
        case TableRule::action_split:
            return "action_split";
        case TableRule::probability_not_valid:
            return "probability_not_valid";
        case TableRule::probability_sum:
            return "probability_sum";
        case TableRule::reward_not_finite:
            return "reward_not_finite";
    }
    // Reached only when rule matches no case, since each case returns. Without a default in the
    // switch, compilers that warn about unhandled enumerators can point at a rule added without a
    // name.
    return "";
}

inline std::tuple<std::int64_t, std::optional<TableFault>> checked_table_rules(
    const bindings::TableArray& table, std::int64_t n_states) {
    // Taken from the array while the interpreter lock is still held, because the array is a Python
    // object; the check below then works on the view alone.
    const TransitionTable view = bindings::table_of_two_dimensions(table);
    const py::gil_scoped_release unlocked;
    TableRulesCheck checked = check_table_rules(view, n_states);
    // This tuple is built before unlocked is destroyed, so it must hold plain C++ values and no
    // Python objects. pybind11 converts it after the return, with the lock held again, and an
    // empty optional becomes None.
    return {checked.n_states, checked.fault};
}

inline void bind_table_rules(py::module_& m) {
    // Registered before the function that returns it, so that the signature pybind11 composes can
    // name the Python class. The rule goes through rule_name because the enum itself is not
    // registered here.
    py::class_<TableFault>(m, "TableFault", "A rule of the table broken: see check_table_rules.")
        .def_property_readonly("rule",
                               [](const TableFault& fault) { return rule_name(fault.rule); })
        .def_readonly("row", &TableFault::row)
        .def_readonly("end_row", &TableFault::end_row)
        .def_readonly("value", &TableFault::value)
        .def_readonly("state", &TableFault::state)
        .def_readonly("label", &TableFault::label)
        .def_readonly("previous_state", &TableFault::previous_state);
    m.def("check_table_rules", &checked_table_rules, py::arg("table"), py::arg("n_states"),
          "The table's number of states (0 when its rows count none) and its first fault, "
          "or None; with n_states >= 0 the table must have that many states.");
}

}  // namespace zelvane::engine
