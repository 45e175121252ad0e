#include "learning/learning.h"

#include <format>
#include <limits>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

#include "learning/random_source.h"
#include "model/model_checks.h"
#include "model/table_rows.h"

namespace zelvane {
namespace {

// The action values of every state, all starting at 0.0, and the row range of each
// action, in flat arrays: the actions of state s are [first_action[s],
// first_action[s + 1]).
struct QTable {
    std::vector<std::uint32_t> first_action;
    std::vector<double> values;
    std::vector<RowRange> ranges;

    std::size_t states() const { return first_action.size() - 1; }
    std::span<double> values_of(std::int32_t state) {
        const auto s = static_cast<std::size_t>(state);
        return {values.data() + first_action[s], first_action[s + 1] - first_action[s]};
    }
    RowRange range_of(std::int32_t state, std::int32_t position) const {
        return ranges[first_action[static_cast<std::size_t>(state)] +
                      static_cast<std::size_t>(position)];
    }
};

QTable make_q_table(const TransitionIndex& index, std::int32_t n_states) {
    const std::size_t states = state_vector_length(n_states);
    check_index_covers(index, n_states);
    QTable q;
    q.first_action.resize(states + 1);
    for (std::size_t state = 0; state < states; ++state) {
        q.first_action[state] = static_cast<std::uint32_t>(q.ranges.size());
        q.ranges.insert(q.ranges.end(), index[state].begin(), index[state].end());
    }
    q.first_action[states] = static_cast<std::uint32_t>(q.ranges.size());
    q.values.assign(q.ranges.size(), 0.0);
    return q;
}

// The values of the actions in a state the trajectory reached, where it must act; a
// state without actions is refused, context() saying where the trajectory was.
template <class Context>
std::span<double> values_to_act_in(QTable& q, std::int32_t state, const Context& context) {
    const std::span<double> values = q.values_of(state);
    if (values.empty()) {
        throw std::invalid_argument(
            std::format("{}: transition_index[{}] holds no action to take", context(), state));
    }
    return values;
}

// Where a step is, for the message of a refusal that the trajectory meets.
struct StepPlace {
    std::int64_t step;
    std::int32_t state;

    std::string operator()() const { return std::format("step {}, state {}", step, state); }
};

// The greedy value and label of every state, from the final action values.
SolverResult greedy_result(const TransitionTable& table, QTable& q, std::int32_t n_steps) {
    const std::size_t states = q.states();
    SolverResult result{std::vector<double>(states), std::vector<std::int32_t>(states), n_steps};
    for (std::size_t state = 0; state < states; ++state) {
        const std::span<const double> values = q.values_of(static_cast<std::int32_t>(state));
        if (values.empty()) {
            result.value[state] = -std::numeric_limits<double>::infinity();
            result.policy_idx[state] = 0;
            continue;
        }
        const std::int32_t best = greedy_position(values);
        const std::int32_t label =
            first_row_label(table, state, best, q.range_of(static_cast<std::int32_t>(state), best));
        result.value[state] = values[static_cast<std::size_t>(best)];
        result.policy_idx[state] = label;
    }
    return result;
}

void update(double& estimate, double target, double reward, double gamma, double alpha) {
    estimate = ((gamma * target + reward) - estimate) * alpha + estimate;
}

// Runs the trajectory from the start state: step(place, rate) takes the step at place
// under its exploration rate and returns the state it reaches. The watch sees the
// steps done now and then.
template <class Step>
void each_step(const LearnerCall& call, RunWatch& watch, Step&& step) {
    std::int32_t state = call.start_state;
    // 64 bits, so that the count can pass an n_steps of 2^31 - 1 after the last step.
    for (std::int64_t count = 1; count <= call.n_steps; ++count) {
        if (count % steps_between_watches == 0) {
            watch.after_steps(count);
        }
        const double rate =
            exploration_rate(static_cast<std::int32_t>(count), call.n_steps, call.epsilon_min);
        state = step(StepPlace{count, state}, rate);
    }
}

// The trajectory's steps. Every check here concerns only what the trajectory
// reaches; a refusal names the step and the state it was in.
template <class Rows>
void q_learning_steps(const Rows& rows, const LearnerCall& call, QTable& q, Generator& generator,
                      RunWatch& watch) {
    each_step(call, watch, [&](const StepPlace& place, double rate) {
        const std::span<double> values = values_to_act_in(q, place.state, place);
        const std::int32_t action = choose_action(generator, values, rate);
        const SampledTransition transition = sample_transition(
            generator, rows, call.table, q.range_of(place.state, action), call.n_states, place);
        const std::span<double> next_values = values_to_act_in(q, transition.next_state, place);
        update(values[static_cast<std::size_t>(action)], greedy_value(next_values),
               transition.reward, call.gamma, call.alpha);
        return transition.next_state;
    });
}

template <class Rows>
void sarsa_steps(const Rows& rows, const LearnerCall& call, QTable& q, Generator& generator,
                 RunWatch& watch) {
    const std::span<double> start_values =
        values_to_act_in(q, call.start_state, StepPlace{0, call.start_state});
    auto action = static_cast<std::int32_t>(
        uniform_index(generator, static_cast<std::uint32_t>(start_values.size())));
    each_step(call, watch, [&](const StepPlace& place, double rate) {
        const SampledTransition transition = sample_transition(
            generator, rows, call.table, q.range_of(place.state, action), call.n_states, place);
        const std::span<double> next_values = values_to_act_in(q, transition.next_state, place);
        const std::int32_t next_action = choose_action(generator, next_values, rate);
        const double target = next_values[static_cast<std::size_t>(next_action)];
        update(q.values_of(place.state)[static_cast<std::size_t>(action)], target,
               transition.reward, call.gamma, call.alpha);
        action = next_action;
        return transition.next_state;
    });
}

// Makes Q (a negative n_states fails here, first), seeds the generator, checks the
// start state when the run needs one, runs steps over the table's rows and reads
// the greedy result.
template <class Steps>
SolverResult learn(const LearnerCall& call, bool start_checked, RunWatch& watch, Steps steps) {
    QTable q = make_q_table(call.index, call.n_states);
    Generator generator(call.seed);
    if (start_checked) {
        check_start_state(call.start_state, call.n_states);
    }
    read_rows(call.table, [&](const auto& rows) { steps(rows, call, q, generator, watch); });
    return greedy_result(call.table, q, call.n_steps);
}

}  // namespace

SolverResult q_learning(const LearnerCall& call, RunWatch& watch) {
    // Without a step, no state is visited: the start state is not checked.
    return learn(call, /*start_checked=*/call.n_steps >= 1, watch,
                 [](const auto& rows, auto&... run) { q_learning_steps(rows, run...); });
}

SolverResult sarsa(const LearnerCall& call, RunWatch& watch) {
    // The first action is drawn in the start state before any step.
    return learn(call, /*start_checked=*/true, watch,
                 [](const auto& rows, auto&... run) { sarsa_steps(rows, run...); });
}

}  // namespace zelvane
