# Front to CMake. `make test` and `make demo` install what they need first.
BUILD ?= build
JOBS ?= $(shell nproc)

DEBIAN_PACKAGES := cmake ninja-build g++ g++-mingw-w64-x86-64-posix nlohmann-json3-dev \
	libz-mingw-w64-dev zlib1g-dev googletest wine64 osslsigncode openssl dnsmasq-base \
	iproute2 python3 python3-pytest tinyproxy clang libclang-rt-14-dev wixl msitools

.PHONY: deps build build-host build-windows build-fuzz test test-host test-windows test-fuzz fuzz demo package bench clean

deps:
	@missing=$$(for p in $(DEBIAN_PACKAGES); do \
		dpkg-query -W -f='$${Status}\n' $$p 2>/dev/null | grep -q '^install ok installed$$' || echo $$p; \
	done); \
	if [ -n "$$missing" ]; then \
		echo "Installing:" $$missing; \
		apt-get update && DEBIAN_FRONTEND=noninteractive apt-get install -y $$missing; \
	fi

build: build-host build-windows

build-host: deps
	cmake --preset host -B $(BUILD)/host
	cmake --build $(BUILD)/host -j $(JOBS)

build-windows: deps
	cmake --preset windows -B $(BUILD)/windows
	cmake --build $(BUILD)/windows -j $(JOBS)

test: test-host test-windows test-fuzz

test-host: build-host
	ctest --test-dir $(BUILD)/host --output-on-failure -j $(JOBS)

test-windows: build-windows
	ctest --test-dir $(BUILD)/windows --output-on-failure -j $(JOBS)

# The libFuzzer programs: `make test` runs each once over its seeds; `make fuzz`
# runs each for FUZZ_SECONDS and keeps what it finds under $(BUILD)/fuzz.
FUZZ_SECONDS ?= 60

build-fuzz: deps
	cmake --preset fuzz -B $(BUILD)/fuzz
	cmake --build $(BUILD)/fuzz -j $(JOBS)

test-fuzz: build-fuzz
	ctest --test-dir $(BUILD)/fuzz --output-on-failure -j $(JOBS)

fuzz: build-fuzz
	tests/fuzz/run_fuzzers.sh $(BUILD)/fuzz $(FUZZ_SECONDS)

# Builds what the demo runs, not the test programs.
demo: deps
	cmake --preset windows -B $(BUILD)/windows
	cmake --build $(BUILD)/windows -j $(JOBS) --target demo

# The release: build/windows/release/quorvane-orchestrator-VERSION.zip and .msi
# with SHA256SUMS. Signed when given SIGN_CERT and SIGN_KEY (PEM files; and
# SIGN_CHAIN, the certificates above the signer), time-stamped when given
# SIGN_TIMESTAMP_URL; the next build without them makes it unsigned again.
package: deps
	QO_SIGN_CERT=$(abspath $(SIGN_CERT)) QO_SIGN_KEY=$(abspath $(SIGN_KEY)) QO_SIGN_CHAIN=$(abspath $(SIGN_CHAIN)) \
		QO_SIGN_TIMESTAMP_URL='$(SIGN_TIMESTAMP_URL)' \
		cmake --preset windows -B $(BUILD)/windows
	cmake --build $(BUILD)/windows -j $(JOBS) --target release

# `make bench`: the status body benchmark in an optimised host build without
# sanitizers, then the agent beside a do-nothing service under Wine; the
# table is printed and the figures land in $(BUILD)/windows/bench/bench.json.
BENCH_PACKAGES := libbenchmark-dev
BENCH_DIR := $(BUILD)/windows/bench

bench: deps
	@dpkg-query -W -f='$${Status}\n' $(BENCH_PACKAGES) 2>/dev/null | grep -q '^install ok installed$$' || \
		{ apt-get update && DEBIAN_FRONTEND=noninteractive apt-get install -y $(BENCH_PACKAGES); }
	cmake --preset host -B $(BUILD)/bench-host -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQO_SANITIZE=OFF
	cmake --build $(BUILD)/bench-host -j $(JOBS) --target status_body_benchmark
	cmake --preset windows -B $(BUILD)/windows
	cmake --build $(BUILD)/windows -j $(JOBS) --target e2e_programs quorvane-orchestrator-updater qo-bench-idle-service qo-bench-floor-service
	mkdir -p $(BENCH_DIR)
	$(BUILD)/bench-host/bench/status_body_benchmark --benchmark_repetitions=5 \
		--benchmark_out=$(BENCH_DIR)/status_body.json --benchmark_out_format=json
	cmake --build $(BUILD)/windows --target bench

clean:
	rm -rf $(BUILD)
