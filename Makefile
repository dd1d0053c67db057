# Top-level entry points: `make play` and `make test` do all the set-up on a fresh machine.
BUILD ?= build
JOBS ?= $(shell nproc)
PACKAGES = g++ cmake make pkg-config libgtest-dev libgmock-dev libbenchmark-dev \
           libncurses-dev libtelnet-dev libinih-dev zlib1g-dev python3 python3-pyte telnet tmux faketime \
           ansilove strace

.PHONY: all deps configure build test play bench fuzz install deb clean asan release

all: build

deps:
	@sh tools/ensure-packages.sh $(PACKAGES)

configure: deps
	@cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo $(CMAKE_ARGS) >/dev/null

build: configure
	@cmake --build $(BUILD) -j $(JOBS)

# Tests labelled "system" (a real filesystem or package install, as root) run in `make test`
# only; the sanitizer run leaves them out.
test: build
	@cd $(BUILD) && ctest --output-on-failure -j $(JOBS) --timeout 600 $(CTEST_ARGS)

# Plays a local game in this terminal from a scratch node directory; builds the door only.
play: configure
	@cmake --build $(BUILD) -j $(JOBS) --target kabloom
	@sh tools/play.sh $(BUILD)

# Every benchmark with its ratio against reference or target (IDLE_SECONDS=60 by default).
bench: build
	@sh tools/bench.sh $(BUILD) $(IDLE_SECONDS)

# The door in a directory of its own with its screens, the sysop's program, the wrapper
# kabloom-node and the manual pages, stripped; builds those programs only.
PREFIX ?= /usr/local
BINDIR ?= $(PREFIX)/bin
DOORDIR ?= $(PREFIX)/lib/kabloom
MANDIR ?= $(PREFIX)/share/man/man6
install: deps
	@cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_INSTALL_PREFIX=$(PREFIX) \
	  -DKABLOOM_BINDIR=$(BINDIR) -DKABLOOM_DOORDIR=$(DOORDIR) -DKABLOOM_MANDIR=$(MANDIR) \
	  $(CMAKE_ARGS) >/dev/null
	@cmake --build $(BUILD) -j $(JOBS) --target kabloom_programs
	@DESTDIR=$(DESTDIR) cmake --install $(BUILD) --strip

# The Debian package, built by dpkg-buildpackage and checked by lintian, in $(BUILD)/deb/.
DEB_PACKAGES = g++ cmake make pkg-config libncurses-dev libtelnet-dev libinih-dev zlib1g-dev debhelper \
               dpkg-dev lintian
deb:
	@sh tools/ensure-packages.sh $(DEB_PACKAGES)
	@sh tools/make-deb.sh $(BUILD)/deb

# Fuzzes the door's input readers with libFuzzer: FUZZ_SECONDS per target (60 by default).
fuzz: ; @sh fuzz/run.sh $(FUZZ_SECONDS)

asan:
	@$(MAKE) test BUILD=build-asan CMAKE_ARGS="-DKABLOOM_SANITIZE=ON -DKABLOOM_BENCH=OFF" CTEST_ARGS="-LE system"

# Everything built as a Release (-O3, no debug information), where GCC's flow analysis warns
# most; warnings are errors.
release:
	@$(MAKE) build BUILD=build-release CMAKE_ARGS="-DCMAKE_BUILD_TYPE=Release"

clean:
	rm -rf $(BUILD) build-asan build-release
