// How a planner call gets the view its sweeps read: it checks the model, makes the
// compact copy that the call's choice asks for, and hands solve the view of the copy,
// or of the table in place when there is none. Only the loops that serve the sweep
// order are instantiated; a fixed_length copy's view is chosen by its shape, once per
// call.
#pragma once

#include <cstddef>
#include <optional>
#include <stdexcept>
#include <type_traits>

#include "model/table_rows.h"
#include "model/transition_table.h"
#include "planning/compact/compact_builder.h"
#include "planning/compact/compact_view.h"
#include "planning/compact/row_shape.h"
#include "planning/planning.h"
#include "planning/sweep_order.h"
#include "planning/table_view.h"

namespace zelvane {

// The plan never lays a copy out for a loop that does not serve the call's sweep
// order (layout_holds); such a copy would leave the values unswept.
template <SweepOrder order, RowFormat format, ActionLoop loop, class Solve>
void solve_over_copy(const CompactModel& compact, Solve& solve) {
    if constexpr (!loop_serves(loop, order)) {
        throw std::logic_error("a compact copy was laid out for sweeps of the other order");
    } else if constexpr (loop == ActionLoop::fixed_length) {
        with_row_shape(kernel_shape(compact),
                       [&]<RowShape shape>() { solve(CompactView<format, loop, shape>(compact)); });
    } else {
        solve(CompactView<format, loop>(compact));
    }
}

// value_count: the values that the call's sweeps read, the zero slot left out.
template <SweepOrder order, class Solve>
void check_and_copy_model(Sweeps<order>, const PlannerCall& call, std::size_t value_count,
                          const CopyChoice& choice, Solve&& solve) {
    const std::optional<CompactModel> compact = check_and_compact(
        call.table, call.index, call.n_states, value_count, order, call.gamma, choice);
    if (compact) {
        with_row_format(compact->layout.format, [&]<RowFormat format>() {
            with_action_loop(compact->layout.loop, [&]<ActionLoop loop>() {
                solve_over_copy<order, format, loop>(*compact, solve);
            });
        });
        return;
    }
    const bool beyond = beyond_cache(call.table);
    read_rows(call.table, [&](const auto& rows) {
        using Rows = std::decay_t<decltype(rows)>;
        if (beyond) {
            solve(TableView<Rows, Choice::select>(rows, call.index));
        } else {
            solve(TableView<Rows, Choice::branch>(rows, call.index));
        }
    });
}

}  // namespace zelvane
