// How a planner's compact copy lays out its rows, decided once per call before any
// row is placed: from the index's shape, what the checking walk learned of the rows,
// the order in which the call's sweeps read the values, and its gamma.
//
// The loop over a state's actions:
//   fixed_length: every action padded to the longest one's row count with padding
//     rows (padding_rows.h), so that the loop over an action's rows always runs the
//     same number of times (a loop whose count varies from action to action costs a
//     mispredicted branch per action);
//   side_by_side: actions of many rows summed four at a time (the last ones two at a
//     time), side by side, which keeps four of their long chains of dependent
//     additions in flight, as many as the registers hold with their operands;
//   by_length: for Jacobi sweeps, actions grouped by row count, each group's rows
//     together, so that a sweep can sum the actions of one length after another into
//     an array of action values with a loop whose count does not change, and then
//     take each state's best of them;
//   one_by_one: for sweeps in place, which must take each state's actions in turn:
//     rows in index order keep their reads in order.
// Sharing: actions whose rows repeat an earlier action's keep one copy of them.
// Models whose next state depends on the state and action only through what the
// action leaves behind (cars after the night's moves, stock after an order) repeat the
// same rows for many actions, which a sweep then reads from the cache. It needs loops
// that find an action's rows through its range: side_by_side and one_by_one.
#pragma once

#include <cstddef>
#include <cstdint>
#include <iterator>
#include <optional>
#include <utility>

#include "planning/compact/copy_budget.h"
#include "planning/compact/row_codecs.h"
#include "planning/sweep_order.h"

namespace zelvane {

enum class ActionLoop { fixed_length, side_by_side, by_length, one_by_one };

inline constexpr ActionLoop action_loops[] = {ActionLoop::fixed_length, ActionLoop::side_by_side,
                                              ActionLoop::by_length, ActionLoop::one_by_one};

// Calls f.template operator()<loop>(), with the loop known to the compiler.
template <class F>
void with_action_loop(ActionLoop loop, F&& f) {
    [&]<std::size_t... at>(std::index_sequence<at...>) {
        ((loop == action_loops[at] ? f.template operator()<action_loops[at]>() : void()), ...);
    }(std::make_index_sequence<std::size(action_loops)>());
}

struct CopyLayout {
    RowFormat format;
    ActionLoop loop;
    bool shares_runs;

    bool operator==(const CopyLayout&) const = default;
};

constexpr bool loop_serves(ActionLoop loop, SweepOrder order) {
    switch (loop) {
        case ActionLoop::by_length:
            return order == SweepOrder::jacobi;
        case ActionLoop::one_by_one:
            return order == SweepOrder::in_place;
        case ActionLoop::fixed_length:
        case ActionLoop::side_by_side:
            break;
    }
    return true;
}

constexpr bool loop_can_share(ActionLoop loop) {
    return loop == ActionLoop::side_by_side || loop == ActionLoop::one_by_one;
}

// What the index tells before any row is read.
struct IndexShape {
    std::int64_t actions = 0;
    std::int64_t rows = 0;
    std::int64_t longest = 0;  // rows of the longest action

    // The rows of a fixed_length copy, the empty action past the last included.
    std::int64_t padded_rows() const { return (actions + 1) * longest; }
};

// What the checking walk learns of the rows (row_census.h).
struct RowFacts {
    bool pairs_fit;              // few enough distinct pairs to code
    bool rewards_per_action;     // every action's rows share its first row's reward
    bool action_rewards_finite;  // ... and those rewards are finite
};

// Whether the layout holds the model's rows and sweeps them to the bits of the table,
// whatever its cost.
bool layout_holds(const CopyLayout& layout, const RowFacts& facts, SweepOrder order, double gamma);

// The rows a copy in the layout stores.
std::int64_t stored_rows(const CopyLayout& layout, const IndexShape& shape);

// The loop that plan_layout picks for a model of this shape, as far as the index and
// gamma tell before the rows are read: a padded copy may yet be ruled out by its
// budget or by rewards kept per action that are not finite.
ActionLoop likely_loop(const IndexShape& shape, SweepOrder order, double gamma);

// The layout whose sweeps read the model fastest within the budget, or none.
std::optional<CopyLayout> plan_layout(const IndexShape& shape, const RowFacts& facts,
                                      SweepOrder order, double gamma, const CopyBudget& budget);

}  // namespace zelvane
