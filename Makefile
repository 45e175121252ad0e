# make test             builds the module and runs every C++ and Python test, then
#                       runs code from the host as a user does (tests/toolchain/)
# make check-sanitize   the same tests against an ASan/UBSan build of the core and module,
#                       then the threaded tests and the golden results under ThreadSanitizer
#                       (build-tsan/, the core alone)
# make check-fuzz       a bounded libFuzzer run on the core (CI_FUZZ_SECONDS, default 120)
# make fuzz             a long libFuzzer run (FUZZ_SECONDS, default 3600), corpus kept
# make check-long       the C++ tests that take minutes
# make lint             clang-format, ruff, shellcheck, codespell and no trailing blanks,
#                       as .pre-commit-config.yaml runs them, over every tracked file
# make check-portable   the C++ tests and the golden results with clang, g++ -O0, g++ -O3
#                       -march=native and g++ for arm64 under qemu-user (build-portable/)
# make golden           writes the golden results (tests/golden/) anew: only for a change
#                       that is meant to change results, never for one meant to keep them
# make demo             solves the car-rental model with the three planners
# make bench            measures the module beside plain C++ loops and sparse-matrix solvers
#                       (minutes; not a test; BENCH_ARGS="--max-rows 1e4" for the small
#                       models only, BENCH_ARGS="--models Taxi,forest" for some of them,
#                       BENCH_ARGS="--markdown FILE" to keep the tables too), writes the
#                       figures to bench/results/ and prints the report of them
# make bench-report     the report of a run again, from its results file alone
#                       (BENCH_RESULTS, default the newest in bench/results/;
#                       BENCH_ARGS="--markdown FILE" to keep it)
# make installed-test   builds the wheel with pip, installs it into a fresh virtual
#                       environment and runs the Python tests and mypy against it
# make stubs            regenerates the committed type stubs from the built module
# make docs             builds the documentation (docs/) as HTML into build/docs, warnings
#                       as errors
# make python           an interactive CPython 3.14 that imports the built module
# make run CMD="python3 path/to/script.py args"
#                       runs a command with the built module importable (tools/with-module.sh)
#
# All run with CPython 3.14: the host's own when it has all that `make test` needs,
# else a Debian forky root made once (as root) and cached outside the checkout
# (ZELVANE_TOOLCHAIN_ROOT, default /var/cache/zelvane/toolchain-forky).

BUILD := build
BENCH_BUILD := build-bench
SANITIZE_BUILD := build-sanitize
TSAN_BUILD := build-tsan
FUZZ_BUILD := build-fuzz
PORTABLE_BUILD := build-portable
VENV := $(BUILD)/venv
PYTHON ?= python3
FUZZ_SECONDS ?= 3600
CI_FUZZ_SECONDS ?= 120
BENCH_ARGS ?=
BENCH_RESULTS ?= $(lastword $(sort $(wildcard bench/results/*.json)))

GOALS := test demo bench bench-report check-sanitize check-fuzz fuzz check-long check-portable golden \
	installed-test stubs lint docs
.PHONY: $(GOALS) python run configure module build fuzz-build
.DEFAULT_GOAL := test

python:
	@tools/with-module.sh python3

run:
	$(if $(value CMD),,$(error make run needs CMD, as in make run CMD="python3 path/to/script.py args"))
	@tools/with-module.sh $(value CMD)

ifndef ZELVANE_IN_TOOLCHAIN

# Each goal is made again inside the toolchain, which clears the environment: the
# settings the goals read go on its command line, and so does -n, which make would
# otherwise not pass on, running the goal for real.
define in_toolchain
+@tools/toolchain/run.sh $(MAKE) --no-print-directory $@ \
	$(if $(findstring n,$(firstword -$(MAKEFLAGS))),--dry-run) \
	FUZZ_SECONDS=$(FUZZ_SECONDS) CI_FUZZ_SECONDS=$(CI_FUZZ_SECONDS) \
	BENCH_ARGS="$(BENCH_ARGS)" BENCH_RESULTS="$(BENCH_RESULTS)"
endef

$(filter-out test,$(GOALS)):
	$(in_toolchain)

# Inside the toolchain the tools that run a user's code do not enter it again: what
# they show of the host is tested from the host.
test:
	$(in_toolchain)
	tests/toolchain/run_from_host.sh

else

# build/ is always configured alike, so that no goal rebuilds what another one built;
# the benchmark module has a build of its own.
configure:
	cmake -S . -B $(BUILD) -DPython_EXECUTABLE=$$(command -v $(PYTHON)) \
		-DZELVANE_TESTS=ON -DZELVANE_BENCH=OFF -DZELVANE_WERROR=ON >/dev/null

module: configure
	cmake --build $(BUILD) --parallel --target _zelvane_core _engine

build: configure
	cmake --build $(BUILD) --parallel

test: build
	ctest --test-dir $(BUILD) --output-on-failure
	PYTHONPATH=$(BUILD)/python $(PYTHON) -m pytest
	PYTHONPATH=$(BUILD)/python $(PYTHON) -m pytest bench/tests
	$(MAKE) --no-print-directory installed-test

demo: module
	PYTHONPATH=$(BUILD)/python $(PYTHON) examples/car_rental.py --plot $(BUILD)/car_rental.png

# The reference pages import both modules; any warning fails the build.
docs: module
	PYTHONPATH=$(BUILD)/python $(PYTHON) -m sphinx -W --keep-going -q -b html docs $(BUILD)/docs

stubs: module
	PYTHONPATH=$(BUILD)/python $(PYTHON) tools/stubs.py bindings/_zelvane_core.pyi

# The venv sees the root's numpy, pytest, mypy, pip and scikit-build-core; only the
# wheel is installed into it, and the tests must import it from there, not from build/.
# The index caster's tests need a probe module that only build/ has. Building the
# wheel takes a minute: pip's --verbose shows it as it goes, a line per file compiled.
installed-test:
	rm -rf $(VENV)
	$(PYTHON) -m venv --system-site-packages --without-pip $(VENV)
	CMAKE_BUILD_PARALLEL_LEVEL=2 $(VENV)/bin/python -m pip install \
		--no-build-isolation --no-index --no-cache-dir --verbose .
	env -u PYTHONPATH $(VENV)/bin/python -c \
		'import sys, _zelvane_core as m; assert m.__file__.startswith(sys.prefix + "/"), m.__file__'
	env -u PYTHONPATH $(VENV)/bin/python -c \
		'import sys, zelvane_core as m; assert m.__file__.startswith(sys.prefix + "/"), m.__file__'
	env -u PYTHONPATH $(VENV)/bin/python -m pytest --ignore=tests/python/test_index_caster.py
	env -u PYTHONPATH $(VENV)/bin/python -m mypy --strict \
		--cache-dir $(BUILD)/mypy-cache examples/typed_usage.py
	env -u PYTHONPATH $(VENV)/bin/python -m mypy --strict \
		--cache-dir $(BUILD)/mypy-cache -p zelvane_core

check-sanitize:
	cmake -S . -B $(SANITIZE_BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo \
		-DPython_EXECUTABLE=$$(command -v $(PYTHON)) \
		-DZELVANE_TESTS=ON -DZELVANE_WERROR=ON -DZELVANE_SANITIZE=ON >/dev/null
	cmake --build $(SANITIZE_BUILD) --parallel
	UBSAN_OPTIONS=print_stacktrace=1 ctest --test-dir $(SANITIZE_BUILD) --output-on-failure
	ZELVANE_SANITIZE_BUILD=$(SANITIZE_BUILD) tests/sanitize/run-python -m pytest
	cmake -S . -B $(TSAN_BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DZELVANE_MODULE=OFF \
		-DZELVANE_TESTS=ON -DZELVANE_WERROR=ON -DZELVANE_THREAD_SANITIZE=ON >/dev/null
	cmake --build $(TSAN_BUILD) --parallel --target core_tests golden_results
	TSAN_OPTIONS=halt_on_error=1 $(TSAN_BUILD)/tests/core/core_tests \
		--gtest_filter='ThreadTeam.*:PreparedPlanners.*:PreparedModel*'
	TSAN_OPTIONS=halt_on_error=1 $(TSAN_BUILD)/tests/golden/golden_results check tests/golden

# Without llvm-symbolizer in the toolchain, the sanitizers name frames with addr2line.
FUZZER := ASAN_SYMBOLIZER_PATH=/usr/bin/addr2line $(FUZZ_BUILD)/tests/fuzz/core_fuzzer \
	-timeout=10 -print_final_stats=1 -artifact_prefix=$(FUZZ_BUILD)/crashes/ $(FUZZ_BUILD)/corpus

fuzz-build:
	cmake -S . -B $(FUZZ_BUILD) -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=RelWithDebInfo \
		-DPython_EXECUTABLE=$$(command -v $(PYTHON)) \
		-DZELVANE_FUZZ=ON -DZELVANE_SANITIZE=ON -DZELVANE_WERROR=ON >/dev/null
	cmake --build $(FUZZ_BUILD) --parallel --target core_fuzzer
	mkdir -p $(FUZZ_BUILD)/corpus $(FUZZ_BUILD)/crashes

check-fuzz: fuzz-build
	$(FUZZER) -max_total_time=$(CI_FUZZ_SECONDS)

fuzz: fuzz-build
	$(FUZZER) -max_total_time=$(FUZZ_SECONDS)

check-long: build
	timeout 600 $(BUILD)/tests/core/core_long_tests

check-portable:
	tests/portable/check $(PORTABLE_BUILD)

# The hooks of .pre-commit-config.yaml over every tracked file; a hook that would
# change a file fails and shows the change.
lint:
	PRE_COMMIT_HOME=$(BUILD)/pre-commit pre-commit run --all-files --show-diff-on-failure

golden: configure
	cmake --build $(BUILD) --parallel 2 --target golden_results
	$(BUILD)/tests/golden/golden_results write tests/golden

bench:
	cmake -S . -B $(BENCH_BUILD) -DPython_EXECUTABLE=$$(command -v $(PYTHON)) \
		-DZELVANE_BENCH=ON >/dev/null
	cmake --build $(BENCH_BUILD) --parallel
	PYTHONPATH=$(BENCH_BUILD)/python $(PYTHON) bench/run.py $(BENCH_ARGS)

# Needs no module: the report reads the results file alone.
bench-report:
	$(if $(BENCH_RESULTS),,$(error make bench-report needs a results file in bench/results/ or BENCH_RESULTS=FILE))
	$(PYTHON) bench/report.py $(BENCH_RESULTS) $(BENCH_ARGS)

endif
