# The two everyday commands are `make run` and `make test`; each installs what is
# missing first (scripts/install-deps).
JOBS := $(shell nproc)
MAKEFLAGS += --no-print-directory
PREFIX ?= /usr/local

.PHONY: deps build run test-configure test-build test lint install uninstall package package-check bench fuzz format clean

deps:
	@scripts/install-deps

build: deps
	@cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo -DLCDPANEL_TESTS=OFF >/dev/null
	@cmake --build build --parallel $(JOBS)

run: build
	./build/lcdpanel

# The build that the tests and the lint share: Debug, with the sanitizers.
test-configure: deps
	@cmake -S . -B build-test -DCMAKE_BUILD_TYPE=Debug -DLCDPANEL_SANITIZE=ON >/dev/null

test-build: test-configure
	@cmake --build build-test --parallel $(JOBS)

test: test-build
	ctest --test-dir build-test --output-on-failure --timeout 300

# clang-format and clang-tidy (.clang-format, .clang-tidy) over the sources;
# any finding fails. clang-tidy reads the test build's compile commands and
# needs only the headers generated from our sources, not a build.
# LINT_BASE=REV tidies only the sources changed since REV and those that
# include a changed header: make lint LINT_BASE=main
lint: test-configure
	@cmake --build build-test --target lcdpanel_generated_headers
	scripts/lint build-test $(LINT_BASE)

# Installs what `make build` built under PREFIX; DESTDIR stages it elsewhere.
install: build
	DESTDIR="$(DESTDIR)" cmake --install build --prefix "$(PREFIX)"

# Removes what the last `make install` installed, by the list of files it left
# in build/install_manifest.txt.
uninstall:
	DESTDIR="$(DESTDIR)" cmake --build build --target uninstall

# A .deb in build-package/, compiled with Debian's hardening flags.
package: deps
	@export DEB_BUILD_MAINT_OPTIONS=hardening=+all; \
	cmake -S . -B build-package -DCMAKE_BUILD_TYPE=None -DCMAKE_INSTALL_PREFIX=/usr \
		-DLCDPANEL_TESTS=OFF \
		-DCMAKE_CXX_FLAGS="$$(dpkg-buildflags --get CXXFLAGS) $$(dpkg-buildflags --get CPPFLAGS)" \
		-DCMAKE_EXE_LINKER_FLAGS="$$(dpkg-buildflags --get LDFLAGS)" >/dev/null
	@cmake --build build-package --parallel $(JOBS)
	@rm -f build-package/*.deb
	cd build-package && cpack

# Checks the package and the installed files; installs the package with dpkg
# and removes it again (root, or sudo).
package-check: package
	scripts/package-check build-package

bench: deps
	@cmake -S . -B build-bench -DCMAKE_BUILD_TYPE=Release -DLCDPANEL_TESTS=OFF -DLCDPANEL_BENCH=ON >/dev/null
	@cmake --build build-bench --parallel $(JOBS)
	./build-bench/bench/lcdpanel_bench

# Feeds the emulated display and every reader of outside input arbitrary bytes
# for a minute, starting from the seed corpus; new inputs that libFuzzer finds
# stay in build-fuzz/corpus, and an input that breaks an invariant is saved in
# build-fuzz/ (add it to fuzz/corpus with its fix) and fails the run.
fuzz: deps
	@cmake -S . -B build-fuzz -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_COMPILER=clang++ \
		-DLCDPANEL_TESTS=OFF -DLCDPANEL_FUZZ=ON >/dev/null
	@cmake --build build-fuzz --parallel $(JOBS) --target lcdpanel_fuzz
	@mkdir -p build-fuzz/corpus
	./build-fuzz/fuzz/lcdpanel_fuzz -max_total_time=60 -artifact_prefix=build-fuzz/ \
		build-fuzz/corpus fuzz/corpus

format:
	@git ls-files '*.cpp' '*.h' | xargs clang-format -i

clean:
	rm -rf build build-test build-bench build-fuzz build-package
