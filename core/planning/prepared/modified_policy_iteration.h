// Modified policy iteration over a prepared model. Each iteration takes the greedy
// values, labels and policy of one Jacobi sweep from the current values (vi_cpp with
// max_iter 1), and stops there as value iteration's stopping test says; otherwise the
// policy's values take evaluation_sweeps Jacobi sweeps from those values (vi_cpp over
// the index cut down to the policy's actions, theta 0 and max_iter evaluation_sweeps),
// and the next iteration starts from them. A state's policy is its best action, or its
// first where no action is worth more than -inf. With no evaluation sweeps it is value
// iteration with Jacobi sweeps, bit for bit.
#pragma once

#include <cstdint>

#include "model/run_watch.h"
#include "planning/planning.h"
#include "planning/prepared/prepared_model.h"
#include "planning/prepared/prepared_planners.h"
#include "planning/state_parts.h"

namespace zelvane {

// The result's n_iter counts the iterations, and the change is that of the last greedy
// sweep. The watch sees each greedy sweep. Throws std::invalid_argument for a negative
// evaluation_sweeps or a v_init of another length than the states.
PlannedResult modified_policy_iteration(const PreparedModel& model, PlannerCall call,
                                        std::int32_t evaluation_sweeps, const SweepParts& parts,
                                        RunWatch& watch);

}  // namespace zelvane
