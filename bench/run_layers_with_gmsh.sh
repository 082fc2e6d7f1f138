#!/usr/bin/env bash
# The boundary-layer benchmark with gmsh's layer extrusion of the same surface in the same run.
#
#   bench/run_layers_with_gmsh.sh [BUILD_DIR] [-- BENCH_ARGS...]     (default build/release)
#
# Installs the Debian package gmsh when it is missing (only then; when not root it prints
# the apt-get line to run and the benchmark says "gmsh: failed (gmsh not found)"), builds
# boundary_layer_bench in Release and runs it with --gmsh: its line, then gmsh's prisms and
# seconds for three layers of the same heights extruded along the normals of the same
# surface, then the ratio of our layer step's seconds to gmsh's. gmsh builds no tetrahedra
# around its layers; ours is the layer step inside a full volume mesh, so the ratio is a
# measurement, not a like-for-like race.
# Exit status: the benchmark's (1 its own checks failed, 3 the gmsh comparison failed), or
# 1 when the build fails.
set -u
root=$(cd "$(dirname "$0")/.." && pwd)
build=$root/build/release
if [ $# -gt 0 ] && [ "$1" != "--" ]; then
  build=$1
  shift
fi
[ "${1:-}" = "--" ] && shift

if ! dpkg-query -W -f='${Status}' gmsh 2>/dev/null | grep -q 'install ok installed'; then
  if [ "$(id -u)" -eq 0 ]; then
    echo "Installing missing package: gmsh"
    apt-get update > /dev/null && DEBIAN_FRONTEND=noninteractive apt-get install -y gmsh > /dev/null
  else
    echo "Missing package: gmsh"
    echo "Install it with: sudo apt-get update && sudo apt-get install -y gmsh"
  fi
fi
gmsh=$(command -v gmsh || echo gmsh)

cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DKYT_BUILD_TESTS=OFF -DKYT_BUILD_BENCH=ON > /dev/null || exit 1
cmake --build "$build" -j "${JOBS:-4}" --target boundary_layer_bench > /dev/null || exit 1

echo "== boundary_layer_bench: three inward layers on the sphere (or BENCH_ARGS' surface), gmsh's extrusion beside it"
"$build/bench/boundary_layer_bench" --gmsh "$gmsh" "$@"
