// The planners with the choice of the compact copy their sweeps read. The functions of
// planning.h choose it from the call: the layout that the plan picks, when the call
// may sweep often enough to pay for a copy. The tests give each layout in turn.
#pragma once

#include <cstdint>
#include <vector>

#include "model/solver_result.h"
#include "model/transition_table.h"
#include "planning/compact/compact_builder.h"
#include "planning/distances.h"

namespace zelvane {

template <SweepOrder order>
SolverResult value_iteration(Sweeps<order>, const TransitionTable& table,
                             const TransitionIndex& index, std::int32_t n_states,
                             double gamma, double theta, std::vector<double> v_init,
                             std::int32_t max_iter, NormKind norm, const CopyChoice& copy);

extern template SolverResult value_iteration(
    Sweeps<SweepOrder::jacobi>, const TransitionTable&, const TransitionIndex&, std::int32_t,
    double, double, std::vector<double>, std::int32_t, NormKind, const CopyChoice&);
extern template SolverResult value_iteration(
    Sweeps<SweepOrder::in_place>, const TransitionTable&, const TransitionIndex&, std::int32_t,
    double, double, std::vector<double>, std::int32_t, NormKind, const CopyChoice&);

SolverResult policy_iteration(const TransitionTable& table, const TransitionIndex& index,
                              std::int32_t n_states, double gamma, double theta,
                              std::vector<double> v_init,
                              std::vector<std::int32_t> policy_init, std::int32_t max_iter,
                              NormKind norm, const CopyChoice& copy);

}  // namespace zelvane
