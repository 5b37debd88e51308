# Korvel Vantrell: the two commands of the Quick start, plus bench and install.
# Every target installs the Debian packages it needs when they are missing.

BUILD   ?= build
JOBS    ?= 2
# What the plug-ins and korvel-render need; the demo, build and install targets ask for no more.
DEMO_PACKAGES := cmake make g++ pkg-config libcairo2-dev libx11-dev libstb-dev libsndfile1-dev lv2-dev
# What the tests, benchmarks and fuzz targets add: the test libraries, nm, Xvfb with XTest for
# the editor's tests, a German locale, clang with its sanitizer and libFuzzer runtimes, and for
# the LV2 bundle's tests lilv's lv2apply and the Turtle checker lv2_validate runs (sordi).
TEST_PACKAGES := binutils libgtest-dev libgmock-dev libbenchmark-dev \
                 libxtst-dev xvfb xauth locales \
                 clang libclang-rt-14-dev \
                 lilv-utils sordi
PACKAGES := $(DEMO_PACKAGES) $(TEST_PACKAGES)

SUDO := $(shell [ "$$(id -u)" = 0 ] || echo sudo)

.PHONY: all deps deps-demo configure-tests build test demo bench install screenshot clean converged-reference

all: build

# Installs those of the packages given that are missing.
define install_missing
	@missing=""; for p in $(1); do \
	  dpkg-query -W -f='$${Status}' $$p 2>/dev/null | grep -q "install ok installed" || missing="$$missing $$p"; \
	done; \
	if [ -n "$$missing" ]; then \
	  echo "Installing:$$missing"; \
	  $(SUDO) apt-get update && \
	  DEBIAN_FRONTEND=noninteractive $(SUDO) apt-get install -y --no-install-recommends $$missing; \
	fi
endef

deps-demo:
	$(call install_missing,$(DEMO_PACKAGES))

deps:
	$(call install_missing,$(PACKAGES))

# A first configuration leaves the tests out; configure-tests turns them on in the same
# directory, where they stay on.
$(BUILD)/CMakeCache.txt: | deps-demo
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=Release

configure-tests: deps
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=Release -DKORVEL_TESTS=ON

build: deps-demo $(BUILD)/CMakeCache.txt
	cmake --build $(BUILD) -j$(JOBS)

# Every test program as built, the fuzz targets built with clang as make fuzz builds them and
# run once over their corpora, then the sanitizer builds.
test: configure-tests
	cmake --build $(BUILD) -j$(JOBS)
	tools/layers/check_layers.sh
	cd $(BUILD) && ctest --output-on-failure -j$(JOBS)
	$(MAKE) fuzz FUZZ_RUNS=0
	$(MAKE) sanitize

# Renders the built-in demo phrase through the plug-in: korvel-demo.wav and korvel-demo.png
# here. Only the plug-in and the renderer are built.
demo: deps-demo $(BUILD)/CMakeCache.txt
	cmake --build $(BUILD) -j$(JOBS) --target korvel_clap korvel-render
	$(BUILD)/korvel-render

# One table: whole plug-in CPU share, activation, a knob sweep, the multiply-add floor and
# peak memory, each the median of BENCH_RUNS runs. The micro-benchmarks (dk_bench,
# drum_bench, engine_bench) are built too and can be run by hand.
BENCH_RUNS ?= 5
bench: configure-tests
	cmake --build $(BUILD) -j$(JOBS) --target korvel_clap korvel_lv2_dsp benches
	$(BUILD)/perf_table_bench $(BENCH_RUNS)

# The editor at its default size with the default parameters, shown on a private Xvfb.
screenshot: deps build
	tools/screenshot/with_xvfb.sh $(BUILD)/korvel-screenshot assets/editor-screenshot.png

# The converged references of the precision test (tests/perf): the reference passages solved
# with the Newton tolerance 1000 times tighter, in a build directory of its own.
CONVERGED_BUILD ?= build-converged
converged-reference: deps
	cmake -S . -B $(CONVERGED_BUILD) -DCMAKE_BUILD_TYPE=Release -DKORVEL_TESTS=ON -DKORVEL_NEWTON_TOLERANCE_SCALE=1e-3
	cmake --build $(CONVERGED_BUILD) -j$(JOBS) --target tests_perf
	KORVEL_WRITE_CONVERGED=1 $(CONVERGED_BUILD)/tests_perf

# The factory presets go read-only into a folder beside the .clap, where it finds them. Install
# replaces its own files there by name and deletes nothing; it will not write through a link,
# which would lead into someone else's folder. The LV2 bundle goes into ~/.lv2 the same way:
# its own files replaced by name, nothing else touched.
PRESET_FOLDER := korvel-vantrell-presets
LV2_BUNDLE    := korvel-vantrell.lv2
install: deps-demo $(BUILD)/CMakeCache.txt
	cmake --build $(BUILD) -j$(JOBS) --target korvel_clap korvel_lv2_dsp korvel_lv2_ui
	@for d in "$(HOME)/.clap/$(PRESET_FOLDER)" "$(HOME)/.lv2/$(LV2_BUNDLE)"; do \
	  if [ -L "$$d" ]; then echo "$$d is a link: not installing through it" >&2; exit 1; fi; done
	mkdir -p $(HOME)/.clap
	cp $(BUILD)/korvel-vantrell.clap $(HOME)/.clap/
	install -d $(HOME)/.clap/$(PRESET_FOLDER)
	install -m 0444 $(BUILD)/$(PRESET_FOLDER)/*.kvpreset $(HOME)/.clap/$(PRESET_FOLDER)/
	install -d $(HOME)/.lv2/$(LV2_BUNDLE)
	install -m 0644 $(BUILD)/lv2/$(LV2_BUNDLE)/*.ttl $(HOME)/.lv2/$(LV2_BUNDLE)/
	install -m 0755 $(BUILD)/lv2/$(LV2_BUNDLE)/*.so $(HOME)/.lv2/$(LV2_BUNDLE)/
	@echo "Installed $(HOME)/.clap/korvel-vantrell.clap and its presets in $(HOME)/.clap/$(PRESET_FOLDER)"
	@echo "Installed the LV2 bundle $(HOME)/.lv2/$(LV2_BUNDLE)"

clean:
	rm -rf $(BUILD)

# ---- Reliability: sanitizer builds (run by `make test`) and `make fuzz` ----
ASAN_BUILD   ?= build-asan
TSAN_BUILD   ?= build-tsan
FUZZ_BUILD   ?= build-fuzz
FUZZ_SECONDS ?= 60
FUZZERS      := $(basename $(notdir $(wildcard fuzz/*_fuzz.cpp)))
# Not run under the sanitizers: the render tool's tests and the reference renders, which
# go through the same plug-in code as the plugin and reliability tests at a much higher cost,
# and the lv2apply comparison, whose host program cannot load a library built with them.
ASAN_SKIP    ?= ^(tools|perf|lv2_apply)$$

.PHONY: sanitize fuzz

# Every test program under AddressSanitizer and UndefinedBehaviorSanitizer, then the
# thread test under ThreadSanitizer, each in a build directory of its own.
sanitize: deps
	cmake -S . -B $(ASAN_BUILD) -DCMAKE_BUILD_TYPE=Release -DKORVEL_TESTS=ON -DKORVEL_SANITIZE=address,undefined
	cmake --build $(ASAN_BUILD) -j$(JOBS) --target korvel_tests
	cd $(ASAN_BUILD) && ctest --output-on-failure -j$(JOBS) -E '$(ASAN_SKIP)'
	cmake -S . -B $(TSAN_BUILD) -DCMAKE_BUILD_TYPE=Release -DKORVEL_TESTS=ON -DKORVEL_SANITIZE=thread
	cmake --build $(TSAN_BUILD) -j$(JOBS) --target tests_reliability
	cd $(TSAN_BUILD) && ctest --output-on-failure -R reliability_tsan

# Each libFuzzer target for FUZZ_SECONDS (or FUZZ_RUNS inputs, when given; FUZZ_RUNS=0 runs
# the corpus once and nothing more) on its corpus in fuzz/corpus/<target>; new inputs it finds
# are added there. One line per target: inputs, inputs per second, coverage, new corpus
# entries. Any crash, leak, hang (an input slower than FUZZ_TIMEOUT seconds) or broken
# property fails the run; its input and the target's log land in the build directory.
# FUZZ_NICE lowers the targets' priority on a shared machine. Inputs that run faster are
# mutated more often: the process target's longest inputs add coverage but cost thirty times a
# short one, and would otherwise halve its rate.
FUZZ_RUNS    ?=
FUZZ_TIMEOUT ?= 10
FUZZ_NICE    ?= 0
FUZZ_FLAGS    = $(if $(FUZZ_RUNS),-runs=$(FUZZ_RUNS),-max_total_time=$(FUZZ_SECONDS)) -entropic_scale_per_exec_time=1
fuzz: deps
	cmake -S . -B $(FUZZ_BUILD) -DCMAKE_BUILD_TYPE=Release -DKORVEL_FUZZ=ON \
	  -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++
	cmake --build $(FUZZ_BUILD) -j$(JOBS) --target fuzzers
	@status=0; for f in $(FUZZERS); do \
	  nice -n $(FUZZ_NICE) fuzz/run.sh $(FUZZ_BUILD)/$$f fuzz/corpus/$$f $(FUZZ_BUILD)/$$f.log \
	    $(FUZZ_FLAGS) -timeout=$(FUZZ_TIMEOUT) -artifact_prefix=$(FUZZ_BUILD)/$$f- || status=1; \
	done; exit $$status
# ---- end of the reliability block ----
