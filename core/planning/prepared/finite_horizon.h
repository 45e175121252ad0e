// Backward induction over a prepared model: the best expected total reward from each
// stage of a finite horizon on, with a decision rule for every stage. Stage t's
// values, labels and actions are those of one Jacobi sweep from stage t + 1's values
// (vi_cpp with max_iter 1), bit for bit, and the values of stage `horizon` are the
// terminal values. A state's action is the sweep's best, or its first where no action
// is worth more than -inf.
#pragma once

#include <cstdint>
#include <vector>

#include "memory/large_memory.h"
#include "model/run_watch.h"
#include "planning/prepared/prepared_model.h"
#include "planning/state_parts.h"

namespace zelvane {

// Its vectors are fresh memory of up to hundreds of MiB, written once, stage by stage.
struct StagePlan {
    LargeVector<double> values;         // (horizon + 1) x n_states, stage after stage
    LargeVector<std::int32_t> labels;   // horizon x n_states
    LargeVector<std::int32_t> actions;  // horizon x n_states, as positions
};

// terminal_values: one per state. The watch sees each stage done, counted from the
// last, with a NaN change. Throws std::invalid_argument for a negative horizon or
// terminal values of another length.
StagePlan finite_horizon(const PreparedModel& model, double gamma,
                         std::vector<double> terminal_values, std::int32_t horizon,
                         const SweepParts& parts, RunWatch& watch);

}  // namespace zelvane
