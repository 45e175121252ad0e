/*
 * Turns a checked table and its index into a compact copy. count_actions reads only the index and
 * yields where each state's actions start and how many rows each action has; build_copy takes
 * these counts, allocates the store, gives every action its place and then walks the table to
 * write labels and rows. The places must exist before the walk, because the copier looks up there
 * where an action's rows begin. Counts, places and labels share one numbering of the actions, in
 * index order with an empty one at the end.
 */
#include "planning/compact/compact_builder.h"

#include <algorithm>
#include <bit>
#include <limits>
#include <span>
#include <utility>

#include "model/table_rows.h"
#include "planning/compact/padding_rows.h"
#include "planning/compact/row_codecs.h"
#include "planning/compact/row_placement.h"
#include "planning/range_walk.h"

namespace zelvane {
namespace {

constexpr std::int64_t int32_limit = std::numeric_limits<std::int32_t>::max();

void place_rows(CompactModel& model, std::span<const std::int32_t> row_counts,
                const IndexShape& shape) {
    switch (model.layout.loop) {
        case ActionLoop::fixed_length:
            // The longest action sets the length for all: with counts 2, 5 and 3, row_length is 5
            // and action 2 owns rows 10 to 14, the last two of them padding.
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

    // The action number is only counted here, from -1, so the walk must announce every range in
    // index order, empty ones included, or labels and rows land on the wrong action.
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

}  // namespace

ActionCounts count_actions(const TransitionIndex& index, std::int32_t n_states) {
    ActionCounts counts;
    IndexShape& shape = counts.shape;
    const auto states = static_cast<std::size_t>(n_states);
    counts.first_action.resize(states + 1);
    for (std::size_t state = 0; state < states; ++state) {
        counts.first_action[state] =
            static_cast<std::int32_t>(std::min(shape.actions, int32_limit));
        shape.actions += static_cast<std::int64_t>(index[state].size());
    }
    counts.first_action.back() = static_cast<std::int32_t>(std::min(shape.actions, int32_limit));
    // Reaching the limit already stops the count, since the empty last action needs a number too;
    // rows and longest are then still 0.
    if (shape.actions >= int32_limit) {
        return counts;
    }
    counts.row_counts.reserve(static_cast<std::size_t>(shape.actions) + 1);
    for (std::size_t state = 0; state < states; ++state) {
        for (const auto [first, end] : index[state]) {
            // A range that ends at or before its first row, such as [7, 4), counts as empty.
            const std::int64_t count = std::max<std::int64_t>(0, std::int64_t{end} - first);
            counts.row_counts.push_back(static_cast<std::int32_t>(count));
            shape.rows += count;
            shape.longest = std::max(shape.longest, count);
        }
    }
    counts.row_counts.push_back(0);
    return counts;
}

std::optional<CompactModel> build_copy(const TransitionTable& table, const TransitionIndex& index,
                                       std::int32_t n_states, std::size_t value_count,
                                       const CopyLayout& layout, ActionCounts counts,
                                       PairCodes& codes) {
    // The width must hold value_count itself, which padding rows name as their next state: 8
    // values need 3 bits for 0 to 7, but 4 bits for 8.
    const int next_bits = std::bit_width(value_count);
    std::optional<RowStore> store =
        RowStore::allocate(layout.format, stored_rows(layout, counts.shape),
                           counts.row_counts.size(), next_bits, codes.pairs());
    if (!store) {
        return std::nullopt;
    }
    CompactModel model{};
    model.layout = layout;
    model.first_action = std::move(counts.first_action);
    model.rows = std::move(*store);
    // no_action() is derived from this size; the empty last action keeps label 0.
    model.labels.assign(counts.row_counts.size(), 0);
    place_rows(model, counts.row_counts, counts.shape);
    with_row_format(layout.format, [&]<RowFormat format>() {
        RowCopier<format> copier(model, codes);
        read_rows(table, [&](const auto& rows) { walk_ranges(rows, index, n_states, copier); });
        // Padding rows point at the zero slot, values[value_count], which has to hold 0.0 during a
        // sweep.
        if (layout.loop == ActionLoop::fixed_length) {
            fill_padding(model.action_rows, model.row_length, copier.writer(),
                         static_cast<std::uint32_t>(value_count));
        }
    });
    // Sharing compares finished rows and redirects action_rows, so it has to follow the copier,
    // which still needs each action's own place.
    if (layout.shares_runs) {
        share_repeated_runs(model.rows, model.action_rows);
    }
    return model;
}

}  // namespace zelvane
