/*
 * Checks the distance measures on vectors small enough to work out by hand, both directly and
 * through the code that selects one, comparing results exactly.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "planning/distances.h"

namespace zelvane {
namespace {

constexpr double nan = std::numeric_limits<double>::quiet_NaN();
constexpr double inf = std::numeric_limits<double>::infinity();

TEST(Distance, SelectsTheMeasureByCode) {
    const std::vector<double> x{3.0, 0.0};
    const std::vector<double> y{2.0, 4.0};
    EXPECT_EQ(distance(0, x, y), 1.0);  // max(|1/2|, |-4/4|)
    EXPECT_EQ(distance(1, x, y), 4.0);
    // The differences are 1 and -4, so the squares sum to 1 + 16; code -1 gives the same measure
    // as 2.
    EXPECT_EQ(distance(2, x, y), std::sqrt(17.0));
    EXPECT_EQ(distance(-1, x, y), std::sqrt(17.0));
}

TEST(Distance, NaNTermsNeverEnterTheSupMeasures) {
    EXPECT_EQ(sup_norm(std::vector{nan, 1.0}, std::vector{0.0, 0.0}), 1.0);
    // inf - inf is NaN, so no term counts and the result stays 0.0.
    EXPECT_EQ(sup_norm(std::vector{inf}, std::vector{inf}), 0.0);
    EXPECT_EQ(relative_sup_norm(std::vector{nan}, std::vector{0.0}), 1000.0);
    EXPECT_EQ(relative_sup_norm(std::vector{5.0}, std::vector{inf}), 0.0);
    EXPECT_TRUE(std::isnan(euclidean_norm(std::vector{nan, 1.0}, std::vector{0.0, 0.0})));
}

TEST(Distance, ComparesTheLengthOfTheSecondVector) {
    // The second vector has one element, so the 100.0 is not read; a shorter first vector throws
    // instead.
    EXPECT_EQ(sup_norm(std::vector{1.0, 100.0}, std::vector{1.0}), 0.0);
    EXPECT_EQ(euclidean_norm(std::vector{1.0}, std::vector<double>{}), 0.0);
    EXPECT_THROW(sup_norm(std::vector{1.0}, std::vector{1.0, 2.0}), std::invalid_argument);
}

TEST(Distance, EuclideanSumsInIndexOrder) {
    // 1e16^2 absorbs 1.0 only when it comes first.
    const std::vector<double> x{1e8, 1.0, 1.0};
    const std::vector<double> zeros{0.0, 0.0, 0.0};
    double sum = 0.0;
    for (const double d : x) {
        // 1e16 + 1.0 rounds back to 1e16, whereas adding the two ones first would give 1e16 + 2
        // and a different root.
        sum = sum + d * d;
    }
    EXPECT_EQ(euclidean_norm(x, zeros), std::sqrt(sum));
}

}  // namespace
}  // namespace zelvane
