# The two commands a newcomer needs: `make run` and `make test`.
# Each installs the Debian/Ubuntu packages it is missing, configures and builds.

JOBS      ?= $(shell nproc)
BUILD     := build
RELEASE   := build-release
ASAN      := build-asan
FUZZBUILD := build-fuzz
PREFIX    ?= /usr/local
CMAKE_ARGS ?=

# What building and running the window needs (`make run`, `make install`).
RUN_PACKAGES := cmake make g++ zlib1g-dev qt6-base-dev qt6-qpa-plugins
# What CPack needs besides, for `make package`: dpkg-shlibdeps and file.
PACKAGE_PACKAGES := dpkg-dev file
# The rest of what `make test` uses: the test and benchmark libraries, the real
# window's X server and tools, the fuzzer's compiler, the package's checkers.
TEST_PACKAGES := libgtest-dev libgmock-dev libbenchmark-dev xvfb xauth xdotool x11-utils \
                 imagemagick clang libclang-rt-14-dev locales \
                 desktop-file-utils appstream lintian man-db clang-format
# What `make pictures` needs besides the programs: a private X server and its tools.
PICTURE_PACKAGES := xvfb xauth xdotool imagemagick

# The one configuration of $(BUILD), whichever target makes it.
CONFIGURE = cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo $(CMAKE_ARGS)

SUDO := $(shell [ "$$(id -u)" -eq 0 ] || echo sudo)

# $(call apt_install,PACKAGES): installs those not yet installed, showing apt's
# own progress, through sudo unless run as root.
define apt_install
	@missing=$$(for p in $(1); do \
	    dpkg-query -W -f='$${Status}\n' $$p 2>/dev/null | grep -q 'install ok installed' || echo $$p; \
	done); \
	if [ -n "$$missing" ]; then \
	    echo "Installing the missing packages:" $$missing; \
	    if [ -n "$(SUDO)" ] && ! command -v sudo >/dev/null; then \
	        echo "sudo is not installed; as root, run: apt-get install" $$missing >&2; exit 1; \
	    fi; \
	    $(SUDO) apt-get update && \
	    $(SUDO) env DEBIAN_FRONTEND=noninteractive apt-get install -y $$missing; \
	fi
endef

.PHONY: run test deps deps-run build

run: build
	cd examples && ../$(BUILD)/bin/raytracing

deps-run:
	$(call apt_install,$(RUN_PACKAGES))

deps: deps-run
	$(call apt_install,$(PACKAGE_PACKAGES) $(TEST_PACKAGES))

# Only the two programs: the tests and benchmarks are built by `make test`.
build: deps-run
	$(CONFIGURE)
	cmake --build $(BUILD) -j $(JOBS) --target raytracing raytracing-render

# Each step stops `make test` at its first failure; the last line is the verdict.
test: deps
	$(CONFIGURE)
	cmake --build $(BUILD) -j $(JOBS)
	cd $(BUILD) && ctest --output-on-failure -j $(JOBS) --output-log ctest.log
	cmake -S . -B $(ASAN) -DCMAKE_BUILD_TYPE=Debug -DRAYTRACING_SANITIZE=ON \
	    -DRAYTRACING_BUILD_BENCH=OFF $(CMAKE_ARGS)
	cmake --build $(ASAN) -j $(JOBS)
	cd $(ASAN) && LSAN_OPTIONS=suppressions=$(CURDIR)/tests/lsan.supp \
	    ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
	    ctest --output-on-failure -j $(JOBS) -LE heavy --output-log ctest.log
	@# The fuzzer runs on one core: the package is built and checked beside it,
	@# niced so as to leave the fuzzer its core; the fuzz stage's output follows.
	@mkdir -p $(FUZZBUILD); echo "The fuzz stage runs beside the package's; its output follows the package's."; \
	$(MAKE) --no-print-directory fuzz FUZZ_SECONDS=30 >$(FUZZ_STAGE_LOG) 2>&1 & fuzz=$$!; \
	nice -n 10 $(MAKE) --no-print-directory package-check; packaged=$$?; \
	wait $$fuzz; fuzzed=$$?; \
	echo "The fuzz stage's output, kept in $(FUZZ_STAGE_LOG):"; cat $(FUZZ_STAGE_LOG); \
	[ $$fuzzed -eq 0 ] || echo "make test: the fuzz stage failed (above)" >&2; \
	[ $$packaged -eq 0 ] || echo "make test: building or checking the package failed" >&2; \
	[ $$fuzzed -eq 0 ] && [ $$packaged -eq 0 ]
	@.ci/test_summary.sh $(BUILD) $(ASAN) $(FUZZBUILD)/fuzz.log

# Further targets.
.PHONY: bench fuzz release install package package-check pictures icons clean

bench: deps
	$(CONFIGURE)
	cmake --build $(BUILD) -j $(JOBS)
	$(BUILD)/bin/raytracing-bench-counts
	$(BUILD)/bin/raytracing-bench
	$(BUILD)/bin/raytracing-bench-render
	$(BUILD)/bin/raytracing-bench-scale
	@[ ! -x $(BUILD)/bin/raytracing-bench-window ] || $(BUILD)/bin/raytracing-bench-window

FUZZ_SECONDS ?= 300
FUZZ_STAGE_LOG := $(FUZZBUILD)/fuzz-stage.log
fuzz: deps
	cmake -S fuzz -B $(FUZZBUILD) -DCMAKE_CXX_COMPILER=clang++
	cmake --build $(FUZZBUILD) -j $(JOBS)
	@# New inputs go to the first corpus directory, the build's, so the seeds stay as checked in.
	mkdir -p $(FUZZBUILD)/corpus
	@echo "Fuzzing the scene readers for $(FUZZ_SECONDS) s; the log goes to $(FUZZBUILD)/fuzz.log"
	@$(FUZZBUILD)/scene_reader_fuzz -max_total_time=$(FUZZ_SECONDS) -timeout=10 \
	    -rss_limit_mb=2048 -print_final_stats=1 -artifact_prefix=$(FUZZBUILD)/ \
	    $(FUZZBUILD)/corpus fuzz/corpus >$(FUZZBUILD)/fuzz.log 2>&1 || { \
	    tail -n 40 $(FUZZBUILD)/fuzz.log; \
	    echo "The fuzz run failed: the whole log is $(FUZZBUILD)/fuzz.log," \
	        "the input that failed is in $(FUZZBUILD)/" >&2; \
	    exit 1; }
	@sed -n 's/^stat::number_of_executed_units: */fuzz run: executions: /p' $(FUZZBUILD)/fuzz.log

# The optimised build that `make install` and `make package` ship, with the
# hardening Debian builds its packages with; the tests run on $(BUILD).
RELEASE_ARGS := -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF \
    -DCMAKE_SKIP_INSTALL_ALL_DEPENDENCY=ON \
    "-DCMAKE_CXX_FLAGS=-fstack-protector-strong -D_FORTIFY_SOURCE=2" \
    "-DCMAKE_EXE_LINKER_FLAGS=-Wl,-z,relro -Wl,-z,now"
release: deps-run
	cmake -S . -B $(RELEASE) $(RELEASE_ARGS) $(CMAKE_ARGS)
	cmake --build $(RELEASE) -j $(JOBS) --target raytracing raytracing-render

# sudo only where the prefix (or, before it exists, its nearest existing
# parent) is not writable; the list of installed files stays the user's.
install: release
	@target="$(DESTDIR)$(PREFIX)"; while [ ! -e "$$target" ]; do target=$$(dirname "$$target"); done; \
	if [ -w "$$target" ]; then \
	    cmake --install $(RELEASE) --prefix "$(PREFIX)" --strip; \
	elif ! command -v sudo >/dev/null; then \
	    echo "$$target is not writable and sudo is not installed: choose a PREFIX of yours" >&2; \
	    exit 1; \
	else \
	    echo "$$target is not writable: installing through sudo"; \
	    sudo cmake --install $(RELEASE) --prefix "$(PREFIX)" --strip && \
	    sudo chown "$$(id -u):$$(id -g)" $(RELEASE)/install_manifest.txt; \
	fi

package: release
	$(call apt_install,$(PACKAGE_PACKAGES))
	rm -f $(RELEASE)/raytracing_*.deb
	cd $(RELEASE) && cpack -G DEB
	@echo "The package: $$(ls $(RELEASE)/raytracing_*.deb)"

package-check: package
	$(call apt_install,$(TEST_PACKAGES))
	packaging/check_package.sh $(RELEASE)/raytracing_*.deb

# The README's pictures: each example rendered, and the window after Render.
pictures: build
	$(call apt_install,$(PICTURE_PACKAGES))
	docs/make_pictures.sh $(BUILD)/bin

icons:
	$(call apt_install,librsvg2-bin)
	packaging/make_icons.sh

clean:
	rm -rf $(BUILD) $(RELEASE) $(ASAN) $(FUZZBUILD)
