# The two set-up commands of the README: `make demo` and `make test`. Both install the Debian
# packages they need when any is missing, configure and build.
PYTHON  := /usr/bin/python3
BUILD   := build
JOBS    := $(shell nproc)
OUT     := out

BUILD_DEBS := cmake make g++ pkg-config python3-dev libtbb-dev libcairo2-dev libharfbuzz-dev \
              zlib1g-dev libgtest-dev liblcms2-dev
TEST_DEBS  := python3-pytest python3-numpy python3-pil python3-fonttools qpdf poppler-utils mupdf-tools ghostscript \
              librsvg2-bin pngcheck
BENCH_DEBS := libbenchmark-dev python3-matplotlib python3-scipy python3-contourpy fonts-noto-core

.PHONY: all deps test-deps bench-deps build demo test bench clean

all: build

# Installs only what is missing, so repeated runs do not touch the network.
define install_missing
	@missing=$$(for p in $(1); do dpkg-query -W -f='$${Status}\n' $$p 2>/dev/null \
	  | grep -q 'install ok installed' || echo $$p; done); \
	if [ -n "$$missing" ]; then \
	  echo "installing:" $$missing; \
	  apt-get update && DEBIAN_FRONTEND=noninteractive apt-get install -y $$missing; \
	fi
endef

deps:
	$(call install_missing,$(BUILD_DEBS))

test-deps: deps
	$(call install_missing,$(TEST_DEBS))

bench-deps: test-deps
	$(call install_missing,$(BENCH_DEBS))

build: deps
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=Release
	cmake --build $(BUILD) -j $(JOBS)

demo: test-deps build
	mkdir -p $(OUT)
	PYTHONPATH=$(CURDIR)/$(BUILD)/python $(PYTHON) examples/demo.py $(OUT)

# The release build runs every suite; a second build runs the C++ suites under AddressSanitizer
# and UndefinedBehaviorSanitizer.
test: test-deps build
	ctest --test-dir $(BUILD) --output-on-failure -j $(JOBS)
	cmake -S . -B $(BUILD)-sanitize -DCMAKE_BUILD_TYPE=Debug -DTARNWICK_SANITIZE=ON
	cmake --build $(BUILD)-sanitize -j $(JOBS) --target tarnwick_unit_tests
	UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1 \
	  ctest --test-dir $(BUILD)-sanitize -R '^cpp[.]' --output-on-failure -j $(JOBS)

bench: bench-deps
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=Release -DTARNWICK_BUILD_BENCH=ON
	cmake --build $(BUILD) -j $(JOBS)
	$(PYTHON) bench/run.py $(BUILD) $(FILTER)

clean:
	rm -rf $(BUILD) $(BUILD)-sanitize $(OUT)
