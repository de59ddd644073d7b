# The two commands: `make run` and `make test`; `make fuzz` fuzzes every outside input for a while.
JOBS ?= $(shell nproc)
FUZZ_SECONDS ?= 60

.PHONY: run test setup fuzz fuzz-build

setup:
	@scripts/setup

run: setup
	cmake -S . -B build/release -DCMAKE_BUILD_TYPE=RelWithDebInfo
	cmake --build build/release -j $(JOBS) --target burnkit-gui
	@if [ -z "$$DISPLAY$$WAYLAND_DISPLAY$$QT_QPA_PLATFORM" ]; then \
	  echo "make run: this program needs a display (set DISPLAY or WAYLAND_DISPLAY, or run it under Xvfb)." >&2; \
	  exit 1; \
	fi
	build/release/src/burnkit-gui

test: setup
	cmake -S . -B build/test -DCMAKE_BUILD_TYPE=Debug -DBURNKIT_SANITIZE=ON -DBURNKIT_WERROR=ON
	cmake --build build/test -j $(JOBS)
	cd build/test && ctest --output-on-failure -j $(JOBS)
	$(MAKE) --no-print-directory fuzz-build
	cd build/fuzz && ctest --output-on-failure -j $(JOBS)

# The fuzz targets need clang's libFuzzer; their build is apart from the g++ one.
fuzz-build: setup
	CC=clang-14 CXX=clang++-14 cmake -S . -B build/fuzz -DCMAKE_BUILD_TYPE=Fuzz -DBURNKIT_FUZZ=ON
	cmake --build build/fuzz -j $(JOBS)

fuzz: fuzz-build
	fuzz/run_all.sh build/fuzz $(FUZZ_SECONDS)
