# kestl: build, test and install. Every target installs missing Debian packages first.
PREFIX ?= /usr/local
BUILD ?= build
ASAN_BUILD ?= build-asan
LINT_BUILD ?= build-lint
FUZZ_BUILD ?= build-fuzz
FUZZ_SECONDS ?= 60
JOBS ?= $(shell nproc 2>/dev/null || echo 2)

BUILD_PACKAGES := cmake ninja-build g++ git libcli11-dev libtomlplusplus-dev \
                  nlohmann-json3-dev libexpected-dev libgtest-dev libgmock-dev
TEST_PACKAGES := bash zsh fish elvish tmux less clang-format clang-tidy libglib2.0-bin gvfs dbus \
                 gnupg man-db
FUZZ_PACKAGES := clang libclang-rt-dev
SUDO := $(shell [ "$$(id -u)" = 0 ] || echo sudo)

.PHONY: all deps test-deps build test asan fuzz demo install format format-check lint clean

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

install: build
	install -Dm755 $(BUILD)/kestl $(DESTDIR)$(PREFIX)/bin/kestl
	install -d $(DESTDIR)$(PREFIX)/share/bash-completion/completions \
	  $(DESTDIR)$(PREFIX)/share/zsh/site-functions \
	  $(DESTDIR)$(PREFIX)/share/fish/vendor_completions.d
	$(BUILD)/kestl completions bash > $(DESTDIR)$(PREFIX)/share/bash-completion/completions/kestl
	$(BUILD)/kestl completions zsh > $(DESTDIR)$(PREFIX)/share/zsh/site-functions/_kestl
	$(BUILD)/kestl completions fish > $(DESTDIR)$(PREFIX)/share/fish/vendor_completions.d/kestl.fish
	install -Dm644 LICENSE $(DESTDIR)$(PREFIX)/share/licenses/kestl/LICENSE
	install -Dm644 $(BUILD)/kestl.1 $(DESTDIR)$(PREFIX)/share/man/man1/kestl.1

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
	rm -rf $(BUILD) $(ASAN_BUILD) $(LINT_BUILD) $(FUZZ_BUILD) compile_commands.json
