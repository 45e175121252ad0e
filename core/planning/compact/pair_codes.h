// The codes of a model's distinct (probability, reward) pairs, by the bits of the two
// cells, so that -0.0 and +0.0, and NaNs of other payloads, keep codes of their own.
#pragma once

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <vector>

namespace zelvane {

struct ProbabilityReward {
    double probability;
    double reward;
};

// An open-addressing table twice as large as the codes it may give. Code 0 is the pair
// (0.0, 0.0) of padding rows (padding_rows.h).
class PairCodes {
public:
    static constexpr std::uint32_t none = std::numeric_limits<std::uint32_t>::max();

    explicit PairCodes(std::size_t capacity)
        : capacity_(std::max<std::size_t>(capacity, 1)), slots_(2 * std::bit_ceil(capacity_)) {
        code_of(0.0, 0.0);
    }

    // The pair's code, or none when a new pair finds the codes all given.
    std::uint32_t code_of(double probability, double reward) {
        const auto probability_bits = std::bit_cast<std::uint64_t>(probability);
        const auto reward_bits = std::bit_cast<std::uint64_t>(reward);
        const std::size_t mask = slots_.size() - 1;
        auto slot = static_cast<std::size_t>(
            ((probability_bits * 0x9e3779b97f4a7c15u) ^ (reward_bits * 0xc2b2ae3d27d4eb4fu)) >> 17);
        while (true) {
            Slot& candidate = slots_[slot & mask];
            if (candidate.code == none) {
                if (pairs_.size() == capacity_) {
                    return none;
                }
                candidate = {probability_bits, reward_bits,
                             static_cast<std::uint32_t>(pairs_.size())};
                pairs_.push_back({probability, reward});
                return candidate.code;
            }
            if (candidate.probability_bits == probability_bits &&
                candidate.reward_bits == reward_bits) {
                return candidate.code;
            }
            ++slot;
        }
    }

    const std::vector<ProbabilityReward>& pairs() const { return pairs_; }
    std::size_t bytes() const {
        return slots_.capacity() * sizeof(Slot) + pairs_.capacity() * sizeof(ProbabilityReward);
    }

private:
    struct Slot {
        std::uint64_t probability_bits = 0;
        std::uint64_t reward_bits = 0;
        std::uint32_t code = none;
    };
    std::size_t capacity_;
    std::vector<Slot> slots_;
    std::vector<ProbabilityReward> pairs_;
};

}  // namespace zelvane
