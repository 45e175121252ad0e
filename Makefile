# make test             builds the module and runs every C++ and Python test
# make check-sanitize   the same tests against an ASan/UBSan build of the core and module
# make check-fuzz       a bounded libFuzzer run on the core (CI_FUZZ_SECONDS, default 120)
# make fuzz             a long libFuzzer run (FUZZ_SECONDS, default 3600), corpus kept
# make check-long       the C++ tests that take minutes
# make demo             solves the car-rental model with the three planners
# make bench            measures the module against plain C++ loops and numpy (minutes; not a test;
#                       BENCH_ARGS="--max-rows 1e4" for the small models only)
#
# All run with CPython 3.14: the host's own when it has one with numpy and
# pybind11 3.x, else a Debian forky root made once (as root) and cached outside the
# checkout (ZELVANE_TOOLCHAIN_ROOT, default /var/cache/zelvane/toolchain-forky).

BUILD := build
SANITIZE_BUILD := build-sanitize
FUZZ_BUILD := build-fuzz
PYTHON ?= python3
RUN := tools/toolchain/run.sh
FUZZ_SECONDS ?= 3600
CI_FUZZ_SECONDS ?= 120
BENCH_ARGS ?=

.PHONY: test demo bench check-sanitize check-fuzz fuzz check-long \
	in-toolchain-build in-toolchain-test in-toolchain-demo in-toolchain-bench \
	in-toolchain-check-sanitize in-toolchain-fuzz-build in-toolchain-check-fuzz \
	in-toolchain-fuzz in-toolchain-check-long

test demo bench check-sanitize check-fuzz fuzz check-long:
	@$(RUN) $(MAKE) --no-print-directory in-toolchain-$@ \
		FUZZ_SECONDS=$(FUZZ_SECONDS) CI_FUZZ_SECONDS=$(CI_FUZZ_SECONDS) \
		BENCH_ARGS="$(BENCH_ARGS)"

in-toolchain-build:
	cmake -S . -B $(BUILD) -DPython_EXECUTABLE=$$(command -v $(PYTHON)) \
		-DZELVANE_TESTS=ON -DZELVANE_WERROR=ON >/dev/null
	cmake --build $(BUILD) --parallel

in-toolchain-test: in-toolchain-build
	ctest --test-dir $(BUILD) --output-on-failure
	PYTHONPATH=$(BUILD)/python $(PYTHON) -m pytest
	$(MAKE) --no-print-directory in-toolchain-installed-test

in-toolchain-demo: in-toolchain-build
	PYTHONPATH=$(BUILD)/python $(PYTHON) examples/car_rental.py --plot $(BUILD)/car_rental.png

# make installed-test   builds the wheel with pip, installs it into a fresh virtual
#                       environment and runs the Python tests and mypy against it
# make stubs            regenerates the committed type stubs from the built module
VENV := $(BUILD)/venv

.PHONY: installed-test stubs in-toolchain-installed-test in-toolchain-stubs

installed-test stubs:
	@$(RUN) $(MAKE) --no-print-directory in-toolchain-$@

# The venv sees the root's numpy, pytest, mypy, pip and scikit-build-core; only the
# wheel is installed into it, and the tests must import it from there, not from build/.
in-toolchain-installed-test:
	rm -rf $(VENV)
	$(PYTHON) -m venv --system-site-packages --without-pip $(VENV)
	CMAKE_BUILD_PARALLEL_LEVEL=2 $(VENV)/bin/python -m pip install \
		--no-build-isolation --no-index --no-cache-dir --quiet .
	env -u PYTHONPATH $(VENV)/bin/python -c \
		'import sys, _zelvane_core as m; assert m.__file__.startswith(sys.prefix + "/"), m.__file__'
	env -u PYTHONPATH $(VENV)/bin/python -m pytest
	env -u PYTHONPATH $(VENV)/bin/python -m mypy --strict \
		--cache-dir $(BUILD)/mypy-cache examples/typed_usage.py

in-toolchain-stubs: in-toolchain-build
	PYTHONPATH=$(BUILD)/python $(PYTHON) -m pybind11_stubgen --exit-code \
		-o $(BUILD)/stubs _zelvane_core
	cp $(BUILD)/stubs/_zelvane_core.pyi bindings/_zelvane_core.pyi

in-toolchain-check-sanitize:
	cmake -S . -B $(SANITIZE_BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo \
		-DPython_EXECUTABLE=$$(command -v $(PYTHON)) \
		-DZELVANE_TESTS=ON -DZELVANE_WERROR=ON -DZELVANE_SANITIZE=ON >/dev/null
	cmake --build $(SANITIZE_BUILD) --parallel
	UBSAN_OPTIONS=print_stacktrace=1 ctest --test-dir $(SANITIZE_BUILD) --output-on-failure
	ZELVANE_SANITIZE_BUILD=$(SANITIZE_BUILD) tests/sanitize/run-python -m pytest

# Without llvm-symbolizer in the toolchain, the sanitizers name frames with addr2line.
FUZZER := ASAN_SYMBOLIZER_PATH=/usr/bin/addr2line $(FUZZ_BUILD)/tests/fuzz/core_fuzzer \
	-timeout=10 -print_final_stats=1 -artifact_prefix=$(FUZZ_BUILD)/crashes/ $(FUZZ_BUILD)/corpus

in-toolchain-fuzz-build:
	cmake -S . -B $(FUZZ_BUILD) -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=RelWithDebInfo \
		-DPython_EXECUTABLE=$$(command -v $(PYTHON)) \
		-DZELVANE_FUZZ=ON -DZELVANE_SANITIZE=ON -DZELVANE_WERROR=ON >/dev/null
	cmake --build $(FUZZ_BUILD) --parallel --target core_fuzzer
	mkdir -p $(FUZZ_BUILD)/corpus $(FUZZ_BUILD)/crashes

in-toolchain-check-fuzz: in-toolchain-fuzz-build
	$(FUZZER) -max_total_time=$(CI_FUZZ_SECONDS)

in-toolchain-fuzz: in-toolchain-fuzz-build
	$(FUZZER) -max_total_time=$(FUZZ_SECONDS)

in-toolchain-check-long: in-toolchain-build
	timeout 600 $(BUILD)/tests/core/core_long_tests

in-toolchain-bench:
	cmake -S . -B $(BUILD) -DPython_EXECUTABLE=$$(command -v $(PYTHON)) \
		-DZELVANE_BENCH=ON >/dev/null
	cmake --build $(BUILD) --parallel
	PYTHONPATH=$(BUILD)/python $(PYTHON) bench/run.py $(BENCH_ARGS)
