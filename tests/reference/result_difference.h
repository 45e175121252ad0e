// How a test compares a result of the core with the reference's: bit for bit, except
// that any NaN matches any NaN. IEEE 754 leaves the sign and payload of a NaN result
// open, and a compiler may order the operands of an addition either way, so two
// builds of the same arithmetic can differ there.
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

// The first entry where the results differ, as "value[3]: 1.5 vs 1.25" (the core's
// first); empty when they agree.
inline std::string first_difference(const SolverResult& core, const SolverResult& plain) {
    if (core.value.size() != plain.value.size()) {
        return std::format("value: {} vs {} entries", core.value.size(), plain.value.size());
    }
    for (std::size_t state = 0; state < core.value.size(); ++state) {
        if (!same_bits(core.value[state], plain.value[state])) {
            return std::format("value[{}]: {} vs {}", state, core.value[state],
                               plain.value[state]);
        }
    }
    if (core.policy_idx.size() != plain.policy_idx.size()) {
        return std::format("policy_idx: {} vs {} entries", core.policy_idx.size(),
                           plain.policy_idx.size());
    }
    for (std::size_t state = 0; state < core.policy_idx.size(); ++state) {
        if (core.policy_idx[state] != plain.policy_idx[state]) {
            return std::format("policy_idx[{}]: {} vs {}", state, core.policy_idx[state],
                               plain.policy_idx[state]);
        }
    }
    if (core.n_iter != plain.n_iter) {
        return std::format("n_iter: {} vs {}", core.n_iter, plain.n_iter);
    }
    return {};
}

}  // namespace zelvane::reference
