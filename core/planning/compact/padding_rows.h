// What a padding row of a fixed_length copy must add, and when a copy may pad.
//
// A padding row reads the zero slot past the values (its next state is value_count,
// whose value is always +0.0) with probability 0.0 and reward 0.0, or in
// reward_per_action rows the reward of its action. Its term is
// (gamma * 0.0 + reward) * 0.0. With a finite gamma and a finite reward that is +0.0
// or -0.0, and adding either leaves a running sum as it was: a sum that starts at
// +0.0 is never -0.0, and x + 0.0 is x for every other x, infinities and NaN
// included. With an infinite or NaN gamma or reward the term is NaN, which would
// spoil the action's value: such a call's copy is not padded.
#pragma once

#include <cmath>

#include "planning/compact/row_codecs.h"

namespace zelvane {

inline bool padding_is_neutral(RowFormat format, double gamma, bool action_rewards_finite) {
    const bool padding_reward_finite =
        format != RowFormat::reward_per_action || action_rewards_finite;
    return std::isfinite(gamma) && padding_reward_finite;
}

}  // namespace zelvane
