# make test   builds the module and runs every C++ and Python test
# make demo   solves the car-rental model with the three planners
#
# Both run with CPython 3.14: the host's own when it has one with numpy and
# pybind11 3.x, else a Debian forky root made once (as root) and cached outside the
# checkout (ZELVANE_TOOLCHAIN_ROOT, default /var/cache/zelvane/toolchain-forky).

BUILD := build
PYTHON ?= python3
RUN := tools/toolchain/run.sh

.PHONY: test demo in-toolchain-build in-toolchain-test in-toolchain-demo

test demo:
	@$(RUN) $(MAKE) --no-print-directory in-toolchain-$@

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
