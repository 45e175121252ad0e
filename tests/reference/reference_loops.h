// The plain loops that the core's solvers and learners are measured and tested
// against: the simplest C++ with the same arithmetic, over a C-contiguous table.
// One action at a time with one running sum, one std::mt19937 for the learners,
// no checks and no tricks. They return what the core returns, bit for bit.
#pragma once

#include <cstdint>
#include <limits>
#include <random>
#include <utility>
#include <vector>

#include "learning/learning.h"
#include "model/solver_result.h"
#include "model/transition_table.h"
#include "planning/distances.h"

namespace zelvane::reference {

struct Table {
    const double* cells;
    std::int64_t columns;

    double operator()(std::int64_t row, std::int64_t column) const {
        return cells[row * columns + column];
    }
};

inline double action_value(Table table, RowRange range, const std::vector<double>& values,
                           double gamma) {
    double sum = 0.0;
    for (std::int32_t row = range.first; row < range.second; ++row) {
        const auto next = static_cast<std::int32_t>(table(row, 2));
        sum =
            sum + (gamma * values[static_cast<std::size_t>(next)] + table(row, 4)) * table(row, 3);
    }
    return sum;
}

struct Best {
    double value = -std::numeric_limits<double>::infinity();
    std::int32_t label = 0;
    RowRange range{0, 0};
};

inline Best best_action(Table table, const std::vector<RowRange>& ranges,
                        const std::vector<double>& values, double gamma) {
    Best best;
    for (const RowRange range : ranges) {
        const double q = action_value(table, range, values, gamma);
        if (q > best.value) {
            best = {q, static_cast<std::int32_t>(table(range.first, 1)), range};
        }
    }
    return best;
}

// Each state's best action over the values in from, its value written to to and its
// label to labels. Gauss-Seidel passes one vector as both, so that a state reads the
// values that the states before it took in the same sweep.
inline void greedy_sweep(Table table, const TransitionIndex& index, const std::vector<double>& from,
                         std::vector<double>& to, std::vector<std::int32_t>& labels, double gamma) {
    for (std::size_t s = 0; s < labels.size(); ++s) {
        const Best best = best_action(table, index[s], from, gamma);
        to[s] = best.value;
        labels[s] = best.label;
    }
}

// Runs step until the values it leaves are closer than theta to the values before it,
// or max_iter times, and says how many times it ran. before holds the values that the
// first step starts from.
template <class Step>
std::int32_t repeat_until_close(std::vector<double>& values, std::vector<double>& before,
                                double theta, std::int32_t max_iter, NormKind norm, Step step) {
    std::int32_t steps = 0;
    while (true) {
        ++steps;
        step();
        if (steps >= max_iter || theta > distance(norm, values, before)) {
            return steps;
        }
        before = values;
    }
}

// Value iteration's sweeps until they settle. A Jacobi sweep reads the values of the
// sweep before; one in place reads them as it writes them.
template <bool in_place>
SolverResult value_iteration(Table table, const TransitionIndex& index, std::int32_t n_states,
                             double gamma, double theta, std::vector<double> v_init,
                             std::int32_t max_iter, NormKind norm) {
    const auto states = static_cast<std::size_t>(n_states);
    std::vector<double> values = in_place ? v_init : std::vector<double>(states, 0.0);
    std::vector<double> before = std::move(v_init);
    std::vector<std::int32_t> labels(states, 0);
    const std::int32_t sweeps = repeat_until_close(values, before, theta, max_iter, norm, [&] {
        greedy_sweep(table, index, in_place ? values : before, values, labels, gamma);
    });
    return {std::move(values), std::move(labels), sweeps};
}

inline const auto value_iteration_jacobi = &value_iteration<false>;
inline const auto value_iteration_gauss_seidel = &value_iteration<true>;

// rows_read counts the table rows that the sweeps visit.
inline SolverResult policy_iteration(Table table, const TransitionIndex& index,
                                     std::int32_t n_states, double gamma, double theta,
                                     std::vector<double> v_init,
                                     std::vector<std::int32_t> policy_init, std::int32_t max_iter,
                                     NormKind norm, std::int64_t& rows_read) {
    const auto states = static_cast<std::size_t>(n_states);
    std::vector<double> values = v_init;
    std::vector<double> before = std::move(v_init);
    std::vector<std::int32_t> labels = std::move(policy_init);
    std::vector<RowRange> policy(states);
    for (std::size_t s = 0; s < states; ++s) {
        policy[s] = index[s][static_cast<std::size_t>(labels[s])];
    }
    rows_read = 0;
    const auto length = [](RowRange range) {
        return range.second > range.first ? range.second - range.first : 0;
    };
    const auto evaluate = [&] {
        for (std::size_t s = 0; s < states; ++s) {
            values[s] = action_value(table, policy[s], values, gamma);
            rows_read += length(policy[s]);
        }
    };
    const auto improve = [&] {
        for (std::size_t s = 0; s < states; ++s) {
            const Best best = best_action(table, index[s], values, gamma);
            values[s] = best.value;
            labels[s] = best.label;
            policy[s] = best.range;
            for (const RowRange range : index[s]) {
                rows_read += length(range);
            }
        }
    };
    const std::int32_t iterations = repeat_until_close(values, before, theta, max_iter, norm, [&] {
        repeat_until_close(values, before, theta, max_iter, norm, evaluate);
        improve();
    });
    return {std::move(values), std::move(labels), iterations};
}

// The learners' draws: a double from two 32-bit outputs (the second is the high
// word), a position by multiply-high with rejection.
inline double uniform_unit(std::mt19937& generator) {
    const std::uint64_t low = generator();
    const std::uint64_t high = generator();
    return static_cast<double>((high << 21) | (low >> 11)) * 0x1p-53;
}

inline std::int32_t uniform_index(std::mt19937& generator, std::uint32_t count) {
    std::uint64_t product = std::uint64_t{generator()} * count;
    if (static_cast<std::uint32_t>(product) < count) {
        const std::uint32_t threshold = (0u - count) % count;
        while (static_cast<std::uint32_t>(product) < threshold) {
            product = std::uint64_t{generator()} * count;
        }
    }
    return static_cast<std::int32_t>(product >> 32);
}

// The action values of every state in one array, the row range of each action in
// another, and the first action of each state: state s has the actions
// [first_action[s], first_action[s + 1]).
struct FlatQ {
    std::vector<std::int32_t> first_action;
    std::vector<double> values;
    std::vector<RowRange> ranges;

    FlatQ(const TransitionIndex& index, std::int32_t n_states) {
        for (std::size_t s = 0; s < static_cast<std::size_t>(n_states); ++s) {
            first_action.push_back(static_cast<std::int32_t>(ranges.size()));
            ranges.insert(ranges.end(), index[s].begin(), index[s].end());
        }
        first_action.push_back(static_cast<std::int32_t>(ranges.size()));
        values.assign(ranges.size(), 0.0);
    }

    std::int32_t first(std::int32_t s) const { return first_action[static_cast<std::size_t>(s)]; }
    std::int32_t count(std::int32_t s) const {
        return first_action[static_cast<std::size_t>(s) + 1] - first(s);
    }
    double* values_of(std::int32_t s) { return values.data() + first(s); }
    RowRange range(std::int32_t s, std::int32_t a) const {
        return ranges[static_cast<std::size_t>(first(s) + a)];
    }
};

inline std::int32_t greedy(const double* values, std::int32_t count) {
    std::int32_t best = 0;
    for (std::int32_t a = 1; a < count; ++a) {
        if (values[a] > values[best]) {
            best = a;
        }
    }
    return best;
}

inline std::int32_t choose(std::mt19937& generator, const double* values, std::int32_t count,
                           double rate) {
    if (uniform_unit(generator) >= rate) {
        return greedy(values, count);
    }
    return uniform_index(generator, static_cast<std::uint32_t>(count));
}

inline std::int32_t sample_row(std::mt19937& generator, Table table, RowRange range) {
    const double u = uniform_unit(generator);
    double sum = 0.0;
    for (std::int32_t row = range.first; row < range.second; ++row) {
        sum = sum + table(row, 3);
        if (sum >= u) {
            return row;
        }
    }
    return range.second - 1;
}

inline double rate_of(std::int32_t step, std::int32_t n_steps, double epsilon_min) {
    return 1.0 - (1.0 - epsilon_min) * static_cast<double>(step) / static_cast<double>(n_steps);
}

inline SolverResult greedy_result(Table table, FlatQ& q, std::int32_t n_steps) {
    const auto states = static_cast<std::int32_t>(q.first_action.size()) - 1;
    SolverResult result{std::vector<double>(static_cast<std::size_t>(states)),
                        std::vector<std::int32_t>(static_cast<std::size_t>(states)), n_steps};
    for (std::int32_t s = 0; s < states; ++s) {
        const std::int32_t a = greedy(q.values_of(s), q.count(s));
        result.value[static_cast<std::size_t>(s)] = q.values_of(s)[a];
        result.policy_idx[static_cast<std::size_t>(s)] =
            static_cast<std::int32_t>(table(q.range(s, a).first, 1));
    }
    return result;
}

// A learner's start: every action value 0.0, the draws seeded, the trajectory in its
// first state.
struct LearnerStart {
    FlatQ q;
    std::mt19937 generator;
    std::int32_t s;
};

inline LearnerStart start_of(const LearnerCall& call) {
    return {FlatQ(call.index, call.n_states), std::mt19937(call.seed), call.start_state};
}

// The call's settings, over the plain cells of its table.
inline SolverResult q_learning(Table table, const LearnerCall& call) {
    auto [q, generator, s] = start_of(call);
    for (std::int32_t t = 1; t <= call.n_steps; ++t) {
        double* qs = q.values_of(s);
        const std::int32_t a =
            choose(generator, qs, q.count(s), rate_of(t, call.n_steps, call.epsilon_min));
        const std::int32_t row = sample_row(generator, table, q.range(s, a));
        const auto next = static_cast<std::int32_t>(table(row, 2));
        const double* qn = q.values_of(next);
        const double target = qn[greedy(qn, q.count(next))];
        qs[a] = ((call.gamma * target + table(row, 4)) - qs[a]) * call.alpha + qs[a];
        s = next;
    }
    return greedy_result(table, q, call.n_steps);
}

inline SolverResult sarsa(Table table, const LearnerCall& call) {
    auto [q, generator, s] = start_of(call);
    std::int32_t a = uniform_index(generator, static_cast<std::uint32_t>(q.count(s)));
    for (std::int32_t t = 1; t <= call.n_steps; ++t) {
        const std::int32_t row = sample_row(generator, table, q.range(s, a));
        const auto next = static_cast<std::int32_t>(table(row, 2));
        const double* qn = q.values_of(next);
        const std::int32_t next_a =
            choose(generator, qn, q.count(next), rate_of(t, call.n_steps, call.epsilon_min));
        double& estimate = q.values_of(s)[a];
        estimate = ((call.gamma * qn[next_a] + table(row, 4)) - estimate) * call.alpha + estimate;
        s = next;
        a = next_a;
    }
    return greedy_result(table, q, call.n_steps);
}

}  // namespace zelvane::reference
