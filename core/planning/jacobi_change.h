// The change of a Jacobi sweep whose states are split into parts, as the stopping
// test (stopping.h) measures it. A sup distance's terms do not depend on each other:
// each part measures its own states once it has swept them, and the largest of the
// parts' distances is the distance of the whole, bit for bit. The Euclidean distance
// sums its terms in state order, so it is measured over the whole after the sweep.
#pragma once

#include <cstddef>
#include <span>
#include <vector>

#include "planning/distances.h"
#include "planning/planning.h"
#include "planning/state_parts.h"
#include "planning/stopping.h"

namespace zelvane {

class JacobiChange {
public:
    JacobiChange(const PlannerCall& call, std::size_t parts)
        : call_(call), by_parts_(is_largest_term(call.norm)), part_changes_(parts, 0.0) {}

    // Run by each part, on its own thread, once it has swept its states.
    void measure_part(std::size_t part, StateRange range, const std::vector<double>& values,
                      const std::vector<double>& before) {
        if (by_parts_) {
            const std::size_t count = range.end - range.first;
            part_changes_[part] =
                distance(call_.norm, std::span<const double>(values).subspan(range.first, count),
                         std::span<const double>(before).subspan(range.first, count));
        }
    }

    // The sweep's change, once every part has swept.
    double change(const std::vector<double>& values, const std::vector<double>& before) const {
        return by_parts_ ? largest_of(part_changes_) : change_of(call_, values, before);
    }

private:
    const PlannerCall& call_;
    bool by_parts_;
    std::vector<double> part_changes_;
};

}  // namespace zelvane
