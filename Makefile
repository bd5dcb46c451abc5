# The two commands of the README, and the ones around them.
#   make run     set up what the show needs, build the show alone, start it
#                in this terminal (no tests, no benchmarks, no sound server)
#   make test    set up what the tests need, build, and pass the whole suite
#   make bench   set up, build, and run the benchmark table
#   make setup   install every package of the project (tools/setup.sh all)
#   make windows the Windows program (see README)
# Each configures the build folder for itself, so they follow one another in
# the same folder in any order. The build shows a line at each tenth of the
# way, and warnings and errors as they are (tools/make/build.sh); the tests
# show each test as it finishes and, when none has for half a minute, which
# are not done yet (tools/make/test.sh).
BUILD ?= build
JOBS ?= $(shell nproc 2>/dev/null || echo 2)
CMAKE_FLAGS ?= -DCMAKE_BUILD_TYPE=RelWithDebInfo
# The show alone, and everything (a part whose packages are missing is left
# out, and the configure says so).
SHOW_FLAGS = -DQUORVANEL_TESTS=OFF -DQUORVANEL_BENCH=OFF
FULL_FLAGS = -DQUORVANEL_TESTS=ON -DQUORVANEL_BENCH=ON

.PHONY: all setup configure build run test test-unit bench update-images windows windows-smoke clean

all: build

setup:
	@bash tools/setup.sh all

configure: setup
	@cmake -S . -B $(BUILD) $(CMAKE_FLAGS) $(FULL_FLAGS) >/dev/null

build: configure
	@bash tools/make/build.sh $(BUILD) $(JOBS)

run:
	@bash tools/setup.sh run
	@cmake -S . -B $(BUILD) $(CMAKE_FLAGS) $(SHOW_FLAGS) >/dev/null
	@bash tools/make/build.sh $(BUILD) $(JOBS) quorvanel soundtrack
	@cd $(BUILD) && ./quorvanel

test:
	@bash tools/setup.sh test
	@cmake -S . -B $(BUILD) $(CMAKE_FLAGS) $(FULL_FLAGS) >/dev/null
	@bash tools/make/build.sh $(BUILD) $(JOBS)
	@bash tools/make/test.sh $(BUILD) $(JOBS) --timeout 600

test-unit: build
	@cd $(BUILD) && ctest --output-on-failure -j $(JOBS) -LE e2e

bench: build
	@$(BUILD)/quorvanel-bench

# Writes the expected images anew while the unit tests run; a test that
# fails then is shown with its output, and make fails.
update-images: build
	@cd $(BUILD) && QUORVANEL_UPDATE_IMAGES=1 ctest -LE e2e -j $(JOBS) --progress --output-on-failure; \
	  status=$$?; \
	  git -C "$(CURDIR)" status --short tests/expected; \
	  if [ $$status -ne 0 ]; then echo "update-images: tests failed (see above); their expected images may not be written"; fi; \
	  exit $$status

# The Windows program, cross-compiled: build-windows/quorvanel.exe and the
# module beside it; and its smoke test under wine.
windows:
	@bash tools/windows/build.sh

windows-smoke:
	@bash tests/win32/smoke.sh

clean:
	@rm -rf $(BUILD)
