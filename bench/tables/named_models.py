"""The models that some targets are set for, by name."""

GRIDWORLD_12M = "gridworld 1000x1000"
