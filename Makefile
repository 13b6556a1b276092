# The two set-up commands: `make run` and `make test`. Both install what is missing first.
# make test: the plain build's tests (gcc, build/), then one clang build (build-san/) with ASan and UBSan for
# every test and every corpus replay, and with the libFuzzer binaries, each run for SMOKE_SECONDS.
BUILD      ?= build
SAN_BUILD  ?= build-san
WIN_BUILD  ?= build-win
FUZZ_SECONDS ?= 600
FUZZ_RUNS  ?= 0
FUZZ_TARGETS ?=
SMOKE_SECONDS ?= 5
JOBS       ?= $(shell nproc)
FUZZ_JOBS  ?= $(JOBS)
# yes: make test checks the formatting of the C++ files first (make check-format alone runs it any time).
CHECK_FORMAT ?= yes
CMAKE_GEN  := -G Ninja

.PHONY: deps configure build san-build windows run test test-plain test-asan test-fuzz check-format bench fuzz clean

deps:
	@tools/install-deps

$(BUILD)/build.ninja: | deps
	cmake -S . -B $(BUILD) $(CMAKE_GEN) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTAMBLEWICK_WERROR=ON

# The sanitizer build is also the fuzz build: the tests, the corpus replays and the fuzzers share it.
$(SAN_BUILD)/build.ninja: | deps
	CC=clang-14 CXX=clang++-14 cmake -S . -B $(SAN_BUILD) $(CMAKE_GEN) -DCMAKE_BUILD_TYPE=Debug \
	  -DTAMBLEWICK_SANITIZE=ON -DTAMBLEWICK_FUZZ=ON -DTAMBLEWICK_PRECOMPILE_HEADERS=ON -DTAMBLEWICK_WERROR=ON

build: deps $(BUILD)/build.ninja
	cmake --build $(BUILD) -j $(JOBS)

# The Windows build (mingw-w64): tamblewick-fetch.exe and the engine's tests, which the plain build's tests
# run under Wine.
$(WIN_BUILD)/build.ninja: | deps
	cmake -S . -B $(WIN_BUILD) $(CMAKE_GEN) -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake \
	  -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTAMBLEWICK_WERROR=ON

windows: deps $(WIN_BUILD)/build.ninja
	cmake --build $(WIN_BUILD) -j $(JOBS)

san-build: deps $(SAN_BUILD)/build.ninja
	cmake --build $(SAN_BUILD) -j $(JOBS)

# The window and the libraries it links, nothing else: the tests, benchmarks and tools wait for make test.
run: deps $(BUILD)/build.ninja
	cmake --build $(BUILD) -j $(JOBS) --target tamblewick
	@tools/run-window $(BUILD)

test: $(if $(filter yes,$(CHECK_FORMAT)),check-format) test-plain test-asan test-fuzz

test-plain: build windows
	ctest --test-dir $(BUILD) --output-on-failure -j $(JOBS) --timeout 300

test-asan: san-build
	ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 \
	UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
	LSAN_OPTIONS=suppressions=$(CURDIR)/tools/lsan.supp \
	ctest --test-dir $(SAN_BUILD) --output-on-failure -j $(JOBS) --timeout 600

# Every fuzzer briefly, from its corpus: a smoke test; make fuzz runs them for longer.
test-fuzz: san-build
	FUZZ_JOBS=$(FUZZ_JOBS) tools/run-fuzzers $(SAN_BUILD) $(SMOKE_SECONDS)

check-format: deps
	@tools/check-format

bench: build windows
	@bench/run $(BUILD)
	@bench/window/run $(BUILD)
	@TAMBLEWICK_WINE_TIMEOUT=300 tools/wine-window $(WIN_BUILD)/bench/windows/memo_bench.exe

# Every fuzzer for FUZZ_SECONDS each (make fuzz FUZZ_SECONDS=3600 for a long run), or for FUZZ_RUNS
# executions each (make fuzz FUZZ_RUNS=10000000); FUZZ_TARGETS="fetch request" picks some; FUZZ_JOBS of them
# at a time. The engine's integer arithmetic is checked as well.
fuzz: deps $(SAN_BUILD)/build.ninja
	cmake --build $(SAN_BUILD) -j $(JOBS) --target fuzz_all
	FUZZ_JOBS=$(FUZZ_JOBS) tools/run-fuzzers $(SAN_BUILD) $(FUZZ_SECONDS) $(FUZZ_RUNS) $(FUZZ_TARGETS)

# build-asan and build-fuzz are the former separate sanitizer and fuzz builds.
clean:
	rm -rf $(BUILD) $(SAN_BUILD) $(WIN_BUILD) build-asan build-fuzz
