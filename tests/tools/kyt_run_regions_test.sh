#!/usr/bin/env bash
# What a user gets back from the job runner and the checker: the void cube's material and
# void told apart by their references (the material alone with ComputeComponents=1), its
# input vertices at their own doubles; the checker's corner reproducer and two planted wrong
# meshes; the measured time of a failed run; the failure text of a self-intersecting surface.
#   kyt_run_regions_test.sh <kyt_run program> <kyt_mesh_check program> <data folder>
set -u
KYT_RUN=$1
CHECK=$2
DATA=$3
TMP=$(mktemp -d "${TMPDIR:-/tmp}/kyt_run_regions_test.XXXXXX")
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

# expect_volume <file> <kind: material|void> <volume>: the file's one domain line of that
# kind gives that volume within 1e-9 relative.
expect_volume() {
  local got
  got=$(grep "^domain=.* $2\$" "$1" | sed -n 's/.* volume=\([^ ]*\) .*/\1/p')
  awk -v g="${got:-nan}" -v w="$3" 'BEGIN { d = g - w; if (d < 0) d = -d; exit !(g != "nan" && d <= 1e-9 * w) }' ||
    fail "$(basename "$1"): the $2 domain's volume is '${got:-none}', not $3"
}

# ---- the void cube: two domains by default, the material alone with ComputeComponents=1
VOID="$DATA/meshes/void_cube/void_cube.off"
sizes_of "$VOID"
expect_exit 0 record "$KYT_RUN" record "$VOID" -o "$TMP/void"
expect_exit 0 all "$KYT_RUN" run "$TMP/void_core.KYTReplay" "${SIZES[@]}" -o "$TMP/all.meshb"
[ "$(grep -c '^domain=' "$TMP/all.out")" -eq 2 ] || fail "the default run printed $(grep -c '^domain=' "$TMP/all.out") domains, not 2"
expect_exit 0 all_check "$CHECK" "$VOID" "$TMP/all.meshb"
expect_line "$TMP/all_check.out" "mesh check passed"
expect_line "$TMP/all_check.out" "exact_input_vertices=16/16"
[ "$(grep -c '^domain=' "$TMP/all_check.out")" -eq 2 ] || fail "the checker found $(grep -c '^domain=' "$TMP/all_check.out") domains, not 2"
expect_volume "$TMP/all_check.out" material 1.664
expect_volume "$TMP/all_check.out" void 0.064
# The runner's domain lines and the file's references agree.
for n in $(sed -n 's/^domain=\([0-9]*\) .*/\1/p' "$TMP/all.out"); do
  grep -q "^domain=$n .*" "$TMP/all_check.out" || fail "the runner's domain $n is no reference of the file"
done

expect_exit 0 outside "$KYT_RUN" run "$TMP/void_core.KYTReplay" "${SIZES[@]}" --set ComputeComponents=1 \
  -o "$TMP/outside.meshb"
[ "$(grep -c '^domain=' "$TMP/outside.out")" -eq 1 ] || fail "ComputeComponents=1 printed $(grep -c '^domain=' "$TMP/outside.out") domains, not 1"
expect_exit 0 outside_check "$CHECK" "$VOID" "$TMP/outside.meshb"
expect_line "$TMP/outside_check.out" "mesh check passed"
[ "$(grep -c '^domain=' "$TMP/outside_check.out")" -eq 1 ] || fail "ComputeComponents=1 wrote more than the material"
expect_volume "$TMP/outside_check.out" material 1.664

# ---- the checker: six tetrahedra of the unit cube, against a surface giving one corner as
# (0, -1e-17, -1e-17), whose neighbouring position cells near zero once collided
cat >"$TMP/cube6.mesh" <<'EOF'
MeshVersionFormatted 2
Dimension 3
Vertices
8
0 0 0 0
1 0 0 0
0 1 0 0
1 1 0 0
0 0 1 0
1 0 1 0
0 1 1 0
1 1 1 0
Triangles
12
2 4 8 1
1 4 2 1
6 2 8 1
1 2 6 1
4 3 8 1
1 3 4 1
3 7 8 1
1 7 3 1
5 6 8 1
1 6 5 1
7 5 8 1
1 5 7 1
Tetrahedra
6
1 2 4 8 1
1 6 2 8 1
1 4 3 8 1
1 3 7 8 1
1 5 6 8 1
1 7 5 8 1
End
EOF
{
  printf 'OFF\n8 12 0\n0 -1e-17 -1e-17\n1 0 0\n0 1 0\n1 1 0\n0 0 1\n1 0 1\n0 1 1\n1 1 1\n'
  sed -n '/^Triangles/,/^Tetrahedra/p' "$TMP/cube6.mesh" | awk 'NF == 4 { print 3, $1 - 1, $2 - 1, $3 - 1 }'
} >"$TMP/corner.off"
expect_exit 0 corner "$CHECK" "$TMP/corner.off" "$TMP/cube6.mesh"
expect_line "$TMP/corner.out" "mesh check passed"
# Planted faults: a tetrahedron removed; a tetrahedron of reference 0; two tetrahedra of
# another domain than their neighbours across faces that are no input triangles; an input
# triangle that is no face of the tetrahedra (the cube's diagonal triangle 0 1 6 for 0 4 6).
sed -e '/^1 7 5 8 1$/d' -e '/^Tetrahedra/{n;s/6/5/}' "$TMP/cube6.mesh" >"$TMP/missing_tetra.mesh"
sed 's/^1 7 5 8 1$/1 7 5 8 0/' "$TMP/cube6.mesh" >"$TMP/no_domain.mesh"
sed -e 's/^1 7 5 8 1$/1 7 5 8 2/' -e 's/^1 5 6 8 1$/1 5 6 8 2/' "$TMP/cube6.mesh" >"$TMP/split_domain.mesh"
for planted in missing_tetra no_domain split_domain; do
  expect_exit 1 "$planted" "$CHECK" "$TMP/corner.off" "$TMP/$planted.mesh"
  expect_line "$TMP/$planted.out" "FAIL "
done
expect_line "$TMP/no_domain.out" "1 tetrahedra with reference 0"
expect_line "$TMP/split_domain.out" "is no boundary triangle"
sed 's/^3 0 4 6$/3 0 1 6/' "$TMP/corner.off" >"$TMP/not_a_face.off"
expect_exit 1 not_a_face "$CHECK" "$TMP/not_a_face.off" "$TMP/cube6.mesh"
expect_line "$TMP/not_a_face.out" "boundary triangle (0, 1, 6) is a face of 0 tetrahedra inside"

# ---- a failed run reports the time it took: an open surface
OPEN="$DATA/meshes/cgal/open_cube.off"
sizes_of "$OPEN"
expect_exit 0 record_open "$KYT_RUN" record "$OPEN" -o "$TMP/open"
expect_exit 2 open "$KYT_RUN" run "$TMP/open_core.KYTReplay" "${SIZES[@]}" -o "$TMP/open.meshb"
seconds=$(sed -n 's/^CreateMesh status=0x80004005 seconds=\([^ ]*\)$/\1/p' "$TMP/open.out")
[ -n "$seconds" ] && [ "$seconds" != "1" ] || fail "the failed run printed seconds=${seconds:-none}"

# ---- two unit cubes overlapping by half on each axis, as one surface: the run fails with
# the reason, and the intersection lines name the input's vertices
{
  printf 'OFF\n16 24 0\n'
  for o in 0 0.5; do
    for z in 0 1; do for y in 0 1; do for x in 0 1; do
      awk -v x="$x" -v y="$y" -v z="$z" -v o="$o" 'BEGIN { print x + o, y + o, z + o }'
    done; done; done
  done
  for o in 0 8; do
    sed -n '/^Triangles/,/^Tetrahedra/p' "$TMP/cube6.mesh" | awk -v o="$o" 'NF == 4 { print 3, $1 - 1 + o, $2 - 1 + o, $3 - 1 + o }'
  done
} >"$TMP/two_cubes.off"
sizes_of "$TMP/two_cubes.off"
expect_exit 0 record_two "$KYT_RUN" record "$TMP/two_cubes.off" -o "$TMP/two"
expect_exit 2 two "$KYT_RUN" run "$TMP/two_core.KYTReplay" "${SIZES[@]}" -o "$TMP/two.meshb"
expect_line "$TMP/two.err" "Cannot insert all surface elements: the surface intersects itself"
grep -q "^pid - 1 : Intersection between .* (input vertices [0-9 ]*)$" "$TMP/two.err" ||
  fail "no intersection line names the input's vertices"

finish kyt_run_regions
