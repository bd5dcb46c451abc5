# The two commands of the README, and the ones around them.
#   make run     set up what the show needs, build the show alone, start it
#                in this terminal (no tests, no benchmarks, no sound server)
#   make test    set up what the tests need, build, and pass the whole suite
#   make bench   set up, build, and run the benchmark table
#   make setup   install every package of the project (tools/setup.sh all)
#   make windows the Windows program (see README)
#   make web     the show as a web page in build-web/ (see README)
# Each configures the build folder for itself, so they follow one another in
# the same folder in any order.
BUILD ?= build
JOBS ?= $(shell nproc 2>/dev/null || echo 2)
CMAKE_FLAGS ?= -DCMAKE_BUILD_TYPE=RelWithDebInfo
# The show alone, and everything (a part whose packages are missing is left
# out, and the configure says so).
SHOW_FLAGS = -DQUORVANEL_TESTS=OFF -DQUORVANEL_BENCH=OFF
FULL_FLAGS = -DQUORVANEL_TESTS=ON -DQUORVANEL_BENCH=ON

.PHONY: all setup configure build run test test-unit bench update-images windows windows-smoke web clean

all: build

setup:
	@bash tools/setup.sh all

configure: setup
	@cmake -S . -B $(BUILD) $(CMAKE_FLAGS) $(FULL_FLAGS) >/dev/null

build: configure
	@cmake --build $(BUILD) -j $(JOBS)

run:
	@bash tools/setup.sh run
	@cmake -S . -B $(BUILD) $(CMAKE_FLAGS) $(SHOW_FLAGS) >/dev/null
	@cmake --build $(BUILD) -j $(JOBS) --target quorvanel soundtrack
	@cd $(BUILD) && ./quorvanel

test:
	@bash tools/setup.sh test
	@cmake -S . -B $(BUILD) $(CMAKE_FLAGS) $(FULL_FLAGS) >/dev/null
	@cmake --build $(BUILD) -j $(JOBS)
	@cd $(BUILD) && ctest --output-on-failure -j $(JOBS) --timeout 600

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

# The show in a web browser: build-web/, a static folder (see README).
web:
	@bash tools/web/build.sh
