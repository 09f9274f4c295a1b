# Entry points: `make test` installs what is missing, configures, builds and runs the tests;
# `make asan` / `make tsan` do the same under a sanitizer; `make bench` runs the benchmarks;
# `make test-environments` runs the tests on the desktops developers have (a session bus, an X
# display, PulseAudio, German and Arabic, UTC+14, umask 077, a read-only home) and `make
# stress` the end-to-end and window tests on a loaded and on a two-core machine (both on the
# PRESET's build);
# `make demo` runs the dialer against the lab operator (the window when a display is present);
# `make fuzz` builds the libFuzzer targets with clang (and bcg729 from its Debian source package
# with the same instrumentation) and runs each for FUZZ_SECONDS from its seed corpus;
# `make install` installs into PREFIX; `make screenshot` renders the main window (idle and in a
# call) and each dialog into docs/; `make package` builds the Debian packages into
# build/package/ and `make package-test` builds and checks them (both install the packaging
# tools first).
PRESET ?= default
WERROR ?= $(if $(CI),ON,OFF)

FUZZ_SECONDS ?= 20
PREFIX ?= /usr/local
# The packages' build skips the tests, which `make test` runs; PACKAGE_OPTIONS= runs them too.
PACKAGE_OPTIONS ?= nocheck
FUZZERS = $(patsubst fuzz/%_fuzz.cpp,%,$(wildcard fuzz/*_fuzz.cpp))

.PHONY: deps configure build test asan tsan bench demo fuzz format clean install screenshot \
        package-deps package package-test test-environments stress

deps:
	scripts/install-deps

configure: deps
	cmake --preset $(PRESET) -DCORVANE_WERROR=$(WERROR)

build: configure
	cmake --build --preset $(PRESET)

test: build
	ctest --preset $(PRESET)

asan:
	$(MAKE) test PRESET=asan

tsan:
	$(MAKE) test PRESET=tsan

test-environments: build
	scripts/test-environments --preset $(PRESET)

stress: build
	scripts/stress-tests --preset $(PRESET)

bench: build
	scripts/install-deps bench
	scripts/run-benchmarks build/$(PRESET)

demo: build
	scripts/demo build/$(PRESET)

install: build
	cmake --install build/$(PRESET) --prefix $(PREFIX)

screenshot: build
	mkdir -p docs
	rm -rf build/$(PRESET)/tests/ui/screenshots
	build/$(PRESET)/tests/ui/window_screenshots
	cp build/$(PRESET)/tests/ui/screenshots/*.png docs/

package-deps: deps
	scripts/install-packaging-deps

package: package-deps
	DEB_BUILD_OPTIONS="$(PACKAGE_OPTIONS) parallel=$$(nproc)" scripts/build-packages

package-test: package-deps
	DEB_BUILD_OPTIONS="$(PACKAGE_OPTIONS) parallel=$$(nproc)" scripts/package-test

# New inputs go to build/fuzz/corpus/<name>, findings to build/fuzz/findings/; the checked-in
# seeds under fuzz/corpus are only read. Every target runs; the exit status tells if any failed.
fuzz: deps
	scripts/fetch-bcg729-source build/fuzz-sources/bcg729
	cmake --preset fuzz -DCORVANE_WERROR=$(WERROR)
	cmake --build --preset fuzz
	@failed=""; \
	for name in $(FUZZERS); do \
	  mkdir -p build/fuzz/corpus/$$name build/fuzz/findings; \
	  build/fuzz/fuzz/fuzz_$$name -max_total_time=$(FUZZ_SECONDS) -timeout=10 \
	    -artifact_prefix=build/fuzz/findings/$$name- build/fuzz/corpus/$$name fuzz/corpus/$$name \
	    || failed="$$failed $$name"; \
	done; \
	if [ -n "$$failed" ]; then echo "fuzz targets with findings:$$failed"; exit 1; fi

format:
	git ls-files '*.cpp' '*.h' | xargs clang-format -i

clean:
	rm -rf build
