/*
 * Checks how a table's state and action columns become nested row ranges, one outer entry per run
 * of equal states and one inner range per run of equal actions. A table of cases is crossed with
 * every memory layout, so the result must not depend on strides. The remaining tests fix which
 * cells are refused and which are never read.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "model/transition_table.h"
#include "model_fixture.h"

namespace zelvane {
namespace {

using testing::Layout;
using testing::layouts;
using testing::store;

// Only the first two columns vary; the other three are filler. The loop is bounded by states, so
// actions must be at least as long.
std::vector<std::vector<double>> rows_of(const std::vector<double>& states,
                                         const std::vector<double>& actions) {
    std::vector<std::vector<double>> rows;
    for (std::size_t i = 0; i < states.size(); ++i) {
        rows.push_back({states[i], actions[i], 0.0, 1.0, 0.0});
    }
    return rows;
}

// Ranges in expected are half-open: {2, 4} covers rows 2 and 3.
struct IndexCase {
    const char* name;
    std::vector<double> states;
    std::vector<double> actions;
    TransitionIndex expected;
};

class BuildTransitionIndex : public ::testing::TestWithParam<std::tuple<IndexCase, Layout>> {};

TEST_P(BuildTransitionIndex, GroupsRunsOfRowsInEveryLayout) {
    const auto& [c, layout] = GetParam();
    const auto table = store(rows_of(c.states, c.actions), layout);
    EXPECT_EQ(build_transition_index(table.view), c.expected);
}

// Each row is compared with the one before it, so a state or action that returns opens a new entry
// instead of joining its earlier one. Positions count runs, not state numbers: in skipped_state,
// state 2 lands at position 1. Cells are truncated before comparing, so 1.0 and 1.9 are both state
// 1, and -0.7 joins 0.3 in state 0, where rounding down would split them.
const IndexCase index_cases[] = {
    {"empty", {}, {}, {{{0, 0}}}},
    {"one_row", {7}, {3}, {{{0, 1}}}},
    {"two_states", {0, 0, 1, 1, 1}, {0, 1, 0, 0, 1}, {{{0, 1}, {1, 2}}, {{2, 4}, {4, 5}}}},
    {"returning_state", {0, 1, 0}, {0, 0, 0}, {{{0, 1}}, {{1, 2}}, {{2, 3}}}},
    {"skipped_state", {0, 2}, {0, 0}, {{{0, 1}}, {{1, 2}}}},
    {"returning_action", {0, 0, 0}, {3, 5, 3}, {{{0, 1}, {1, 2}, {2, 3}}}},
    {"state_change_opens_range", {0, 1}, {1, 1}, {{{0, 1}}, {{1, 2}}}},
    {"truncation", {1.0, 1.9, 2.2}, {0, 0, 0}, {{{0, 2}}, {{2, 3}}}},
    {"truncation_toward_zero", {-0.7, 0.3}, {0, 0}, {{{0, 2}}}},
};

// Test names must be unique within the suite, so the layout's name is appended to the case's.
std::string case_name(const ::testing::TestParamInfo<BuildTransitionIndex::ParamType>& info) {
    return std::string(std::get<0>(info.param).name) + "_" + std::get<1>(info.param).name;
}

INSTANTIATE_TEST_SUITE_P(Cases, BuildTransitionIndex,
                         ::testing::Combine(::testing::ValuesIn(index_cases),
                                            ::testing::ValuesIn(layouts)),
                         case_name);

TEST(BuildTransitionIndex, RefusesCellsThatAreNotInt32) {
    // 2^31 and -2^31 - 1 are the nearest whole numbers outside int32 on either side.
    const double bad[] = {std::nan(""), std::numeric_limits<double>::infinity(), 2147483648.0,
                          -2147483649.0};
    // The bad cell goes in the second row because a single row is never compared. For the action
    // column both states are 0, since a state change would skip that cell.
    for (const double cell : bad) {
        EXPECT_THROW(build_transition_index(store(rows_of({0, cell}, {0, 0})).view),
                     std::invalid_argument);
        EXPECT_THROW(build_transition_index(store(rows_of({0, 0}, {0, cell})).view),
                     std::invalid_argument);
    }
    // The largest values that still truncate into range are accepted.
    EXPECT_NO_THROW(
        build_transition_index(store(rows_of({0, 2147483647.9}, {-2147483648.9, 0})).view));
}

// A NaN that was read would be refused, so acceptance proves the cell was left alone.
TEST(BuildTransitionIndex, ReadsOnlyTheCellsItCompares) {
    // One row: nothing is compared, so nothing is read.
    EXPECT_EQ(build_transition_index(store(rows_of({std::nan("")}, {std::nan("")})).view),
              (TransitionIndex{{{0, 1}}}));
    // A state change skips the action column of that row.
    EXPECT_EQ(build_transition_index(store(rows_of({0, 1}, {std::nan(""), std::nan("")})).view),
              (TransitionIndex{{{0, 1}}, {{1, 2}}}));
}

TEST(BuildTransitionIndex, RefusesATableTooNarrowForTheColumnsItReads) {
    // Equal states force a look at the action column, which this table lacks.
    const auto one_column = store({{0.0}, {0.0}});
    EXPECT_THROW(build_transition_index(one_column.view), std::invalid_argument);
    // The state changes at row 1, so the missing column is never needed.
    const auto state_change_only = store({{0.0}, {1.0}});
    EXPECT_EQ(build_transition_index(state_change_only.view),
              (TransitionIndex{{{0, 1}}, {{1, 2}}}));
}

}  // namespace
}  // namespace zelvane
