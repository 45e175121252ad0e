/*
 * Checks a model once, at construction, and then derives on demand what planner calls share:
 * action counts, a census of the rows, cumulative work for splitting states, and compact copies.
 * The const methods fill these caches under mutex_, while the table, index and state count stay as
 * constructed. copy_for goes from cheap tests to costly ones and returns null whenever no copy is
 * made.
 */
#include "planning/prepared/prepared_model.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "model/solver_result.h"
#include "model/table_rows.h"
#include "planning/compact/copy_decision.h"
#include "planning/planning_checks.h"
#include "planning/range_walk.h"

namespace zelvane {

PreparedModel::PreparedModel(TransitionTable table, TransitionIndex index, std::int32_t n_states)
    : table_(table), index_(std::move(index)), n_states_(n_states) {
    const std::size_t states = state_vector_length(n_states_);
    // Must pass before the walk, which looks up the index entry of each state and reads the
    // table's columns. The checks take the state count as the value count, so a next state must
    // lie below n_states.
    check_index_and_columns(table_, index_, n_states_);
    RangeChecks checks(table_.rows, states);
    read_rows(table_, [&](const auto& rows) { walk_ranges(rows, index_, n_states_, checks); });
}

std::size_t PreparedModel::held_bytes() const {
    const std::scoped_lock lock(mutex_);
    std::size_t bytes = index_.capacity() * sizeof(std::vector<RowRange>);
    for (const std::vector<RowRange>& ranges : index_) {
        bytes += ranges.capacity() * sizeof(RowRange);
    }
    if (counts_) {
        bytes += (counts_->first_action.capacity() + counts_->row_counts.capacity()) *
                 sizeof(std::int32_t);
    }
    if (census_) {
        bytes += census_->bytes();
    }
    bytes += cumulative_work_.capacity() * sizeof(std::int64_t);
    std::vector<const CompactModel*> counted;
    for (const auto& by_gamma : copies_) {
        for (const OrderCopy& slot : by_gamma) {
            // Slots may share one copy, which is counted once: two slots holding the same 10 MiB
            // copy add 10 MiB.
            if (slot.copy && std::ranges::find(counted, slot.copy.get()) == counted.end()) {
                counted.push_back(slot.copy.get());
                bytes += slot.copy->bytes();
            }
        }
    }
    return bytes;
}

// One thread gets the whole state range without taking the lock. Otherwise the cumulative work is
// computed on the first call and reused for any number of threads.
std::vector<StateRange> PreparedModel::split(std::size_t threads) const {
    if (threads <= 1) {
        return {{0, static_cast<std::size_t>(n_states_)}};
    }
    const std::scoped_lock lock(mutex_);
    if (cumulative_work_.empty()) {
        cumulative_work_ = cumulative_work(index_, n_states_);
    }
    return split_states(cumulative_work_, threads);
}

std::shared_ptr<const CompactModel> PreparedModel::copy_for(SweepOrder order, double gamma,
                                                            std::int32_t sweeps) const {
    // Held through the whole build, so a concurrent caller for the same slot waits and then finds
    // the finished copy instead of building a second one.
    const std::scoped_lock lock(mutex_);
    // Slots differ by sweep order and by whether gamma is finite, so all finite discounts of one
    // order share a copy.
    OrderCopy& slot = copies_[order == SweepOrder::jacobi ? 0 : 1][std::isfinite(gamma) ? 1 : 0];
    if (slot.copy) {
        return slot.copy;
    }
    constexpr std::int64_t most = std::numeric_limits<std::int32_t>::max();
    // Sweeps add up over calls, so three calls of 40 count as 120 and many short calls can earn a
    // copy. Negative counts add nothing, and the cap keeps the cast to int32 below in range.
    slot.planned_sweeps = std::min(most, slot.planned_sweeps + std::max(sweeps, 0));
    const CopyDecision decision(table_, order, gamma,
                                {.copy_wanted = true,
                                 .forced = {},
                                 .sweeps = static_cast<std::int32_t>(slot.planned_sweeps)});
    if (!decision.may_copy()) {
        return nullptr;
    }
    if (!counts_) {
        counts_ = count_actions(index_, n_states_);
    }
    const auto value_count = static_cast<std::size_t>(n_states_);
    if (!decision.learns_rows(counts_->shape, value_count)) {
        return nullptr;
    }
    // The census walks every range of the model, so it is kept even when no layout is chosen, and
    // later calls skip the walk.
    if (!census_) {
        census_.emplace(counts_->shape, value_count);
        read_rows(table_,
                  [&](const auto& rows) { walk_ranges(rows, index_, n_states_, *census_); });
    }
    const std::optional<CopyLayout> layout = decision.layout(counts_->shape, census_->facts());
    if (!layout) {
        return nullptr;
    }
    // A copy made for the other order, or the other kind of gamma, in the same layout
    // serves these sweeps too.
    for (auto& by_gamma : copies_) {
        for (OrderCopy& other : by_gamma) {
            if (other.copy && other.copy->layout == *layout) {
                slot.copy = other.copy;
                return slot.copy;
            }
        }
    }
    std::optional<CompactModel> copy =
        build_copy(table_, index_, n_states_, value_count, *layout, *counts_, census_->codes());
    // If the build gives nothing, the slot stays empty, null is returned, and a later call tries
    // again.
    if (copy) {
        slot.copy = std::make_shared<const CompactModel>(std::move(*copy));
    }
    return slot.copy;
}

}  // namespace zelvane
