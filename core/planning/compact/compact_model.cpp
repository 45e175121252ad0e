/*
 * Checks a model and, when a copy is asked for and a layout suits it, builds the compact copy.
 * check_and_compact checks the index and columns and sets a byte budget; check_and_copy_rows then
 * measures the index, walks the rows for the range checks and the census together, picks a layout
 * from the census and walks the rows again to write the copy. Both walks and the index shape
 * number the actions in the same order. Each path that ends without a copy has still walked the
 * rows through the checks, so the result can be empty for a valid model.
 */
#include "planning/compact/compact_model.h"

#include <algorithm>
#include <bit>
#include <limits>

#include "model/table_rows.h"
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

// The shape of the index, and each action's row count as (0, count) in action_rows.
IndexShape shape_of(const TransitionIndex& index, std::int32_t n_states, CompactModel& model) {
    IndexShape shape;
    // The extra entry closes the last state's range: states with 2, 0 and 3 actions give 0, 2, 2,
    // 5, and the equal neighbours mark the state without actions.
    model.first_action.resize(static_cast<std::size_t>(n_states) + 1);
    for (std::size_t state = 0; state < static_cast<std::size_t>(n_states); ++state) {
        // The total runs in 64 bits and is clamped before narrowing, so an oversized index cannot
        // wrap to a negative action number; addressable later turns such a shape down.
        model.first_action[state] = static_cast<std::int32_t>(std::min(shape.actions, int32_limit));
        shape.actions += static_cast<std::int64_t>(index[state].size());
    }
    model.first_action.back() = static_cast<std::int32_t>(std::min(shape.actions, int32_limit));
    // Stops before the per-action entries are reserved, leaving rows and longest at 0. Callers
    // must therefore test the action count before relying on either.
    if (shape.actions >= int32_limit) {
        return shape;
    }
    model.action_rows.reserve(static_cast<std::size_t>(shape.actions) + 1);
    for (std::size_t state = 0; state < static_cast<std::size_t>(n_states); ++state) {
        for (const auto [first, end] : index[state]) {
            const std::int64_t count = std::max<std::int64_t>(0, std::int64_t{end} - first);
            // The first row stays 0 as a placeholder until place_rows assigns the real one, which
            // depends on the layout chosen after the census.
            model.action_rows.push_back({0, static_cast<std::int32_t>(count)});
            shape.rows += count;
            shape.longest = std::max(shape.longest, count);
        }
    }
    model.action_rows.push_back({0, 0});
    return shape;
}

// Whether 32-bit words can name every next state, the padding rows' value_count
// included, and every action.
bool addressable(const IndexShape& shape, std::size_t value_count) {
    // The bound on value_count also keeps next_bits at 31 or less, so at least one bit of a 32-bit
    // word remains for a pair's code.
    return value_count < (std::size_t{1} << 31) && shape.actions < int32_limit;
}

// A coded row shares one 32-bit word between next state and pair code, so the bits left over limit
// the pairs as well. With 1000 values (10 bits) and 400 rows the limits are 256, 4194304 and 101,
// so 101 pairs are allowed; with 29 bits for the next state only 8 codes would fit.
std::size_t pair_capacity(const IndexShape& shape, int next_bits) {
    return static_cast<std::size_t>(
        std::min<std::int64_t>({static_cast<std::int64_t>(max_pairs),
                                std::int64_t{1} << (32 - next_bits),
                                1 + shape.rows / rows_per_pair}));
}

std::optional<CopyLayout> layout_of(const IndexShape& shape, const RowFacts& facts,
                                    SweepOrder order, double gamma, std::int64_t budget,
                                    const CopyChoice& choice) {
    // A forced layout skips the planner and the budget, but must still suit the sweep order and
    // number its stored rows, padding included, in 32 bits. If it does not, the result is no copy
    // rather than a planned one.
    if (!choice.forced) {
        return plan_layout(shape, facts, order, gamma, budget);
    }
    if (layout_holds(*choice.forced, facts, order, gamma) &&
        stored_rows(*choice.forced, shape) <= int32_limit) {
        return choice.forced;
    }
    return std::nullopt;
}

bool allocate_rows(RowStore& rows, RowFormat format, std::int64_t count) {
    const auto stored = static_cast<std::size_t>(count);
    rows.words = LargeBuffer<std::uint32_t>::allocate(stored);
    rows.numbers = LargeBuffer<double>::allocate(stored * numbers_per_row(format));
    // An empty buffer counts as failure only where something was requested: a copy without rows
    // needs neither buffer, and a format with no numbers per row needs only the words.
    return stored == 0 || (rows.words && (numbers_per_row(format) == 0 || rows.numbers));
}

// Reads the row counts that shape_of left in action_rows, so it can run only once per model, after
// the layout is set and before the copier looks up any place.
void place_rows(CompactModel& model, const IndexShape& shape) {
    switch (model.layout.loop) {
        case ActionLoop::fixed_length:
            place_padded(model, static_cast<std::int32_t>(shape.longest));
            return;
        case ActionLoop::by_length:
            place_by_length(model);
            return;
        case ActionLoop::side_by_side:
        case ActionLoop::one_by_one:
            place_in_index_order(model);
            return;
    }
}

// The copy walk's visitor: writes each action's label, and its rows from the first
// row of its place on.
template <RowFormat format>
class RowCopier {
public:
    RowCopier(CompactModel& model, PairCodes& codes) : model_(model), writer_(model.rows, codes) {}

    // Moves on to the next action and to its first row in the copy. This relies on the walk
    // visiting the ranges just as shape_of listed them, including those without rows.
    void range(std::size_t, std::size_t, RowRange) {
        row_ = model_.action_rows[static_cast<std::size_t>(++action_)].first;
    }
    void label(double cell) {
        model_.labels[static_cast<std::size_t>(action_)] = truncate_to_int32(cell);
    }
    // The table's row number is ignored: row_ counts up from the action's place, so its rows stay
    // adjacent and in table order wherever the layout puts them.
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
                                                const TransitionIndex& index,
                                                std::int32_t n_states, std::size_t value_count,
                                                SweepOrder order, double gamma,
                                                std::int64_t budget, const CopyChoice& choice) {
    CompactModel model{};
    const bool copy_asked = choice.copy_wanted || choice.forced;
    const IndexShape shape = copy_asked ? shape_of(index, n_states, model) : IndexShape{};
    // The smallest rows, 4 bytes, tell early whether a planned copy can fit at all.
    const bool may_fit =
        choice.forced || shape.rows * std::int64_t{sizeof(std::uint32_t)} <= budget;
    // Without a possible copy the rows are still walked, for the checks alone and without the cost
    // of a census.
    if (!copy_asked || !addressable(shape, value_count) || !may_fit) {
        walk_ranges(rows, index, n_states, checks);
        return std::nullopt;
    }
    // Set before the census, whose capacity depends on it, and sized for value_count itself
    // because padding rows store that number.
    model.rows.next_bits = std::bit_width(value_count);
    RowCensus census(pair_capacity(shape, model.rows.next_bits));
    walk_ranges(rows, index, n_states, checks, census);
    // The layout can be chosen only now, since the facts about the rows come from the walk just
    // made.
    const std::optional<CopyLayout> layout =
        layout_of(shape, census.facts(), order, gamma, budget, choice);
    if (!layout) {
        return std::nullopt;
    }
    model.layout = *layout;
    // Failed memory is no error here: the model has passed its checks, so the sweeps can read the
    // table in place.
    if (!allocate_rows(model.rows, layout->format, stored_rows(*layout, shape))) {
        return std::nullopt;
    }
    if (layout->format == RowFormat::coded) {
        model.rows.pairs = census.codes().pairs();
    } else if (layout->format == RowFormat::reward_per_action) {
        // One entry per action, the empty last one included, so that each action number the copier
        // passes has its slot.
        model.rows.action_rewards.assign(model.action_rows.size(), 0.0);
    }
    model.labels.assign(model.action_rows.size(), 0);
    place_rows(model, shape);
    with_row_format(layout->format, [&]<RowFormat format>() {
        RowCopier<format> copier(model, census.codes());
        walk_ranges(rows, index, n_states, copier);
        // Uses the copier's own writer, so padding is encoded in the same format as the real rows;
        // its next state is the zero slot past the values.
        if (layout->loop == ActionLoop::fixed_length) {
            fill_padding(model, copier.writer(), static_cast<std::uint32_t>(value_count));
        }
    });
    // Comes last because it compares the written rows and changes where actions point.
    if (layout->shares_runs) {
        share_repeated_runs(model);
    }
    return model;
}

}  // namespace

std::optional<CompactModel> check_and_compact(const TransitionTable& table,
                                              const TransitionIndex& index,
                                              std::int32_t n_states, std::size_t value_count,
                                              SweepOrder order, double gamma,
                                              const CopyChoice& choice) {
    // Has to come first: shape_of reads index[state] for n_states states without a bounds check.
    check_index_and_columns(table, index, n_states);
    constexpr auto cell_bytes = static_cast<std::int64_t>(sizeof(double));
    // Half the table's bytes, up to a fixed cap: 1000 rows of 5 columns take 40000 bytes and allow
    // 20000, if the cap is no lower. Overlapping ranges count their rows repeatedly, so the early
    // test of 4 bytes a row would then pass up to 5000 indexed rows.
    const std::int64_t budget = std::min<std::int64_t>(
        static_cast<std::int64_t>(max_copy_bytes), table.rows * table.columns * cell_bytes / 2);
    RangeChecks checks(table.rows, value_count);
    return read_rows(table, [&](const auto& rows) {
        return check_and_copy_rows(rows, checks, index, n_states, value_count, order, gamma,
                                   budget, choice);
    });
}

}  // namespace zelvane
