// The sweep kernels shared by value iteration and policy iteration, over either view
// of a model (table_view.h, compact/compact_view.h). They compute exactly what
// planning.h states: every action value is its own running sum in row order, and the
// best action is the first strictly greater one in index order.
//
// The kernels read the model and the values unchecked: every call checks its model
// once, before the first sweep (planning_checks.h), so that each next state here is
// a valid value index and each chosen first row has a label.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <utility>
#include <vector>

#include "model/table_rows.h"
#include "model/transition_table.h"
#include "planning/layered_view.h"
#include "planning/state_parts.h"
#include "planning/table_view.h"

namespace zelvane {

template <class Action>
struct BestAction {
    double value;
    std::int32_t label;
    Action action;
};

// Every state's number of actions when the view's compiler knows it, else 0.
template <class View>
constexpr std::int32_t known_actions_per_state() {
    if constexpr (requires { View::actions_per_state; }) {
        return View::actions_per_state;
    } else {
        return 0;
    }
}

// The running best of the actions [first, end) by selects: each strictly greater
// value replaces it.
template <class View>
std::pair<double, typename View::Action> best_by_selects(const View& view,
                                                         typename View::Action first,
                                                         typename View::Action end,
                                                         const double* values, double gamma) {
    if constexpr (known_actions_per_state<View>() > 0) {
        // The same end, in a form whose distance from first the compiler sees.
        end = first + known_actions_per_state<View>();
    }
    double best = -std::numeric_limits<double>::infinity();
    typename View::Action chosen = view.no_action();
    for (auto action = first; action != end; ++action) {
        const double q = view.action_value(action, values, gamma);
        const bool greater = q > best;
        best = greater ? q : best;
        chosen = greater ? action : chosen;
    }
    return {best, chosen};
}

// The best of a state's actions; -inf, label 0 and no_action() when none is greater
// than -inf.
template <class View>
BestAction<typename View::Action> best_action(const View& view, std::size_t state,
                                              const double* values, double gamma) {
    using Action = typename View::Action;
    Action action = view.first_action(state);
    const Action end = view.end_action(state);
    if constexpr (View::choice == Choice::branch) {
        BestAction<Action> best{-std::numeric_limits<double>::infinity(), 0, view.no_action()};
        // The label read inside the branch also keeps the compiler from turning the
        // branch into selects.
        const auto consider = [&](double q, Action candidate) {
            if (q > best.value) {
                best = {q, view.label(candidate), candidate};
            }
        };
        if constexpr (View::sums_side_by_side) {
            for (; end - action >= 4; action += 4) {
                const auto four = view.template side_by_side<4>(action, values, gamma);
                for (Action offset = 0; offset < 4; ++offset) {
                    consider(four[static_cast<std::size_t>(offset)], action + offset);
                }
            }
            for (; end - action >= 2; action += 2) {
                const auto two = view.template side_by_side<2>(action, values, gamma);
                consider(two[0], action);
                consider(two[1], action + 1);
            }
        }
        for (; action != end; ++action) {
            consider(view.action_value(action, values, gamma), action);
        }
        return best;
    } else {
        const auto [best, chosen] = best_by_selects(view, action, end, values, gamma);
        return {best, chosen == view.no_action() ? 0 : view.label(chosen), chosen};
    }
}

// One sweep over the states in order. Reading and writing the same vector makes it
// an in-place (Gauss-Seidel) sweep; a state's own value is replaced only after all
// its actions have read it. keep(state, action) then sees the best action.
template <class View, class Keep>
void bellman_sweep(const View& view, StateRange states, double gamma, const double* read,
                   double* write, std::int32_t* labels, Keep&& keep) {
    for (std::size_t state = states.first; state < states.end; ++state) {
        const auto best = best_action(view, state, read, gamma);
        write[state] = best.value;
        labels[state] = best.label;
        keep(state, best.action);
    }
}

template <class View>
void bellman_sweep(const View& view, StateRange states, double gamma, const double* read,
                   double* write, std::int32_t* labels) {
    bellman_sweep(view, states, gamma, read, write, labels,
                  [](std::size_t, typename View::Action) {});
}

// A view of a copy grouped by length whose action values a sweep has computed
// beforehand: best_action reads them instead of summing the rows.
template <class View>
class ComputedActionValues : public LayeredView<View> {
public:
    using typename LayeredView<View>::Action;

    ComputedActionValues(const View& view, const double* action_values)
        : LayeredView<View>(view), action_values_(action_values) {}

    Action first_action(std::size_t state) const { return this->view_.first_action(state); }
    Action end_action(std::size_t state) const { return this->view_.end_action(state); }
    double action_value(Action action, const double*, double) const {
        return action_values_[action];
    }

private:
    const double* action_values_;
};

// Room for the action values that jacobi_sweep and greedy_sweep compute first over a
// copy grouped by length (one per action of the model); other views need none.
template <class View>
std::vector<double> action_value_room(const View& view) {
    if constexpr (View::groups_by_length) {
        return std::vector<double>(view.action_count());
    } else {
        return {};
    }
}

// Calls sweep(scored) with the view that a Jacobi sweep of some states scores their
// actions with. Over a copy grouped by length, the value of each of their actions
// comes first, into action_values (one entry per action of the model), and scored
// reads them; other views score their own actions. The values read are those of the
// sweep before either way.
template <class View, class Sweep>
void with_scored_view(const View& view, StateRange states, double gamma, const double* read,
                      double* action_values, Sweep&& sweep) {
    if constexpr (View::groups_by_length) {
        view.action_values(view.first_action(states.first), view.first_action(states.end), read,
                           gamma, action_values);
        sweep(ComputedActionValues<View>(view, action_values));
    } else {
        (void)action_values;
        sweep(view);
    }
}

// One Jacobi sweep of some states from read into write.
template <class View>
void jacobi_sweep(const View& view, StateRange states, double gamma, const double* read,
                  double* write, std::int32_t* labels, double* action_values) {
    with_scored_view(view, states, gamma, read, action_values, [&](const auto& scored) {
        bellman_sweep(scored, states, gamma, read, write, labels);
    });
}

// What greedy sweeps of a view keep beside the values and labels: each state's chosen
// action, and the room for the action values that a copy grouped by length computes
// first.
template <class View>
struct GreedyChoices {
    GreedyChoices(const View& view, std::size_t states)
        : actions(states), action_values(action_value_room(view)) {}

    std::vector<typename View::Action> actions;
    std::vector<double> action_values;
};

// The action a greedy sweep keeps for a state: the best one, or where none is greater
// than -inf, the state's first (no_action() for a state without actions).
template <class View>
typename View::Action chosen_action(const View& view, std::size_t state,
                                    typename View::Action best) {
    const auto first = view.first_action(state);
    return best != view.no_action()          ? best
           : first != view.end_action(state) ? first
                                             : view.no_action();
}

// A Jacobi sweep of some states, as jacobi_sweep computes it, that also keeps each
// state's chosen action in choices.actions.
template <class View>
void greedy_sweep(const View& view, StateRange states, double gamma, const double* read,
                  double* write, std::int32_t* labels, GreedyChoices<View>& choices) {
    typename View::Action* actions = choices.actions.data();
    const auto sweep = [&](const auto& scored) {
        const auto keep = [&](std::size_t state, typename View::Action best) {
            actions[state] = chosen_action(scored, state, best);
        };
        bellman_sweep(scored, states, gamma, read, write, labels, keep);
    };
    with_scored_view(view, states, gamma, read, choices.action_values.data(), sweep);
}

// The position of a state's action in the state's list: 0 for no_action().
template <class View>
std::int32_t position_of(const View& view, std::size_t state, typename View::Action action) {
    return action == view.no_action()
               ? 0
               : static_cast<std::int32_t>(action - view.first_action(state));
}

// A hint that the cells at address will be read soon; no effect on results.
inline void prefetch(const void* address) {
#if defined(__GNUC__)
    __builtin_prefetch(address);
#else
    (void)address;
#endif
}

// Policy evaluation over the table reads one range per state, scattered over the
// table, and the values of its next states, scattered over the value vector. On a
// table beyond the cache each state would wait for both in turn. Fetching the rows
// of the range 2 * ahead states on, and the values that the first rows of the range
// `ahead` states on need, overlaps those waits. Reading a next state of that later
// range is safe: the checks cover every range of the policy.
struct PolicyPrefetch {
    static constexpr std::size_t ahead = 16;
    static constexpr std::int64_t value_rows = 4;  // per range
    static constexpr RowAddress row_lines = 3;     // 64-byte lines of table per range
};

template <class Rows>
void prefetch_policy_reads(const Rows& rows, const std::vector<const RowRange*>& policy,
                           std::size_t state, const double* values) {
    const std::size_t rows_state = state + 2 * PolicyPrefetch::ahead;
    if (rows_state < policy.size()) {
        const RowAddress first = rows.row(policy[rows_state]->first);
        for (RowAddress line = 0; line < PolicyPrefetch::row_lines; ++line) {
            prefetch(reinterpret_cast<const void*>(first + 64 * line));
        }
    }
    const std::size_t values_state = state + PolicyPrefetch::ahead;
    if (values_state < policy.size()) {
        const auto [first, end] = *policy[values_state];
        const std::int64_t last =
            std::min<std::int64_t>(std::int64_t{first} + PolicyPrefetch::value_rows, end);
        for (std::int64_t index = first; index < last; ++index) {
            const auto next =
                static_cast<std::int64_t>(rows.cell(rows.row(index), next_state_column));
            prefetch(values + next);
        }
    }
}

// One in-place sweep of policy evaluation: each state's value becomes the value of
// its policy's action.
template <class View>
void evaluation_sweep(const View& view, const std::vector<typename View::Action>& policy,
                      double* values, double gamma) {
    for (std::size_t state = 0; state < policy.size(); ++state) {
        if constexpr (requires { view.rows(); } && View::choice == Choice::select) {
            prefetch_policy_reads(view.rows(), policy, state, values);
        }
        values[state] = view.action_value(policy[state], values, gamma);
    }
}

}  // namespace zelvane
