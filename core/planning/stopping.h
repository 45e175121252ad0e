// The stopping test of every planning loop, sweeps and iterations alike: stop after
// the count reaches max_iter, or once the distance (chosen by norm, measured as
// distance(new, before)) falls strictly below theta. A NaN distance, or a theta <= 0
// or NaN, never stops a loop early.
#pragma once

#include <cstdint>
#include <vector>

#include "planning/distances.h"
#include "planning/planning.h"
#include "planning/working_values.h"

namespace zelvane {

// The change that the stopping test measures for a pass that took the values from
// before.
inline double change_of(const PlannerCall& call, const std::vector<double>& values,
                        const std::vector<double>& before) {
    return distance(call.norm, without_zero_slot(values), without_zero_slot(before));
}

// Whether the loop stops after its count-th pass, whose change was change.
inline bool stops(std::int32_t count, const PlannerCall& call, double change) {
    return count >= call.max_iter || call.theta > change;
}

}  // namespace zelvane
