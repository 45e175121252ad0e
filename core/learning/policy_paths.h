// Sample paths of a policy on a model: from start_state, n_steps steps, each taking
// the state's action in the policy and a next row drawn from that action's range as
// the learners draw it (random_source.h: one uniform_unit per step, the first row
// whose running sum of probabilities reaches it), all from one generator seeded with
// seed: the same arguments give the same path.
#pragma once

#include <cstdint>
#include <vector>

#include "model/run_watch.h"
#include "model/transition_table.h"

namespace zelvane {

struct PolicyPath {
    std::vector<std::int32_t> states;   // n_steps + 1: the start, then each step's next state
    std::vector<std::int32_t> actions;  // n_steps positions
    std::vector<std::int32_t> labels;   // n_steps: column 1 of the first row of each action
    std::vector<double> rewards;        // n_steps: the reward of each step's row
};

// positions: one action position per state of the index's first n_states. Throws
// std::invalid_argument for a start state or a position out of range, a negative
// n_steps, and what the path reaches that sample_transition refuses (an empty or bad
// range, a next state outside [0, n_states)), naming the step. The watch sees the
// steps done every steps_between_watches steps (learning.h).
PolicyPath sample_path(const TransitionTable& table, const TransitionIndex& index,
                       std::int32_t n_states, const std::vector<std::int32_t>& positions,
                       std::int32_t start_state, std::int32_t n_steps, std::uint32_t seed,
                       RunWatch& watch);

}  // namespace zelvane
