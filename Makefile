# Front end to the CMake build. Plain `make` builds and installs nothing;
# `make deps` installs the Debian packages the build needs, and the targets
# that run something (test, price, bench, fuzz) call it first.
BUILD      ?= build
ASAN_BUILD ?= build-asan
FUZZ_BUILD ?= build-fuzz
JOBS       ?= $(shell nproc 2>/dev/null || echo 2)
CTEST_ARGS ?= --output-on-failure -j $(JOBS)
FUZZ_SECONDS ?= 45
CLANG      ?= clang
CLANGXX    ?= clang++
PYTHON     ?= /usr/bin/python3

.PHONY: all deps configure build test test-release test-asan fuzz price bench bench-against bench-threads bench-batch bench-peer python-install scilab-package clean

all: build

deps:
	@tools/install-deps.sh

configure:
	@cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=Release || \
	  { echo "configuration failed: are the build dependencies installed? (make deps)" >&2; exit 1; }

build: configure
	cmake --build $(BUILD) -j $(JOBS)

# The whole suite: the release build, the same suite under ASan and UBSan,
# and bounded fuzzing runs of the formula compiler, the tesselation reader
# and the eight methods.
test: deps
	$(MAKE) test-release
	$(MAKE) test-asan
	$(MAKE) fuzz

test-release: build
	cd $(BUILD) && ctest $(CTEST_ARGS)

test-asan: deps
	cmake -S . -B $(ASAN_BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVUDEVIVA_SANITIZE=ON \
	      -DVUDEVIVA_BENCH=OFF
	cmake --build $(ASAN_BUILD) -j $(JOBS)
	cd $(ASAN_BUILD) && ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 \
	      UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 ctest $(CTEST_ARGS)

fuzz: deps
	cmake -S . -B $(FUZZ_BUILD) -DCMAKE_C_COMPILER=$(CLANG) -DCMAKE_CXX_COMPILER=$(CLANGXX) \
	      -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVUDEVIVA_FUZZ=ON -DVUDEVIVA_TESTS=OFF \
	      -DVUDEVIVA_BENCH=OFF -DVUDEVIVA_CLI=OFF -DVUDEVIVA_SCILAB=OFF
	cmake --build $(FUZZ_BUILD) -j $(JOBS)
	fuzz/run.sh $(FUZZ_BUILD) $(FUZZ_SECONDS)

# Only what pricing needs: the library and vudeviva-price (no tests, tools
# or benchmarks).
price: deps
	$(MAKE) configure
	cmake --build $(BUILD) -j $(JOBS) --target vudeviva vudeviva-price
	$(BUILD)/vudeviva-price loscb

# One core: the costs of the methods themselves (bench-threads for every core).
bench: deps
	$(MAKE) build
	VUDEVIVA_THREADS=1 $(BUILD)/bench/vudeviva-bench
	VUDEVIVA_THREADS=1 $(BUILD)/bench/vudeviva-floor

# This tree against an earlier commit (BASE, default d2e62be), side by side
# on one thread and on every core; the prices must be the same bits.
BASE ?= d2e62be
bench-against: deps
	$(MAKE) build
	bench/against.sh $(BASE) $(BUILD)

# Every method on one thread and on every core (not part of the tests).
bench-threads: deps
	$(MAKE) build
	bench/threads.sh $(BUILD)

# A book of 60 requests through vudeviva-price batch on every core, against
# the same one after the other and the machine's ceiling (not part of the tests).
bench-batch: deps
	$(MAKE) build
	bench/batch.sh $(BUILD)

# QuantLib's basket engine against LoScB (not part of the tests): installs
# QuantLib when missing, builds its program, runs both in turn.
bench-peer: deps
	@tools/install-deps.sh peer
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=Release -DVUDEVIVA_PEER=ON
	cmake --build $(BUILD) -j $(JOBS) --target vudeviva-price vudeviva-peer-quantlib
	bench/peer/run.sh $(BUILD)

# Copies the built Python package (extension, library and tesselation files
# included) into the user's site-packages of Debian's interpreter; nothing
# is downloaded.
python-install: build
	@tools/install-python.sh $(BUILD)/python/vudeviva $(PYTHON)

# The Scilab toolbox as an ATOMS binary archive in $(BUILD)/atoms/, for
# atomsInstall.
scilab-package: build
	cmake --build $(BUILD) --target scilab-package

clean:
	rm -rf $(BUILD) $(ASAN_BUILD) $(FUZZ_BUILD)
