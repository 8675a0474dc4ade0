# The two commands a player or game maker needs: `make run` and `make test`.
# Everything else here serves them.

BUILD     ?= build
BENCH_DIR ?= build-bench
# Installing and packaging use an optimised build without sanitizers or tests.
RELEASE_DIR ?= build-release
PREFIX    ?= /usr/local
GAME_DIR  ?= $(BUILD)/game
JOBS      ?= $(shell nproc 2>/dev/null || echo 2)
CMAKE_ARGS ?=
# Maintainer of the Debian packages `make package` writes.
PACKAGE_CONTACT ?= The varnel developers <varnel@example.org>

.PHONY: all deps configure build demo run test bench lint clean release install uninstall package

all: build

# Everything: the tests, fuzz targets and benchmarks of the default build too.
deps:
	@bash scripts/install-deps.sh all

$(BUILD)/CMakeCache.txt:
	cmake -S . -B $(BUILD) -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ $(CMAKE_ARGS)

configure: deps $(BUILD)/CMakeCache.txt

build: configure
	cmake --build $(BUILD) -j $(JOBS)

# The demo game built with the vrltool of a build folder: $(call build-demo,BUILD_DIR,GAME_DIR)
define build-demo
	bash demo/tools/make_sounds.sh demo $(1)/demo-src
	$(1)/vrltool build-game $(1)/demo-src $(2)
	python3 demo/tools/make_cursors.py $(2)/icon
	python3 scripts/make_icon.py --demo $(2)/icon 256
	bash demo/tools/make_movie.sh $(2)
endef

demo: build
	$(call build-demo,$(BUILD),$(GAME_DIR))

run: demo
	ASAN_OPTIONS=detect_leaks=0 $(BUILD)/varnel $(GAME_DIR)

test: demo
	cd $(BUILD) && ctest --output-on-failure -j $(JOBS) --timeout 600

bench: deps
	cmake -S . -B $(BENCH_DIR) -DCMAKE_BUILD_TYPE=Release -DVARNEL_SANITIZE=OFF -DVARNEL_FUZZ=OFF \
	  -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++
	cmake --build $(BENCH_DIR) -j $(JOBS)
	@for b in $(BENCH_DIR)/bench/bench_*; do [ -x "$$b" ] && "$$b"; done

# `make install PREFIX=/opt/varnel` (DESTDIR honoured); `make uninstall` removes what
# the last install wrote; `make package` writes the Debian packages into $(RELEASE_DIR):
# the engine, its movie module and the demo game. They install only the packages that
# building needs (the demo's sound and movie tools too for `make package`), none of the
# test tools.
RELEASE_DEPS = build
package: RELEASE_DEPS = package
VERSION := $(shell sed -n 's/^project(varnel VERSION \([^ )]*\).*/\1/p' CMakeLists.txt)

release:
	@bash scripts/install-deps.sh $(RELEASE_DEPS)
	cmake -S . -B $(RELEASE_DIR) -DCMAKE_BUILD_TYPE=Release -DVARNEL_SANITIZE=OFF -DVARNEL_FUZZ=OFF \
	  -DVARNEL_BENCH=OFF -DVARNEL_TESTS=OFF -DCMAKE_INSTALL_PREFIX=$(PREFIX) -DVARNEL_PACKAGE_CONTACT="$(PACKAGE_CONTACT)" \
	  -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++
	cmake --build $(RELEASE_DIR) -j $(JOBS)

install: release
	DESTDIR="$(DESTDIR)" cmake --install $(RELEASE_DIR) --prefix $(PREFIX)

uninstall:
	DESTDIR="$(DESTDIR)" cmake --build $(RELEASE_DIR) --target uninstall

package: release
	cd $(RELEASE_DIR) && cpack -G DEB
	$(call build-demo,$(RELEASE_DIR),$(RELEASE_DIR)/game)
	$(RELEASE_DIR)/vrltool package $(RELEASE_DIR)/game $(RELEASE_DIR) --id varnel-demo --version $(VERSION) \
	  --maintainer "$(PACKAGE_CONTACT)"

# Reports formatting that differs from .clang-format; changes nothing.
lint:
	@git ls-files '*.cpp' '*.h' | xargs clang-format --dry-run 2>&1 | grep -c 'warning:' | \
	  xargs -I{} echo "{} formatting differences (clang-format -i FILE to apply)"

clean:
	rm -rf $(BUILD) $(BENCH_DIR) $(RELEASE_DIR)
