# The two commands of the README, and the ones around them.
#   make run     set up, build, and start the show in this terminal
#   make test    set up, build, and pass the whole test suite
#   make bench   set up, build, and run the benchmark table
#   make windows the Windows program (see README)
BUILD ?= build
JOBS ?= $(shell nproc 2>/dev/null || echo 2)
CMAKE_FLAGS ?= -DCMAKE_BUILD_TYPE=RelWithDebInfo

.PHONY: all setup configure build run test test-unit bench update-images windows windows-smoke clean

all: build

setup:
	@bash tools/setup.sh

configure: setup
	@cmake -S . -B $(BUILD) $(CMAKE_FLAGS) >/dev/null

build: configure
	@cmake --build $(BUILD) -j $(JOBS)

run: build
	@cd $(BUILD) && ./quorvanel

test: build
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
	@bash tests/windows/smoke.sh

clean:
	@rm -rf $(BUILD)
