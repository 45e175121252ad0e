// Random models for the tests that hold the fast paths against the plain reference
// loops, and the bit-for-bit comparison of their results.
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "model/solver_result.h"
#include "model/transition_table.h"
#include "result_difference.h"

namespace zelvane::testing {

inline constexpr double inf = std::numeric_limits<double>::infinity();
inline constexpr double nan = std::numeric_limits<double>::quiet_NaN();

struct Model {
    std::vector<double> cells;  // row by row, 5 columns
    TransitionIndex index;
    std::int32_t n_states = 0;

    std::int64_t rows() const { return static_cast<std::int64_t>(cells.size() / 5); }
};

// What the rows of a model hold.
enum class RowNumbers {
    few_pairs,          // probability 1/length, a whole reward in [-2, 2]: ties are frequent
    reward_per_action,  // one reward for all the rows of an action, random probabilities
    distinct,           // a random probability and reward on every row
};

struct ModelShape {
    std::int32_t max_actions;
    std::int32_t max_successors;
    bool empty_ranges;     // planners only: learners must sample every range
    bool special_values;   // NaN and infinite rewards, tied values, fractional cells
    RowNumbers numbers = RowNumbers::few_pairs;
    bool fixed_length = false;  // every action that has rows has max_successors of them
};

inline Model random_model(std::mt19937& random, ModelShape shape,
                          std::int32_t max_states = 40) {
    Model model;
    model.n_states = std::uniform_int_distribution<std::int32_t>(1, max_states)(random);
    std::uniform_int_distribution<std::int32_t> actions(1, shape.max_actions);
    std::uniform_int_distribution<std::int32_t> successors(shape.empty_ranges ? 0 : 1,
                                                           shape.max_successors);
    std::uniform_int_distribution<std::int32_t> next_state(0, model.n_states - 1);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    std::normal_distribution<double> normal(0.0, 2.0);
    std::int32_t row = 0;
    for (std::int32_t state = 0; state < model.n_states; ++state) {
        std::vector<RowRange>& ranges = model.index.emplace_back();
        const std::int32_t count = actions(random);
        for (std::int32_t action = 0; action < count; ++action) {
            std::int32_t length = successors(random);
            if (shape.fixed_length && length > 0) {
                length = shape.max_successors;
            }
            const double label = shape.special_values ? action * 1.5 - 2.0 : action;
            if (length == 0) {
                // An empty range still names a first row: its label is read if it wins.
                model.cells.insert(model.cells.end(), {double(state), label, 0.0, 0.0, 0.0});
                ranges.emplace_back(row, row);
                ++row;
                continue;
            }
            const double action_reward =
                shape.numbers == RowNumbers::reward_per_action ? normal(random) : 0.0;
            for (std::int32_t successor = 0; successor < length; ++successor) {
                double reward = std::round(unit(random) * 4.0) - 2.0;
                double probability = 1.0 / length;
                if (shape.numbers != RowNumbers::few_pairs) {
                    reward = shape.numbers == RowNumbers::distinct ? normal(random)
                                                                   : action_reward;
                    probability = unit(random) / length;
                }
                double next = next_state(random);
                if (shape.special_values) {
                    const double pick = unit(random);
                    reward = pick < 0.02 ? nan : pick < 0.04 ? inf : pick < 0.06 ? -inf : reward;
                    next += 0.75;  // truncated toward zero
                }
                model.cells.insert(model.cells.end(),
                                   {double(state), label, next, probability, reward});
            }
            ranges.emplace_back(row, row + length);
            row += length;
        }
    }
    return model;
}

inline std::vector<double> random_values(std::mt19937& random, std::int32_t count) {
    std::normal_distribution<double> normal(0.0, 3.0);
    std::vector<double> values(static_cast<std::size_t>(count));
    for (double& value : values) {
        value = normal(random);
    }
    return values;
}

// A random action position of every state of the model.
inline std::vector<std::int32_t> random_policy(std::mt19937& random, const Model& model) {
    std::vector<std::int32_t> policy;
    for (const auto& ranges : model.index) {
        policy.push_back(std::uniform_int_distribution<std::int32_t>(
            0, static_cast<std::int32_t>(ranges.size()) - 1)(random));
    }
    return policy;
}

// Bit for bit, except that any NaN matches any NaN (result_difference.h).
inline void expect_same_bits(const SolverResult& fast, const SolverResult& plain,
                             const std::string& where) {
    EXPECT_EQ(reference::first_difference(fast, plain), "") << where;
}

}  // namespace zelvane::testing
