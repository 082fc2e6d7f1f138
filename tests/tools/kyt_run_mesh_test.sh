#!/usr/bin/env bash
# A closed surface meshed end to end by the job runner: record the OFF surface, run every
# step with sizes relative to its bounding-box diagonal d, and check the written volume
# mesh against the surface (positive tetrahedra, every input triangle a face of exactly one
# tetrahedron, the input's triangle count, the enclosed volume, every input vertex at its
# own doubles); a second run writes the same bytes.
# The smallest dihedral angle of both runs must be above the given floor (degrees, 0 when
# not given).
#   kyt_run_mesh_test.sh <kyt_run program> <kyt_mesh_check program> <surface.off> [floor]
set -u
KYT_RUN=$1
CHECK=$2
SURFACE=$3
FLOOR=${4:-0}
NAME=$(basename "$SURFACE" .off)
TMP=$(mktemp -d "${TMPDIR:-/tmp}/kyt_run_mesh_test.XXXXXX")
trap 'rm -rf "$TMP"' EXIT
. "$(dirname "$0")/script_checks.sh"

expect_exit 0 surface "$CHECK" "$SURFACE"
d=$(sed -n 's/.* diagonal=\([^ ]*\) .*/\1/p' "$TMP/surface.out")
[ -n "$d" ] || { fail "no diagonal for $SURFACE"; finish "$NAME"; }
# The exported setter refuses a resolution of 0, which only the algorithms read as "full range".
SIZES=(--set NumericalResolution="$(awk -v d="$d" 'BEGIN { printf "%.17g", d * 1e-6 }')"
       --set VolumeMinSize="$(awk -v d="$d" 'BEGIN { printf "%.17g", d / 1000 }')"
       --set VolumeMaxSize="$(awk -v d="$d" 'BEGIN { printf "%.17g", d / 20 }')")

expect_exit 0 record "$KYT_RUN" record "$SURFACE" -o "$TMP/$NAME"
for run in 1 2; do
  expect_exit 0 run$run "$KYT_RUN" run "$TMP/${NAME}_core.KYTReplay" "${SIZES[@]}" -o "$TMP/$NAME.$run.meshb"
  out="$TMP/run$run.out"
  expect_line "$out" "CreateMesh status=0 seconds="
  expect_line "$out" "vertices="
  expect_line "$out" "q min/avg/max = "
  expect_line "$out" "quality h 2,3,4,5,10,100,1e3,1e4,0,- : "
  dihedral=$(sed -n 's/^min_dihedral_deg=\([^ ]*\) .*/\1/p' "$out")
  awk -v a="${dihedral:-0}" -v f="$FLOOR" 'BEGIN { exit !(a > 0 && a > f) }' ||
    fail "run $run: min_dihedral_deg=${dihedral:-none}, not above $FLOOR degrees"
done
sed 's/^/  /' "$TMP/run1.out"

before=$failures
expect_exit 0 check "$CHECK" "$SURFACE" "$TMP/$NAME.1.meshb"
[ "$failures" -ne "$before" ] || sed 's/^/  /' "$TMP/check.out"
# Every input vertex comes back with the input's own doubles.
n=$(sed -n 's/^vertices=\([0-9]*\) .*/\1/p' "$TMP/surface.out")
expect_line "$TMP/check.out" "exact_input_vertices=$n/$n"
cmp -s "$TMP/$NAME.1.meshb" "$TMP/$NAME.2.meshb" || fail "two runs wrote different files"

finish "$NAME"
