/*
 * Picks a copy's loop and row format by comparing the index's shape with fixed thresholds, then
 * the row facts with what each format can hold. likely_loop makes the same choice of loop from the
 * shape, order and gamma alone, before the rows are read, so its tests must stay in step with
 * those of plan_layout. layout_holds ignores cost, so it also serves to check a forced layout.
 */
#include "planning/compact/layout_plan.h"

#include <cmath>

#include "planning/compact/padding_rows.h"

namespace zelvane {
namespace {

// Actions of at most this many rows are padded to a fixed length, as long as the
// padding at most doubles the rows, counting an empty action as one.
constexpr std::int64_t longest_fixed_length = 8;

// Actions of at least this many rows on average are summed side by side.
constexpr std::int64_t rows_per_action_to_pair = 16;

bool pads_cheaply(const IndexShape& shape) {
    // With 10 actions, the longest of 4 rows, 15 rows in all pass (40 <= 30 + 10) and 14 do not
    // (40 > 38).
    return shape.longest <= longest_fixed_length &&
           shape.actions * shape.longest <= 2 * shape.rows + shape.actions;
}

bool pairs_pay(const IndexShape& shape) {
    // Without the first test a model with no actions would pass, as 0 >= 0.
    return shape.actions > 0 && shape.rows >= rows_per_action_to_pair * shape.actions;
}

// The narrowest format that holds the rows.
RowFormat narrowest_format(const RowFacts& facts) {
    if (facts.pairs_fit) {
        return RowFormat::coded;
    }
    return facts.rewards_per_action ? RowFormat::reward_per_action : RowFormat::full;
}

}  // namespace

bool layout_holds(const CopyLayout& layout, const RowFacts& facts, SweepOrder order, double gamma) {
    const bool format_holds =
        layout.format == RowFormat::full ||
        (layout.format == RowFormat::coded && facts.pairs_fit) ||
        (layout.format == RowFormat::reward_per_action && facts.rewards_per_action);
    const bool pads_neutrally =
        layout.loop != ActionLoop::fixed_length ||
        padding_is_neutral(layout.format, gamma, facts.action_rewards_finite);
    return format_holds && pads_neutrally && loop_serves(layout.loop, order) &&
           (!layout.shares_runs || loop_can_share(layout.loop));
}

std::int64_t stored_rows(const CopyLayout& layout, const IndexShape& shape) {
    // Rows that shares_runs would save are still counted, so this is an upper bound for a sharing
    // layout.
    return layout.loop == ActionLoop::fixed_length ? shape.padded_rows() : shape.rows;
}

ActionLoop likely_loop(const IndexShape& shape, SweepOrder order, double gamma) {
    // A gamma that is not finite would turn padding terms into NaN, and plan_layout then refuses
    // to pad too.
    if (pads_cheaply(shape) && std::isfinite(gamma)) {
        return ActionLoop::fixed_length;
    }
    if (pairs_pay(shape)) {
        return ActionLoop::side_by_side;
    }
    return order == SweepOrder::jacobi ? ActionLoop::by_length : ActionLoop::one_by_one;
}

std::optional<CopyLayout> plan_layout(const IndexShape& shape, const RowFacts& facts,
                                      SweepOrder order, double gamma, const CopyBudget& budget) {
    const RowFormat format = narrowest_format(facts);
    const CopyLayout padded{format, ActionLoop::fixed_length, false};
    // A padded copy that fails here for budget or neutrality can still be made unpadded below.
    if (pads_cheaply(shape) && budget.fits(stored_rows(padded, shape), format) &&
        layout_holds(padded, facts, order, gamma)) {
        return padded;
    }
    // These layouts need no layout_holds: the format comes from the facts, the loop suits the
    // order, and none pads.
    CopyLayout layout{format, ActionLoop::side_by_side, true};
    if (!pairs_pay(shape)) {
        layout = order == SweepOrder::jacobi ? CopyLayout{format, ActionLoop::by_length, false}
                                             : CopyLayout{format, ActionLoop::one_by_one, false};
    }
    if (!budget.fits(stored_rows(layout, shape), format)) {
        return std::nullopt;
    }
    return layout;
}

}  // namespace zelvane
