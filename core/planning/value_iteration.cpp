/*
 * Runs value iteration for a single call that brings its own model, which is checked, and copied
 * where that is chosen, on the way to the sweeps. The two entry points differ only in the sweep
 * order.
 */
#include <utility>

#include "planning/checked_call.h"
#include "planning/planners_with_copy.h"
#include "planning/planning.h"
#include "planning/planning_checks.h"
#include "planning/value_sweeps.h"

namespace zelvane {

template <SweepOrder order>
SolverResult value_iteration(Sweeps<order> sweep_order, PlannerCall call, const CopyChoice& copy) {
    const std::size_t states = state_vector_length(call.n_states);
    check_value_count(call.v_init, call.n_states);
    SweptValues swept(std::move(call.v_init));
    SweepsDone done{};
    check_and_copy_model(sweep_order, call, states, copy, [&](const auto& view) {
        Unwatched watch;
        // A single part holds all the states, so Jacobi sweeps too stay on the calling thread.
        done = sweep_until_stopped(sweep_order, view, call, swept, SweepParts(states), watch);
    });
    return {release_without_zero_slot(swept.values), std::move(swept.labels), done.sweeps};
}

template SolverResult value_iteration(Sweeps<SweepOrder::jacobi>, PlannerCall, const CopyChoice&);
template SolverResult value_iteration(Sweeps<SweepOrder::in_place>, PlannerCall, const CopyChoice&);

SolverResult value_iteration_jacobi(PlannerCall call) {
    // max_iter is the most sweeps the call can run; theta may end it sooner, so a copy is weighed
    // against an upper bound.
    const CopyChoice copy{.copy_wanted = true, .forced = {}, .sweeps = call.max_iter};
    return value_iteration(jacobi_sweeps, std::move(call), copy);
}

SolverResult value_iteration_gauss_seidel(PlannerCall call) {
    const CopyChoice copy{.copy_wanted = true, .forced = {}, .sweeps = call.max_iter};
    return value_iteration(in_place_sweeps, std::move(call), copy);
}

}  // namespace zelvane
