// n_steps may be any int32. With the largest, 2^31 - 1, both learners take
// exactly that many steps and return; the step counter used to overflow after
// the last step, which is undefined behaviour and, as compiled, never ended.
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <vector>

#include "learning/learning.h"
#include "model_fixture.h"

namespace zelvane {
namespace {

constexpr std::int32_t most_steps = std::numeric_limits<std::int32_t>::max();

const testing::OneStateLoop loop;

// With gamma 0 and alpha 1 every update sets the value to the reward.
void expect_full_run(const SolverResult& result) {
    EXPECT_EQ(result.value, std::vector<double>{1.0});
    EXPECT_EQ(result.policy_idx, std::vector<std::int32_t>{3});
    EXPECT_EQ(result.n_iter, most_steps);
}

TEST(LargestStepCount, QLearningTakesEveryStepAndReturns) {
    expect_full_run(q_learning({loop.table.view, loop.index, 1, /*gamma=*/0.0, /*epsilon_min=*/0.0,
                                /*alpha=*/1.0, /*start_state=*/0, most_steps, /*seed=*/5}));
}

TEST(LargestStepCount, SarsaTakesEveryStepAndReturns) {
    expect_full_run(sarsa({loop.table.view, loop.index, 1, /*gamma=*/0.0, /*epsilon_min=*/0.0,
                           /*alpha=*/1.0, /*start_state=*/0, most_steps, /*seed=*/5}));
}

}  // namespace
}  // namespace zelvane
