/*
 * Runs the planners over a model that was checked when it was prepared, so that a call checks only
 * its own arguments. The starting values move into working storage, and with_view is handed a
 * generic lambda, compiled for each type of view, that runs the sweeps over the table in place or
 * over a compact copy. Results leave the lambda through captured variables, and the planners strip
 * the zero slot from the values before returning them. The search for labels sweeps nothing and
 * reads the table directly.
 */
#include "planning/prepared/prepared_planners.h"

#include <type_traits>
#include <utility>

#include "model/model_checks.h"
#include "planning/model_views.h"
#include "planning/planning_checks.h"
#include "planning/policy_sweeps.h"
#include "planning/prepared/policy_view.h"
#include "planning/value_sweeps.h"
#include "planning/working_values.h"

namespace zelvane {

template <SweepOrder order>
PlannedResult value_iteration(Sweeps<order> sweep_order, const PreparedModel& model,
                              PlannerCall call, const SweepParts& parts, RunWatch& watch) {
    // The check reads call.v_init, so it has to come before the next line gives that vector away;
    // from there on call serves for its settings.
    check_value_count(call.v_init, call.n_states);
    SweptValues swept(std::move(call.v_init));
    SweepsDone done{};
    model.with_view(sweep_order, call.gamma, call.max_iter, [&](const auto& view) {
        done = sweep_until_stopped(sweep_order, view, call, swept, parts, watch);
    });
    return {{release_without_zero_slot(swept.values), std::move(swept.labels), done.sweeps},
            done.last_change};
}

// The header declares these instantiations extern, so the code for both orders is emitted here; a
// further order would need its own line in both places.
template PlannedResult value_iteration(Sweeps<SweepOrder::jacobi>, const PreparedModel&,
                                       PlannerCall, const SweepParts&, RunWatch&);
template PlannedResult value_iteration(Sweeps<SweepOrder::in_place>, const PreparedModel&,
                                       PlannerCall, const SweepParts&, RunWatch&);

PlannedResult policy_iteration(const PreparedModel& model, PlannerCall call,
                               std::vector<std::int32_t> policy_init, RunWatch& watch) {
    check_policy_lengths(call.n_states, call.v_init, policy_init);
    IteratedPolicy iterated(std::move(call.v_init), std::move(policy_init));
    SweepsDone done{};
    // Shared by both branches below, so that the choice of view changes where the rows are read
    // and nothing else. With 3 states and 5 values, slot 3 holds one of the caller's values, and a
    // padding row that reads it would add a term that is not zero.
    const auto iterate = [&](const auto& view) {
        done = iterate_policy(view, call, iterated, watch);
    };
    // A copy's padding rows read the value just past the states, the zero slot only
    // when the values are one per state: more values than states, as the module's call
    // takes them, are swept over the table in place.
    if (iterated.value_count() > static_cast<std::size_t>(call.n_states)) {
        with_table_view(model.table(), model.index(), iterate);
    } else {
        // As pi_cpp plans: max_iter iterations of up to max_iter evaluation sweeps each.
        model.with_view(in_place_sweeps, call.gamma, call.max_iter, iterate);
    }
    return {
        {release_without_zero_slot(iterated.values), std::move(iterated.policy_idx), done.sweeps},
        done.last_change};
}

template <SweepOrder order>
PlannedResult evaluate_policy(Sweeps<order> sweep_order, const PreparedModel& model,
                              PlannerCall call, const std::vector<std::int32_t>& positions,
                              const SweepParts& parts, RunWatch& watch) {
    const auto states = static_cast<std::size_t>(call.n_states);
    check_value_count(call.v_init, call.n_states);
    check_policy_covers(positions.size(), call.n_states);
    // Must precede the sweeps, since the lambda adds each position to a state's first action
    // without a test: a state with 3 actions takes positions 0 to 2, and 3 would already name
    // something past its actions. The length check before it ensures an entry for each state.
    check_positions(call.index, states, positions, "actions");
    SweptValues swept(std::move(call.v_init));
    SweepsDone done{};
    model.with_view(sweep_order, call.gamma, call.max_iter, [&](const auto& view) {
        using View = std::decay_t<decltype(view)>;
        // An action's type belongs to the view (the table view's is a pointer to a RowRange), so
        // the policy can be laid out only here, once the view is chosen. The vector outlives the
        // sweeps that read it through policy.data().
        std::vector<typename View::Action> policy(states);
        for (std::size_t state = 0; state < states; ++state) {
            policy[state] = view.first_action(state) + positions[state];
        }
        done = sweep_until_stopped(sweep_order, PolicyView<View>(view, policy.data()), call, swept,
                                   parts, watch);
    });
    return {{release_without_zero_slot(swept.values), std::move(swept.labels), done.sweeps},
            done.last_change};
}

template PlannedResult evaluate_policy(Sweeps<SweepOrder::jacobi>, const PreparedModel&,
                                       PlannerCall, const std::vector<std::int32_t>&,
                                       const SweepParts&, RunWatch&);
template PlannedResult evaluate_policy(Sweeps<SweepOrder::in_place>, const PreparedModel&,
                                       PlannerCall, const std::vector<std::int32_t>&,
                                       const SweepParts&, RunWatch&);

std::vector<double> action_values(const PreparedModel& model, std::vector<double> values,
                                  double gamma) {
    const auto states = static_cast<std::size_t>(model.n_states());
    check_one_per_state("values", values.size(), model.n_states());
    // The length is checked first because this adds a slot. A copy's padding rows read the value
    // just past the last state, so the slot has to be there before values.data() is passed to the
    // view.
    values = with_zero_slot(std::move(values));
    std::vector<double> q;
    model.with_view(jacobi_sweeps, gamma, /*sweeps=*/1, [&](const auto& view) {
        for (std::size_t state = 0; state < states; ++state) {
            // A state without actions adds nothing to q: states with 2, 0 and 3 actions give 5
            // entries, the third state's beginning at q[2].
            for (auto action = view.first_action(state); action != view.end_action(state);
                 ++action) {
                q.push_back(view.action_value(action, values.data(), gamma));
            }
        }
    });
    return q;
}

std::vector<std::int64_t> positions_of_labels(const PreparedModel& model,
                                              const std::vector<std::int64_t>& labels) {
    const auto states = static_cast<std::size_t>(model.n_states());
    check_one_per_state("labels", labels.size(), model.n_states());
    std::vector<std::int64_t> positions(states, -1);
    // Going to the table view directly plans no sweeps, so a lookup neither makes a copy nor
    // counts towards one.
    with_table_view(model.table(), model.index(), [&](const auto& view) {
        for (std::size_t state = 0; state < states; ++state) {
            std::int64_t position = 0;
            for (auto action = view.first_action(state); action != view.end_action(state);
                 ++action, ++position) {
                // The table's label has 32 bits and is widened for the comparison, so a wanted
                // label of 2^32 matches nothing and leaves -1 instead of wrapping round to 0.
                if (view.label(action) == labels[state]) {
                    positions[state] = position;
                    break;
                }
            }
        }
    });
    return positions;
}

}  // namespace zelvane
