// The view of a policy over a model's view: each state has one action, the policy's,
// or none where the policy holds no_action(). Sweeps over it are the sweeps of value
// iteration over an index cut down to the policy's actions, with the same bits: a
// state whose action is worth -inf or NaN gets -inf and label 0.
#pragma once

#include <cstddef>

#include "planning/layered_view.h"

namespace zelvane {

template <class View>
class PolicyView : public LayeredView<View> {
public:
    using typename LayeredView<View>::Action;

    // policy: one action of view per state, alive as long as this view.
    PolicyView(const View& view, const Action* policy) : LayeredView<View>(view), policy_(policy) {}

    Action first_action(std::size_t state) const { return policy_[state]; }
    Action end_action(std::size_t state) const {
        return policy_[state] == this->no_action() ? policy_[state] : policy_[state] + 1;
    }
    double action_value(Action action, const double* values, double gamma) const {
        return this->view_.action_value(action, values, gamma);
    }

private:
    const Action* policy_;
};

}  // namespace zelvane
