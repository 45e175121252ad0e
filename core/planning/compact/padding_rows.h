// What a padding row of a fixed_length copy is, when a copy may pad, and the padding
// that the copy's builder writes.
//
// A padding row reads the zero slot past the values (its next state is value_count,
// whose value is always +0.0; planning/working_values.h) with probability 0.0 and
// reward 0.0, or in reward_per_action rows the reward of its action. Its term is
// (gamma * 0.0 + reward) * 0.0. With a finite gamma and a finite reward that is +0.0
// or -0.0, and adding either leaves a running sum as it was: a sum that starts at
// +0.0 is never -0.0, and x + 0.0 is x for every other x, infinities and NaN
// included. With an infinite or NaN gamma or reward the term is NaN, which would
// spoil the action's value: such a call's copy is not padded.
//
// Each codec's writer (row_codecs.h) writes a padding row in its own format: coded
// rows give the pair (0.0, 0.0) code 0 before any other (pair_codes.h), so that a
// padding row's word is its next state alone.
#pragma once

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <span>

#include "model/transition_table.h"
#include "planning/compact/row_codecs.h"

namespace zelvane {

inline bool padding_is_neutral(RowFormat format, double gamma, bool action_rewards_finite) {
    const bool padding_reward_finite =
        format != RowFormat::reward_per_action || action_rewards_finite;
    return std::isfinite(gamma) && padding_reward_finite;
}

// Action a of a fixed_length copy holds the rows [a * row_length, (a + 1) *
// row_length); those past its own, and all of the empty last action's, become
// padding rows that read the zero slot value_count.
template <class Writer>
void fill_padding(std::span<const RowRange> action_rows, std::int32_t row_length, Writer& writer,
                  std::uint32_t value_count) {
    for (std::size_t action = 0; action < action_rows.size(); ++action) {
        const std::int64_t place = static_cast<std::int64_t>(action) * row_length;
        for (std::int64_t row = action_rows[action].second; row < place + row_length; ++row) {
            writer.padding(row, value_count);
        }
    }
}

}  // namespace zelvane
