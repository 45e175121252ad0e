// The fixed set of calls whose results the golden files hold: every solver on the
// models of models.h, over the arguments where builds are most likely to part ways
// (non-finite and signed-zero numbers, every norm, each side of the compact copy's
// threshold, several seeds).
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "model/solver_result.h"

namespace zelvane::golden {

struct Call {
    // Unique; says the model, the solver and its arguments.
    std::string name;
    std::function<SolverResult()> run;
    // The same call over a model prepared once, its Jacobi sweeps split between threads;
    // empty for the learners, whose call is the same either way.
    std::function<SolverResult()> run_prepared;
};

std::vector<Call> golden_calls();

}  // namespace zelvane::golden
