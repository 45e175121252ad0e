#include "planning/prepared/modified_policy_iteration.h"

#include <algorithm>
#include <format>
#include <limits>
#include <stdexcept>
#include <type_traits>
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
    SweptValues swept(std::move(call.v_init), SweepOrder::jacobi);
    SweepsDone done{};
    // The sweeps it may run: every iteration's greedy sweep and evaluation sweeps.
    const auto planned = static_cast<std::int32_t>(
        std::min<std::int64_t>(std::int64_t{call.max_iter} * (1 + evaluation_sweeps),
                               std::numeric_limits<std::int32_t>::max()));
    model.with_view(jacobi_sweeps, call.gamma, planned, [&](const auto& view) {
        using View = std::decay_t<decltype(view)>;
        std::vector<double> action_values = action_value_room(view);
        std::vector<typename View::Action> policy(states);
        std::vector<std::int32_t> evaluation_labels(states);
        const PolicyView<View> policy_view(view, policy.data());
        JacobiChange jacobi_change(call, parts.count());
        for (std::int32_t iterations = 1;; ++iterations) {
            std::vector<double>& values = swept.values;
            std::vector<double>& before = swept.before;
            parts.run([&](std::size_t part, StateRange range) {
                greedy_sweep(view, range, call.gamma, before.data(), values.data(),
                             swept.labels.data(), policy.data(), action_values.data());
                jacobi_change.measure_part(part, range, values, before);
            });
            const double change = jacobi_change.change(values, before);
            watch.after_sweep(iterations, change);
            if (stops(iterations, call, change)) {
                done = {iterations, change};
                return;
            }
            for (std::int32_t sweep = 0; sweep < evaluation_sweeps; ++sweep) {
                std::swap(values, before);
                parts.run([&](std::size_t, StateRange range) {
                    jacobi_sweep(policy_view, range, call.gamma, before.data(), values.data(),
                                 evaluation_labels.data(), nullptr);
                });
            }
            std::swap(values, before);
        }
    });
    return {{release_without_zero_slot(swept.values), std::move(swept.labels), done.sweeps},
            done.last_change};
}

}  // namespace zelvane
