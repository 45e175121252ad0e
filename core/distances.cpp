/*
 * Measures how far one vector lies from another, in one of three norms that a NormKind selects.
 * Each norm first has the lengths checked, then walks the second vector's entries in a single pass
 * and returns 0.0 when there are none. No state is kept between calls.
 */
#include "distances.h"

#include <cmath>
#include <format>
#include <stdexcept>

namespace zelvane {
namespace {

// Only a shorter x is refused: the loops run to y.size(), so further entries of x are ignored.
void check_lengths(std::span<const double> x, std::span<const double> y) {
    if (x.size() < y.size()) {
        throw std::invalid_argument(std::format(
            "the first vector has {} entries, fewer than the {} of the second",
            x.size(), y.size()));
    }
}

}  // namespace

double sup_norm(std::span<const double> x, std::span<const double> y) {
    check_lengths(x, y);
    double acc = 0.0;
    for (std::size_t i = 0; i < y.size(); ++i) {
        const double d = std::fabs(x[i] - y[i]);
        if (d > acc) {
            acc = d;
        }
    }
    return acc;
}

double relative_sup_norm(std::span<const double> x, std::span<const double> y) {
    check_lengths(x, y);
    constexpr double zero_reference_term = 1000.0;
    double acc = 0.0;
    for (std::size_t i = 0; i < y.size(); ++i) {
        double t = 0.0;
        // The change is relative to y: x = 3, y = 2 gives 0.5. A zero y cannot be a divisor, so a
        // nonzero x there counts as 1000, and two zeros count as 0.
        if (y[i] != 0.0) {
            t = std::fabs((x[i] - y[i]) / y[i]);
        } else if (x[i] != 0.0) {
            t = zero_reference_term;
        }
        if (t > acc) {
            acc = t;
        }
    }
    return acc;
}

double euclidean_norm(std::span<const double> x, std::span<const double> y) {
    check_lengths(x, y);
    double sum = 0.0;
    for (std::size_t i = 0; i < y.size(); ++i) {
        const double d = x[i] - y[i];
        sum = sum + d * d;
    }
    return std::sqrt(sum);
}

double distance(NormKind norm, std::span<const double> x, std::span<const double> y) {
    switch (norm) {
        case 0:
            return relative_sup_norm(x, y);
        case 1:
            return sup_norm(x, y);
        default:
            return euclidean_norm(x, y);
    }
}

}  // namespace zelvane
