"""The module's planners, in the order the tables show them."""

PLANNERS = ("vi_cpp", "vigs_cpp", "pi_cpp")
