// The view of a policy over a model's view: each state has one action, the policy's,
// or none where the policy holds no_action(). Sweeps over it are the sweeps of value
// iteration over an index cut down to the policy's actions, with the same bits: a
// state whose action is worth -inf or NaN gets -inf and label 0.
#pragma once

#include <cstddef>
#include <cstdint>

#include "planning/table_view.h"

namespace zelvane {

template <class View>
class PolicyView {
public:
    using Action = typename View::Action;
    static constexpr Choice choice = View::choice;
    static constexpr bool sums_side_by_side = false;
    static constexpr bool groups_by_length = false;

    // policy: one action of view per state, alive as long as this view.
    PolicyView(const View& view, const Action* policy) : view_(view), policy_(policy) {}

    Action first_action(std::size_t state) const { return policy_[state]; }
    Action end_action(std::size_t state) const {
        return policy_[state] == view_.no_action() ? policy_[state] : policy_[state] + 1;
    }
    Action no_action() const { return view_.no_action(); }
    std::int32_t label(Action action) const { return view_.label(action); }
    double action_value(Action action, const double* values, double gamma) const {
        return view_.action_value(action, values, gamma);
    }

private:
    const View& view_;
    const Action* policy_;
};

}  // namespace zelvane
