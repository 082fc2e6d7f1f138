#!/usr/bin/env bash
# The Release benchmarks that compare with TetGen, TetGen running in the same program on
# the same input:
#
#   bench/run_with_tetgen.sh [BUILD_DIR] [-- BENCHMARK ARGUMENTS]     (default build/release)
#
# Installs the Debian package tetgen when it is missing (as tools/ensure-deps.sh does: only
# what is missing, or, when not root, the apt-get line to run), builds the Release
# benchmarks and runs regular_fill_bench --tetgen <tetgen>. Prints the benchmark's output
# and then the ratio of our tetrahedra per second to TetGen's, or why TetGen did not run.
# Exit status: the benchmark's (1 when our fill fails its checks), 2 when the build fails.
set -u
root=$(cd "$(dirname "$0")/.." && pwd)
build=$root/build/release
if [ $# -gt 0 ] && [ "$1" != "--" ]; then
  build=$1
  shift
fi
[ $# -gt 0 ] && [ "$1" = "--" ] && shift
jobs=${JOBS:-4}

tetgen=$(command -v tetgen || true)
if [ -z "$tetgen" ]; then
  if [ "$(id -u)" -eq 0 ]; then
    echo "Installing missing package: tetgen"
    if ! DEBIAN_FRONTEND=noninteractive apt-get install -y tetgen > /dev/null 2>&1; then
      apt-get update > /dev/null && DEBIAN_FRONTEND=noninteractive apt-get install -y tetgen > /dev/null
    fi
    tetgen=$(command -v tetgen || true)
  else
    echo "Missing package: tetgen"
    echo "Install it with: sudo apt-get update && sudo apt-get install -y tetgen"
  fi
fi

if ! cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DKYT_BUILD_TESTS=OFF > /dev/null ||
   ! cmake --build "$build" -j "$jobs" --target regular_fill_bench > /dev/null; then
  echo "run_with_tetgen: the Release build failed" >&2
  exit 2
fi

out=$(mktemp)
trap 'rm -f "$out"' EXIT
# An absent TetGen is named by a path that does not exist, so that the benchmark says why.
"$build/bench/regular_fill_bench" --tetgen "${tetgen:-tetgen-not-installed}" "$@" | tee "$out"
status=${PIPESTATUS[0]}

field() { sed -n "s/.*$1=\([^ ]*\).*/\1/p" | head -1; }
ours=$(grep '^surface_vertices=' "$out" | field tets_per_second)
theirs=$(grep '^tetgen: tetrahedra=' "$out" | field tets_per_second)
if [ -n "$ours" ] && [ -n "$theirs" ]; then
  awk -v a="$ours" -v b="$theirs" 'BEGIN { if (b > 0) printf "ratio: ours / tetgen tets_per_second = %.3f\n", a / b; else print "ratio: not run (tetgen reported no time)" }'
else
  reason=$(sed -n 's/^tetgen: not run (\(.*\))$/\1/p' "$out")
  echo "ratio: not run (${reason:-no benchmark line})"
fi
exit "$status"
