// The shape of a fixed_length copy that its sweeps may know at compile time: the row
// count of every action and, when every state has the same number of actions, that
// number. A loop whose counts the compiler knows is unrolled and reads no bounds from
// memory, and a state's best action is a fixed chain of selects.
// Only the shapes of the models solved most are compiled (gridworlds and FrozenLake
// with 4 actions, Taxi with 6, forest management with 2); the others run the loops
// whose counts are read at run time.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>

#include "planning/compact/compact_model.h"
#include "planning/compact/known_count.h"

namespace zelvane {

// 0 stands for a count read at run time.
struct RowShape {
    std::int32_t row_length = 0;
    std::int32_t actions = 0;

    bool operator==(const RowShape&) const = default;
};

inline constexpr std::int32_t longest_shaped_row = 8;
inline constexpr std::int32_t shaped_action_counts[] = {2, 4, 6};

// The number of actions of every state, or 0 when they differ or there are no states.
inline std::int32_t common_action_count(const CompactModel& model) {
    const std::size_t states = model.first_action.size() - 1;
    if (states == 0) {
        return 0;
    }
    const std::int32_t count = model.first_action[1] - model.first_action[0];
    for (std::size_t state = 0; state < states; ++state) {
        if (model.first_action[state + 1] - model.first_action[state] != count) {
            return 0;
        }
    }
    return count;
}

// The shape that the sweeps over the copy are compiled for: {0, 0} for every loop but
// fixed_length, and for rows longer than longest_shaped_row.
inline RowShape kernel_shape(const CompactModel& model) {
    if (model.layout.loop != ActionLoop::fixed_length || model.row_length < 1 ||
        model.row_length > longest_shaped_row) {
        return {};
    }
    const std::int32_t actions = common_action_count(model);
    const bool shaped =
        std::ranges::find(shaped_action_counts, actions) != std::end(shaped_action_counts);
    return {model.row_length, shaped ? actions : 0};
}

namespace row_shape_detail {

template <std::int32_t actions, class F>
decltype(auto) with_row_length(std::int32_t row_length, F& f) {
    const auto shaped = [&]<std::int32_t length>() -> decltype(auto) {
        return f.template operator()<RowShape{length, actions}>();
    };
    // kernel_shape gives no longer rows, so the longest needs no test.
    return with_known_count<1, longest_shaped_row - 1>(row_length, shaped, [&]() -> decltype(auto) {
        return shaped.template operator()<longest_shaped_row>();
    });
}

}  // namespace row_shape_detail

// Calls f.template operator()<shape>() with a shape that kernel_shape returns, known
// to the compiler.
template <class F>
decltype(auto) with_row_shape(RowShape shape, F&& f) {
    using row_shape_detail::with_row_length;
    if (shape.row_length == 0) {
        return f.template operator()<RowShape{}>();
    }
    switch (shape.actions) {
        case 2:
            return with_row_length<2>(shape.row_length, f);
        case 4:
            return with_row_length<4>(shape.row_length, f);
        case 6:
            return with_row_length<6>(shape.row_length, f);
        default:
            break;
    }
    return with_row_length<0>(shape.row_length, f);
}

}  // namespace zelvane
