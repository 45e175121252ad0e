"""scipy's sparse matrices, imported by the functions that need them when first called:
scipy is an optional dependency (pip install "zelvane-core[sparse]")."""

from types import ModuleType

import numpy as np
import numpy.typing as npt


def scipy_sparse(needed_by: str) -> ModuleType:
    """scipy.sparse, with its csgraph and linalg loaded, or ModuleNotFoundError
    naming the function that needs it."""
    try:
        # scipy ships no type information: its names are Any here.
        import scipy.sparse  # type: ignore[import-untyped]
        import scipy.sparse.csgraph  # type: ignore[import-untyped]
        import scipy.sparse.linalg  # type: ignore[import-untyped]
    except ModuleNotFoundError as missing:
        raise ModuleNotFoundError(
            f"{needed_by} needs scipy, which is not installed ({missing}): pip install scipy"
        ) from None
    sparse: ModuleType = scipy.sparse
    return sparse


def solved(
    sparse: ModuleType, system: object, right_side: npt.NDArray[np.float64]
) -> npt.NDArray[np.float64]:
    """x of system @ x = right_side, by scipy's spsolve (SuperLU), as a 1-D array."""
    x = sparse.linalg.spsolve(sparse.csc_array(system), right_side)
    return np.atleast_1d(np.asarray(x, dtype=np.float64))
