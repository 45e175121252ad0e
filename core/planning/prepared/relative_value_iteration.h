// Relative value iteration over a prepared model, for the average reward per step of
// a model without discount. Each iteration is one Jacobi sweep at gamma 1 from the
// current relative values h; its change d[s] = (T h)[s] - h[s] bounds the gain of an
// optimal policy between the least and the largest of the d[s] (for a model whose
// optimal policies each make one recurrent class), and the iterations stop after
// max_iter or once the span, largest - least, falls strictly below theta. After every
// sweep the reference state's new value is subtracted from every state's, so that the
// values stay near their size at the reference and lose no precision however many
// sweeps run. The least and the largest are taken as a scan in state order takes them:
// strictly smaller or greater replaces, a NaN never does.
#pragma once

#include <cstdint>
#include <vector>

#include "model/run_watch.h"
#include "planning/prepared/prepared_model.h"
#include "planning/state_parts.h"

namespace zelvane {

struct AverageReward {
    double gain;               // the midpoint of the last sweep's least and largest change
    double span;               // their difference: the gain lies within span / 2 of gain
    std::vector<double> bias;  // the relative values after the last sweep: 0 at the reference
    std::vector<std::int32_t> labels;
    std::vector<std::int32_t> actions;  // positions, the first where none is greater than -inf
    std::int32_t n_iter;
};

// Starts from h = 0. The watch sees each sweep and its span. Throws
// std::invalid_argument for a reference state that is not a state.
AverageReward relative_value_iteration(const PreparedModel& model, double theta,
                                       std::int32_t max_iter, std::int32_t reference_state,
                                       const SweepParts& parts, RunWatch& watch);

}  // namespace zelvane
