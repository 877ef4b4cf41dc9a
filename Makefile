# Entry points: make deps | build | test | demo | bench | fuzz
BUILD_DIR      ?= build
ASAN_BUILD_DIR ?= build-asan
CORE_BUILD_DIR ?= build-core
BENCH_BUILD_DIR?= build-bench
FUZZ_BUILD_DIR ?= build-fuzz
JOBS           ?= 2
FUZZ_SECONDS   ?= 30

CMAKE_FLAGS = -G Ninja -DCMAKE_BUILD_TYPE=Debug

.PHONY: all deps build build-asan build-core test demo bench fuzz clean

all: build

deps:
	@bash tools/deps.sh

# Configuring needs the packages: order-only, so a parallel make cannot
# configure before they are installed.
$(BUILD_DIR)/build.ninja: | deps
	cmake -S . -B $(BUILD_DIR) $(CMAKE_FLAGS)

$(ASAN_BUILD_DIR)/build.ninja: | deps
	cmake -S . -B $(ASAN_BUILD_DIR) $(CMAKE_FLAGS) -DQUORVEL_SANITIZE=ON -DQUORVEL_BENCH=OFF

# The core alone, without Qt, SQLite and the simulators; the Windows header
# check already runs in the first tree.
$(CORE_BUILD_DIR)/build.ninja: | deps
	cmake -S . -B $(CORE_BUILD_DIR) $(CMAKE_FLAGS) -DQUORVEL_CORE_ONLY=ON -DQUORVEL_BENCH=OFF \
	  -DQUORVEL_WINDOWS_CHECK=OFF

build: deps $(BUILD_DIR)/build.ninja
	cmake --build $(BUILD_DIR) -j $(JOBS)

build-asan: deps $(ASAN_BUILD_DIR)/build.ninja
	cmake --build $(ASAN_BUILD_DIR) -j $(JOBS)

build-core: deps $(CORE_BUILD_DIR)/build.ninja
	cmake --build $(CORE_BUILD_DIR) -j $(JOBS)

# Every build runs its tests on a private session bus with Qt's offscreen
# platform.
test: build build-asan build-core
	bash tools/run-tests.sh $(BUILD_DIR) $(JOBS)
	bash tools/run-tests.sh $(ASAN_BUILD_DIR) $(JOBS)
	bash tools/run-tests.sh $(CORE_BUILD_DIR) $(JOBS)

demo: build
	bash tools/demo.sh $(BUILD_DIR)

bench: deps
	cmake -S . -B $(BENCH_BUILD_DIR) -G Ninja -DCMAKE_BUILD_TYPE=Release -DQUORVEL_TESTS=OFF
	cmake --build $(BENCH_BUILD_DIR) -j $(JOBS)
	bash tools/run-bench.sh $(BENCH_BUILD_DIR)

fuzz: deps
	CC=clang CXX=clang++ cmake -S . -B $(FUZZ_BUILD_DIR) -G Ninja -DCMAKE_BUILD_TYPE=Debug \
	  -DQUORVEL_FUZZ=ON -DQUORVEL_TESTS=OFF -DQUORVEL_BENCH=OFF
	cmake --build $(FUZZ_BUILD_DIR) -j $(JOBS)
	bash tools/run-fuzz.sh $(FUZZ_BUILD_DIR) $(FUZZ_SECONDS)

clean:
	rm -rf $(BUILD_DIR) $(ASAN_BUILD_DIR) $(CORE_BUILD_DIR) $(BENCH_BUILD_DIR) $(FUZZ_BUILD_DIR)
