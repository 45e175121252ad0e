// When a planned copy pays for itself. Making it costs a walk that learns the rows,
// a second walk that writes them and the memory they go to: measured as whole vi_cpp
// calls with the copy beside the same calls reading the table in place, at max_iter 1
// to 32, on an AMD EPYC (Zen 5), 7 to 12.5 ns a row more than the checks alone for a
// coded copy, 3 to 8 for the others. Each sweep over the copy then saves 0.3 to 0.45 ns
// a row on a table in the cache, 0.8 to 2.2 beyond it. Below are the sweeps from which
// the copy measured no slower, by loop, over two runs (the second on a busier
// machine): about the most of the models of that loop.
//   fixed_length: coded gridworlds, FrozenLake and Taxi in the cache 14 to 40 (most
//     near 1.0x from 32 on), gridworlds and forest beyond it 5 to 9.7;
//   by_length: random models in the cache 8.1 to 13.9, beyond it 2.8 to 6.0;
//   side_by_side: car rental, beyond the cache, 5.7 and 5.8.
// Loops not measured (side_by_side in the cache, one_by_one) take the most of the
// others, and so do formats, whose differences these figures do not show.
#pragma once

#include <cstdint>

#include "planning/compact/layout_plan.h"

namespace zelvane {

struct SweepsToPay {
    std::int32_t in_cache;
    std::int32_t beyond_cache;
};

constexpr SweepsToPay sweeps_to_pay(ActionLoop loop) {
    switch (loop) {
        case ActionLoop::by_length:
            return {14, 6};
        case ActionLoop::side_by_side:
            return {32, 6};
        case ActionLoop::fixed_length:
        case ActionLoop::one_by_one:
            break;
    }
    return {32, 10};
}

inline bool copy_pays(ActionLoop loop, bool table_beyond_cache, std::int32_t sweeps) {
    const SweepsToPay pay = sweeps_to_pay(loop);
    return sweeps >= (table_beyond_cache ? pay.beyond_cache : pay.in_cache);
}

// Whether a copy in any loop may pay: below, not even the index's shape is learned.
inline bool some_copy_pays(bool table_beyond_cache, std::int32_t sweeps) {
    for (const ActionLoop loop : {ActionLoop::fixed_length, ActionLoop::side_by_side,
                                  ActionLoop::by_length, ActionLoop::one_by_one}) {
        if (copy_pays(loop, table_beyond_cache, sweeps)) {
            return true;
        }
    }
    return false;
}

}  // namespace zelvane
