/*
 * Samples one path of a fixed policy in two stages. First every state's action position is
 * resolved to a row range and a label, so a bad position is refused even in a state the path would
 * not reach. Then the loop draws one transition per step from the range of the current state, and
 * the next state drawn selects the range of the following step. The generator and the current
 * state are all that carries over between steps.
 */
#include "learning/policy_paths.h"

#include <format>
#include <stdexcept>
#include <string>

#include "learning/learning.h"
#include "learning/random_source.h"
#include "model/model_checks.h"
#include "model/table_rows.h"

namespace zelvane {
namespace {

// Each state's range and label under the policy, checked once for the whole path.
struct PolicyRanges {
    std::vector<RowRange> ranges;
    std::vector<std::int32_t> labels;
};

PolicyRanges ranges_of(const TransitionTable& table, const TransitionIndex& index,
                       std::int32_t n_states, const std::vector<std::int32_t>& positions) {
    const auto states = static_cast<std::size_t>(n_states);
    // Must come before the vectors are sized: a negative n_states has turned into a huge size_t in
    // states, and this check refuses it.
    check_index_covers(index, n_states);
    check_policy_covers(positions.size(), n_states);
    PolicyRanges policy{std::vector<RowRange>(states), std::vector<std::int32_t>(states)};
    for (std::size_t state = 0; state < states; ++state) {
        const std::int32_t position = positions[state];
        // The sign is tested first, since a negative position cast to size_t would be reported
        // only by luck of its size; a state without actions refuses every position, 0 included.
        if (position < 0 || static_cast<std::size_t>(position) >= index[state].size()) {
            throw std::invalid_argument(std::format(
                "actions[{}] = {} is not an action position of state {}, which has {} action(s)",
                state, position, state, index[state].size()));
        }
        const RowRange range = index[state][static_cast<std::size_t>(position)];
        policy.ranges[state] = range;
        policy.labels[state] = first_row_label(table, state, position, range);
    }
    return policy;
}

}  // namespace

PolicyPath sample_path(const TransitionTable& table, const TransitionIndex& index,
                       std::int32_t n_states, const std::vector<std::int32_t>& positions,
                       std::int32_t start_state, std::int32_t n_steps, std::uint32_t seed,
                       RunWatch& watch) {
    const PolicyRanges policy = ranges_of(table, index, n_states, positions);
    check_start_state(start_state, n_states);
    // Tested before the cast below, which would turn -1 into the largest size_t and make steps + 1
    // wrap to 0.
    if (n_steps < 0) {
        throw std::invalid_argument(std::format("n_steps = {} is negative", n_steps));
    }
    const auto steps = static_cast<std::size_t>(n_steps);
    PolicyPath path{std::vector<std::int32_t>(steps + 1), std::vector<std::int32_t>(steps),
                    std::vector<std::int32_t>(steps), std::vector<double>(steps)};
    Generator generator(seed);
    std::int32_t state = start_state;
    // With n_steps = 0 this is the whole path: one state and three empty vectors.
    path.states[0] = state;
    read_rows(table, [&](const auto& rows) {
        for (std::size_t step = 0; step < steps; ++step) {
            // The count is one-based, so the first call comes at step = 65535 with 65536; a
            // shorter run makes none.
            if ((step + 1) % steps_between_watches == 0) {
                watch.after_steps(static_cast<std::int64_t>(step + 1));
            }
            const auto s = static_cast<std::size_t>(state);
            // Copies step and state, and formats only if sample_transition refuses.
            const auto context = [step, state] {
                return std::format("step {}, state {}", step + 1, state);
            };
            const SampledTransition transition =
                sample_transition(generator, rows, table, policy.ranges[s], n_states, context);
            // Action and label belong to the state being left, hence s and not the state drawn.
            path.actions[step] = positions[s];
            path.labels[step] = policy.labels[s];
            path.rewards[step] = transition.reward;
            state = transition.next_state;
            path.states[step + 1] = state;
        }
    });
    return path;
}

}  // namespace zelvane
