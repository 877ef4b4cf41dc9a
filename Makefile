# Entry points: make deps | build | install | package | test | demo | bench | soak | fuzz
#   build    the optimised program and simulators (with debug information) in $(BUILD_DIR)
#   install  that build below PREFIX, the root of the installed tree (default /)
#   package  the Debian packages quorvel and quorvel-sim in $(BUILD_DIR)/packages
#   test     every test in a Debug tree, an ASan/UBSan tree, a core-only tree
#            (no Qt, no SQLite) and the Windows tree under Wine; the package test
#            builds the packages from $(BUILD_DIR)
#   windows  the core and its tests for Windows (mingw-w64) in $(WINDOWS_BUILD_DIR)
#   test-windows  those tests under Wine, in a private prefix inside that tree
#   demo-windows  the demo with the Windows build under Wine (a window on $DISPLAY, else Xvfb)
BUILD_DIR      ?= build
DEBUG_BUILD_DIR?= build-debug
ASAN_BUILD_DIR ?= build-asan
CORE_BUILD_DIR ?= build-core
BENCH_BUILD_DIR?= build-bench
FUZZ_BUILD_DIR ?= build-fuzz
WINDOWS_BUILD_DIR ?= build-windows
JOBS           ?= 2
FUZZ_SECONDS   ?= 30
# A number of executions per target instead of a time (a campaign: 1000000).
FUZZ_RUNS      ?=
PREFIX         ?= /

RELEASE_FLAGS = -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQUORVEL_TESTS=OFF -DQUORVEL_BENCH=OFF
CMAKE_FLAGS   = -G Ninja -DCMAKE_BUILD_TYPE=Debug -DQUORVEL_PACKAGE_TREE=$(abspath $(BUILD_DIR))

.PHONY: all deps build build-debug build-asan build-core windows test-windows install package test demo \
        demo-windows \
        bench soak fuzz clean

all: build

deps:
	@bash tools/deps.sh

# Configuring needs the packages: order-only, so a parallel make cannot
# configure before they are installed. A changed Makefile configures again,
# so a tree made with other settings follows them.
$(BUILD_DIR)/build.ninja: Makefile | deps
	cmake -S . -B $(BUILD_DIR) $(RELEASE_FLAGS)

$(DEBUG_BUILD_DIR)/build.ninja: Makefile | deps
	cmake -S . -B $(DEBUG_BUILD_DIR) $(CMAKE_FLAGS)

$(ASAN_BUILD_DIR)/build.ninja: Makefile | deps
	cmake -S . -B $(ASAN_BUILD_DIR) $(CMAKE_FLAGS) -DQUORVEL_SANITIZE=ON -DQUORVEL_BENCH=OFF

# The core alone, without Qt, SQLite and the simulators; the Windows header
# check already runs in the first tree.
$(CORE_BUILD_DIR)/build.ninja: Makefile | deps
	cmake -S . -B $(CORE_BUILD_DIR) $(CMAKE_FLAGS) -DQUORVEL_CORE_ONLY=ON -DQUORVEL_BENCH=OFF \
	  -DQUORVEL_WINDOWS_CHECK=OFF

# The core for Windows, cross-compiled: platform/win32 in place of
# platform/posix, no Qt, no SQLite, GoogleTest built from Debian's sources.
$(WINDOWS_BUILD_DIR)/build.ninja: Makefile | deps
	cmake -S . -B $(WINDOWS_BUILD_DIR) -G Ninja -DCMAKE_BUILD_TYPE=Debug \
	  -DCMAKE_TOOLCHAIN_FILE=cmake/MingwW64Toolchain.cmake

build: deps $(BUILD_DIR)/build.ninja
	cmake --build $(BUILD_DIR) -j $(JOBS)

build-debug: deps $(DEBUG_BUILD_DIR)/build.ninja
	cmake --build $(DEBUG_BUILD_DIR) -j $(JOBS)

build-asan: deps $(ASAN_BUILD_DIR)/build.ninja
	cmake --build $(ASAN_BUILD_DIR) -j $(JOBS)

install: build
	cmake --install $(BUILD_DIR) --prefix $(PREFIX)

package: build
	cd $(BUILD_DIR) && cpack --config CPackConfig.cmake

build-core: deps $(CORE_BUILD_DIR)/build.ninja
	cmake --build $(CORE_BUILD_DIR) -j $(JOBS)

# Every test tree runs its tests on a private session bus with Qt's offscreen
# platform.
test: build build-debug build-asan build-core windows
	bash tools/run-tests.sh $(DEBUG_BUILD_DIR) $(JOBS)
	bash tools/run-tests.sh $(ASAN_BUILD_DIR) $(JOBS)
	bash tools/run-tests.sh $(CORE_BUILD_DIR) $(JOBS)
	bash tools/run-windows-tests.sh $(WINDOWS_BUILD_DIR) $(JOBS)
	bash tools/check-no-leftovers.sh $(BUILD_DIR) $(DEBUG_BUILD_DIR) $(ASAN_BUILD_DIR) $(CORE_BUILD_DIR)

windows: deps $(WINDOWS_BUILD_DIR)/build.ninja
	cmake --build $(WINDOWS_BUILD_DIR) -j $(JOBS)

test-windows: windows
	bash tools/run-windows-tests.sh $(WINDOWS_BUILD_DIR) $(JOBS)

demo: build
	bash tools/demo.sh $(BUILD_DIR)

demo-windows: windows
	bash tools/demo-windows.sh $(WINDOWS_BUILD_DIR)

bench: deps
	cmake -S . -B $(BENCH_BUILD_DIR) -G Ninja -DCMAKE_BUILD_TYPE=Release -DQUORVEL_TESTS=OFF
	cmake --build $(BENCH_BUILD_DIR) -j $(JOBS)
	bash tools/run-bench.sh $(BENCH_BUILD_DIR)

# Long runs that sample memory and descriptors (CSV and a PNG plot in
# $(DEBUG_BUILD_DIR)/soak): the window logic on a fast clock and the whole
# program with the simulators. In the Debug tree, whose test fakes the first
# one uses; not part of test.
soak: deps $(DEBUG_BUILD_DIR)/build.ninja
	cmake --build $(DEBUG_BUILD_DIR) -j $(JOBS) --target soak_window soak_program
	bash tools/run-soak.sh $(DEBUG_BUILD_DIR)

fuzz: deps
	CC=clang CXX=clang++ cmake -S . -B $(FUZZ_BUILD_DIR) -G Ninja -DCMAKE_BUILD_TYPE=Debug \
	  -DQUORVEL_FUZZ=ON -DQUORVEL_TESTS=OFF -DQUORVEL_BENCH=OFF
	cmake --build $(FUZZ_BUILD_DIR) -j $(JOBS)
	FUZZ_RUNS=$(FUZZ_RUNS) bash tools/run-fuzz.sh $(FUZZ_BUILD_DIR) $(FUZZ_SECONDS)

clean:
	-[ -d $(WINDOWS_BUILD_DIR)/wine-prefix ] && bash tools/wine-prefix.sh stop $(abspath $(WINDOWS_BUILD_DIR))/wine-prefix
	rm -rf $(BUILD_DIR) $(DEBUG_BUILD_DIR) $(ASAN_BUILD_DIR) $(CORE_BUILD_DIR) $(BENCH_BUILD_DIR) $(FUZZ_BUILD_DIR) \
	  $(WINDOWS_BUILD_DIR)
