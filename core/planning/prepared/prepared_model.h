// A model prepared once for many planner calls: checked when it is made, and, for the
// sweeps of each order, copied (compact/) at the first call that may sweep it often
// enough for the copy to pay, counting the sweeps that earlier calls planned over the
// table in place. The copy is kept for the model's life and shared between the orders
// where its layout serves both. A model the copy cannot fit (its budget, 32-bit
// numbers) is swept in place, as a planner call of the module sweeps it.
//
// The table is the caller's, who keeps it alive and unchanged for the model's life;
// the index is the model's own. Calls may come from several threads at once: a copy
// is made once, under a lock, and then read by all.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>
#include <vector>

#include "model/transition_table.h"
#include "planning/compact/compact_builder.h"
#include "planning/compact/compact_model.h"
#include "planning/compact/row_census.h"
#include "planning/model_views.h"
#include "planning/planning.h"
#include "planning/state_parts.h"
#include "planning/sweep_order.h"

namespace zelvane {

class PreparedModel {
public:
    // Checks the model as a planner call does (planning_checks.h), for sweeps that read
    // one value per state: std::invalid_argument naming the first fault, and
    // std::length_error "vector too long" for a negative n_states.
    PreparedModel(TransitionTable table, TransitionIndex index, std::int32_t n_states);

    const TransitionTable& table() const { return table_; }
    const TransitionIndex& index() const { return index_; }
    std::int32_t n_states() const { return n_states_; }

    // The planner call of this model with these settings.
    PlannerCall call(double gamma, double theta, std::vector<double> v_init, std::int32_t max_iter,
                     NormKind norm) const {
        return {table_, index_, n_states_, gamma, theta, std::move(v_init), max_iter, norm};
    }

    // Calls solve(view) with the view through which a call's sweeps in this order at
    // this gamma read the model, the call planning at most `sweeps` of them.
    template <SweepOrder order, class Solve>
    void with_view(Sweeps<order> sweep_order, double gamma, std::int32_t sweeps,
                   Solve&& solve) const {
        const std::shared_ptr<const CompactModel> copy = copy_for(order, gamma, sweeps);
        if (copy) {
            with_copy_view(sweep_order, *copy, solve);
        } else {
            with_table_view(table_, index_, solve);
        }
    }

    // The memory the model holds beyond the table: its index, what it learned of the
    // rows for a copy, and the copies made so far.
    std::size_t held_bytes() const;

    // The parts of a Jacobi sweep for at most `threads` threads: fewer where a part
    // would hold too little work (state_parts.h).
    std::vector<StateRange> split(std::size_t threads) const;

private:
    // Each sweep order's copy at finite gammas and at the others, which may not pad.
    struct OrderCopy {
        std::shared_ptr<const CompactModel> copy;
        std::int64_t planned_sweeps = 0;  // by the calls that read the table in place
    };

    std::shared_ptr<const CompactModel> copy_for(SweepOrder order, double gamma,
                                                 std::int32_t sweeps) const;

    TransitionTable table_;
    TransitionIndex index_;
    std::int32_t n_states_;

    mutable std::mutex mutex_;
    mutable OrderCopy copies_[2][2];  // [order][gamma is finite]
    mutable std::optional<ActionCounts> counts_;
    mutable std::optional<RowCensus> census_;
    mutable std::vector<std::int64_t> cumulative_work_;
};

}  // namespace zelvane
