#!/usr/bin/env bash
# The job runner with EnforceNumericalResolution on: the recovery's resolution twins carry
# fandisk and the cube through all four steps, and the checker passes the surface and the
# written mesh.
#   kyt_run_resolution_test.sh <kyt_run program> <kyt_mesh_check program> <data folder>
set -u
KYT_RUN=$1
CHECK=$2
DATA=$3
TMP=$(mktemp -d "${TMPDIR:-/tmp}/kyt_run_resolution_test.XXXXXX")
trap 'rm -rf "$TMP"' EXIT
unset QORMshKYTCoreForceDebug QORMshKYTCoreForceDebugDeep QORMshKYTCoreForceDebugPrefix \
      QORMshKYTCoreForceKernelVersion QORMshKYTCoreForceVerbose QORMshKYTCoreNewWrap KYT_RUN_INTERRUPT_FROM_CALL
. "$(dirname "$0")/script_checks.sh"

# sizes_of <surface.off>: the --set options of a run at sizes relative to the diagonal d.
sizes_of() {
  "$CHECK" "$1" >"$TMP/sizes.out" 2>&1
  local d
  d=$(sed -n 's/.* diagonal=\([^ ]*\) .*/\1/p' "$TMP/sizes.out")
  SIZES=(--set NumericalResolution="$(awk -v d="$d" 'BEGIN { printf "%.17g", d * 1e-6 }')"
         --set VolumeMinSize="$(awk -v d="$d" 'BEGIN { printf "%.17g", d / 1000 }')"
         --set VolumeMaxSize="$(awk -v d="$d" 'BEGIN { printf "%.17g", d / 20 }')")
}

for name in fandisk cube; do
  OFF="$DATA/meshes/cgal/$name.off"
  sizes_of "$OFF"
  expect_exit 0 "record_$name" "$KYT_RUN" record "$OFF" -o "$TMP/$name"
  expect_exit 0 "run_$name" "$KYT_RUN" run "$TMP/${name}_core.KYTReplay" "${SIZES[@]}" \
    --set EnforceNumericalResolution=1 --steps cad,vertex,surface,volume -o "$TMP/$name.meshb"
  expect_line "$TMP/run_$name.out" "CreateMesh status=0 seconds="
  expect_line "$TMP/run_$name.err" "  Surface recovery : 0 / "
  expect_exit 0 "check_$name" "$CHECK" "$OFF" "$TMP/$name.meshb"
  expect_line "$TMP/check_$name.out" "mesh check passed"
done

finish kyt_run_resolution
