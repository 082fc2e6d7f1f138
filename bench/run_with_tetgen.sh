#!/usr/bin/env bash
# The volume benchmarks with TetGen side by side on the same sphere, in the same run.
#
#   bench/run_with_tetgen.sh [BUILD_DIR]     (default build/release)
#
# Installs the Debian package tetgen when it is missing (only then; when not root it
# prints the apt-get line to run and the benchmarks say "tetgen: not run (<reason>)"),
# builds Release, and runs each volume benchmark of the build with --tetgen: the regular
# fill benchmark, followed by the ratio of our tetrahedra per second to TetGen's (or why
# there is none), and the optimisation benchmark at the kernel's levels 2, 4 and 5.
# Exit status 1 when a benchmark fails its own checks or the build fails.
set -u
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build/release}

if ! dpkg-query -W -f='${Status}' tetgen 2>/dev/null | grep -q 'install ok installed'; then
  if [ "$(id -u)" -eq 0 ]; then
    echo "Installing missing package: tetgen"
    apt-get update > /dev/null && DEBIAN_FRONTEND=noninteractive apt-get install -y tetgen > /dev/null
  else
    echo "Missing package: tetgen"
    echo "Install it with: sudo apt-get update && sudo apt-get install -y tetgen"
  fi
fi
tetgen=$(command -v tetgen || echo tetgen)

cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DKYT_BUILD_TESTS=OFF > /dev/null || exit 1
cmake --build "$build" -j "${JOBS:-4}" > /dev/null || exit 1

field() { sed -n "s/.*$1=\([^ ]*\).*/\1/p" | head -1; }

status=0
if [ -x "$build/bench/regular_fill_bench" ]; then
  echo "== regular_fill_bench: our fill alone (Volume-Regular on the recovered sphere) against TetGen's"
  echo "   refinement alone on the same surface; TetGen makes more tetrahedra there (about 1.8x), so"
  echo "   the ratio is of tetrahedra per second. The whole road against TetGen: bench/road_vs_peers.sh"
  out=$(mktemp)
  "$build/bench/regular_fill_bench" --tetgen "$tetgen" | tee "$out"
  [ "${PIPESTATUS[0]}" -eq 0 ] || status=1
  ours=$(grep '^surface_vertices=' "$out" | field tets_per_second)
  theirs=$(grep '^tetgen: tetrahedra=' "$out" | field tets_per_second)
  if [ -n "$ours" ] && [ -n "$theirs" ]; then
    awk -v a="$ours" -v b="$theirs" 'BEGIN { if (b > 0) printf "ratio: ours / tetgen tets_per_second = %.3f\n", a / b;
                                             else print "ratio: not run (tetgen reported no time)" }'
  else
    reason=$(sed -n 's/^tetgen: not run (\(.*\))$/\1/p' "$out")
    echo "ratio: not run (${reason:-no benchmark line})"
  fi
  rm -f "$out"
fi
for level in 2 4 5; do
  echo "== volume_optimization_bench --level $level: our optimisation alone, TetGen's mesh of the same input beside it"
  "$build/bench/volume_optimization_bench" --level "$level" --tetgen "$tetgen" || status=1
done
exit $status
