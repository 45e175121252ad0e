// What a view laid over a model's view keeps of it: the action type, the choice of
// loop, the labels and the mark of no action. The layer itself supplies the actions
// of each state and their values, and sums no actions side by side.
#pragma once

#include <cstdint>

#include "planning/table_view.h"

namespace zelvane {

template <class View>
class LayeredView {
public:
    using Action = typename View::Action;
    static constexpr Choice choice = View::choice;
    static constexpr bool sums_side_by_side = false;
    static constexpr bool groups_by_length = false;

    Action no_action() const { return view_.no_action(); }
    std::int32_t label(Action action) const { return view_.label(action); }

protected:
    explicit LayeredView(const View& view) : view_(view) {}

    const View& view_;
};

}  // namespace zelvane
