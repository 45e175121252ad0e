#include <utility>

#include "planning/checked_call.h"
#include "planning/planners_with_copy.h"
#include "planning/planning.h"
#include "planning/planning_checks.h"
#include "planning/policy_sweeps.h"

namespace zelvane {
namespace {

// With max_iter iterations of up to max_iter evaluation sweeps and one improvement
// each, from 3 on the sweeps read several times the rows that a compact copy costs.
constexpr std::int32_t iterations_to_copy = 3;

}  // namespace

SolverResult policy_iteration(PlannerCall call, std::vector<std::int32_t> policy_init,
                              const CopyChoice& copy) {
    state_vector_length(call.n_states);
    check_policy_lengths(call.n_states, call.v_init, policy_init);
    IteratedPolicy iterated(std::move(call.v_init), std::move(policy_init));
    SweepsDone done{};
    check_and_copy_model(in_place_sweeps, call, iterated.value_count(), copy,
                         [&](const auto& view) {
                             Unwatched watch;
                             done = iterate_policy(view, call, iterated, watch);
                         });
    return {release_without_zero_slot(iterated.values), std::move(iterated.policy_idx),
            done.sweeps};
}

SolverResult policy_iteration(PlannerCall call, std::vector<std::int32_t> policy_init) {
    const CopyChoice copy{.copy_wanted = call.max_iter >= iterations_to_copy, .forced = {}};
    return policy_iteration(std::move(call), std::move(policy_init), copy);
}

}  // namespace zelvane
