#!/usr/bin/env bash
# The resilient road's closing steps on a real model: the two intersecting spheres,
# recorded and run through the surface steps with "ResilientInsertion" at a resolution of
# 1e-12 of the box diagonal d. The intersecting triangles stay missing (5501), the
# domains are implicit (no corrective wrap), and the removal takes the uninserted
# triangles and edges out of the kernel.
#   kyt_run_resilient_test.sh <kyt_run program> <data folder>
set -u
KYT_RUN=$1
DATA=$2
TMP=$(mktemp -d "${TMPDIR:-/tmp}/kyt_run_resilient_test.XXXXXX")
trap 'rm -rf "$TMP"' EXIT
. "$(dirname "$0")/script_checks.sh"

SPHERES="$DATA/meshes/cgal/spheres_intersecting.off"
d=2.0784609484349978
set_of() { awk -v d="$d" -v f="$2" "BEGIN { printf \"--set $1=%.17g\", d * f }"; }
# shellcheck disable=SC2207
SIZES=($(set_of NumericalResolution 1e-12) $(set_of VolumeMinSize 0.001) $(set_of VolumeMaxSize 0.05))

expect_exit 0 record "$KYT_RUN" record "$SPHERES" -o "$TMP/spheres"
expect_exit 0 run "$KYT_RUN" run "$TMP/spheres_core.KYTReplay" --steps cad,vertex,surface --set ResilientInsertion=1 \
  "${SIZES[@]}" -o "$TMP/spheres.meshb"
expect_line "$TMP/run.out" "CreateMesh status=0"
expect_line "$TMP/run.err" "Some intersecting surface entities are missing"
expect_line "$TMP/run.err" " Performed 0 wraps and created 0 triangles to finalize NRU"
removed=$(sed -n 's/.*  Removed \([0-9]*\) uninserted triangles.*/\1/p' "$TMP/run.err" | head -1)
[ -n "$removed" ] && [ "$removed" -gt 0 ] || fail "no uninserted triangle removed (${removed:-none})"

finish kyt_run_resilient
