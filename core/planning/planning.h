// Exact dynamic programming over a transition table and its index.
//
// action_value is the Bellman backup of one action: over the rows of its range in
// order, from +0.0, sum += (gamma * V[next] + reward) * probability, every product
// and sum rounded on its own. An empty range is worth 0.0.
//
// A state's best action is the first in index order whose value is strictly
// greater than all before it, starting from -inf with label 0: ties keep the first,
// NaN never wins, and a state without actions is worth -inf with label 0. Its label
// is column 1 of the first row of its range, truncated toward zero.
//
// Every solver counts its sweeps from 1 and stops after the sweep that reaches
// max_iter or whose distance (chosen by norm, measured as distance(new, before))
// falls strictly below theta; at least one sweep always runs, and a NaN distance or
// a theta <= 0 never stops early. A negative n_states throws std::length_error
// "vector too long". Input that would make a sweep read outside the table or the
// value vector, or convert a NaN, infinite or out-of-range cell to an integer, is
// refused with std::invalid_argument before the first sweep.
#pragma once

#include <cstdint>
#include <vector>

#include "model/solver_result.h"
#include "model/transition_table.h"
#include "planning/distances.h"

namespace zelvane {

// The arguments of one planner call: the model (the table, its index and the
// number of states swept), the discount, the stopping test (theta, max_iter and
// the distance norm) and the starting values.
struct PlannerCall {
    TransitionTable table;
    const TransitionIndex& index;
    std::int32_t n_states;
    double gamma;
    double theta;
    std::vector<double> v_init;
    std::int32_t max_iter;
    NormKind norm;
};

// Value iteration with Jacobi sweeps: every backup of a sweep reads the values of
// the sweep before. len(v_init) must equal n_states.
SolverResult value_iteration_jacobi(PlannerCall call);

// Value iteration with in-place (Gauss-Seidel) sweeps: a backup already reads the
// new values of the states swept before it. len(v_init) must equal n_states.
SolverResult value_iteration_gauss_seidel(PlannerCall call);

// Policy iteration from policy_init, given as action positions. Each iteration
// evaluates the current policy by in-place sweeps (at most max(max_iter, 1) of
// them, stopped by the same test) and then improves it by one in-place greedy
// sweep; n_iter counts the improvements. v_init and policy_init need at least
// n_states entries; their extra entries come back unchanged, and next states must
// lie within v_init.
SolverResult policy_iteration(PlannerCall call, std::vector<std::int32_t> policy_init);

}  // namespace zelvane
