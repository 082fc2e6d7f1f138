#!/usr/bin/env bash
# The resilient recovery road end to end: "Surface-Insertion-ENR" (ResilientInsertionNewENR)
# in place of the plain insertion. Closed surfaces (the cube, fandisk, the elephant) run
# all four steps and their meshes match the surfaces; the tetrahedron crossed by a
# triangle fails the surface step, unless ResilientInsertion lets the crossing triangles
# go. fandisk needs the removal of a free vertex that its strict edge walk leaves on the
# diagonal of a grid square, between exactly coplanar points.
#   kyt_run_enr_test.sh <kyt_run program> <kyt_mesh_check program> <data folder>
set -u
KYT_RUN=$1
CHECK=$2
DATA=$3
TMP=$(mktemp -d "${TMPDIR:-/tmp}/kyt_run_enr_test.XXXXXX")
trap 'rm -rf "$TMP"' EXIT
. "$(dirname "$0")/script_checks.sh"

# sizes_of <surface>: NumericalResolution 1e-6 d, VolumeMinSize d/1000 and VolumeMaxSize d/20
# with d the diagonal of the surface's bounding box.
sizes_of() {
  local d
  d=$("$CHECK" "$1" | sed -n 's/.*diagonal=\([0-9.e+-]*\).*/\1/p' | head -1)
  [ -n "$d" ] || { fail "no diagonal for $1"; d=1; }
  awk -v d="$d" 'BEGIN { printf "--set NumericalResolution=%.17g --set VolumeMinSize=%.17g --set VolumeMaxSize=%.17g", d * 1e-6, d / 1000, d / 20 }'
}

for name in cube fandisk elephant; do
  surface="$DATA/meshes/cgal/$name.off"
  # shellcheck disable=SC2207
  sizes=($(sizes_of "$surface"))
  expect_exit 0 "record_$name" "$KYT_RUN" record "$surface" -o "$TMP/$name"
  expect_exit 0 "run_$name" "$KYT_RUN" run "$TMP/${name}_core.KYTReplay" "${sizes[@]}" \
    --set ResilientInsertionNewENR=1 -o "$TMP/$name.meshb"
  expect_line "$TMP/run_$name.out" "CreateMesh status=0"
  expect_line "$TMP/run_$name.err" "Running algorithm Surface-Insertion-ENR ..."
  grep -qE "Surface recovery : 0 / [0-9]+ missing edges and 0 / [0-9]+ missing faces" "$TMP/run_$name.err" ||
    fail "run_$name keeps input entities missing"
  expect_exit 0 "check_$name" "$CHECK" "$surface" "$TMP/$name.meshb"
done

crossed="$DATA/meshes/cgal/tetra_intersected_by_triangle.off"
# shellcheck disable=SC2207
sizes=($(sizes_of "$crossed"))
expect_exit 0 record_crossed "$KYT_RUN" record "$crossed" -o "$TMP/crossed"
expect_exit 2 crossed "$KYT_RUN" run "$TMP/crossed_core.KYTReplay" "${sizes[@]}" --set ResilientInsertionNewENR=1 \
  -o "$TMP/crossed.meshb"
expect_line "$TMP/crossed.err" "Cannot insert all surface elements"
expect_exit 0 crossed_resilient "$KYT_RUN" run "$TMP/crossed_core.KYTReplay" "${sizes[@]}" \
  --set ResilientInsertionNewENR=1 --set ResilientInsertion=1 --steps cad,vertex,surface -o "$TMP/crossed_r.meshb"
expect_line "$TMP/crossed_resilient.out" "CreateMesh status=0"
expect_line "$TMP/crossed_resilient.err" "Next iterations are resilients"
expect_line "$TMP/crossed_resilient.err" "uninserted triangles and "
expect_exit 0 crossed_read "$CHECK" "$TMP/crossed_r.meshb"

finish kyt_run_enr
