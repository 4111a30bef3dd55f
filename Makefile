# Thin wrapper around CMake and CTest.
#
# BUILD is the user's build (make build, demo, install): warnings stay
# warnings there, whatever the compiler. The test builds (TEST_BUILD and the
# sanitizer build ASAN_BUILD, used by make test and CI) treat warnings as
# errors.
BUILD      ?= build
TEST_BUILD ?= build-test
ASAN_BUILD ?= build-asan
FUZZ_BUILD ?= build-fuzz
FUZZ_SECONDS ?= 60
# The fuzzers start from this seed, so that a run (CI's too) can be repeated.
FUZZ_SEED  ?= 1
PREFIX     ?= /usr/local
JOBS       ?= $(shell nproc)
CMAKE_FLAGS ?=

# ccache, when installed, keeps compiled objects between builds and between
# clones of the project: paths are hashed relative to the checkout, so a fresh
# clone in another directory finds what an earlier build compiled. It is
# looked up when a recipe runs, not when this file is read, so that the ccache
# that the deps step has just installed is used by the first build already.
LAUNCHER = $$(command -v ccache >/dev/null 2>&1 && echo -DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
export CCACHE_BASEDIR := $(CURDIR)
export CCACHE_NOHASHDIR := 1

# The user's build (make build, demo, python, install) is a Release build,
# without debug information; the test builds keep theirs.
BUILD_TYPE ?= Release

.PHONY: all deps configure build demo python docs test test-plain test-asan bench install uninstall fuzz fuzz-build fuzz-ascii fuzz-qasm fuzz-qasm3 clean

all: build

deps:
	bash scripts/install-deps

# Configured every time, so that a build directory made with other options
# gets warnings back as warnings; a configuration that did not change costs
# no rebuild.
configure:
	cmake -S . -B $(BUILD) -G Ninja -DZEMBLE_WERROR=OFF -DCMAKE_BUILD_TYPE=$(BUILD_TYPE) \
	  $(LAUNCHER) $(CMAKE_FLAGS)

build: configure
	cmake --build $(BUILD) -j $(JOBS)

# Only what the demo runs: the library, the programs and the examples.
demo: deps configure
	cmake --build $(BUILD) -j $(JOBS) --target programs
	bash scripts/demo $(BUILD)

# The Python module zemble, in $(BUILD)/python (import it with
# PYTHONPATH=$(BUILD)/python /usr/bin/python3). The library is the one the
# programs use (always position-independent): after make demo, this compiles
# only the module's own sources.
python: deps
	cmake -S . -B $(BUILD) -G Ninja -DZEMBLE_WERROR=OFF -DCMAKE_BUILD_TYPE=$(BUILD_TYPE) \
	  -DZEMBLE_PYTHON=ON $(LAUNCHER) $(CMAKE_FLAGS)
	cmake --build $(BUILD) -j $(JOBS) --target python

# The API reference of the public headers, in $(BUILD)/docs/html/index.html.
# A warning (an undocumented function or type of the everyday API, a broken
# reference) fails the target.
docs: deps
	mkdir -p $(BUILD)/docs
	( cat doc/Doxyfile; echo "OUTPUT_DIRECTORY = $(BUILD)/docs" ) | doxygen -

# The plain build also builds the Python module and runs its pytest suite;
# the sanitizer build does not, since a python interpreter cannot load a
# module built with AddressSanitizer without the sanitizer runtime preloaded.
test: deps
	$(MAKE) test-plain
	$(MAKE) test-asan

test-plain:
	cmake -S . -B $(TEST_BUILD) -G Ninja -DZEMBLE_WERROR=ON -DZEMBLE_PYTHON=ON \
	  -DCMAKE_BUILD_TYPE=RelWithDebInfo $(LAUNCHER) $(CMAKE_FLAGS)
	cmake --build $(TEST_BUILD) -j $(JOBS)
	ctest --test-dir $(TEST_BUILD) --output-on-failure -j $(JOBS)

test-asan:
	cmake -S . -B $(ASAN_BUILD) -G Ninja -DZEMBLE_WERROR=ON -DZEMBLE_SANITIZE=ON \
	  -DZEMBLE_PYTHON=OFF -DZEMBLE_BENCH=OFF -DCMAKE_BUILD_TYPE=Debug $(LAUNCHER) $(CMAKE_FLAGS)
	cmake --build $(ASAN_BUILD) -j $(JOBS)
	ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
	  ctest --test-dir $(ASAN_BUILD) --output-on-failure -j $(JOBS)

bench: deps build
	bash scripts/bench $(BUILD)

# Builds only what is installed: the library, the programs and the Python
# module; installs them and lists every installed file in
# $(BUILD)/install_manifest.txt, which make uninstall reads.
install: deps
	cmake -S . -B $(BUILD) -G Ninja -DZEMBLE_WERROR=OFF -DCMAKE_BUILD_TYPE=$(BUILD_TYPE) \
	  -DZEMBLE_PYTHON=ON $(LAUNCHER) $(CMAKE_FLAGS)
	cmake --build $(BUILD) -j $(JOBS) --target installed
	cmake --install $(BUILD) --prefix $(PREFIX)

# Removes the files the last make install installed (and nothing else).
uninstall:
	@test -f $(BUILD)/install_manifest.txt || { echo "uninstall: nothing installed from $(BUILD)"; exit 1; }
	@while IFS= read -r f; do \
	  if [ -e "$$f" ] || [ -L "$$f" ]; then rm -f "$$f" && echo "removed $$f"; fi; \
	done < $(BUILD)/install_manifest.txt

# The fuzz targets of the ASCII and the OpenQASM readers, built with clang in
# their own build directory, each run for FUZZ_SECONDS on its seed corpus (new
# inputs they find go to $(FUZZ_BUILD)/corpus-*), with bounded memory and time
# per input. `make fuzz` (and CI) runs them one after the other; the OpenQASM
# targets also check that what the writer makes of a program reads back to the
# same gate counts and is written the same way again.
FUZZ_FLAGS = -seed=$(FUZZ_SEED) -max_total_time=$(FUZZ_SECONDS) -rss_limit_mb=2048 -malloc_limit_mb=1024 \
  -timeout=10 -max_len=65536 -print_final_stats=1
fuzz-build: deps
	cmake -S . -B $(FUZZ_BUILD) -G Ninja -DCMAKE_CXX_COMPILER=clang++ -DZEMBLE_FUZZ=ON \
	  -DZEMBLE_TESTS=OFF -DZEMBLE_BENCH=OFF $(LAUNCHER) $(CMAKE_FLAGS)
	cmake --build $(FUZZ_BUILD) -j $(JOBS) --target fuzz-ascii-reader fuzz-qasm-reader fuzz-qasm3-reader
fuzz: fuzz-ascii fuzz-qasm fuzz-qasm3
fuzz-ascii: fuzz-build
	mkdir -p $(FUZZ_BUILD)/corpus-ascii
	$(FUZZ_BUILD)/bin/fuzz-ascii-reader $(FUZZ_FLAGS) $(FUZZ_BUILD)/corpus-ascii fuzz/corpus
fuzz-qasm: fuzz-build
	mkdir -p $(FUZZ_BUILD)/corpus-qasm
	$(FUZZ_BUILD)/bin/fuzz-qasm-reader $(FUZZ_FLAGS) $(FUZZ_BUILD)/corpus-qasm fuzz/qasm
fuzz-qasm3: fuzz-build
	mkdir -p $(FUZZ_BUILD)/corpus-qasm3
	$(FUZZ_BUILD)/bin/fuzz-qasm3-reader $(FUZZ_FLAGS) $(FUZZ_BUILD)/corpus-qasm3 fuzz/qasm3

clean:
	rm -rf $(BUILD) $(TEST_BUILD) $(ASAN_BUILD) $(FUZZ_BUILD)
