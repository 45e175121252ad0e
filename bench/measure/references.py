"""Each solver of the module beside the plain reference loop that the benchmark holds it
to, bit for bit, and times it against (the reference loops time themselves, without
Python's conversions)."""

import _zelvane_bench as zb
import _zelvane_core as zc

VALUE_ITERATIONS = {
    "vi_cpp": (zc.vi_cpp, zb.reference_vi),
    "vigs_cpp": (zc.vigs_cpp, zb.reference_vigs),
}
POLICY_ITERATION = (zc.pi_cpp, zb.reference_pi)  # the reference also counts the rows it reads
LEARNERS = {
    "qlearning_cpp": (zc.qlearning_cpp, zb.reference_qlearning),
    "sarsa_cpp": (zc.sarsa_cpp, zb.reference_sarsa),
}
