"""Measures the module against plain C++ loops, the memory bandwidth and numpy, in
one process and one run, and prints one table.

Sweeps are timed as the difference of calls with k and 2k sweeps (theta -1, so no
early stop), which drops every fixed cost of a call; learner steps likewise, with
n and 2n steps. k and n are chosen so that the difference outweighs the fixed
cost and its noise. Times are CPU times of the measuring thread, so that other
processes on the shared machine add no waiting to them, and each is the best of a
few repeats. Ratios compare figures of this run only.

    PYTHONPATH=build/python python3 bench/run.py [--max-rows N]
"""

import argparse
import gc
import math
import os
import resource
import sys
import time

import numpy as np

import _zelvane_bench as zb
import _zelvane_core as zc
import models

GAMMA = 0.95
NORM_SUP = 1
ROW_BYTES = 40  # the five columns a sweep reads
ROW_SWEEPS_PER_CALL = 4e7  # sets k: enough work for the difference to stand out
LEARNER_STEPS = 200_000
MIN_TIMED_NS = 0.1e9  # the least time the work of a difference takes
REPEATS = 7
LARGE_MODEL_ROWS = 1e7  # from here on 2 repeats, to keep the run short
L2_BYTES = 1 << 20  # a model whose table fits here "fits in cache"
FAR_BEYOND_CACHE_BYTES = 256 << 20


MODELS = [
    ("random 4 actions", 1e3, lambda: models.random_sparse(1_000, 4, seed=11)),
    ("random 8 actions", 1e3, lambda: models.random_sparse(1_000, 8, seed=12)),
    ("gridworld 9x9", 1e3, lambda: models.gridworld(9)),
    ("random 4 actions", 1e4, lambda: models.random_sparse(10_000, 4, seed=21)),
    ("random 8 actions", 1e4, lambda: models.random_sparse(10_000, 8, seed=22)),
    ("gridworld 29x29", 1e4, lambda: models.gridworld(29)),
    ("random 4 actions", 1e6, lambda: models.random_sparse(1_000_000, 4, seed=31)),
    ("random 8 actions", 1e6, lambda: models.random_sparse(1_000_000, 8, seed=32)),
    ("gridworld 289x289", 1e6, lambda: models.gridworld(289)),
    ("car rental", 1e6, models.car_rental),
    ("random 4 actions", 3e7, lambda: models.random_sparse(30_000_000, 4, seed=41)),
    ("gridworld 1581x1581", 3e7, lambda: models.gridworld(1581)),
]


def best_of(repeats, call):
    best = math.inf
    for _ in range(repeats):
        start = time.thread_time_ns()
        call()
        best = min(best, time.thread_time_ns() - start)
    return best


def paired_costs(ours, reference, small, large, work, repeats):
    """Cost per unit of work of ours and of the reference, each as
    (time(large) - time(small)) / (work(large) - work(small)) with every time the
    best of repeats. ours(size) and reference(size) return nanoseconds; the four
    calls alternate within each repeat so that both see the same machine."""
    best = {}
    for _ in range(repeats):
        for name, call in (("ours", ours), ("reference", reference)):
            for size in (small, large):
                elapsed = call(size)
                best[name, size] = min(best.get((name, size), math.inf), elapsed)
    units = work(large) - work(small)
    return tuple((best[name, large] - best[name, small]) / units
                 for name in ("ours", "reference"))


def wall_ns(call):
    start = time.thread_time_ns()
    call()
    return time.thread_time_ns() - start


def page_fault_count():
    return resource.getrusage(resource.RUSAGE_SELF).ru_minflt


class Model:
    def __init__(self, table):
        self.table = table
        start = time.thread_time_ns()
        self.index = zc.build_transition_index(table)
        self.index_build_ns = time.thread_time_ns() - start
        self.rows = table.shape[0]
        self.states = len(self.index)
        self.ranges = sum(len(actions) for actions in self.index)
        self.actions_per_state = self.ranges / self.states
        self.v_init = [0.0] * self.states
        self.policy_init = [0] * self.states
        self.repeats = REPEATS if self.rows < LARGE_MODEL_ROWS else 2

    def planner_args(self, sweeps):
        return (self.table, self.index, self.states, GAMMA, -1.0, self.v_init, sweeps, NORM_SUP)

    def pi_args(self, sweeps):
        return (self.table, self.index, self.states, GAMMA, -1.0, self.v_init,
                self.policy_init, sweeps, NORM_SUP)

    def learner_args(self, steps):
        return (self.table, self.index, self.states, GAMMA, 0.1, 0.1, 0, steps, 7)


def check_identical(model):
    """The module and the reference loops give the same bits on this model."""
    pairs = [
        (zc.vi_cpp(*model.planner_args(3)), zb.reference_vi(*model.planner_args(3))[0]),
        (zc.vigs_cpp(*model.planner_args(3)), zb.reference_vigs(*model.planner_args(3))[0]),
        (zc.pi_cpp(*model.pi_args(2)), zb.reference_pi(*model.pi_args(2))[0]),
        (zc.qlearning_cpp(*model.learner_args(10_000)),
         zb.reference_qlearning(*model.learner_args(10_000))[0]),
        (zc.sarsa_cpp(*model.learner_args(10_000)),
         zb.reference_sarsa(*model.learner_args(10_000))[0]),
    ]
    for ours, reference in pairs:
        if (np.array(ours["value"]).tobytes() != np.array(reference["value"]).tobytes()
                or ours["policy_idx"] != reference["policy_idx"]
                or ours["n_iter"] != reference["n_iter"]):
            sys.exit("the module and the reference loop differ")


def timed_size(call, smallest):
    """A size for call(size) whose difference from twice that size stands out: the
    work of size takes MIN_TIMED_NS and three times the call's fixed cost (which on
    a large model is mostly first touches of fresh memory, and varies), as estimated
    from calls of smallest and 3 * smallest."""
    once, thrice = call(smallest), call(3 * smallest)
    per_unit = max((thrice - once) / (2 * smallest), thrice / (3 * smallest) / 50)
    fixed = max(0.0, once - per_unit * smallest)
    return max(smallest, math.ceil(max(MIN_TIMED_NS, 3 * fixed) / per_unit))


def sweep_costs(model):
    """ns per row per sweep (pi_cpp: per row read) of ours and of the reference."""
    vi_call = lambda size: wall_ns(lambda: zc.vi_cpp(*model.planner_args(size)))
    k = timed_size(vi_call, max(2, math.ceil(ROW_SWEEPS_PER_CALL / model.rows)))
    costs = {}
    for name, ours, reference in (("vi_cpp", zc.vi_cpp, zb.reference_vi),
                                  ("vigs_cpp", zc.vigs_cpp, zb.reference_vigs)):
        costs[name] = paired_costs(
            lambda size: wall_ns(lambda: ours(*model.planner_args(size))),
            lambda size: reference(*model.planner_args(size))[1],
            k, 2 * k, lambda size: size * model.rows, model.repeats)
    # max_iter k runs k iterations of up to k evaluation sweeps and one improvement,
    # about k * k sweeps.
    k_pi = max(1, round(math.sqrt(k) / 2))
    rows_read = {size: zb.reference_pi(*model.pi_args(size))[2] for size in (k_pi, 2 * k_pi)}
    costs["pi_cpp"] = paired_costs(
        lambda size: wall_ns(lambda: zc.pi_cpp(*model.pi_args(size))),
        lambda size: zb.reference_pi(*model.pi_args(size))[1],
        k_pi, 2 * k_pi, rows_read.__getitem__, model.repeats)
    return costs


def learner_rates(model):
    """Steps per second of ours and of the reference."""
    rates = {}
    for name, ours, reference in (("qlearning_cpp", zc.qlearning_cpp, zb.reference_qlearning),
                                  ("sarsa_cpp", zc.sarsa_cpp, zb.reference_sarsa)):
        ours_call = lambda size: wall_ns(lambda: ours(*model.learner_args(size)))
        steps = timed_size(ours_call, LEARNER_STEPS)
        ours_ns, reference_ns = paired_costs(
            ours_call, lambda size: reference(*model.learner_args(size))[1],
            steps, 2 * steps, lambda size: size, model.repeats)
        rates[name] = (1e9 / ours_ns, 1e9 / reference_ns)
    return rates


class NumpyModel:
    """The arrays a numpy user would prepare once per model."""

    def __init__(self, model):
        table = model.table
        self.next_state = table[:, 2].astype(np.intp)
        self.probability = np.ascontiguousarray(table[:, 3])
        self.reward = np.ascontiguousarray(table[:, 4])
        firsts = np.fromiter((first for actions in model.index for first, _ in actions),
                             dtype=np.intp, count=model.ranges)
        ends = np.fromiter((end for actions in model.index for _, end in actions),
                           dtype=np.intp, count=model.ranges)
        self.range_starts = firsts
        self.state_starts = np.concatenate(
            ([0], np.cumsum([len(actions) for actions in model.index])[:-1]))
        # The rows of each state's first action, the policy evaluated below.
        policy_firsts, policy_ends = firsts[self.state_starts], ends[self.state_starts]
        lengths = policy_ends - policy_firsts
        offsets = np.cumsum(lengths) - lengths
        rows = np.arange(lengths.sum()) - np.repeat(offsets, lengths) + np.repeat(policy_firsts,
                                                                                  lengths)
        self.policy_next = self.next_state[rows]
        self.policy_reward = self.reward[rows]
        self.policy_probability = self.probability[rows]
        self.policy_starts = offsets
        self.values = np.zeros(model.states)

    def greedy_sweep(self):
        q = np.add.reduceat((GAMMA * self.values[self.next_state] + self.reward)
                            * self.probability, self.range_starts)
        self.values = np.maximum.reduceat(q, self.state_starts)

    def evaluation_sweep(self):
        self.values = np.add.reduceat(
            (GAMMA * self.values[self.policy_next] + self.policy_reward)
            * self.policy_probability, self.policy_starts)


def numpy_costs(model):
    """ns per row of the Jacobi sweep a numpy user would write, and ns per row read
    of a policy-iteration step in numpy: evaluation sweeps over one policy's rows
    (gathered beforehand, not timed) and a greedy sweep."""
    arrays = NumpyModel(model)
    count = max(1, math.ceil(ROW_SWEEPS_PER_CALL / 20 / model.rows))
    sweep_ns = best_of(model.repeats, lambda: [arrays.greedy_sweep() for _ in range(count)])

    evaluations = 4
    def policy_step():
        for _ in range(evaluations):
            arrays.evaluation_sweep()
        arrays.greedy_sweep()

    rows_read = evaluations * arrays.policy_next.size + model.rows
    step_ns = best_of(model.repeats, lambda: [policy_step() for _ in range(count)])
    return sweep_ns / (count * model.rows), step_ns / (count * rows_read)


def fixed_costs(model):
    """The parts of a call's fixed cost, and the index builder's time."""
    repeats = model.repeats
    ranges, states = model.ranges, model.states
    costs = {
        "index load": (zb.index_load_ns(model.index, False, repeats) / ranges,
                       zb.index_load_ns(model.index, True, repeats) / ranges),
        "v_init load": zb.doubles_load_ns(model.v_init, repeats) / states,
        "policy_init load": zb.ints_load_ns(model.policy_init, repeats) / states,
        "result dict": zb.result_dict_ns(states, repeats) / states,
        "index build": model.index_build_ns,
    }
    for label, warm in (("index result", False), ("index result warm", True)):
        best = {}
        for _ in range(repeats):
            for generic in (False, True):
                ballast = _pymalloc_ballast(model.ranges) if warm else None
                faults = page_fault_count()
                elapsed = zb.index_cast_ns(model.index, generic, 1) / ranges
                fault_rate = (page_fault_count() - faults) / ranges
                del ballast
                if elapsed < best.get(generic, (math.inf,))[0]:
                    best[generic] = (elapsed, fault_rate)
        costs[label] = (*best[False], *best[True])
    return costs


def _pymalloc_ballast(ranges):
    """Objects of the sizes of an index result, as many, one in 64 of them kept, so
    that the interpreter's allocator holds on to memory that is already mapped."""
    pairs = [(i + 1000, i + 2000) for i in range(ranges)]
    numbers = [i + 10_000_000 for i in range(ranges)]
    lists = [[None] * 4 for _ in range(ranges // 4)]
    return pairs[::64] + numbers[::64] + lists[::64]


def memory_of_a_call(model):
    """Peak resident memory added by one vi_cpp call, in bytes."""
    gc.collect()
    with open("/proc/self/clear_refs", "w") as clear:
        clear.write("5")  # resets the peak to the current resident size
    before = _status_kib("VmHWM")
    zc.vi_cpp(*model.planner_args(2))
    return (_status_kib("VmHWM") - before) * 1024


def _status_kib(field):
    with open("/proc/self/status") as status:
        for line in status:
            if line.startswith(field + ":"):
                return int(line.split()[1])
    raise KeyError(field)


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--max-rows", type=float, default=math.inf,
                        help="skip models larger than this many rows")
    args = parser.parse_args()

    load_start = os.getloadavg()
    ns_per_byte = zb.stream_read_ns_per_byte(1 << 29, 3)
    fault_us = zb.first_touch_ns_per_page(16384) / 1e3
    add_ns = zb.dependent_add_ns(100_000_000, 3)
    bandwidth_row_ns = ROW_BYTES * ns_per_byte
    lines = []
    loads = [load_start[0]]
    largest = None
    for name, size, build in MODELS:
        if size > args.max_rows:
            continue
        print(f"measuring {name}, about {size:.0e} rows", file=sys.stderr, flush=True)
        model = Model(build())
        check_identical(model)
        sweeps = sweep_costs(model)
        numpy_figures = numpy_costs(model)
        flat_ns = zb.flat_rows_ns_per_row(
            model.table, model.v_init, GAMMA, max(1, math.ceil(ROW_SWEEPS_PER_CALL / model.rows)))
        learners = learner_rates(model)
        fixed = fixed_costs(model)
        loads.append(os.getloadavg()[0])
        lines += format_model(name, model, sweeps, flat_ns, numpy_figures, bandwidth_row_ns,
                              learners, fixed)
        if largest is None or model.rows >= largest[0]:
            largest = (model.rows, name, memory_of_a_call(model), model.table.nbytes,
                       model.states, model.ranges)
        del model
        gc.collect()

    print(f"machine: {os.cpu_count()} cores; load average (1 min) at start {load_start[0]:.2f}, "
          f"during the run {min(loads):.2f} to {max(loads):.2f}, at end {os.getloadavg()[0]:.2f}")
    print(f"streaming read {1 / ns_per_byte:.1f} GB/s: {bandwidth_row_ns:.2f} ns per "
          f"{ROW_BYTES}-byte row; first touch of a fresh 4 KiB page {fault_us:.1f} us; "
          f"one dependent addition {add_ns:.2f} ns (a running sum's least time per row)")
    print(HEADER)
    print("-" * len(HEADER))
    for line in lines:
        print(line)
    print(LEGEND)
    rows, name, call_bytes, table_bytes, states, ranges = largest
    usage = resource.getrusage(resource.RUSAGE_SELF)
    print(f"largest model: {name}, {rows:,} rows, {states:,} states, {ranges:,} ranges; "
          f"table {table_bytes / 2**20:,.0f} MiB; one vi_cpp call adds at most "
          f"{call_bytes / 2**20:,.1f} MiB ({call_bytes / ranges:.1f} bytes per range); "
          f"process peak {usage.ru_maxrss / 2**10:,.0f} MiB")


HEADER = (f"{'model':<18} {'rows':>10} {'measure':<23} {'unit':<11} {'ours':>8} "
          f"{'ref':>8} {'ref/ours':>8} {'flat':>6} {'bw':>6} {'ours/bw':>7} {'numpy':>7} "
          f"{'np/ours':>7}  targets")


LEGEND = """\
ours: the module; ref: the plain reference loop; ref/ours: how many times faster ours is.
flat: the row arithmetic alone, (gamma * V[next] + reward) * probability over all rows in
  four running sums, with no ranges, actions or states; no sweep beats it by much.
bw: the bandwidth limit of a 40-byte row; ours/bw: times that limit.
numpy: the numpy sweep (pi_cpp: evaluation and greedy sweeps per row read); np/ours: times
  slower than ours. pi_cpp counts the rows its sweeps read (k iterations of up to k
  evaluation sweeps and one improvement each).
-> C++: converting the argument, module caster vs pybind11's generic one in ref;
  index result: building build_transition_index's list, module vs generic, in memory fresh
  from the system and in memory the interpreter already holds (mapped).
targets: T1 never slower than ref, >= 1.4x when the table fits in cache (<= 1 MiB) with 4+
  actions; T2 <= 1.5x bw beyond 256 MiB; T3 >= 5x numpy; T4 <= 25 ns per range to convert
  the index, <= 60 to build its result; T5 learners >= 0.9x ref."""


def fits_in_cache(model):
    return model.table.nbytes <= L2_BYTES


def far_beyond_cache(model):
    return model.table.nbytes >= FAR_BEYOND_CACHE_BYTES


def format_model(name, model, sweeps, flat_ns, numpy_figures, bandwidth_row_ns, learners,
                 fixed):
    lines = []
    prefix = [f"{name:<18} {model.rows:>10,}"]

    def line(measure, unit, ours, reference="", ratio="", flat="", limit="", over_limit="",
             numpy="", over_numpy="", verdicts=()):
        head = prefix.pop() if prefix else " " * 29
        lines.append(f"{head} {measure:<23} {unit:<11} {ours:>8} {reference:>8} {ratio:>8} "
                     f"{flat:>6} {limit:>6} {over_limit:>7} {numpy:>7} {over_numpy:>7}  "
                     + " ".join(verdicts))

    for solver, (ours, reference) in sweeps.items():
        numpy_ns = numpy_figures[1] if solver == "pi_cpp" else numpy_figures[0]
        speedup = reference / ours
        verdicts = [_verdict("1", speedup >= 1.0 and (
            speedup >= 1.4 or not (fits_in_cache(model) and model.actions_per_state >= 4)))]
        if far_beyond_cache(model):
            verdicts.append(_verdict("2", ours <= 1.5 * bandwidth_row_ns))
        verdicts.append(_verdict("3", numpy_ns / ours >= 5.0))
        line(solver, "ns/row" if solver != "pi_cpp" else "ns/row read", f"{ours:.3f}",
             f"{reference:.3f}", f"{speedup:.2f}x", f"{flat_ns:.2f}", f"{bandwidth_row_ns:.2f}",
             f"{ours / bandwidth_row_ns:.2f}x", f"{numpy_ns:.2f}", f"{numpy_ns / ours:.1f}x",
             verdicts)
    for learner, (ours, reference) in learners.items():
        line(learner, "Msteps/s", f"{ours / 1e6:.2f}", f"{reference / 1e6:.2f}",
             f"{ours / reference:.2f}x", verdicts=[_verdict("5", ours >= 0.9 * reference)])
    index_ours, index_generic = fixed["index load"]
    line("transition_index -> C++", "ns/range", f"{index_ours:.1f}", f"{index_generic:.1f}",
         f"{index_generic / index_ours:.1f}x", verdicts=[_verdict("4", index_ours <= 25.0)])
    line("v_init -> C++", "ns/entry", f"{fixed['v_init load']:.1f}")
    line("policy_init -> C++", "ns/entry", f"{fixed['policy_init load']:.1f}")
    line("result dict", "ns/entry", f"{fixed['result dict']:.1f}")
    line("build_transition_index", "ns/row", f"{fixed['index build'] / model.rows:.1f}")
    line("build_transition_index", "ns/range", f"{fixed['index build'] / model.ranges:.1f}")
    for label, memory in (("index result", "fresh"), ("index result warm", "mapped")):
        ours, ours_faults, generic, generic_faults = fixed[label]
        verdicts = [_verdict("4", ours <= 60.0)] if memory == "mapped" else []
        line(f"{label}", "ns/range", f"{ours:.1f}", f"{generic:.1f}", f"{generic / ours:.1f}x",
             verdicts=verdicts + [f"({memory} memory: {ours_faults:.3f} vs "
                                  f"{generic_faults:.3f} page faults/range)"])
    return lines


def _verdict(target, holds):
    return f"T{target}:{'ok' if holds else 'NO'}"


if __name__ == "__main__":
    main()
