# The project's commands. Everything runs as root on Debian 12.
#   make deps    install the Debian packages (the one list of them)
#   make build   configure and build the programs and tests
#   make run     build and start the game in a fresh copy of the sample
#                data (build/run), so that playing changes no tracked file
#   make test    build everything and run every test under xvfb-run,
#                the sanitizer build and the fuzz targets included
#   make bench   build and run the benchmarks
#   make playtest  play the whole sample by the keys on the real program

DEPS = build-essential g++ clang libclang-rt-14-dev cmake ninja-build pkg-config \
       libgtest-dev libgmock-dev libbenchmark-dev libglm-dev \
       libsdl2-dev libx11-dev libgl1 libgl1-mesa-dri libgl1-mesa-dev libglu1-mesa-dev \
       libopenal-dev zlib1g-dev libzstd-dev libcurl4-openssl-dev qt6-base-dev \
       xvfb xauth xdotool python3 python3-pyftpdlib libbullet-dev libssl-dev zstd \
       mesa-utils fonts-dejavu-core xfonts-base locales-all

JOBS  ?= $(shell nproc)
BUILD ?= build/rel
# The project's own builds treat warnings as errors; a packager's need not.
WERROR = -DDREL_WERROR=ON
XVFB   = xvfb-run -a -s "-screen 0 1024x768x24"
# A test that fails runs once more: now and then a GL context does not open
# on the shared X server (a failed start ends the process with status 1),
# and one such start must not sink the run. Both outcomes are printed.
CTEST  = ctest --output-on-failure --no-tests=error --repeat until-pass:2 -j$(JOBS)

.PHONY: deps build run test test-rel test-asan test-tsan test-fuzz bench clean launch playtest

deps:
	@if dpkg-query -W -f='$${Status}\n' $(DEPS) 2>/dev/null | grep -qv 'install ok installed' \
	    || [ $$(dpkg-query -W -f='$${Status}\n' $(DEPS) 2>/dev/null | wc -l) -lt $(words $(DEPS)) ]; then \
	  apt-get update -qq && DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends $(DEPS); \
	fi

build/rel/build.ninja:
	cmake -S . -B build/rel -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo $(WERROR)
build/asan/build.ninja:
	cmake -S . -B build/asan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DDREL_SANITIZE=ON $(WERROR)
build/tsan/build.ninja:
	cmake -S . -B build/tsan -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DDREL_TSAN=ON $(WERROR)
build/fuzz/build.ninja:
	CC=clang CXX=clang++ cmake -S . -B build/fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DDREL_FUZZ=ON $(WERROR)

build: deps build/rel/build.ninja
	cmake --build build/rel -j$(JOBS)

RUN = build/run
run: build
	rm -rf $(RUN)
	mkdir -p $(RUN)
	cp -r data/sample/. $(RUN)/
	cd $(RUN) && $(CURDIR)/build/rel/drel/drelmain

test-rel: build
	$(XVFB) $(CTEST) --test-dir build/rel

test-asan: deps build/asan/build.ninja
	cmake --build build/asan -j$(JOBS)
	$(XVFB) $(CTEST) --test-dir build/asan

# The threaded parts (the resource loader) under ThreadSanitizer.
test-tsan: deps build/tsan/build.ninja
	cmake --build build/tsan -j$(JOBS) --target zent_res_test
	$(XVFB) $(CTEST) --test-dir build/tsan -R '^Resources\.'

test-fuzz: deps build/fuzz/build.ninja
	cmake --build build/fuzz -j$(JOBS) --target fuzz-all
	@if [ -n "$$(ctest --test-dir build/fuzz -N -L fuzz | grep 'Test *#')" ]; then \
	  $(CTEST) --test-dir build/fuzz -L fuzz; else echo "no fuzz targets yet"; fi

test: test-rel test-asan test-tsan test-fuzz

# The whole sample played by the keys on the real program, from the title
# to the credits, three times, with the pictures the player saw kept in
# build/playtest.
playtest: build
	rm -rf build/playtest
	/usr/bin/python3 tests/drel/keyplay.py build/rel/drel/drelmain data/sample drel/tables \
	  --whole --runs 3 --need 2 --hp 0 --shots build/playtest

# The benchmarks that start the game or a GL program need a display; the
# script benchmarks time the reference interpreter beside the project's when
# LUA31_REFERENCE names it (by default the one beside the checkout, if any).
LUA31_REFERENCE ?= $(wildcard $(CURDIR)/../shared/oracle/lua31ref)
bench: build
	LUA31_REFERENCE="$(LUA31_REFERENCE)" $(XVFB) cmake --build build/rel --target run-bench

# An installation in build/launch (the sample data, kept between runs so that
# the settings stay, and the programs, always fresh), then its launcher.
LAUNCH = build/launch
launch: build
	mkdir -p $(LAUNCH)
	cp -rn data/sample/. $(LAUNCH)/
	cp build/rel/drel/drelmain build/rel/launcher/drel $(LAUNCH)/
	if [ -x build/rel/updater/update ]; then cp build/rel/updater/update $(LAUNCH)/; fi
	$(LAUNCH)/drel

clean:
	rm -rf build
