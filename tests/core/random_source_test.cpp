/*
 * Checks the random draws by their exact results. Most tests seed a generator with a fixed number
 * and compare what a function returns with a value worked out from the raw stream. Several also
 * compare the generator with a second one of the same seed, so a draw too many or too few fails
 * even when the result is right.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "learning/random_source.h"
#include "model_fixture.h"

namespace zelvane {
namespace {

using testing::store;

TEST(Generator, GivesThePublishedStreamForSeed5489) {
    Generator generator(5489);
    EXPECT_EQ(draw(generator), 3499211612u);
    EXPECT_EQ(draw(generator), 581869302u);
    EXPECT_EQ(draw(generator), 3890346734u);
    // Three draws are spent, so after 9996 more the next is the 10000th, whose value the C++
    // standard gives for mt19937.
    generator.discard(9996);
    EXPECT_EQ(draw(generator), 4123659995u);
}

TEST(UniformUnit, TakesTheSecondDrawAsTheHighWord) {
    Generator generator(5489);
    // The second draw over 2^32 is about 0.135; with the words swapped the result would be near
    // 0.815.
    EXPECT_EQ(uniform_unit(generator), 0x1.1574f7b6848dcp-3);
    // The third draw is about 0.906 of 2^32, and three times that has the whole part 2.
    EXPECT_EQ(uniform_index(generator, 3), 2u);
}

TEST(UniformIndex, OneValueTakesExactlyOneDraw) {
    Generator generator(12345);
    Generator reference(12345);
    // The threshold is 0 for a count of 1, so no draw is rejected, yet one is still consumed.
    EXPECT_EQ(uniform_index(generator, 1), 0u);
    reference.discard(1);
    EXPECT_EQ(generator, reference);
}

TEST(UniformIndex, RejectsLowProductsBelowTheThreshold) {
    // With count = 2^31 + 1, 2^32 mod count = 2^31 - 1: about half the draws are
    // rejected. Replay the rule on the raw stream.
    const std::uint32_t count = 0x80000001u;
    // Unsigned wraparound makes 0u - count equal 2^32 - count, which leaves the same remainder as
    // 2^32.
    const std::uint32_t threshold = (0u - count) % count;
    Generator generator(7);
    Generator raw(7);
    for (int i = 0; i < 200; ++i) {
        std::uint64_t product = std::uint64_t{draw(raw)} * count;
        while (static_cast<std::uint32_t>(product) < threshold) {
            product = std::uint64_t{draw(raw)} * count;
        }
        ASSERT_EQ(uniform_index(generator, count), product >> 32);
    }
    // Equal states show that rejected draws were consumed too.
    EXPECT_EQ(generator, raw);
}

TEST(ExplorationRate, FallsLinearlyToEpsilonMin) {
    EXPECT_EQ(exploration_rate(1, 1, 1.0), 1.0);
    EXPECT_EQ(exploration_rate(10, 10, 0.0), 0.0);
    // About 0.73; the comparison is exact, so multiplying before dividing matters.
    EXPECT_EQ(exploration_rate(3, 10, 0.1), 1.0 - (0.9 * 3.0) / 10.0);
    EXPECT_TRUE(std::isnan(exploration_rate(1, 10, std::nan(""))));
}

TEST(ChooseAction, ExploitsWhenTheDrawReachesTheRate) {
    const std::vector<double> values{1.0, 3.0, 3.0};
    Generator generator(5489);
    EXPECT_EQ(choose_action(generator, values, 0.0), 1);  // first maximum, two draws
    Generator reference(5489);
    reference.discard(2);
    EXPECT_EQ(generator, reference);

    // The first draw pair gives u = 0.135...; a rate above it explores with a third.
    generator = Generator(5489);
    EXPECT_EQ(choose_action(generator, values, 0.5), 2);
    generator = Generator(5489);
    // Comparisons with NaN are false, so the draw never reaches the rate and the third draw picks
    // 2, not the greedy 1.
    EXPECT_EQ(choose_action(generator, values, std::nan("")), 2);
}

TEST(SampleTransition, TakesTheFirstRowWhoseRunningSumReachesTheDraw) {
    // u = 0.135... for seed 5489.
    const auto table =
        store({{0, 0, 4, 0.1, 1.0}, {0, 0, 5, 0.1, 2.0}, {0, 0, 6, 0.1, 3.0}, {0, 0, 7, 0.0, 4.0}});
    Generator generator(5489);
    const auto sampled = sample_transition(generator, table.view, {0, 3}, 8);
    // The running sums are 0.1, then 0.2, which is the first to reach 0.135.
    EXPECT_EQ(sampled.row, 1);
    EXPECT_EQ(sampled.reward, 2.0);
    EXPECT_EQ(sampled.next_state, 5);
    generator = Generator(5489);
    EXPECT_EQ(sample_transition(generator, table.view, {2, 4}, 8).row, 3);  // shortfall: last row
    generator = Generator(5489);
    EXPECT_THROW(sample_transition(generator, table.view, {2, 2}, 8), std::invalid_argument);
    // Row 0 is the sole candidate, and its next state 4 lies outside 0 to 3.
    EXPECT_THROW(sample_transition(generator, table.view, {0, 1}, 4), std::invalid_argument);
}

}  // namespace
}  // namespace zelvane
