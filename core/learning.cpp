/*
 * Learns action values from sampled transitions, by Q-learning or by SARSA, and returns each
 * state's greedy value and action label. Both learners copy the index into one array of values and
 * row ranges, then walk from state to state: choose an action, sample a row of its range, move
 * that action's value toward a target, go on from the sampled next state. They differ in the
 * target, which is the next state's best value in one and the value of the action taken next in
 * the other. An invalid argument met during the walk is rethrown with its step and state.
 */
#include "learning.h"

#include <cstring>
#include <format>
#include <limits>
#include <span>
#include <stdexcept>
#include <vector>

#include "random_source.h"

namespace zelvane {
namespace {

// The action values of every state, all starting at 0.0, in one array: state by
// state, a block of one value per action position followed by copies of the
// state's ranges. A step reads the blocks of its state and of the next state;
// nested per-state vectors of values beside the index would take two dependent
// reads for each, and on a model beyond the cache every read waits for memory.
struct QTable {
    std::vector<std::size_t> block_starts;  // per state, then one past the last block
    std::vector<double> cells;

    // A block holds as many ranges as values, so half its cells are actions: a block of 6 cells
    // has 3 values, then 3 ranges.
    std::size_t actions(std::size_t state) const {
        return (block_starts[state + 1] - block_starts[state]) / 2;
    }
    std::span<double> values(std::size_t state) {
        return {cells.data() + block_starts[state], actions(state)};
    }
    std::span<const double> values(std::size_t state) const {
        return {cells.data() + block_starts[state], actions(state)};
    }
    // A range is kept as its two bounds in the eight bytes of a cell.
    RowRange range(std::size_t state, std::size_t position) const {
        std::int32_t bounds[2];
        // The cells are doubles, so the two integers go in and out by memcpy; reading them through
        // a cast pointer would break the aliasing rules. No arithmetic may touch these cells,
        // whose bits are not a number.
        std::memcpy(bounds, cells.data() + block_starts[state] + actions(state) + position,
                    sizeof bounds);
        return {bounds[0], bounds[1]};
    }
    void set_range(std::size_t state, std::size_t position, RowRange range) {
        const std::int32_t bounds[2] = {range.first, range.second};
        static_assert(sizeof bounds == sizeof(double));
        std::memcpy(cells.data() + block_starts[state] + actions(state) + position, bounds,
                    sizeof bounds);
    }
};

// Lays out the blocks in a first pass and fills in the ranges in a second, because set_range finds
// its cell from the block's start and the start after it. States of 2, 0 and 3 actions give
// block_starts 0, 4, 4, 10. Index entries past n_states are ignored, and the ranges are copied
// unchecked.
QTable make_q_table(const TransitionIndex& index, std::int32_t n_states) {
    const std::size_t states = state_vector_length(n_states);
    if (index.size() < states) {
        throw std::invalid_argument(std::format(
            "transition_index has {} entries, fewer than n_states = {}", index.size(),
            n_states));
    }
    QTable q{std::vector<std::size_t>(states + 1), {}};
    std::size_t cells = 0;
    for (std::size_t state = 0; state < states; ++state) {
        q.block_starts[state] = cells;
        cells += 2 * index[state].size();
    }
    q.block_starts[states] = cells;
    q.cells.assign(cells, 0.0);
    for (std::size_t state = 0; state < states; ++state) {
        for (std::size_t position = 0; position < index[state].size(); ++position) {
            q.set_range(state, position, index[state][position]);
        }
    }
    return q;
}

void check_start_state(std::int32_t start_state, std::int32_t n_states) {
    if (start_state < 0 || start_state >= n_states) {
        throw std::invalid_argument(std::format(
            "start_state = {} is not a state in [0, {})", start_state, n_states));
    }
}

// Refuses a state without actions, so that callers can choose a position in the span. The state
// itself must already be in range. The span points into q.cells, which keeps its size after
// make_q_table, so it stays valid through later updates.
std::span<double> actions_of(QTable& q, std::int32_t state) {
    const std::span<double> values = q.values(static_cast<std::size_t>(state));
    if (values.empty()) {
        throw std::invalid_argument(
            std::format("transition_index[{}] holds no action to take", state));
    }
    return values;
}

RowRange range_of(const QTable& q, std::int32_t state, std::int32_t position) {
    return q.range(static_cast<std::size_t>(state), static_cast<std::size_t>(position));
}

// The greedy value and label of every state, from the final action values.
SolverResult greedy_result(const TransitionTable& table, const QTable& q,
                           std::int32_t n_steps) {
    const std::size_t states = q.block_starts.size() - 1;
    SolverResult result{std::vector<double>(states), std::vector<std::int32_t>(states),
                        n_steps};
    for (std::size_t state = 0; state < states; ++state) {
        const std::span<const double> values = q.values(state);
        if (values.empty()) {
            // A state without actions is no error here, only when the walk reaches it: it gets the
            // value minus infinity and the label 0.
            result.value[state] = -std::numeric_limits<double>::infinity();
            result.policy_idx[state] = 0;
            continue;
        }
        const std::int32_t best = greedy_position(values);
        const auto [first, end] = q.range(state, static_cast<std::size_t>(best));
        // The walk may never have sampled this action, so its range is checked here before the
        // table is read. Only the first row matters, since the label comes from it; end serves the
        // message alone.
        const bool label_readable = first >= 0 && first < table.rows && table.columns > label_column;
        const double label = label_readable ? table(first, label_column) : 0.0;
        if (!label_readable || !fits_int32(label)) {
            throw std::invalid_argument(std::format(
                "transition_index[{}][{}] = ({}, {}): its first row must be a row of the "
                "table of {} rows whose column 1 is an action label (a finite number whose "
                "integer part fits 32 bits)",
                state, best, first, end, table.rows));
        }
        result.value[state] = values[static_cast<std::size_t>(best)];
        result.policy_idx[state] = truncate_to_int32(label);
    }
    return result;
}

// Moves the estimate the fraction alpha of the way to gamma * target + reward. With estimate 2,
// target 10, reward 1, gamma 0.9 and alpha 0.5, the goal is 10 and the new estimate 6.
void update(double& estimate, double target, double reward, double gamma, double alpha) {
    estimate = ((gamma * target + reward) - estimate) * alpha + estimate;
}

std::invalid_argument at_step(std::int64_t step, std::int32_t state,
                              const std::invalid_argument& error) {
    return std::invalid_argument(
        std::format("step {}, state {}: {}", step, state, error.what()));
}

}  // namespace

SolverResult q_learning(const TransitionTable& table, const TransitionIndex& index,
                        std::int32_t n_states, double gamma, double epsilon_min,
                        double alpha, std::int32_t start_state, std::int32_t n_steps,
                        std::uint32_t seed) {
    QTable q = make_q_table(index, n_states);
    Generator generator(seed);
    // Without steps the start state is never used, so it is not checked, and the result comes from
    // values that are all still 0.0.
    if (n_steps >= 1) {
        check_start_state(start_state, n_states);
    }
    std::int32_t state = start_state;
    // 64 bits, so that the count can pass an n_steps of 2^31 - 1 after the last step.
    std::int64_t step = 1;
    // The state and the step are declared outside the try block so that the handler can name them.
    // The state advances only at the end of a step, so an error about the next state is reported
    // under the state it was reached from.
    try {
        for (; step <= n_steps; ++step) {
            const double rate =
                exploration_rate(static_cast<std::int32_t>(step), n_steps, epsilon_min);
            const std::span<double> values = actions_of(q, state);
            const std::int32_t action = choose_action(generator, values, rate);
            const SampledTransition transition =
                sample_transition(generator, table, range_of(q, state, action), n_states);
            const std::span<double> next_values = actions_of(q, transition.next_state);
            // The best value is copied before the update, which matters when the next state is the
            // current one and both spans cover the same cells.
            const double best_next = next_values[static_cast<std::size_t>(greedy_position(next_values))];
            update(values[static_cast<std::size_t>(action)], best_next, transition.reward,
                   gamma, alpha);
            state = transition.next_state;
        }
    } catch (const std::invalid_argument& error) {
        throw at_step(step, state, error);
    }
    return greedy_result(table, q, n_steps);
}

SolverResult sarsa(const TransitionTable& table, const TransitionIndex& index,
                   std::int32_t n_states, double gamma, double epsilon_min, double alpha,
                   std::int32_t start_state, std::int32_t n_steps, std::uint32_t seed) {
    QTable q = make_q_table(index, n_states);
    Generator generator(seed);
    // Checked even when n_steps is 0, unlike in q_learning, because the first action is drawn from
    // the start state before the loop.
    check_start_state(start_state, n_states);
    std::int32_t state = start_state;
    // 64 bits, so that the count can pass an n_steps of 2^31 - 1 after the last step.
    std::int64_t step = 0;
    try {
        const auto start_actions = static_cast<std::uint32_t>(actions_of(q, state).size());
        // The first action is drawn by uniform_index rather than by choose_action, as no
        // exploration rate exists before step 1. An error up to here is reported as step 0.
        auto action = static_cast<std::int32_t>(uniform_index(generator, start_actions));
        for (step = 1; step <= n_steps; ++step) {
            const double rate =
                exploration_rate(static_cast<std::int32_t>(step), n_steps, epsilon_min);
            const SampledTransition transition =
                sample_transition(generator, table, range_of(q, state, action), n_states);
            const std::span<double> next_values = actions_of(q, transition.next_state);
            // The next action is chosen before the update, from the values as they stand, and is
            // then really taken in the following step. Choosing again there would break the link
            // between the target and the path walked.
            const std::int32_t next_action = choose_action(generator, next_values, rate);
            const double target = next_values[static_cast<std::size_t>(next_action)];
            update(q.values(static_cast<std::size_t>(state))[static_cast<std::size_t>(action)],
                   target, transition.reward, gamma, alpha);
            // State and action move on together, since the action is a position in this state's
            // block and means nothing in another's.
            state = transition.next_state;
            action = next_action;
        }
    } catch (const std::invalid_argument& error) {
        throw at_step(step, state, error);
    }
    return greedy_result(table, q, n_steps);
}

}  // namespace zelvane
