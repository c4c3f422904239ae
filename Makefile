# kestl: build, test and install. Every target installs missing Debian packages first.
PREFIX ?= /usr/local
BUILD ?= build
ASAN_BUILD ?= build-asan
LINT_BUILD ?= build-lint
FUZZ_BUILD ?= build-fuzz
RELEASE_BUILD ?= build-release
FUZZ_SECONDS ?= 60
JOBS ?= $(shell nproc 2>/dev/null || echo 2)

BUILD_PACKAGES := cmake ninja-build g++ git libcli11-dev libtomlplusplus-dev \
                  nlohmann-json3-dev libexpected-dev libgtest-dev libgmock-dev
TEST_PACKAGES := bash zsh fish elvish tmux less clang-format clang-tidy libglib2.0-bin gvfs dbus \
                 gnupg man-db procps util-linux
FUZZ_PACKAGES := clang libclang-rt-dev
PACKAGE_PACKAGES := dpkg-dev file man-db binutils
SUDO := $(shell [ "$$(id -u)" = 0 ] || echo sudo)

.PHONY: all deps test-deps build test asan fuzz demo release install uninstall package \
        package-test format format-check lint clean

all: build

# Installs only what is missing; prints nothing when everything is present.
define install_missing
	@missing=$$(for p in $(1); do \
	  dpkg-query -W -f='$${Status}\n' "$$p" 2>/dev/null | grep -q '^install ok installed$$' || echo "$$p"; \
	done); \
	if [ -n "$$missing" ]; then \
	  echo "Installing:" $$missing; \
	  $(SUDO) apt-get update -qq && \
	  $(SUDO) env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq $$missing >/dev/null; \
	fi
endef

deps:
	$(call install_missing,$(BUILD_PACKAGES))

test-deps: deps
	$(call install_missing,$(TEST_PACKAGES))

build: deps
	@cmake -S . -B $(BUILD) -G Ninja >/dev/null
	@cmake --build $(BUILD) -j $(JOBS) --target kestl kestl_man
	@ln -sf $(BUILD)/compile_commands.json compile_commands.json

test: test-deps
	@cmake -S . -B $(BUILD) -G Ninja -DKESTL_TESTS=ON -DCMAKE_COMPILE_WARNING_AS_ERROR=ON >/dev/null
	@cmake --build $(BUILD) -j $(JOBS)
	@ln -sf $(BUILD)/compile_commands.json compile_commands.json
	@cd $(BUILD) && ctest --output-on-failure -j $(JOBS)

asan: test-deps
	@cmake -S . -B $(ASAN_BUILD) -G Ninja -DKESTL_TESTS=ON -DKESTL_SANITIZE=ON \
	  -DCMAKE_BUILD_TYPE=Debug -DCMAKE_COMPILE_WARNING_AS_ERROR=ON >/dev/null
	@cmake --build $(ASAN_BUILD) -j $(JOBS)
	@cd $(ASAN_BUILD) && ASAN_OPTIONS=detect_leaks=1:exitcode=86 \
	  UBSAN_OPTIONS=print_stacktrace=1:exitcode=86 ctest --output-on-failure -j $(JOBS)

# Each harness in fuzz/ runs FUZZ_SECONDS seconds under libFuzzer, built by clang with the
# address and undefined-behaviour sanitizers in a build directory of its own.
fuzz: deps
	$(call install_missing,$(FUZZ_PACKAGES))
	@CC=clang CXX=clang++ cmake -S . -B $(FUZZ_BUILD) -G Ninja -DKESTL_FUZZ=ON -DKESTL_TESTS=OFF \
	  -DCMAKE_COMPILE_WARNING_AS_ERROR=ON >/dev/null
	@cmake --build $(FUZZ_BUILD) -j $(JOBS) --target kestl_fuzzers
	@tools/fuzz.sh $(FUZZ_BUILD) $(FUZZ_SECONDS)

demo: build
	@bash tools/demo.sh "$(CURDIR)/$(BUILD)/kestl"

# zsh reads site-functions under /usr/local and vendor-completions for the system's packages.
zsh_completions = $(if $(filter /usr,$(1)),share/zsh/vendor-completions,share/zsh/site-functions)

# Every file `make install` puts under PREFIX, and all that `make uninstall` removes. The
# install rules in cmake/KestlInstall.cmake install these; `make install` checks they match.
INSTALLED_FILES = bin/kestl share/man/man1/kestl.1 share/bash-completion/completions/kestl \
                  $(call zsh_completions,$(PREFIX))/_kestl share/fish/vendor_completions.d/kestl.fish \
                  share/licenses/kestl/LICENSE
INSTALLED_PATHS = $(addprefix $(DESTDIR)$(PREFIX)/,$(INSTALLED_FILES))

# The optimised build that is installed and packaged, for the installation prefix $(1). It is
# compiled and linked like the tested build in $(BUILD), only without debug information.
define release_build
	@cmake -S . -B $(RELEASE_BUILD) -G Ninja -DCMAKE_BUILD_TYPE=Release -DKESTL_TESTS=OFF \
	  -DCMAKE_CXX_FLAGS_RELEASE="-O2 -DNDEBUG" \
	  -DCMAKE_INSTALL_PREFIX=$(1) -DKESTL_ZSH_COMPLETIONS_DIR=$(call zsh_completions,$(1)) >/dev/null
	@cmake --build $(RELEASE_BUILD) -j $(JOBS)
endef

# The optimised build alone, as install builds it; bench/link measures this one.
release: deps
	$(call release_build,$(PREFIX))

install: release
	@DESTDIR="$(DESTDIR)" cmake --install $(RELEASE_BUILD) --strip
	@[ "$$(sort $(RELEASE_BUILD)/install_manifest.txt)" = \
	   "$$(printf '%s\n' $(addprefix $(PREFIX)/,$(INSTALLED_FILES)) | sort)" ] || \
	  { echo "The install rules and INSTALLED_FILES in the Makefile list different files."; exit 1; }

uninstall:
	rm -f $(INSTALLED_PATHS)
	@[ ! -d $(DESTDIR)$(PREFIX)/share/licenses/kestl ] || \
	  rmdir --ignore-fail-on-non-empty $(DESTDIR)$(PREFIX)/share/licenses/kestl

# The Debian package, in $(RELEASE_BUILD), checked by unpacking it and running what it holds.
package: deps
	$(call install_missing,$(PACKAGE_PACKAGES))
	$(call release_build,/usr)
	@cd $(RELEASE_BUILD) && cpack -G DEB
	@$(MAKE) --no-print-directory package-test

package-test:
	$(call install_missing,$(PACKAGE_PACKAGES))
	@tests/package/install_test.sh "$$(ls -t $(RELEASE_BUILD)/kestl_*.deb | head -n 1)"

SOURCES = $(shell git ls-files '*.cpp' '*.hpp')

format: test-deps
	@clang-format -i $(SOURCES)

format-check: test-deps
	@clang-format --dry-run --Werror $(SOURCES)

# clang-tidy reads the compile commands of a build directory of its own, configured
# without precompiled headers: clang cannot read the ones GCC writes.
lint: format-check
	@cmake -S . -B $(LINT_BUILD) -G Ninja -DKESTL_TESTS=ON -DCMAKE_DISABLE_PRECOMPILE_HEADERS=ON >/dev/null
	@JOBS=$(JOBS) tools/tidy.sh $(LINT_BUILD)
	@tools/check_layers.sh

clean:
	rm -rf $(BUILD) $(ASAN_BUILD) $(LINT_BUILD) $(FUZZ_BUILD) $(RELEASE_BUILD) compile_commands.json
