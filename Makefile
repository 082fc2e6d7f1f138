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

# The demo job: fandisk (data/meshes/cgal/fandisk.off, diagonal d = 1.4521458501128597)
# recorded and run through kyt_run with NumericalResolution d * 1e-6, VolumeMinSize d / 1000
# and VolumeMaxSize d / 20, the mesh checked against the surface; then the point-insertion
# demo. The mesher's messages go to build/release/demo/fandisk_run.log.
DEMO := build/release/demo
DEMO_SIZES := --set NumericalResolution=1.4521458501128597e-06 --set VolumeMinSize=0.0014521458501128597 \
              --set VolumeMaxSize=0.072607292505642985

demo: deps
	cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=Release -DKYT_BUILD_TESTS=OFF
	cmake --build build/release -j $(JOBS)
	@mkdir -p $(DEMO)
	@echo "== fandisk: record data/meshes/cgal/fandisk.off"
	@./build/release/tools/kyt_run record data/meshes/cgal/fandisk.off -o $(DEMO)/fandisk \
	    2>$(DEMO)/fandisk_record.log || { tail -20 $(DEMO)/fandisk_record.log; exit 1; }
	@echo "== fandisk: run every step, export, write $(DEMO)/fandisk.meshb"
	@./build/release/tools/kyt_run run $(DEMO)/fandisk_core.KYTReplay $(DEMO_SIZES) -o $(DEMO)/fandisk.meshb \
	    2>$(DEMO)/fandisk_run.log || { tail -20 $(DEMO)/fandisk_run.log; exit 1; }
	@echo "== fandisk: the mesh against its surface"
	@./build/release/tools/kyt_mesh_check data/meshes/cgal/fandisk.off $(DEMO)/fandisk.meshb
	@echo "== point insertion"
	@./build/release/tools/kyt_demo

bench: deps
	cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=Release -DKYT_BUILD_TESTS=OFF
	cmake --build build/release -j $(JOBS)

clean:
	rm -rf build
