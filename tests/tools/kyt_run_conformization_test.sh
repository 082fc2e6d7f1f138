#!/usr/bin/env bash
# The Cartesian core made conformal end to end: the cube recorded and run with
# "ElementGeneration" 2 (d the box diagonal: "NumericalResolution" 1e-6 d, "VolumeMinSize"
# d/1000, "VolumeMaxSize" d/8). The run ends with status 0 and logs the complex stage and
# no "Cannot build a conformal mesh"; the written mesh holds hexahedra and pyramids and
# passes kyt_mesh_check --mixed (positive elements, no quadrangle against triangles, the
# input triangles as the boundary, the volume filled); a second run writes the same bytes.
#   kyt_run_conformization_test.sh <kyt_run program> <kyt_mesh_check program> <data folder>
set -u
KYT_RUN=$1
CHECK=$2
DATA=$3
TMP=$(mktemp -d "${TMPDIR:-/tmp}/kyt_run_conformization_test.XXXXXX")
trap 'rm -rf "$TMP"' EXIT
. "$(dirname "$0")/script_checks.sh"

CUBE="$DATA/meshes/cgal/cube.off"
d=3.4641016151377544
set_of() { awk -v d="$d" -v f="$2" "BEGIN { printf \"--set $1=%.17g\", d * f }"; }
# shellcheck disable=SC2207
SETTINGS=(--set ElementGeneration=2 $(set_of NumericalResolution 1e-6) $(set_of VolumeMinSize 0.001)
          $(set_of VolumeMaxSize 0.125))

expect_exit 0 record "$KYT_RUN" record "$CUBE" -o "$TMP/cube"
for run in first second; do
  expect_exit 0 "$run" "$KYT_RUN" run "$TMP/cube_core.KYTReplay" "${SETTINGS[@]}" -o "$TMP/$run.meshb"
  expect_line "$TMP/$run.out" "CreateMesh status=0"
done
expect_line "$TMP/first.err" "Running algorithm Volume-CartesianCore ..."
expect_line "$TMP/first.err" "Enforcing complex conformity ..."
if grep -qF "Cannot build a conformal mesh" "$TMP/first.err" "$TMP/first.out"; then
  fail "the run could not build a conformal mesh"
fi
expect_exit 0 check "$CHECK" "$CUBE" "$TMP/first.meshb" --mixed
expect_line "$TMP/check.out" "mixed mesh check passed"
count() { sed -n "s/.* $1=\([0-9]*\).*/\1/p" "$TMP/check.out" | head -1; }
hexahedra=$(count hexahedra)
pyramids=$(count pyramids)
[ "${hexahedra:-0}" -gt 0 ] || fail "no hexahedron in the mesh"
[ "${pyramids:-0}" -gt 0 ] || fail "no pyramid in the mesh"
echo "hexahedra=$hexahedra pyramids=$pyramids"
cmp -s "$TMP/first.meshb" "$TMP/second.meshb" || fail "the second run wrote other bytes"
finish kyt_run_conformization_test
