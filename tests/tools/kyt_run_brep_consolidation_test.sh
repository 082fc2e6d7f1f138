#!/usr/bin/env bash
# The B-rep consolidation step on a real model: fandisk with "ResilientInsertion" in debug
# mode. An OFF surface gives only implicit domains, so the step reports them, changes
# nothing, and its two volume-topology exports are the same file; the mesh still matches
# the surface.
#   kyt_run_brep_consolidation_test.sh <kyt_run program> <kyt_mesh_check program> <data folder>
set -u
KYT_RUN=$1
CHECK=$2
DATA=$3
TMP=$(mktemp -d "${TMPDIR:-/tmp}/kyt_run_brep_consolidation_test.XXXXXX")
trap 'rm -rf "$TMP"' EXIT
. "$(dirname "$0")/script_checks.sh"

FANDISK="$DATA/meshes/cgal/fandisk.off"
d=1.4521458501128597
set_of() { awk -v d="$d" -v f="$2" "BEGIN { printf \"--set $1=%.17g\", d * f }"; }
# shellcheck disable=SC2207
SIZES=($(set_of NumericalResolution 1e-6) $(set_of VolumeMinSize 0.001) $(set_of VolumeMaxSize 0.05))

expect_exit 0 record "$KYT_RUN" record "$FANDISK" -o "$TMP/fandisk"
QORMshKYTCoreForceDebug=1 QORMshKYTCoreForceDebugPrefix="$TMP/debug" \
  expect_exit 0 run "$KYT_RUN" run "$TMP/fandisk_core.KYTReplay" "${SIZES[@]}" --set ResilientInsertion=1 \
  -o "$TMP/fandisk.meshb"
expect_line "$TMP/run.err" "Running algorithm Surface-Brep-Consolidation ..."
expect_line "$TMP/run.err" "TOPO DOMAINS : EXPLICIT 0 "
grep -qF "Domain composition" "$TMP/run.err" && fail "implicit domains only, yet the composition was built"
before=$(ls "$TMP"/debug*_before_brep.meshb 2>/dev/null | head -1)
after=$(ls "$TMP"/debug*_after_brep.meshb 2>/dev/null | head -1)
if [ -z "$before" ] || [ -z "$after" ]; then
  fail "the two volume-topology exports are missing"
else
  cmp -s "$before" "$after" || fail "the step changed the volume topology"
fi
expect_exit 0 check "$CHECK" "$FANDISK" "$TMP/fandisk.meshb"

finish kyt_run_brep_consolidation
