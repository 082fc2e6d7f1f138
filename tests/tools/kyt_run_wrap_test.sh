#!/usr/bin/env bash
# The newer wrap engine through the job runner: an open cube (side 100, the face y = 0
# missing) recorded and run through the cad, vertex and surface steps with "NewWrap" and
# "HoleSize" 250. open_cube.off itself, and the same cube with each face a 4 x 4 grid
# (written here), whose wrap closes the opening with triangles. A second run writes the
# same bytes.
#   kyt_run_wrap_test.sh <kyt_run program> <data folder>
set -u
KYT_RUN=$1
DATA=$2
TMP=$(mktemp -d "${TMPDIR:-/tmp}/kyt_run_wrap_test.XXXXXX")
trap 'rm -rf "$TMP"' EXIT
. "$(dirname "$0")/script_checks.sh"

# expect_in_order <file> <text>...: the file holds lines with these texts, in this order.
expect_in_order() {
  local file=$1 from=0 at
  shift
  for text in "$@"; do
    at=$(awk -v from="$from" -v text="$text" 'NR > from && index($0, text) { print NR; exit }' "$file")
    if [ -z "$at" ]; then
      fail "$(basename "$file") lacks, after line $from: $text"
      return
    fi
    from=$at
  done
}

# The sum of the counts of " Surface wrapper created N triangles".
created_triangles() {
  awk '{ at = index($0, " Surface wrapper created "); if (at) { split(substr($0, at + 25), w, " "); n += w[1] } }
       END { print n + 0 }' "$1"
}

awk 'BEGIN {
  n = 4; L = 100
  # the faces z = 0, z = L, x = 0, x = L, y = L: origin, u, v, and whether u x v points in
  split("0 0 0 L 0 0 0 L 0 1|0 0 L L 0 0 0 L 0 0|0 0 0 0 L 0 0 0 L 1|L 0 0 0 L 0 0 0 L 0|0 L 0 L 0 0 0 0 L 1", F, "|")
  for (f = 1; f <= 5; f++) {
    split(F[f], a, " ")
    for (k = 1; k <= 9; k++) c[k] = (a[k] == "L") ? L : a[k]
    for (i = 0; i < n; i++) for (j = 0; j < n; j++) {
      split(i " " j "|" i+1 " " j "|" i+1 " " j+1 "|" i " " j+1, S, "|")
      for (q = 1; q <= 4; q++) {
        split(S[q], s, " ")
        key = ""
        for (d = 0; d < 3; d++) { x[d] = c[d+1] + (c[d+4] * s[1] + c[d+7] * s[2]) / n; key = key " " x[d] }
        if (!(key in id)) { id[key] = nv++; V[nv] = key }
        p[q] = id[key]
      }
      if (a[10] == 1) { T[++nt] = p[1] " " p[3] " " p[2]; T[++nt] = p[1] " " p[4] " " p[3] }
      else { T[++nt] = p[1] " " p[2] " " p[3]; T[++nt] = p[1] " " p[3] " " p[4] }
    }
  }
  print "OFF"; print nv, nt, 0
  for (v = 1; v <= nv; v++) print substr(V[v], 2)
  for (t = 1; t <= nt; t++) print 3, T[t]
}' > "$TMP/open_cube4.off"

SIZES=(--set NumericalResolution=1e-4 --set VolumeMinSize=0.17 --set VolumeMaxSize=17)
WRAP=(--set NewWrap=1 --set HoleSize=250 --set ExternalGapSize=0 --set InternalGapSize=0)
LINES=("Running algorithm Surface-NewWrapping ..." "** Starting wrap process **" " Optimizing connectivity"
       "* Starting external wrap *" " Initializing classification" " Classifying using voxel shrink wrap"
       " Classifying gaps" " Performing precise wrap" " Creating surface entitities" " Surface wrapper created "
       " Finalizing wrap process")

for model in "$DATA/meshes/cgal/open_cube.off" "$TMP/open_cube4.off"; do
  stem=$(basename "$model" .off)
  expect_exit 0 "record_$stem" "$KYT_RUN" record "$model" -o "$TMP/$stem"
  for pass in 1 2; do
    expect_exit 0 "run_${stem}_$pass" "$KYT_RUN" run "$TMP/${stem}_core.KYTReplay" --steps cad,vertex,surface \
      "${SIZES[@]}" "${WRAP[@]}" -o "$TMP/${stem}_$pass.meshb"
  done
  expect_line "$TMP/run_${stem}_1.out" "CreateMesh status=0"
  expect_in_order "$TMP/run_${stem}_1.err" "${LINES[@]}"
  grep -qF "* Starting idealization of external domain *" "$TMP/run_${stem}_1.err" &&
    fail "$stem: the idealization ran at version 5"
  cmp -s "$TMP/${stem}_1.meshb" "$TMP/${stem}_2.meshb" || fail "$stem: the two runs wrote different meshes"
done
# Inside open_cube.off every tetrahedron reaches an armor vertex beyond the opening, so the
# whole cube starts in the wrapped region; the refined cube keeps tetrahedra of its own.
n=$(created_triangles "$TMP/run_open_cube4_1.err")
[ "$n" -ge 1 ] || fail "the refined cube's wrap created $n triangles"

finish kyt_run_wrap
