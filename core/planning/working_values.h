// The value vectors a planner sweeps: the caller's values and one more entry past
// them, always 0.0, which the padding rows of a compact model read
// (planning/compact/padding_rows.h). Distances and results leave that entry out.
#pragma once

#include <cstddef>
#include <span>
#include <utility>
#include <vector>

namespace zelvane {

inline std::vector<double> with_zero_slot(std::vector<double> values) {
    values.push_back(0.0);
    return values;
}

// What a planner's passes work on, both with the zero slot: the values of the pass
// under way, which start as v_init, and those of the pass before.
struct PassValues {
    std::vector<double> before;
    std::vector<double> values;

    explicit PassValues(std::vector<double> v_init)
        : before(with_zero_slot(std::move(v_init))), values(before) {}
};

// The entries before the zero slot.
inline std::span<const double> without_zero_slot(const std::vector<double>& values) {
    return std::span<const double>(values).first(values.size() - 1);
}

inline std::vector<double> release_without_zero_slot(std::vector<double>& values) {
    values.pop_back();
    return std::move(values);
}

}  // namespace zelvane
