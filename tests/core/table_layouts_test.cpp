// The solvers and learners, on random models laid out in memory every way a numpy
// view can be, return the bits that the plain reference loops return on a
// C-contiguous copy of the same cells.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <iterator>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "learning/learning.h"
#include "model/transition_table.h"
#include "model_fixture.h"
#include "planners_against_reference.h"
#include "planning/planning.h"
#include "random_models.h"
#include "reference_loops.h"

namespace zelvane {
namespace {

using reference::PlannerRun;
using testing::expect_same_bits;
using testing::layouts;
using testing::Model;
using testing::ModelShape;
using testing::random_model;
using testing::random_values;
using testing::StoredTable;

// The cells of a model in a buffer of the given layout.
StoredTable laid_out(const Model& model, const testing::Layout& layout) {
    return StoredTable(model.cells, 5, layout);
}

// The learners must be able to sample every range: they take the shapes without
// empty ones.
const ModelShape shapes[] = {
    {/*max_actions=*/1, /*max_successors=*/3, /*empty_ranges=*/false, false},
    {/*max_actions=*/8, /*max_successors=*/6, /*empty_ranges=*/false, false},
    {/*max_actions=*/5, /*max_successors=*/3, /*empty_ranges=*/false, true},
    {/*max_actions=*/9, /*max_successors=*/12, /*empty_ranges=*/true, false},
    {/*max_actions=*/6, /*max_successors=*/5, /*empty_ranges=*/true, true},
};
constexpr std::size_t shapes_without_empty_ranges = 3;

TEST(TableLayouts, PlannersMatchThePlainLoopsOnEveryLayout) {
    std::mt19937 random(20240601);
    for (int trial = 0; trial < 40; ++trial) {
        const Model model =
            random_model(random, shapes[static_cast<std::size_t>(trial) % std::size(shapes)]);
        std::vector<double> v_init = random_values(random, model.n_states);
        std::vector<std::int32_t> policy_init = testing::random_policy(random, model);
        PlannerRun run{.call = {.table = {},
                                .index = model.index,
                                .n_states = model.n_states,
                                .gamma = trial % 4 == 0 ? 1.0 : 0.9,
                                .theta = trial % 3 == 0 ? -1.0 : 1e-6,
                                .v_init = std::move(v_init),
                                .max_iter = 1 + trial % 7,
                                .norm = trial % 3},
                       .policy_init = std::move(policy_init),
                       .copy = {}};
        for (const testing::Layout& layout : layouts) {
            const StoredTable table = laid_out(model, layout);
            run.call.table = table.view;
            EXPECT_EQ(reference::planners_difference(run, {model.cells.data(), 5}), "")
                << "trial " << trial << ", " << layout.name;
        }
    }
}

// On tables larger than the cache the planners choose the best action with selects
// rather than a branch, and policy evaluation fetches ahead: the same bits, and no
// read outside the table or the values, up to the last state.
TEST(TableLayouts, PlannersMatchThePlainLoopsOnATableBeyondTheCache) {
    std::mt19937 random(5);
    Model model;
    do {
        model = random_model(random,
                             {/*max_actions=*/6, /*max_successors=*/8,
                              /*empty_ranges=*/true, /*special_values=*/true},
                             /*max_states=*/40000);
    } while (model.rows() * 5 * 8 < (std::int64_t{10} << 20));
    std::vector<double> v_init = random_values(random, model.n_states);
    std::vector<std::int32_t> policy_init(model.index.size(), 0);
    PlannerRun run{.call = {.table = {},
                            .index = model.index,
                            .n_states = model.n_states,
                            .gamma = 0.9,
                            .theta = -1.0,
                            .v_init = std::move(v_init),
                            .max_iter = 3,
                            .norm = 1},
                   .policy_init = std::move(policy_init),
                   .copy = {}};
    for (const testing::Layout& layout :
         {testing::row_major, testing::column_major, testing::reversed_rows}) {
        const StoredTable table = laid_out(model, layout);
        run.call.table = table.view;
        EXPECT_EQ(reference::planners_difference(run, {model.cells.data(), 5}), "") << layout.name;
    }
}

TEST(TableLayouts, LearnersMatchThePlainLoopsOnEveryLayout) {
    std::mt19937 random(7);
    for (int trial = 0; trial < 24; ++trial) {
        const Model model = random_model(
            random, shapes[static_cast<std::size_t>(trial) % shapes_without_empty_ranges]);
        const reference::Table plain{model.cells.data(), 5};
        const auto seed = static_cast<std::uint32_t>(random());
        const std::int32_t start =
            std::uniform_int_distribution<std::int32_t>(0, model.n_states - 1)(random);
        const double epsilon_min = trial % 4 == 0 ? 1.0 : 0.05;
        const std::int32_t steps = 3000;
        const auto call_over = [&](const TransitionTable& table) {
            return LearnerCall{table, model.index, model.n_states, 0.9, epsilon_min,
                               0.3,   start,       steps,          seed};
        };
        const SolverResult q = reference::q_learning(plain, call_over({}));
        const SolverResult s = reference::sarsa(plain, call_over({}));
        for (const testing::Layout& layout : layouts) {
            const StoredTable table = laid_out(model, layout);
            const std::string where = "trial " + std::to_string(trial) + ", " + layout.name;
            expect_same_bits(q_learning(call_over(table.view)), q, where + ", qlearning");
            expect_same_bits(sarsa(call_over(table.view)), s, where + ", sarsa");
        }
    }
}

TEST(TableLayouts, IndexBuilderReadsTheSameCellsOnEveryLayout) {
    std::mt19937 random(99);
    for (int trial = 0; trial < 20; ++trial) {
        const Model model = random_model(random, {/*max_actions=*/5, /*max_successors=*/4,
                                                  /*empty_ranges=*/false, trial % 2 == 1});
        const StoredTable contiguous = laid_out(model, testing::row_major);
        const TransitionIndex expected = build_transition_index(contiguous.view);
        for (const testing::Layout& layout : layouts) {
            const StoredTable table = laid_out(model, layout);
            EXPECT_EQ(build_transition_index(table.view), expected)
                << "trial " << trial << ", " << layout.name;
        }
    }
}

}  // namespace
}  // namespace zelvane
