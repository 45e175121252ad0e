#include "planning/compact/copy_decision.h"

#include "model/table_rows.h"

namespace zelvane {
namespace {

constexpr std::int64_t int32_limit = std::numeric_limits<std::int32_t>::max();

}  // namespace

CopyDecision::CopyDecision(const TransitionTable& table, SweepOrder order, double gamma,
                           const CopyChoice& choice)
    : budget_(table),
      table_beyond_cache_(beyond_cache(table)),
      order_(order),
      gamma_(gamma),
      choice_(choice) {}

bool CopyDecision::pays(ActionLoop loop) const {
    const SweepsToPay pay = sweeps_to_pay(loop);
    return choice_.sweeps >= (table_beyond_cache_ ? pay.beyond_cache : pay.in_cache);
}

bool CopyDecision::may_copy() const {
    if (choice_.forced) {
        return true;
    }
    if (!choice_.copy_wanted) {
        return false;
    }
    for (const ActionLoop loop : action_loops) {
        if (pays(loop)) {
            return true;
        }
    }
    return false;
}

bool CopyDecision::learns_rows(const IndexShape& shape, std::size_t value_count) const {
    // 32-bit words name every next state (the padding rows' value_count among them)
    // and every action.
    const bool addressable = value_count < (std::size_t{1} << 31) && shape.actions < int32_limit;
    if (!addressable) {
        return false;
    }
    if (choice_.forced) {
        return true;
    }
    // The walk that learns the rows costs about as much as a sweep: a copy whose likely
    // loop cannot pay for itself, or whose smallest rows cannot fit, does not make it.
    return may_copy() && pays(likely_loop(shape, order_, gamma_)) &&
           budget_.fits(shape.rows, RowFormat::coded);
}

std::optional<CopyLayout> CopyDecision::layout(const IndexShape& shape,
                                               const RowFacts& facts) const {
    if (choice_.forced) {
        if (layout_holds(*choice_.forced, facts, order_, gamma_) &&
            stored_rows(*choice_.forced, shape) <= int32_limit) {
            return choice_.forced;
        }
        return std::nullopt;
    }
    const std::optional<CopyLayout> planned = plan_layout(shape, facts, order_, gamma_, budget_);
    if (!planned || !pays(planned->loop)) {
        return std::nullopt;
    }
    return planned;
}

}  // namespace zelvane
