# Entry points: `make test` installs what is missing, configures, builds and runs the tests;
# `make asan` / `make tsan` do the same under a sanitizer; `make bench` runs the benchmarks;
# `make demo` runs the console dialer against the lab operator; `make fuzz` builds the libFuzzer
# targets with clang and runs each for FUZZ_SECONDS from its seed corpus.
PRESET ?= default
WERROR ?= $(if $(CI),ON,OFF)

FUZZ_SECONDS ?= 20
FUZZERS = $(patsubst fuzz/%_fuzz.cpp,%,$(wildcard fuzz/*_fuzz.cpp))

.PHONY: deps configure build test asan tsan bench demo fuzz format clean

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

bench: build
	scripts/install-deps bench
	scripts/run-benchmarks build/$(PRESET)

demo: build
	scripts/demo build/$(PRESET)

# New inputs go to build/fuzz/corpus/<name>, findings to build/fuzz/findings/; the checked-in
# seeds under fuzz/corpus are only read. Every target runs; the exit status tells if any failed.
fuzz: deps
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
