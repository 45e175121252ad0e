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

// Whether the loop stops after its count-th pass, which took the values from before.
inline bool stops(std::int32_t count, const PlannerCall& call, const std::vector<double>& values,
                  const std::vector<double>& before) {
    const double change = distance(call.norm, without_zero_slot(values), without_zero_slot(before));
    return count >= call.max_iter || call.theta > change;
}

}  // namespace zelvane
