"""Models of gymnasium environments whose episodes end where gymnasium ends them:
their values are those of the episodes, computed here from env.unwrapped.P itself."""

import numpy as np
import pytest
from exact import exact
from zelvane_core import Model, solve

gym = pytest.importorskip("gymnasium")

GAMMA = 0.95
# name, its keyword arguments, and the states the model adds: one, for Taxi, whose
# drop-off square is entered without ending the episode too.
ENVIRONMENTS = {
    "FrozenLake 8x8": ("FrozenLake-v1", {"map_name": "8x8"}, 0),
    "CliffWalking": ("CliffWalking-v1", {}, 0),
    "Taxi": ("Taxi-v4", {}, 1),
}


def outcomes(P):
    return [
        (state, action, probability, next_state, reward, terminated)
        for state in sorted(P)
        for action in sorted(P[state])
        for probability, next_state, reward, terminated in P[state][action]
    ]


def episode_values(P, gamma):
    """Value iteration over P as gymnasium plays it: after a terminated outcome nothing
    more is earned."""
    rows = outcomes(P)
    states, actions, probabilities, next_states, rewards, ended = map(
        np.array, zip(*rows, strict=True)
    )
    values = np.zeros(len(P))
    while True:
        backed_up = probabilities * (rewards + gamma * np.where(ended, 0.0, values[next_states]))
        q = np.zeros((len(P), max(actions) + 1))
        np.add.at(q, (states, actions), backed_up)
        new = q.max(axis=1)
        if np.abs(new - values).max() < 1e-13:
            return new
        values = new


def entered_only_by_ending(P):
    """The states that only terminated outcomes lead to: the episode never goes on
    from them, and the model makes them absorbing, worth 0."""
    rows = outcomes(P)
    ending = {next_state for *_, next_state, _, terminated in rows if terminated}
    going_on = {next_state for *_, next_state, _, terminated in rows if not terminated}
    return np.array(sorted(ending - going_on), dtype=np.int64)


@pytest.fixture(params=ENVIRONMENTS, scope="module")
def environment(request):
    name, kwargs, added = ENVIRONMENTS[request.param]
    return gym.make(name, **kwargs), added


def test_values_are_those_of_the_episodes(environment):
    env, added = environment
    P = env.unwrapped.P
    model = Model.from_gymnasium(env)
    assert model.n_states == len(P) + added
    values = solve(model, gamma=GAMMA, theta=1e-12, max_iter=100_000).values

    ends = entered_only_by_ending(P)
    going_on = np.setdiff1d(np.arange(len(P)), ends)
    np.testing.assert_allclose(values[going_on], episode_values(P, GAMMA)[going_on], atol=1e-9)
    assert (values[ends] == 0).all()
    assert (values[len(P) :] == 0).all()


def test_without_episodes_the_model_is_p_as_it_is(environment):
    env, _ = environment
    P = env.unwrapped.P
    rows = [(s, a, n, p, r) for s, a, p, n, r, _ in outcomes(P)]
    model = Model.from_gymnasium(env, episodic=False)
    assert exact(model.table.tolist()) == exact(np.array(rows, dtype=np.float64).tolist())


def test_the_cliff_walks_greedy_policy_reaches_the_goal_along_the_edge():
    env = gym.make("CliffWalking-v1")
    policy = solve(Model.from_gymnasium(env), gamma=GAMMA, theta=1e-12, max_iter=10_000).actions
    state, _ = env.reset(seed=0)
    earned, steps, terminated = 0.0, 0, False
    while not terminated and steps < 100:
        state, reward, terminated, _, _ = env.step(policy[state])
        earned, steps = earned + reward, steps + 1
    # Up, eleven steps right along the cliff, and down into the goal: -1 each.
    assert terminated
    assert state == 47
    assert (steps, earned) == (13, -13)
