# The two commands of the README: `make run` and `make test`. Both install missing
# Debian packages first, then configure and build into build/.

BUILD_DIR  ?= build
BUILD_TYPE ?= RelWithDebInfo
ARGS       ?=
JOBS       := $(shell nproc 2>/dev/null || echo 2)

.PHONY: all deps configure build run test bench clean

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

# --no-tests=error: a tree whose tests vanished must not pass.
test: build
	ctest --test-dir "$(BUILD_DIR)" --output-on-failure --no-tests=error -j$(JOBS)

bench: build
	@set -e; found=0; \
	for b in "$(BUILD_DIR)"/bench_*; do \
	  if [ -f "$$b" ] && [ -x "$$b" ]; then found=1; echo "== $$b"; "$$b"; fi; \
	done; \
	if [ $$found -eq 0 ]; then echo "no benchmarks built"; fi

clean:
	rm -rf "$(BUILD_DIR)"
