"""Steps per second of the learners beside the plain loop over flat arrays, from the
difference of two numbers of steps."""

from settings import LEARNER_STEPS

from measure.references import LEARNERS
from measure.timing import elapsed_ns, paired_costs, timed_size


def learner_rates(model):
    """Of qlearning_cpp and sarsa_cpp, ours and the plain loop's."""
    rates = {}
    for name, (ours, reference) in LEARNERS.items():

        def ours_call(size, ours=ours):
            return elapsed_ns(lambda: ours(*model.learner_args(size)))

        steps = timed_size(ours_call, LEARNER_STEPS)
        costs = paired_costs(
            ours_call,
            lambda size, reference=reference: reference(*model.learner_args(size))[1],
            steps,
            2 * steps,
            lambda size: size,
            model.repeats,
        )
        rates[name] = {side: 1e9 / ns_per_step for side, ns_per_step in costs.items()}
    return rates
