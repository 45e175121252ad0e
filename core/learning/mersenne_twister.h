// MT19937, the 32-bit Mersenne Twister, with its published parameters and seeding:
// the same stream as std::mt19937. It twists and tempers its 624 words a block at a
// time, in loops the compiler vectorizes, so that a draw is a read from a buffer;
// std::mt19937 tempers one output per call.
#pragma once

#include <array>
#include <cstdint>

namespace zelvane {

class MersenneTwister {
public:
    explicit MersenneTwister(std::uint32_t seed) {
        state_[0] = seed;
        for (std::uint32_t i = 1; i < words; ++i) {
            state_[i] = 1812433253u * (state_[i - 1] ^ (state_[i - 1] >> 30)) + i;
        }
    }

    std::uint32_t operator()() {
        if (next_ == words) {
            refill();
        }
        return outputs_[next_++];
    }

    // Equal generators are at the same place of the same stream.
    bool operator==(const MersenneTwister&) const = default;

    void discard(unsigned long long count) {
        for (; count > 0; --count) {
            (*this)();
        }
    }

private:
    static constexpr std::uint32_t words = 624;
    static constexpr std::uint32_t shift = 397;

    static std::uint32_t twisted(std::uint32_t word, std::uint32_t following,
                                 std::uint32_t distant) {
        const std::uint32_t mixed = (word & 0x80000000u) | (following & 0x7fffffffu);
        return distant ^ (mixed >> 1) ^ ((0u - (mixed & 1u)) & 0x9908b0dfu);
    }

    // Each word takes the word `shift` places on, not yet twisted in the first loop
    // and already twisted in the second, as the published recurrence has it.
    void refill() {
        for (std::uint32_t i = 0; i < words - shift; ++i) {
            state_[i] = twisted(state_[i], state_[i + 1], state_[i + shift]);
        }
        for (std::uint32_t i = words - shift; i < words - 1; ++i) {
            state_[i] = twisted(state_[i], state_[i + 1], state_[i + shift - words]);
        }
        state_[words - 1] = twisted(state_[words - 1], state_[0], state_[shift - 1]);
        for (std::uint32_t i = 0; i < words; ++i) {
            std::uint32_t y = state_[i];
            y ^= y >> 11;
            y ^= (y << 7) & 0x9d2c5680u;
            y ^= (y << 15) & 0xefc60000u;
            y ^= y >> 18;
            outputs_[i] = y;
        }
        next_ = 0;
    }

    std::array<std::uint32_t, words> state_{};
    std::array<std::uint32_t, words> outputs_{};
    std::uint32_t next_ = words;
};

}  // namespace zelvane
