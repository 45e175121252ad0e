#include <gtest/gtest.h>

#include <vector>

#include "learning/learning.h"
#include "learning/random_source.h"
#include "model_fixture.h"

namespace zelvane {
namespace {

using testing::store;

TEST(Learning, OneStateModelLearnsItsReward) {
    const auto table = store({{0, 4, 0, 1.0, 1.0}});
    const TransitionIndex index{{{0, 1}}};
    for (const auto& result :
         {q_learning({table.view, index, /*n_states=*/1, /*gamma=*/0.0, /*epsilon_min=*/0.1,
                      /*alpha=*/1.0, /*start_state=*/0, /*n_steps=*/50, /*seed=*/3}),
          sarsa({table.view, index, /*n_states=*/1, /*gamma=*/0.0, /*epsilon_min=*/0.1,
                 /*alpha=*/1.0, /*start_state=*/0, /*n_steps=*/50, /*seed=*/3})}) {
        EXPECT_EQ(result.value, std::vector<double>{1.0});
        EXPECT_EQ(result.policy_idx, std::vector<std::int32_t>{4});
        EXPECT_EQ(result.n_iter, 50);
    }
}

TEST(Learning, NoStepsLeavesZerosAndFirstLabels) {
    const auto table = store({{0, 2.9, 1, 1.0, 1.0}, {0, 6, 1, 1.0, 1.0}, {1, 8, 0, 1.0, 0.0}});
    const TransitionIndex index{{{0, 1}, {1, 2}}, {{2, 3}}};
    for (const std::int32_t steps : {0, -5}) {
        for (const auto& result :
             {q_learning({table.view, index, /*n_states=*/2, /*gamma=*/0.9, /*epsilon_min=*/0.1,
                          /*alpha=*/0.5, /*start_state=*/0, steps, /*seed=*/1}),
              sarsa({table.view, index, /*n_states=*/2, /*gamma=*/0.9, /*epsilon_min=*/0.1,
                     /*alpha=*/0.5, /*start_state=*/0, steps, /*seed=*/1})}) {
            EXPECT_EQ(result.value, (std::vector<double>{0.0, 0.0}));
            EXPECT_EQ(result.policy_idx, (std::vector<std::int32_t>{2, 8}));
            EXPECT_EQ(result.n_iter, steps);
        }
    }
}

// With one action per state: an exploiting step takes four draws, an exploring one
// five; SARSA's first pick one more. Replaying those counts on a raw generator
// must land on the same stream position that the learners leave behind, which
// shows in the next state's sampled row of a two-row range.
TEST(Learning, DrawsFourPerExploitingAndFivePerExploringStep) {
    const auto table = store({{0, 0, 0, 0.5, 1.0}, {0, 0, 0, 0.5, 2.0}});
    const TransitionIndex index{{{0, 2}}};
    const auto replay = [](std::uint32_t seed, int draws) {
        Generator generator(seed);
        generator.discard(static_cast<unsigned long long>(draws));
        return uniform_unit(generator) <= 0.5 ? 1.0 : 2.0;  // the reward of the next sample
    };
    for (std::uint32_t seed = 1; seed <= 20; ++seed) {
        // epsilon_min 1.0: every step explores. alpha 1, gamma 0: Q is the last reward.
        const auto explore =
            q_learning({table.view, index, /*n_states=*/1, /*gamma=*/0.0, /*epsilon_min=*/1.0,
                        /*alpha=*/1.0, /*start_state=*/0, /*n_steps=*/3, seed});
        EXPECT_EQ(explore.value[0], replay(seed, 2 * 5 + 3));
        const auto sarsa_explore =
            sarsa({table.view, index, /*n_states=*/1, /*gamma=*/0.0, /*epsilon_min=*/1.0,
                   /*alpha=*/1.0, /*start_state=*/0, /*n_steps=*/3, seed});
        EXPECT_EQ(sarsa_explore.value[0], replay(seed, 1 + 2 * 5));
    }
}

TEST(Learning, RefusesWhatTheTrajectoryMeetsOutsideTheModel) {
    const auto table = store({{0, 0, 1, 1.0, 1.0}, {1, 0, 5, 1.0, 0.0}});
    const TransitionIndex index{{{0, 1}}, {{1, 2}}};
    // The second step samples next state 5 of 2 states.
    EXPECT_NO_THROW(
        q_learning({table.view, index, /*n_states=*/2, /*gamma=*/0.9,
                    /*epsilon_min=*/0.1, /*alpha=*/0.5, /*start_state=*/0, /*n_steps=*/1,
                    /*seed=*/1}));
    EXPECT_THROW(q_learning({table.view, index, /*n_states=*/2, /*gamma=*/0.9, /*epsilon_min=*/0.1,
                             /*alpha=*/0.5, /*start_state=*/0, /*n_steps=*/2, /*seed=*/1}),
                 std::invalid_argument);
    EXPECT_THROW(sarsa({table.view, index, /*n_states=*/2, /*gamma=*/0.9, /*epsilon_min=*/0.1,
                        /*alpha=*/0.5, /*start_state=*/2, /*n_steps=*/0, /*seed=*/1}),
                 std::invalid_argument);
    EXPECT_THROW(q_learning({table.view,
                             {{{0, 1}}},
                             /*n_states=*/2,
                             /*gamma=*/0.9,
                             /*epsilon_min=*/0.1,
                             /*alpha=*/0.5,
                             /*start_state=*/0,
                             /*n_steps=*/0,
                             /*seed=*/1}),
                 std::invalid_argument);
    EXPECT_THROW(q_learning({table.view, index, /*n_states=*/-1, /*gamma=*/0.9, /*epsilon_min=*/0.1,
                             /*alpha=*/0.5, /*start_state=*/0, /*n_steps=*/0, /*seed=*/1}),
                 std::length_error);
}

}  // namespace
}  // namespace zelvane
