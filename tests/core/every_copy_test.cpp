// Every compact copy that a planner can sweep, each row format with each loop that
// serves the sweep order and with runs shared or not, and every shape that a
// fixed_length copy's sweeps are compiled for, against the plain reference loops, bit
// for bit: random models whose cells hold NaN, infinities and -0.0, made-up indexes,
// tables with extra columns and any strides, gamma and values drawn from all doubles.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <limits>
#include <optional>
#include <random>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "model_fixture.h"
#include "planning/compact/compact_builder.h"
#include "planning/compact/row_shape.h"
#include "planning/planners_with_copy.h"
#include "planning/planning.h"
#include "random_models.h"
#include "reference_loops.h"

namespace zelvane {
namespace {

using testing::expect_same_bits;
using testing::inf;
using testing::nan;
using testing::StoredTable;

constexpr double subnormal = std::numeric_limits<double>::denorm_min();

// A double from all of them, with the ones that break arithmetic at high weight.
double any_double(std::mt19937& random) {
    static constexpr double special[] = {inf,  -inf, nan,  0.0,  -0.0, -0.5,  1.0,
                                         1.5,  0.9,  0.95, -3.0, 2.0,  1e308, subnormal,
                                         -subnormal, 4.9e-300};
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

// What the rows of a model hold: a few pairs shared by many rows (coded), one reward
// per action (reward_per_action), or anything.
enum class Cells { few_pairs, reward_per_action, any };

struct Model {
    std::vector<double> cells;  // row by row, `columns` columns
    std::int64_t columns = 5;
    TransitionIndex index;
    std::int32_t n_states = 0;

    std::int64_t rows() const { return static_cast<std::int64_t>(cells.size()) / columns; }
    bool every_state_has_an_action() const {
        return std::ranges::all_of(index, [](const auto& ranges) { return !ranges.empty(); });
    }
};

// The shape of a model made for the sweeps compiled for one (row_shape.h): no
// action longer than row_length rows, and one that long; every state with `actions`
// actions, or with 1 to 5 when it is 0. Action rewards may be kept finite, as a
// reward_per_action copy needs for its padding.
struct MadeShape {
    std::int32_t row_length;
    std::int32_t actions;
    bool finite_action_rewards;
};

// Rows grouped by state and action as a table holds them, then an index made up from
// them: actions reordered, ranges repeated within and across states, empty and
// reversed ranges, states without actions, and actions long enough to be summed two
// at a time or to form the group of long actions; or, given a shape, a model of it.
Model random_model(std::mt19937& random, Cells kind,
                   std::optional<MadeShape> shape = std::nullopt) {
    Model model;
    // A shaped model has enough rows for its few pairs to be coded.
    model.n_states = shape ? 28 + static_cast<std::int32_t>(random() % 13)
                           : 1 + static_cast<std::int32_t>(random() % 24);
    model.columns = 5 + static_cast<std::int64_t>(random() % 3);
    const auto below = [&](std::uint32_t count) { return static_cast<std::int32_t>(random() % count); };
    std::vector<std::pair<double, double>> pairs;
    for (int pair = 0; pair < 5; ++pair) {
        pairs.emplace_back(any_double(random), any_double(random));
    }
    std::vector<RowRange> ranges;
    // The cells (next state, probability, reward) of each action's rows; a later
    // action may repeat an earlier one's, all or only some of them, so that a copy
    // that shares runs must tell them apart.
    std::vector<std::vector<std::array<double, 3>>> runs;
    std::int32_t row = 0;
    for (std::int32_t state = 0; state < model.n_states; ++state) {
        const std::int32_t actions = below(5);
        for (std::int32_t action = 0; action < actions; ++action) {
            std::int32_t length = below(8) == 0 ? 30 + below(12) : below(10);
            if (shape) {
                length = runs.empty() ? shape->row_length
                                      : below(static_cast<std::uint32_t>(shape->row_length) + 1);
            }
            const std::vector<std::array<double, 3>>* repeated = nullptr;
            const std::int32_t repeats = runs.empty() ? 0 : below(6);
            if (repeats > 0 && repeats < 4) {
                repeated = &runs[random() % runs.size()];
                length = static_cast<std::int32_t>(repeated->size());
            }
            const double action_reward =
                shape && shape->finite_action_rewards
                    ? std::normal_distribution<double>(0.0, 3.0)(random)
                    : any_double(random);
            const double label = below(4) == 0 ? any_double(random) : action;
            std::vector<std::array<double, 3>> run;
            for (std::int32_t successor = 0; successor < std::max(length, 1); ++successor) {
                double probability = any_double(random);
                double reward = kind == Cells::reward_per_action ? action_reward : any_double(random);
                if (kind == Cells::few_pairs) {
                    std::tie(probability, reward) = pairs[random() % pairs.size()];
                }
                double next = below(static_cast<std::uint32_t>(model.n_states)) +
                              (below(2) == 0 ? 0.0 : 0.75);
                if (repeated != nullptr && successor < length) {
                    const auto& cells = (*repeated)[static_cast<std::size_t>(successor)];
                    next = cells[0];
                    probability = repeats >= 2 ? cells[1] : probability;
                    reward = repeats == 3 && kind != Cells::reward_per_action ? cells[2] : reward;
                }
                run.push_back({next, probability, reward});
                model.cells.insert(model.cells.end(),
                                   {double(state), successor == 0 && std::isfinite(label) &&
                                                           std::abs(label) < 1e9
                                                       ? label
                                                       : double(action),
                                    next, probability, reward});
                model.cells.insert(model.cells.end(), static_cast<std::size_t>(model.columns - 5),
                                   nan);
            }
            run.resize(static_cast<std::size_t>(length));
            runs.push_back(std::move(run));
            ranges.emplace_back(row, row + length);
            row += std::max(length, 1);
        }
    }
    for (std::int32_t state = 0; state < model.n_states; ++state) {
        std::vector<RowRange>& actions = model.index.emplace_back();
        if (ranges.empty() || (!shape && below(10) == 0)) {
            continue;
        }
        const std::int32_t count = shape && shape->actions > 0 ? shape->actions : 1 + below(5);
        for (std::int32_t action = 0; action < count; ++action) {
            if (shape && state == 0 && action == 0) {
                actions.push_back(ranges[0]);  // as long as the shape's rows
                continue;
            }
            RowRange range = ranges[random() % ranges.size()];
            if (below(8) == 0) {
                range.second = range.first;  // empty
            } else if (below(12) == 0) {
                range.second = range.first - 1 - below(3);  // reversed, so empty too
            }
            actions.push_back(range);
        }
    }
    return model;
}

std::vector<double> random_values(std::mt19937& random, std::size_t count) {
    std::vector<double> values(count);
    for (double& value : values) {
        value = any_double(random);
    }
    return values;
}

std::vector<CopyLayout> every_layout(SweepOrder order) {
    std::vector<CopyLayout> layouts;
    for (const RowFormat format : row_formats) {
        for (const ActionLoop loop : {ActionLoop::fixed_length, ActionLoop::side_by_side,
                                      ActionLoop::by_length, ActionLoop::one_by_one}) {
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

struct Call {
    double gamma;
    double theta;
    std::vector<double> v_init;
    std::vector<std::int32_t> policy_init;
    std::int32_t max_iter;
    NormKind norm;
};

void expect_every_copy_matches(const Model& model, const StoredTable& table, const Call& call,
                               const std::string& where) {
    const reference::Table plain{model.cells.data(), model.columns};
    const SolverResult jacobi = reference::value_iteration_jacobi(
        plain, model.index, model.n_states, call.gamma, call.theta, call.v_init, call.max_iter,
        call.norm);
    const SolverResult gauss_seidel = reference::value_iteration_gauss_seidel(
        plain, model.index, model.n_states, call.gamma, call.theta, call.v_init, call.max_iter,
        call.norm);
    std::vector<std::optional<CopyLayout>> jacobi_copies = {std::nullopt};
    for (const CopyLayout& layout : every_layout(SweepOrder::jacobi)) {
        jacobi_copies.emplace_back(layout);
    }
    for (const auto& forced : jacobi_copies) {
        const CopyChoice choice{.copy_wanted = true, .forced = forced};
        const std::string copy = forced ? name_of(*forced) : "planned";
        expect_same_bits(value_iteration(zelvane::jacobi_sweeps, table.view, model.index, model.n_states,
                                                             call.gamma, call.theta, call.v_init,
                                                             call.max_iter, call.norm, choice),
                         jacobi, where + ", vi over " + copy);
    }
    std::vector<std::optional<CopyLayout>> in_place_copies = {std::nullopt};
    for (const CopyLayout& layout : every_layout(SweepOrder::in_place)) {
        in_place_copies.emplace_back(layout);
    }
    const bool policy_runs = model.every_state_has_an_action();
    std::int64_t rows_read = 0;
    const SolverResult policy =
        policy_runs ? reference::policy_iteration(plain, model.index, model.n_states, call.gamma,
                                                  call.theta, call.v_init, call.policy_init,
                                                  call.max_iter, call.norm, rows_read)
                    : SolverResult{};
    for (const auto& forced : in_place_copies) {
        const CopyChoice choice{.copy_wanted = true, .forced = forced};
        const std::string copy = forced ? name_of(*forced) : "planned";
        expect_same_bits(value_iteration(zelvane::in_place_sweeps, 
                             table.view, model.index, model.n_states, call.gamma, call.theta,
                             call.v_init, call.max_iter, call.norm, choice),
                         gauss_seidel, where + ", vigs over " + copy);
        if (policy_runs) {
            expect_same_bits(policy_iteration(table.view, model.index, model.n_states, call.gamma,
                                              call.theta, call.v_init, call.policy_init,
                                              call.max_iter, call.norm, choice),
                             policy, where + ", pi over " + copy);
        }
    }
}

TEST(EveryCopy, SweepsToTheBitsOfThePlainLoops) {
    std::mt19937 random(20261216);
    const testing::Layout layouts[] = {testing::row_major, testing::column_major,
                                       testing::reversed_rows, testing::every_third_row,
                                       testing::unaligned};
    for (int trial = 0; trial < 240; ++trial) {
        const auto kind = static_cast<Cells>(trial % 3);
        const Model model = random_model(random, kind);
        const StoredTable table(model.cells, model.columns, layouts[static_cast<std::size_t>(trial) % std::size(layouts)]);
        Call call{any_double(random), random() % 2 == 0 ? -1.0 : any_double(random),
                  random_values(random, static_cast<std::size_t>(model.n_states)), {},
                  1 + static_cast<std::int32_t>(random() % 4),
                  static_cast<NormKind>(random() % 3)};
        for (const auto& ranges : model.index) {
            call.policy_init.push_back(
                ranges.empty() ? 0 : static_cast<std::int32_t>(random() % ranges.size()));
        }
        expect_every_copy_matches(model, table, call,
                                  "trial " + std::to_string(trial) + ", gamma " +
                                      std::to_string(call.gamma));
        if (HasFailure()) {
            return;
        }
    }
}

// The copy of every format padded to a fixed length, for each shape its sweeps are
// compiled for and for shapes read at run time, with a made-up index of that shape.
// Each compiled shape of each format must be reached.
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
                const Model model = random_model(random, static_cast<Cells>(trial % 3),
                                                 MadeShape{row_length, actions, tame});
                const StoredTable table(model.cells, model.columns, testing::row_major);
                const double gamma = tame ? std::normal_distribution<double>(0.0, 1.0)(random)
                                          : any_double(random);
                Call call{gamma, random() % 2 == 0 ? -1.0 : any_double(random),
                          random_values(random, static_cast<std::size_t>(model.n_states)),
                          std::vector<std::int32_t>(model.index.size(), 0),
                          1 + static_cast<std::int32_t>(random() % 4),
                          static_cast<NormKind>(random() % 3)};
                const std::string where = "rows of " + std::to_string(row_length) + ", " +
                                          std::to_string(actions) + " actions, trial " +
                                          std::to_string(trial);
                expect_every_copy_matches(model, table, call, where);
                if (HasFailure()) {
                    return;
                }
                for (const RowFormat format : row_formats) {
                    const CopyChoice padded{
                        .copy_wanted = true,
                        .forced = CopyLayout{format, ActionLoop::fixed_length, false}};
                    const auto compact = check_and_compact(
                        table.view, model.index, model.n_states,
                        static_cast<std::size_t>(model.n_states), SweepOrder::jacobi,
                        call.gamma, padded);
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
                    << "format " << static_cast<int>(format) << ", rows of " << row_length
                    << ", " << actions << " actions";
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
    Model model{cells, 5, index, 2};
    expect_every_copy_matches(model, table,
                              {0.9, -1.0, {1.0, -0.0}, {0, 1}, /*max_iter=*/3, /*norm=*/1},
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
            const std::string where = std::string(c.name) + ", gamma " + std::to_string(gamma);
            expect_same_bits(
                value_iteration_jacobi(table.view, c.index, n_states, gamma, 1e-9, c.v_init,
                                       /*max_iter=*/5, /*norm=*/1),
                reference::value_iteration_jacobi(plain, c.index, n_states, gamma, 1e-9,
                                                  c.v_init, 5, 1),
                where + ", vi");
            expect_same_bits(
                value_iteration_gauss_seidel(table.view, c.index, n_states, gamma, 1e-9,
                                             c.v_init, 5, 1),
                reference::value_iteration_gauss_seidel(plain, c.index, n_states, gamma, 1e-9,
                                                        c.v_init, 5, 1),
                where + ", vigs");
            const std::vector<std::int32_t> policy_init(c.index.size(), 0);
            std::int64_t rows_read = 0;
            expect_same_bits(
                policy_iteration(table.view, c.index, n_states, gamma, 1e-9, c.v_init,
                                 policy_init, /*max_iter=*/5, 1),
                reference::policy_iteration(plain, c.index, n_states, gamma, 1e-9, c.v_init,
                                            policy_init, 5, 1, rows_read),
                where + ", pi");
        }
    }
}

}  // namespace
}  // namespace zelvane
