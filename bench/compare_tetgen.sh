#!/usr/bin/env bash
# Delaunay insertion against TetGen on the same points.
#
#   bench/compare_tetgen.sh [BUILD_DIR]     (default build/release)
#
# For each point set, delaunay_insert_bench writes a node file with our eight box corners
# followed by the points (--write-node); then our benchmark (on the same generated points)
# and `tetgen -VNEFI` (on the node file) run alternately, 3 times each. Printed per set:
# minimum and median seconds of both (ours: sort and insertion; TetGen: its "Delaunay
# seconds"), the ratio of the medians (ours / TetGen), both tetrahedron counts, our bytes
# per tetrahedron (peak resident memory) and the count of lost points.
#
# Exit status 1 when a point is lost or our run fails, or when the counts differ on a set
# in general position (a set with cospherical points has several Delaunay
# triangulations, whose counts may differ); 2 when TetGen or the benchmark is missing.
set -u
build=${1:-build/release}
bench=$build/bench/delaunay_insert_bench
runs=3

if [ ! -x "$bench" ]; then
  echo "compare_tetgen: $bench not found (build with: make bench)" >&2
  exit 2
fi
if ! command -v tetgen > /dev/null; then
  if [ "$(id -u)" -eq 0 ]; then
    if ! DEBIAN_FRONTEND=noninteractive apt-get install -y tetgen > /dev/null 2>&1; then
      apt-get update > /dev/null && DEBIAN_FRONTEND=noninteractive apt-get install -y tetgen > /dev/null
    fi
  fi
  if ! command -v tetgen > /dev/null; then
    echo "compare_tetgen: tetgen is missing; install it with: sudo apt-get install -y tetgen" >&2
    exit 2
  fi
fi

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# name | benchmark arguments | general position (1) or not (0)
sets=(
  "uniform-1M|--random 1000000 --seed 1|1"
  "sphere-20k|--random 20000 --kind sphere --seed 1|0"
  "cluster-1e-4|--random 30000 --kind cluster --param 1e-4 --seed 1|1"
  "cluster-1e-6|--random 30000 --kind cluster --param 1e-6 --seed 1|1"
  "slab-1e-4|--random 30000 --kind slab --param 1e-4 --seed 1|1"
  "lattice-25^3|--random 0 --kind lattice --param 25 --seed 1|0"
  "offset-1e5|--random 100000 --kind offset --param 1e5 --seed 1|1"
)

median() { sort -g | awk '{v[NR] = $1} END {print v[int((NR + 1) / 2)]}'; }
minimum() { sort -g | head -1; }
field() { sed -n "s/.*$1=\([^ ]*\).*/\1/p"; }

status=0
printf '%-14s %9s %9s %9s %9s %7s %10s %10s %9s %5s\n' set ours_min ours_med tetgen_min tetgen_med ratio ours_tets \
  tetgen_tets bytes/tet lost
for entry in "${sets[@]}"; do
  IFS='|' read -r name args general <<< "$entry"
  node=$work/$name.node
  # shellcheck disable=SC2086
  if ! "$bench" $args --write-node "$node" > "$work/first.txt" 2> "$work/first.err"; then
    echo "compare_tetgen: $name: our run failed: $(cat "$work/first.err")" >&2
    status=1
    continue
  fi
  : > "$work/ours.txt"
  : > "$work/tetgen.txt"
  ourTets="" tetgenTets="" bytes="" lost=0 failed=0
  for ((i = 0; i < runs; ++i)); do
    # shellcheck disable=SC2086
    if ! line=$("$bench" $args 2> "$work/ours.err"); then
      failed=1
      echo "compare_tetgen: $name: our run failed: $(cat "$work/ours.err")" >&2
    fi
    echo "$line" | field seconds >> "$work/ours.txt"
    ourTets=$(echo "$line" | field tetrahedra)
    bytes=$(echo "$line" | field bytes_per_tet)
    l=$(echo "$line" | field lost)
    [ -n "$l" ] && [ "$l" -gt "$lost" ] && lost=$l
    out=$(cd "$work" && tetgen -VNEFI "$node" 2>&1)
    echo "$out" | sed -n 's/^Delaunay seconds: *//p' >> "$work/tetgen.txt"
    tetgenTets=$(echo "$out" | sed -n 's/^ *Mesh tetrahedra: *//p')
  done
  oMin=$(minimum < "$work/ours.txt") oMed=$(median < "$work/ours.txt")
  tMin=$(minimum < "$work/tetgen.txt") tMed=$(median < "$work/tetgen.txt")
  ratio=$(awk -v a="$oMed" -v b="$tMed" 'BEGIN {if (b > 0) printf "%.3f", a / b; else print "-"}')
  printf '%-14s %9s %9s %9s %9s %7s %10s %10s %9s %5s\n' "$name" "$oMin" "$oMed" "$tMin" "$tMed" "$ratio" \
    "$ourTets" "$tetgenTets" "$bytes" "$lost"
  if [ "$failed" -ne 0 ] || [ "$lost" -gt 0 ]; then
    status=1
  fi
  if [ "$general" = 1 ] && [ "$ourTets" != "$tetgenTets" ]; then
    echo "compare_tetgen: $name: tetrahedron counts differ on a set in general position" >&2
    status=1
  fi
done
exit $status
