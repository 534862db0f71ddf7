# Thin wrapper around CMake. Every target first makes sure the Debian packages
# are there, configures its build folder once, builds with both cores, then runs.
BUILD_DIR := build
ASAN_DIR  := build-asan
FUZZ_DIR  := build-fuzz
JOBS      ?= 2
# Where the shared picture corpus lies, beside the checkout.
CORPUS    ?= $(CURDIR)/../shared/corpus
FUZZ_SECONDS ?= 30
# The window soak: random actions, and the resident memory growth allowed
# after the first 1,000 of them.
SOAK_ACTIONS ?= 10000
SOAK_RSS_MB  ?= 5
FUZZERS   := fuzz_bmp fuzz_jpeg fuzz_data fuzz_ico fuzz_metafile fuzz_png

SANITIZER_ENV := ASAN_OPTIONS=halt_on_error=1:abort_on_error=1:detect_leaks=1 \
                 UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1 \
                 LSAN_OPTIONS=suppressions=$(CURDIR)/tests/lsan.supp

.PHONY: all deps build build-asan run test test-asan test-corpus soak fuzz fuzz-smoke fuzz-long bench clean

all: build

deps:
	@scripts/install-deps.sh

build: deps
	@test -f $(BUILD_DIR)/CMakeCache.txt || cmake -S . -B $(BUILD_DIR) -DCMAKE_BUILD_TYPE=Release
	cmake --build $(BUILD_DIR) -j $(JOBS)

build-asan: deps
	@test -f $(ASAN_DIR)/CMakeCache.txt || cmake -S . -B $(ASAN_DIR) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQUORVANE_SANITIZE=ON -DQUORVANE_BUILD_BENCH=OFF
	cmake --build $(ASAN_DIR) -j $(JOBS)

run: build
	cd samples && ../$(BUILD_DIR)/app/quorvane

test: build
	ctest --test-dir $(BUILD_DIR) --output-on-failure -j $(JOBS)

test-asan: build-asan
	$(SANITIZER_ENV) ctest --test-dir $(ASAN_DIR) --output-on-failure -j $(JOBS)

# Every file of the shared corpus through the readers, in both builds.
test-corpus: build build-asan
	$(BUILD_DIR)/tests/corpus/corpus_tests $(CORPUS)
	$(SANITIZER_ENV) $(ASAN_DIR)/tests/corpus/corpus_tests $(CORPUS)

# The real window, offscreen, through SOAK_ACTIONS random actions with its
# invariants checked after each; fails when memory grows by SOAK_RSS_MB or
# more after the warm-up. Not part of `make test`; a short run with
# LeakSanitizer is (window_soak_short under `make test-asan`).
soak: build
	QT_QPA_PLATFORM=offscreen $(BUILD_DIR)/tests/app/window_soak --actions $(SOAK_ACTIONS) \
	  --rss-limit-mb $(SOAK_RSS_MB)

fuzz: deps
	@test -f $(FUZZ_DIR)/CMakeCache.txt || cmake -S . -B $(FUZZ_DIR) -DCMAKE_BUILD_TYPE=RelWithDebInfo \
	  -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ -DQUORVANE_FUZZ=ON -DQUORVANE_BUILD_BENCH=OFF
	cmake --build $(FUZZ_DIR) -j $(JOBS) --target $(FUZZERS)

# Each fuzzer for FUZZ_SECONDS on one core, from its seeds and dictionary
# (scripts/run-fuzzers.sh says which).
fuzz-smoke: fuzz
	$(SANITIZER_ENV) scripts/run-fuzzers.sh $(FUZZ_DIR) $(CORPUS) $(FUZZ_SECONDS) 1

# A longer campaign: each fuzzer for FUZZ_SECONDS with every core.
fuzz-long: fuzz
	$(SANITIZER_ENV) scripts/run-fuzzers.sh $(FUZZ_DIR) $(CORPUS) $(FUZZ_SECONDS) $(JOBS)

bench: build
	cmake --build $(BUILD_DIR) --target run_benchmarks

clean:
	rm -rf $(BUILD_DIR) $(ASAN_DIR) $(FUZZ_DIR)
