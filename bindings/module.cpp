// The module _zelvane_core: the nine functions in their fixed order. Every
// argument is positional; pybind11 composes the signatures from the types.
#include "conversions.h"

#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include <cstdint>
#include <utility>
#include <vector>

#include "learning/learning.h"
#include "model/transition_table.h"
#include "planning/distances.h"
#include "planning/planning.h"

namespace zb = zelvane::bindings;
using zb::TableArray;

namespace {

// vi_cpp and vigs_cpp: a planner call's arguments, the table read as table_of reads it.
template <decltype(&zelvane::value_iteration_jacobi) solve,
          decltype(&zb::table_of_two_dimensions) table_of>
pybind11::dict value_iteration(TableArray table, const zelvane::TransitionIndex& index,
                               std::int32_t n_states, double gamma, double theta,
                               std::vector<double> v_init, std::int32_t max_iter,
                               std::int32_t norm) {
    // The braces fill the solver's arguments by position. gamma and theta are both double, so
    // swapping them would still compile. v_init is this call's own vector, so it can be moved on
    // without a copy.
    return zb::result_dict(
        solve({table_of(table), index, n_states, gamma, theta, std::move(v_init), max_iter, norm}));
}

// qlearning_cpp and sarsa_cpp: a learner call's arguments.
template <decltype(&zelvane::q_learning) learn>
pybind11::dict learner(TableArray table, const zelvane::TransitionIndex& index,
                       std::int32_t n_states, double gamma, double epsilon_min, double alpha,
                       std::int32_t start_state, std::int32_t n_steps, std::uint32_t seed) {
    // Order matters here too: epsilon_min and alpha share a type, as do start_state and n_steps.
    // pybind11 refuses a seed that is negative or beyond 32 bits before this body runs.
    return zb::result_dict(learn({zb::table_of_at_least_two_dimensions(table), index, n_states,
                                  gamma, epsilon_min, alpha, start_state, n_steps, seed},
                                 zelvane::unwatched()));
}

}  // namespace

// The name must match the built extension's file name, because Python's import looks for an init
// function made from it.
PYBIND11_MODULE(_zelvane_core, m) {
    m.doc() = "zelvanelib C++ core";

    // The result reaches Python as a list with one list of (first, end) row pairs per state, the
    // same form that the solvers below take as their second argument.
    m.def(
        "build_transition_index",
        [](TableArray table) {
            return zelvane::build_transition_index(zb::table_of_two_dimensions(table));
        },
        "Build the transition_index from the transition_matrix numpy array.");

    // The table reader is a template argument because the two value iterations differ in it: of
    // the solvers here, only vi_cpp uses table_of_two_dimensions.
    m.def("vi_cpp", &value_iteration<zelvane::value_iteration_jacobi, zb::table_of_two_dimensions>,
          "Value Iteration (Jacobi) in C++.");

    m.def("vigs_cpp",
          &value_iteration<zelvane::value_iteration_gauss_seidel,
                           zb::table_of_at_least_two_dimensions>,
          "Value Iteration Gauss-Seidel in C++.");

    // Not an instance of value_iteration, because policy_init comes seventh in the Python call,
    // between v_init and max_iter, while the solver takes it as a separate argument after the
    // braces.
    m.def(
        "pi_cpp",
        [](TableArray table, const zelvane::TransitionIndex& index, std::int32_t n_states,
           double gamma, double theta, std::vector<double> v_init,
           std::vector<std::int32_t> policy_init, std::int32_t max_iter, std::int32_t norm) {
            return zb::result_dict(zelvane::policy_iteration(
                {zb::table_of_at_least_two_dimensions(table), index, n_states, gamma, theta,
                 std::move(v_init), max_iter, norm},
                std::move(policy_init)));
        },
        "Policy Iteration in C++.");

    m.def("qlearning_cpp", &learner<zelvane::q_learning>, "Q-Learning in C++.");

    m.def("sarsa_cpp", &learner<zelvane::sarsa>, "SARSA in C++.");

    // For this and the next two norms, pybind11 first copies both Python sequences into new
    // vectors, so a call costs time and memory in proportion to their length besides the norm
    // itself.
    m.def("sup_norm", [](const std::vector<double>& x, const std::vector<double>& y) {
        return zelvane::sup_norm(x, y);
    });
    m.def("relative_sup_norm", [](const std::vector<double>& x, const std::vector<double>& y) {
        return zelvane::relative_sup_norm(x, y);
    });
    m.def("euclidean_norm", [](const std::vector<double>& x, const std::vector<double>& y) {
        return zelvane::euclidean_norm(x, y);
    });
}
