// The stopping test of every planning loop, sweeps and iterations alike: stop after
// the count reaches max_iter, or once the distance falls strictly below theta. A NaN
// distance, or a theta <= 0 or NaN, never stops a loop early.
#pragma once

#include <cstdint>

namespace zelvane {

inline bool stops(std::int32_t count, std::int32_t max_iter, double theta, double distance) {
    return count >= max_iter || theta > distance;
}

}  // namespace zelvane
