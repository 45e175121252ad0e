// The views through which a planner's sweeps read a checked model: its compact copy
// (compact/compact_view.h) or the table in place (table_view.h), each handed to solve
// with its types known to the compiler. Only the loops that serve the sweep order are
// instantiated; a fixed_length copy's view is chosen by its shape, once per call.
#pragma once

#include <stdexcept>
#include <type_traits>

#include "model/table_rows.h"
#include "model/transition_table.h"
#include "planning/compact/compact_model.h"
#include "planning/compact/compact_view.h"
#include "planning/compact/row_shape.h"
#include "planning/sweep_order.h"
#include "planning/table_view.h"

namespace zelvane {

// The plan never lays a copy out for a loop that does not serve the sweep order
// (layout_holds); such a copy would leave the values unswept.
template <SweepOrder order, class Solve>
void with_copy_view(Sweeps<order>, const CompactModel& compact, Solve&& solve) {
    with_row_format(compact.layout.format, [&]<RowFormat format>() {
        with_action_loop(compact.layout.loop, [&]<ActionLoop loop>() {
            if constexpr (!loop_serves(loop, order)) {
                throw std::logic_error("a compact copy was laid out for sweeps of the other order");
            } else if constexpr (loop == ActionLoop::fixed_length) {
                with_row_shape(kernel_shape(compact), [&]<RowShape shape>() {
                    solve(CompactView<format, loop, shape>(compact));
                });
            } else {
                solve(CompactView<format, loop>(compact));
            }
        });
    });
}

template <class Solve>
void with_table_view(const TransitionTable& table, const TransitionIndex& index, Solve&& solve) {
    const bool beyond = beyond_cache(table);
    read_rows(table, [&](const auto& rows) {
        using Rows = std::decay_t<decltype(rows)>;
        if (beyond) {
            solve(TableView<Rows, Choice::select>(rows, index));
        } else {
            solve(TableView<Rows, Choice::branch>(rows, index));
        }
    });
}

}  // namespace zelvane
