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
};

std::vector<Call> golden_calls();

}  // namespace zelvane::golden
