// The loop of policy iteration over a checked model's view (model_views.h), shared by
// the module's calls and the prepared models: each iteration evaluates the current
// policy by in-place sweeps and then improves it by one in-place greedy sweep, until
// the stopping test (stopping.h) stops the iterations. All of it runs on the calling
// thread: in-place sweeps are defined by their order.
//
// watch.after_sweep(sweeps, change) sees each evaluation sweep's count within its
// evaluation and its change; it may throw to end the loop.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

#include "planning/bellman_sweep.h"
#include "planning/planning.h"
#include "planning/planning_checks.h"
#include "planning/stopping.h"
#include "planning/value_sweeps.h"
#include "planning/working_values.h"

namespace zelvane {

// What policy iteration works on: its pass values and the policy: positions on the way
// in; each improvement writes its labels over the first n_states entries, and any
// further ones come back as they were given.
struct IteratedPolicy : PassValues {
    std::vector<std::int32_t> policy_idx;

    IteratedPolicy(std::vector<double> v_init, std::vector<std::int32_t> policy_init)
        : PassValues(std::move(v_init)), policy_idx(std::move(policy_init)) {}

    // The values that next states may name: the caller's v_init may hold more than one
    // per state.
    std::size_t value_count() const { return values.size() - 1; }
};

namespace policy_sweeps_detail {

// Evaluation sweeps of the policy in place until the change from `before` stops them;
// `before` then holds the values before the last sweep.
template <class View, class Watch>
void evaluate(const View& view, const std::vector<typename View::Action>& policy,
              const PlannerCall& call, std::vector<double>& values, std::vector<double>& before,
              Watch& watch) {
    for (std::int32_t sweeps = 1;; ++sweeps) {
        evaluation_sweep(view, policy, values.data(), call.gamma);
        const double change = change_of(call, values, before);
        watch.after_sweep(sweeps, change);
        if (stops(sweeps, call, change)) {
            return;
        }
        std::ranges::copy(values, before.begin());
    }
}

// One in-place greedy sweep: every state takes its best action, its value and label.
template <class View>
void improve(const View& view, double gamma, std::vector<typename View::Action>& policy,
             std::vector<double>& values, std::vector<std::int32_t>& policy_idx) {
    bellman_sweep(view, {0, policy.size()}, gamma, values.data(), values.data(), policy_idx.data(),
                  [&](std::size_t state, typename View::Action best) { policy[state] = best; });
}

}  // namespace policy_sweeps_detail

// Checks the policy's positions against the model's index, then iterates; the count
// is of improvements, and the change is that of the last iteration.
template <class View, class Watch>
SweepsDone iterate_policy(const View& view, const PlannerCall& call, IteratedPolicy& iterated,
                          Watch& watch) {
    using policy_sweeps_detail::evaluate;
    using policy_sweeps_detail::improve;
    const auto states = static_cast<std::size_t>(call.n_states);
    check_positions(call.index, states, iterated.policy_idx);
    std::vector<typename View::Action> policy(states);
    for (std::size_t state = 0; state < states; ++state) {
        policy[state] = view.first_action(state) + iterated.policy_idx[state];
    }
    for (std::int32_t iterations = 1;; ++iterations) {
        evaluate(view, policy, call, iterated.values, iterated.before, watch);
        improve(view, call.gamma, policy, iterated.values, iterated.policy_idx);
        const double change = change_of(call, iterated.values, iterated.before);
        if (stops(iterations, call, change)) {
            return {iterations, change};
        }
        std::ranges::copy(iterated.values, iterated.before.begin());
    }
}

}  // namespace zelvane
