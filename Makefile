# The two everyday commands are `make run` and `make test`; each installs what is
# missing first (scripts/install-deps).
JOBS := $(shell nproc)
MAKEFLAGS += --no-print-directory

.PHONY: deps build run test bench format clean

deps:
	@scripts/install-deps

build: deps
	@cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo -DLCDPANEL_TESTS=OFF >/dev/null
	@cmake --build build --parallel $(JOBS)

run: build
	./build/lcdpanel

test: deps
	@cmake -S . -B build-test -DCMAKE_BUILD_TYPE=Debug -DLCDPANEL_SANITIZE=ON >/dev/null
	@cmake --build build-test --parallel $(JOBS)
	ctest --test-dir build-test --output-on-failure --timeout 300

bench: deps
	@cmake -S . -B build-bench -DCMAKE_BUILD_TYPE=Release -DLCDPANEL_TESTS=OFF -DLCDPANEL_BENCH=ON >/dev/null
	@cmake --build build-bench --parallel $(JOBS)
	./build-bench/bench/lcdpanel_bench

format:
	@git ls-files '*.cpp' '*.h' | xargs clang-format -i

clean:
	rm -rf build build-test build-bench
