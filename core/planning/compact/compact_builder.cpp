#include "planning/compact/compact_builder.h"

#include <algorithm>
#include <bit>
#include <limits>
#include <span>
#include <utility>
#include <vector>

#include "model/table_rows.h"
#include "planning/compact/copy_budget.h"
#include "planning/compact/copy_payoff.h"
#include "planning/compact/padding_rows.h"
#include "planning/compact/row_census.h"
#include "planning/compact/row_placement.h"
#include "planning/planning_checks.h"
#include "planning/range_walk.h"

namespace zelvane {
namespace {

// At most this many distinct pairs are coded, and only when each is shared by several
// rows: 4 KiB of them stay in the first-level cache while a sweep looks them up row
// after row, and a table of as many pairs as rows saves nothing.
constexpr std::size_t max_pairs = 256;
constexpr std::int64_t rows_per_pair = 4;

constexpr std::int64_t int32_limit = std::numeric_limits<std::int32_t>::max();

// The shape of the index, each state's first action in first_action, and each
// action's row count, the empty last action's included, in row_counts.
IndexShape shape_of(const TransitionIndex& index, std::int32_t n_states,
                    std::vector<std::int32_t>& first_action,
                    std::vector<std::int32_t>& row_counts) {
    IndexShape shape;
    first_action.resize(static_cast<std::size_t>(n_states) + 1);
    for (std::size_t state = 0; state < static_cast<std::size_t>(n_states); ++state) {
        first_action[state] = static_cast<std::int32_t>(std::min(shape.actions, int32_limit));
        shape.actions += static_cast<std::int64_t>(index[state].size());
    }
    first_action.back() = static_cast<std::int32_t>(std::min(shape.actions, int32_limit));
    if (shape.actions >= int32_limit) {
        return shape;
    }
    row_counts.reserve(static_cast<std::size_t>(shape.actions) + 1);
    for (std::size_t state = 0; state < static_cast<std::size_t>(n_states); ++state) {
        for (const auto [first, end] : index[state]) {
            const std::int64_t count = std::max<std::int64_t>(0, std::int64_t{end} - first);
            row_counts.push_back(static_cast<std::int32_t>(count));
            shape.rows += count;
            shape.longest = std::max(shape.longest, count);
        }
    }
    row_counts.push_back(0);
    return shape;
}

// Whether 32-bit words can name every next state, the padding rows' value_count
// included, and every action.
bool addressable(const IndexShape& shape, std::size_t value_count) {
    return value_count < (std::size_t{1} << 31) && shape.actions < int32_limit;
}

std::size_t pair_capacity(const IndexShape& shape, int next_bits) {
    return static_cast<std::size_t>(std::min<std::int64_t>({static_cast<std::int64_t>(max_pairs),
                                                            std::int64_t{1} << (32 - next_bits),
                                                            1 + shape.rows / rows_per_pair}));
}

std::optional<CopyLayout> layout_of(const IndexShape& shape, const RowFacts& facts,
                                    SweepOrder order, double gamma, const CopyBudget& budget,
                                    const CopyChoice& choice) {
    if (!choice.forced) {
        return plan_layout(shape, facts, order, gamma, budget);
    }
    if (layout_holds(*choice.forced, facts, order, gamma) &&
        stored_rows(*choice.forced, shape) <= int32_limit) {
        return choice.forced;
    }
    return std::nullopt;
}

void place_rows(CompactModel& model, std::span<const std::int32_t> row_counts,
                const IndexShape& shape) {
    switch (model.layout.loop) {
        case ActionLoop::fixed_length:
            model.row_length = static_cast<std::int32_t>(shape.longest);
            model.action_rows = place_padded(row_counts, model.row_length);
            return;
        case ActionLoop::by_length:
            model.action_rows =
                place_by_length(row_counts, model.length_groups, model.by_length_order);
            return;
        case ActionLoop::side_by_side:
        case ActionLoop::one_by_one:
            model.action_rows = place_in_index_order(row_counts);
            return;
    }
}

// The copy walk's visitor: writes each action's label, and its rows from the first
// row of its place on.
template <RowFormat format>
class RowCopier {
public:
    RowCopier(CompactModel& model, PairCodes& codes) : model_(model), writer_(model.rows, codes) {}

    void range(std::size_t, std::size_t, RowRange) {
        row_ = model_.action_rows[static_cast<std::size_t>(++action_)].first;
    }
    void label(double cell) {
        model_.labels[static_cast<std::size_t>(action_)] = truncate_to_int32(cell);
    }
    void row(std::int64_t, double next, double probability, double reward) {
        writer_.row(row_++, action_, static_cast<std::uint32_t>(truncate_to_int32(next)),
                    probability, reward);
    }

    typename RowCodec<format>::Writer& writer() { return writer_; }

private:
    CompactModel& model_;
    typename RowCodec<format>::Writer writer_;
    std::int32_t action_ = -1;
    std::int64_t row_ = 0;
};

// The walks of check_and_compact over the table's rows: the checks, with the census
// of the rows when a copy may be made, and the copy.
template <class Rows>
std::optional<CompactModel> check_and_copy_rows(const Rows& rows, RangeChecks& checks,
                                                const TransitionIndex& index, std::int32_t n_states,
                                                std::size_t value_count, SweepOrder order,
                                                double gamma, const CopyBudget& budget,
                                                const CopyChoice& choice, bool table_beyond_cache) {
    CompactModel model{};
    std::vector<std::int32_t> row_counts;
    bool copy_asked =
        (choice.copy_wanted && some_copy_pays(table_beyond_cache, choice.sweeps)) || choice.forced;
    const IndexShape shape =
        copy_asked ? shape_of(index, n_states, model.first_action, row_counts) : IndexShape{};
    // The walk that learns the rows costs about as much as a sweep: a copy that cannot
    // pay for itself does not make it.
    copy_asked = choice.forced || (copy_asked && copy_pays(likely_loop(shape, order, gamma),
                                                           table_beyond_cache, choice.sweeps));
    // The smallest rows tell early whether a planned copy can fit at all.
    const bool may_fit = choice.forced || budget.fits(shape.rows, RowFormat::coded);
    if (!copy_asked || !addressable(shape, value_count) || !may_fit) {
        walk_ranges(rows, index, n_states, checks);
        return std::nullopt;
    }
    const int next_bits = std::bit_width(value_count);
    RowCensus census(pair_capacity(shape, next_bits));
    walk_ranges(rows, index, n_states, checks, census);
    const std::optional<CopyLayout> layout =
        layout_of(shape, census.facts(), order, gamma, budget, choice);
    if (!layout ||
        (!choice.forced && !copy_pays(layout->loop, table_beyond_cache, choice.sweeps))) {
        return std::nullopt;
    }
    std::optional<RowStore> store =
        RowStore::allocate(layout->format, stored_rows(*layout, shape), row_counts.size(),
                           next_bits, census.codes().pairs());
    if (!store) {
        return std::nullopt;
    }
    model.layout = *layout;
    model.rows = std::move(*store);
    model.labels.assign(row_counts.size(), 0);
    place_rows(model, row_counts, shape);
    with_row_format(layout->format, [&]<RowFormat format>() {
        RowCopier<format> copier(model, census.codes());
        walk_ranges(rows, index, n_states, copier);
        if (layout->loop == ActionLoop::fixed_length) {
            fill_padding(model.action_rows, model.row_length, copier.writer(),
                         static_cast<std::uint32_t>(value_count));
        }
    });
    if (layout->shares_runs) {
        share_repeated_runs(model.rows, model.action_rows);
    }
    return model;
}

}  // namespace

std::optional<CompactModel> check_and_compact(const TransitionTable& table,
                                              const TransitionIndex& index, std::int32_t n_states,
                                              std::size_t value_count, SweepOrder order,
                                              double gamma, const CopyChoice& choice) {
    check_index_and_columns(table, index, n_states);
    const CopyBudget budget(table);
    RangeChecks checks(table.rows, value_count);
    return read_rows(table, [&](const auto& rows) {
        return check_and_copy_rows(rows, checks, index, n_states, value_count, order, gamma, budget,
                                   choice, beyond_cache(table));
    });
}

}  // namespace zelvane
