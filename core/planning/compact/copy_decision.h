// Whether a planner's sweeps read a compact copy of the table, and in which layout:
// the one place that answers it, from what the sweeps ask for (their order, gamma and
// how many of them may run), the table's size and what the checking walk learned.
//
// A copy costs a walk that learns the rows, a walk that writes them and the memory
// they go to; each sweep over it then saves part of a sweep over the table. So it
// pays from some number of sweeps on, which depends on the loop its layout sweeps
// with and on whether the table fits in the cache (copy_pays). A forced layout (the
// tests') is made wherever it holds the model, whatever the sweeps and the budget.
#pragma once

#include <cstddef>
#include <cstdint>
#include <limits>
#include <optional>

#include "model/transition_table.h"
#include "planning/compact/copy_budget.h"
#include "planning/compact/layout_plan.h"
#include "planning/sweep_order.h"

namespace zelvane {

// What a planner call asks of the copy: none, the layout that pays for the sweeps it
// may run, or (for the tests) a given layout.
struct CopyChoice {
    bool copy_wanted = false;
    std::optional<CopyLayout> forced;
    std::int32_t sweeps = std::numeric_limits<std::int32_t>::max();  // the most it runs
};

// The fewest sweeps over a copy whose loop is `loop` from which the copy costs no
// more than it saves: measured as whole vi_cpp calls with the copy beside the same
// calls reading the table in place (docs/performance.md has the figures). The loops
// that were not measured take the most of the others.
struct SweepsToPay {
    std::int32_t in_cache;
    std::int32_t beyond_cache;
};

constexpr SweepsToPay sweeps_to_pay(ActionLoop loop) {
    switch (loop) {
        case ActionLoop::by_length:
            return {14, 6};
        case ActionLoop::side_by_side:
            return {32, 6};
        case ActionLoop::fixed_length:
        case ActionLoop::one_by_one:
            break;
    }
    return {32, 10};
}

class CopyDecision {
public:
    CopyDecision(const TransitionTable& table, SweepOrder order, double gamma,
                 const CopyChoice& choice);

    // Before any row is read: whether a copy may pay at all, so that the index's shape
    // is worth learning.
    bool may_copy() const;

    // From the index's shape: whether the checking walk is to learn the rows
    // (row_census.h) for a copy. value_count: the values the sweeps read, which the
    // copy's 32-bit words must name.
    bool learns_rows(const IndexShape& shape, std::size_t value_count) const;

    // From what the walk learned: the copy's layout, or none when the sweeps are to
    // read the table in place.
    std::optional<CopyLayout> layout(const IndexShape& shape, const RowFacts& facts) const;

private:
    bool pays(ActionLoop loop) const;

    CopyBudget budget_;
    bool table_beyond_cache_;
    SweepOrder order_;
    double gamma_;
    CopyChoice choice_;
};

}  // namespace zelvane
