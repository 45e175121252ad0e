// The one way the tests hold the core's planners against the plain reference loops:
// a planner of the core and its reference loop run on the same call, and the first
// entry where their results differ is named.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "model/solver_result.h"
#include "planning/planners_with_copy.h"
#include "planning/planning.h"
#include "reference_loops.h"
#include "result_difference.h"

namespace zelvane::reference {

enum class Planner { jacobi, gauss_seidel, policy_iteration };

inline constexpr Planner planners[] = {Planner::jacobi, Planner::gauss_seidel,
                                       Planner::policy_iteration};

inline const char* name_of(Planner planner) {
    switch (planner) {
        case Planner::jacobi:
            return "vi";
        case Planner::gauss_seidel:
            return "vigs";
        case Planner::policy_iteration:
            break;
    }
    return "pi";
}

// A planner call as a test makes it.
struct PlannerRun {
    PlannerCall call;
    std::vector<std::int32_t> policy_init;  // the positions policy iteration starts from
    // The copy that the core's sweeps read; without one, the copy the call plans.
    std::optional<CopyChoice> copy;
};

inline SolverResult run_core(Planner planner, const PlannerRun& run) {
    switch (planner) {
        case Planner::jacobi:
            return run.copy ? zelvane::value_iteration(jacobi_sweeps, run.call, *run.copy)
                            : zelvane::value_iteration_jacobi(run.call);
        case Planner::gauss_seidel:
            return run.copy ? zelvane::value_iteration(in_place_sweeps, run.call, *run.copy)
                            : zelvane::value_iteration_gauss_seidel(run.call);
        case Planner::policy_iteration:
            break;
    }
    return run.copy ? zelvane::policy_iteration(run.call, run.policy_init, *run.copy)
                    : zelvane::policy_iteration(run.call, run.policy_init);
}

// The reference loop over plain, the call's cells row after row.
inline SolverResult run_reference(Planner planner, const PlannerRun& run, Table plain) {
    const PlannerCall& call = run.call;
    if (planner == Planner::policy_iteration) {
        std::int64_t rows_read = 0;
        return reference::policy_iteration(plain, call.index, call.n_states, call.gamma, call.theta,
                                           call.v_init, run.policy_init, call.max_iter, call.norm,
                                           rows_read);
    }
    const auto loop = planner == Planner::jacobi ? reference::value_iteration_jacobi
                                                 : reference::value_iteration_gauss_seidel;
    return loop(plain, call.index, call.n_states, call.gamma, call.theta, call.v_init,
                call.max_iter, call.norm);
}

// The planner's name and the first entry where the core and the reference loop differ,
// as "pi: value[3]: 1.5 vs 1.25"; empty when they agree. The core runs first: what it
// refuses throws before the reference, which checks nothing, reads the model.
inline std::string planner_difference(Planner planner, const PlannerRun& run, Table plain) {
    const SolverResult core = run_core(planner, run);
    const std::string difference = first_difference(core, run_reference(planner, run, plain));
    return difference.empty() ? difference : name_of(planner) + (": " + difference);
}

// The same for the three planners in turn, the first that differs.
inline std::string planners_difference(const PlannerRun& run, Table plain) {
    for (const Planner planner : planners) {
        const std::string difference = planner_difference(planner, run, plain);
        if (!difference.empty()) {
            return difference;
        }
    }
    return {};
}

}  // namespace zelvane::reference
