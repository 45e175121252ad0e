"""What a package Model holds beyond the caller's table, in bytes: its prepared form
(the index, and the compact copy once a solve has made it) and its arrays of actions
per state."""

from settings import MAX_ITER, THETA

from measure.measured_model import solve


def memory_of_a_model(model):
    """Of a Model made anew: its prepared form when made and after a long solve, and the
    arrays it keeps of each state's actions (counts, first positions and labels)."""
    fresh = model.fresh_model()
    made = fresh._prepared.held_bytes()
    solve(fresh, MAX_ITER, THETA)
    return {
        "prepared_made": made,
        "prepared_solved": fresh._prepared.held_bytes(),
        "action_arrays": fresh.n_actions.nbytes + fresh._offsets.nbytes + fresh._labels.nbytes,
    }
