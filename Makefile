# Thin wrapper: `make run` sets up and starts the agent, `make test` sets up
# and runs the tests, `make deb` builds the Debian package. Each installs the
# Debian packages it needs first.
BUILD_DIR ?= build
JOBS ?= $(shell nproc)
# Where `make run` installs the agent: the directory named by
# /var/log/version_control, or /usr/local/zelmor_agent.
INSTALL_DIR ?= $(shell head -n1 /var/log/version_control 2>/dev/null || echo /usr/local/zelmor_agent)
CMAKE_FLAGS ?=

.PHONY: all deps configure build run test deb clean

all: build

deps:
	./scripts/install-deps

configure: deps
	cmake -S . -B $(BUILD_DIR) -G Ninja -DCMAKE_INSTALL_PREFIX=$(INSTALL_DIR) $(CMAKE_FLAGS)

build: configure
	cmake --build $(BUILD_DIR) -j $(JOBS)

run: build
	cmake --install $(BUILD_DIR)
	$(INSTALL_DIR)/bin/agent_host --install-dir $(INSTALL_DIR)

test: build
	cd $(BUILD_DIR) && ctest --output-on-failure -j $(JOBS)

# The package always installs into /usr/local/zelmor_agent, whatever
# INSTALL_DIR says; cpack prints the path of the .deb it wrote.
deb: configure
	cmake --build $(BUILD_DIR) -j $(JOBS) --target deb

clean:
	rm -rf $(BUILD_DIR)
