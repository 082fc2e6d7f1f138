#!/usr/bin/env bash
# The idealization step on a real model: fandisk with "IdealizationTolerance" d x 1e-4 in
# debug mode. Its facing surfaces are at least 0.007 apart and no edge is sharper than
# 45 degrees, so nothing is thin: the step runs, its check succeeds and it hands nothing
# over; the mesh still matches the surface.
#   kyt_run_idealization_test.sh <kyt_run program> <kyt_mesh_check program> <data folder>
set -u
KYT_RUN=$1
CHECK=$2
DATA=$3
TMP=$(mktemp -d "${TMPDIR:-/tmp}/kyt_run_idealization_test.XXXXXX")
trap 'rm -rf "$TMP"' EXIT
. "$(dirname "$0")/script_checks.sh"

FANDISK="$DATA/meshes/cgal/fandisk.off"
d=1.4521458501128597
set_of() { awk -v d="$d" -v f="$2" "BEGIN { printf \"--set $1=%.17g\", d * f }"; }
# shellcheck disable=SC2207
SIZES=($(set_of NumericalResolution 1e-6) $(set_of VolumeMinSize 0.001) $(set_of VolumeMaxSize 0.05)
       $(set_of IdealizationTolerance 1e-4))

expect_exit 0 record "$KYT_RUN" record "$FANDISK" -o "$TMP/fandisk"
QORMshKYTCoreForceDebug=1 QORMshKYTCoreForceDebugPrefix="$TMP/debug" \
  expect_exit 0 run "$KYT_RUN" run "$TMP/fandisk_core.KYTReplay" "${SIZES[@]}" -o "$TMP/fandisk.meshb"
expect_line "$TMP/run.err" "Running algorithm Surface-Idealization ..."
expect_line "$TMP/run.err" "  Idealisation : number of volume components "
expect_line "$TMP/run.err" "    Idealisation check : success "
expect_line "$TMP/run.err" "     number of swapped tetrahedra : 0"
expect_exit 0 check "$CHECK" "$FANDISK" "$TMP/fandisk.meshb"

# Without the tolerance the step is not planned.
expect_exit 0 plain "$KYT_RUN" run "$TMP/fandisk_core.KYTReplay" "${SIZES[@]:0:6}" -o "$TMP/plain.meshb"
grep -qF "Surface-Idealization" "$TMP/plain.err" && fail "the step ran without a tolerance"

finish kyt_run_idealization
