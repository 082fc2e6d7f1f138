#!/usr/bin/env bash
# A coarse surface with a fine volume size, end to end through the job runner: the surface
# recorded, then run twice at VolumeMinSize = VolumeMaxSize = h (resolution d x 1e-6), once
# with the volume optimisation disabled and once with every step. The optimised mesh must
# pass the mesh check and keep its interior: its tetrahedron count within [0.7, 2.0] x the
# regular count V / (h^3 / (6 sqrt 2)) and at least 0.7 x the fill's own count.
#   kyt_run_coarse_surface_test.sh <kyt_run program> <kyt_mesh_check program> <surface.off> <h>
set -u
KYT_RUN=$1
CHECK=$2
SURFACE=$3
H=$4
NAME=$(basename "$SURFACE" .off)
TMP=$(mktemp -d "${TMPDIR:-/tmp}/kyt_run_coarse_surface_test.XXXXXX")
trap 'rm -rf "$TMP"' EXIT
. "$(dirname "$0")/script_checks.sh"

expect_exit 0 surface "$CHECK" "$SURFACE"
d=$(sed -n 's/.* diagonal=\([^ ]*\) .*/\1/p' "$TMP/surface.out")
volume=$(sed -n 's/.* volume=\([^ ]*\).*/\1/p' "$TMP/surface.out")
[ -n "$d" ] && [ -n "$volume" ] || { fail "no diagonal or volume for $SURFACE"; finish "$NAME"; }
SIZES=(--set NumericalResolution="$(awk -v d="$d" 'BEGIN { printf "%.17g", d * 1e-6 }')"
       --set VolumeMinSize="$H" --set VolumeMaxSize="$H")

expect_exit 0 record "$KYT_RUN" record "$SURFACE" -o "$TMP/$NAME"
expect_exit 0 fill "$KYT_RUN" run "$TMP/${NAME}_core.KYTReplay" "${SIZES[@]}" --set DebugDisableOptimization=true \
            -o "$TMP/fill.meshb"
expect_exit 0 road "$KYT_RUN" run "$TMP/${NAME}_core.KYTReplay" "${SIZES[@]}" -o "$TMP/road.meshb"
fill=$(sed -n 's/^vertices=.* tetrahedra=\([0-9]*\) .*/\1/p' "$TMP/fill.out")
road=$(sed -n 's/^vertices=.* tetrahedra=\([0-9]*\) .*/\1/p' "$TMP/road.out")
[ -n "$fill" ] && [ -n "$road" ] || { fail "no tetrahedron count"; finish "$NAME"; }
ideal=$(awk -v v="$volume" -v h="$H" 'BEGIN { printf "%.1f", v / (h * h * h / (6 * sqrt(2))) }')
echo "  $NAME h=$H: fill $fill, optimised $road tetrahedra, regular count $ideal"
sed -n 's/^\(q min\|min_dihedral\)/  \1/p' "$TMP/road.out"
awk -v n="$road" -v i="$ideal" 'BEGIN { exit !(n >= 0.7 * i && n <= 2.0 * i) }' ||
  fail "$road tetrahedra, not within [0.7, 2.0] x $ideal"
awk -v n="$road" -v f="$fill" 'BEGIN { exit !(n >= 0.7 * f) }' ||
  fail "$road tetrahedra, fewer than 0.7 x the fill's $fill"
expect_exit 0 check "$CHECK" "$SURFACE" "$TMP/road.meshb"

finish "$NAME h=$H"
