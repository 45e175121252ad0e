// Distances between two value vectors x and y, over the first len(y) entries.
//
// The running maximum of the two sup distances starts at +0.0 and takes a term only
// when it is strictly greater, so a NaN term never counts and the result is never
// NaN. The Euclidean sum adds d * d one term at a time in index order, so a NaN
// difference makes it NaN. Throws std::invalid_argument when x is shorter than y.
#pragma once

#include <cstdint>
#include <span>

namespace zelvane {

// The planners' stopping distance: 0 relative sup, 1 sup, any other value Euclidean.
using NormKind = std::int32_t;

// max |x[i] - y[i]|.
double sup_norm(std::span<const double> x, std::span<const double> y);

// max |(x[i] - y[i]) / y[i]|: the change relative to y. Where y[i] is zero, the term
// is 1000.0 when x[i] is not zero (NaN included) and 0.0 when it is.
double relative_sup_norm(std::span<const double> x, std::span<const double> y);

// sqrt of the sum of (x[i] - y[i])^2.
double euclidean_norm(std::span<const double> x, std::span<const double> y);

double distance(NormKind norm, std::span<const double> x, std::span<const double> y);

// Whether the distance is the largest of its terms (the two sup distances): the terms
// do not depend on each other, so parts of the vectors can be measured apart, and the
// largest of the parts' distances is the distance of the whole, bit for bit.
constexpr bool is_largest_term(NormKind norm) {
    return norm == 0 || norm == 1;
}

// The largest of the parts' sup distances, taken as one measure of the whole takes
// its terms.
double largest_of(std::span<const double> part_distances);

}  // namespace zelvane
