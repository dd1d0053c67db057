# Top-level entry points: `make play` and `make test` do all the set-up on a fresh machine.
BUILD ?= build
JOBS ?= $(shell nproc)
# What building the programs needs: the compiler, make and debian/control's Build-Depends. The
# tests' libraries and tools come with `make test` (and `make bench`) alone.
BUILD_PACKAGES = g++ make $(shell sh tools/build-depends.sh debian/control)
TEST_PACKAGES = libgtest-dev libgmock-dev libbenchmark-dev python3 python3-pyte telnet tmux \
                faketime ansilove strace

.PHONY: all deps test-deps configure build test play bench fuzz install uninstall deb clean asan release

all: build

deps:
	@sh tools/ensure-packages.sh $(BUILD_PACKAGES)

test-deps: deps
	@sh tools/ensure-packages.sh $(TEST_PACKAGES)

configure: deps
	@cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo $(CMAKE_ARGS) >/dev/null

build: configure
	@cmake --build $(BUILD) -j $(JOBS)

# Tests labelled "system" (a real filesystem or package install, as root) run in `make test`
# only; the sanitizer run leaves them out.
test: test-deps build
	@cd $(BUILD) && ctest --output-on-failure -j $(JOBS) --timeout 600 $(CTEST_ARGS)

# Plays a local game in this terminal from a scratch node directory; builds the door only.
play: configure
	@cmake --build $(BUILD) -j $(JOBS) --target kabloom
	@sh tools/play.sh $(BUILD)

# Every benchmark with its ratio against reference or target (IDLE_SECONDS=60 by default).
bench: test-deps build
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

# Removes what the last `make install` of this build directory put in place, as its manifest
# lists it (under the same DESTDIR), and the door's directory when nothing else is left in it.
uninstall:
	@test -f $(BUILD)/install_manifest.txt || { echo "Nothing installed from $(BUILD)/" >&2; exit 1; }
	@while IFS= read -r f || [ -n "$$f" ]; do rm -f "$(DESTDIR)$$f"; \
	  case "$${f%/*}" in */kabloom) rmdir "$(DESTDIR)$${f%/*}" 2>/dev/null;; \
	    */kabloom/synchronet) rmdir "$(DESTDIR)$${f%/*}" "$(DESTDIR)$${f%/synchronet/*}" 2>/dev/null;; esac; \
	  done <$(BUILD)/install_manifest.txt; rm -f $(BUILD)/install_manifest.txt

# The Debian package, built by dpkg-buildpackage and checked by lintian, in $(BUILD)/deb/.
# `make deb ARCH=arm64` (or armhf...) cross-builds it for that architecture with Debian's cross
# toolchain, whose packages and the foreign build dependencies it installs first. ARCH counts
# from make's command line only: many environments set ARCH for other tools (x86_64...).
DEB_PACKAGES = $(BUILD_PACKAGES) debhelper dpkg-dev lintian
DEB_ARCH = $(if $(filter command line,$(origin ARCH)),$(ARCH))
deb:
	@sh tools/ensure-packages.sh $(DEB_PACKAGES)
	@$(if $(DEB_ARCH),sh tools/ensure-cross-packages.sh $(DEB_ARCH))
	@sh tools/make-deb.sh $(BUILD)/deb $(DEB_ARCH)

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
