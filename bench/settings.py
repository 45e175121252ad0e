"""What a run of the benchmark measures with: the calls' discount and stopping test,
how much work a timing takes and how often it is repeated. A run records them in its
results file beside its figures."""

GAMMA = 0.95
THETA = 1e-6  # of the whole solves
SUP_NORM = 1
MAX_ITER = 100_000
MIN_SWEEPS = 32  # from here on a planner sweeps its compact copy on every model
MIN_TIMED_NS = 0.1e9  # the least time the work of a difference takes
ROWS_PER_PILOT = 1e6  # rows swept by the smallest call that sizes the timed work
REPEATS = 7
LARGE_MODEL_ROWS = 5e6  # from here on 2 repeats, to keep the run short
LEARNER_STEPS = 200_000
EXACT_SOLVE_SECONDS = 120  # exact policy iteration gives up after this long
BASELINES = ("CSR", "compiled max")  # the sparse-matrix sweeps, by their state maximum
CALL_MAX_ITERS = (1, 2, 3, 4, 6, 8, 12, 16, 24, 32, 48, 64)  # whole calls, copy or not
FINITE_HORIZON_BYTES = 1 << 30  # the most a timed finite horizon's result holds
