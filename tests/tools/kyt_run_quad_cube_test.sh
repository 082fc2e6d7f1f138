#!/usr/bin/env bash
# The cube whose six faces are quadrangles made conformal end to end: the Gamma mesh of
# six quadrangles recorded and run with "NumericalResolution" 1e-6 d, "VolumeMinSize"
# d/1000 and "VolumeMaxSize" d/20 (d the box diagonal). The run ends with status 0, logs
# the step and its surface stage and no "Cannot build a conformal mesh"; the written mesh
# holds exactly six pyramids and passes kyt_mesh_check --mixed against the quadrangles
# (positive elements, faces shared alike, the six quadrangles as the boundary, the volume
# filled) but not against the cube of twelve triangles; a second run writes the same bytes.
#   kyt_run_quad_cube_test.sh <kyt_run program> <kyt_mesh_check program> <data folder>
set -u
KYT_RUN=$1
CHECK=$2
DATA=$3
TMP=$(mktemp -d "${TMPDIR:-/tmp}/kyt_run_quad_cube_test.XXXXXX")
trap 'rm -rf "$TMP"' EXIT
. "$(dirname "$0")/script_checks.sh"

d=3.4641016151377544
set_of() { awk -v d="$d" -v f="$2" "BEGIN { printf \"--set $1=%.17g\", d * f }"; }
# shellcheck disable=SC2207
SETTINGS=($(set_of NumericalResolution 1e-6) $(set_of VolumeMinSize 0.001) $(set_of VolumeMaxSize 0.05))

expect_exit 0 record "$KYT_RUN" record "$DATA/gamma/cube_quad.mesh" -o "$TMP/cube"
for run in first second; do
  expect_exit 0 "$run" "$KYT_RUN" run "$TMP/cube_core.KYTReplay" "${SETTINGS[@]}" -o "$TMP/$run.meshb"
  expect_line "$TMP/$run.out" "CreateMesh status=0"
done
expect_line "$TMP/first.err" "Running algorithm Volume-Conformization ..."
expect_line "$TMP/first.err" "Enforcing surface complex conformity ..."
if grep -qF "Cannot build a conformal mesh" "$TMP/first.err" "$TMP/first.out"; then
  fail "the run could not build a conformal mesh"
fi
expect_exit 0 check "$CHECK" "$DATA/meshes/cgal/cube_quad.off" "$TMP/first.meshb" --mixed
expect_line "$TMP/check.out" "mixed mesh check passed"
pyramids=$(sed -n "s/.* pyramids=\([0-9]*\).*/\1/p" "$TMP/check.out" | head -1)
[ "${pyramids:-0}" -eq 6 ] || fail "the mesh holds ${pyramids:-no} pyramids, not 6"
echo "pyramids=$pyramids"
# Against the cube of twelve triangles the quadrangles are no input faces.
expect_exit 1 triangles "$CHECK" "$DATA/meshes/cgal/cube.off" "$TMP/first.meshb" --mixed
expect_line "$TMP/triangles.out" "FAIL 6 quadrangles on the boundary that are no input face"
cmp -s "$TMP/first.meshb" "$TMP/second.meshb" || fail "the second run wrote other bytes"
finish kyt_run_quad_cube_test
