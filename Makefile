# Front to CMake. `make test` and `make demo` install what they need first.
BUILD ?= build
JOBS ?= $(shell nproc)

DEBIAN_PACKAGES := cmake ninja-build g++ g++-mingw-w64-x86-64-posix nlohmann-json3-dev \
	libz-mingw-w64-dev zlib1g-dev googletest wine64 osslsigncode openssl dnsmasq-base \
	iproute2 python3 python3-pytest tinyproxy

.PHONY: deps build build-host build-windows test test-host test-windows demo clean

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

test: test-host test-windows

test-host: build-host
	ctest --test-dir $(BUILD)/host --output-on-failure -j $(JOBS)

test-windows: build-windows
	ctest --test-dir $(BUILD)/windows --output-on-failure -j $(JOBS)

# Builds what the demo runs, not the test programs.
demo: deps
	cmake --preset windows -B $(BUILD)/windows
	cmake --build $(BUILD)/windows -j $(JOBS) --target demo

clean:
	rm -rf $(BUILD)
