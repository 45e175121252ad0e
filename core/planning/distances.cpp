#include "planning/distances.h"

#include <cmath>
#include <format>
#include <stdexcept>

namespace zelvane {
namespace {

void check_lengths(std::span<const double> x, std::span<const double> y) {
    if (x.size() < y.size()) {
        throw std::invalid_argument(
            std::format("the first vector has {} entries, fewer than the {} of the second",
                        x.size(), y.size()));
    }
}

// The largest of term(0), ..., term(count - 1) and +0.0, each taken only when
// strictly greater, so that a NaN term never counts. The terms are never negative, so
// the order of the scan does not change the result: four running maxima side by
// side, then the largest of them, keep four comparisons in flight.
template <class Term>
double largest_term(std::size_t count, Term term) {
    constexpr std::size_t lanes = 4;
    double largest[lanes] = {0.0, 0.0, 0.0, 0.0};
    const auto take = [](double& running, double candidate) {
        if (candidate > running) {
            running = candidate;
        }
    };
    std::size_t i = 0;
    for (; i + lanes <= count; i += lanes) {
        for (std::size_t lane = 0; lane < lanes; ++lane) {
            take(largest[lane], term(i + lane));
        }
    }
    for (; i < count; ++i) {
        take(largest[0], term(i));
    }
    for (std::size_t lane = 1; lane < lanes; ++lane) {
        take(largest[0], largest[lane]);
    }
    return largest[0];
}

}  // namespace

double sup_norm(std::span<const double> x, std::span<const double> y) {
    check_lengths(x, y);
    return largest_term(y.size(), [&](std::size_t i) { return std::fabs(x[i] - y[i]); });
}

double relative_sup_norm(std::span<const double> x, std::span<const double> y) {
    check_lengths(x, y);
    constexpr double zero_reference_term = 1000.0;
    return largest_term(y.size(), [&](std::size_t i) {
        if (y[i] != 0.0) {
            return std::fabs((x[i] - y[i]) / y[i]);
        }
        return x[i] != 0.0 ? zero_reference_term : 0.0;
    });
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

double largest_of(std::span<const double> part_distances) {
    return largest_term(part_distances.size(), [&](std::size_t i) { return part_distances[i]; });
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
