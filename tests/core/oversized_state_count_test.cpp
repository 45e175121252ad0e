// An n_states that the other arguments cannot back (a starting vector or an index
// shorter than it) is refused before any vector of n_states entries is made: the
// largest int32 would otherwise reserve tens of gigabytes first.
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <stdexcept>
#include <vector>

#include "learning/learning.h"
#include "model_fixture.h"
#include "planning/planning.h"

namespace zelvane {
namespace {

constexpr std::int32_t most_states = std::numeric_limits<std::int32_t>::max();

TEST(OversizedStateCount, PlannersRefuseItBeforeAllocating) {
    const testing::OneStateLoop one_state;
    const PlannerCall call{
        one_state.table.view, one_state.index, most_states, 0.5, 1e-6, {0.0}, 10, 1};
    EXPECT_THROW(value_iteration_jacobi(call), std::invalid_argument);
    EXPECT_THROW(value_iteration_gauss_seidel(call), std::invalid_argument);
    EXPECT_THROW(policy_iteration(call, {0}), std::invalid_argument);
}

TEST(OversizedStateCount, LearnersRefuseItBeforeAllocating) {
    const testing::OneStateLoop one_state;
    EXPECT_THROW(q_learning({one_state.table.view, one_state.index, most_states, 0.5, 0.1, 0.5,
                             /*start_state=*/0, /*n_steps=*/10, /*seed=*/1}),
                 std::invalid_argument);
    EXPECT_THROW(sarsa({one_state.table.view, one_state.index, most_states, 0.5, 0.1, 0.5,
                        /*start_state=*/0, /*n_steps=*/10, /*seed=*/1}),
                 std::invalid_argument);
}

}  // namespace
}  // namespace zelvane
