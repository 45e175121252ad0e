// The copy of a model that a decision (copy_decision.h) picks: the index's shape is
// learned when a copy may pay, the rows in a walk over the table when one still may
// after that, and then the copy is built (compact_builder.h). Visitors given to
// copy_of_model (the checks of a model not checked yet) walk the table along with
// the walk that learns the rows, first, or alone when there is none.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <utility>

#include "model/table_rows.h"
#include "model/transition_table.h"
#include "planning/compact/compact_builder.h"
#include "planning/compact/compact_model.h"
#include "planning/compact/copy_decision.h"
#include "planning/compact/row_census.h"
#include "planning/range_walk.h"

namespace zelvane {

template <class... Visitors>
std::optional<CompactModel> copy_of_model(const TransitionTable& table,
                                          const TransitionIndex& index, std::int32_t n_states,
                                          std::size_t value_count, const CopyDecision& decision,
                                          Visitors&... along) {
    const auto walk = [&](auto&... visitors) {
        read_rows(table,
                  [&](const auto& rows) { walk_ranges(rows, index, n_states, visitors...); });
    };
    ActionCounts counts = decision.may_copy() ? count_actions(index, n_states) : ActionCounts{};
    if (!decision.learns_rows(counts.shape, value_count)) {
        if constexpr (sizeof...(Visitors) > 0) {
            walk(along...);
        }
        return std::nullopt;
    }
    RowCensus census(counts.shape, value_count);
    walk(along..., census);
    const std::optional<CopyLayout> layout = decision.layout(counts.shape, census.facts());
    if (!layout) {
        return std::nullopt;
    }
    return build_copy(table, index, n_states, value_count, *layout, std::move(counts),
                      census.codes());
}

}  // namespace zelvane
