// The loop of value iteration over a checked model's view (model_views.h), shared by
// the module's calls and the prepared models: sweeps, Jacobi or in place, until the
// stopping test (stopping.h) stops them. A Jacobi sweep's states may be split into
// parts swept at once by a team of threads (state_parts.h), with the bits of one
// sweep in state order, and so may the measure of its change (jacobi_change.h);
// in-place sweeps read the values of the states before them, so their order is their
// definition, and they run on the calling thread.
//
// After each sweep, watch.after_sweep(sweeps, change) sees the count and the change
// before the stopping test: it may show them, or throw to end the loop.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

#include "model/run_watch.h"
#include "planning/bellman_sweep.h"
#include "planning/jacobi_change.h"
#include "planning/planning.h"
#include "planning/state_parts.h"
#include "planning/stopping.h"
#include "planning/sweep_order.h"
#include "planning/working_values.h"

namespace zelvane {

// What value iteration sweeps: its pass values and each state's label. A Jacobi sweep
// writes every state's value anew, whatever the values held before it.
struct SweptValues : PassValues {
    std::vector<std::int32_t> labels;

    explicit SweptValues(std::vector<double> v_init)
        : PassValues(std::move(v_init)), labels(before.size() - 1, 0) {}
};

// One Jacobi sweep by parts from swept.before into swept.values, with its change:
// sweep_part(range, read, write) sweeps the states of a part.
template <class SweepPart>
double sweep_by_parts(const SweepParts& parts, JacobiChange& jacobi_change, SweptValues& swept,
                      SweepPart&& sweep_part) {
    parts.run([&](std::size_t part, StateRange range) {
        sweep_part(range, swept.before.data(), swept.values.data());
        jacobi_change.measure_part(part, range, swept.values, swept.before);
    });
    return jacobi_change.change(swept.values, swept.before);
}

struct SweepsDone {
    std::int32_t sweeps;
    double last_change;  // the change of the last sweep, as the stopping test measured it
};

template <SweepOrder order, class View, class Watch>
SweepsDone sweep_until_stopped(Sweeps<order>, const View& view, const PlannerCall& call,
                               SweptValues& swept, const SweepParts& parts, Watch& watch) {
    const std::size_t states = swept.labels.size();
    std::vector<double> action_values = action_value_room(view);
    JacobiChange jacobi_change(call, parts.count());
    for (std::int32_t sweeps = 1;; ++sweeps) {
        std::vector<double>& values = swept.values;
        std::vector<double>& before = swept.before;
        double change = 0.0;
        if constexpr (order == SweepOrder::jacobi) {
            change = sweep_by_parts(parts, jacobi_change, swept,
                                    [&](StateRange range, const double* read, double* write) {
                                        jacobi_sweep(view, range, call.gamma, read, write,
                                                     swept.labels.data(), action_values.data());
                                    });
        } else {
            bellman_sweep(view, {0, states}, call.gamma, values.data(), values.data(),
                          swept.labels.data());
            change = change_of(call, values, before);
        }
        watch.after_sweep(sweeps, change);
        if (stops(sweeps, call, change)) {
            return {sweeps, change};
        }
        // A Jacobi sweep writes every value anew, so the two vectors can trade places;
        // an in-place one starts from the values.
        if constexpr (order == SweepOrder::jacobi) {
            std::swap(values, before);
        } else {
            std::ranges::copy(values, before.begin());
        }
    }
}

}  // namespace zelvane
