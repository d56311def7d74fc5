# SPDX-License-Identifier: GPL-3.0-or-later
# SPDX-FileCopyrightText: 2026 The Quillet developers

# Quillet: two commands do all the set-up on a fresh Debian 12 machine.
#   make run   installs the missing packages for building and running, builds
#              and starts Quillet on the notebook in the per-user folders
#              (~/.local/share/quillet), or on NOTEBOOK=DIR
#   make test  installs the missing packages of the tests too, builds and runs
#              every test tier
#   make bench builds Quillet and its benchmarks, runs them (bench/run) and
#              writes the table to $(BUILD)/bench.csv; it never fails on a figure
#   make stress  the crash (kill -9) loop of the e2e tier at length
#   make install installs the program under PREFIX (default /usr/local; DESTDIR
#              honoured); it keeps its files in the per-user folders;
#              make uninstall removes what it installed
#   make deb   builds $(BUILD)/quillet_<version>_<arch>.deb with dpkg-buildpackage
#   make test-debian13  builds and runs every test tier in a Debian 13 chroot
#              (scripts/test-debian13; root or sudo, cached in /var/cache/quillet-test)
#   make translations  refreshes translations/quillet_en.ts from the code (lupdate)
BUILD ?= build
JOBS ?= $(shell nproc)

.PHONY: all build deps deps-package deps-test run install uninstall deb test test-debian13 test-core test-widgets test-e2e test-asan stress fuzz bench clean format translations

all: build

# A configure that failed (packages still missing) leaves a cache but no
# build system: configure again whenever it is not there. New build folders
# use Ninja (a build with nothing to do takes a fraction of a second, against
# seconds with Makefiles); one made earlier with Makefiles keeps them, as
# CMake cannot switch a folder's generator.
CONFIGURE = test -f $(BUILD)/build.ninja || test -f $(BUILD)/Makefile \
	|| cmake -S . -B $(BUILD) $$(test -f $(BUILD)/CMakeCache.txt || echo -G Ninja) \
		-DCMAKE_BUILD_TYPE=RelWithDebInfo $(CMAKE_EXTRA)

build:
	@$(CONFIGURE)
	cmake --build $(BUILD) -j $(JOBS)

# Brings translations/quillet_en.ts up to date with the texts of the code
# (lupdate); translate what comes in unfinished, then build.
translations:
	scripts/update-translations

# The package sets of scripts/install-deps: building and running, the
# Debian package, the tests.
deps:
	scripts/install-deps run
deps-package:
	scripts/install-deps package
deps-test:
	scripts/install-deps test

# The build that keeps its files in the per-user folders, as the installed
# program does: the notes live outside the build folder, so `make clean`
# cannot take them.
NOTEBOOK ?=
run: deps
	@$(CONFIGURE)
	cmake --build $(BUILD) -j $(JOBS) --target quillet_installed
	$(BUILD)/installed/quillet $(if $(NOTEBOOK),--notebook "$(NOTEBOOK)")

# What is installed and packaged: the per-user-folders build of the program,
# its compressed manual page and changelog (see cmake/Install.cmake).
PREFIX ?= /usr/local
INSTALLED_TARGETS = quillet_installed quillet_docs

install:
	@$(CONFIGURE)
	cmake --build $(BUILD) -j $(JOBS) --target $(INSTALLED_TARGETS)
	DESTDIR="$(DESTDIR)" cmake --install $(BUILD) --prefix "$(PREFIX)"

# Removes the files the last `make install` of this build folder installed
# (listed in install_manifest.txt, without DESTDIR: give the same DESTDIR);
# folders are left.
uninstall:
	@test -f $(BUILD)/install_manifest.txt || { echo "make uninstall: $(BUILD)/install_manifest.txt is missing (no make install from $(BUILD))" >&2; exit 1; }
	@while IFS= read -r file || [ -n "$$file" ]; do \
		file="$(DESTDIR)$$file"; \
		if [ -e "$$file" ] || [ -L "$$file" ]; then rm -f -- "$$file" && echo "removed $$file" || exit 1; fi; \
	done < $(BUILD)/install_manifest.txt

# The Debian package, as a packager builds it: dpkg-buildpackage on a copy of
# the source in $(BUILD)/deb (so the source tree stays clean), then the .deb
# beside the build.
DEB_DIR = $(BUILD)/deb
deb: deps-package
	rm -rf $(DEB_DIR) && mkdir -p $(DEB_DIR)/src
	tar -cf - --exclude=./.git --exclude='./build*' --exclude='./$(BUILD)' --exclude='./obj-*' . | tar -xf - -C $(DEB_DIR)/src
	cd $(DEB_DIR)/src && dpkg-buildpackage -b -us -uc -j$(JOBS)
	cp $(DEB_DIR)/quillet_*.deb $(BUILD)/

# Most tests, the end-to-end ones above all, spend their time waiting (on a
# display, a timer, another process), so ctest runs two per core; those that
# keep cores busy count for more (PROCESSORS in tests/CMakeLists.txt). More
# at once is faster still, but then desktop components' start-ups (window
# managers, panels, compositors) crowd each other past their limits.
TEST_JOBS ?= $(shell echo $$(($(JOBS) * 2)))

test: deps-test build
	cd $(BUILD) && ctest --output-on-failure -j $(TEST_JOBS)

# Debian 13 (Qt 6.8) in a chroot of its own, with its own build folder.
test-debian13:
	JOBS=$(JOBS) scripts/test-debian13

test-core: build
	cd $(BUILD) && ctest --output-on-failure -L core

test-widgets: build
	cd $(BUILD) && ctest --output-on-failure -L widgets

test-e2e: build
	cd $(BUILD) && ctest --output-on-failure -L e2e -j $(TEST_JOBS)

test-asan: deps-test
	$(MAKE) test BUILD=build-asan CMAKE_EXTRA=-DQUILLET_SANITIZE=ON

# The kill loop for STRESS_ROUNDS rounds: start, type, kill -9, check the notes.
STRESS_ROUNDS ?= 200
stress: deps-test build
	QUILLET_KILL_ROUNDS=$(STRESS_ROUNDS) bash tests/e2e/kill_loop.sh $(BUILD)/quillet

# libFuzzer under ASan and UBSan (clang), each target for FUZZ_SECONDS.
FUZZ_SECONDS ?= 60
fuzz: deps-test
	@test -f build-fuzz/Makefile || CC=clang CXX=clang++ cmake -S . -B build-fuzz \
		-DCMAKE_BUILD_TYPE=RelWithDebInfo -DQUILLET_SANITIZE=ON -DQUILLET_FUZZ=ON
	cmake --build build-fuzz -j $(JOBS) --target fuzz_inifile fuzz_linelist fuzz_textencoding
	for t in inifile linelist textencoding; do \
		mkdir -p build-fuzz/corpus/$$t && \
		build-fuzz/tests/fuzz_$$t -max_total_time=$(FUZZ_SECONDS) -rss_limit_mb=8192 -print_final_stats=1 \
			build-fuzz/corpus/$$t tests/fuzz/corpus/$$t || exit 1; \
	done

bench: deps-test
	@$(CONFIGURE)
	cmake --build $(BUILD) -j $(JOBS) --target quillet bench_keystroke bench_notebook bench_search bench_stall bench_floor
	bash bench/run $(BUILD) $(BUILD)/bench.csv

format:
	clang-format -i $$(git ls-files '*.cpp' '*.h')

# A portable build run by hand keeps its notebook beside it: never delete one.
clean:
	@notes=$$(find $(BUILD) -maxdepth 2 \( -name Tabs.ini -o -name Memo \) -print 2>/dev/null); \
	if [ -n "$$notes" ]; then \
		echo "make clean: $(BUILD) holds notes ($$notes): move them out of it first" >&2; exit 1; \
	fi
	rm -rf $(BUILD)
