// Temporal-difference learners over one trajectory sampled from the table.
//
// The trajectory starts in start_state and takes n_steps steps (none when n_steps
// <= 0), with no episodes or restarts. Every choice comes from one generator seeded
// with seed, under an exploration rate that falls linearly over the run, so the
// result is a pure function of the arguments. Each update is evaluated as
// Q[s][a] = ((gamma * target + reward) - Q[s][a]) * alpha + Q[s][a], each operation
// rounded on its own.
//
// The result holds, per state, its largest learned value and the label of its first
// best action (column 1 of the first row of the range); a state that has no action
// gets -inf with label 0. n_iter is n_steps as passed. A negative n_states throws
// std::length_error "vector too long"; input that the trajectory meets and that
// would read outside the table, the index or the values (a start state out of
// range, a state without actions, an empty range, a bad next state or label) throws
// std::invalid_argument naming the step, the state and the row.
#pragma once

#include <cstdint>

#include "model/run_watch.h"
#include "model/solver_result.h"
#include "model/transition_table.h"

namespace zelvane {

// The arguments of one learner call: the model (the table, its index and the number
// of states), the discount, the exploration floor and step size, and the trajectory's
// start, length and seed.
struct LearnerCall {
    TransitionTable table;
    const TransitionIndex& index;
    std::int32_t n_states;
    double gamma;
    double epsilon_min;
    double alpha;
    std::int32_t start_state;
    std::int32_t n_steps;
    std::uint32_t seed;
};

// Off-policy: the target is the next state's largest value. Per step: the
// exploration test in the current state (and a uniform pick when it explores),
// then the sampled transition.
SolverResult q_learning(const LearnerCall& call, RunWatch& watch = unwatched());

// On-policy: the target is the value of the action picked in the next state, which
// the next step then takes. The first action is a uniform pick made before the
// loop, also when n_steps <= 0; per step: the sampled transition, then the
// exploration test in the next state.
SolverResult sarsa(const LearnerCall& call, RunWatch& watch = unwatched());

// The watch sees the count of steps done every steps_between_watches steps.
inline constexpr std::int64_t steps_between_watches = std::int64_t{1} << 16;

}  // namespace zelvane
