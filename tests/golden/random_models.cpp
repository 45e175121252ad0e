/*
 * Builds random tables that come out the same for the same seed and shape, because every choice
 * takes its numbers from one generator in a fixed order. The rows are appended state by state and
 * action by action while the index grows beside them, so finish() is not called. A running row
 * count ties the two together: each range starts where the rows of the one before ended. Adding,
 * dropping or reordering a draw changes what later draws give.
 */
#include <limits>
#include <string>
#include <utility>
#include <vector>

#include "models.h"

namespace zelvane::golden {

std::int32_t Draws::below(std::int32_t count) {
    // Scales the 32-bit draw instead of taking a remainder: a draw of 0x80000000 with count 5
    // gives 2. The product needs 64 bits.
    return static_cast<std::int32_t>(
        (std::uint64_t{engine_()} * static_cast<std::uint64_t>(count)) >> 32);
}

double Draws::unit() {
    return static_cast<double>(engine_()) * 0x1p-32;
}

namespace {

constexpr double inf = std::numeric_limits<double>::infinity();
constexpr double nan = std::numeric_limits<double>::quiet_NaN();

// An awkward double in (-3, 3), so that any change in the order of operations shows
// in the last bits.
double awkward(Draws& draws) {
    // The small shift keeps -3 itself out: a draw of 0 gives -3 + 2^-40.
    return (draws.unit() * 2.0 - 1.0) * 3.0 + 0x1p-40;
}

// Replaces a number by NaN, +inf, -inf or -0.0 once in every 8 draws or so.
double edge_or(Draws& draws, double number) {
    switch (draws.below(32)) {
        case 0:
            return nan;
        case 1:
            return inf;
        case 2:
            return -inf;
        case 3:
            return -0.0;
        default:
            return number;
    }
}

// -0.0 for a zero, and otherwise a fraction that truncation takes away.
double with_fraction(Draws& draws, std::int32_t whole) {
    if (whole == 0) {
        return draws.below(2) == 0 ? -0.0 : 0.0;
    }
    return whole + 0.75 * draws.unit();
}

}  // namespace

Model random_model(std::string name, std::uint32_t seed, const RandomShape& shape) {
    Draws draws(seed);
    Model model{std::move(name), {}, shape.n_states, {}, model_columns + shape.extra_columns};
    std::int32_t first_row = 0;
    for (std::int32_t state = 0; state < shape.n_states; ++state) {
        const std::int32_t actions = draws.between(shape.fewest_actions, shape.most_actions);
        // The reference stays valid because the index gets no other entry until this state is
        // done.
        std::vector<RowRange>& ranges = model.index.emplace_back();
        for (std::int32_t position = 0; position < actions; ++position) {
            const std::int32_t length = draws.between(shape.fewest_rows, shape.most_rows);
            // Labels of the edge models: -2, -0.5 (label 0), 1, 2.5 (label 2), ...
            const double label = shape.edge_cells ? position * 1.5 - 2.0 : position;
            const double state_cell = shape.edge_cells ? with_fraction(draws, state) : state;
            if (length == 0) {
                // An empty range still names a first row: its label is read if it wins.
                model.add_row(state_cell, label, 0.0, 0.0, 0.0);
                // Start equals end, yet the label row takes up a place in the cells, so the count
                // moves on by one.
                ranges.emplace_back(first_row, first_row);
                ++first_row;
                continue;
            }
            std::vector<double> weights;
            double weight_sum = 0.0;
            for (std::int32_t row = 0; row < length; ++row) {
                // At least 0.1, so no probability is 0 after the division by the sum.
                weights.push_back(0.1 + draws.unit());
                weight_sum = weight_sum + weights.back();
            }
            // Drawn for every kind of numbers, like the weights and the whole reward below, so
            // few_pairs and reward_per_action use up the same draws when the rest of the shape is
            // equal.
            const double action_reward = awkward(draws);
            for (std::int32_t row = 0; row < length; ++row) {
                double probability = 1.0 / length;
                double reward = draws.between(-2, 2);
                if (shape.numbers != RowNumbers::few_pairs) {
                    probability = weights[static_cast<std::size_t>(row)] / weight_sum;
                    reward = shape.numbers == RowNumbers::distinct ? awkward(draws) : action_reward;
                }
                double next_state = draws.below(shape.n_states);
                if (shape.edge_cells) {
                    next_state = with_fraction(draws, static_cast<std::int32_t>(next_state));
                    probability = edge_or(draws, probability);
                    reward = edge_or(draws, reward);
                }
                model.add_row(state_cell, label, next_state, probability, reward);
            }
            ranges.emplace_back(first_row, first_row + length);
            first_row += length;
        }
    }
    return model;
}

}  // namespace zelvane::golden
