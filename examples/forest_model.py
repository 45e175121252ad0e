"""A forest stand managed for both timber and old growth, as a transition table.

The stand's age runs from 0 to n_ages - 1. Every year the manager waits (label 0) or
cuts (label 1). Waiting lets the stand age by one year, up to the oldest age, unless
a fire, with chance fire_probability, burns it back to age 0; a stand of the oldest
age earns WAIT_REWARD for the year it is kept. Cutting sells the timber and
replants at age 0: it earns CUT_REWARD at the oldest age, 1 at the ages between,
and nothing at age 0, where there is nothing to sell.

The row layout depends only on n_ages, so one index serves every fire probability.
"""

import numpy as np

WAIT, CUT = 0, 1
WAIT_REWARD = 4.0
CUT_REWARD = 2.0


def forest_table(n_ages, fire_probability):
    """Three rows per age: waiting burns or grows, cutting replants."""
    age = np.arange(n_ages)
    oldest = age == n_ages - 1
    grown = np.minimum(age + 1, n_ages - 1)
    kept = np.where(oldest, WAIT_REWARD, 0.0)
    sold = np.where(oldest, CUT_REWARD, np.where(age == 0, 0.0, 1.0))
    # Both outcomes of waiting carry the year's reward, so that their expected
    # reward is WAIT_REWARD whatever the chance of fire.
    rows = np.stack(
        [
            np.column_stack(
                [
                    age,
                    np.full(n_ages, WAIT),
                    np.zeros(n_ages),
                    np.full(n_ages, fire_probability),
                    kept,
                ]
            ),
            np.column_stack(
                [age, np.full(n_ages, WAIT), grown, np.full(n_ages, 1.0 - fire_probability), kept]
            ),
            np.column_stack([age, np.full(n_ages, CUT), np.zeros(n_ages), np.ones(n_ages), sold]),
        ],
        axis=1,
    )
    return rows.reshape(-1, 5).astype(np.float64)


def grown_from(policy):
    """The youngest age from which the policy never cuts: 0 for a policy that never
    cuts, n_ages for one that cuts even the oldest stand."""
    cut_ages = np.flatnonzero(np.asarray(policy) == CUT)
    return int(cut_ages[-1]) + 1 if cut_ages.size else 0
