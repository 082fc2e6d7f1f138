#!/usr/bin/env bash
# The volume benchmarks with TetGen side by side on the same sphere, in the same run.
#
#   bench/run_with_tetgen.sh [BUILD_DIR]     (default build/release)
#
# Installs the Debian package tetgen when it is missing (only then; when not root it
# prints the apt-get line to run and the benchmarks say "tetgen: not run (<reason>)"),
# builds Release, and runs each volume benchmark of the build with --tetgen: the regular
# fill benchmark, followed by the ratio of our tetrahedra per second to TetGen's (or why
# there is none), the optimisation benchmark at the kernel's levels 2, 4 and 5, and the CAD
# road end to end for each primitive body (cad_end_to_end_bench, at its own sizes or at each
# of the sizes in CAD_BENCH_SIZES, with --tetgen and --gmsh), each of its runs followed by the
# ratio of our tetrahedra per second to TetGen's and of gmsh's seconds to ours (or why there
# is none). A body whose runs do not end within CAD_BENCH_TIMEOUT seconds (default 900) is
# stopped and reported.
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
gmsh=$(command -v gmsh || echo gmsh)
for body in box cylinder sphere; do
  [ -x "$build/bench/cad_end_to_end_bench" ] || break
  echo "== cad_end_to_end_bench --body $body"
  out=$(mktemp)
  if [ -n "${CAD_BENCH_SIZES:-}" ]; then
    # shellcheck disable=SC2016
    timeout "${CAD_BENCH_TIMEOUT:-900}" bash -c 'for h in $3; do "$1" --body "$2" --size "$h" --tetgen "$4" --gmsh "$5" || exit 1; done' \
      _ "$build/bench/cad_end_to_end_bench" "$body" "$CAD_BENCH_SIZES" "$tetgen" "$gmsh" > "$out"
  else
    timeout "${CAD_BENCH_TIMEOUT:-900}" "$build/bench/cad_end_to_end_bench" --body "$body" --tetgen "$tetgen" \
      --gmsh "$gmsh" > "$out"
  fi
  code=$?
  # Each run's block starts with its body= line; the ratios follow the block.
  awk 'function ratios() {
         if (ours == "") return
         if (tetgen != "" && tetgen > 0) printf "ratio: ours / tetgen tets_per_second = %.3f\n", ours / tetgen
         else printf "ratio: ours / tetgen tets_per_second: not run (%s)\n", treason != "" ? treason : "no tetgen line"
         if (gmsh != "" && seconds > 0) printf "ratio: gmsh / ours seconds = %.3f\n", gmsh / seconds
         else printf "ratio: gmsh / ours seconds: not run (%s)\n", greason != "" ? greason : "no gmsh line"
       }
       function field(name,   i) { for (i = 1; i <= NF; ++i) if (index($i, name "=") == 1) return substr($i, length(name) + 2); return "" }
       /^body=/ { ratios(); ours = field("tets_per_second"); seconds = field("seconds"); tetgen = gmsh = treason = greason = "" }
       /^tetgen: tetrahedra=/ { tetgen = field("tets_per_second") }
       /^gmsh: tetrahedra=/ { gmsh = field("seconds") }
       /^tetgen: not run/ { treason = substr($0, 18, length($0) - 18) }
       /^gmsh: not run/ { greason = substr($0, 16, length($0) - 16) }
       { print }
       END { ratios() }' "$out"
  rm -f "$out"
  if [ "$code" -eq 124 ]; then
    echo "cad_end_to_end_bench --body $body: not finished within ${CAD_BENCH_TIMEOUT:-900} s"
    status=1
  elif [ "$code" -ne 0 ]; then
    status=1
  fi
done
exit $status
