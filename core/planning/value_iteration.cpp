#include <algorithm>
#include <format>
#include <stdexcept>
#include <type_traits>
#include <utility>

#include "planning/bellman_sweep.h"
#include "planning/checked_model_views.h"
#include "planning/planners_with_copy.h"
#include "planning/planning.h"
#include "planning/stopping.h"
#include "planning/working_values.h"

namespace zelvane {
namespace {

void check_value_count(const std::vector<double>& v_init, std::int32_t n_states) {
    if (v_init.size() != static_cast<std::size_t>(n_states)) {
        throw std::invalid_argument(
            std::format("v_init has {} entries; value iteration needs one per state, n_states = {}",
                        v_init.size(), n_states));
    }
}

}  // namespace

template <SweepOrder order>
SolverResult value_iteration(Sweeps<order> sweep_order, PlannerCall call, const CopyChoice& copy) {
    const std::size_t states = state_vector_length(call.n_states);
    check_value_count(call.v_init, call.n_states);
    std::vector<double> before = with_zero_slot(std::move(call.v_init));
    std::vector<double> values =
        order == SweepOrder::in_place ? before : std::vector<double>(states + 1, 0.0);
    std::vector<std::int32_t> labels(states, 0);
    std::int32_t sweeps = 0;
    const auto sweep_until_stopped = [&](const auto& view) {
        std::vector<double> action_values;
        if constexpr (std::decay_t<decltype(view)>::groups_by_length) {
            action_values.resize(view.action_count());
        }
        while (true) {
            ++sweeps;
            // A Jacobi sweep reads the values of the sweep before; an in-place one, its own.
            if constexpr (order == SweepOrder::jacobi) {
                jacobi_sweep(view, states, call.gamma, before.data(), values.data(), labels.data(),
                             action_values.data());
            } else {
                bellman_sweep(view, states, call.gamma, values.data(), values.data(),
                              labels.data());
            }
            if (stops(sweeps, call, values, before)) {
                return;
            }
            // A Jacobi sweep writes every value anew, so the two vectors can trade
            // places; an in-place one starts from the values.
            if constexpr (order == SweepOrder::jacobi) {
                std::swap(values, before);
            } else {
                std::ranges::copy(values, before.begin());
            }
        }
    };
    check_and_copy_model(sweep_order, call, states, copy, sweep_until_stopped);
    return {release_without_zero_slot(values), std::move(labels), sweeps};
}

template SolverResult value_iteration(Sweeps<SweepOrder::jacobi>, PlannerCall, const CopyChoice&);
template SolverResult value_iteration(Sweeps<SweepOrder::in_place>, PlannerCall, const CopyChoice&);

SolverResult value_iteration_jacobi(PlannerCall call) {
    const CopyChoice copy{.copy_wanted = true, .forced = {}, .sweeps = call.max_iter};
    return value_iteration(jacobi_sweeps, std::move(call), copy);
}

SolverResult value_iteration_gauss_seidel(PlannerCall call) {
    const CopyChoice copy{.copy_wanted = true, .forced = {}, .sweeps = call.max_iter};
    return value_iteration(in_place_sweeps, std::move(call), copy);
}

}  // namespace zelvane
