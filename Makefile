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

# Every source is compiled again for aarch64 (tools/cross_compile.py). The library headers of the
# build's packages are the same for every architecture, except the interpreter's configuration
# header: the arm64 package's copy is unpacked into the build tree rather than installed, since
# installing arm64 packages beside the amd64 ones pulls in (and upgrades) much of the system.
CROSS_TRIPLET := aarch64-linux-gnu
CROSS_DEBS    := g++-aarch64-linux-gnu
CROSS_HEADERS := $(BUILD)/$(CROSS_TRIPLET)-headers
CROSS_DOWNLOAD := apt-get -o APT::Sandbox::User=root download
CROSS_PYTHON_DEB = libpython$(shell $(PYTHON) -c 'import sysconfig; print(sysconfig.get_python_version())')-dev:arm64

.PHONY: all deps test-deps bench-deps cross-deps build demo test cross-check bench clean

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

cross-deps: deps
	$(call install_missing,$(CROSS_DEBS))

$(CROSS_HEADERS):
	dpkg --print-foreign-architectures | grep -qx arm64 || dpkg --add-architecture arm64
	rm -rf $@.download && mkdir -p $@.download
	cd $@.download && { $(CROSS_DOWNLOAD) $(CROSS_PYTHON_DEB) 2>/dev/null \
	  || { apt-get update && $(CROSS_DOWNLOAD) $(CROSS_PYTHON_DEB); }; }
	dpkg-deb --fsys-tarfile $@.download/*.deb | tar -x -C $@.download ./usr/include/$(CROSS_TRIPLET)
	mv $@.download/usr/include $@ && rm -rf $@.download

build: deps
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=Release
	cmake --build $(BUILD) -j $(JOBS)

demo: test-deps build
	mkdir -p $(OUT)
	PYTHONPATH=$(CURDIR)/$(BUILD)/python $(PYTHON) examples/demo.py $(OUT)

# Every source must compile, warning-free, for aarch64 too: x86-only code needs an architecture
# check and a portable fallback.
cross-check: cross-deps build $(CROSS_HEADERS)
	$(PYTHON) tools/cross_compile.py $(BUILD) --triplet $(CROSS_TRIPLET) --include $(CROSS_HEADERS) \
	  -j $(JOBS)

# The release build runs every suite; a second build runs the C++ suites under AddressSanitizer
# and UndefinedBehaviorSanitizer.
test: test-deps build cross-check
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
