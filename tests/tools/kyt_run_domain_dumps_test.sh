#!/usr/bin/env bash
# The domain dumps of a real run: fandisk meshed by the job runner with debug deep forced,
# so that the volume optimization dumps the domain records before and after its work.
# Every record line with parts is followed by the line of its first part, and a record
# without parts by no part line.
#   kyt_run_domain_dumps_test.sh <kyt_run program> <kyt_mesh_check program> <data folder>
set -u
KYT_RUN=$1
CHECK=$2
DATA=$3
SURFACE="$DATA/meshes/cgal/fandisk.off"
TMP=$(mktemp -d "${TMPDIR:-/tmp}/kyt_run_domain_dumps_test.XXXXXX")
trap 'rm -rf "$TMP"' EXIT
. "$(dirname "$0")/script_checks.sh"

expect_exit 0 surface "$CHECK" "$SURFACE"
d=$(sed -n 's/.* diagonal=\([^ ]*\) .*/\1/p' "$TMP/surface.out")
[ -n "$d" ] || { fail "no diagonal for $SURFACE"; finish kyt_run_domain_dumps; }
SIZES=(--set NumericalResolution="$(awk -v d="$d" 'BEGIN { printf "%.17g", d * 1e-6 }')"
       --set VolumeMinSize="$(awk -v d="$d" 'BEGIN { printf "%.17g", d / 1000 }')"
       --set VolumeMaxSize="$(awk -v d="$d" 'BEGIN { printf "%.17g", d / 20 }')")
expect_exit 0 record "$KYT_RUN" record "$SURFACE" -o "$TMP/fandisk"
QORMshKYTCoreForceDebugDeep=1 QORMshKYTCoreForceDebugPrefix="$TMP/debug" \
  expect_exit 0 run "$KYT_RUN" run "$TMP/fandisk_core.KYTReplay" "${SIZES[@]}" -o "$TMP/fandisk.meshb"

# The dump lines in message order, without their process prefix.
sed -n 's/^.* : \(  topo domain .*\)$/\1/p; s/^.* : \(  parent [0-9]* -> [0-9]*\)$/\1/p' "$TMP/run.err" >"$TMP/dump.txt"
grep -q "#prts=[1-9]" "$TMP/dump.txt" || fail "no dumped domain with parts"
awk '
  /^  topo domain / {
    if (want != "") { print "FAIL: no part line after: " last; bad++ }
    n = $0; sub(/.*#prts=/, "", n); sub(/\).*/, "", n)
    want = (n + 0 > 0) ? "  parent 1 -> " : ""; last = $0; next
  }
  /^  parent / {
    if (want == "" && index($0, "  parent 1 -> ") == 1) { print "FAIL: a part line after: " last; bad++ }
    if (want != "" && index($0, want) != 1) { print "FAIL: after " last " comes " $0; bad++ }
    want = ""; next
  }
  END { if (want != "") { print "FAIL: no part line after: " last; bad++ } exit bad > 0 }
' "$TMP/dump.txt" || fail "the part lines do not follow their records"

finish kyt_run_domain_dumps
