#include "compact_model.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <limits>

#include "planning_checks.h"

namespace zelvane {
namespace {

// At most this many distinct pairs are coded, and only when each is shared by
// several rows: 4 KiB of them stay in the first-level cache while a sweep looks them
// up row after row, and a table of as many pairs as rows saves nothing.
constexpr std::size_t max_pairs = 256;
constexpr std::int64_t rows_per_pair = 4;

// Actions of at most this many rows are padded to a fixed length, as long as the
// padding at most doubles the rows, counting an empty action as one.
constexpr std::int64_t longest_fixed_length = 8;

// Actions of at least this many rows on average are summed two at a time.
constexpr std::int64_t rows_per_action_to_pair = 16;

// The code of each distinct (probability, reward) pair met so far, by the bits of
// the two cells: an open-addressing table twice as large as the codes it may give.
// Code 0 is the pair (0.0, 0.0) of padding rows.
class PairCodes {
public:
    static constexpr std::uint32_t none = std::numeric_limits<std::uint32_t>::max();

    explicit PairCodes(std::size_t capacity)
        : capacity_(capacity), slots_(2 * std::bit_ceil(std::max<std::size_t>(capacity, 1))) {
        code_of(0.0, 0.0);
    }

    // The pair's code, or none when a new pair finds the codes all given.
    std::uint32_t code_of(double probability, double reward) {
        const auto probability_bits = std::bit_cast<std::uint64_t>(probability);
        const auto reward_bits = std::bit_cast<std::uint64_t>(reward);
        const std::size_t mask = slots_.size() - 1;
        auto slot = static_cast<std::size_t>(
            ((probability_bits * 0x9e3779b97f4a7c15u) ^ (reward_bits * 0xc2b2ae3d27d4eb4fu)) >>
            17);
        while (true) {
            Slot& candidate = slots_[slot & mask];
            if (candidate.code == none) {
                if (pairs_.size() == capacity_) {
                    return none;
                }
                candidate = {probability_bits, reward_bits,
                             static_cast<std::uint32_t>(pairs_.size())};
                pairs_.push_back({probability, reward});
                return candidate.code;
            }
            if (candidate.probability_bits == probability_bits &&
                candidate.reward_bits == reward_bits) {
                return candidate.code;
            }
            ++slot;
        }
    }

    const std::vector<ProbabilityReward>& pairs() const { return pairs_; }

private:
    struct Slot {
        std::uint64_t probability_bits = 0;
        std::uint64_t reward_bits = 0;
        std::uint32_t code = none;
    };
    std::size_t capacity_;
    std::vector<Slot> slots_;
    std::vector<ProbabilityReward> pairs_;
};

// What the index tells before any row is read.
struct Shape {
    std::int64_t actions = 0;
    std::int64_t rows = 0;
    std::int64_t longest = 0;  // rows of the longest action

    // The rows of the fixed_length layout, the empty last action included.
    std::int64_t padded_rows() const { return (actions + 1) * longest; }
    bool suits_fixed_length() const {
        return longest <= longest_fixed_length && actions * longest <= 2 * rows + actions;
    }
};

Shape shape_of(const TransitionIndex& index, std::int32_t n_states,
               std::vector<std::int32_t>& first_action) {
    Shape shape;
    first_action.resize(static_cast<std::size_t>(n_states) + 1);
    constexpr std::int64_t int32_limit = std::numeric_limits<std::int32_t>::max();
    for (std::size_t state = 0; state < static_cast<std::size_t>(n_states); ++state) {
        first_action[state] = static_cast<std::int32_t>(std::min(shape.actions, int32_limit));
        shape.actions += static_cast<std::int64_t>(index[state].size());
        for (const auto [first, end] : index[state]) {
            const std::int64_t length = std::max<std::int64_t>(0, std::int64_t{end} - first);
            shape.rows += length;
            shape.longest = std::max(shape.longest, length);
        }
    }
    first_action.back() = static_cast<std::int32_t>(std::min(shape.actions, int32_limit));
    return shape;
}

// Fills a CompactModel from the checked walk over the model: coded rows while the
// distinct pairs fit, then full rows, and at the end rewards per action when every
// action's rows share one. Gives up (and then only checks) when the full rows would
// not fit or their memory cannot be had.
class Builder {
public:
    Builder(CompactModel& model, const Shape& shape, std::size_t value_count,
            std::int64_t budget, SweepOrder order)
        : model_(model),
          shape_(shape),
          budget_(budget),
          order_(order),
          value_count_(static_cast<std::uint32_t>(value_count)),
          next_bits_(std::bit_width(value_count)),
          codes_(std::min<std::uint64_t>({max_pairs, std::uint64_t{1} << (32 - next_bits_),
                                          1 + static_cast<std::uint64_t>(shape.rows / rows_per_pair)})) {
        word_capacity_ = shape.rows;
        if (shape.suits_fixed_length() && word_bytes * shape.padded_rows() <= budget) {
            word_capacity_ = std::max(shape.rows, shape.padded_rows());
        }
        const auto actions = static_cast<std::size_t>(shape.actions);
        model_.action_rows.resize(actions + 1);
        model_.labels.resize(actions + 1);
        model_.action_rewards.resize(actions + 1);
        model_.words =
            LargeBuffer<std::uint32_t>::allocate(static_cast<std::size_t>(word_capacity_));
        copying_ = static_cast<bool>(model_.words) || word_capacity_ == 0;
    }

    void action(std::int32_t label) {
        if (action_ > 0) {
            model_.action_rows[action_ - 1].second = static_cast<std::int32_t>(row_);
        }
        model_.action_rows[action_].first = static_cast<std::int32_t>(row_);
        model_.labels[action_] = label;
        model_.action_rewards[action_] = 0.0;
        ++action_;
        first_row_of_action_ = true;
    }

    void row(std::int32_t next, double probability, double reward) {
        const auto reward_bits = std::bit_cast<std::uint64_t>(reward);
        if (first_row_of_action_) {
            model_.action_rewards[action_ - 1] = reward;
            action_reward_bits_ = reward_bits;
            first_row_of_action_ = false;
        } else if (reward_bits != action_reward_bits_ && !rewards_vary_) {
            rewards_vary_ = true;
            if (copying_ && !coded_) {
                spread_into_pairs();
            }
        }
        if (!copying_) {
            return;
        }
        const auto next_word = static_cast<std::uint32_t>(next);
        if (coded_) {
            const std::uint32_t code = codes_.code_of(probability, reward);
            if (code != PairCodes::none) {
                model_.words.data()[row_++] = next_word | (code << next_bits_);
                return;
            }
            switch_to_uncoded_rows();
            if (!copying_) {
                return;
            }
        }
        model_.words.data()[row_] = next_word;
        double* numbers = model_.row_numbers.data();
        if (rewards_vary_) {
            numbers[2 * row_] = probability;
            numbers[2 * row_ + 1] = reward;
        } else {
            numbers[row_] = probability;
        }
        ++row_;
    }

    std::optional<CompactModel> finish() {
        if (!copying_) {
            return std::nullopt;
        }
        const auto actions = static_cast<std::size_t>(action_);
        const auto end = static_cast<std::int32_t>(row_);
        if (actions > 0) {
            model_.action_rows[actions - 1].second = end;
        }
        model_.action_rows[actions] = {end, end};
        model_.labels[actions] = 0;
        model_.action_rewards[actions] = 0.0;
        model_.next_bits = next_bits_;
        if (coded_) {
            model_.format = RowFormat::coded;
            model_.pairs = codes_.pairs();
        } else if (!rewards_vary_) {
            model_.format = RowFormat::reward_per_action;
        } else {
            model_.format = RowFormat::full;
            model_.action_rewards.clear();
        }
        model_.loop = loop();
        if (model_.loop == ActionLoop::fixed_length) {
            pad_actions();
        } else if (model_.loop == ActionLoop::paired) {
            share_repeated_actions();
        } else if (model_.loop == ActionLoop::by_length) {
            arrange_by_length();
        }
        return std::move(model_);
    }

    // The code of a pair met in the walk.
    std::uint32_t code_of(double probability, double reward) {
        return codes_.code_of(probability, reward);
    }

private:
    static constexpr std::int64_t word_bytes = sizeof(std::uint32_t);
    static constexpr std::int64_t pair_bytes = sizeof(ProbabilityReward);

    ActionLoop loop() const {
        if (padding_fits()) {
            return ActionLoop::fixed_length;
        }
        if (shape_.actions > 0 && shape_.rows >= rows_per_action_to_pair * shape_.actions) {
            return ActionLoop::paired;
        }
        return order_ == SweepOrder::jacobi ? ActionLoop::by_length : ActionLoop::one_by_one;
    }

    bool padding_fits() const {
        const std::int64_t padded = shape_.padded_rows();
        if (!shape_.suits_fixed_length() || word_capacity_ < padded) {
            return false;
        }
        switch (model_.format) {
            case RowFormat::coded:
                return true;
            case RowFormat::reward_per_action:
                // A padding row adds (0 + reward) * 0.0, which is 0.0 only for a
                // finite reward.
                return padded <= 2 * pair_capacity_ &&
                       std::ranges::all_of(model_.action_rewards,
                                           [](double reward) { return std::isfinite(reward); });
            case RowFormat::full:
                return padded <= pair_capacity_;
        }
        return false;
    }

    // Moves every action's rows to their fixed_length places, last action first, so
    // that no row is overwritten before it has moved, and fills the rest of each
    // action's place with padding rows.
    void pad_actions() {
        const std::int64_t length = shape_.longest;
        model_.row_length = static_cast<std::int32_t>(length);
        std::uint32_t* words = model_.words.data();
        double* numbers = model_.row_numbers.data();
        const std::uint32_t padding_word = value_count_;  // code 0 in coded rows
        for (std::int64_t action = shape_.actions; action >= 0; --action) {
            const auto [first, end] = model_.action_rows[static_cast<std::size_t>(action)];
            const std::int64_t count = end - first;
            const std::int64_t place = action * length;
            for (std::int64_t row = length - 1; row >= 0; --row) {
                const std::int64_t from = first + row;
                const std::int64_t to = place + row;
                const bool padding = row >= count;
                words[to] = padding ? padding_word : words[from];
                if (model_.format == RowFormat::reward_per_action) {
                    numbers[to] = padding ? 0.0 : numbers[from];
                } else if (model_.format == RowFormat::full) {
                    numbers[2 * to] = padding ? 0.0 : numbers[2 * from];
                    numbers[2 * to + 1] = padding ? 0.0 : numbers[2 * from + 1];
                }
            }
        }
    }

    // Gives every action its place in its length's group, a counting sort of the
    // actions by length; the rows are put there by a second walk (RowsByLength).
    void arrange_by_length() {
        const std::size_t actions = model_.action_rows.size() - 1;
        const auto group_of = [](RowRange range) {
            return static_cast<std::size_t>(
                std::min(range.second - range.first, long_action_rows));
        };
        std::vector<std::int32_t> slots(static_cast<std::size_t>(long_action_rows) + 2, 0);
        std::vector<std::int64_t> rows(slots.size(), 0);
        for (std::size_t action = 0; action < actions; ++action) {
            const RowRange range = model_.action_rows[action];
            ++slots[group_of(range) + 1];
            rows[group_of(range) + 1] += range.second - range.first;
        }
        for (std::size_t group = 0; group + 1 < slots.size(); ++group) {
            if (slots[group + 1] > 0) {
                model_.length_groups.push_back({static_cast<std::int32_t>(group), slots[group],
                                                slots[group] + slots[group + 1],
                                                static_cast<std::int32_t>(rows[group])});
            }
            slots[group + 1] += slots[group];
            rows[group + 1] += rows[group];
        }
        model_.by_length_order.resize(actions);
        for (std::size_t action = 0; action < actions; ++action) {
            RowRange& range = model_.action_rows[action];
            const std::size_t group = group_of(range);
            const std::int32_t length = range.second - range.first;
            model_.by_length_order[static_cast<std::size_t>(slots[group]++)] =
                static_cast<std::int32_t>(action);
            const auto first = static_cast<std::int32_t>(rows[group]);
            range = {first, first + length};
            rows[group] += length;
        }
    }

    // Keeps one copy of each distinct run of an action's rows, in order, and points
    // every action at its copy. A kept run only moves down, past the runs already
    // kept, so the rows of later actions stay where they are until their turn.
    // Runs are found by the hash of their cells in an open-addressing table of kept
    // actions, and compared cell by cell before they are shared.
    void share_repeated_actions() {
        const std::size_t actions = model_.action_rows.size() - 1;
        const std::size_t mask = std::bit_ceil(2 * actions + 1) - 1;
        std::vector<std::uint32_t> slots(mask + 1, 0);  // a kept action + 1, or 0
        std::vector<std::uint64_t> hashes(actions);
        std::int32_t kept = 0;
        for (std::size_t action = 0; action < actions; ++action) {
            const auto [first, end] = model_.action_rows[action];
            hashes[action] = hash_rows(first, end);
            std::size_t slot = static_cast<std::size_t>(hashes[action]) & mask;
            bool shared = false;
            for (; slots[slot] != 0 && !shared; slot = (slot + 1) & mask) {
                const std::size_t other = slots[slot] - 1;
                const RowRange rows = model_.action_rows[other];
                shared = hashes[other] == hashes[action] &&
                         rows.second - rows.first == end - first &&
                         same_rows(rows.first, first, end - first);
                if (shared) {
                    model_.action_rows[action] = rows;
                }
            }
            if (shared) {
                continue;
            }
            slots[slot] = static_cast<std::uint32_t>(action + 1);
            move_rows(first, kept, end - first);
            model_.action_rows[action] = {kept, kept + (end - first)};
            kept += end - first;
        }
        model_.action_rows.back() = {kept, kept};
    }

    std::uint64_t hash_rows(std::int32_t first, std::int32_t end) const {
        std::uint64_t hash = static_cast<std::uint64_t>(end - first);
        const auto mix = [&](std::uint64_t bits) { hash = (hash ^ bits) * 0x9e3779b97f4a7c15u; };
        for (std::int32_t row = first; row < end; ++row) {
            mix(model_.words.data()[row]);
            for (std::int64_t number = 0; number < numbers_per_row(); ++number) {
                mix(std::bit_cast<std::uint64_t>(
                    model_.row_numbers.data()[numbers_per_row() * row + number]));
            }
        }
        return hash;
    }

    bool same_rows(std::int32_t kept_first, std::int32_t first, std::int32_t count) const {
        const auto word_bytes_of = static_cast<std::size_t>(count) * sizeof(std::uint32_t);
        const auto number_bytes_of =
            static_cast<std::size_t>(count * numbers_per_row()) * sizeof(double);
        return std::memcmp(model_.words.data() + kept_first, model_.words.data() + first,
                           word_bytes_of) == 0 &&
               (number_bytes_of == 0 ||
                std::memcmp(model_.row_numbers.data() + numbers_per_row() * kept_first,
                            model_.row_numbers.data() + numbers_per_row() * first,
                            number_bytes_of) == 0);
    }

    void move_rows(std::int32_t from, std::int32_t to, std::int32_t count) {
        if (from == to || count == 0) {
            return;
        }
        std::memmove(model_.words.data() + to, model_.words.data() + from,
                     static_cast<std::size_t>(count) * sizeof(std::uint32_t));
        if (numbers_per_row() > 0) {
            std::memmove(model_.row_numbers.data() + numbers_per_row() * to,
                         model_.row_numbers.data() + numbers_per_row() * from,
                         static_cast<std::size_t>(count * numbers_per_row()) * sizeof(double));
        }
    }

    // The doubles of a row in row_numbers: none in coded rows, whose pair is in the
    // word's code.
    std::int64_t numbers_per_row() const {
        switch (model_.format) {
            case RowFormat::coded:
                return 0;
            case RowFormat::reward_per_action:
                return 1;
            case RowFormat::full:
                return 2;
        }
        return 0;
    }

    // The rows coded so far get their numbers back from the codes: probabilities
    // alone while every action's rows share its reward, else pairs. Padded full rows
    // need room for the padding; when there is none, not even for the words of
    // padded rows beside the pairs of the model's own rows, the actions will not be
    // padded, and the words past the model's rows, never written, cost no memory.
    void switch_to_uncoded_rows() {
        coded_ = false;
        const std::int64_t padded = std::max(shape_.rows, shape_.padded_rows());
        if (word_capacity_ >= padded &&
            word_bytes * word_capacity_ + pair_bytes * padded <= budget_) {
            pair_capacity_ = padded;
        } else {
            // Probabilities alone, 8 bytes, fill half the room of a pair.
            pair_capacity_ = std::max(shape_.rows, (shape_.padded_rows() + 1) / 2);
            if (word_bytes * word_capacity_ + pair_bytes * pair_capacity_ > budget_) {
                word_capacity_ = shape_.rows;
                pair_capacity_ = shape_.rows;
            }
        }
        if (copying_ && word_bytes * word_capacity_ + pair_bytes * pair_capacity_ <= budget_) {
            model_.row_numbers =
                LargeBuffer<double>::allocate(2 * static_cast<std::size_t>(pair_capacity_));
        }
        if (!model_.row_numbers) {
            give_up();
            return;
        }
        const std::uint32_t next_mask = (1u << next_bits_) - 1;
        const std::vector<ProbabilityReward>& pairs = codes_.pairs();
        double* numbers = model_.row_numbers.data();
        for (std::int64_t row = 0; row < row_; ++row) {
            const std::uint32_t word = model_.words.data()[row];
            const ProbabilityReward& pair = pairs[word >> next_bits_];
            if (rewards_vary_) {
                numbers[2 * row] = pair.probability;
                numbers[2 * row + 1] = pair.reward;
            } else {
                numbers[row] = pair.probability;
            }
            model_.words.data()[row] = word & next_mask;
        }
    }

    // The probabilities written so far become pairs with their actions' rewards, from
    // the last row down, so that no probability is overwritten before it has moved.
    void spread_into_pairs() {
        double* numbers = model_.row_numbers.data();
        std::size_t action = action_ - 1;
        for (std::int64_t row = row_ - 1; row >= 0; --row) {
            while (model_.action_rows[action].first > row) {
                --action;
            }
            numbers[2 * row + 1] = model_.action_rewards[action];
            numbers[2 * row] = numbers[row];
        }
    }

    void give_up() {
        copying_ = false;
        model_.words.reset();
        model_.row_numbers.reset();
    }

    CompactModel& model_;
    Shape shape_;
    std::int64_t budget_;
    SweepOrder order_;
    std::uint32_t value_count_;
    int next_bits_;
    PairCodes codes_;
    std::int64_t word_capacity_ = 0;  // rows
    std::int64_t pair_capacity_ = 0;  // rows of 16 bytes in row_numbers, once it is made
    bool copying_ = false;
    bool coded_ = true;
    bool rewards_vary_ = false;
    bool first_row_of_action_ = false;
    std::uint64_t action_reward_bits_ = 0;
    std::size_t action_ = 0;
    std::int64_t row_ = 0;
};

// The second walk of a by_length copy: writes each action's rows at the place that
// arrange_by_length gave them, in the copy's format.
class RowsByLength {
public:
    RowsByLength(CompactModel& model, Builder& builder) : model_(model), builder_(builder) {}

    void action(std::int32_t) { row_ = model_.action_rows[action_++].first; }

    void row(std::int32_t next, double probability, double reward) {
        const auto next_word = static_cast<std::uint32_t>(next);
        double* numbers = model_.row_numbers.data();
        switch (model_.format) {
            case RowFormat::coded:
                model_.words.data()[row_] =
                    next_word | (builder_.code_of(probability, reward) << model_.next_bits);
                break;
            case RowFormat::reward_per_action:
                model_.words.data()[row_] = next_word;
                numbers[row_] = probability;
                break;
            case RowFormat::full:
                model_.words.data()[row_] = next_word;
                numbers[2 * row_] = probability;
                numbers[2 * row_ + 1] = reward;
                break;
        }
        ++row_;
    }

private:
    CompactModel& model_;
    Builder& builder_;
    std::size_t action_ = 0;
    std::int64_t row_ = 0;
};

}  // namespace

std::optional<CompactModel> check_and_compact(const TransitionTable& table,
                                              const TransitionIndex& index,
                                              std::int32_t n_states, std::size_t value_count,
                                              bool copy_wanted, SweepOrder order) {
    check_index_and_columns(table, index, n_states);
    CompactModel model{};
    Shape shape;
    if (copy_wanted) {
        shape = shape_of(index, n_states, model.first_action);
    }
    constexpr auto cell_bytes = static_cast<std::int64_t>(sizeof(double));
    const std::int64_t budget = std::min<std::int64_t>(
        static_cast<std::int64_t>(max_copy_bytes), table.rows * table.columns * cell_bytes / 2);
    // The next state of a padding row, value_count, must fit a 31-bit word.
    const bool fits = value_count < (std::size_t{1} << 31) &&
                      shape.actions < std::numeric_limits<std::int32_t>::max() - 1 &&
                      shape.rows * std::int64_t{sizeof(std::uint32_t)} <= budget;
    if (!copy_wanted || !fits) {
        check_ranges(table, index, n_states, value_count);
        return std::nullopt;
    }
    Builder builder(model, shape, value_count, budget, order);
    walk_checked_ranges(table, index, n_states, value_count, builder);
    std::optional<CompactModel> compact = builder.finish();
    if (compact && compact->loop == ActionLoop::by_length) {
        // The first walk copied the rows in index order. Moving them to their groups
        // in place would need the action of every row, a word per row beyond the
        // copy's budget; a second walk, whose checks pass as the first's did, writes
        // them there in about one sweep's time.
        RowsByLength rows_by_length(*compact, builder);
        walk_checked_ranges(table, index, n_states, value_count, rows_by_length);
    }
    return compact;
}

}  // namespace zelvane
