// The module's planners over a prepared model (prepared_model.h), each with the
// arithmetic, the stopping test and the result of the module's call with the same
// arguments, bit for bit (planning.h), and the change that its stopping test measured
// last, so that the caller knows whether the test or max_iter ended it. Jacobi sweeps
// run in the given parts, each on a thread of its team; everything else runs on the
// calling thread. The watch sees every sweep (policy iteration's: every evaluation
// sweep), and may throw to stop.
#pragma once

#include <cstdint>
#include <vector>

#include "model/run_watch.h"
#include "model/solver_result.h"
#include "planning/planning.h"
#include "planning/prepared/prepared_model.h"
#include "planning/state_parts.h"
#include "planning/sweep_order.h"

namespace zelvane {

struct PlannedResult {
    SolverResult result;
    double last_change;
};

// vi_cpp and vigs_cpp over the prepared model: call is the model's own (model.call).
template <SweepOrder order>
PlannedResult value_iteration(Sweeps<order>, const PreparedModel& model, PlannerCall call,
                              const SweepParts& parts, RunWatch& watch);

extern template PlannedResult value_iteration(Sweeps<SweepOrder::jacobi>, const PreparedModel&,
                                              PlannerCall, const SweepParts&, RunWatch&);
extern template PlannedResult value_iteration(Sweeps<SweepOrder::in_place>, const PreparedModel&,
                                              PlannerCall, const SweepParts&, RunWatch&);

// pi_cpp over the prepared model; its change is that of the last improvement. With
// more values than states, which pi_cpp takes, it sweeps the table in place.
PlannedResult policy_iteration(const PreparedModel& model, PlannerCall call,
                               std::vector<std::int32_t> policy_init, RunWatch& watch);

// The values of a policy, one action position per state: value iteration's sweeps in
// the order over the index cut down to the policy's actions, as vi_cpp and vigs_cpp
// would sweep such an index. Throws std::invalid_argument for a position that is not
// one of its state's.
template <SweepOrder order>
PlannedResult evaluate_policy(Sweeps<order>, const PreparedModel& model, PlannerCall call,
                              const std::vector<std::int32_t>& positions, const SweepParts& parts,
                              RunWatch& watch);

extern template PlannedResult evaluate_policy(Sweeps<SweepOrder::jacobi>, const PreparedModel&,
                                              PlannerCall, const std::vector<std::int32_t>&,
                                              const SweepParts&, RunWatch&);
extern template PlannedResult evaluate_policy(Sweeps<SweepOrder::in_place>, const PreparedModel&,
                                              PlannerCall, const std::vector<std::int32_t>&,
                                              const SweepParts&, RunWatch&);

// Every action's backup of the values, action after action in index order: over its
// rows in order, from +0.0, q += (gamma * values[next] + reward) * probability.
// values: one per state.
std::vector<double> action_values(const PreparedModel& model, std::vector<double> values,
                                  double gamma);

// Each state's position, among its actions, of the one labelled labels[state] (its
// labels differ from each other), or -1 where none is. labels: one per state.
std::vector<std::int64_t> positions_of_labels(const PreparedModel& model,
                                              const std::vector<std::int64_t>& labels);

}  // namespace zelvane
