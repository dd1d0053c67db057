# Top-level entry points: `make play` and `make test` do all the set-up on a fresh machine.
BUILD ?= build
JOBS ?= $(shell nproc)
PACKAGES = g++ cmake make pkg-config libgtest-dev libgmock-dev libbenchmark-dev \
           libncurses-dev libtelnet-dev python3 python3-pyte telnet

.PHONY: all deps configure build test play bench fuzz install clean asan

all: build

deps:
	@sh tools/ensure-packages.sh $(PACKAGES)

configure: deps
	@cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo $(CMAKE_ARGS) >/dev/null

build: configure
	@cmake --build $(BUILD) -j $(JOBS)

test: build
	@cd $(BUILD) && ctest --output-on-failure -j $(JOBS) --timeout 600

# Plays a local game in this terminal from a scratch node directory.
play: build
	@sh tools/play.sh $(BUILD)

asan:
	@$(MAKE) test BUILD=build-asan CMAKE_ARGS="-DKABLOOM_SANITIZE=ON -DKABLOOM_BENCH=OFF"

clean:
	rm -rf $(BUILD) build-asan
