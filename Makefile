# Front end to the CMake build.
BUILD      ?= build
ASAN_BUILD ?= build-asan
FUZZ_BUILD ?= build-fuzz
JOBS       ?= $(shell nproc 2>/dev/null || echo 2)
CTEST_ARGS ?= --output-on-failure -j $(JOBS)
FUZZ_SECONDS ?= 45

.PHONY: all deps configure build test test-release test-asan fuzz price bench clean

all: build

deps:
	@tools/install-deps.sh

configure: deps
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=Release

build: configure
	cmake --build $(BUILD) -j $(JOBS)

# The whole suite: the release build, the same suite under ASan and UBSan,
# and bounded fuzzing runs of the formula compiler and the tesselation reader.
test: deps
	$(MAKE) test-release
	$(MAKE) test-asan
	@if [ -f fuzz/CMakeLists.txt ]; then $(MAKE) fuzz; fi

test-release: build
	cd $(BUILD) && ctest $(CTEST_ARGS)

test-asan: deps
	cmake -S . -B $(ASAN_BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVUDEVIVA_SANITIZE=ON \
	      -DVUDEVIVA_BENCH=OFF
	cmake --build $(ASAN_BUILD) -j $(JOBS)
	cd $(ASAN_BUILD) && ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 \
	      UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 ctest $(CTEST_ARGS)

fuzz: deps
	cmake -S . -B $(FUZZ_BUILD) -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
	      -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVUDEVIVA_FUZZ=ON -DVUDEVIVA_TESTS=OFF \
	      -DVUDEVIVA_BENCH=OFF -DVUDEVIVA_CLI=OFF
	cmake --build $(FUZZ_BUILD) -j $(JOBS)
	fuzz/run.sh $(FUZZ_BUILD) $(FUZZ_SECONDS)

price: build
	$(BUILD)/vudeviva-price loscb

bench: build
	$(BUILD)/bench/vudeviva-bench

clean:
	rm -rf $(BUILD) $(ASAN_BUILD) $(FUZZ_BUILD)
