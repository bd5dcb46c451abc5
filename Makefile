# The two commands of the README, and the ones around them.
#   make run     set up what the show needs, build the show alone, start it
#                in this terminal (no tests, no benchmarks, no sound server)
#   make test    set up what the tests need, build, and pass the whole suite
#   make bench   set up, build, and run the benchmark table
#   make setup   install every package of the project (tools/setup.sh all)
#   make windows the Windows program (see README)
#   make fuzz    set up clang, build the fuzz targets (fuzz/) in build-fuzz and
#                run each for FUZZ_SECONDS (300) on its corpus
#                (fuzz/corpus/<target>; what they find new goes to
#                build-fuzz/corpus, a crash's input to build-fuzz/artifacts)
#   make web     the show as a web page in build-web/ (see README)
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

FUZZ_BUILD ?= build-fuzz
FUZZ_SECONDS ?= 300
FUZZ_TARGETS = keys_answers_fuzz module_load_fuzz capture_args_fuzz
FUZZ_JOBS ?= $(shell n=$$(nproc 2>/dev/null || echo 2); [ $$n -gt 8 ] && n=8; echo $$n)

.PHONY: all setup configure build run test test-unit bench update-images windows windows-smoke fuzz web clean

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

fuzz:
	@bash tools/setup.sh fuzz
	@cmake -S . -B $(FUZZ_BUILD) -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
	  -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQUORVANEL_TESTS=OFF -DQUORVANEL_BENCH=OFF -DQUORVANEL_FUZZ=ON >/dev/null
	@cmake --build $(FUZZ_BUILD) -j $(FUZZ_JOBS) --target $(FUZZ_TARGETS)
	@for t in $(FUZZ_TARGETS); do \
	  mkdir -p $(FUZZ_BUILD)/corpus/$$t $(FUZZ_BUILD)/artifacts; \
	  echo "fuzz: $$t for $(FUZZ_SECONDS) s"; \
	  $(FUZZ_BUILD)/$$t -max_total_time=$(FUZZ_SECONDS) -timeout=10 -print_final_stats=1 \
	    -artifact_prefix=$(FUZZ_BUILD)/artifacts/$$t- $(FUZZ_BUILD)/corpus/$$t fuzz/corpus/$$t \
	    2>$(FUZZ_BUILD)/$$t.log || { tail -40 $(FUZZ_BUILD)/$$t.log; exit 1; }; \
	  grep -E '^(stat::number_of_executed_units|Done)' $(FUZZ_BUILD)/$$t.log; \
	done

clean:
	@rm -rf $(BUILD)

# The show in a web browser: build-web/, a static folder (see README).
web:
	@bash tools/web/build.sh
