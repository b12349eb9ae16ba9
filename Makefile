PYTHON ?= python3.12
# Warnings are errors in every build made here. `make WERROR=OFF …` lets a newer compiler pass.
WERROR ?= ON

BIN := .venv/bin
WHEEL_NAME := kestro-0.1.0-py3-none-any.whl
WHEEL := dist/$(WHEEL_NAME)
CXX_SOURCES := $(shell find kestro aes_crypto -name '*.[ch]pp')
# The directories are listed too, so that removing a file counts as a change.
WHEEL_INPUTS := CMakeLists.txt pyproject.toml README.md $(shell find kestro aes_crypto stubs)
PYTEST := pytest -n auto --dist loadgroup
SANITIZE := build/sanitize

# $(call require,command that must succeed,what to install)
require = @($(1)) >/dev/null 2>&1 || { echo "kestro: please install $(2)." >&2; exit 1; }
compiles = printf '\043include <%s>\n' '$(1)' | $(CXX) -std=c++20 -E -x c++ -
python_header = $$($(PYTHON) -c 'import sysconfig; print(sysconfig.get_path("include"))')/Python.h

# $(call make_venv,directory,dependency groups)
define make_venv
$(PYTHON) -m venv $(1)
$(1)/bin/pip install --quiet 'pip>=25.1'
$(1)/bin/pip install --quiet $(addprefix --group ,$(2))
endef

# $(call build_wheel,build directory,further options for pip)
build_wheel = $(BIN)/pip wheel . --quiet --no-deps --no-build-isolation --wheel-dir $(@D) \
	-C build-dir=$(1) -C cmake.define.CMAKE_COMPILE_WARNING_AS_ERROR=$(WERROR) $(2)

# The version never changes, so pip has to be told to replace the module, and only the module.
define install_wheel
$(@D)/bin/pip install --quiet --force-reinstall --no-deps $<
$(@D)/bin/pip install --quiet $<
endef

.PHONY: wheel demo test test-install sanitize bench lint format clean prerequisites
.DELETE_ON_ERROR:

wheel: $(WHEEL)

demo: .venv/.installed
	$(BIN)/python -u examples/demo.py

test: .venv/.installed
	$(BIN)/$(PYTEST) $(PYTEST_ARGS)

test-install: .venv/.installed
	$(BIN)/pytest -m from_source tests/test_install.py

# The interpreter is not instrumented, so the runtime is preloaded. It never frees everything, so
# leaks are left to the benchmark. Reports go to files, or those of child processes would be missed.
sanitize: REPORTS = $(CURDIR)/$(SANITIZE)/reports
sanitize: $(SANITIZE)/venv/.installed $(WHEEL)
	rm -rf '$(REPORTS)' && mkdir '$(REPORTS)'
	LD_PRELOAD="$$($(CXX) -print-file-name=libasan.so) $$($(CXX) -print-file-name=libstdc++.so)" \
	ASAN_OPTIONS='detect_leaks=0:log_path=$(REPORTS)/address' \
	UBSAN_OPTIONS='print_stacktrace=1:log_path=$(REPORTS)/undefined' PYTHONMALLOC=malloc \
	$(SANITIZE)/venv/bin/$(PYTEST) --ignore tests/test_install.py $(PYTEST_ARGS); \
	status=$$?; ! grep -r . '$(REPORTS)' && exit $$status

bench: .venv/.installed
	PYTHONPATH=tests $(BIN)/python -u bench/bench.py

# stubtest runs elsewhere, so that it sees the installed stubs and not the folders of C++.
lint: .venv/.installed
	@$(BIN)/clang-format --dry-run --Werror $(CXX_SOURCES)
	$(BIN)/ruff format --check .
	$(BIN)/ruff check .
	cd .venv && bin/stubtest kestro aes_crypto

format: .venv/.ready
	@$(BIN)/clang-format -i $(CXX_SOURCES)
	$(BIN)/ruff format .
	$(BIN)/ruff check --fix .

clean:
	rm -rf .venv build dist

prerequisites:
	$(call require,$(PYTHON) -c 'import sys; assert sys.version.startswith("3.12.")',Python 3.12 as $(PYTHON))
	$(call require,$(PYTHON) -c 'import ensurepip',the venv module of Python 3.12 (python3.12-venv))
	$(call require,test -f $(python_header),the headers of Python 3.12 (python3.12-dev))
	$(call require,$(call compiles,span),a C++20 compiler (g++))
	$(call require,$(call compiles,openssl/core.h),the headers of OpenSSL 3 (libssl-dev))

.venv/.ready: pyproject.toml | prerequisites
	$(call make_venv,.venv,build test lint)
	@touch $@

$(WHEEL): $(WHEEL_INPUTS) .venv/.ready
	$(call build_wheel,build/release)

$(SANITIZE)/$(WHEEL_NAME): $(WHEEL_INPUTS) .venv/.ready
	$(call build_wheel,$(SANITIZE)/cmake,-C cmake.define.KESTRO_SANITIZE=ON -C cmake.build-type=None)

$(SANITIZE)/venv/.ready: pyproject.toml | prerequisites
	$(call make_venv,$(@D),test)
	@touch $@

.venv/.installed: $(WHEEL)
	$(install_wheel)
	@touch $@

$(SANITIZE)/venv/.installed: $(SANITIZE)/$(WHEEL_NAME) $(SANITIZE)/venv/.ready
	$(install_wheel)
	@touch $@
