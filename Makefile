# Front door of the project. `make test` is what CI runs.
JOBS      ?= $(shell nproc)
GEN       := -G Ninja
TEST_DIR  := build/test
REL_DIR   := build/release
BENCH_DIR := build/bench
FUZZ_DIR  := build/fuzz
FUZZ_RUNS ?= 20000

.PHONY: all deps test build-test crash-test bench fuzz installer run clean

all: test

deps:
	@scripts/install-deps

# Sanitized build with warnings as errors, every test in parallel with a timeout and output on
# failure.
build-test: deps
	cmake -S . -B $(TEST_DIR) $(GEN) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTRN2_SANITIZE=ON -DTRN2_WERROR=ON
	cmake --build $(TEST_DIR) -j $(JOBS)

test: build-test
	cd $(TEST_DIR) && ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 \
	  UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
	  SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy \
	  ctest --output-on-failure -j $(JOBS) --timeout 600

# The crash test at length: the game killed at 300 random moments of a saving session.
crash-test: build-test
	cd $(TEST_DIR) && ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 \
	  UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
	  SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy TRN2_CRASH_ROUNDS=$${TRN2_CRASH_ROUNDS:-300} \
	  tests/test_play --gtest_filter='CrashPlay.*'

# The dress-package installer, built into build/release/game beside the game and its data.
installer: deps
	cmake -S . -B $(REL_DIR) $(GEN) -DCMAKE_BUILD_TYPE=Release -DTRN2_TESTS=OFF
	cmake --build $(REL_DIR) -j $(JOBS) --target BundlewrightDebug sampledata

bench: deps
	cmake -S . -B $(BENCH_DIR) $(GEN) -DCMAKE_BUILD_TYPE=Release -DTRN2_BENCH=ON -DTRN2_TESTS=OFF
	cmake --build $(BENCH_DIR) -j $(JOBS)
	@for b in $(BENCH_DIR)/bench/bench_*; do [ -x "$$b" ] && "$$b" || exit 1; done

# libFuzzer builds with clang; each target runs FUZZ_RUNS inputs (20,000 unless told) from its seed corpus.
fuzz: deps
	CC=clang CXX=clang++ cmake -S . -B $(FUZZ_DIR) $(GEN) -DCMAKE_BUILD_TYPE=RelWithDebInfo \
	  -DTRN2_SANITIZE=ON -DTRN2_FUZZ=ON -DTRN2_TESTS=OFF
	cmake --build $(FUZZ_DIR) -j $(JOBS)
	@for f in $(FUZZ_DIR)/fuzz/fuzz_*; do \
	  [ -x "$$f" ] || continue; n=$$(basename $$f); mkdir -p fuzz-out/$$n; \
	  echo "== $$n"; "$$f" -runs=$(FUZZ_RUNS) fuzz-out/$$n fuzz/corpus/$$n || exit 1; done

# The game from its own folder (build/release/game: the program beside its sample data), in a
# real window.
run: deps
	cmake -S . -B $(REL_DIR) $(GEN) -DCMAKE_BUILD_TYPE=Release -DTRN2_TESTS=OFF
	cmake --build $(REL_DIR) -j $(JOBS) --target TRN2 sampledata
	cd $(REL_DIR)/game && ./TRN2

clean:
	rm -rf build
