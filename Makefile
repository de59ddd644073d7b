# The commands: `make run [DIR=folder]`, `make test`, `make bench`, and `make fuzz`, which fuzzes every
# outside input for a while.
JOBS ?= $(shell nproc)
# The working folder of `make run`: the program lists the versions in its resources/esp.
DIR ?= $(CURDIR)
FUZZ_SECONDS ?= 60

.PHONY: run test bench setup fuzz fuzz-build

setup:
	@scripts/setup

run: setup
	cmake -S . -B build/release -DCMAKE_BUILD_TYPE=RelWithDebInfo
	cmake --build build/release -j $(JOBS) --target burnkit-gui
	@if [ -z "$$DISPLAY$$WAYLAND_DISPLAY$$QT_QPA_PLATFORM" ]; then \
	  echo "make run: this program needs a display (set DISPLAY or WAYLAND_DISPLAY, or run it under Xvfb)." >&2; \
	  exit 1; \
	fi
	@cd "$(DIR)" || { echo "make run: no folder $(DIR)" >&2; exit 1; }; \
	  echo "burnkit-gui: working folder $$(pwd); firmware builds are read from $$(pwd)/resources/esp"; \
	  [ -d resources/esp ] || echo "burnkit-gui: $$(pwd)/resources/esp does not exist: \"Check local files\" will list nothing" >&2; \
	  exec "$(CURDIR)/build/release/src/burnkit-gui"

test: setup
	cmake -S . -B build/test -DCMAKE_BUILD_TYPE=Debug -DBURNKIT_SANITIZE=ON -DBURNKIT_WERROR=ON
	cmake --build build/test -j $(JOBS)
	cd build/test && ctest --output-on-failure -j $(JOBS)
	$(MAKE) --no-print-directory fuzz-build
	cd build/fuzz && ctest --output-on-failure -j $(JOBS)

# The benchmark suite on a Release build: its one table on standard output; the build's output in
# build/bench/build.log, Google Benchmark's own report and the jobs' lines in build/bench/report.txt.
# Fails when a benchmark did not run through; the table's "not measured" rows say which and why.
bench: setup
	@mkdir -p build/bench
	@{ cmake -S . -B build/bench -DCMAKE_BUILD_TYPE=Release && \
	   cmake --build build/bench -j $(JOBS) --target burnkit_bench; } > build/bench/build.log 2>&1 || \
	  { cat build/bench/build.log; exit 1; }
	@build/bench/bench/burnkit_bench 2> build/bench/report.txt || \
	  { echo "make bench: not every benchmark ran through; the report is in build/bench/report.txt" >&2; exit 1; }

# The fuzz targets need clang's libFuzzer; their build is apart from the g++ one.
fuzz-build: setup
	CC=clang-14 CXX=clang++-14 cmake -S . -B build/fuzz -DCMAKE_BUILD_TYPE=Fuzz -DBURNKIT_FUZZ=ON
	cmake --build build/fuzz -j $(JOBS)

fuzz: fuzz-build
	fuzz/run_all.sh build/fuzz $(FUZZ_SECONDS)
