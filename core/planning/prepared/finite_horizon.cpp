/*
 * Fills a plan backward, from the terminal values at the end of the horizon to stage 0. Each stage
 * is one greedy sweep, split into state ranges, that reads the later stage's values from a working
 * vector and writes straight into the plan's rows. The working vector is refreshed between stages,
 * so the stages must run one after another.
 */
#include "planning/prepared/finite_horizon.h"

#include <algorithm>
#include <format>
#include <limits>
#include <stdexcept>
#include <utility>

#include "model/model_checks.h"
#include "planning/bellman_sweep.h"
#include "planning/working_values.h"

namespace zelvane {

StagePlan finite_horizon(const PreparedModel& model, double gamma,
                         std::vector<double> terminal_values, std::int32_t horizon,
                         const SweepParts& parts, RunWatch& watch) {
    const auto states = static_cast<std::size_t>(model.n_states());
    if (horizon < 0) {
        throw std::invalid_argument(std::format("horizon = {} is negative", horizon));
    }
    check_one_per_state("terminal_values", terminal_values.size(), model.n_states());
    const auto stages = static_cast<std::size_t>(horizon);
    StagePlan plan{LargeVector<double>((stages + 1) * states),
                   LargeVector<std::int32_t>(stages * states),
                   LargeVector<std::int32_t>(stages * states)};
    // This copy has to precede the move of terminal_values below. With horizon 3 and 4 states,
    // values holds 16 entries and the terminal ones start at 12.
    std::ranges::copy(terminal_values,
                      plan.values.begin() + static_cast<std::ptrdiff_t>(stages * states));
    // The values a stage reads, with the zero slot that a padded copy's rows read.
    std::vector<double> later = with_zero_slot(std::move(terminal_values));
    model.with_view(jacobi_sweeps, gamma, horizon, [&](const auto& view) {
        GreedyChoices choices(view, states);
        // The test decrements, so the body sees stages - 1 down to 0; a horizon of 0 leaves just
        // the terminal values.
        for (std::size_t stage = stages; stage-- > 0;) {
            double* values = plan.values.data() + stage * states;
            std::int32_t* labels = plan.labels.data() + stage * states;
            std::int32_t* actions = plan.actions.data() + stage * states;
            parts.run([&](std::size_t, StateRange range) {
                greedy_sweep(view, range, gamma, later.data(), values, labels, choices);
                for (std::size_t state = range.first; state < range.end; ++state) {
                    actions[state] = position_of(view, state, choices.actions[state]);
                }
            });
            // Waits until all ranges are done, because they read later during the sweep. It
            // overwrites one entry per state and leaves the zero slot behind them alone.
            std::copy(values, values + states, later.begin());
            watch.after_sweep(static_cast<std::int32_t>(stages - stage),
                              std::numeric_limits<double>::quiet_NaN());
        }
    });
    return plan;
}

}  // namespace zelvane
