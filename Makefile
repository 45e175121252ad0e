# make test   builds the module and runs every C++ and Python test
# make demo   solves the car-rental model with the three planners
# make bench  measures the module against plain C++ loops and numpy (minutes; not a test)
#
# All three run with CPython 3.14: the host's own when it has one with numpy and
# pybind11 3.x, else a Debian forky root made once (as root) and cached outside the
# checkout (ZELVANE_TOOLCHAIN_ROOT, default /var/cache/zelvane/toolchain-forky).

BUILD := build
PYTHON ?= python3
RUN := tools/toolchain/run.sh

.PHONY: test demo bench in-toolchain-build in-toolchain-test in-toolchain-demo \
	in-toolchain-bench

test demo bench:
	@$(RUN) $(MAKE) --no-print-directory in-toolchain-$@

in-toolchain-build:
	cmake -S . -B $(BUILD) -DPython_EXECUTABLE=$$(command -v $(PYTHON)) \
		-DZELVANE_TESTS=ON -DZELVANE_WERROR=ON >/dev/null
	cmake --build $(BUILD) --parallel

in-toolchain-test: in-toolchain-build
	ctest --test-dir $(BUILD) --output-on-failure
	PYTHONPATH=$(BUILD)/python $(PYTHON) -m pytest

in-toolchain-demo: in-toolchain-build
	PYTHONPATH=$(BUILD)/python $(PYTHON) examples/car_rental.py --plot $(BUILD)/car_rental.png

in-toolchain-bench:
	cmake -S . -B $(BUILD) -DPython_EXECUTABLE=$$(command -v $(PYTHON)) \
		-DZELVANE_BENCH=ON >/dev/null
	cmake --build $(BUILD) --parallel
	PYTHONPATH=$(BUILD)/python $(PYTHON) bench/run.py
