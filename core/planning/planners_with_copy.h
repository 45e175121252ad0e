// The planners with the choice of the compact copy their sweeps read. The functions of
// planning.h choose it from the call: the layout that the plan picks, when the call
// may sweep often enough to pay for a copy. The tests give each layout in turn.
#pragma once

#include <cstdint>
#include <vector>

#include "model/solver_result.h"
#include "planning/compact/copy_decision.h"
#include "planning/planning.h"
#include "planning/sweep_order.h"

namespace zelvane {

template <SweepOrder order>
SolverResult value_iteration(Sweeps<order>, PlannerCall call, const CopyChoice& copy);

extern template SolverResult value_iteration(Sweeps<SweepOrder::jacobi>, PlannerCall,
                                             const CopyChoice&);
extern template SolverResult value_iteration(Sweeps<SweepOrder::in_place>, PlannerCall,
                                             const CopyChoice&);

SolverResult policy_iteration(PlannerCall call, std::vector<std::int32_t> policy_init,
                              const CopyChoice& copy);

}  // namespace zelvane
