# The two commands: `make run` and `make test`.
JOBS ?= $(shell nproc)

.PHONY: run test setup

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
