// How a test compares two results entry by entry. A result of the core and the
// reference's match bit for bit, except that any NaN matches any NaN: IEEE 754 leaves
// the sign and payload of a NaN result open, and a compiler may order the operands of
// an addition either way, so two builds of the same arithmetic can differ there. The
// golden results match to the bit.
#pragma once

#include <bit>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <format>
#include <string>
#include <vector>

#include "model/solver_result.h"

namespace zelvane::reference {

inline bool same_bits(double core, double plain) {
    return std::bit_cast<std::uint64_t>(core) == std::bit_cast<std::uint64_t>(plain) ||
           (std::isnan(core) && std::isnan(plain));
}

// How first_difference tells two entries apart and writes them.
struct EntryComparison {
    bool (*same_value)(double, double);
    std::string (*value_text)(double);
    std::string (*int32_text)(std::int32_t);
};

inline constexpr EntryComparison nan_matches_nan{
    same_bits, [](double value) { return std::format("{}", value); },
    [](std::int32_t number) { return std::format("{}", number); }};

// The first entry where the results differ, as "value[3]: 1.5 vs 1.25" (the first
// result's entry first), in the order value, policy_idx, n_iter; empty when they agree.
inline std::string first_difference(const SolverResult& a, const SolverResult& b,
                                    const EntryComparison& how = nan_matches_nan) {
    if (a.value.size() != b.value.size()) {
        return std::format("value: {} vs {} entries", a.value.size(), b.value.size());
    }
    for (std::size_t state = 0; state < a.value.size(); ++state) {
        if (!how.same_value(a.value[state], b.value[state])) {
            return std::format("value[{}]: {} vs {}", state, how.value_text(a.value[state]),
                               how.value_text(b.value[state]));
        }
    }
    if (a.policy_idx.size() != b.policy_idx.size()) {
        return std::format("policy_idx: {} vs {} entries", a.policy_idx.size(),
                           b.policy_idx.size());
    }
    for (std::size_t state = 0; state < a.policy_idx.size(); ++state) {
        if (a.policy_idx[state] != b.policy_idx[state]) {
            return std::format("policy_idx[{}]: {} vs {}", state,
                               how.int32_text(a.policy_idx[state]),
                               how.int32_text(b.policy_idx[state]));
        }
    }
    if (a.n_iter != b.n_iter) {
        return std::format("n_iter: {} vs {}", how.int32_text(a.n_iter), how.int32_text(b.n_iter));
    }
    return {};
}

}  // namespace zelvane::reference
