# The two commands a newcomer needs: `make run` and `make test`.
# Each installs what is missing (Debian/Ubuntu), configures and builds.

JOBS      ?= $(shell nproc)
BUILD     := build
ASAN      := build-asan
FUZZBUILD := build-fuzz
PREFIX    ?= /usr/local
CMAKE_ARGS ?=

# Debian packages the build, the tests and the tools need.
PACKAGES := cmake make g++ libgtest-dev libgmock-dev libbenchmark-dev zlib1g-dev \
            qt6-base-dev xvfb xauth xdotool x11-utils imagemagick clang libclang-rt-14-dev locales

SUDO := $(shell [ "$$(id -u)" -eq 0 ] || echo sudo)

.PHONY: run test deps build

run: build
	cd examples && ../$(BUILD)/bin/raytracing

test: deps
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo $(CMAKE_ARGS)
	cmake --build $(BUILD) -j $(JOBS)
	cd $(BUILD) && ctest --output-on-failure -j $(JOBS)
	cmake -S . -B $(ASAN) -DCMAKE_BUILD_TYPE=Debug -DRAYTRACING_SANITIZE=ON $(CMAKE_ARGS)
	cmake --build $(ASAN) -j $(JOBS)
	cd $(ASAN) && LSAN_OPTIONS=suppressions=$(CURDIR)/tests/lsan.supp \
	    ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
	    ctest --output-on-failure -j $(JOBS) -LE heavy
	$(MAKE) fuzz FUZZ_SECONDS=30

deps:
	@missing=$$(for p in $(PACKAGES); do \
	    dpkg-query -W -f='$${Status}\n' $$p 2>/dev/null | grep -q 'install ok installed' || echo $$p; \
	done); \
	if [ -n "$$missing" ]; then \
	    echo "Installing:" $$missing; \
	    $(SUDO) apt-get update -qq && \
	    DEBIAN_FRONTEND=noninteractive $(SUDO) apt-get install -y -qq $$missing; \
	fi

build: deps
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo $(CMAKE_ARGS)
	cmake --build $(BUILD) -j $(JOBS)

# Further targets.
.PHONY: bench fuzz install clean

bench: build
	$(BUILD)/bin/raytracing-bench-counts
	$(BUILD)/bin/raytracing-bench
	$(BUILD)/bin/raytracing-bench-render
	$(BUILD)/bin/raytracing-bench-scale

FUZZ_SECONDS ?= 300
fuzz: deps
	cmake -S fuzz -B $(FUZZBUILD) -DCMAKE_CXX_COMPILER=clang++
	cmake --build $(FUZZBUILD) -j $(JOBS)
	@# New inputs go to the first corpus directory, the build's, so the seeds stay as checked in.
	mkdir -p $(FUZZBUILD)/corpus
	$(FUZZBUILD)/scene_reader_fuzz -max_total_time=$(FUZZ_SECONDS) -timeout=10 \
	    -rss_limit_mb=2048 -print_final_stats=1 -artifact_prefix=$(FUZZBUILD)/ \
	    $(FUZZBUILD)/corpus fuzz/corpus

install: build
	$(SUDO) cmake --install $(BUILD) --prefix $(PREFIX)

clean:
	rm -rf $(BUILD) $(ASAN) $(FUZZBUILD)
