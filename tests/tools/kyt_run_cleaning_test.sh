#!/usr/bin/env bash
# A mesh without internal points: fandisk run by the job runner with "InternalPoints" false
# (no fill, no optimisation), once without a removal effort, which keeps the vertices the
# vertex step put inside, and once with effort 3, which removes some of them: the written
# mesh holds exactly the interior vertices the step says remain, and still fills the surface.
#   kyt_run_cleaning_test.sh <kyt_run program> <kyt_mesh_check program> <data folder>
set -u
KYT_RUN=$1
CHECK=$2
DATA=$3
SURFACE="$DATA/meshes/cgal/fandisk.off"
TMP=$(mktemp -d "${TMPDIR:-/tmp}/kyt_run_cleaning_test.XXXXXX")
trap 'rm -rf "$TMP"' EXIT
unset QORMshKYTCoreForceDebug QORMshKYTCoreForceDebugDeep QORMshKYTCoreForceDebugPrefix \
      QORMshKYTCoreForceKernelVersion QORMshKYTCoreForceVerbose QORMshKYTCoreNewWrap KYT_RUN_INTERRUPT_FROM_CALL
. "$(dirname "$0")/script_checks.sh"

expect_exit 0 surface "$CHECK" "$SURFACE"
d=$(sed -n 's/.* diagonal=\([^ ]*\) .*/\1/p' "$TMP/surface.out")
surface_vertices=$(awk 'NR == 2 { print $1; exit }' "$SURFACE")
SETS=(--set NumericalResolution="$(awk -v d="$d" 'BEGIN { printf "%.17g", d * 1e-6 }')"
      --set VolumeMinSize="$(awk -v d="$d" 'BEGIN { printf "%.17g", d / 1000 }')"
      --set VolumeMaxSize="$(awk -v d="$d" 'BEGIN { printf "%.17g", d / 20 }')"
      --set InternalPoints=false --set DebugDisableOptimization=true)
expect_exit 0 record "$KYT_RUN" record "$SURFACE" -o "$TMP/fandisk"

# interior <run>: the written vertices that are not the surface's.
interior() { echo $(($(sed -n 's/^vertices=\([0-9]*\).*/\1/p' "$TMP/$1.out") - surface_vertices)); }

expect_exit 0 kept "$KYT_RUN" run "$TMP/fandisk_core.KYTReplay" "${SETS[@]}" -o "$TMP/kept.meshb"
! grep -q "Removing internal points" "$TMP/kept.err" || fail "effort 0 removed points"
c0=$(interior kept)
[ "$c0" -gt 0 ] || fail "no interior vertex to remove: $c0"

expect_exit 0 cleaned "$KYT_RUN" run "$TMP/fandisk_core.KYTReplay" "${SETS[@]}" \
  --set InternalPointsRemovalEffort=3 -o "$TMP/cleaned.meshb"
expect_line "$TMP/cleaned.err" "Removing internal points ..."
expect_line "$TMP/cleaned.err" "Volume Cleaning : $c0 / "
r=$(sed -n 's/.* : \([0-9]*\) vertices remain$/\1/p' "$TMP/cleaned.err" | tail -1)
[ -n "$r" ] && [ "$r" -lt "$c0" ] || fail "$c0 interior vertices, '$r' remain"
[ "$(interior cleaned)" = "$r" ] || fail "the mesh holds $(interior cleaned) interior vertices, the step says $r"
expect_exit 0 check "$CHECK" "$SURFACE" "$TMP/cleaned.meshb"

finish kyt_run_cleaning
