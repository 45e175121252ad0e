/*
 * Alternates evaluation of a fixed policy with its improvement, both in place on one value vector,
 * until an improvement pass passes the theta test or the count reaches max_iter. Evaluation reads
 * the row range kept per state in policy; improvement rewrites that range together with the
 * state's value and label. Every check runs before the first sweep, since the sweeps index the
 * vectors and the table unchecked.
 */
#include <algorithm>
#include <format>
#include <stdexcept>

#include "bellman_sweep.h"
#include "planning.h"
#include "planning_checks.h"
#include "table_rows.h"

namespace zelvane {
namespace {

// Longer vectors are accepted. With n_states = 3 and five values, next states 3 and 4 are valid,
// and their values stay as given because the sweeps write states 0 to 2.
void check_lengths(std::int32_t n_states, const std::vector<double>& v_init,
                   const std::vector<std::int32_t>& policy_init) {
    const auto states = static_cast<std::size_t>(n_states);
    if (v_init.size() < states) {
        throw std::invalid_argument(std::format(
            "v_init has {} entries, fewer than n_states = {}", v_init.size(), n_states));
    }
    if (policy_init.size() < states) {
        throw std::invalid_argument(std::format(
            "policy_init has {} entries, fewer than n_states = {}", policy_init.size(),
            n_states));
    }
}

// After check_planning_model: the index has an entry for every state.
void check_positions(const TransitionIndex& index, std::int32_t n_states,
                     const std::vector<std::int32_t>& policy_init) {
    for (std::size_t state = 0; state < static_cast<std::size_t>(n_states); ++state) {
        const std::int32_t position = policy_init[state];
        // A state without actions rejects even position 0, so this solver needs an action in every
        // state, which the model checks alone don't demand.
        if (position < 0 || static_cast<std::size_t>(position) >= index[state].size()) {
            throw std::invalid_argument(std::format(
                "policy_init[{}] = {} is not an action position of state {}, which has "
                "{} action(s)",
                state, position, state, index[state].size()));
        }
    }
}

}  // namespace

SolverResult policy_iteration(const TransitionTable& table, const TransitionIndex& index,
                              std::int32_t n_states, double gamma, double theta,
                              std::vector<double> v_init,
                              std::vector<std::int32_t> policy_init, std::int32_t max_iter,
                              NormKind norm) {
    const std::size_t states = state_vector_length(n_states);
    check_lengths(n_states, v_init, policy_init);
    check_planning_model(table, index, n_states, v_init.size());
    check_positions(index, n_states, policy_init);
    // This copy must come before the move below, which takes the contents of v_init.
    std::vector<double> before = v_init;
    std::vector<double> values = std::move(v_init);
    std::vector<RowRange> policy(states, RowRange{0, 0});
    // Holds positions into the index until the first improvement pass replaces them with action
    // labels, so the ranges must be looked up here, ahead of that.
    std::vector<std::int32_t> labels = std::move(policy_init);
    for (std::size_t state = 0; state < policy.size(); ++state) {
        policy[state] = index[state][static_cast<std::size_t>(labels[state])];
    }

    std::int32_t iterations = 0;
    const bool beyond = beyond_cache(table);
    read_rows(table, [&](const auto& rows) {
        while (true) {
            std::int32_t sweeps = 0;
            while (true) {
                ++sweeps;
                for (std::size_t state = 0; state < policy.size(); ++state) {
                    if (beyond) {
                        prefetch_policy_reads(rows, policy, state, values.data());
                    }
                    // Written at once, so later states of the same sweep already read the new
                    // value; changing the state order changes the intermediate results.
                    values[state] = action_value(rows, policy[state], values.data(), gamma);
                }
                // max_iter bounds each evaluation as well as the outer loop: with max_iter = 10
                // there can be 100 evaluation sweeps and 10 improvements. Leaving here skips the
                // copy, so before still holds the values from ahead of the last evaluation sweep,
                // and the test after the improvement measures that sweep and the improvement
                // together.
                if (sweeps >= max_iter || theta > distance(norm, values, before)) {
                    break;
                }
                std::ranges::copy(values, before.begin());
            }

            ++iterations;
            for (std::size_t state = 0; state < policy.size(); ++state) {
                const BestAction best =
                    beyond ? best_action<Choice::select>(rows, index[state], values.data(), gamma)
                           : best_action<Choice::branch>(rows, index[state], values.data(), gamma);
                values[state] = best.value;
                labels[state] = best.label;
                // The range has to change along with the label, because the next evaluation
                // follows the range and never looks at the label.
                policy[state] = best.range;
            }
            if (iterations >= max_iter || theta > distance(norm, values, before)) {
                break;
            }
            std::ranges::copy(values, before.begin());
        }
    });
    // The count is of improvement passes; evaluation sweeps are not included.
    return {std::move(values), std::move(labels), iterations};
}

}  // namespace zelvane
