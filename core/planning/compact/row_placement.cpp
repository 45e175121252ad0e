#include "planning/compact/row_placement.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <vector>

namespace zelvane {
namespace {

std::int32_t row_count(RowRange range) { return range.second - range.first; }

}  // namespace

void place_in_index_order(CompactModel& model) {
    std::int32_t next_row = 0;
    for (RowRange& range : model.action_rows) {
        const std::int32_t count = row_count(range);
        range = {next_row, next_row + count};
        next_row += count;
    }
}

void place_padded(CompactModel& model, std::int32_t row_length) {
    model.row_length = row_length;
    std::int32_t place = 0;
    for (RowRange& range : model.action_rows) {
        range = {place, place + row_count(range)};
        place += row_length;
    }
}

void place_by_length(CompactModel& model) {
    const std::size_t actions = model.action_rows.size() - 1;
    const auto group_of = [](RowRange range) {
        return static_cast<std::size_t>(std::min(row_count(range), long_action_rows));
    };
    std::vector<std::int32_t> slots(static_cast<std::size_t>(long_action_rows) + 2, 0);
    std::vector<std::int64_t> rows(slots.size(), 0);
    for (std::size_t action = 0; action < actions; ++action) {
        const RowRange range = model.action_rows[action];
        ++slots[group_of(range) + 1];
        rows[group_of(range) + 1] += row_count(range);
    }
    for (std::size_t group = 0; group + 1 < slots.size(); ++group) {
        if (slots[group + 1] > 0) {
            model.length_groups.push_back({static_cast<std::int32_t>(group), slots[group],
                                           slots[group] + slots[group + 1],
                                           static_cast<std::int32_t>(rows[group])});
        }
        slots[group + 1] += slots[group];
        rows[group + 1] += rows[group];
    }
    model.by_length_order.resize(actions);
    for (std::size_t action = 0; action < actions; ++action) {
        RowRange& range = model.action_rows[action];
        const std::size_t group = group_of(range);
        const std::int32_t count = row_count(range);
        model.by_length_order[static_cast<std::size_t>(slots[group]++)] =
            static_cast<std::int32_t>(action);
        const auto first = static_cast<std::int32_t>(rows[group]);
        range = {first, first + count};
        rows[group] += count;
    }
    const auto end = static_cast<std::int32_t>(rows.back());
    model.action_rows.back() = {end, end};
}

namespace {

// The rows of a copy as runs of bytes: its words, and the doubles beside them.
class RowRuns {
public:
    explicit RowRuns(RowStore& store, RowFormat format)
        : words_(store.words.data()),
          numbers_(store.numbers.data()),
          numbers_per_row_(static_cast<std::int64_t>(numbers_per_row(format))) {}

    std::uint64_t hash(RowRange run) const {
        std::uint64_t hash = static_cast<std::uint64_t>(row_count(run));
        const auto mix = [&](std::uint64_t bits) { hash = (hash ^ bits) * 0x9e3779b97f4a7c15u; };
        for (std::int64_t row = run.first; row < run.second; ++row) {
            mix(words_[row]);
            for (std::int64_t number = 0; number < numbers_per_row_; ++number) {
                mix(std::bit_cast<std::uint64_t>(numbers_[numbers_per_row_ * row + number]));
            }
        }
        return hash;
    }

    bool same(RowRange kept, RowRange run) const {
        const auto count = static_cast<std::size_t>(row_count(run));
        const std::size_t number_count = count * static_cast<std::size_t>(numbers_per_row_);
        // Runs of no rows may lie in a copy of no rows, whose buffers are null.
        return row_count(kept) == row_count(run) &&
               (count == 0 || std::memcmp(words_ + kept.first, words_ + run.first,
                                          count * sizeof(std::uint32_t)) == 0) &&
               (number_count == 0 ||
                std::memcmp(numbers_ + numbers_per_row_ * kept.first,
                            numbers_ + numbers_per_row_ * run.first,
                            number_count * sizeof(double)) == 0);
    }

    void move(RowRange run, std::int32_t to) {
        const auto count = static_cast<std::size_t>(row_count(run));
        if (run.first == to || count == 0) {
            return;
        }
        std::memmove(words_ + to, words_ + run.first, count * sizeof(std::uint32_t));
        if (numbers_per_row_ > 0) {
            std::memmove(numbers_ + numbers_per_row_ * to,
                         numbers_ + numbers_per_row_ * run.first,
                         count * static_cast<std::size_t>(numbers_per_row_) * sizeof(double));
        }
    }

private:
    std::uint32_t* words_;
    double* numbers_;
    std::int64_t numbers_per_row_;
};

}  // namespace

// A kept run only moves down, past the runs already kept, so the rows of later actions
// stay where they are until their turn. Runs are found by the hash of their cells in
// an open-addressing table of kept actions, and compared cell by cell before they are
// shared.
void share_repeated_runs(CompactModel& model) {
    RowRuns runs(model.rows, model.layout.format);
    const std::size_t actions = model.action_rows.size() - 1;
    const std::size_t mask = std::bit_ceil(2 * actions + 1) - 1;
    std::vector<std::uint32_t> slots(mask + 1, 0);  // a kept action + 1, or 0
    std::vector<std::uint64_t> hashes(actions);
    std::int32_t kept = 0;
    for (std::size_t action = 0; action < actions; ++action) {
        const RowRange run = model.action_rows[action];
        hashes[action] = runs.hash(run);
        std::size_t slot = static_cast<std::size_t>(hashes[action]) & mask;
        bool shared = false;
        for (; slots[slot] != 0 && !shared; slot = (slot + 1) & mask) {
            const std::size_t other = slots[slot] - 1;
            shared = hashes[other] == hashes[action] &&
                     runs.same(model.action_rows[other], run);
            if (shared) {
                model.action_rows[action] = model.action_rows[other];
            }
        }
        if (shared) {
            continue;
        }
        slots[slot] = static_cast<std::uint32_t>(action + 1);
        runs.move(run, kept);
        model.action_rows[action] = {kept, kept + row_count(run)};
        kept += row_count(run);
    }
    model.action_rows.back() = {kept, kept};
}

}  // namespace zelvane
