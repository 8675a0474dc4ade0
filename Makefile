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

.PHONY: all deps configure build demo run test bench lint clean release install uninstall package

all: build

deps:
	@bash scripts/install-deps.sh

$(BUILD)/CMakeCache.txt:
	cmake -S . -B $(BUILD) -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ $(CMAKE_ARGS)

configure: deps $(BUILD)/CMakeCache.txt

build: configure
	cmake --build $(BUILD) -j $(JOBS)

demo: build
	bash demo/tools/make_sounds.sh demo $(BUILD)/demo-src
	$(BUILD)/vrltool build-game $(BUILD)/demo-src $(GAME_DIR)
	python3 demo/tools/make_cursors.py $(GAME_DIR)/icon
	bash demo/tools/make_movie.sh $(GAME_DIR)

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
# the last install wrote; `make package` writes the Debian packages into $(RELEASE_DIR).
release: deps
	cmake -S . -B $(RELEASE_DIR) -DCMAKE_BUILD_TYPE=Release -DVARNEL_SANITIZE=OFF -DVARNEL_FUZZ=OFF \
	  -DVARNEL_BENCH=OFF -DVARNEL_TESTS=OFF -DCMAKE_INSTALL_PREFIX=$(PREFIX) \
	  -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++
	cmake --build $(RELEASE_DIR) -j $(JOBS)

install: release
	DESTDIR="$(DESTDIR)" cmake --install $(RELEASE_DIR) --prefix $(PREFIX)

uninstall:
	DESTDIR="$(DESTDIR)" cmake --build $(RELEASE_DIR) --target uninstall

package: release
	cd $(RELEASE_DIR) && cpack -G DEB

# Reports formatting that differs from .clang-format; changes nothing.
lint:
	@git ls-files '*.cpp' '*.h' | xargs clang-format --dry-run 2>&1 | grep -c 'warning:' | \
	  xargs -I{} echo "{} formatting differences (clang-format -i FILE to apply)"

clean:
	rm -rf $(BUILD) $(BENCH_DIR) $(RELEASE_DIR)
