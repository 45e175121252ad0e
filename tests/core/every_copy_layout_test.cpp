// Every compact copy that a planner can sweep, each row format with each loop that
// serves the sweep order and with runs shared or not, and every shape that a
// fixed_length copy's sweeps are compiled for, against the plain reference loops, bit
// for bit: random models whose cells hold NaN, infinities and -0.0, made-up indexes,
// tables with extra columns and any strides, gamma and values drawn from all doubles.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <iterator>
#include <optional>
#include <random>
#include <set>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "copy_of_call.h"
#include "model_fixture.h"
#include "planners_against_reference.h"
#include "planning/compact/row_shape.h"
#include "random_models.h"

namespace zelvane {
namespace {

using reference::Planner;
using reference::PlannerRun;
using testing::any_double;
using testing::inf;
using testing::Model;
using testing::nan;
using testing::StoredTable;

std::vector<CopyLayout> every_layout(SweepOrder order) {
    std::vector<CopyLayout> layouts;
    for (const RowFormat format : row_formats) {
        for (const ActionLoop loop : action_loops) {
            for (const bool shares_runs : {false, true}) {
                if (loop_serves(loop, order) && (!shares_runs || loop_can_share(loop))) {
                    layouts.push_back({format, loop, shares_runs});
                }
            }
        }
    }
    return layouts;
}

std::string name_of(const CopyLayout& layout) {
    static const char* formats[] = {"coded", "reward_per_action", "full"};
    static const char* loops[] = {"fixed_length", "side_by_side", "by_length", "one_by_one"};
    return std::string(formats[static_cast<int>(layout.format)]) + "/" +
           loops[static_cast<int>(layout.loop)] + (layout.shares_runs ? "/shared" : "");
}

// The planned copy and every forced layout that serves the sweep order.
std::vector<std::optional<CopyLayout>> every_copy(SweepOrder order) {
    std::vector<std::optional<CopyLayout>> copies = {std::nullopt};
    for (const CopyLayout& layout : every_layout(order)) {
        copies.emplace_back(layout);
    }
    return copies;
}

// Each planner over every copy that its sweep order can read; policy iteration only
// where every state has an action for the policy to take.
void expect_every_copy_matches(const Model& model, PlannerRun run, const std::string& where) {
    const reference::Table plain{model.cells.data(), model.columns};
    const auto expect_same = [&](Planner planner, const std::optional<CopyLayout>& forced) {
        run.copy = CopyChoice{.copy_wanted = true, .forced = forced};
        EXPECT_EQ(reference::planner_difference(planner, run, plain), "")
            << where << ", over " << (forced ? name_of(*forced) : "planned");
    };
    for (const auto& forced : every_copy(SweepOrder::jacobi)) {
        expect_same(Planner::jacobi, forced);
    }
    for (const auto& forced : every_copy(SweepOrder::in_place)) {
        expect_same(Planner::gauss_seidel, forced);
        if (model.every_state_has_an_action()) {
            expect_same(Planner::policy_iteration, forced);
        }
    }
}

// A run of the model at gamma: theta, values, sweep cap, norm and a starting policy
// drawn at random, theta and the values from all doubles.
PlannerRun random_run(std::mt19937& random, const Model& model, const StoredTable& table,
                      double gamma) {
    PlannerRun run{
        .call = {table.view, model.index, model.n_states, gamma,
                 random() % 2 == 0 ? -1.0 : any_double(random),
                 testing::any_values(random, model.n_states),
                 1 + static_cast<std::int32_t>(random() % 4), static_cast<NormKind>(random() % 3)},
        .policy_init = {},
        .copy = {}};
    for (const auto& ranges : model.index) {
        run.policy_init.push_back(
            ranges.empty() ? 0 : static_cast<std::int32_t>(random() % ranges.size()));
    }
    return run;
}

TEST(EveryCopy, SweepsToTheBitsOfThePlainLoops) {
    std::mt19937 random(20261216);
    const testing::Layout layouts[] = {testing::row_major, testing::column_major,
                                       testing::reversed_rows, testing::every_third_row,
                                       testing::unaligned};
    for (int trial = 0; trial < 240; ++trial) {
        const Model model =
            testing::random_model(random,
                                  {.max_actions = 4,
                                   .max_successors = 9,
                                   .empty_ranges = true,
                                   .special_values = false,
                                   .numbers = testing::numbers_of(trial),
                                   .any_doubles = true,
                                   .extra_columns = static_cast<std::int64_t>(random() % 3),
                                   .long_actions = true,
                                   .repeated_runs = true,
                                   .made_up_index = true},
                                  /*max_states=*/24);
        const StoredTable table(model.cells, model.columns,
                                layouts[static_cast<std::size_t>(trial) % std::size(layouts)]);
        PlannerRun run = random_run(random, model, table, any_double(random));
        const std::string where =
            "trial " + std::to_string(trial) + ", gamma " + std::to_string(run.call.gamma);
        expect_every_copy_matches(model, std::move(run), where);
        if (HasFailure()) {
            return;
        }
    }
}

// Models of every shape that a fixed_length copy's sweeps are compiled for, and of
// shapes read at run time: rows of 1 to 9 successors, every state with 2, 4, 6 or 3
// actions, or with 1 to 5. Half the trials keep action rewards and gamma finite, so
// that every format can be padded; the others draw them from all doubles. Each
// compiled shape of each format must be reached.
TEST(EveryCopy, ShapedSweepsMatchThePlainLoops) {
    std::mt19937 random(20261217);
    std::set<std::tuple<RowFormat, std::int32_t, std::int32_t>> reached;
    std::vector<std::int32_t> action_counts(std::begin(shaped_action_counts),
                                            std::end(shaped_action_counts));
    action_counts.push_back(3);  // a common count read at run time
    action_counts.push_back(0);  // counts that differ from state to state
    for (std::int32_t row_length = 1; row_length <= longest_shaped_row + 1; ++row_length) {
        for (const std::int32_t actions : action_counts) {
            for (int trial = 0; trial < 6; ++trial) {
                const bool tame = trial < 3;
                // Enough states for a few pairs to be coded.
                const Model model = testing::random_model(random,
                                                          {.max_actions = 5,
                                                           .max_successors = row_length,
                                                           .empty_ranges = false,
                                                           .special_values = false,
                                                           .numbers = testing::numbers_of(trial),
                                                           .fixed_length = trial % 2 == 0,
                                                           .any_doubles = !tame,
                                                           .repeated_runs = true,
                                                           .same_actions = actions,
                                                           .min_states = 28},
                                                          /*max_states=*/40);
                const StoredTable table(model.cells, model.columns, testing::row_major);
                const double gamma =
                    tame ? std::normal_distribution<double>(0.0, 1.0)(random) : any_double(random);
                const PlannerRun run = random_run(random, model, table, gamma);
                const std::string where = "rows of " + std::to_string(row_length) + ", " +
                                          std::to_string(actions) + " actions, trial " +
                                          std::to_string(trial);
                expect_every_copy_matches(model, run, where);
                if (HasFailure()) {
                    return;
                }
                for (const RowFormat format : row_formats) {
                    const CopyChoice padded{
                        .copy_wanted = true,
                        .forced = CopyLayout{format, ActionLoop::fixed_length, false}};
                    const auto compact = testing::copy_of_call(
                        table.view, model.index, model.n_states, SweepOrder::jacobi, gamma, padded);
                    if (compact) {
                        const RowShape shape = kernel_shape(*compact);
                        reached.emplace(format, shape.row_length, shape.actions);
                    }
                }
            }
        }
    }
    for (const RowFormat format : row_formats) {
        for (std::int32_t row_length = 1; row_length <= longest_shaped_row; ++row_length) {
            for (const std::int32_t actions : {0, 2, 4, 6}) {
                EXPECT_TRUE(reached.contains({format, row_length, actions}))
                    << "format " << static_cast<int>(format) << ", rows of " << row_length << ", "
                    << actions << " actions";
            }
        }
        EXPECT_TRUE(reached.contains({format, 0, 0})) << "format " << static_cast<int>(format);
    }
}

// A model whose every range is empty makes a copy of no rows, whose buffers are
// null, in every layout.
TEST(EveryCopy, CopiesOfNoRows) {
    const StoredTable table = testing::store({{0, 3, 0, 0.5, 1.0}, {1, 4, 1, 0.5, 1.0}});
    const TransitionIndex index = {{{0, 0}, {1, 1}, {0, 0}}, {{1, 1}, {1, 0}}};
    std::vector<double> cells = {0, 3, 0, 0.5, 1.0, 1, 4, 1, 0.5, 1.0};
    const Model model{cells, index, /*n_states=*/2};
    expect_every_copy_matches(model,
                              {.call = {table.view, index, /*n_states=*/2, /*gamma=*/0.9,
                                        /*theta=*/-1.0, /*v_init=*/{1.0, -0.0},
                                        /*max_iter=*/3, /*norm=*/1},
                               .policy_init = {0, 1},
                               .copy = {}},
                              "no rows");
}

// What a new user met: copies padded to a common length swept with an infinite or NaN
// gamma, where a padding row adds (gamma * 0.0 + 0.0) * 0.0, which is NaN.
TEST(EveryCopy, PaddingAddsNothingAtAnyGamma) {
    struct Case {
        const char* name;
        std::vector<std::vector<double>> rows;
        TransitionIndex index;
        std::vector<double> v_init;
    };
    std::vector<double> wide_row(40, 0.0);
    std::vector<double> second_row = wide_row;
    wide_row[3] = wide_row[4] = 1.0;
    second_row[1] = second_row[3] = second_row[4] = 1.0;
    const Case cases[] = {
        {"empty second action", {wide_row, second_row}, {{{0, 1}, {1, 1}}}, {0.0}},
        {"three states",
         {{0, 0, 1, 0.5, 1.0}, {1, 0, 0, 0.5, 1.0}, {2, 0, 2, 0.5, 1.0}, {2, 0, 1, 0.5, 1.0}},
         {{{0, 1}}, {{1, 2}}, {{2, 4}}},
         {1.0, 1.0, 1.0}},
    };
    for (const Case& c : cases) {
        const StoredTable table = testing::store(c.rows);
        std::vector<double> cells;
        for (const auto& row : c.rows) {
            cells.insert(cells.end(), row.begin(), row.end());
        }
        const reference::Table plain{cells.data(), static_cast<std::int64_t>(c.rows[0].size())};
        const auto n_states = static_cast<std::int32_t>(c.index.size());
        for (const double gamma : {inf, -inf, nan}) {
            std::vector<double> v_init = c.v_init;
            std::vector<std::int32_t> policy_init(c.index.size(), 0);
            const PlannerRun run{.call = {table.view, c.index, n_states, gamma, /*theta=*/1e-9,
                                          std::move(v_init), /*max_iter=*/5, /*norm=*/1},
                                 .policy_init = std::move(policy_init),
                                 .copy = {}};
            EXPECT_EQ(reference::planners_difference(run, plain), "")
                << c.name << ", gamma " << gamma;
        }
    }
}

}  // namespace
}  // namespace zelvane
