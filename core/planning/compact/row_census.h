// What the checking walk learns of a model's rows for its copy: whether its distinct
// (probability, reward) pairs are few enough to code, and whether every action's
// rows share one reward. A visitor of walk_ranges (planning/range_walk.h).
#pragma once

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstddef>
#include <cstdint>

#include "model/transition_table.h"
#include "planning/compact/layout_plan.h"
#include "planning/compact/pair_codes.h"

namespace zelvane {

class RowCensus {
public:
    // For a copy of a model of this shape whose words name value_count values.
    RowCensus(const IndexShape& shape, std::size_t value_count)
        : codes_(pair_capacity(shape, value_count)) {}

    void range(std::size_t, std::size_t, RowRange) { first_row_of_action_ = true; }
    void label(double) {}
    void row(std::int64_t, double, double probability, double reward) {
        if (pairs_fit_) {
            pairs_fit_ = codes_.code_of(probability, reward) != PairCodes::none;
        }
        const auto reward_bits = std::bit_cast<std::uint64_t>(reward);
        if (first_row_of_action_) {
            action_reward_bits_ = reward_bits;
            action_rewards_finite_ = action_rewards_finite_ && std::isfinite(reward);
            first_row_of_action_ = false;
        } else if (reward_bits != action_reward_bits_) {
            rewards_per_action_ = false;
        }
    }

    RowFacts facts() const { return {pairs_fit_, rewards_per_action_, action_rewards_finite_}; }
    // The codes of every pair met, when they fit.
    PairCodes& codes() { return codes_; }

private:
    // At most this many distinct pairs are coded, and only when each is shared by
    // several rows: 4 KiB of them stay in the first-level cache while a sweep looks
    // them up row after row, and a table of as many pairs as rows saves nothing.
    static constexpr std::size_t max_pairs = 256;
    static constexpr std::int64_t rows_per_pair = 4;

    // The codes must also fit the word's bits above the next state.
    static std::size_t pair_capacity(const IndexShape& shape, std::size_t value_count) {
        const int next_bits = std::bit_width(value_count);
        return static_cast<std::size_t>(std::min<std::int64_t>(
            {static_cast<std::int64_t>(max_pairs), std::int64_t{1} << (32 - next_bits),
             1 + shape.rows / rows_per_pair}));
    }

    PairCodes codes_;
    bool pairs_fit_ = true;
    bool rewards_per_action_ = true;
    bool action_rewards_finite_ = true;
    bool first_row_of_action_ = false;
    std::uint64_t action_reward_bits_ = 0;
};

}  // namespace zelvane
