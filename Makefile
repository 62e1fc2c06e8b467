# Kanora: the two set-up commands are `make run` and `make test`.
BUILD_DIR ?= build
JOBS ?= $(shell nproc)
CMAKE_FLAGS ?= -DCMAKE_BUILD_TYPE=RelWithDebInfo
# What the program needs to run: itself, KANORA.DLL and the help pages. A first
# `make run` builds only these; the tests and benchmarks wait for `make test` and
# `make bench`, which build everything.
PROGRAM_TARGETS = kanora kanora_timerlib kanora_help

.PHONY: deps configure program build run test bench fuzz clean

deps:
	scripts/install-deps

configure: deps
	cmake -S . -B $(BUILD_DIR) $(CMAKE_FLAGS)

build: configure
	cmake --build $(BUILD_DIR) -j $(JOBS)

program: configure
	cmake --build $(BUILD_DIR) -j $(JOBS) --target $(PROGRAM_TARGETS)

run: program
	$(BUILD_DIR)/kanora

test: build
	scripts/run-tests $(BUILD_DIR)
	scripts/run-sanitized-tests $(BUILD_DIR)-sanitize

bench: build
	scripts/run-benchmarks $(BUILD_DIR)

fuzz: deps
	scripts/run-fuzzers

clean:
	rm -rf $(BUILD_DIR)
