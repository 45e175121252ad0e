// Random models for the tests that hold the fast paths against the plain reference
// loops, and the bit-for-bit comparison of their results.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <limits>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "model/solver_result.h"
#include "model/transition_table.h"
#include "result_difference.h"

namespace zelvane::testing {

inline constexpr double inf = std::numeric_limits<double>::infinity();
inline constexpr double nan = std::numeric_limits<double>::quiet_NaN();

struct Model {
    std::vector<double> cells;  // row by row, `columns` columns
    TransitionIndex index;
    std::int32_t n_states = 0;
    std::int64_t columns = 5;

    std::int64_t rows() const { return static_cast<std::int64_t>(cells.size()) / columns; }
    bool every_state_has_an_action() const {
        return std::ranges::all_of(index, [](const auto& ranges) { return !ranges.empty(); });
    }
};

// A double from all of them, with the ones that break arithmetic at high weight.
inline double any_double(std::mt19937& random) {
    static constexpr double special[] = {inf,
                                         -inf,
                                         nan,
                                         0.0,
                                         -0.0,
                                         -0.5,
                                         1.0,
                                         1.5,
                                         0.9,
                                         0.95,
                                         -3.0,
                                         2.0,
                                         1e308,
                                         std::numeric_limits<double>::denorm_min(),
                                         -std::numeric_limits<double>::denorm_min(),
                                         4.9e-300};
    const std::uint32_t pick = random() % 4;
    if (pick == 0) {
        const std::uint64_t bits = (std::uint64_t{random()} << 32) | random();
        return std::bit_cast<double>(bits);
    }
    if (pick == 1) {
        return std::normal_distribution<double>(0.0, 3.0)(random);
    }
    return special[random() % std::size(special)];
}

// What the rows of a model hold.
enum class RowNumbers {
    few_pairs,          // probability 1/length, a whole reward in [-2, 2]: ties are frequent
    reward_per_action,  // one reward for all the rows of an action, random probabilities
    distinct,           // a random probability and reward on every row
};

// Each kind in turn, trial after trial.
inline RowNumbers numbers_of(int trial) {
    static constexpr RowNumbers kinds[] = {RowNumbers::few_pairs, RowNumbers::reward_per_action,
                                           RowNumbers::distinct};
    return kinds[static_cast<std::size_t>(trial) % std::size(kinds)];
}

struct ModelShape {
    std::int32_t max_actions;
    std::int32_t max_successors;
    bool empty_ranges;    // planners only: learners must sample every range
    bool special_values;  // NaN and infinite rewards, tied values, fractional cells
    RowNumbers numbers = RowNumbers::few_pairs;
    bool fixed_length = false;  // every action that has rows has max_successors of them
    // Probabilities, rewards and some labels drawn from all doubles (any_double): the
    // few pairs are five such pairs, and next states are fractional half the time.
    bool any_doubles = false;
    std::int64_t extra_columns = 0;  // past the five, holding NaN
    bool long_actions = false;       // one action in eight has 30 to 41 rows
    // An action may repeat an earlier action's next states, and its probabilities and
    // rewards too, so that a copy that shares runs must tell them apart.
    bool repeated_runs = false;
    // The index is made up of the rows' ranges: any state's, repeated within and
    // across states, some emptied or reversed, and some states without actions.
    bool made_up_index = false;
    std::int32_t same_actions = 0;  // above 0: every state has this many actions
    std::int32_t min_states = 1;
};

namespace detail {

// The index that ModelShape::made_up_index asks for, from the ranges the rows hold.
inline TransitionIndex made_up_index(std::mt19937& random, const std::vector<RowRange>& ranges,
                                     std::int32_t n_states) {
    const auto below = [&](std::int32_t count) {
        return std::uniform_int_distribution<std::int32_t>(0, count - 1)(random);
    };
    TransitionIndex index(static_cast<std::size_t>(n_states));
    for (std::vector<RowRange>& actions : index) {
        if (ranges.empty() || below(10) == 0) {
            continue;
        }
        for (std::int32_t action = below(5); action >= 0; --action) {
            RowRange range =
                ranges[static_cast<std::size_t>(below(static_cast<std::int32_t>(ranges.size())))];
            if (below(8) == 0) {
                range.second = range.first;  // empty
            } else if (below(12) == 0) {
                range.second = range.first - 1 - below(3);  // reversed, so empty too
            }
            actions.push_back(range);
        }
    }
    return index;
}

}  // namespace detail

// Rows grouped by state and action as a table holds them, with the index of their
// ranges (or one made up of them, as the shape says).
inline Model random_model(std::mt19937& random, ModelShape shape, std::int32_t max_states = 40) {
    using Cells = std::array<double, 3>;  // next state, probability, reward
    Model model;
    model.n_states =
        std::uniform_int_distribution<std::int32_t>(shape.min_states, max_states)(random);
    model.columns = 5 + shape.extra_columns;
    std::uniform_int_distribution<std::int32_t> actions(1, shape.max_actions);
    std::uniform_int_distribution<std::int32_t> successors(shape.empty_ranges ? 0 : 1,
                                                           shape.max_successors);
    std::uniform_int_distribution<std::int32_t> next_state(0, model.n_states - 1);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    std::normal_distribution<double> normal(0.0, 2.0);
    const auto below = [&](std::int32_t count) {
        return std::uniform_int_distribution<std::int32_t>(0, count - 1)(random);
    };
    std::vector<std::array<double, 2>> any_pairs;
    if (shape.any_doubles && shape.numbers == RowNumbers::few_pairs) {
        for (int pair = 0; pair < 5; ++pair) {
            any_pairs.push_back({any_double(random), any_double(random)});
        }
    }
    const auto push_row = [&](std::int32_t state, double label, const Cells& cells) {
        model.cells.insert(model.cells.end(), {double(state), label, cells[0], cells[1], cells[2]});
        model.cells.insert(model.cells.end(), static_cast<std::size_t>(shape.extra_columns), nan);
    };
    std::vector<RowRange> all_ranges;
    std::vector<std::vector<Cells>> runs;
    std::int32_t row = 0;
    for (std::int32_t state = 0; state < model.n_states; ++state) {
        std::vector<RowRange>& ranges = model.index.emplace_back();
        const std::int32_t count = shape.same_actions > 0 ? shape.same_actions : actions(random);
        for (std::int32_t action = 0; action < count; ++action) {
            std::int32_t length = successors(random);
            if (shape.fixed_length && length > 0) {
                length = shape.max_successors;
            }
            if (shape.long_actions && below(8) == 0) {
                length = 30 + below(12);
            }
            const std::vector<Cells>* repeated = nullptr;
            std::int32_t repeats = 0;  // 1: next states, 2: and probabilities, 3: and rewards
            if (shape.repeated_runs && !runs.empty()) {
                repeats = below(6);
                if (repeats > 0 && repeats < 4) {
                    repeated = &runs[static_cast<std::size_t>(
                        below(static_cast<std::int32_t>(runs.size())))];
                    length = static_cast<std::int32_t>(repeated->size());
                }
            }
            double label = shape.special_values ? action * 1.5 - 2.0 : action;
            if (shape.any_doubles && below(4) == 0) {
                const double any = any_double(random);
                label = std::isfinite(any) && std::abs(any) < 1e9 ? any : action;
            }
            all_ranges.emplace_back(row, row + length);
            if (length == 0) {
                // An empty range still names a first row: its label is read if it wins.
                push_row(state, label, {0.0, 0.0, 0.0});
                ranges.emplace_back(row, row);
                runs.emplace_back();
                ++row;
                continue;
            }
            double action_reward =
                shape.numbers == RowNumbers::reward_per_action ? normal(random) : 0.0;
            if (shape.any_doubles) {
                action_reward = any_double(random);
            }
            std::vector<Cells> run;
            for (std::int32_t successor = 0; successor < length; ++successor) {
                double reward = std::round(unit(random) * 4.0) - 2.0;
                double probability = 1.0 / length;
                if (shape.numbers != RowNumbers::few_pairs) {
                    reward = shape.numbers == RowNumbers::distinct ? normal(random) : action_reward;
                    probability = unit(random) / length;
                }
                double next = next_state(random);
                if (shape.special_values) {
                    const double pick = unit(random);
                    reward = pick < 0.02 ? nan : pick < 0.04 ? inf : pick < 0.06 ? -inf : reward;
                    next += 0.75;  // truncated toward zero
                }
                if (shape.any_doubles) {
                    probability = any_double(random);
                    reward = shape.numbers == RowNumbers::reward_per_action ? action_reward
                                                                            : any_double(random);
                    if (shape.numbers == RowNumbers::few_pairs) {
                        const auto& pair = any_pairs[static_cast<std::size_t>(below(5))];
                        probability = pair[0];
                        reward = pair[1];
                    }
                    next = std::floor(next) + (below(2) == 0 ? 0.0 : 0.75);
                }
                if (repeated != nullptr) {
                    const Cells& cells = (*repeated)[static_cast<std::size_t>(successor)];
                    next = cells[0];
                    probability = repeats >= 2 ? cells[1] : probability;
                    reward = repeats == 3 && shape.numbers != RowNumbers::reward_per_action
                                 ? cells[2]
                                 : reward;
                }
                run.push_back({next, probability, reward});
                push_row(state, label, run.back());
            }
            runs.push_back(std::move(run));
            ranges.emplace_back(row, row + length);
            row += length;
        }
    }
    if (shape.made_up_index) {
        model.index = detail::made_up_index(random, all_ranges, model.n_states);
    }
    return model;
}

inline std::vector<double> random_values(std::mt19937& random, std::int32_t count) {
    std::normal_distribution<double> normal(0.0, 3.0);
    std::vector<double> values(static_cast<std::size_t>(count));
    std::ranges::generate(values, [&] { return normal(random); });
    return values;
}

// Values from all doubles (any_double).
inline std::vector<double> any_values(std::mt19937& random, std::int32_t count) {
    std::vector<double> values(static_cast<std::size_t>(count));
    std::ranges::generate(values, [&] { return any_double(random); });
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
