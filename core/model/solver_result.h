// What every solver returns: one value and one action label per state, and the
// number of sweeps, iterations or steps that produced them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <vector>

namespace zelvane {

struct SolverResult {
    std::vector<double> value;
    std::vector<std::int32_t> policy_idx;
    std::int32_t n_iter;
};

// The length of a per-state vector. A negative state count cannot size one.
inline std::size_t state_vector_length(std::int32_t n_states) {
    if (n_states < 0) {
        throw std::length_error("vector too long");
    }
    return static_cast<std::size_t>(n_states);
}

}  // namespace zelvane
