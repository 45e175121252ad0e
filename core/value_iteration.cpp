/*
 * Repeats Bellman sweeps over all states until the values settle, then returns them with the
 * labels and the sweep count. Both solvers check their input, set up two value vectors and share
 * one loop; they differ in which vector the sweeps read. That choice is a raw pointer fixed before
 * the loop, so neither vector may be resized or exchange its storage while sweeps run.
 */
#include <algorithm>
#include <format>
#include <stdexcept>

#include "bellman_sweep.h"
#include "planning.h"
#include "planning_checks.h"
#include "table_rows.h"

namespace zelvane {
namespace {

// A longer vector is refused too, unlike in policy iteration: the loop copies one value vector
// over the other, so both need the same length.
void check_value_count(const std::vector<double>& v_init, std::int32_t n_states) {
    if (v_init.size() != static_cast<std::size_t>(n_states)) {
        throw std::invalid_argument(std::format(
            "v_init has {} entries; value iteration needs one per state, n_states = {}",
            v_init.size(), n_states));
    }
}

// Sweeps until the count reaches max_iter or the change from `before` falls
// strictly below theta, and returns the count. The sweeps read `read`: `before`
// for Jacobi sweeps, `values` itself for in-place ones.
std::int32_t sweep_until_stable(const TransitionTable& table, const TransitionIndex& index,
                                std::int32_t n_states, double gamma, double theta,
                                std::int32_t max_iter, NormKind norm, const double* read,
                                std::vector<double>& values, std::vector<double>& before,
                                std::vector<std::int32_t>& labels) {
    std::int32_t sweeps = 0;
    const Choice choice = choice_for(table);
    read_rows(table, [&](const auto& rows) {
        while (true) {
            // Counted before the test, so one sweep runs even when max_iter is 0 or negative.
            ++sweeps;
            // The choice is a template argument and must be a constant, hence one call for each
            // value of the run-time choice.
            if (choice == Choice::select) {
                bellman_sweep<Choice::select>(rows, index, n_states, gamma, read,
                                              values.data(), labels.data());
            } else {
                bellman_sweep<Choice::branch>(rows, index, n_states, gamma, read,
                                              values.data(), labels.data());
            }
            // With theta = 0.01 and changes of 0.5, 0.05 and 0.004, the third sweep ends the loop
            // and 3 is returned; max_iter = 2 would end it at the second. A change equal to theta
            // goes on.
            if (sweeps >= max_iter || theta > distance(norm, values, before)) {
                break;
            }
            // Swapping the vectors would break Jacobi sweeps: read would then point at the storage
            // being written, and the sweeps would turn into in-place ones. For in-place sweeps the
            // copy keeps the values against which the next change is measured.
            std::ranges::copy(values, before.begin());
        }
    });
    return sweeps;
}

}  // namespace

SolverResult value_iteration_jacobi(const TransitionTable& table,
                                    const TransitionIndex& index, std::int32_t n_states,
                                    double gamma, double theta, std::vector<double> v_init,
                                    std::int32_t max_iter, NormKind norm) {
    const std::size_t states = state_vector_length(n_states);
    check_value_count(v_init, n_states);
    // Passing states as the value count confines next states to [0, n_states), the entries that
    // both vectors have.
    check_planning_model(table, index, n_states, states);
    std::vector<double> v_old = std::move(v_init);
    std::vector<double> v_new(states, 0.0);
    std::vector<std::int32_t> labels(states, 0);

    // The sweeps read v_old and write v_new, so no state sees a value from its own sweep. The
    // newest values are in v_new on return, since the loop ends before copying them back.
    const std::int32_t sweeps = sweep_until_stable(table, index, n_states, gamma, theta,
                                                   max_iter, norm, v_old.data(), v_new,
                                                   v_old, labels);
    return {std::move(v_new), std::move(labels), sweeps};
}

SolverResult value_iteration_gauss_seidel(const TransitionTable& table,
                                          const TransitionIndex& index,
                                          std::int32_t n_states, double gamma, double theta,
                                          std::vector<double> v_init, std::int32_t max_iter,
                                          NormKind norm) {
    const std::size_t states = state_vector_length(n_states);
    check_value_count(v_init, n_states);
    check_planning_model(table, index, n_states, states);
    // Copied first, then moved from: both vectors must start as v_init, one to be swept and one to
    // measure the first change.
    std::vector<double> values = v_init;
    std::vector<double> before_sweep = std::move(v_init);
    std::vector<std::int32_t> labels(states, 0);

    // The same vector is read and written. Take gamma = 0.5, zero initial values, state 0 moving
    // to state 1 for reward 1, and state 1 moving to state 0 for reward 0, each with certainty.
    // The first sweep gives 1 and then 0.5 * 1 = 0.5, where a Jacobi sweep would give 1 and 0.
    const std::int32_t sweeps = sweep_until_stable(table, index, n_states, gamma, theta,
                                                   max_iter, norm, values.data(), values,
                                                   before_sweep, labels);
    return {std::move(values), std::move(labels), sweeps};
}

}  // namespace zelvane
