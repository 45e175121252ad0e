/*
 * Alternates a greedy Jacobi sweep, which yields values, labels and a policy, with a fixed number
 * of sweeps that follow that policy. Two value buffers change roles between sweeps: the newest
 * values are written to swept.values and swapped into swept.before to be read next. The stopping
 * test looks at the greedy sweep alone, before any evaluation, so the returned values and labels
 * come from the same sweep.
 */
#include "planning/prepared/modified_policy_iteration.h"

#include <algorithm>
#include <format>
#include <limits>
#include <stdexcept>
#include <utility>
#include <vector>

#include "planning/bellman_sweep.h"
#include "planning/jacobi_change.h"
#include "planning/planning_checks.h"
#include "planning/prepared/policy_view.h"
#include "planning/stopping.h"
#include "planning/value_sweeps.h"
#include "planning/working_values.h"

namespace zelvane {

PlannedResult modified_policy_iteration(const PreparedModel& model, PlannerCall call,
                                        std::int32_t evaluation_sweeps, const SweepParts& parts,
                                        RunWatch& watch) {
    check_value_count(call.v_init, call.n_states);
    if (evaluation_sweeps < 0) {
        throw std::invalid_argument(
            std::format("evaluation_sweeps = {} is negative", evaluation_sweeps));
    }
    const auto states = static_cast<std::size_t>(call.n_states);
    SweptValues swept(std::move(call.v_init));
    SweepsDone done{};
    // The sweeps it may run: every iteration's greedy sweep and evaluation sweeps.
    const auto planned = static_cast<std::int32_t>(
        std::min<std::int64_t>(std::int64_t{call.max_iter} * (1 + evaluation_sweeps),
                               std::numeric_limits<std::int32_t>::max()));
    model.with_view(jacobi_sweeps, call.gamma, planned, [&](const auto& view) {
        GreedyChoices choices(view, states);
        // Evaluation sweeps write labels too; they go here so that swept.labels keeps those of the
        // greedy sweep.
        std::vector<std::int32_t> evaluation_labels(states);
        // Points into choices.actions, so each greedy sweep's new policy shows through without
        // rebuilding the view. That vector must not be reallocated while the view is in use.
        const PolicyView policy_view(view, choices.actions.data());
        JacobiChange jacobi_change(call, parts.count());
        for (std::int32_t iterations = 1;; ++iterations) {
            const double change =
                sweep_by_parts(parts, jacobi_change, swept,
                               [&](StateRange range, const double* read, double* write) {
                                   greedy_sweep(view, range, call.gamma, read, write,
                                                swept.labels.data(), choices);
                               });
            watch.after_sweep(iterations, change);
            if (stops(iterations, call, change)) {
                // Leaves the lambda with the greedy sweep's values still in swept.values, where
                // the result is taken from.
                done = {iterations, change};
                return;
            }
            for (std::int32_t sweep = 0; sweep < evaluation_sweeps; ++sweep) {
                // The newest values become the ones read. With 2 evaluation sweeps, the first
                // reads the greedy values and the second reads the first's.
                std::swap(swept.values, swept.before);
                parts.run([&](std::size_t, StateRange range) {
                    jacobi_sweep(policy_view, range, call.gamma, swept.before.data(),
                                 swept.values.data(), evaluation_labels.data(), nullptr);
                });
            }
            // Puts the newest values where the next greedy sweep reads them, whether they come
            // from the last evaluation sweep or, with evaluation_sweeps 0, from the greedy sweep
            // itself.
            std::swap(swept.values, swept.before);
        }
    });
    return {{release_without_zero_slot(swept.values), std::move(swept.labels), done.sweeps},
            done.last_change};
}

}  // namespace zelvane
