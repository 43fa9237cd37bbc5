# Two entry points for a fresh machine: `make test` and `make run`. Both install what is missing.
# PRESET picks the build (CMakePresets.json): `make test PRESET=sanitize` runs the same suite built
# with the address and undefined-behaviour sanitizers, PRESET=tsan with the thread sanitizer.
# CI (.ci/run) runs `make test` with PRESET=sanitize, then `make fuzz`, which then only runs the
# targets (they are part of that build); CI_PRESET=dev runs the plain suite instead.
PRESET ?= dev
BUILD_DIR ?= build/$(PRESET)
# One compiler cache for every clone on this machine: a fresh clone reuses what an earlier build made.
export CCACHE_BASEDIR := $(CURDIR)
# Debug information would otherwise carry the clone's folder into the cache key: no hit at another path.
export CCACHE_NOHASHDIR := 1
export CCACHE_DIR ?= /var/cache/murvane-ccache
export CCACHE_MAXSIZE ?= 8G
export CCACHE_COMPILERCHECK ?= content
# Not include_file_mtime/include_file_ctime: with them ccache trusts a file written in the same
# clock tick as the compilation (file times move in kernel ticks), and with the inode cache below
# a unity batch that CMake rewrote at configure time could be hashed as its previous content and
# return the previous batch's object: a test program silently missing one file's tests.
export CCACHE_SLOPPINESS ?= pch_defines,time_macros
# Every object hashes the 134 MB precompiled header: keep each file's hash by inode and time
# stamps instead of reading it again (a warm build on two cores: 247 s without, 136 s with).
export CCACHE_INODECACHE ?= 1
# Compilers at once: one per processor, bounded by the memory available (scripts/build-jobs).
JOBS ?= $(shell bash scripts/build-jobs)
.PHONY: bootstrap configure build test run bench bench-full package clean

# PRESET picks what bootstrap installs too (the tsan preset's compiler).
bootstrap:
	@PRESET=$(PRESET) bash scripts/bootstrap

configure: bootstrap
	@cmake --preset $(PRESET) >/dev/null

build: configure
	@cmake --build $(BUILD_DIR) --parallel $(JOBS)

test: build
	@MURVANE_BUILD_DIR=$(BUILD_DIR) bash scripts/run-tests

# Every benchmark in its short form (within half an hour on four processors); fails on a missed goal.
bench: bootstrap
	@cmake --preset release >/dev/null && cmake --build build/release --parallel $(JOBS)
	@bash scripts/run-bench build/release

# The long forms: every whisper.cpp build, the spoken meetings, the hour-long inputs (about two hours).
bench-full: bootstrap
	@cmake --preset release >/dev/null && cmake --build build/release --parallel $(JOBS)
	@bash scripts/run-bench --full build/release

# Needs a display; the development backend is a development tool, never installed.
run: configure
	@cmake --build $(BUILD_DIR) --parallel $(JOBS) --target murvane murvane-menu murvane-dev-backend
	@bash scripts/run-dev $(BUILD_DIR)

# The Debian package of the release build (build/release/murvane_*.deb), then (as root)
# packaging/check-package: lintian, and the package installed into a fresh Debian 12 root.
# The package names the commit it was built from (Settings and the tray menu show it beside the
# version; a build outside a git checkout shows "dev").
package: bootstrap
	@cmake --preset release -DMURVANE_GIT_COMMIT="$$(git rev-parse --short=12 HEAD 2>/dev/null)" >/dev/null
	@cmake --build build/release --parallel $(JOBS) --target murvane murvane-menu murvane-icons murvane-changelog murvane-manpages
	@cd build/release && cpack -G DEB
	@ls build/release/murvane_*.deb
	@if [ "$$(id -u)" = 0 ]; then bash packaging/check-package; \
	 else echo "make package: packaging/check-package installs the package into a fresh Debian 12 root and needs root: sudo bash packaging/check-package"; fi

clean:
	@rm -rf build

# The whole suite built with clang's address and undefined-behaviour sanitizers, run as `make test`
# runs it; the same build folder holds the libFuzzer targets `make fuzz` runs for FUZZ_SECONDS each.
SANITIZE_DIR ?= build/sanitize
FUZZ_SECONDS ?= 60
.PHONY: sanitize fuzz tsan

sanitize:
	@$(MAKE) --no-print-directory test PRESET=sanitize BUILD_DIR=$(SANITIZE_DIR)

# The thread sanitizer over every test entry (not part of CI): every report kept and summarised by
# the first frame of ours (scripts/tsan-report); the entries still fail on a report.
tsan:
	@$(MAKE) --no-print-directory build PRESET=tsan
	@bash scripts/tsan-report build/tsan

fuzz: bootstrap
	@cmake --preset sanitize >/dev/null && cmake --build $(SANITIZE_DIR) --target murvane-fuzzers --parallel $(JOBS)
	@bash fuzz/run-fuzzers $(SANITIZE_DIR) $(FUZZ_SECONDS)
