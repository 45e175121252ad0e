/*
 * Finds the gain and the relative values by alternating two passes over the states, each split
 * into parts. The first backs up relative into swept and notes each part's extremes of change; the
 * second writes swept, less the reference state's value, back into relative. The passes must not
 * overlap, as the second overwrites what the first reads. The calling thread merges the extremes
 * between them and tests the span afterwards.
 */
#include "planning/prepared/relative_value_iteration.h"

#include <format>
#include <limits>
#include <stdexcept>
#include <utility>

#include "planning/bellman_sweep.h"
#include "planning/working_values.h"

namespace zelvane {
namespace {

struct Extremes {
    double least = std::numeric_limits<double>::infinity();
    double largest = -std::numeric_limits<double>::infinity();

    // Another run of terms after these, as one scan in order would take them.
    void take(double term) {
        if (term < least) {
            least = term;
        }
        // Not an else: the first finite term has to replace both infinities.
        if (term > largest) {
            largest = term;
        }
    }
    void take(const Extremes& later) {
        if (later.least < least) {
            least = later.least;
        }
        if (later.largest > largest) {
            largest = later.largest;
        }
    }
};

}  // namespace

AverageReward relative_value_iteration(const PreparedModel& model, double theta,
                                       std::int32_t max_iter, std::int32_t reference_state,
                                       const SweepParts& parts, RunWatch& watch) {
    const auto states = static_cast<std::size_t>(model.n_states());
    if (reference_state < 0 || static_cast<std::size_t>(reference_state) >= states) {
        throw std::invalid_argument(
            std::format("reference_state = {} is not a state in [0, {})", reference_state, states));
    }
    const auto reference = static_cast<std::size_t>(reference_state);
    constexpr double gamma = 1.0;
    std::vector<double> relative = with_zero_slot(std::vector<double>(states, 0.0));
    std::vector<double> swept(states + 1, 0.0);
    AverageReward result{
        0.0, 0.0, {}, std::vector<std::int32_t>(states), std::vector<std::int32_t>(states), 0};
    model.with_view(jacobi_sweeps, gamma, max_iter, [&](const auto& view) {
        GreedyChoices choices(view, states);
        std::vector<Extremes> part_extremes(parts.count());
        for (std::int32_t iterations = 1;; ++iterations) {
            parts.run([&](std::size_t part, StateRange range) {
                greedy_sweep(view, range, gamma, relative.data(), swept.data(),
                             result.labels.data(), choices);
                Extremes extremes;
                for (std::size_t state = range.first; state < range.end; ++state) {
                    extremes.take(swept[state] - relative[state]);
                }
                // Each part gathers in a local and stores once into its own slot, so threads never
                // update a shared extreme. Merging the slots in part order then gives what one
                // scan would.
                part_extremes[part] = extremes;
            });
            Extremes change;
            for (const Extremes& part : part_extremes) {
                change.take(part);
            }
            // Taken once, before relative changes: new values of 5 at the reference and 8
            // elsewhere become 0 and 3.
            const double shift = swept[reference];
            parts.run([&](std::size_t, StateRange range) {
                for (std::size_t state = range.first; state < range.end; ++state) {
                    relative[state] = swept[state] - shift;
                }
            });
            const double span = change.largest - change.least;
            watch.after_sweep(iterations, span);
            // Tested after the sweep, so one sweep runs even for max_iter = 0. By now relative is
            // already shifted, so the bias belongs to the same sweep as the gain: changes from 1.0
            // to 1.5 give gain 1.25 and span 0.5.
            if (iterations >= max_iter || theta > span) {
                result.gain = (change.largest + change.least) / 2.0;
                result.span = span;
                result.n_iter = iterations;
                for (std::size_t state = 0; state < states; ++state) {
                    // The choices are the view's own actions, so they are turned into positions
                    // while the view still exists.
                    result.actions[state] = position_of(view, state, choices.actions[state]);
                }
                return;
            }
        }
    });
    result.bias = release_without_zero_slot(relative);
    return result;
}

}  // namespace zelvane
