// The learners' random source: a 32-bit Mersenne Twister (MT19937 with its
// published seeding, mersenne_twister.h) and the operations that turn its raw
// 32-bit outputs into doubles, indices and sampled transitions. Only these
// operations read the generator, so a seed fixes every draw the same way on every
// standard library; the standard distributions do not.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

#include "learning/mersenne_twister.h"
#include "model/model_checks.h"
#include "model/table_rows.h"
#include "model/transition_table.h"

namespace zelvane {

using Generator = MersenneTwister;

inline std::uint32_t draw(Generator& generator) {
    return generator();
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

// values[greedy_position(values)], without the position: the first of the largest
// values, kept on the same strict comparisons.
inline double greedy_value(std::span<const double> values) {
    double best = values[0];
    for (std::size_t position = 1; position < values.size(); ++position) {
        if (values[position] > best) {
            best = values[position];
        }
    }
    return best;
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

// "the sampled range (first, end) must hold ...", after "context: " when a context
// is given.
[[noreturn]] void throw_not_a_sampled_range(RowRange range, const TransitionTable& table,
                                            std::string_view context);

struct SampledTransition {
    std::int32_t row;
    double reward;
    std::int32_t next_state;
};

struct NoContext {
    std::string_view operator()() const { return {}; }
};

// Draws u, then takes the first row of the range whose running sum of
// probabilities reaches u, or the last row when the sum falls short. Throws
// std::invalid_argument for a range that is empty or outside the table, a table
// narrower than five columns, or a next state outside [0, n_states), its message
// after what context() gives. rows reads the cells of table (table_rows.h).
template <class Rows, class Context = NoContext>
SampledTransition sample_transition(Generator& generator, const Rows& rows,
                                    const TransitionTable& table, RowRange range,
                                    std::int32_t n_states, const Context& context = {}) {
    const double u = uniform_unit(generator);
    const auto [first, end] = range;
    const std::int64_t rows_to_sample = table.columns < model_columns ? 0 : table.rows;
    if (first < 0 || first >= end || end > rows_to_sample) {
        throw_not_a_sampled_range(range, table, context());
    }
    std::int32_t chosen = end - 1;
    typename Rows::Row row = rows.row(first);
    double sum = 0.0;
    for (std::int32_t candidate = first; candidate < end; ++candidate) {
        sum = sum + rows.cell(row, probability_column);
        if (sum >= u) {
            chosen = candidate;
            break;
        }
        row = rows.next(row);
    }
    row = rows.row(chosen);
    const double next = rows.cell(row, next_state_column);
    if (!is_state(next, static_cast<std::size_t>(n_states))) {
        throw_not_a_state(chosen, next, static_cast<std::size_t>(n_states), context());
    }
    return {chosen, rows.cell(row, reward_column), truncate_to_int32(next)};
}

inline SampledTransition sample_transition(Generator& generator, const TransitionTable& table,
                                           RowRange range, std::int32_t n_states) {
    return read_rows(table, [&](const auto& rows) {
        return sample_transition(generator, rows, table, range, n_states);
    });
}

}  // namespace zelvane
