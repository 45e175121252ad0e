// The planners' compact copy of a model: the layout it chooses from what the table
// holds, the same bits as the plain loops whatever it chooses, the table read in
// place when no copy fits, and the same refusals as without a copy.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <optional>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "copy_of_call.h"
#include "model_fixture.h"
#include "planners_against_reference.h"
#include "planning/planning.h"
#include "random_models.h"
#include "refusal.h"

namespace zelvane {
namespace {

using reference::Planner;
using testing::Model;
using testing::ModelShape;
using testing::RowNumbers;
using testing::StoredTable;

// Enough sweeps for the planners to copy the model.
constexpr std::int32_t sweeps = 12;

// The model's cells with extra columns of zeros: a wider table leaves a copy more room.
StoredTable stored(const Model& model, std::int64_t columns, const testing::Layout& layout) {
    std::vector<double> cells;
    for (std::int64_t row = 0; row < model.rows(); ++row) {
        const auto first = model.cells.begin() + row * 5;
        cells.insert(cells.end(), first, first + 5);
        cells.insert(cells.end(), static_cast<std::size_t>(columns - 5), 0.0);
    }
    return StoredTable(cells, columns, layout);
}

std::optional<CompactModel> compact_of(const Model& model, const StoredTable& table,
                                       bool copy_wanted = true,
                                       SweepOrder order = SweepOrder::jacobi) {
    return testing::copy_of_call(table.view, model.index, model.n_states, order, /*gamma=*/0.9,
                                 {.copy_wanted = copy_wanted, .forced = {}});
}

// Whether a copy was made in the given format with the given loop.
::testing::AssertionResult laid_out_as(const std::optional<CompactModel>& compact, RowFormat format,
                                       ActionLoop loop) {
    if (!compact) {
        return ::testing::AssertionFailure() << "no copy";
    }
    if (compact->layout.format != format || compact->layout.loop != loop) {
        return ::testing::AssertionFailure()
               << "format " << static_cast<int>(compact->layout.format) << " and loop "
               << static_cast<int>(compact->layout.loop) << ", not " << static_cast<int>(format)
               << " and " << static_cast<int>(loop);
    }
    return ::testing::AssertionSuccess();
}

// The three planners as their calls plan their copies, each at a gamma, a stopping
// test and a sweep cap of its own.
void expect_planners_match_the_plain_loops(const Model& model, const TransitionTable& table,
                                           std::mt19937& random, const std::string& where) {
    const reference::Table plain{model.cells.data(), 5};
    std::vector<double> v_init = testing::random_values(random, model.n_states);
    std::vector<std::int32_t> policy_init = testing::random_policy(random, model);
    reference::PlannerRun run{.call = {table, model.index, model.n_states, /*gamma=*/0.9,
                                       /*theta=*/-1.0, std::move(v_init), sweeps, /*norm=*/1},
                              .policy_init = std::move(policy_init),
                              .copy = {}};
    EXPECT_EQ(reference::planner_difference(Planner::jacobi, run, plain), "") << where;
    run.call.gamma = 0.95;
    run.call.theta = 1e-9;
    run.call.norm = 0;
    EXPECT_EQ(reference::planner_difference(Planner::gauss_seidel, run, plain), "") << where;
    run.call.gamma = 0.9;
    run.call.theta = -1.0;
    run.call.max_iter = 4;
    run.call.norm = 2;
    EXPECT_EQ(reference::planner_difference(Planner::policy_iteration, run, plain), "") << where;
}

struct LayoutCase {
    const char* name;
    ModelShape shape;
    std::int32_t max_states;
    std::int64_t columns;
    RowFormat format;
    ActionLoop loop;
};

const LayoutCase layout_cases[] = {
    {"few_pairs_short", {4, 3, true, false}, 200, 5, RowFormat::coded, ActionLoop::fixed_length},
    {"few_pairs_special_values",
     {6, 5, true, true},
     200,
     5,
     RowFormat::coded,
     ActionLoop::fixed_length},
    {"few_pairs_long",
     {4, 40, false, false, RowNumbers::few_pairs, true},
     200,
     5,
     RowFormat::coded,
     ActionLoop::side_by_side},
    {"few_pairs_mixed", {4, 12, false, false}, 200, 5, RowFormat::coded, ActionLoop::by_length},
    {"reward_per_action_short",
     {4, 3, true, false, RowNumbers::reward_per_action},
     2000,
     5,
     RowFormat::reward_per_action,
     ActionLoop::by_length},
    {"reward_per_action_short_wide_table",
     {4, 3, true, false, RowNumbers::reward_per_action},
     2000,
     10,
     RowFormat::reward_per_action,
     ActionLoop::fixed_length},
    {"reward_per_action_long",
     {5, 40, false, false, RowNumbers::reward_per_action, true},
     200,
     5,
     RowFormat::reward_per_action,
     ActionLoop::side_by_side},
    {"distinct_short",
     {4, 6, false, false, RowNumbers::distinct},
     2000,
     5,
     RowFormat::full,
     ActionLoop::by_length},
    {"distinct_short_wide_table",
     {4, 6, true, false, RowNumbers::distinct},
     2000,
     16,
     RowFormat::full,
     ActionLoop::fixed_length},
    {"distinct_long",
     {3, 30, false, true, RowNumbers::distinct, true},
     200,
     5,
     RowFormat::full,
     ActionLoop::side_by_side},
};

class CompactLayout : public ::testing::TestWithParam<LayoutCase> {};

TEST_P(CompactLayout, ChosenFromTheTableAndSweptToTheSameBits) {
    const LayoutCase& c = GetParam();
    std::mt19937 random(17);
    for (int trial = 0; trial < 3; ++trial) {
        Model model;
        // Enough rows that a few pairs are shared by many of them, and that more
        // distinct pairs than are coded come up.
        const std::int64_t least_rows = c.shape.numbers == RowNumbers::few_pairs ? 400 : 4000;
        do {
            model = testing::random_model(random, c.shape, c.max_states);
        } while (model.rows() < least_rows);
        for (const testing::Layout& layout : {testing::row_major, testing::column_major}) {
            const StoredTable table = stored(model, c.columns, layout);
            EXPECT_TRUE(laid_out_as(compact_of(model, table), c.format, c.loop));
            expect_planners_match_the_plain_loops(
                model, table.view, random,
                std::string(c.name) + ", trial " + std::to_string(trial) + ", " + layout.name);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, CompactLayout, ::testing::ValuesIn(layout_cases),
                         [](const auto& info) { return std::string(info.param.name); });

// Every action takes one of a few runs of rows (next states and probabilities), with
// a reward of its own in the states below states_with_action_rewards and with the
// run's own rewards after them: the copy keeps each run once.
Model model_of_shared_runs(std::mt19937& random, std::int32_t states_with_action_rewards) {
    struct Run {
        std::vector<double> next;
        std::vector<double> probability;
        std::vector<double> reward;
    };
    Model model;
    model.n_states = 60;
    std::uniform_int_distribution<std::int32_t> length(18, 30);
    std::uniform_int_distribution<std::int32_t> next_state(0, model.n_states - 1);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    std::vector<Run> runs(20);  // more distinct pairs than are coded
    for (Run& run : runs) {
        for (std::int32_t row = length(random); row > 0; --row) {
            run.next.push_back(next_state(random));
            run.probability.push_back(unit(random) / 20);
            run.reward.push_back(unit(random));
        }
    }
    for (std::int32_t state = 0; state < model.n_states; ++state) {
        std::vector<RowRange>& ranges = model.index.emplace_back();
        for (std::int32_t action = 0; action < 4; ++action) {
            const Run& run = runs[static_cast<std::size_t>(next_state(random)) % runs.size()];
            const double action_reward = unit(random);
            const auto first = static_cast<std::int32_t>(model.rows());
            for (std::size_t row = 0; row < run.next.size(); ++row) {
                model.cells.insert(
                    model.cells.end(),
                    {double(state), double(action), run.next[row], run.probability[row],
                     state < states_with_action_rewards ? action_reward : run.reward[row]});
            }
            ranges.emplace_back(first, static_cast<std::int32_t>(model.rows()));
        }
    }
    return model;
}

// In the middle case only the states with rewards per row repeat their runs: the rows
// of the others hold the action's own reward.
TEST(CompactLayout, ActionsWithTheSameRowsShareThem) {
    std::mt19937 random(41);
    struct Case {
        std::int32_t states_with_action_rewards;
        RowFormat format;
        std::int32_t most_kept_rows;
    };
    // Each run once; full rows with an action's own reward are the action's own.
    for (const Case c :
         {Case{60, RowFormat::reward_per_action, 20 * 30},
          Case{30, RowFormat::full, 30 * 4 * 30 + 20 * 30}, Case{0, RowFormat::full, 20 * 30}}) {
        const Model model = model_of_shared_runs(random, c.states_with_action_rewards);
        const StoredTable table = stored(model, 5, testing::row_major);
        const auto compact = compact_of(model, table);
        ASSERT_TRUE(laid_out_as(compact, c.format, ActionLoop::side_by_side));
        EXPECT_LE(compact->action_rows.back().first, c.most_kept_rows);
        expect_planners_match_the_plain_loops(model, table.view, random,
                                              "shared runs, action rewards below state " +
                                                  std::to_string(c.states_with_action_rewards));
    }
}

// Row counts of every kind a copy grouped by length sums differently: none, those
// its loops know (1 to 8), others below long_action_rows, and long ones of differing
// counts, which share a group. Each action is its own run of rows.
TEST(CompactLayout, GroupsActionsByLength) {
    const std::vector<std::int32_t> lengths = {3, 0, 1, 9, 33, 2, 5, 40, 8, 1, 31, 3, 75, 2};
    std::mt19937 random(29);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    Model model;
    model.n_states = 700;
    std::uniform_int_distribution<std::int32_t> next_state(0, model.n_states - 1);
    for (std::int32_t state = 0; state < model.n_states; ++state) {
        std::vector<RowRange>& ranges = model.index.emplace_back();
        for (std::int32_t action = 0; action < 3; ++action) {
            // Mostly short actions, so that they are not summed side by side.
            const std::size_t kind = static_cast<std::size_t>(state) % lengths.size();
            const std::int32_t length =
                (state + action) % 5 == 0 ? lengths[kind] : 1 + (state + action) % 3;
            const auto first = static_cast<std::int32_t>(model.rows());
            for (std::int32_t row = 0; row < length; ++row) {
                model.cells.insert(model.cells.end(),
                                   {double(state), double(action), double(next_state(random)),
                                    unit(random), unit(random)});
            }
            ranges.emplace_back(first, first + length);
        }
    }
    const StoredTable table = stored(model, 5, testing::row_major);
    const auto compact = compact_of(model, table);
    ASSERT_TRUE(laid_out_as(compact, RowFormat::full, ActionLoop::by_length));
    std::vector<std::int32_t> group_lengths;
    for (const LengthGroup& group : compact->length_groups) {
        group_lengths.push_back(group.length);
        for (std::int32_t slot = group.first_slot; slot < group.end_slot; ++slot) {
            const RowRange rows = compact->action_rows[static_cast<std::size_t>(
                compact->by_length_order[static_cast<std::size_t>(slot)])];
            EXPECT_EQ(std::min(rows.second - rows.first, long_action_rows), group.length);
        }
    }
    EXPECT_EQ(group_lengths,
              (std::vector<std::int32_t>{0, 1, 2, 3, 5, 8, 9, 31, long_action_rows}));
    EXPECT_EQ(compact_of(model, table, true, SweepOrder::in_place)->layout.loop,
              ActionLoop::one_by_one);
    expect_planners_match_the_plain_loops(model, table.view, random, "lengths of every kind");
}

// An action whose rows all hold an infinite reward would add (0 + inf) * 0.0, NaN,
// for each padding row: such a model is not padded.
TEST(CompactLayout, LeavesActionsWithAnInfiniteRewardUnpadded) {
    Model model;
    model.n_states = 1500;  // more distinct pairs than are coded
    for (std::int32_t state = 0; state < model.n_states; ++state) {
        const double reward = state == 7 ? testing::inf : 1.0;
        const double length = state % 2 + 1;
        for (std::int32_t row = 0; row < length; ++row) {
            model.cells.insert(model.cells.end(),
                               {double(state), 0.0, double((state + row) % model.n_states),
                                1.0 / (state + 2.0), reward});
        }
        const auto first =
            static_cast<std::int32_t>(model.rows()) - static_cast<std::int32_t>(length);
        model.index.push_back({{first, first + static_cast<std::int32_t>(length)}});
    }
    const StoredTable table = stored(model, 5, testing::row_major);
    EXPECT_TRUE(
        laid_out_as(compact_of(model, table), RowFormat::reward_per_action, ActionLoop::by_length));
    std::mt19937 random(3);
    expect_planners_match_the_plain_loops(model, table.view, random, "infinite reward");
}

// Ranges that the caller made up: empty, reversed, repeated and overlapping ones,
// and ranges that cover more rows than the table has, so that no copy fits.
TEST(CompactLayout, ReadsTheTableInPlaceWhenNoCopyFits) {
    std::mt19937 random(23);
    Model model = testing::random_model(random, {4, 5, true, false}, 30);
    const auto rows = static_cast<std::int32_t>(model.rows());
    const StoredTable table = stored(model, 5, testing::row_major);
    model.index[0].push_back({3, 1});
    model.index[0].push_back({0, rows});
    ASSERT_TRUE(compact_of(model, table).has_value());
    expect_planners_match_the_plain_loops(model, table.view, random, "made-up ranges");
    for (std::size_t state = 0; state < model.index.size(); ++state) {
        model.index[state].push_back({0, rows});
    }
    EXPECT_FALSE(compact_of(model, table).has_value());
    EXPECT_FALSE(compact_of(model, table, /*copy_wanted=*/false).has_value());
    expect_planners_match_the_plain_loops(model, table.view, random, "no copy fits");
}

// A planned copy is made only for calls that may sweep it often enough to pay for it:
// a coded fixed_length copy of a table in the cache from 32 sweeps on.
TEST(CompactLayout, PlannedCopyOnlyForEnoughSweeps) {
    std::mt19937 random(12);
    const Model model = testing::random_model(random,
                                              {4, 3, false, false, RowNumbers::few_pairs,
                                               /*fixed_length=*/true},
                                              30);
    const StoredTable table = stored(model, 5, testing::row_major);
    const auto copy_for = [&](std::int32_t sweeps) {
        return testing::copy_of_call(table.view, model.index, model.n_states, SweepOrder::jacobi,
                                     /*gamma=*/0.9,
                                     {.copy_wanted = true, .forced = {}, .sweeps = sweeps});
    };
    ASSERT_TRUE(copy_for(32).has_value());
    EXPECT_EQ(copy_for(32)->layout.loop, ActionLoop::fixed_length);
    EXPECT_FALSE(copy_for(31).has_value());
    EXPECT_FALSE(copy_for(1).has_value());
}

TEST(CompactLayout, RefusesWhatTheChecksRefuseWithTheSameMessage) {
    std::mt19937 random(31);
    const Model model = testing::random_model(random, {4, 5, false, false}, 30);
    struct Damage {
        std::int64_t row;
        std::int64_t column;
        double cell;
    };
    const std::int64_t last = model.rows() - 1;
    for (const Damage damage : {Damage{last, 2, -1.0}, Damage{last / 2, 2, testing::nan},
                                Damage{0, 1, 3e9}, Damage{last, 2, 1e6}}) {
        Model damaged = model;
        damaged.cells[static_cast<std::size_t>(damage.row * 5 + damage.column)] = damage.cell;
        const StoredTable table = stored(damaged, 5, testing::row_major);
        const auto copy_refusal = [&](const CopyChoice& choice) {
            return testing::refusal([&] {
                testing::copy_of_call(table.view, damaged.index, damaged.n_states,
                                      SweepOrder::jacobi, /*gamma=*/0.9, choice);
            });
        };
        const std::string expected = copy_refusal({});
        EXPECT_NE(expected, "");
        EXPECT_EQ(copy_refusal({.copy_wanted = true, .forced = {}}), expected);
    }
}

}  // namespace
}  // namespace zelvane
