// The greedy backup of one state, shared by the value-iteration sweeps and the
// improvement sweep of policy iteration.
#pragma once

#include <cstdint>
#include <limits>
#include <vector>

#include "planning.h"

namespace zelvane {

struct BestAction {
    double value;
    std::int32_t label;
    RowRange range;
};

inline BestAction best_action(const TransitionTable& table,
                              const std::vector<RowRange>& ranges, const double* values,
                              double gamma) {
    BestAction best{-std::numeric_limits<double>::infinity(), 0, RowRange{0, 0}};
    for (const RowRange range : ranges) {
        const double q = action_value(table, range, values, gamma);
        if (q > best.value) {
            best = {q, truncate_to_int32(table(range.first, label_column)), range};
        }
    }
    return best;
}

// One sweep over states 0 .. n_states - 1 in order. Reading and writing the same
// vector makes it an in-place (Gauss-Seidel) sweep; a state's own value is replaced
// only after all its actions have read it.
inline void bellman_sweep(const TransitionTable& table, const TransitionIndex& index,
                          std::int32_t n_states, double gamma, const double* read,
                          double* write, std::int32_t* labels) {
    for (std::int32_t state = 0; state < n_states; ++state) {
        const BestAction best = best_action(table, index[static_cast<std::size_t>(state)],
                                            read, gamma);
        write[state] = best.value;
        labels[state] = best.label;
    }
}

}  // namespace zelvane
