"""The raw module as Python sees it: registration, signatures, argument
conversion, results, exception translation and the import machinery."""

import fractions
import json
import os
import subprocess
import sys
import textwrap

import _zelvane_core as core
import numpy as np
import pytest

FUNCTION_NAMES = [
    "build_transition_index",
    "vi_cpp",
    "vigs_cpp",
    "pi_cpp",
    "qlearning_cpp",
    "sarsa_cpp",
    "sup_norm",
    "relative_sup_norm",
    "euclidean_norm",
]

DOCSTRINGS = {
    "build_transition_index": "Build the transition_index from the transition_matrix numpy array.",
    "vi_cpp": "Value Iteration (Jacobi) in C++.",
    "vigs_cpp": "Value Iteration Gauss-Seidel in C++.",
    "pi_cpp": "Policy Iteration in C++.",
    "qlearning_cpp": "Q-Learning in C++.",
    "sarsa_cpp": "SARSA in C++.",
}

SOLVER_NAMES = ["vi_cpp", "vigs_cpp", "pi_cpp", "qlearning_cpp", "sarsa_cpp"]
TABLE_FUNCTION_NAMES = ["build_transition_index", *SOLVER_NAMES]

TABLE_ANNOTATION = "typing.Annotated[numpy.typing.ArrayLike, numpy.float64]"
INT_ANNOTATION = "typing.SupportsInt | typing.SupportsIndex"
FLOAT_ANNOTATION = "typing.SupportsFloat | typing.SupportsIndex"
FLOATS_ANNOTATION = f"collections.abc.Sequence[{FLOAT_ANNOTATION}]"
INDEX_ANNOTATION = (
    f"collections.abc.Sequence[collections.abc.Sequence[tuple[{INT_ANNOTATION}, {INT_ANNOTATION}]]]"
)

# One state, one action that loops back with reward 1.5: every solver converges
# on it, and its cells are exact in float32 too.
ONE_STATE_TABLE = np.array([[0.0, 0.0, 0.0, 1.0, 1.5]])
ONE_STATE_INDEX = [[(0, 1)]]

VALID_ARGS = {
    "build_transition_index": (ONE_STATE_TABLE,),
    "vi_cpp": (ONE_STATE_TABLE, ONE_STATE_INDEX, 1, 0.5, 1e-9, [0.0], 100, 1),
    "vigs_cpp": (ONE_STATE_TABLE, ONE_STATE_INDEX, 1, 0.5, 1e-9, [0.0], 100, 1),
    "pi_cpp": (ONE_STATE_TABLE, ONE_STATE_INDEX, 1, 0.5, 1e-9, [0.0], [0], 100, 1),
    "qlearning_cpp": (ONE_STATE_TABLE, ONE_STATE_INDEX, 1, 0.5, 0.1, 0.5, 0, 20, 7),
    "sarsa_cpp": (ONE_STATE_TABLE, ONE_STATE_INDEX, 1, 0.5, 0.1, 0.5, 0, 20, 7),
    "sup_norm": ([1.0, 2.0], [1.0, 2.5]),
    "relative_sup_norm": ([1.0, 2.0], [1.0, 2.5]),
    "euclidean_norm": ([1.0, 2.0], [1.0, 2.5]),
}


def call(name, replacements=None):
    args = list(VALID_ARGS[name])
    for position, value in (replacements or {}).items():
        args[position] = value
    return getattr(core, name)(*args)


def run_python(code, *args):
    """Runs code in a fresh isolated interpreter that finds the module, and
    returns what it prints."""
    module_dir = os.path.dirname(core.__file__)
    script = "import sys\nsys.path.insert(0, sys.argv[1])\n" + textwrap.dedent(code)
    env = dict(os.environ)
    # An isolated interpreter ignores PYTHONMALLOC, so under the sanitizer run the
    # interpreter's own memory at exit would read as leaks; leaks are checked by
    # the leak tests, not here.
    if "ASAN_OPTIONS" in env:
        env["ASAN_OPTIONS"] += ":detect_leaks=0"
    completed = subprocess.run(
        [sys.executable, "-I", "-c", script, module_dir, *args],
        capture_output=True,
        text=True,
        timeout=60,
        env=env,
    )
    assert completed.returncode == 0, completed.stderr
    assert completed.stderr == ""
    return completed.stdout


def test_module_docstring_and_registration_order():
    assert core.__doc__ == "zelvanelib C++ core"
    public = [name for name in vars(core) if not name.startswith("__")]
    assert public == FUNCTION_NAMES


@pytest.mark.parametrize("name", FUNCTION_NAMES)
def test_doc_is_the_composed_signature_then_the_docstring(name):
    lines = getattr(core, name).__doc__.splitlines()
    assert lines[0].startswith(f"{name}(arg0: ")
    if name in DOCSTRINGS:
        assert lines[1:] == ["", DOCSTRINGS[name]]
    else:
        assert lines == [f"{name}(arg0: {FLOATS_ANNOTATION}, arg1: {FLOATS_ANNOTATION}) -> float"]


@pytest.mark.parametrize(
    "name, signature",
    [
        pytest.param(
            "build_transition_index",
            f"build_transition_index(arg0: {TABLE_ANNOTATION}) -> list[list[tuple[int, int]]]",
            id="build_transition_index",
        ),
        pytest.param(
            "vi_cpp",
            f"vi_cpp(arg0: {TABLE_ANNOTATION}, arg1: {INDEX_ANNOTATION}, "
            f"arg2: {INT_ANNOTATION}, arg3: {FLOAT_ANNOTATION}, arg4: {FLOAT_ANNOTATION}, "
            f"arg5: {FLOATS_ANNOTATION}, arg6: {INT_ANNOTATION}, arg7: {INT_ANNOTATION}) -> dict",
            id="vi_cpp",
        ),
        pytest.param(
            "pi_cpp",
            f"pi_cpp(arg0: {TABLE_ANNOTATION}, arg1: {INDEX_ANNOTATION}, "
            f"arg2: {INT_ANNOTATION}, arg3: {FLOAT_ANNOTATION}, arg4: {FLOAT_ANNOTATION}, "
            f"arg5: {FLOATS_ANNOTATION}, arg6: collections.abc.Sequence[{INT_ANNOTATION}], "
            f"arg7: {INT_ANNOTATION}, arg8: {INT_ANNOTATION}) -> dict",
            id="pi_cpp",
        ),
        pytest.param(
            "qlearning_cpp",
            f"qlearning_cpp(arg0: {TABLE_ANNOTATION}, arg1: {INDEX_ANNOTATION}, "
            f"arg2: {INT_ANNOTATION}, arg3: {FLOAT_ANNOTATION}, arg4: {FLOAT_ANNOTATION}, "
            f"arg5: {FLOAT_ANNOTATION}, arg6: {INT_ANNOTATION}, arg7: {INT_ANNOTATION}, "
            f"arg8: {INT_ANNOTATION}) -> dict",
            id="qlearning_cpp",
        ),
    ],
)
def test_signature_line(name, signature):
    assert getattr(core, name).__doc__.splitlines()[0] == signature


@pytest.mark.parametrize("name", SOLVER_NAMES)
def test_result_dict_keys_order_and_types(name):
    result = call(name)
    assert type(result) is dict
    assert list(result) == ["value", "policy_idx", "n_iter"]
    assert type(result["value"]) is list
    assert [type(v) for v in result["value"]] == [float]
    assert type(result["policy_idx"]) is list
    assert [type(p) for p in result["policy_idx"]] == [int]
    assert type(result["n_iter"]) is int


@pytest.mark.parametrize(
    "name, replacements, equivalent",
    [
        pytest.param("vi_cpp", {3: 1}, {3: 1.0}, id="gamma-int-as-float"),
        pytest.param("vi_cpp", {3: fractions.Fraction(1, 2)}, {3: 0.5}, id="gamma-via-__float__"),
        pytest.param("vi_cpp", {2: np.int64(1)}, {2: 1}, id="n_states-numpy-int"),
        pytest.param("vi_cpp", {2: True}, {2: 1}, id="n_states-bool"),
        pytest.param("vi_cpp", {6: 2**31 - 1, 4: 10.0}, {6: 1, 4: 10.0}, id="max_iter-int32-max"),
        pytest.param("vi_cpp", {6: -(2**31), 4: 10.0}, {6: 1, 4: 10.0}, id="max_iter-int32-min"),
        pytest.param(
            "qlearning_cpp", {8: 2**32 - 1}, {8: np.uint32(2**32 - 1)}, id="seed-uint32-max"
        ),
        pytest.param("vi_cpp", {5: (0.0,)}, {}, id="v_init-tuple"),
        pytest.param("vi_cpp", {5: (x for x in [0.0])}, {}, id="v_init-generator"),
        pytest.param("vi_cpp", {5: np.zeros(1)}, {}, id="v_init-numpy-1d"),
        pytest.param("vi_cpp", {5: [0]}, {}, id="v_init-ints"),
        pytest.param("pi_cpp", {6: (np.int32(0),)}, {}, id="policy_init-tuple-numpy-int"),
        pytest.param("vi_cpp", {1: [[[0, 1]]]}, {}, id="index-inner-lists"),
        pytest.param("vi_cpp", {1: ((np.array([0, 1]),),)}, {}, id="index-tuples-of-arrays"),
        pytest.param("vi_cpp", {0: [[0, 0, 0, 1, 1.5]]}, {}, id="table-nested-list"),
        pytest.param(
            "build_transition_index",
            {0: np.array([[0, 0, 0, 1, 2], [0, 1, 0, 1, 2]])},
            {0: np.array([[0.0, 0.0, 0.0, 1.0, 2.0], [0.0, 1.0, 0.0, 1.0, 2.0]])},
            id="index-of-int-array",
        ),
        pytest.param(
            "qlearning_cpp", {0: ONE_STATE_TABLE.astype(">f8")}, {}, id="table-big-endian"
        ),
        pytest.param("sarsa_cpp", {0: ONE_STATE_TABLE.astype(np.float32)}, {}, id="table-float32"),
        pytest.param(
            "pi_cpp",
            {0: np.array([[0, 0, 0, 1, 2]])},
            {0: np.array([[0.0, 0.0, 0.0, 1.0, 2.0]])},
            id="table-int64",
        ),
        pytest.param(
            "sup_norm",
            {0: [1, 2], 1: [1, 2]},
            {0: [1.0, 2.0], 1: [1.0, 2.0]},
            id="sup_norm-ints",
        ),
        pytest.param("euclidean_norm", {0: {1.0: 0, 2.0: 0}.keys()}, {}, id="dict-keys-view"),
    ],
)
def test_accepted_arguments_convert_like_their_plain_equivalent(name, replacements, equivalent):
    assert call(name, replacements) == call(name, equivalent)


def test_sup_norm_of_int_lists():
    distance = core.sup_norm([1, 2], [1, 2])
    assert type(distance) is float
    assert distance == 0.0


@pytest.mark.parametrize(
    "name, replacements",
    [
        pytest.param("vi_cpp", {2: 3.0}, id="n_states-float"),
        pytest.param("vi_cpp", {2: np.float64(1.0)}, id="n_states-numpy-float"),
        pytest.param("vi_cpp", {2: 2**31}, id="n_states-above-int32"),
        pytest.param("vi_cpp", {2: -(2**31) - 1}, id="n_states-below-int32"),
        pytest.param("vi_cpp", {2: "1"}, id="n_states-str"),
        pytest.param("vi_cpp", {2: None}, id="n_states-none"),
        pytest.param("vi_cpp", {3: "0.5"}, id="gamma-str"),
        pytest.param("qlearning_cpp", {8: -1}, id="seed-negative"),
        pytest.param("qlearning_cpp", {8: 2**32}, id="seed-above-uint32"),
        pytest.param("qlearning_cpp", {8: 7.0}, id="seed-float"),
        pytest.param("vi_cpp", {5: "0"}, id="v_init-str"),
        pytest.param("vi_cpp", {5: b"\x00"}, id="v_init-bytes"),
        pytest.param("vi_cpp", {5: 0.0}, id="v_init-scalar"),
        pytest.param("vi_cpp", {5: ["0.0"]}, id="v_init-str-element"),
        pytest.param("pi_cpp", {6: [0.0]}, id="policy_init-float-element"),
        pytest.param("vi_cpp", {1: [[(0, 1, 1)]]}, id="index-triple"),
        pytest.param("vi_cpp", {1: [[(0,)]]}, id="index-single"),
        pytest.param("vi_cpp", {1: [[(0.0, 1.0)]]}, id="index-floats"),
        pytest.param("vi_cpp", {1: [(0, 1)]}, id="index-one-level-short"),
        pytest.param("vi_cpp", {0: [["a", 0, 0, 1, 1]]}, id="table-of-str"),
        pytest.param("build_transition_index", {0: object()}, id="table-object"),
        # Conversion happens before the solver runs: its ValueErrors never show.
        pytest.param("vi_cpp", {0: np.zeros(5), 2: -1, 7: 1.0}, id="refusal-before-run"),
        pytest.param("sup_norm", {1: "12"}, id="distance-str"),
    ],
)
def test_refused_arguments_raise_type_error(name, replacements):
    with pytest.raises(TypeError, match=rf"^{name}\(\): incompatible function arguments"):
        call(name, replacements)


@pytest.mark.parametrize("shape", ["keyword", "missing", "extra"])
@pytest.mark.parametrize("name", FUNCTION_NAMES)
def test_arguments_are_positional_and_exactly_as_many(name, shape):
    args = list(VALID_ARGS[name])
    kwargs = {}
    if shape == "keyword":
        kwargs[f"arg{len(args) - 1}"] = args.pop()
    elif shape == "missing":
        args.pop()
    else:
        args.append(0)
    with pytest.raises(TypeError, match=rf"^{name}\(\): incompatible function arguments"):
        getattr(core, name)(*args, **kwargs)


@pytest.mark.parametrize("name", TABLE_FUNCTION_NAMES)
def test_read_only_table_is_read_like_a_writable_copy(name):
    table = ONE_STATE_TABLE.copy()
    table.flags.writeable = False
    assert call(name, {0: table}) == call(name, {0: table.copy()})


@pytest.mark.parametrize("name", SOLVER_NAMES)
def test_float64_table_is_read_in_place(name):
    # A copy of this view would take 40 TiB, so a result means the call read the
    # caller's memory through its zero row stride.
    view = np.broadcast_to(ONE_STATE_TABLE[0], (2**40, 5))
    assert call(name, {0: view}) == call(name)


def dimensions_error(ndim):
    return ValueError, f"array has incorrect number of dimensions: {ndim}; expected 2"


def axis_error(ndim):
    return IndexError, f"invalid axis: 1 (ndim = {ndim})"


@pytest.mark.parametrize(
    "name, table, expected",
    [
        pytest.param("build_transition_index", np.zeros(5), dimensions_error(1), id="bti-1d"),
        pytest.param("build_transition_index", 1.0, dimensions_error(0), id="bti-scalar"),
        pytest.param(
            "build_transition_index", np.zeros((1, 1, 5)), dimensions_error(3), id="bti-3d"
        ),
        pytest.param("vi_cpp", np.zeros(5), dimensions_error(1), id="vi_cpp-1d"),
        pytest.param("vi_cpp", np.zeros((1, 1, 5)), dimensions_error(3), id="vi_cpp-3d"),
        pytest.param("vigs_cpp", np.zeros(5), axis_error(1), id="vigs_cpp-1d"),
        pytest.param("pi_cpp", np.zeros(5), axis_error(1), id="pi_cpp-1d"),
        pytest.param("qlearning_cpp", np.zeros(5), axis_error(1), id="qlearning_cpp-1d"),
        pytest.param("sarsa_cpp", np.zeros(5), axis_error(1), id="sarsa_cpp-1d"),
        pytest.param("sarsa_cpp", 1.0, axis_error(0), id="sarsa_cpp-scalar"),
    ],
)
def test_table_of_wrong_dimensions(name, table, expected):
    error, message = expected
    with pytest.raises(error) as raised:
        call(name, {0: table})
    assert type(raised.value) is error
    assert str(raised.value) == message


@pytest.mark.parametrize("name", SOLVER_NAMES)
def test_negative_n_states_is_vector_too_long(name):
    with pytest.raises(ValueError, match=r"^vector too long$"):
        call(name, {2: -1})


def test_reimport_returns_the_same_module():
    out = run_python(
        """
        import json
        import _zelvane_core as first
        del sys.modules["_zelvane_core"]
        import _zelvane_core as second
        print(json.dumps([
            second is first,
            [name for name in vars(second) if not name.startswith("__")],
            second.sup_norm([1.0], [3.0]),
        ]))
        """
    )
    same, names, distance = json.loads(out)
    assert same is True
    assert names == FUNCTION_NAMES
    assert distance == 2.0


@pytest.mark.parametrize("main_first", [False, True], ids=["sub-first", "main-first"])
def test_subinterpreter_import_is_refused(main_first):
    out = run_python(
        """
        import json
        import concurrent.interpreters as interpreters
        if sys.argv[2] == "main-first":
            import _zelvane_core
        interp = interpreters.create()
        try:
            interp.exec(f"import sys; sys.path.insert(0, {sys.argv[1]!r})")
            try:
                interp.exec("import _zelvane_core")
            except interpreters.ExecutionFailed as failure:
                outcome = [failure.excinfo.type.__name__, failure.excinfo.msg]
            else:
                outcome = ["imported", ""]
        finally:
            interp.close()
        import _zelvane_core
        print(json.dumps([*outcome, _zelvane_core.sup_norm([1.0], [3.0])]))
        """,
        "main-first" if main_first else "sub-first",
    )
    error, message, distance = json.loads(out)
    assert error == "ImportError"
    assert message == "module _zelvane_core does not support loading in subinterpreters"
    assert distance == 2.0


VERSION_GATE_CHILD = """
import ctypes
import json
ctypes.pythonapi.Py_GetVersion.restype = ctypes.c_void_p
address = ctypes.pythonapi.Py_GetVersion()
original = ctypes.string_at(address)
prefix = sys.argv[2].encode()
ctypes.memmove(address, prefix, len(prefix))
seen = ctypes.string_at(address).decode()
try:
    import _zelvane_core
except ImportError as error:
    outcome = str(error)
else:
    outcome = "imported"
ctypes.memmove(address, original, len(original))
sys.modules.pop("_zelvane_core", None)
import _zelvane_core
print(json.dumps([seen, outcome, _zelvane_core.sup_norm([1.0], [3.0])]))
"""


@pytest.mark.parametrize(
    "prefix, refused",
    [
        pytest.param("3.13", True, id="3.13"),
        pytest.param("3.140", True, id="3.140"),
        pytest.param("3.14.0", False, id="3.14.0"),
        pytest.param("3.14+", False, id="3.14-then-non-digit"),
    ],
)
def test_version_gate(prefix, refused):
    # The gate reads Py_GetVersion(), a static buffer: rewriting its first bytes
    # makes this interpreter claim another version for one import.
    seen, outcome, distance = json.loads(run_python(VERSION_GATE_CHILD, prefix))
    assert seen.startswith(prefix)
    if refused:
        assert outcome == (
            "Python version mismatch: module was compiled for Python 3.14, "
            f"but the interpreter version is incompatible: {seen}."
        )
    else:
        assert outcome == "imported"
    # A refused import leaves nothing behind: the true version imports the module.
    assert distance == 2.0


def test_numpy_is_imported_only_by_a_table_function():
    out = run_python(
        """
        import json
        import _zelvane_core
        seen = ["numpy" in sys.modules]
        _zelvane_core.sup_norm([1.0], [2.0])
        _zelvane_core.relative_sup_norm([1.0], [2.0])
        _zelvane_core.euclidean_norm([1.0], [2.0])
        seen.append("numpy" in sys.modules)
        _zelvane_core.build_transition_index([[0.0, 0.0, 0.0, 1.0, 0.0]])
        seen.append("numpy" in sys.modules)
        print(json.dumps(seen))
        """
    )
    assert json.loads(out) == [False, False, True]
