# Two entry points for a fresh Debian 12 machine: `make run` and `make test`.
BUILD      ?= build
TESTBUILD  ?= build/asan
JOBS       ?= $(shell nproc)
# Tests at once: three times the cores, as most tests wait on Firebird (the
# private 3.0, 4.0 and 5.0 servers, database files, programs they start).
TEST_JOBS  ?= $(shell echo $$(( 3 * $$(nproc) )))
MAKEFLAGS  += --no-print-directory
CMAKE_ARGS ?=
PREFIX     ?= /usr/local
DESTDIR    ?=

.PHONY: all deps build install install-files pages run check test test-plain bench fuzz format clean

all: build

deps:
	@bash tools/install-deps.sh

build: deps
	@cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DUPZ_TESTS=ON $(CMAKE_ARGS) >/dev/null
	@cmake --build $(BUILD) -j $(JOBS) --target upzem10x fbsync pages

# Installs fbsync, upzem10x, the manual page fbsync(1) and fbsync's bash
# completion under $(DESTDIR)$(PREFIX) (bin/, share/man/man1/,
# share/bash-completion/completions/).
install: build
	@$(MAKE) install-files

# The same, for what $(BUILD) already holds, without building.
install-files:
	@DESTDIR="$(DESTDIR)" cmake --install $(BUILD) --prefix "$(PREFIX)"

# Copies fbsync's manual page and bash completion, as its table of options
# makes them, over doc/fbsync.1 and cli/fbsync.bash-completion.
pages: build
	@cp $(BUILD)/fbsync.1 doc/fbsync.1
	@cp $(BUILD)/fbsync.bash-completion cli/fbsync.bash-completion

# Lays out a demo installation under build/demo and runs the updater in it.
run: build
	@bash tools/demo.sh $(BUILD)

# The quick check before each commit: the engine's and the platform's test
# programs that need no server and a few case folders on the embedded engine
# (ctest label "check"), built as for `make test` in the same folder.
check: deps
	@cmake -S . -B $(TESTBUILD) -DCMAKE_BUILD_TYPE=Debug -DUPZ_SANITIZE=ON -DUPZ_BENCH=OFF $(CMAKE_ARGS) >/dev/null
	@cmake --build $(TESTBUILD) -j $(JOBS) --target check_programs
	@cd $(TESTBUILD) && ctest --output-on-failure -j $(JOBS) -L check

# Every test, built with AddressSanitizer and UndefinedBehaviorSanitizer.
test: deps
	@cmake -S . -B $(TESTBUILD) -DCMAKE_BUILD_TYPE=Debug -DUPZ_SANITIZE=ON -DUPZ_BENCH=OFF $(CMAKE_ARGS) >/dev/null
	@start=$$(date +%s); cmake --build $(TESTBUILD) -j $(JOBS) || exit 1; built=$$(date +%s); \
	  (cd $(TESTBUILD) && ctest --output-on-failure -j $(TEST_JOBS)); rc=$$?; \
	  echo "make test: build $$((built - start)) s, tests $$(($$(date +%s) - built)) s; the longest:"; \
	  bash tools/test-times.sh $(TESTBUILD) 8; exit $$rc

# The same tests on the optimised build.
test-plain: build
	@cmake --build $(BUILD) -j $(JOBS)
	@cd $(BUILD) && ctest --output-on-failure -j $(TEST_JOBS)

bench: build
	@cmake --build $(BUILD) -j $(JOBS)
	@bash bench/run.sh $(BUILD)

fuzz: deps
	@bash tests/fuzz/run.sh

format:
	@clang-format -i $$(git ls-files '*.cpp' '*.h')

clean:
	rm -rf $(BUILD)
