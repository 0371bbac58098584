# The two commands of the README: `make demo` and `make test`.
# Everything else here is what those two are made of.

JOBS ?= $(shell nproc)
# Lets ccache hit across clones of the project in different folders.
export CCACHE_BASEDIR := $(CURDIR)
# Sanitizer builds carry line tables; let them hit the cache from another folder too.
export CCACHE_NOHASHDIR := 1
# ccache is turned on here, for every build: through the environment it also
# reaches the builds started inside ours (JUCE's juceaide helper during
# configure, the VST3 validator, the aarch64 tests). `make deps` installs it
# before anything configures, so the first build on a fresh machine fills the
# cache too.
export CMAKE_C_COMPILER_LAUNCHER := ccache
export CMAKE_CXX_COMPILER_LAUNCHER := ccache
# Those inner builds use every core too.
export CMAKE_BUILD_PARALLEL_LEVEL := $(JOBS)
# One folder for each purpose, each configured once with its own options.
RELEASE_DIR := build/release
BENCH_DIR := build/bench
PACKAGE_DIR := build/package
TEST_DIR := build/test
AARCH64_DIR := build/aarch64
ASAN_DIR := build/asan
TSAN_DIR := build/tsan
FUZZ_SECONDS ?= 600
VST3_NAME := Vornell Lumivex.vst3
LV2_NAME := Vornell Lumivex.lv2
VST3_INSTALL_DIR ?= $(HOME)/.vst3
LV2_INSTALL_DIR ?= $(HOME)/.lv2
BIN_INSTALL_DIR ?= $(HOME)/.local/bin
DEMO_DIR ?= $(CURDIR)/build/demo
ARTEFACTS := $(RELEASE_DIR)/Lumivex_artefacts/Release

# Assertions stay on in the test build (see LUMIVEX_ASSERTIONS), with optimisation so the DSP tests run quickly.
# Our own code builds without a warning (LUMIVEX_WERROR) in both test builds.
TEST_FLAGS := -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_FLAGS_RELWITHDEBINFO=-O2 -DCMAKE_C_FLAGS_RELWITHDEBINFO=-O2 \
	-DLUMIVEX_ASSERTIONS=ON -DLUMIVEX_WERROR=ON -DLUMIVEX_AARCH64_DIR=$(CURDIR)/$(AARCH64_DIR)

.PHONY: all demo test bench deps test-deps deb-deps bench-deps beat-eval-deps beat-eval beat-train hostile-deps \
	hostile-set screenshots release test-build \
	install format format-check clean \
	asan-test tsan-test sanitize fuzz verify-sine deb aarch64-build aarch64-test

all: release

# What building needs; the tests, the package and the benchmarks install theirs on top.
deps:
	@./cmake/scripts/install-deps.sh build

test-deps: deps
	@./cmake/scripts/install-deps.sh test

deb-deps: deps
	@./cmake/scripts/install-deps.sh deb

bench-deps: deps
	@./cmake/scripts/install-deps.sh bench

beat-eval-deps: deps
	@./cmake/scripts/install-deps.sh beat-eval

hostile-deps: deps
	@./cmake/scripts/install-deps.sh hostile

$(RELEASE_DIR)/CMakeCache.txt: | deps
	cmake -S . -B $(RELEASE_DIR) -DCMAKE_BUILD_TYPE=Release -DLUMIVEX_BUILD_TESTS=OFF

$(BENCH_DIR)/CMakeCache.txt: | bench-deps
	cmake -S . -B $(BENCH_DIR) -DCMAKE_BUILD_TYPE=Release -DLUMIVEX_BUILD_TESTS=OFF -DLUMIVEX_BUILD_BENCHMARKS=ON

$(PACKAGE_DIR)/CMakeCache.txt: | deb-deps
	cmake -S . -B $(PACKAGE_DIR) -DCMAKE_BUILD_TYPE=Release -DLUMIVEX_BUILD_TESTS=OFF

$(TEST_DIR)/CMakeCache.txt: | test-deps
	cmake -S . -B $(TEST_DIR) $(TEST_FLAGS)

release: deps $(RELEASE_DIR)/CMakeCache.txt
	cmake --build $(RELEASE_DIR) --parallel $(JOBS) --target Lumivex_VST3 Lumivex_LV2 Lumivex_Standalone lumivex-host lumivex-render

install: release
	mkdir -p "$(VST3_INSTALL_DIR)" "$(LV2_INSTALL_DIR)" "$(BIN_INSTALL_DIR)"
	rm -rf "$(VST3_INSTALL_DIR)/$(VST3_NAME)" "$(LV2_INSTALL_DIR)/$(LV2_NAME)"
	cp -r "$(ARTEFACTS)/VST3/$(VST3_NAME)" "$(VST3_INSTALL_DIR)/"
	cp -r "$(ARTEFACTS)/LV2/$(LV2_NAME)" "$(LV2_INSTALL_DIR)/"
	install -m 755 "$(ARTEFACTS)/Standalone/Vornell Lumivex" "$(BIN_INSTALL_DIR)/lumivex"
	install -m 755 $(RELEASE_DIR)/tools/lumivex-render "$(BIN_INSTALL_DIR)/lumivex-render"
	@echo "Installed $(VST3_INSTALL_DIR)/$(VST3_NAME)"
	@echo "Installed $(LV2_INSTALL_DIR)/$(LV2_NAME)"
	@echo "Installed $(BIN_INSTALL_DIR)/lumivex (Standalone) and $(BIN_INSTALL_DIR)/lumivex-render"
	@$(PATH_NOTE)

# As root on Debian, ~/.local/bin is not on PATH: then say how to put it there.
PATH_NOTE = case ":$$PATH:" in *":$(BIN_INSTALL_DIR):"*) ;; *) \
	echo "Note: $(BIN_INSTALL_DIR) is not on your PATH, so lumivex and lumivex-render are not found by name."; \
	echo "      For this shell:  export PATH=\"$(BIN_INSTALL_DIR):\$$PATH\""; \
	echo "      For good:        echo 'export PATH=\"$(BIN_INSTALL_DIR):\$$PATH\"' >> ~/.profile";; esac

# What a host sees of the installed module, then the built-in demo rendered through it.
demo: install
	$(RELEASE_DIR)/tools/lumivex-host describe "$(VST3_INSTALL_DIR)/$(VST3_NAME)"
	mkdir -p "$(DEMO_DIR)"
	$(RELEASE_DIR)/tools/lumivex-render --plugin "$(VST3_INSTALL_DIR)/$(VST3_NAME)" --set speedh=on \
		-o "$(DEMO_DIR)/lumivex-demo.wav" --png "$(DEMO_DIR)/lumivex-demo.png"
	@echo "Demo written to $(DEMO_DIR): lumivex-demo.wav and lumivex-demo.png (input and output spectrograms)"
	@$(PATH_NOTE)

test-build: test-deps $(TEST_DIR)/CMakeCache.txt
	cmake --build $(TEST_DIR) --parallel $(JOBS)

# The ordinary build's tests (with the package made from it and the output
# tests cross-built for 64-bit ARM, run under qemu), then the whole suite again
# under AddressSanitizer and UndefinedBehaviorSanitizer, with bounded libFuzzer
# runs.
test: test-deps format-check test-build aarch64-build
	cd $(TEST_DIR) && ctest --output-on-failure --timeout 600
	$(MAKE) asan-test

# The tests that pin the output, cross-built for aarch64 (skipped without the
# cross compiler or qemu); `make test` runs them with the ordinary suite.
aarch64-build: test-deps
	JOBS=$(JOBS) ./cmake/scripts/aarch64-tests.sh build $(AARCH64_DIR)

aarch64-test: aarch64-build
	./cmake/scripts/aarch64-tests.sh run $(AARCH64_DIR)

# Sanitizer builds use clang (libFuzzer needs it) and their own folders.
SANITIZER_FLAGS := -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ -DLUMIVEX_BUILD_BENCHMARKS=OFF -DLUMIVEX_ASSERTIONS=ON -DLUMIVEX_WERROR=ON \
	-DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O1 -gline-tables-only" -DCMAKE_C_FLAGS_RELWITHDEBINFO="-O1 -gline-tables-only"
export UBSAN_OPTIONS := print_stacktrace=1:halt_on_error=1
export LSAN_OPTIONS := suppressions=$(CURDIR)/tests/support/lsan-suppressions.txt:print_suppressions=0
export TSAN_OPTIONS := halt_on_error=1:second_deadlock_stack=1

$(ASAN_DIR)/CMakeCache.txt: | test-deps
	cmake -S . -B $(ASAN_DIR) $(SANITIZER_FLAGS) -DLUMIVEX_SANITIZE=address

$(TSAN_DIR)/CMakeCache.txt: | test-deps
	cmake -S . -B $(TSAN_DIR) $(SANITIZER_FLAGS) -DLUMIVEX_SANITIZE=thread

asan-test: test-deps $(ASAN_DIR)/CMakeCache.txt
	cmake --build $(ASAN_DIR) --parallel $(JOBS)
	cd $(ASAN_DIR) && ctest --output-on-failure --timeout 900

tsan-test: test-deps $(TSAN_DIR)/CMakeCache.txt
	cmake --build $(TSAN_DIR) --parallel $(JOBS) --target lumivex_stress_tests
	$(TSAN_DIR)/tests/lumivex_stress_tests

sanitize: asan-test tsan-test

# Longer fuzzing runs than the ones in `make test` (FUZZ_SECONDS each, default 600):
# our saved-state block, whole component streams through the built module, audio files and the station's
# saved files.
fuzz: test-deps $(ASAN_DIR)/CMakeCache.txt
	cmake --build $(ASAN_DIR) --parallel $(JOBS) --target lumivex_fuzz_state lumivex_fuzz_stream lumivex_fuzz_file \
		lumivex_fuzz_saved
	mkdir -p $(ASAN_DIR)/tests/fuzz-corpus $(ASAN_DIR)/tests/fuzz-stream-corpus $(ASAN_DIR)/tests/fuzz-file-corpus \
		$(ASAN_DIR)/tests/fuzz-saved-corpus
	ASAN_OPTIONS=detect_leaks=0 $(ASAN_DIR)/tests/lumivex_fuzz_state -max_total_time=$(FUZZ_SECONDS) \
		-rss_limit_mb=4096 -print_final_stats=1 $(ASAN_DIR)/tests/fuzz-corpus tests/fuzz/seeds
	ASAN_OPTIONS=detect_leaks=0 $(ASAN_DIR)/tests/lumivex_fuzz_stream -max_total_time=$(FUZZ_SECONDS) \
		-rss_limit_mb=4096 -print_final_stats=1 $(ASAN_DIR)/tests/fuzz-stream-corpus tests/fuzz/stream-seeds
	ASAN_OPTIONS=detect_leaks=0 $(ASAN_DIR)/tests/lumivex_fuzz_file -max_total_time=$(FUZZ_SECONDS) \
		-rss_limit_mb=4096 -timeout=30 -print_final_stats=1 $(ASAN_DIR)/tests/fuzz-file-corpus tests/fuzz/file-seeds
	ASAN_OPTIONS=detect_leaks=0 $(ASAN_DIR)/tests/lumivex_fuzz_saved -max_total_time=$(FUZZ_SECONDS) \
		-rss_limit_mb=4096 -timeout=30 -print_final_stats=1 $(ASAN_DIR)/tests/fuzz-saved-corpus tests/fuzz/saved-seeds

# Speed and memory, measured in a Release build of their own (see docs/performance.md).
# The run stays on one processor (the last of those it may use), so its figures compare with each other.
BENCH_PIN := $(shell command -v taskset >/dev/null && echo taskset -c $$(taskset -cp $$$$ | sed 's/.*[:,-] *//'))
# The run's output goes to the terminal and to a file: its failure must still fail make.
bench: SHELL := /bin/bash
bench: .SHELLFLAGS := -o pipefail -c
bench: bench-deps $(BENCH_DIR)/CMakeCache.txt
	cmake --build $(BENCH_DIR) --parallel $(JOBS) --target lumivex_bench
	$(BENCH_PIN) $(BENCH_DIR)/benchmarks/lumivex_bench $(BENCH_ARGS) | tee $(BENCH_DIR)/bench-output.txt
	@# A whole run writes its tables into the docs itself, so that no table there outlives the code it measured.
	@if [ -z "$(BENCH_ARGS)" ]; then ./cmake/scripts/bench-tables.sh $(BENCH_DIR)/bench-output.txt > docs/benchmark-tables.md && \
		echo "Tables written to docs/benchmark-tables.md"; fi

# The beat, measured: the corpus of tools/beateval rendered once into the cache (~1 GB), then `lumivex
# --analyse` on every piece side by side with aubio, bpm-tools and Essentia's multi-feature tracker (where
# they install); the tables go to the output and to docs/beat-evaluation.md.
beat-eval: beat-eval-deps release
	LUMIVEX_ESSENTIA_NODE_PATH="$$(./cmake/scripts/fetch-essentia.sh || true)" /usr/bin/python3 tools/beateval/evaluate.py \
		--lumivex "$(ARTEFACTS)/Standalone/Vornell Lumivex" --jobs $(JOBS) --pieces --doc docs/beat-evaluation.md

# The hostile set: about 940 damaged and hostile files (cut short, seeded byte changes, headers no encoder
# writes, lengths only claimed, special files) and files that change while read, through the three programs
# with a deadline each; a table of kinds and outcomes (docs/reliability.md); fails on any hang, signal death,
# exit 0 on a damaged input, library message or output left behind.
hostile-set: hostile-deps release
	/usr/bin/python3 tools/reliability/hostile_set.py --build $(RELEASE_DIR) --jobs $(JOBS)

# The tracker's learned weights fitted to the corpus again (tools/beat/BeatWeights.h), from the test build.
beat-train: beat-eval-deps test-build
	/usr/bin/python3 tools/beateval/train.py --features $(TEST_DIR)/tools/lumivex-beat-features --jobs $(JOBS) \
		--write tools/beat/BeatWeights.h

# Every float argument of the noise emphasis's sine against the true sine (about two minutes).
verify-sine: bench-deps $(BENCH_DIR)/CMakeCache.txt
	cmake --build $(BENCH_DIR) --parallel $(JOBS) --target lumivex_verify_sine
	$(BENCH_DIR)/benchmarks/lumivex_verify_sine

# The Debian package from a Release build of its own: build/lumivex_<version>_<arch>.deb.
deb: deb-deps $(PACKAGE_DIR)/CMakeCache.txt
	cmake --build $(PACKAGE_DIR) --parallel $(JOBS) --target Lumivex_VST3 Lumivex_LV2 Lumivex_Standalone lumivex-render \
		lumivex_package_files
	cd $(PACKAGE_DIR) && cpack -B package
	cp $(PACKAGE_DIR)/package/lumivex_*.deb build/
	@echo "Package: $$(ls build/lumivex_*.deb)"

# The pictures of the README and docs/, written by the tests that check what they show (the window content,
# the editor), on a virtual X server.
SCREENSHOT_TESTS := Window.ListeningStationPlaysAFileAndShowsItsLevel:Window.TheStationShowsTheBeatItFoundAndItsGridFromBar1
screenshots: test-build
	LUMIVEX_SCREENSHOTS=$(CURDIR)/docs xvfb-run -a -s "-screen 0 1024x768x24" \
		$(TEST_DIR)/tests/lumivex_window_tests --gtest_filter='$(SCREENSHOT_TESTS)'
	LUMIVEX_SCREENSHOTS=$(CURDIR)/docs $(TEST_DIR)/tests/lumivex_tests --gtest_filter='EditorTest.RenderedEditorShowsWhatAUserSees'
	@echo "Screenshots written to docs/: standalone.png, standalone-large.png, standalone-beat.png, editor.png"

format:
	clang-format -i $$(git ls-files '*.h' '*.cpp')

format-check: test-deps
	clang-format --dry-run --Werror $$(git ls-files '*.h' '*.cpp')

clean:
	rm -rf build
