# Entry points: `make test` installs what is missing, configures, builds and runs the tests;
# `make asan` / `make tsan` do the same under a sanitizer; `make bench` runs the benchmarks;
# `make demo` runs the console dialer against the lab operator.
PRESET ?= default
WERROR ?= $(if $(CI),ON,OFF)

.PHONY: deps configure build test asan tsan bench demo format clean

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
	scripts/run-benchmarks build/$(PRESET)

demo: build
	scripts/demo build/$(PRESET)

format:
	git ls-files '*.cpp' '*.h' | xargs clang-format -i

clean:
	rm -rf build
