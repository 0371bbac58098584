# The two commands of the README: `make demo` and `make test`.
# Everything else here is what those two are made of.

JOBS ?= $(shell nproc)
# Lets ccache hit across clones of the project in different folders.
export CCACHE_BASEDIR := $(CURDIR)
RELEASE_DIR := build/release
TEST_DIR := build/test
VST3_NAME := Vornell Lumivex.vst3
VST3_INSTALL_DIR ?= $(HOME)/.vst3

# Assertions stay on in the test build (no NDEBUG), with optimisation so the DSP tests run quickly.
TEST_FLAGS := -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_FLAGS_RELWITHDEBINFO=-O2 -DCMAKE_C_FLAGS_RELWITHDEBINFO=-O2

.PHONY: all demo test deps release test-build install format format-check clean

all: release

deps:
	@./cmake/install-deps.sh

$(RELEASE_DIR)/CMakeCache.txt: | deps
	cmake -S . -B $(RELEASE_DIR) -DCMAKE_BUILD_TYPE=Release -DLUMIVEX_BUILD_TESTS=OFF

$(TEST_DIR)/CMakeCache.txt: | deps
	cmake -S . -B $(TEST_DIR) $(TEST_FLAGS)

release: deps $(RELEASE_DIR)/CMakeCache.txt
	cmake --build $(RELEASE_DIR) --parallel $(JOBS) --target Lumivex_VST3 lumivex-host

install: release
	mkdir -p "$(VST3_INSTALL_DIR)"
	rm -rf "$(VST3_INSTALL_DIR)/$(VST3_NAME)"
	cp -r "$(RELEASE_DIR)/Lumivex_artefacts/Release/VST3/$(VST3_NAME)" "$(VST3_INSTALL_DIR)/"
	@echo "Installed $(VST3_INSTALL_DIR)/$(VST3_NAME)"

demo: install
	$(RELEASE_DIR)/tools/lumivex-host describe "$(VST3_INSTALL_DIR)/$(VST3_NAME)"

test-build: deps $(TEST_DIR)/CMakeCache.txt
	cmake --build $(TEST_DIR) --parallel $(JOBS)

test: test-build
	cd $(TEST_DIR) && ctest --output-on-failure --timeout 600

format:
	clang-format -i $$(git ls-files '*.h' '*.cpp')

format-check:
	clang-format --dry-run --Werror $$(git ls-files '*.h' '*.cpp')

clean:
	rm -rf build
