# The two commands of the README: `make run` and `make test`. Both install missing
# Debian packages first, then configure and build into build/. In CI (CI=true) `make test`
# also runs the sanitizer build (`make test-sanitize`), bounded fuzzing (`make fuzz`) and the
# browser build with its tests (`make test-web`).
# `make install PREFIX=DIR` and `make package` (a .deb) build the game alone and install it.

BUILD_DIR  ?= build
BUILD_TYPE ?= RelWithDebInfo
ARGS       ?=
PREFIX     ?= /usr/local
JOBS       := $(shell nproc 2>/dev/null || echo 2)
, := ,

# Second tree: the whole suite under AddressSanitizer and UndefinedBehaviorSanitizer.
ASAN_DIR   ?= build-asan
# Fourth tree: the tests of the code that crosses threads (the analytics worker, posts to
# the main thread, the online service's worker, the server's request and verifying threads,
# two games on two threads) under ThreadSanitizer, which cannot share a tree with
# AddressSanitizer.
TSAN_DIR   ?= build-tsan
TSAN_TESTS := game_services_tests engine_tests server_tests scenario_tests
# Third tree: the libFuzzer targets (clang), each run FUZZ_SECONDS (CI: CI_FUZZ_SECONDS).
FUZZ_DIR   ?= build-fuzz
FUZZ_CXX   ?= clang++-14
FUZZ_SECONDS    ?= 60
CI_FUZZ_SECONDS ?= 30
FUZZ_TARGETS := $(patsubst tests/fuzz/%.cpp,fuzz_%,$(wildcard tests/fuzz/*.cpp))
# Every finding fails the test process that made it, with a stack; leaks are findings.
SANITIZER_ENV := ASAN_OPTIONS=halt_on_error=1:detect_leaks=1:detect_stack_use_after_return=1:strict_string_checks=1:check_initialization_order=1 \
                 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1

# configure_tree(dir, extra cmake options): Ninja when present; an existing tree keeps its generator.
define configure_tree
	@if [ -f "$(1)/CMakeCache.txt" ]; then \
	  cmake -S . -B "$(1)" $(2); \
	elif command -v ninja >/dev/null 2>&1; then \
	  cmake -S . -B "$(1)" -G Ninja $(2); \
	else \
	  cmake -S . -B "$(1)" -G "Unix Makefiles" $(2); \
	fi
endef

# The browser build (emscripten): the libraries built once from Debian's sources into the
# user's cache (scripts/build-web-deps.sh), then the game into WEB_DIR; `make serve-web`
# serves it on a loopback port.
WEB_DIR    ?= build-web
WEB_PORT   ?= 8080

.PHONY: all deps configure build build-game run test test-sanitize test-thread fuzz bench \
        install package clean web serve-web test-web-deps test-web

all: build

deps:
	@bash scripts/install-deps.sh

# Ninja when present; an existing build tree keeps the generator it was made with.
configure: deps
	@if [ -f "$(BUILD_DIR)/CMakeCache.txt" ]; then \
	  cmake -S . -B "$(BUILD_DIR)" -DCMAKE_BUILD_TYPE=$(BUILD_TYPE); \
	elif command -v ninja >/dev/null 2>&1; then \
	  cmake -S . -B "$(BUILD_DIR)" -G Ninja -DCMAKE_BUILD_TYPE=$(BUILD_TYPE); \
	else \
	  cmake -S . -B "$(BUILD_DIR)" -G "Unix Makefiles" -DCMAKE_BUILD_TYPE=$(BUILD_TYPE); \
	fi

build: configure
	cmake --build "$(BUILD_DIR)" -j$(JOBS)

run: build
	"$(BUILD_DIR)/rockfall" $(ARGS)

# What is installed: the game and its desktop files (icons, man page), not the tests.
build-game: configure
	cmake --build "$(BUILD_DIR)" -j$(JOBS) --target rockfall rockfall_desktop_files

# DESTDIR=DIR stages the install under DIR, as packagers do.
install: build-game
	cmake --install "$(BUILD_DIR)" --prefix "$(PREFIX)"

# $(BUILD_DIR)/rockfall_<version>_<arch>.deb, from the same build tree.
package: build-game
	cd "$(BUILD_DIR)" && cpack -G DEB

# --no-tests=error: a tree whose tests vanished must not pass.
test: build
	ctest --test-dir "$(BUILD_DIR)" --output-on-failure --no-tests=error -j$(JOBS)
	@if [ "$$CI" = "true" ]; then \
	  $(MAKE) --no-print-directory test-sanitize && \
	  $(MAKE) --no-print-directory test-thread && \
	  $(MAKE) --no-print-directory fuzz FUZZ_SECONDS=$(CI_FUZZ_SECONDS) && \
	  $(MAKE) --no-print-directory test-web; \
	fi

test-sanitize: deps
	$(call configure_tree,$(ASAN_DIR),-DCMAKE_BUILD_TYPE=Debug -DROCKFALL_SANITIZE=address$(,)undefined -DROCKFALL_BUILD_BENCH=OFF)
	cmake --build "$(ASAN_DIR)" -j$(JOBS)
	env $(SANITIZER_ENV) ctest --test-dir "$(ASAN_DIR)" --output-on-failure --no-tests=error -j$(JOBS)

test-thread: deps
	$(call configure_tree,$(TSAN_DIR),-DCMAKE_BUILD_TYPE=Debug -DROCKFALL_SANITIZE=thread -DROCKFALL_BUILD_BENCH=OFF)
	cmake --build "$(TSAN_DIR)" -j$(JOBS) --target $(TSAN_TESTS)
	env TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1 "$(TSAN_DIR)/game_services_tests"
	env TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1 "$(TSAN_DIR)/engine_tests" \
	  --gtest_filter='MainThread*:World*:QueuedFile*:LocalPrefs*'
	env TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1 "$(TSAN_DIR)/scenario_tests" \
	  --gtest_filter='ThreadedGames*'
	env TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1 "$(TSAN_DIR)/server_tests" \
	  --gtest_filter='OnlineSync*:*ApiTest*Sqlite*:*StorageTest*Sqlite*'

fuzz:
	@ROCKFALL_DEPS_FUZZ=1 bash scripts/install-deps.sh
	$(call configure_tree,$(FUZZ_DIR),-DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_COMPILER=$(FUZZ_CXX) -DROCKFALL_FUZZ=ON -DROCKFALL_SANITIZE=address$(,)undefined -DROCKFALL_BUILD_TESTS=OFF -DROCKFALL_BUILD_BENCH=OFF)
	cmake --build "$(FUZZ_DIR)" -j$(JOBS) --target $(FUZZ_TARGETS)
	bash scripts/run-fuzz.sh "$(FUZZ_DIR)" "$(FUZZ_SECONDS)"

bench: build
	@found=0; missed=""; \
	for b in "$(BUILD_DIR)"/bench_*; do \
	  if [ -f "$$b" ] && [ -x "$$b" ]; then found=1; echo "== $$b"; "$$b" || missed="$$missed $$b"; fi; \
	done; \
	if [ $$found -eq 0 ]; then echo "no benchmarks built"; fi; \
	if [ -n "$$missed" ]; then echo "missed a target:$$missed"; exit 1; fi

web:
	@ROCKFALL_DEPS_WEB=1 bash scripts/install-deps.sh
	@set -e; export NODE_PATH=/usr/share/nodejs; \
	prefix=$$(bash scripts/build-web-deps.sh | tail -n 1); \
	if [ -f "$(WEB_DIR)/CMakeCache.txt" ]; then gen=; \
	elif command -v ninja >/dev/null 2>&1; then gen="-G Ninja"; else gen="-G Unix Makefiles"; fi; \
	emcmake cmake -S . -B "$(WEB_DIR)" $$gen -DCMAKE_BUILD_TYPE=Release -DROCKFALL_WEB_DEPS="$$prefix"; \
	cmake --build "$(WEB_DIR)" -j$(JOBS)

serve-web:
	node scripts/serve-web.mjs "$(WEB_DIR)" $(WEB_PORT)

# playwright-core for the browser test (tests/browser), as pinned by its lock file.
test-web-deps:
	@ROCKFALL_DEPS_WEB=1 bash scripts/install-deps.sh
	cd tests/browser && npm ci --no-audit --no-fund --silent

# The browser build and its tests alone (ctest -L browser; `make test` runs them too whenever
# WEB_DIR has been built).
test-web: build web test-web-deps
	cmake -S . -B "$(BUILD_DIR)" -DROCKFALL_WEB_SITE="$(abspath $(WEB_DIR))" >/dev/null
	ctest --test-dir "$(BUILD_DIR)" --output-on-failure --no-tests=error -L browser

clean:
	rm -rf "$(BUILD_DIR)"
