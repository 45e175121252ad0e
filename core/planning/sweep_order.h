// How a solver's sweeps read the values: only those of the sweep before (Jacobi), or
// those they have just written too (Gauss-Seidel, and policy iteration's).
#pragma once

#include <type_traits>

namespace zelvane {

enum class SweepOrder { jacobi, in_place };

// A sweep order known to the compiler, passed as an argument.
template <SweepOrder order>
using Sweeps = std::integral_constant<SweepOrder, order>;
inline constexpr Sweeps<SweepOrder::jacobi> jacobi_sweeps{};
inline constexpr Sweeps<SweepOrder::in_place> in_place_sweeps{};

}  // namespace zelvane
