#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "model/table_rows.h"
#include "model_fixture.h"
#include "planning/planning.h"
#include "planning/table_view.h"

namespace zelvane {
namespace {

using testing::store;

constexpr double inf = std::numeric_limits<double>::infinity();

// The backup that every sweep over the table runs.
double backup(const TransitionTable& table, RowRange range, const std::vector<double>& values,
              double gamma) {
    return read_rows(
        table, [&](const auto& rows) { return action_value(rows, range, values.data(), gamma); });
}

TEST(ActionValue, AddsTermsOneAtATimeInRowOrder) {
    // Terms 1e16, 1.0, -1e16: in row order the 1.0 is absorbed, so the sum is 0.0.
    const auto table = store({{0, 0, 0, 1.0, 1e16}, {0, 0, 0, 1.0, 1.0}, {0, 0, 0, 1.0, -1e16}});
    const std::vector<double> values{0.0};
    EXPECT_EQ(backup(table.view, {0, 3}, values, 0.5), 0.0);
    EXPECT_EQ(backup(table.view, {1, 3}, values, 0.5), -1e16);
}

TEST(ActionValue, MultipliesInTheStatedOrderWithoutFusedMultiplyAdd) {
    const auto table = store({{0, 0, 1, 0.1, 0.3}, {0, 0, 0, 0.7, 1.0 / 3.0}});
    const std::vector<double> values{0.1, 0.2};
    const double gamma = 0.9;
    volatile double first = (gamma * values[1] + 0.3) * 0.1;
    volatile double second = (gamma * values[0] + 1.0 / 3.0) * 0.7;
    EXPECT_EQ(backup(table.view, {0, 2}, values, gamma), (0.0 + first) + second);
    EXPECT_EQ(backup(table.view, {1, 1}, values, gamma), 0.0);
}

TEST(ValueIteration, OneStateRunsItsSweepsUntilTheChangeFallsBelowTheta) {
    const auto table = store({{0, 0, 0, 1.0, 1.0}});
    const TransitionIndex index{{{0, 1}}};
    struct Case {
        double theta;
        std::int32_t max_iter;
        double value;
        std::int32_t sweeps;
    };
    for (const auto c : {Case{0.2, 100, 1.875, 4}, Case{0.25, 100, 1.875, 4}, Case{0.0, 2, 1.5, 2},
                         Case{1.0, -3, 1.0, 1}}) {
        for (const auto& result :
             {value_iteration_jacobi({table.view, index, /*n_states=*/1, /*gamma=*/0.5, c.theta,
                                      /*v_init=*/{0.0}, c.max_iter, /*norm=*/1}),
              value_iteration_gauss_seidel({table.view, index, /*n_states=*/1, /*gamma=*/0.5,
                                            c.theta, /*v_init=*/{0.0}, c.max_iter,
                                            /*norm=*/1})}) {
            EXPECT_EQ(result.value, std::vector<double>{c.value});
            EXPECT_EQ(result.policy_idx, std::vector<std::int32_t>{0});
            EXPECT_EQ(result.n_iter, c.sweeps);
        }
    }
}

TEST(ValueIteration, GaussSeidelReadsTheValuesOfThisSweep) {
    const auto table = store({{0, 0, 0, 1.0, 1.0}, {1, 0, 0, 1.0, 0.0}}, testing::column_major);
    const TransitionIndex index{{{0, 1}}, {{1, 2}}};
    EXPECT_EQ(value_iteration_jacobi({table.view, index, /*n_states=*/2, /*gamma=*/0.5,
                                      /*theta=*/0.0, /*v_init=*/{0.0, 0.0}, /*max_iter=*/1,
                                      /*norm=*/1})
                  .value,
              (std::vector<double>{1.0, 0.0}));
    EXPECT_EQ(value_iteration_gauss_seidel({table.view, index, /*n_states=*/2, /*gamma=*/0.5,
                                            /*theta=*/0.0, /*v_init=*/{0.0, 0.0},
                                            /*max_iter=*/1, /*norm=*/1})
                  .value,
              (std::vector<double>{1.0, 0.5}));
}

TEST(ValueIteration, KeepsTheFirstBestActionAndItsTruncatedLabel) {
    // State 0: labels 2.9 and 5 with equal values; state 1 has no action.
    const auto table =
        store({{0, 2.9, 0, 1.0, 1.0}, {0, 5, 0, 1.0, 1.0}}, testing::every_third_row);
    const TransitionIndex index{{{0, 1}, {1, 2}}, {}};
    const auto result = value_iteration_jacobi({table.view, index, /*n_states=*/2,
                                                /*gamma=*/0.0, /*theta=*/0.5,
                                                /*v_init=*/{0.0, 0.0}, /*max_iter=*/10,
                                                /*norm=*/1});
    EXPECT_EQ(result.value, (std::vector<double>{1.0, -inf}));
    EXPECT_EQ(result.policy_idx, (std::vector<std::int32_t>{2, 0}));
}

TEST(ValueIteration, RefusesWhatWouldReadOutsideTheTableOrTheValues) {
    const auto table = store({{0, 0, 0, 1.0, 1.0}, {0, 1, 1, 1.0, 0.0}});
    const auto solve = [&](const TransitionIndex& index, std::int32_t n_states,
                           std::vector<double> v_init) {
        return value_iteration_jacobi({table.view, index, n_states, /*gamma=*/0.5,
                                       /*theta=*/0.1, std::move(v_init), /*max_iter=*/5,
                                       /*norm=*/1});
    };
    EXPECT_THROW(solve({{{0, 1}}}, 2, {0.0, 0.0}), std::invalid_argument);  // index too short
    EXPECT_THROW(solve({{{0, 3}}}, 1, {0.0}), std::invalid_argument);       // rows past the end
    EXPECT_THROW(solve({{{2, 2}}}, 1, {0.0}), std::invalid_argument);  // empty, label row missing
    EXPECT_THROW(solve({{{0, 2}}}, 1, {0.0}), std::invalid_argument);  // next state 1 of 1
    EXPECT_THROW(solve({{{0, 1}}}, 1, {0.0, 0.0}), std::invalid_argument);  // v_init too long
    EXPECT_THROW(solve({{{0, 1}}}, -1, {}), std::length_error);
    EXPECT_EQ(solve({{{1, 0}}}, 1, {0.0}).value, std::vector<double>{0.0});  // reversed: empty
}

TEST(PolicyIteration, EvaluatesThenImprovesAndReportsLabels) {
    // State 0: stay for 0 (label 3) or move to 1 for 1 (label 7); state 1 stays for 0.
    const auto table = store({{0, 3, 0, 1.0, 0.0}, {0, 7, 1, 1.0, 1.0}, {1, 0, 1, 1.0, 0.0}});
    const TransitionIndex index{{{0, 1}, {1, 2}}, {{2, 3}}};
    const auto result = policy_iteration({table.view, index, /*n_states=*/2, /*gamma=*/0.5,
                                          /*theta=*/1e-12, /*v_init=*/{0.0, 0.0, 9.0},
                                          /*max_iter=*/100, /*norm=*/1},
                                         /*policy_init=*/{0, 0, 4});
    EXPECT_EQ(result.value, (std::vector<double>{1.0, 0.0, 9.0}));
    EXPECT_EQ(result.policy_idx, (std::vector<std::int32_t>{7, 0, 4}));
    EXPECT_THROW(policy_iteration({table.view, index, /*n_states=*/2, /*gamma=*/0.5,
                                   /*theta=*/0.1, /*v_init=*/{0.0, 0.0}, /*max_iter=*/5,
                                   /*norm=*/1},
                                  /*policy_init=*/{0, 1}),
                 std::invalid_argument);
}

// Every loop, sweeps and iterations alike, goes on while the distance equals theta.
// One state that earns 1.0 and stays, gamma 0.5, from 0.0: evaluation values 1.0,
// 1.5, ... with changes 1.0, 0.5, ...; with theta 1.0 the first evaluation takes two
// sweeps, to 1.5, and the improvement makes 1.75, 0.75 from the 1.0 before the last
// sweep. Stopping at equality would end the first evaluation at 1.0 and need a
// second iteration.
TEST(PolicyIteration, GoesOnWhileTheDistanceEqualsTheta) {
    const auto table = store({{0, 0, 0, 1.0, 1.0}});
    const TransitionIndex index{{{0, 1}}};
    const auto result = policy_iteration({table.view, index, /*n_states=*/1, /*gamma=*/0.5,
                                          /*theta=*/1.0, /*v_init=*/{0.0}, /*max_iter=*/100,
                                          /*norm=*/1},
                                         /*policy_init=*/{0});
    EXPECT_EQ(result.value, std::vector<double>{1.75});
    EXPECT_EQ(result.n_iter, 1);
}

}  // namespace
}  // namespace zelvane
