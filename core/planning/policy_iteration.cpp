#include <algorithm>
#include <format>
#include <stdexcept>

#include "planning/bellman_sweep.h"
#include "planning/checked_model_views.h"
#include "planning/planners_with_copy.h"
#include "planning/planning.h"
#include "planning/stopping.h"
#include "planning/working_values.h"

namespace zelvane {
namespace {

// With max_iter iterations of up to max_iter evaluation sweeps and one improvement
// each, from 3 on the sweeps read several times the rows that a compact copy costs.
constexpr std::int32_t iterations_to_copy = 3;

void check_lengths(std::int32_t n_states, const std::vector<double>& v_init,
                   const std::vector<std::int32_t>& policy_init) {
    const auto states = static_cast<std::size_t>(n_states);
    if (v_init.size() < states) {
        throw std::invalid_argument(std::format("v_init has {} entries, fewer than n_states = {}",
                                                v_init.size(), n_states));
    }
    if (policy_init.size() < states) {
        throw std::invalid_argument(std::format(
            "policy_init has {} entries, fewer than n_states = {}", policy_init.size(), n_states));
    }
}

// After the model's checks: the index has an entry for every state.
void check_positions(const TransitionIndex& index, std::size_t states,
                     const std::vector<std::int32_t>& policy_init) {
    for (std::size_t state = 0; state < states; ++state) {
        const std::int32_t position = policy_init[state];
        if (position < 0 || static_cast<std::size_t>(position) >= index[state].size()) {
            throw std::invalid_argument(
                std::format("policy_init[{}] = {} is not an action position of state {}, which has "
                            "{} action(s)",
                            state, position, state, index[state].size()));
        }
    }
}

// Evaluation sweeps of the policy in place until the change from `before` stops them;
// `before` then holds the values before the last sweep.
template <class View>
void evaluate(const View& view, const std::vector<typename View::Action>& policy,
              const PlannerCall& call, std::vector<double>& values, std::vector<double>& before) {
    for (std::int32_t sweeps = 1;; ++sweeps) {
        evaluation_sweep(view, policy, values.data(), call.gamma);
        if (stops(sweeps, call, values, before)) {
            return;
        }
        std::ranges::copy(values, before.begin());
    }
}

// One in-place greedy sweep: every state takes its best action, its value and label.
template <class View>
void improve(const View& view, double gamma, std::vector<typename View::Action>& policy,
             std::vector<double>& values, std::vector<std::int32_t>& policy_idx) {
    for (std::size_t state = 0; state < policy.size(); ++state) {
        const auto best = best_action(view, state, values.data(), gamma);
        values[state] = best.value;
        policy_idx[state] = best.label;
        policy[state] = best.action;
    }
}

}  // namespace

SolverResult policy_iteration(PlannerCall call, std::vector<std::int32_t> policy_init,
                              const CopyChoice& copy) {
    const std::size_t states = state_vector_length(call.n_states);
    check_lengths(call.n_states, call.v_init, policy_init);
    std::vector<double> before = with_zero_slot(std::move(call.v_init));
    std::vector<double> values = before;
    // Positions on the way in; each improvement writes its labels over the first
    // n_states entries, and any further ones come back as they were given.
    std::vector<std::int32_t> policy_idx = std::move(policy_init);
    std::int32_t iterations = 0;
    const auto iterate_until_stopped = [&](const auto& view) {
        check_positions(call.index, states, policy_idx);
        std::vector<typename std::decay_t<decltype(view)>::Action> policy(states);
        for (std::size_t state = 0; state < states; ++state) {
            policy[state] = view.first_action(state) + policy_idx[state];
        }
        while (true) {
            ++iterations;
            evaluate(view, policy, call, values, before);
            improve(view, call.gamma, policy, values, policy_idx);
            if (stops(iterations, call, values, before)) {
                return;
            }
            std::ranges::copy(values, before.begin());
        }
    };
    check_and_copy_model(in_place_sweeps, call, values.size() - 1, copy, iterate_until_stopped);
    return {release_without_zero_slot(values), std::move(policy_idx), iterations};
}

SolverResult policy_iteration(PlannerCall call, std::vector<std::int32_t> policy_init) {
    const CopyChoice copy{.copy_wanted = call.max_iter >= iterations_to_copy, .forced = {}};
    return policy_iteration(std::move(call), std::move(policy_init), copy);
}

}  // namespace zelvane
