# Kanora: the two set-up commands are `make run` and `make test`.
BUILD_DIR ?= build
JOBS ?= $(shell nproc)
CMAKE_FLAGS ?= -DCMAKE_BUILD_TYPE=RelWithDebInfo

.PHONY: deps configure build run test bench fuzz clean

deps:
	scripts/install-deps

configure: deps
	cmake -S . -B $(BUILD_DIR) $(CMAKE_FLAGS)

build: configure
	cmake --build $(BUILD_DIR) -j $(JOBS)

run: build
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
