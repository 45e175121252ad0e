/*
 * Writes out known planning problems as transition rows: the builders walk the states in order,
 * then the actions of a state, and add a row for each outcome of an action. A state is a single
 * number, packed from its parts where it has several, and packing and unpacking have to mirror
 * each other. Each builder ends with finish(), which must come after the last row since it indexes
 * only what is there. The car rental first works out each location's day as matrices and then
 * multiplies their entries.
 */
#include <algorithm>
#include <array>
#include <cstdlib>
#include <string>
#include <vector>

#include "models.h"

namespace zelvane::golden {

namespace {

// Only 'H' and 'G' are tested for; 'S' and 'F' behave alike, and the start is state 0 by its place
// in the corner.
constexpr const char* frozenlake_map[] = {"SFFFFFFF", "FFFFFFFF", "FFFHFFFF", "FFFFFHFF",
                                          "FFFHFFFF", "FHHFFFHF", "FHFFHFHF", "FFFHFFFG"};

}  // namespace

Model frozenlake(bool restarts) {
    constexpr int side = 8;
    Model model{restarts ? "frozenlake_8x8_restarts" : "frozenlake_8x8", {}, side * side, {}};
    // Actions 0 to 3: left, down, right, up.
    const auto move = [](int row, int column, int action) {
        switch (action) {
            case 0:
                column = std::max(column - 1, 0);
                break;
            case 1:
                row = std::min(row + 1, side - 1);
                break;
            case 2:
                column = std::min(column + 1, side - 1);
                break;
            default:
                row = std::max(row - 1, 0);
                break;
        }
        return std::array<int, 2>{row, column};
    };
    for (int row = 0; row < side; ++row) {
        for (int column = 0; column < side; ++column) {
            const double state = row * side + column;
            const char cell = frozenlake_map[row][column];
            for (int action = 0; action < 4; ++action) {
                if (cell == 'H' || cell == 'G') {
                    // One certain row for each of the four actions, so these states have as many
                    // actions as the others. The 0.0 is the start state.
                    model.add_row(state, action, restarts ? 0.0 : state, 1.0, 0.0);
                    continue;
                }
                // The neighbours in the action order are the two sides: left (0) gives up (3),
                // left (0) and down (1). Outcomes that meet in one cell stay separate rows: left
                // from state 0 leads to 0, 0 and 8, a third each.
                for (const int direction : {(action + 3) % 4, action, (action + 1) % 4}) {
                    const auto [to_row, to_column] = move(row, column, direction);
                    // Depends on the cell entered, not on the action. The goal's own rows never
                    // get here, so the 1 is earned on entry alone.
                    const double reward = frozenlake_map[to_row][to_column] == 'G' ? 1.0 : 0.0;
                    model.add_row(state, action, to_row * side + to_column, 1.0 / 3.0, reward);
                }
            }
        }
    }
    model.finish();
    return model;
}

Model taxi() {
    // The walls: a move east from column c of a row passes when the map shows ':'
    // at 2 * c + 2 of that row, a move west at 2 * c.
    constexpr const char* map[] = {"|R: | : :G|", "| : | : : |", "| : : : : |", "| | : | : |",
                                   "|Y| : |B: |"};
    // The position in this list is the number of a stop, used both for a waiting passenger and for
    // the destination.
    constexpr std::array<std::array<int, 2>, 4> stops = {{{0, 0}, {0, 4}, {4, 0}, {4, 3}}};
    Model model{"taxi", {}, 500, {}};
    const auto encode = [](int row, int column, int passenger, int destination) {
        // Mixed radix with 5, 5, 5 and 4 values: the largest state is ((4 * 5 + 4) * 5 + 4) * 4 +
        // 3 = 499, which fits the 500 states exactly.
        return ((row * 5 + column) * 5 + passenger) * 4 + destination;
    };
    for (int row = 0; row < 5; ++row) {
        for (int column = 0; column < 5; ++column) {
            for (int passenger = 0; passenger < 5; ++passenger) {  // 4: in the taxi
                for (int destination = 0; destination < 4; ++destination) {
                    const int state = encode(row, column, passenger, destination);
                    // The stop under the taxi, or end() when there is none; it decides whether a
                    // passenger may be let out away from the destination.
                    const auto stop_here = std::ranges::find(stops, std::array{row, column});
                    for (int action = 0; action < 6; ++action) {
                        int to_row = row;
                        int to_column = column;
                        int to_passenger = passenger;
                        double reward = -1.0;
                        switch (action) {
                            case 0:
                                to_row = std::min(row + 1, 4);
                                break;  // south
                            case 1:
                                to_row = std::max(row - 1, 0);
                                break;  // north
                            case 2:
                                // In the first row, east from column 0 looks at place 2, a ':',
                                // and passes; from column 1 it looks at place 4, a '|', and stays.
                                // The outer walls are '|' too, so the clamp never has to act. A
                                // blocked move still costs 1.
                                if (map[row][2 * column + 2] == ':') {
                                    to_column = std::min(column + 1, 4);
                                }
                                break;
                            case 3:
                                if (map[row][2 * column] == ':') {
                                    to_column = std::max(column - 1, 0);
                                }
                                break;
                            case 4:  // pick up
                                // The test for a waiting passenger comes first because 4 is no
                                // valid position in stops.
                                if (passenger < 4 && stops[static_cast<std::size_t>(passenger)] ==
                                                         std::array{row, column}) {
                                    to_passenger = 4;
                                } else {
                                    reward = -10.0;
                                }
                                break;
                            default:  // drop off
                                if (passenger == 4 &&
                                    stops[static_cast<std::size_t>(destination)] ==
                                        std::array{row, column}) {
                                    // Delivery does not end anything: the passenger now waits at
                                    // the destination and can be picked up there again.
                                    to_passenger = destination;
                                    reward = 20.0;
                                } else if (passenger == 4 && stop_here != stops.end()) {
                                    // Let out at another stop, the passenger waits there, at the
                                    // ordinary cost of 1.
                                    to_passenger = static_cast<int>(stop_here - stops.begin());
                                } else {
                                    reward = -10.0;
                                }
                                break;
                        }
                        model.add_row(state, action,
                                      encode(to_row, to_column, to_passenger, destination), 1.0,
                                      reward);
                    }
                }
            }
        }
    }
    model.finish();
    return model;
}

Model gridworld(std::int32_t side, double slip) {
    // Clockwise from up, so that adding 1 to an action turns it right and adding 3, modulo 4,
    // turns it left.
    constexpr std::array<std::array<int, 2>, 4> moves = {{{-1, 0}, {0, 1}, {1, 0}, {0, -1}}};
    Model model{"gridworld_" + std::to_string(side) + "x" + std::to_string(side) +
                    (slip > 0.0 ? "_slippery" : ""),
                {},
                side * side,
                {}};
    const std::int32_t goal = side * side - 1;
    for (std::int32_t cell = 0; cell < side * side; ++cell) {
        const std::int32_t row = cell / side;
        const std::int32_t column = cell % side;
        for (std::size_t action = 0; action < moves.size(); ++action) {
            // Pairs of a turn and its probability. A slip of 0.1 gives 0.8 ahead and 0.1 to either
            // side; slip must not exceed 0.5, or the first probability turns negative.
            std::vector<std::array<double, 2>> turns = {{0.0, 1.0 - 2.0 * slip}};
            if (slip > 0.0) {
                turns.push_back({1.0, slip});
                turns.push_back({3.0, slip});
            }
            for (const auto [turn, probability] : turns) {
                const auto [d_row, d_column] = moves[(action + static_cast<std::size_t>(turn)) % 4];
                const std::int32_t to_row = row + d_row;
                const std::int32_t to_column = column + d_column;
                const bool inside =
                    to_row >= 0 && to_row < side && to_column >= 0 && to_column < side;
                // The inside test is needed before packing: on a side of 4, right from cell 3
                // would give 0 * 4 + 4 = 4, the first cell of the next row.
                const std::int32_t next =
                    cell == goal || !inside ? cell : to_row * side + to_column;
                model.add_row(cell, static_cast<double>(action), next, probability,
                              cell == goal ? 0.0 : -1.0);
            }
        }
    }
    model.finish();
    return model;
}

Model forest(std::int32_t ages, double fire) {
    constexpr double wait_reward = 4.0;
    constexpr double cut_reward = 2.0;
    Model model{"forest_" + std::to_string(ages), {}, ages, {}};
    for (std::int32_t age = 0; age < ages; ++age) {
        const bool oldest = age == ages - 1;
        // Rewards depend on the age now, not on what follows, so the oldest stand pays for waiting
        // even when it burns. With 3 ages, waiting pays 0, 0, 4 and cutting 0, 1, 2.
        const double kept = oldest ? wait_reward : 0.0;
        // The oldest age is tested first, so a model of a single age pays the full cut reward at
        // age 0.
        const double sold = oldest ? cut_reward : age == 0 ? 0.0 : 1.0;
        model.add_row(age, 0.0, 0.0, fire, kept);
        // The oldest stand stays in its own state instead of growing past the last one.
        model.add_row(age, 0.0, std::min(age + 1, ages - 1), 1.0 - fire, kept);
        model.add_row(age, 1.0, 0.0, 1.0, sold);
    }
    model.finish();
    return model;
}

namespace {

using Matrix = std::vector<std::vector<double>>;

// exp(-mean) of the car rental's means, correctly rounded: written out rather than
// computed, since the C libraries of different machines may round exp differently.
double exp_of_minus(int mean) {
    switch (mean) {
        case 2:
            return 0x1.152aaa3bf81ccp-3;
        case 3:
            return 0x1.97db0ccceb0afp-5;
        default:
            return 0x1.2c155b8213cf4p-6;  // 4
    }
}

// Row c, column k: P(min(X, c) = k) for X ~ Poisson(mean), c and k in 0..n: the
// tail P(X >= c) lands on the cap.
Matrix capped_poisson(int mean, int n) {
    std::vector<double> pmf(static_cast<std::size_t>(n) + 1);
    double product = 1.0;
    for (int k = 0; k <= n; ++k) {
        if (k > 0) {
            // Holds mean^k / k! without computing a factorial: for mean 3 it runs 1, 3, 4.5, 4.5.
            // Regrouping the operations can change the last bits of the table.
            product = product * (mean / static_cast<double>(k));
        }
        pmf[static_cast<std::size_t>(k)] = exp_of_minus(mean) * product;
    }
    Matrix capped(pmf.size(), std::vector<double>(pmf.size(), 0.0));
    for (std::size_t cap = 0; cap < pmf.size(); ++cap) {
        double below = 0.0;
        for (std::size_t k = 0; k < cap; ++k) {
            capped[cap][k] = pmf[k];
            below = below + pmf[k];
        }
        // Taking the rest makes the row sum to 1 but for rounding. With mean 3 and cap 1, the row
        // starts 0.0498, 0.9502; cap 0 puts everything on 0.
        capped[cap][cap] = 1.0 - below;
    }
    return capped;
}

// One location's day: the chance that m cars after the move are j by the evening,
// and the expected number of cars rented out of m.
struct LocationDay {
    Matrix next;
    std::vector<double> rented;
};

LocationDay location_day(int request_mean, int return_mean, int n) {
    const Matrix rented = capped_poisson(request_mean, n);
    const Matrix returned = capped_poisson(return_mean, n);
    const auto cars = static_cast<std::size_t>(n) + 1;
    LocationDay day{Matrix(cars, std::vector<double>(cars, 0.0)), std::vector<double>(cars, 0.0)};
    for (std::size_t before = 0; before < cars; ++before) {
        for (std::size_t after = 0; after < cars; ++after) {
            double sum = 0.0;
            // Down to `left` cars by the rentals, then up to `after` by the returns.
            for (std::size_t left = 0; left <= std::min(before, after); ++left) {
                // Rentals are capped by the cars on hand, returns by the room left after them.
                // With n = 20, going from 5 to 4 by way of 3 multiplies rented[5][2] by
                // returned[17][1]. The bound on `left` keeps both unsigned differences from
                // wrapping.
                sum = sum + rented[before][before - left] * returned[cars - 1 - left][after - left];
            }
            day.next[before][after] = sum;
        }
        for (std::size_t k = 0; k < cars; ++k) {
            // Entries past the cars on hand are 0, so running over the full row adds nothing
            // wrong.
            day.rented[before] = day.rented[before] + rented[before][k] * static_cast<double>(k);
        }
    }
    return day;
}

}  // namespace

Model car_rental(std::int32_t max_cars) {
    constexpr int max_move = 5;
    const int side = max_cars + 1;
    Model model{"car_rental_" + std::to_string(max_cars), {}, side * side, {}};
    // Requests come first, then returns: means 3 and 3 here, 4 and 2 at the second location.
    const LocationDay first = location_day(3, 3, max_cars);
    const LocationDay second = location_day(4, 2, max_cars);
    for (int state = 0; state < side * side; ++state) {
        const int cars_first = state / side;
        const int cars_second = state % side;
        // Positive moves go from the first location to the second, negative ones back; the signed
        // number is also the action's label.
        for (int move = -max_move; move <= max_move; ++move) {
            // Nobody can move more cars than a location has, so states differ in their number of
            // actions. With both locations empty, only move 0 remains.
            if (move > cars_first || -move > cars_second) {
                continue;
            }
            // Cars above the limit are lost, but moving them is still paid for: with a limit of
            // 20, moving 3 from 10 to 19 leaves 7 and 20 and costs 6.
            const auto morning_first =
                static_cast<std::size_t>(std::min(cars_first - move, max_cars));
            const auto morning_second =
                static_cast<std::size_t>(std::min(cars_second + move, max_cars));
            // An expected value, 10 for each car rented less 2 for each car moved, so all rows of
            // the action carry the same reward.
            const double reward =
                10.0 * (first.rented[morning_first] + second.rented[morning_second]) -
                2.0 * std::abs(move);
            for (int next = 0; next < side * side; ++next) {
                // The locations' days are independent, so their chances multiply; the quotient and
                // remainder split `next` just as they split `state`.
                const double probability =
                    first.next[morning_first][static_cast<std::size_t>(next / side)] *
                    second.next[morning_second][static_cast<std::size_t>(next % side)];
                model.add_row(state, move, next, probability, reward);
            }
        }
    }
    model.finish();
    return model;
}

}  // namespace zelvane::golden
