// The learners' random source: a 32-bit Mersenne Twister (MT19937 with its
// published seeding; std::mt19937 is exactly that generator) and the operations
// that turn its raw 32-bit outputs into doubles, indices and sampled transitions.
// Only these operations read the generator, so a seed fixes every draw the same
// way on every standard library; the standard distributions do not.
#pragma once

#include <cstdint>
#include <format>
#include <random>
#include <span>
#include <stdexcept>

#include "transition_table.h"

namespace zelvane {

using Generator = std::mt19937;

inline std::uint32_t draw(Generator& generator) {
    return static_cast<std::uint32_t>(generator());
}

// A multiple of 2^-53 in [0, 1) from two draws; the second supplies the high word.
inline double uniform_unit(Generator& generator) {
    const std::uint64_t low = draw(generator);
    const std::uint64_t high = draw(generator);
    const std::uint64_t top_53_bits = (high << 21) | (low >> 11);
    return static_cast<double>(top_53_bits) * 0x1p-53;
}

// Uniform in [0, count), count >= 1, by multiply-high with rejection: one draw,
// plus one per rejection; the rejection threshold 2^32 mod count is computed only
// when a first product could be rejected.
inline std::uint32_t uniform_index(Generator& generator, std::uint32_t count) {
    std::uint64_t product = std::uint64_t{draw(generator)} * count;
    auto low = static_cast<std::uint32_t>(product);
    if (low < count) {
        const std::uint32_t threshold = (0u - count) % count;
        while (low < threshold) {
            product = std::uint64_t{draw(generator)} * count;
            low = static_cast<std::uint32_t>(product);
        }
    }
    return static_cast<std::uint32_t>(product >> 32);
}

// Falls linearly from 1 - (1 - epsilon_min) / n_steps at step 1 to epsilon_min at
// step n_steps, evaluated as 1 - ((1 - epsilon_min) * step) / n_steps.
inline double exploration_rate(std::int32_t step, std::int32_t n_steps, double epsilon_min) {
    const double falling = (1.0 - epsilon_min) * static_cast<double>(step);
    return 1.0 - falling / static_cast<double>(n_steps);
}

// The first position of the largest value; values must not be empty.
inline std::int32_t greedy_position(std::span<const double> values) {
    std::size_t best = 0;
    for (std::size_t position = 1; position < values.size(); ++position) {
        if (values[position] > values[best]) {
            best = position;
        }
    }
    return static_cast<std::int32_t>(best);
}

// Exploits (the greedy position) when a uniform draw is at least rate, otherwise
// (a NaN rate included) explores with a uniform position. values must not be empty.
inline std::int32_t choose_action(Generator& generator, std::span<const double> values,
                                  double rate) {
    const double u = uniform_unit(generator);
    if (u >= rate) {
        return greedy_position(values);
    }
    return static_cast<std::int32_t>(
        uniform_index(generator, static_cast<std::uint32_t>(values.size())));
}

struct SampledTransition {
    std::int32_t row;
    double reward;
    std::int32_t next_state;
};

// Draws u, then takes the first row of the range whose running sum of
// probabilities reaches u, or the last row when the sum falls short. Throws
// std::invalid_argument for a range that is empty or outside the table, a table
// narrower than five columns, or a next state outside [0, n_states).
inline SampledTransition sample_transition(Generator& generator, const TransitionTable& table,
                                           RowRange range, std::int32_t n_states) {
    const double u = uniform_unit(generator);
    const auto [first, end] = range;
    if (first < 0 || first >= end || end > table.rows || table.columns < model_columns) {
        throw std::invalid_argument(std::format(
            "the sampled range ({}, {}) must hold at least one of the {} rows of a table "
            "with at least 5 columns (it has {})",
            first, end, table.rows, table.columns));
    }
    std::int32_t row = end - 1;
    double sum = 0.0;
    for (std::int32_t candidate = first; candidate < end; ++candidate) {
        sum = sum + table(candidate, probability_column);
        if (sum >= u) {
            row = candidate;
            break;
        }
    }
    const double next = table(row, next_state_column);
    if (!fits_int32(next) || truncate_to_int32(next) < 0 || truncate_to_int32(next) >= n_states) {
        throw std::invalid_argument(std::format(
            "transition_matrix[{}, 2] = {} is not a state in [0, {})", row, next, n_states));
    }
    return {row, table(row, reward_column), truncate_to_int32(next)};
}

}  // namespace zelvane
