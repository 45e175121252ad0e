// How a planner call gets the view its sweeps read: it checks the model, makes the
// compact copy that the call's choice asks for, and hands solve the view of the copy,
// or of the table in place when there is none. Only the loops that serve the sweep
// order are instantiated; a fixed_length copy's view is chosen by its shape, once per
// call.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <type_traits>

#include "model/table_rows.h"
#include "model/transition_table.h"
#include "planning/compact/compact_builder.h"
#include "planning/compact/compact_view.h"
#include "planning/compact/row_shape.h"
#include "planning/table_view.h"

namespace zelvane {

template <SweepOrder order, RowFormat format, ActionLoop loop, class Solve>
void solve_over_copy(const CompactModel& compact, Solve& solve) {
    if constexpr (loop == ActionLoop::fixed_length) {
        with_row_shape(kernel_shape(compact), [&]<RowShape shape>() {
            solve(CompactView<format, loop, shape>(compact));
        });
    } else if constexpr (loop_serves(loop, order)) {
        solve(CompactView<format, loop>(compact));
    }
}

template <SweepOrder order, class Solve>
void check_and_copy_model(Sweeps<order>, const TransitionTable& table,
                          const TransitionIndex& index, std::int32_t n_states,
                          std::size_t value_count, double gamma, const CopyChoice& choice,
                          Solve&& solve) {
    const std::optional<CompactModel> compact =
        check_and_compact(table, index, n_states, value_count, order, gamma, choice);
    if (compact) {
        with_row_format(compact->layout.format, [&]<RowFormat format>() {
            switch (compact->layout.loop) {
                case ActionLoop::fixed_length:
                    solve_over_copy<order, format, ActionLoop::fixed_length>(*compact, solve);
                    return;
                case ActionLoop::side_by_side:
                    solve_over_copy<order, format, ActionLoop::side_by_side>(*compact, solve);
                    return;
                case ActionLoop::by_length:
                    solve_over_copy<order, format, ActionLoop::by_length>(*compact, solve);
                    return;
                case ActionLoop::one_by_one:
                    solve_over_copy<order, format, ActionLoop::one_by_one>(*compact, solve);
                    return;
            }
        });
        return;
    }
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
