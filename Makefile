# The two commands of the README's Quick start.
JOBS ?= $(shell nproc)

.PHONY: deps test demo bench clean

deps:
	@bash tools/ensure-deps.sh

test: deps
	cmake -S . -B build/test -G Ninja -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_FLAGS_DEBUG="-O1 -g" \
	      -DKYT_SANITIZE=ON -DKYT_WERROR=ON -DKYT_BUILD_BENCH=OFF
	cmake --build build/test -j $(JOBS)
	cd build/test && ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
	      ctest --output-on-failure -j $(JOBS)

demo: deps
	cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=Release -DKYT_BUILD_TESTS=OFF
	cmake --build build/release -j $(JOBS)
	./build/release/tools/kyt_demo

bench: deps
	cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=Release -DKYT_BUILD_TESTS=OFF
	cmake --build build/release -j $(JOBS)

clean:
	rm -rf build
