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

// What value iteration sweeps: the values with the zero slot, those of the sweep
// before, and each state's label.
struct SweptValues {
    std::vector<double> before;
    std::vector<double> values;
    std::vector<std::int32_t> labels;

    SweptValues(std::vector<double> v_init, SweepOrder order)
        : before(with_zero_slot(std::move(v_init))),
          values(order == SweepOrder::in_place ? before : std::vector<double>(before.size(), 0.0)),
          labels(before.size() - 1, 0) {}
};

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
            parts.run([&](std::size_t part, StateRange range) {
                jacobi_sweep(view, range, call.gamma, before.data(), values.data(),
                             swept.labels.data(), action_values.data());
                jacobi_change.measure_part(part, range, values, before);
            });
            change = jacobi_change.change(values, before);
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
