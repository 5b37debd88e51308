# Korvel Vantrell: the two commands of the Quick start, plus bench and install.
# Every target installs the Debian packages it needs when they are missing.

BUILD   ?= build
JOBS    ?= 2
PACKAGES := cmake make g++ pkg-config binutils \
            libgtest-dev libgmock-dev libbenchmark-dev \
            libcairo2-dev libx11-dev libxtst-dev libstb-dev libsndfile1-dev \
            xvfb xauth locales

SUDO := $(shell [ "$$(id -u)" = 0 ] || echo sudo)

.PHONY: all deps build test demo bench install screenshot clean

all: build

deps:
	@missing=""; for p in $(PACKAGES); do \
	  dpkg-query -W -f='$${Status}' $$p 2>/dev/null | grep -q "install ok installed" || missing="$$missing $$p"; \
	done; \
	if [ -n "$$missing" ]; then \
	  echo "Installing:$$missing"; \
	  $(SUDO) apt-get update && \
	  DEBIAN_FRONTEND=noninteractive $(SUDO) apt-get install -y --no-install-recommends $$missing; \
	fi

$(BUILD)/CMakeCache.txt: | deps
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=Release

build: deps $(BUILD)/CMakeCache.txt
	cmake --build $(BUILD) -j$(JOBS)

test: build
	cd $(BUILD) && ctest --output-on-failure -j$(JOBS)

# Renders the built-in demo phrase through the plug-in: korvel-demo.wav and korvel-demo.png here.
demo: build
	$(BUILD)/korvel-render

# One table: whole plug-in CPU share, activation, a knob sweep, the multiply-add floor and
# peak memory, each the median of BENCH_RUNS runs. The micro-benchmarks (dk_bench,
# drum_bench, engine_bench) are built too and can be run by hand.
BENCH_RUNS ?= 5
bench: build
	cmake --build $(BUILD) -j$(JOBS) --target benches
	$(BUILD)/perf_table_bench $(BENCH_RUNS)

# The editor at its default size with the default parameters, shown on a private Xvfb.
screenshot: build
	tools/screenshot/with_xvfb.sh $(BUILD)/korvel-screenshot assets/editor-screenshot.png

install: build
	mkdir -p $(HOME)/.clap
	cp $(BUILD)/korvel-vantrell.clap $(HOME)/.clap/
	@echo "Installed $(HOME)/.clap/korvel-vantrell.clap"

clean:
	rm -rf $(BUILD)
