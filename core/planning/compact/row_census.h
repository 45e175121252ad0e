// What the checking walk learns of a model's rows for its copy: whether its distinct
// (probability, reward) pairs are few enough to code, and whether every action's
// rows share one reward. A visitor of walk_ranges (planning/range_walk.h).
#pragma once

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
    explicit RowCensus(std::size_t pair_capacity) : codes_(pair_capacity) {}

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
    PairCodes codes_;
    bool pairs_fit_ = true;
    bool rewards_per_action_ = true;
    bool action_rewards_finite_ = true;
    bool first_row_of_action_ = false;
    std::uint64_t action_reward_bits_ = 0;
};

}  // namespace zelvane
