// The solvers and learners, on random models laid out in memory every way a numpy
// view can be, return the bits that the plain reference loops return on a
// C-contiguous copy of the same cells.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "learning.h"
#include "planning.h"
#include "reference_loops.h"
#include "transition_table.h"

namespace zelvane {
namespace {

// Each test draws random models from a fixed seed, computes the expected result once with the
// reference loops on the plain cells, then lays the same cells out in several ways and runs the
// function under test on each. The index holds row numbers rather than addresses, so one index
// serves every layout of a model. LaidOutTable supplies the strided view, and expect_same_bits
// compares values, policy and iteration count. The index builder has no reference loop here: its
// result on the contiguous layout is what the other layouts must reproduce.
constexpr double inf = std::numeric_limits<double>::infinity();
constexpr double nan = std::numeric_limits<double>::quiet_NaN();

// The index gives, per state and per action, a half-open range of row numbers into cells. Both are
// filled together by random_model, so they must not be changed separately.
struct Model {
    std::vector<double> cells;  // C-contiguous, 5 columns
    TransitionIndex index;
    std::int32_t n_states = 0;

    std::int64_t rows() const { return static_cast<std::int64_t>(cells.size() / 5); }
};

// Tests fill this by position in braces, so reordering the two flags or the two limits would
// compile and silently change the models. Both limits are inclusive and must be at least 1, the
// lower bound of their distributions.
struct ModelShape {
    std::int32_t max_actions;
    std::int32_t max_successors;
    bool empty_ranges;     // planners only: learners must sample every range
    bool special_values;   // NaN and infinite rewards, tied values, fractional cells
};

// Walks states and actions in order and appends rows as it goes, so rows end up grouped by state,
// then action. Every state gets at least one action and every action at least one row, even when
// its range is empty. The tests lean on this: the table has no zero-row case, and position 0 is a
// valid action in every state.
Model random_model(std::mt19937& random, ModelShape shape, std::int32_t max_states = 40) {
    Model model;
    model.n_states = std::uniform_int_distribution<std::int32_t>(1, max_states)(random);
    std::uniform_int_distribution<std::int32_t> actions(1, shape.max_actions);
    std::uniform_int_distribution<std::int32_t> successors(shape.empty_ranges ? 0 : 1,
                                                           shape.max_successors);
    std::uniform_int_distribution<std::int32_t> next_state(0, model.n_states - 1);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    std::int32_t row = 0;
    for (std::int32_t state = 0; state < model.n_states; ++state) {
        std::vector<RowRange>& ranges = model.index.emplace_back();
        const std::int32_t count = actions(random);
        for (std::int32_t action = 0; action < count; ++action) {
            std::int32_t length = successors(random);
            // Special labels run -2.0, -0.5, 1.0, 2.5 and so on, so they are negative or
            // fractional and differ from the action's position. Code that mixes up label and
            // position gives a different policy on these models.
            const double label = shape.special_values ? action * 1.5 - 2.0 : action;
            if (length == 0) {
                // An empty range still names a first row: its label is read if it wins.
                model.cells.insert(model.cells.end(), {double(state), label, 0.0, 0.0, 0.0});
                // The range is empty, but the row written above still takes up a place, so the
                // counter must advance. With row at 7 the range is {7, 7} and the next action
                // starts at row 8; without the increment, later ranges would point one row too
                // early.
                ranges.emplace_back(row, row);
                ++row;
                continue;
            }
            for (std::int32_t successor = 0; successor < length; ++successor) {
                // Rounding gives a whole number from 0 to 4, so the reward is one of -2, -1, 0, 1
                // and 2. So few distinct rewards make equal action values likely, which exercises
                // how ties are broken.
                double reward = std::round(unit(random) * 4.0) - 2.0;  // ties are frequent
                double next = next_state(random);
                if (shape.special_values) {
                    // A single draw picks the case: about 2% of rows get NaN, 2% infinity, 2%
                    // minus infinity, and the rest keep the rounded reward.
                    const double pick = unit(random);
                    reward = pick < 0.02 ? nan : pick < 0.04 ? inf : pick < 0.06 ? -inf : reward;
                    // The stored cell stays a valid state after truncation. With 10 states the
                    // largest is 9.75, which still reads as state 9.
                    next += 0.75;  // truncated toward zero
                }
                model.cells.insert(model.cells.end(),
                                   {double(state), label, next, 1.0 / length, reward});
            }
            // The end is exclusive: three rows starting at row 8 give {8, 11}, and the next action
            // starts at 11.
            ranges.emplace_back(row, row + length);
            row += length;
        }
    }
    return model;
}

// The cells of a model placed in a buffer the way a numpy view holds them.
struct Layout {
    std::string name;
    std::int64_t columns;        // of the underlying array; the model uses the first 5
    std::int64_t row_step;       // rows of the underlying array per model row
    bool column_major;
    bool reversed;               // a negative row stride
    std::size_t byte_offset;     // 1 leaves the doubles unaligned
};

// Owns the bytes and a view that points into them. The view is valid only while this object lives,
// and a copied object would still hold a view of the original's buffer, so the tests keep each
// instance in place and pass only table().
class LaidOutTable {
public:
    LaidOutTable(const Model& model, const Layout& layout) {
        const std::int64_t rows = model.rows();
        const std::int64_t array_rows = std::max<std::int64_t>(1, rows * layout.row_step);
        const auto cell = static_cast<std::int64_t>(sizeof(double));
        // Strides are in bytes. For row-major order a row step is columns * 8 and a column step 8;
        // column-major swaps the roles, with a column step of array_rows * 8. With 5 columns and a
        // row_step of 3, the row stride becomes 40 * 3 = 120.
        std::int64_t row_stride = layout.column_major ? cell : layout.columns * cell;
        std::int64_t column_stride = layout.column_major ? array_rows * cell : cell;
        row_stride *= layout.row_step;
        // Filling with 0xff makes each untouched double a NaN. A read that strays into the extra
        // columns or the skipped rows therefore brings a NaN into the arithmetic instead of a
        // harmless zero.
        bytes_.assign(static_cast<std::size_t>(array_rows * layout.columns * cell) +
                          layout.byte_offset,
                      std::byte{0xff});
        std::byte* origin = bytes_.data() + layout.byte_offset;
        // Row 0 moves to the highest address and later rows go downward. With 4 rows of 40 bytes
        // the origin is at 120 and the stride is -40, so row 3 lands at offset 0 and all rows stay
        // inside the buffer. The origin must be moved before the stride changes sign.
        if (layout.reversed) {
            origin += (rows - 1) * row_stride;
            row_stride = -row_stride;
        }
        for (std::int64_t row = 0; row < rows; ++row) {
            for (std::int64_t column = 0; column < 5; ++column) {
                // Copying bytes works at any alignment; assigning through a double pointer would
                // be undefined when byte_offset is 1.
                std::memcpy(origin + row * row_stride + column * column_stride,
                            &model.cells[static_cast<std::size_t>(row * 5 + column)],
                            sizeof(double));
            }
        }
        table_ = TransitionTable{origin, rows, 5, row_stride, column_stride};
    }

    const TransitionTable& table() const { return table_; }

private:
    std::vector<std::byte> bytes_;
    TransitionTable table_{};
};

// Order matters: the large-table test picks entries 0, 3 and 4 by position, and the index builder
// test takes the first as its contiguous baseline.
const std::vector<Layout> layouts = {
    {"c_contiguous", 5, 1, false, false, 0},
    {"wider_rows", 8, 1, false, false, 0},
    {"every_third_row", 5, 3, false, false, 0},
    {"column_major", 5, 1, true, false, 0},
    {"reversed_rows", 5, 1, false, true, 0},
    {"unaligned", 5, 1, false, false, 1},
};

// Bit for bit, except that any NaN matches any NaN: IEEE 754 leaves the sign and
// payload of a NaN result open, and a compiler may order the operands of an
// addition either way, so two builds of the same arithmetic can differ there.
bool same_bits(double fast, double plain) {
    // Comparing bit patterns tells 0.0 from -0.0, which == would treat as equal.
    return std::bit_cast<std::uint64_t>(fast) == std::bit_cast<std::uint64_t>(plain) ||
           (std::isnan(fast) && std::isnan(plain));
}

void expect_same_bits(const SolverResult& fast, const SolverResult& plain,
                      const std::string& where) {
    // A size mismatch ends this function at once, which keeps the loop below from reading past the
    // shorter vector. It does not end the calling test, which goes on to the next layout.
    ASSERT_EQ(fast.value.size(), plain.value.size()) << where;
    for (std::size_t state = 0; state < fast.value.size(); ++state) {
        EXPECT_TRUE(same_bits(fast.value[state], plain.value[state]))
            << where << ", state " << state << ": " << fast.value[state] << " vs "
            << plain.value[state];
    }
    EXPECT_EQ(fast.policy_idx, plain.policy_idx) << where;
    EXPECT_EQ(fast.n_iter, plain.n_iter) << where;
}

std::vector<double> random_values(std::mt19937& random, std::int32_t count) {
    std::normal_distribution<double> normal(0.0, 3.0);
    std::vector<double> values(static_cast<std::size_t>(count));
    for (double& value : values) {
        value = normal(random);
    }
    return values;
}

TEST(FastPaths, PlannersMatchThePlainLoopsOnEveryLayout) {
    // The generator's sequence is fixed by the C++ standard but the distributions' algorithms are
    // not, so the same seed can give different models under another standard library. Expected
    // results are therefore computed in the test, not stored as constants.
    std::mt19937 random(20240601);
    const ModelShape shapes[] = {
        {/*max_actions=*/1, /*max_successors=*/3, /*empty_ranges=*/false, false},
        {/*max_actions=*/4, /*max_successors=*/6, /*empty_ranges=*/false, false},
        {/*max_actions=*/9, /*max_successors=*/12, /*empty_ranges=*/true, false},
        {/*max_actions=*/6, /*max_successors=*/5, /*empty_ranges=*/true, true},
    };
    for (int trial = 0; trial < 40; ++trial) {
        const Model model = random_model(random, shapes[trial % 4]);
        const reference::Table plain{model.cells.data(), 5};
        const std::vector<double> v_init = random_values(random, model.n_states);
        std::vector<std::int32_t> policy_init;
        for (const auto& ranges : model.index) {
            // These are positions within a state's list of ranges, not action labels. The upper
            // bound needs a non-empty list, which random_model guarantees.
            policy_init.push_back(std::uniform_int_distribution<std::int32_t>(
                0, static_cast<std::int32_t>(ranges.size()) - 1)(random));
        }
        // The settings cycle with different periods so that they mix across trials and shapes.
        // Theta and norm share the period 3, though: norm 0 goes with theta -1.0, and norms 1 and
        // 2 with 1e-6.
        const double gamma = trial % 5 == 0 ? 1.0 : 0.9;
        const double theta = trial % 3 == 0 ? -1.0 : 1e-6;
        const NormKind norm = trial % 3;
        const std::int32_t max_iter = 1 + trial % 7;
        std::int64_t rows_read = 0;
        const SolverResult jacobi = reference::value_iteration_jacobi(
            plain, model.index, model.n_states, gamma, theta, v_init, max_iter, norm);
        const SolverResult gauss_seidel = reference::value_iteration_gauss_seidel(
            plain, model.index, model.n_states, gamma, theta, v_init, max_iter, norm);
        const SolverResult policy = reference::policy_iteration(
            plain, model.index, model.n_states, gamma, theta, v_init, policy_init, max_iter,
            norm, rows_read);
        for (const Layout& layout : layouts) {
            const LaidOutTable laid_out(model, layout);
            const std::string where = "trial " + std::to_string(trial) + ", " + layout.name;
            expect_same_bits(value_iteration_jacobi(laid_out.table(), model.index,
                                                    model.n_states, gamma, theta, v_init,
                                                    max_iter, norm),
                             jacobi, where + ", vi");
            expect_same_bits(value_iteration_gauss_seidel(laid_out.table(), model.index,
                                                          model.n_states, gamma, theta,
                                                          v_init, max_iter, norm),
                             gauss_seidel, where + ", vigs");
            expect_same_bits(policy_iteration(laid_out.table(), model.index, model.n_states,
                                              gamma, theta, v_init, policy_init, max_iter,
                                              norm),
                             policy, where + ", pi");
        }
    }
}

// On tables larger than the cache the planners choose the best action with selects
// rather than a branch, and policy evaluation fetches ahead: the same bits, and no
// read outside the table or the values, up to the last state.
TEST(FastPaths, PlannersMatchThePlainLoopsOnATableBeyondTheCache) {
    std::mt19937 random(5);
    Model model;
    // Redraws until the cells take up at least 10 MiB, which at 40 bytes a row means 262144 rows.
    // A state averages about 14 rows here, so roughly 18000 states are needed and a draw of up to
    // 40000 passes about half the time. Lowering max_states far enough would make this loop
    // endless.
    do {
        model = random_model(random, {/*max_actions=*/6, /*max_successors=*/8,
                                      /*empty_ranges=*/true, /*special_values=*/true},
                             /*max_states=*/40000);
    } while (model.rows() * 5 * 8 < (std::int64_t{10} << 20));
    const reference::Table plain{model.cells.data(), 5};
    const std::vector<double> v_init = random_values(random, model.n_states);
    const std::vector<std::int32_t> policy_init(static_cast<std::size_t>(model.n_states), 0);
    std::int64_t rows_read = 0;
    const SolverResult jacobi = reference::value_iteration_jacobi(
        plain, model.index, model.n_states, 0.9, -1.0, v_init, 3, 1);
    const SolverResult gauss_seidel = reference::value_iteration_gauss_seidel(
        plain, model.index, model.n_states, 0.9, -1.0, v_init, 3, 1);
    const SolverResult policy = reference::policy_iteration(
        plain, model.index, model.n_states, 0.9, -1.0, v_init, policy_init, 3, 1, rows_read);
    for (const Layout& layout : {layouts[0], layouts[3], layouts[4]}) {
        const LaidOutTable laid_out(model, layout);
        expect_same_bits(value_iteration_jacobi(laid_out.table(), model.index, model.n_states,
                                                0.9, -1.0, v_init, 3, 1),
                         jacobi, layout.name + ", vi");
        expect_same_bits(value_iteration_gauss_seidel(laid_out.table(), model.index,
                                                      model.n_states, 0.9, -1.0, v_init, 3, 1),
                         gauss_seidel, layout.name + ", vigs");
        expect_same_bits(policy_iteration(laid_out.table(), model.index, model.n_states, 0.9,
                                          -1.0, v_init, policy_init, 3, 1),
                         policy, layout.name + ", pi");
    }
}

TEST(FastPaths, LearnersMatchThePlainLoopsOnEveryLayout) {
    std::mt19937 random(7);
    // No shape allows empty ranges, since a learner must be able to sample a successor from every
    // action.
    const ModelShape shapes[] = {
        {/*max_actions=*/1, /*max_successors=*/4, /*empty_ranges=*/false, false},
        {/*max_actions=*/8, /*max_successors=*/6, /*empty_ranges=*/false, false},
        {/*max_actions=*/5, /*max_successors=*/3, /*empty_ranges=*/false, true},
    };
    for (int trial = 0; trial < 24; ++trial) {
        const Model model = random_model(random, shapes[trial % 3]);
        const reference::Table plain{model.cells.data(), 5};
        // The reference and the learner receive the same seed, so their results agree only if both
        // use the random numbers in the same order. An extra or reordered draw in either one sends
        // the two runs apart.
        const auto seed = static_cast<std::uint32_t>(random());
        const std::int32_t start = std::uniform_int_distribution<std::int32_t>(
            0, model.n_states - 1)(random);
        // With period 4 against the 3 shapes, 24 trials run each shape with each of the two
        // values.
        const double epsilon_min = trial % 4 == 0 ? 1.0 : 0.05;
        const std::int32_t steps = 3000;
        const SolverResult q = reference::q_learning(plain, model.index, model.n_states, 0.9,
                                                     epsilon_min, 0.3, start, steps, seed);
        const SolverResult s = reference::sarsa(plain, model.index, model.n_states, 0.9,
                                                epsilon_min, 0.3, start, steps, seed);
        for (const Layout& layout : layouts) {
            const LaidOutTable laid_out(model, layout);
            const std::string where = "trial " + std::to_string(trial) + ", " + layout.name;
            expect_same_bits(q_learning(laid_out.table(), model.index, model.n_states, 0.9,
                                        epsilon_min, 0.3, start, steps, seed),
                             q, where + ", qlearning");
            expect_same_bits(sarsa(laid_out.table(), model.index, model.n_states, 0.9,
                                   epsilon_min, 0.3, start, steps, seed),
                             s, where + ", sarsa");
        }
    }
}

TEST(FastPaths, IndexBuilderReadsTheSameCellsOnEveryLayout) {
    std::mt19937 random(99);
    for (int trial = 0; trial < 20; ++trial) {
        const Model model = random_model(random, {/*max_actions=*/5, /*max_successors=*/4,
                                                  /*empty_ranges=*/false, trial % 2 == 1});
        const LaidOutTable contiguous(model, layouts.front());
        // The model's own index is not consulted, so this checks that the builder's result does
        // not depend on the layout, rather than that its grouping is right.
        const TransitionIndex expected = build_transition_index(contiguous.table());
        for (const Layout& layout : layouts) {
            const LaidOutTable laid_out(model, layout);
            EXPECT_EQ(build_transition_index(laid_out.table()), expected)
                << "trial " << trial << ", " << layout.name;
        }
    }
}

}  // namespace
}  // namespace zelvane
