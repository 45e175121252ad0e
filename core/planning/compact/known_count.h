// Turns a count read at run time into one the compiler knows, for the kernels whose
// loops it then unrolls.
#pragma once

#include <cstdint>

namespace zelvane {

// Calls known.template operator()<count>() when count lies in [least, most], with
// count known to the compiler, else otherwise().
template <std::int32_t least, std::int32_t most, class Known, class Otherwise>
decltype(auto) with_known_count(std::int32_t count, Known&& known, Otherwise&& otherwise) {
    if constexpr (least > most) {
        (void)count;
        (void)known;
        return otherwise();
    } else {
        if (count == least) {
            return known.template operator()<least>();
        }
        return with_known_count<least + 1, most>(count, known, otherwise);
    }
}

}  // namespace zelvane
