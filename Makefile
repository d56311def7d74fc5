# Quillet: two commands do all the set-up on a fresh Debian 12 machine.
#   make run   installs missing packages, builds and starts Quillet
#   make test  installs missing packages, builds and runs every test tier
#   make bench builds Quillet and its benchmarks, runs them (bench/run) and
#              writes the table to $(BUILD)/bench.csv; it never fails on a figure
#   make stress  the crash (kill -9) loop of the e2e tier at length
#   make install installs the program under PREFIX (default /usr/local; DESTDIR
#              honoured); it keeps its files in the per-user folders
#   make deb   builds $(BUILD)/quillet_<version>_<arch>.deb
#   make test-debian13  builds and runs every test tier in a Debian 13 chroot
#              (scripts/test-debian13; root or sudo, cached in /var/cache/quillet-test)
BUILD ?= build
JOBS ?= $(shell nproc)

.PHONY: all build deps run install deb test test-debian13 test-core test-widgets test-e2e test-asan stress fuzz bench clean format

all: build

# A configure that failed (packages still missing) leaves a cache but no
# Makefile: configure again whenever the build system is not there.
CONFIGURE = test -f $(BUILD)/Makefile || cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo $(CMAKE_EXTRA)

build:
	@$(CONFIGURE)
	cmake --build $(BUILD) -j $(JOBS)

deps:
	scripts/install-deps

run: deps build
	$(BUILD)/quillet

# What is installed and packaged: the per-user-folders build of the program,
# its compressed manual page and changelog (see cmake/Install.cmake).
PREFIX ?= /usr/local
INSTALLED_TARGETS = quillet_installed quillet_docs

install:
	@$(CONFIGURE)
	cmake --build $(BUILD) -j $(JOBS) --target $(INSTALLED_TARGETS)
	DESTDIR="$(DESTDIR)" cmake --install $(BUILD) --prefix "$(PREFIX)"

deb:
	@$(CONFIGURE)
	cmake --build $(BUILD) -j $(JOBS) --target $(INSTALLED_TARGETS)
	cd $(BUILD) && cpack -G DEB

test: deps build
	cd $(BUILD) && ctest --output-on-failure -j $(JOBS)

# Debian 13 (Qt 6.8) in a chroot of its own, with its own build folder.
test-debian13:
	JOBS=$(JOBS) scripts/test-debian13

test-core: build
	cd $(BUILD) && ctest --output-on-failure -L core

test-widgets: build
	cd $(BUILD) && ctest --output-on-failure -L widgets

test-e2e: build
	cd $(BUILD) && ctest --output-on-failure -L e2e

test-asan: deps
	$(MAKE) test BUILD=build-asan CMAKE_EXTRA=-DQUILLET_SANITIZE=ON

# The kill loop for STRESS_ROUNDS rounds: start, type, kill -9, check the notes.
STRESS_ROUNDS ?= 200
stress: deps build
	QUILLET_KILL_ROUNDS=$(STRESS_ROUNDS) bash tests/e2e/kill_loop.sh $(BUILD)/quillet

# libFuzzer under ASan and UBSan (clang), each target for FUZZ_SECONDS.
FUZZ_SECONDS ?= 60
fuzz: deps
	@test -f build-fuzz/Makefile || CC=clang CXX=clang++ cmake -S . -B build-fuzz \
		-DCMAKE_BUILD_TYPE=RelWithDebInfo -DQUILLET_SANITIZE=ON -DQUILLET_FUZZ=ON
	cmake --build build-fuzz -j $(JOBS) --target fuzz_inifile fuzz_linelist
	for t in inifile linelist; do \
		mkdir -p build-fuzz/corpus/$$t && \
		build-fuzz/tests/fuzz_$$t -max_total_time=$(FUZZ_SECONDS) -rss_limit_mb=8192 -print_final_stats=1 \
			build-fuzz/corpus/$$t tests/fuzz/corpus/$$t || exit 1; \
	done

bench: deps
	@$(CONFIGURE)
	cmake --build $(BUILD) -j $(JOBS) --target quillet bench_keystroke bench_notebook
	bash bench/run $(BUILD) $(BUILD)/bench.csv

format:
	clang-format -i $$(git ls-files '*.cpp' '*.h')

clean:
	rm -rf $(BUILD)
