#include "learning.h"

#include <format>
#include <limits>
#include <span>
#include <stdexcept>
#include <vector>

#include "random_source.h"

namespace zelvane {
namespace {

// One entry per action position of every state, all starting at 0.0.
using QTable = std::vector<std::vector<double>>;

QTable make_q_table(const TransitionIndex& index, std::int32_t n_states) {
    const std::size_t states = state_vector_length(n_states);
    if (index.size() < states) {
        throw std::invalid_argument(std::format(
            "transition_index has {} entries, fewer than n_states = {}", index.size(),
            n_states));
    }
    QTable q(states);
    for (std::size_t state = 0; state < q.size(); ++state) {
        q[state].assign(index[state].size(), 0.0);
    }
    return q;
}

void check_start_state(std::int32_t start_state, std::int32_t n_states) {
    if (start_state < 0 || start_state >= n_states) {
        throw std::invalid_argument(std::format(
            "start_state = {} is not a state in [0, {})", start_state, n_states));
    }
}

std::span<double> actions_of(QTable& q, std::int32_t state) {
    std::vector<double>& values = q[static_cast<std::size_t>(state)];
    if (values.empty()) {
        throw std::invalid_argument(
            std::format("transition_index[{}] holds no action to take", state));
    }
    return values;
}

RowRange range_of(const TransitionIndex& index, std::int32_t state, std::int32_t position) {
    return index[static_cast<std::size_t>(state)][static_cast<std::size_t>(position)];
}

// The greedy value and label of every state, from the final action values.
SolverResult greedy_result(const TransitionTable& table, const TransitionIndex& index,
                           const QTable& q, std::int32_t n_steps) {
    SolverResult result{std::vector<double>(q.size()), std::vector<std::int32_t>(q.size()),
                        n_steps};
    for (std::size_t state = 0; state < q.size(); ++state) {
        if (q[state].empty()) {
            result.value[state] = -std::numeric_limits<double>::infinity();
            result.policy_idx[state] = 0;
            continue;
        }
        const std::int32_t best = greedy_position(q[state]);
        const auto [first, end] = index[state][static_cast<std::size_t>(best)];
        const bool label_readable = first >= 0 && first < table.rows && table.columns > label_column;
        const double label = label_readable ? table(first, label_column) : 0.0;
        if (!label_readable || !fits_int32(label)) {
            throw std::invalid_argument(std::format(
                "transition_index[{}][{}] = ({}, {}): its first row must be a row of the "
                "table of {} rows whose column 1 is an action label (a finite number whose "
                "integer part fits 32 bits)",
                state, best, first, end, table.rows));
        }
        result.value[state] = q[state][static_cast<std::size_t>(best)];
        result.policy_idx[state] = truncate_to_int32(label);
    }
    return result;
}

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
    if (n_steps >= 1) {
        check_start_state(start_state, n_states);
    }
    std::int32_t state = start_state;
    // 64 bits, so that the count can pass an n_steps of 2^31 - 1 after the last step.
    std::int64_t step = 1;
    try {
        for (; step <= n_steps; ++step) {
            const double rate =
                exploration_rate(static_cast<std::int32_t>(step), n_steps, epsilon_min);
            const std::span<double> values = actions_of(q, state);
            const std::int32_t action = choose_action(generator, values, rate);
            const SampledTransition transition =
                sample_transition(generator, table, range_of(index, state, action), n_states);
            const std::span<double> next_values = actions_of(q, transition.next_state);
            const double best_next = next_values[static_cast<std::size_t>(greedy_position(next_values))];
            update(values[static_cast<std::size_t>(action)], best_next, transition.reward,
                   gamma, alpha);
            state = transition.next_state;
        }
    } catch (const std::invalid_argument& error) {
        throw at_step(step, state, error);
    }
    return greedy_result(table, index, q, n_steps);
}

SolverResult sarsa(const TransitionTable& table, const TransitionIndex& index,
                   std::int32_t n_states, double gamma, double epsilon_min, double alpha,
                   std::int32_t start_state, std::int32_t n_steps, std::uint32_t seed) {
    QTable q = make_q_table(index, n_states);
    Generator generator(seed);
    check_start_state(start_state, n_states);
    std::int32_t state = start_state;
    // 64 bits, so that the count can pass an n_steps of 2^31 - 1 after the last step.
    std::int64_t step = 0;
    try {
        const auto start_actions = static_cast<std::uint32_t>(actions_of(q, state).size());
        auto action = static_cast<std::int32_t>(uniform_index(generator, start_actions));
        for (step = 1; step <= n_steps; ++step) {
            const double rate =
                exploration_rate(static_cast<std::int32_t>(step), n_steps, epsilon_min);
            const SampledTransition transition =
                sample_transition(generator, table, range_of(index, state, action), n_states);
            const std::span<double> next_values = actions_of(q, transition.next_state);
            const std::int32_t next_action = choose_action(generator, next_values, rate);
            const double target = next_values[static_cast<std::size_t>(next_action)];
            update(q[static_cast<std::size_t>(state)][static_cast<std::size_t>(action)], target,
                   transition.reward, gamma, alpha);
            state = transition.next_state;
            action = next_action;
        }
    } catch (const std::invalid_argument& error) {
        throw at_step(step, state, error);
    }
    return greedy_result(table, index, q, n_steps);
}

}  // namespace zelvane
