# The two commands of the README: `make run` and `make test`. Both install what is
# missing, configure once and build incrementally. `make package` builds the Debian package
# build/ekzamenator_VERSION_amd64.deb; `make screenshots` redraws the README's pictures.
BUILD_DIR ?= build
PRESET    ?= dev
JOBS      ?= $(shell nproc)
PROGRAM   := $(BUILD_DIR)/bin/ekzamenator
DEMO_ROOT := $(BUILD_DIR)/demo

.PHONY: deps configure build run test test-sanitizers package screenshots bench format \
	format-check clean

deps:
	@scripts/install-deps

$(BUILD_DIR)/CMakeCache.txt: | deps
	cmake --preset $(PRESET) -B $(BUILD_DIR)

configure: $(BUILD_DIR)/CMakeCache.txt

build: deps configure
	cmake --build $(BUILD_DIR) -j $(JOBS)

run: build
	cd $(DEMO_ROOT) && ../bin/ekzamenator

test: build
	cd $(BUILD_DIR) && ctest --output-on-failure -j $(JOBS)

# The whole suite again under the address and undefined-behaviour sanitizers (CI runs it),
# but for the load test of thirty programs at once, whose time limits would measure the
# sanitizers (the asan test preset leaves it out).
ASAN_DIR := build-asan

$(ASAN_DIR)/CMakeCache.txt: | deps
	cmake --preset asan

test-sanitizers: deps $(ASAN_DIR)/CMakeCache.txt
	cmake --build $(ASAN_DIR) -j $(JOBS)
	ctest --preset asan -j $(JOBS)

package: build
	cd $(BUILD_DIR) && cpack -G DEB

screenshots: build
	scripts/make-screenshots $(BUILD_DIR)

bench: deps configure
	cmake --build $(BUILD_DIR) -j $(JOBS) --target benchmarks
	scripts/run-benchmarks $(BUILD_DIR)/bin

# Every tracked C++ file as .clang-format lays it out.
CXX_FILES = $(shell git ls-files '*.cpp' '*.h')

format: deps
	clang-format -i $(CXX_FILES)

format-check: deps
	@clang-format --dry-run --Werror $(CXX_FILES) && echo "Every C++ file is formatted."

clean:
	rm -rf $(BUILD_DIR)
