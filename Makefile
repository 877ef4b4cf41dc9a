# Entry points: make deps | build | install | package | test | demo | bench | soak | soak-windows | fuzz | fuzz-windows
#   build    the optimised program and simulators (with debug information) in $(BUILD_DIR)
#   install  that build below PREFIX, the root of the installed tree (default /)
#   package  the Debian packages quorvel and quorvel-sim in $(BUILD_DIR)/packages
#   test     every test in a Debug tree, an ASan/UBSan tree, a core-only tree
#            (no Qt, no SQLite) and the Windows tree under Wine; the package test
#            builds the packages from $(BUILD_DIR). The trees build side by side
#            under one pool of $(JOBS) jobs, the lanes run side by side, each
#            lane's output in $(LANE_DIR)/<lane>.log; a line per lane at the end
#   windows  the core and its tests for Windows (mingw-w64) in $(WINDOWS_BUILD_DIR)
#   windows-release  the optimised 64-bit Windows programs and node DLLs in
#            $(WINDOWS_RELEASE_BUILD_DIR) (quorvel.exe stripped, its debug
#            information in quorvel.exe.debug beside it); no tests
#   windows32  the same for 32-bit Windows in $(WINDOWS32_BUILD_DIR): the
#            program for nodes whose libraries are 32-bit
#   test-windows  those tests under Wine, in a private prefix inside that tree
#   test-windows32  the 32-bit tree's tests under 32-bit Wine: in a chroot of
#            a root file system of its own where this kernel runs 32-bit
#            code, else in a VM (QUORVEL_WINDOWS32_VM=1 asks for the VM)
#   demo-windows  the demo with the Windows build under Wine (a window on $DISPLAY, else Xvfb);
#            builds only the programs and node DLLs it runs
#   msi      the Windows Installer packages in $(MSI_DIR): quorvel-<version>-x64.msi,
#            quorvel-<version>-x86.msi and quorvel-sim-<version>-x64.msi, made
#            with wixl from the windows-release and windows32 builds; msi-check
#            reads them back, msi-install-check installs them under Wine
#   deps     every Debian package the project uses; each target asks only for
#            the groups it needs (tools/deps.sh: linux, linux-tests, windows,
#            packages), deps-GROUP for one group
BUILD_DIR      ?= build
DEBUG_BUILD_DIR?= build-debug
ASAN_BUILD_DIR ?= build-asan
CORE_BUILD_DIR ?= build-core
BENCH_BUILD_DIR?= build-bench
FUZZ_BUILD_DIR ?= build-fuzz
WINDOWS_BUILD_DIR ?= build-windows
WINDOWS_RELEASE_BUILD_DIR ?= build-windows-release
WINDOWS32_BUILD_DIR ?= build-windows32
MSI_DIR        ?= build-msi
LANE_DIR       ?= build-lanes
NPROC          := $(shell nproc 2>/dev/null || echo 2)
JOBS           ?= $(NPROC)
FUZZ_SECONDS   ?= 30
# A number of executions per target instead of a time (a campaign: 1000000).
FUZZ_RUNS      ?=
FUZZ_TARGETS   ?=
PREFIX         ?= /

RELEASE_FLAGS = -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQUORVEL_TESTS=OFF -DQUORVEL_BENCH=OFF
CMAKE_FLAGS   = -G Ninja -DCMAKE_BUILD_TYPE=Debug -DQUORVEL_PACKAGE_TREE=$(abspath $(BUILD_DIR))

.PHONY: all deps build build-debug build-asan build-core windows windows-release windows32 \
        windows-pe-check windows32-node windows-release-parts windows32-parts test-windows test-windows32 \
        msi msi-check msi-install-check install package test test-lanes test-trees demo demo-windows \
        bench bench-windows soak soak-windows fuzz fuzz-windows clean check-format

all: build

deps:
	@bash tools/deps.sh

deps-%:
	@bash tools/deps.sh $*

# Under make test the trees configure and build side by side: each step's
# output goes to a log of its own in $(LANE_DIR), printed only when the step
# fails. Run by itself, a step prints as it always did.
in_lanes = $(if $(QUORVEL_LANES),bash tools/lane.sh build $(LANE_DIR) $(1) )
configure = $(call in_lanes,configure-$(notdir $(1)))cmake -S . -B $(1) $(2)
build_tree = $(call in_lanes,$(notdir $(1)))cmake --build $(1) -j $(JOBS)$(if $(2), --target $(2))

# Configuring needs the packages: order-only, so a parallel make cannot
# configure before they are installed. A changed Makefile configures again,
# so a tree made with other settings follows them.
$(BUILD_DIR)/build.ninja: Makefile | deps-linux
	$(call configure,$(BUILD_DIR),$(RELEASE_FLAGS))

$(DEBUG_BUILD_DIR)/build.ninja: Makefile | deps-linux deps-linux-tests
	$(call configure,$(DEBUG_BUILD_DIR),$(CMAKE_FLAGS))

$(ASAN_BUILD_DIR)/build.ninja: Makefile | deps-linux deps-linux-tests
	$(call configure,$(ASAN_BUILD_DIR),$(CMAKE_FLAGS) -DQUORVEL_SANITIZE=ON -DQUORVEL_BENCH=OFF)

# The core alone, without Qt, SQLite and the simulators; the Windows header
# check already runs in the first tree.
$(CORE_BUILD_DIR)/build.ninja: Makefile | deps-linux deps-linux-tests
	$(call configure,$(CORE_BUILD_DIR),$(CMAKE_FLAGS) -DQUORVEL_CORE_ONLY=ON -DQUORVEL_BENCH=OFF \
	  -DQUORVEL_WINDOWS_CHECK=OFF)

# The core for Windows, cross-compiled: platform/win32 in place of
# platform/posix, no Qt, no SQLite, GoogleTest built from Debian's sources.
$(WINDOWS_BUILD_DIR)/build.ninja: Makefile | deps-linux deps-windows
	$(call configure,$(WINDOWS_BUILD_DIR),-G Ninja -DCMAKE_BUILD_TYPE=Debug \
	  -DCMAKE_TOOLCHAIN_FILE=cmake/MingwW64Toolchain.cmake \
	  -DQUORVEL_WINDOWS32_BUILD_DIR=$(abspath $(WINDOWS32_BUILD_DIR)))

# The Windows programs as shipped, 64-bit and 32-bit: optimised, stripped,
# their debug information in a file of its own. No tests in the 64-bit one:
# they run in the Debug tree.
WINDOWS_RELEASE_FLAGS = -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQUORVEL_TESTS=OFF
$(WINDOWS_RELEASE_BUILD_DIR)/build.ninja: Makefile | deps-linux deps-windows
	$(call configure,$(WINDOWS_RELEASE_BUILD_DIR),$(WINDOWS_RELEASE_FLAGS) \
	  -DCMAKE_TOOLCHAIN_FILE=cmake/MingwW64Toolchain.cmake)

# The 32-bit tree is the shipped program and holds its tests too, so that
# what runs in the 32-bit lane is what a site installs. Its tests talk to the
# 64-bit paging simulator of the tree above, as a site runs it.
$(WINDOWS32_BUILD_DIR)/build.ninja: Makefile | deps-linux deps-windows
	$(call configure,$(WINDOWS32_BUILD_DIR),$(WINDOWS_RELEASE_FLAGS) -DQUORVEL_TESTS=ON \
	  -DCMAKE_TOOLCHAIN_FILE=cmake/MingwI686Toolchain.cmake \
	  -DQUORVEL_PAGING_SERVER_TREE=$(abspath $(WINDOWS_RELEASE_BUILD_DIR)))

build: deps-linux $(BUILD_DIR)/build.ninja
	$(call build_tree,$(BUILD_DIR))

build-debug: deps-linux deps-linux-tests $(DEBUG_BUILD_DIR)/build.ninja
	$(call build_tree,$(DEBUG_BUILD_DIR))

build-asan: deps-linux deps-linux-tests $(ASAN_BUILD_DIR)/build.ninja
	$(call build_tree,$(ASAN_BUILD_DIR))

install: build
	cmake --install $(BUILD_DIR) --prefix $(PREFIX)

package: build deps-packages
	cd $(BUILD_DIR) && cpack --config CPackConfig.cmake

build-core: deps-linux deps-linux-tests $(CORE_BUILD_DIR)/build.ninja
	$(call build_tree,$(CORE_BUILD_DIR))

# Lines changed since tools/format-baseline (and the merge base with main) are
# formatted as .clang-format says; make test runs it last.
check-format:
	bash tools/check-format.sh

windows: deps-linux deps-windows $(WINDOWS_BUILD_DIR)/build.ninja
	$(call build_tree,$(WINDOWS_BUILD_DIR))

windows-release: deps-linux deps-windows $(WINDOWS_RELEASE_BUILD_DIR)/build.ninja
	$(call build_tree,$(WINDOWS_RELEASE_BUILD_DIR))

# The 32-bit tree's tests take the 64-bit paging simulator of the release
# tree, built by its parts.
windows32: deps-linux deps-windows $(WINDOWS32_BUILD_DIR)/build.ninja windows-release-parts
	$(call build_tree,$(WINDOWS32_BUILD_DIR))

# What the PE check and the Windows Installer packages take from the release
# trees, each tree built once for both: the program of each bitness and both
# kinds of node DLL, and the 64-bit simulators. Under make test the whole
# 32-bit tree is built for its lane first, so that two builds never run in
# one tree at once.
WINDOWS32_PARTS = quorvel fixsim_nodes
WINDOWS_RELEASE_PARTS = quorvel fixsim_nodes fixsim norvicaster-sim quorvel-trace
windows32-parts: deps-linux deps-windows $(WINDOWS32_BUILD_DIR)/build.ninja $(if $(QUORVEL_LANES),windows32)
	$(call build_tree,$(WINDOWS32_BUILD_DIR),$(WINDOWS32_PARTS))

windows-release-parts: deps-linux deps-windows $(WINDOWS_RELEASE_BUILD_DIR)/build.ninja
	$(call build_tree,$(WINDOWS_RELEASE_BUILD_DIR),$(WINDOWS_RELEASE_PARTS))

# What make test checks of the shipped programs, without running them: both
# build (warnings are errors, the compile-time checks hold) and their PE
# files are as they must be.
# Debian's Python, for which python3-pefile is installed.
PE_PYTHON ?= /usr/bin/python3
PE_CHECK = $(PE_PYTHON) tools/check-pe-files.py --bits 32 $(WINDOWS32_BUILD_DIR) && \
  $(PE_PYTHON) tools/check-pe-files.py --bits 64 $(WINDOWS_RELEASE_BUILD_DIR)
windows-pe-check: windows-release-parts windows32-parts
	$(PE_CHECK)

# The Windows Installer packages, from the parts above: the program of each
# bitness, and the 64-bit simulators with both kinds of node library.
# The manual goes beside the program as plain text with Windows line ends.
QUORVEL_VERSION = $(shell grep -m1 -o 'Quorvel VERSION [0-9.]*' CMakeLists.txt | cut -d' ' -f3)
msi: deps-packages windows-release-parts windows32-parts
	mkdir -p $(MSI_DIR)
	groff -man -Tascii -P-c -P-b -P-u packaging/quorvel.1 | sed 's/$$/\r/' > $(MSI_DIR)/quorvel.txt
	$(PE_PYTHON) packaging/windows/make-msi.py program x64 $(QUORVEL_VERSION) $(WINDOWS_RELEASE_BUILD_DIR) \
	  $(MSI_DIR)/quorvel.txt $(MSI_DIR)/quorvel-$(QUORVEL_VERSION)-x64.msi
	$(PE_PYTHON) packaging/windows/make-msi.py program x86 $(QUORVEL_VERSION) $(WINDOWS32_BUILD_DIR) \
	  $(MSI_DIR)/quorvel.txt $(MSI_DIR)/quorvel-$(QUORVEL_VERSION)-x86.msi
	$(PE_PYTHON) packaging/windows/make-msi.py sim $(QUORVEL_VERSION) $(WINDOWS_RELEASE_BUILD_DIR) \
	  $(MSI_DIR)/quorvel-sim-$(QUORVEL_VERSION)-x64.msi

# What the packages hold, read back with msiinfo and msidump.
msi-check: msi
	$(PE_PYTHON) tests/package/check-msi.py $(MSI_DIR) $(QUORVEL_VERSION)

# The packages installed, upgraded and removed with msiexec in a fresh Wine
# prefix of their own, and the installed program run against the simulators
# (about two minutes).
msi-install-check: msi
	bash tests/package/msi-install.sh $(MSI_DIR) $(QUORVEL_VERSION) $(WINDOWS_RELEASE_BUILD_DIR)

# make test: the trees build side by side under one pool of $(JOBS) jobs
# (tools/job-pool.sh), then the lanes run side by side. No lane starts while
# a tree still compiles: that load would stretch the waits of the tests
# that run on real time (a COM call's deadline, a killed program's
# restart). A lane's output stays whole in $(LANE_DIR)/<lane>.log; at the
# end come the logs of the lanes that failed, a line per lane and the count
# of the whole run. TEST_JOBS is each lane's number of tests at a time.
TEST_JOBS ?= $(JOBS)
TEST_LANES =
TEST_TREES = build build-debug build-asan build-core windows windows-release-parts windows32 windows32-parts msi
# A lane: $(eval $(call test_lane,NAME,WHAT IT NEEDS BUILT,COMMAND)).
define test_lane
TEST_LANES += $(1)
.PHONY: lane-$(1)
lane-$(1): $(2) | test-trees
	@bash tools/lane.sh run $(LANE_DIR) $(1) $(3)
endef
.PHONY: test-trees
test-trees: $(TEST_TREES)
# Every Linux lane runs its tests on a private session bus with Qt's
# offscreen platform; the Windows lane in its own Wine prefix, the MSI lane
# in another.
$(eval $(call test_lane,debug,build build-debug,bash tools/run-tests.sh $(DEBUG_BUILD_DIR) $(TEST_JOBS)))
$(eval $(call test_lane,asan,build-asan,bash tools/run-tests.sh $(ASAN_BUILD_DIR) $(TEST_JOBS)))
$(eval $(call test_lane,core,build-core,bash tools/run-tests.sh $(CORE_BUILD_DIR) $(TEST_JOBS)))
$(eval $(call test_lane,windows,windows windows32-parts,bash tools/run-windows-tests.sh $(WINDOWS_BUILD_DIR) $(TEST_JOBS)))
$(eval $(call test_lane,windows-pe,windows-release-parts windows32-parts,sh -c '$(PE_CHECK)'))
$(eval $(call test_lane,msi-check,msi,$(PE_PYTHON) tests/package/check-msi.py $(MSI_DIR) $(QUORVEL_VERSION)))
$(eval $(call test_lane,msi-install,msi,bash tests/package/msi-install.sh $(MSI_DIR) $(QUORVEL_VERSION) $(WINDOWS_RELEASE_BUILD_DIR)))
$(eval $(call test_lane,windows32,windows32 deps-windows32,bash tools/run-windows32-lane.sh $(WINDOWS32_BUILD_DIR) $(TEST_JOBS)))
$(eval $(call test_lane,format,,bash tools/check-format.sh))
# (A new lane's line goes above this one.)

# The COM link's cases (labelled com) could run as a lane of their own in a
# second prefix (QUORVEL_WINE_PREFIX, tools/run-windows-tests.sh), some two
# minutes sooner; they stay in the Windows lane while one of them, whose
# second command has 100 ms, fails beside the other lanes on two cores.

LEFTOVER_TREES = $(BUILD_DIR) $(DEBUG_BUILD_DIR) $(ASAN_BUILD_DIR) $(CORE_BUILD_DIR)
test: deps
	@rm -rf $(LANE_DIR); status=0; \
	echo "make test: $(JOBS) jobs, lanes:$(TEST_LANES) (logs in $(LANE_DIR))"; \
	bash tools/job-pool.sh $(JOBS) $(MAKE) --no-print-directory -s -k -j QUORVEL_LANES=1 test-lanes || status=$$?; \
	bash tools/lane.sh run $(LANE_DIR) leftovers bash tools/check-no-leftovers.sh $(LEFTOVER_TREES); \
	bash tools/lane.sh summary $(LANE_DIR) $(TEST_LANES) leftovers || status=1; \
	exit $$status

test-lanes: $(addprefix lane-,$(TEST_LANES))

# The whole-program tests put the 32-bit node DLLs beside the 64-bit program.
windows32-node: deps-linux deps-windows $(WINDOWS32_BUILD_DIR)/build.ninja
	cmake --build $(WINDOWS32_BUILD_DIR) -j $(JOBS) --target fixsim_nodes

test-windows: windows windows32-node
	bash tools/run-windows-tests.sh $(WINDOWS_BUILD_DIR) $(JOBS)

# The 32-bit lane (tools/run-windows32-lane.sh).
test-windows32: windows32 deps-windows32
	bash tools/run-windows32-lane.sh $(WINDOWS32_BUILD_DIR) $(JOBS)

# A terminal's Ctrl+C reaches make and the demo, not the programs the demo
# runs (tools/demo.sh): the demo ends them in order and ends cleanly itself,
# so make has nothing to add after its last lines.
demo: build
	@bash tools/demo.sh $(BUILD_DIR)

# Only what the demo runs: the program, the simulators and the node DLLs.
DEMO_WINDOWS_TARGETS = quorvel fixsim fixsim_nodes norvicaster-sim quorvel-trace
demo-windows: deps-linux deps-windows $(WINDOWS_BUILD_DIR)/build.ninja
	cmake --build $(WINDOWS_BUILD_DIR) -j $(JOBS) --target $(DEMO_WINDOWS_TARGETS)
	@bash tools/demo-windows.sh $(WINDOWS_BUILD_DIR)

bench: deps-linux deps-linux-tests
	cmake -S . -B $(BENCH_BUILD_DIR) -G Ninja -DCMAKE_BUILD_TYPE=Release -DQUORVEL_TESTS=OFF
	cmake --build $(BENCH_BUILD_DIR) -j $(JOBS)
	bash tools/run-bench.sh $(BENCH_BUILD_DIR)

# Long runs that sample memory and descriptors (CSV and a PNG plot in
# $(DEBUG_BUILD_DIR)/soak): the window logic on a fast clock and the whole
# program with the simulators. In the Debug tree, whose test fakes the first
# one uses; not part of test.
soak: deps-linux deps-linux-tests $(DEBUG_BUILD_DIR)/build.ninja
	cmake --build $(DEBUG_BUILD_DIR) -j $(JOBS) --target soak_window soak_program
	bash tools/run-soak.sh $(DEBUG_BUILD_DIR)

# The same under Wine: the window logic over the node's DLLs and COM on a
# fast clock (50,000 alarms), and the whole Windows program with the
# simulators (3,000 alarms): working set, handles and GDI/USER
# objects into a CSV and a PNG plot each in $(WINDOWS_BUILD_DIR)/soak. Not
# part of test.
soak-windows: windows
	bash tools/run-soak-windows.sh $(WINDOWS_BUILD_DIR)

# Idle CPU, working set, alarm to send2 and the Command round trip of the
# program under Wine beside the same figures on Linux, one table (both Debug
# trees, so that they compare). Not part of test or bench.
bench-windows: windows $(DEBUG_BUILD_DIR)/build.ninja
	cmake --build $(DEBUG_BUILD_DIR) -j $(JOBS) --target bench_e2e bench_command_round_trip
	bash tools/run-bench-windows.sh $(DEBUG_BUILD_DIR) $(WINDOWS_BUILD_DIR)

# Debug keeps the assertions; -O1, as libFuzzer advises, runs the targets
# several times as fast as -O0 with the sanitizers (fuzz_event_text seven
# times). FUZZ_TARGETS="fuzz_regex ..." runs only those.
fuzz: deps-linux deps-linux-tests
	CC=clang CXX=clang++ cmake -S . -B $(FUZZ_BUILD_DIR) -G Ninja -DCMAKE_BUILD_TYPE=Debug \
	  -DCMAKE_CXX_FLAGS_DEBUG="-g -O1" -DCMAKE_C_FLAGS_DEBUG="-g -O1" \
	  -DQUORVEL_FUZZ=ON -DQUORVEL_TESTS=OFF -DQUORVEL_BENCH=OFF
	cmake --build $(FUZZ_BUILD_DIR) -j $(JOBS)
	FUZZ_RUNS=$(FUZZ_RUNS) FUZZ_TARGETS="$(FUZZ_TARGETS)" bash tools/run-fuzz.sh $(FUZZ_BUILD_DIR) $(FUZZ_SECONDS)

# The Windows program's event text conversion (a VARIANT to the ANSI code
# page) under a seeded stream of random calls under Wine, as libFuzzer does
# not build for Windows: FUZZ_RUNS calls (1,000,000 when not set).
fuzz-windows: windows
	status=0; bash tools/wine-run.sh $(abspath $(WINDOWS_BUILD_DIR))/wine-prefix \
	  $(WINDOWS_BUILD_DIR)/fuzz/windows/fuzz_windows_event_text.exe --runs=$(or $(FUZZ_RUNS),1000000) \
	  || status=$$?; bash tools/wine-prefix.sh stop $(abspath $(WINDOWS_BUILD_DIR))/wine-prefix; exit $$status

clean:
	-[ -d $(WINDOWS_BUILD_DIR)/wine-prefix ] && bash tools/wine-prefix.sh stop $(abspath $(WINDOWS_BUILD_DIR))/wine-prefix
	rm -rf $(BUILD_DIR) $(DEBUG_BUILD_DIR) $(ASAN_BUILD_DIR) $(CORE_BUILD_DIR) $(BENCH_BUILD_DIR) $(FUZZ_BUILD_DIR) \
	  $(WINDOWS_BUILD_DIR) $(WINDOWS_RELEASE_BUILD_DIR) $(WINDOWS32_BUILD_DIR) $(LANE_DIR)
