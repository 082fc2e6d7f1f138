#!/usr/bin/env bash
# A CAD body meshed end to end by the job runner: make_primitive writes the body's
# geometry container, kyt_run records it and runs every step at the uniform size h, and
# the written mesh is checked against the body (kyt_mesh_check VOLUME.meshb --<body>:
# positive tetrahedra, each boundary triangle a face of exactly one of them and no other
# face held once, every boundary vertex on the body's surface, the volumes, a watertight
# boundary with V - E + F = 2). A second run writes the same bytes. The checker refuses the
# mesh against a larger body, and both tools refuse what names no body.
#   kyt_run_cad_test.sh <kyt_run> <kyt_mesh_check> <make_primitive> <h> --box L | --cylinder R H | --sphere R
set -u
KYT_RUN=$1
CHECK=$2
MAKE=$3
H=$4
shift 4
BODY=("$@")
NAME=${BODY[0]#--}
TMP=$(mktemp -d "${TMPDIR:-/tmp}/kyt_run_cad_test.XXXXXX")
trap 'rm -rf "$TMP"' EXIT
unset QORMshKYTCoreForceDebug QORMshKYTCoreForceDebugDeep QORMshKYTCoreForceDebugPrefix \
      QORMshKYTCoreForceKernelVersion QORMshKYTCoreForceVerbose QORMshKYTCoreNewWrap KYT_RUN_INTERRUPT_FROM_CALL
. "$(dirname "$0")/script_checks.sh"

SETS=(--set SurfaceSizeMode=0 --set NumericalResolution=1e-6 --set VolumeMinSize="$H" --set VolumeMaxSize="$H")

expect_exit 0 make "$MAKE" "${BODY[@]}" -o "$TMP/$NAME.NVDN"
[ -s "$TMP/$NAME.NVDN" ] || { fail "make_primitive wrote no container"; finish "$NAME"; }
expect_exit 0 record "$KYT_RUN" record "$TMP/$NAME.NVDN" -o "$TMP/$NAME"
for run in 1 2; do
  expect_exit 0 run$run "$KYT_RUN" run "$TMP/${NAME}_core.KYTReplay" "${SETS[@]}" -o "$TMP/$NAME.$run.meshb"
  out="$TMP/run$run.out"
  expect_line "$out" "CreateMesh status=0 seconds="
  expect_line "$out" "vertices="
  expect_line "$out" "q min/avg/max = "
  expect_line "$out" "quality h 2,3,4,5,10,100,1e3,1e4,0,- : "
  dihedral=$(sed -n 's/^min_dihedral_deg=\([^ ]*\) .*/\1/p' "$out")
  awk -v a="${dihedral:-0}" 'BEGIN { exit !(a > 0) }' || fail "run $run: min_dihedral_deg=${dihedral:-none}, not positive"
done
sed 's/^/  /' "$TMP/run1.out"

before=$failures
expect_exit 0 check "$CHECK" "$TMP/$NAME.1.meshb" "${BODY[@]}"
[ "$failures" -ne "$before" ] || sed 's/^/  /' "$TMP/check.out"
cmp -s "$TMP/$NAME.1.meshb" "$TMP/$NAME.2.meshb" || fail "two runs wrote different files"

# The same mesh against a body twice as large is refused, as are bodies and lengths that
# make no body (exit 1 each).
case $NAME in
  box) LARGER=(--box "$(awk -v l="${BODY[1]}" 'BEGIN { print 2 * l }')") ;;
  cylinder) LARGER=(--cylinder "$(awk -v r="${BODY[1]}" 'BEGIN { print 2 * r }')" "${BODY[2]}") ;;
  *) LARGER=(--sphere "$(awk -v r="${BODY[1]}" 'BEGIN { print 2 * r }')") ;;
esac
expect_exit 1 larger "$CHECK" "$TMP/$NAME.1.meshb" "${LARGER[@]}"
expect_line "$TMP/larger.out" "FAIL a boundary vertex lies"
i=0
for args in "--box" "--box 0" "--cylinder 1" "--sphere -1" "--cone 1" "--sphere 1 --box 1"; do
  i=$((i + 1))
  # shellcheck disable=SC2086
  expect_exit 1 refused_check$i "$CHECK" "$TMP/$NAME.1.meshb" $args
  # shellcheck disable=SC2086
  expect_exit 1 refused_make$i "$MAKE" $args -o "$TMP/refused.NVDN"
done
expect_exit 1 no_output "$MAKE" "${BODY[@]}"
[ ! -e "$TMP/refused.NVDN" ] || fail "a refused body wrote a container"

finish "$NAME"
