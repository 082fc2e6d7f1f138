#!/usr/bin/env bash
# The surface optimization reached through the job runner: a closed surface recorded, then
# run with the sizes of kyt_run_mesh_test.sh (relative to its bounding-box diagonal d) and
# "SurfaceOptimizationSliver" 2, which queues "Surface-Optimization". The optimization
# changes the surface on purpose, so the written mesh is checked against its own
# triangles: positive tetrahedra, every boundary triangle a face of exactly one
# tetrahedron, no other face held once, and the tetrahedra filling what the triangles
# enclose.
#   kyt_run_surface_optimization_test.sh <kyt_run program> <kyt_mesh_check program> <surface.off>
set -u
KYT_RUN=$1
CHECK=$2
SURFACE=$3
NAME=$(basename "$SURFACE" .off)
TMP=$(mktemp -d "${TMPDIR:-/tmp}/kyt_run_surface_optimization_test.XXXXXX")
trap 'rm -rf "$TMP"' EXIT
. "$(dirname "$0")/script_checks.sh"

expect_exit 0 surface "$CHECK" "$SURFACE"
d=$(sed -n 's/.* diagonal=\([^ ]*\) .*/\1/p' "$TMP/surface.out")
[ -n "$d" ] || { fail "no diagonal for $SURFACE"; finish "$NAME"; }
SIZES=(--set NumericalResolution="$(awk -v d="$d" 'BEGIN { printf "%.17g", d * 1e-6 }')"
       --set VolumeMinSize="$(awk -v d="$d" 'BEGIN { printf "%.17g", d / 1000 }')"
       --set VolumeMaxSize="$(awk -v d="$d" 'BEGIN { printf "%.17g", d / 20 }')")

expect_exit 0 record "$KYT_RUN" record "$SURFACE" -o "$TMP/f"
expect_exit 0 run "$KYT_RUN" run "$TMP/f_core.KYTReplay" "${SIZES[@]}" --set SurfaceOptimizationSliver=2 \
  -o "$TMP/$NAME.meshb"
out="$TMP/run.out"
expect_line "$out" "CreateMesh status=0 seconds="
grep -qF "Surface-Volume optimization" "$TMP/run.out" "$TMP/run.err" || fail "the run never logged Surface-Volume optimization"
dihedral=$(sed -n 's/^min_dihedral_deg=\([^ ]*\) .*/\1/p' "$out")
awk -v a="${dihedral:-0}" 'BEGIN { exit !(a > 0) }' || fail "min_dihedral_deg=${dihedral:-none}, not positive"

before=$failures
expect_exit 0 check "$CHECK" "$TMP/$NAME.meshb" --own-boundary
expect_line "$TMP/check.out" "mesh check passed"
[ "$failures" -ne "$before" ] && sed 's/^/  /' "$TMP/check.out"

finish "$NAME"
