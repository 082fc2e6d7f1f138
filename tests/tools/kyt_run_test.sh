#!/usr/bin/env bash
# The job runner end to end: record the cube surface, run it, the refusals, an interrupted
# run, the round trip of the two-domain tetrahedral cube, and the OFF input.
#   kyt_run_test.sh <kyt_run program> <kyt_mesh_check program> <data folder>
set -u
KYT_RUN=$1
CHECK=$2
DATA=$3
TMP=$(mktemp -d "${TMPDIR:-/tmp}/kyt_run_test.XXXXXX")
trap 'rm -rf "$TMP"' EXIT
unset QORMshKYTCoreForceDebug QORMshKYTCoreForceDebugDeep QORMshKYTCoreForceDebugPrefix \
      QORMshKYTCoreForceKernelVersion QORMshKYTCoreForceVerbose QORMshKYTCoreNewWrap KYT_RUN_INTERRUPT_FROM_CALL
. "$(dirname "$0")/script_checks.sh"

SIZES=(--set NumericalResolution=0.001 --set VolumeMinSize=0.05 --set VolumeMaxSize=0.5)

# ---- record and run the cube surface
expect_exit 0 record "$KYT_RUN" record "$DATA/gamma/cube_surface.mesh" -o "$TMP/job" --processes 4
RECORD="$TMP/job_core.KYTReplay"
entries=$(ls "$RECORD" 2>/dev/null | tr '\n' ' ')
[ "$entries" = "header.json instructions.json mesh_1.QORMshMesh " ] || fail "record holds: $entries"
expected='{"args":[],"func":"QORIMshKYTCore::Init"}
{"args":[4],"func":"QORIMshKYTCore::SetMaxNumberOfProcesses:uint"}
{"args":[1],"func":"QORIMshKYTCore::helper::ImportMesh:uint"}'
[ "$(cat "$RECORD/instructions.json" 2>/dev/null)" = "$expected" ] || fail "instructions: $(cat "$RECORD/instructions.json")"

expect_exit 0 run "$KYT_RUN" run "$RECORD" "${SIZES[@]}" -o "$TMP/out.meshb"
expect_line "$TMP/run.err" "pid - 1 : REPLAY found 3 instructions to be replayed"
expect_line "$TMP/run.out" "InitWithReplay status=0"
expect_line "$TMP/run.out" "CreateMesh status=0 seconds="
expect_line "$TMP/run.out" "step Vertex-Scaling seconds="
expect_line "$TMP/run.out" "step Volume-Optimization seconds="
expect_line "$TMP/run.out" "vertices="
expect_line "$TMP/run.out" "q min/avg/max = "
expect_line "$TMP/run.out" "quality h 2,3,4,5,10,100,1e3,1e4,0,- : "
expect_line "$TMP/run.out" "min_dihedral_deg="
expect_line "$TMP/run.out" "WriteGammaMesh $TMP/out.meshb status=0"
# expect_read_back <name> <mesh>: the mesh the run <name> wrote reads back, with the vertex
# count the run printed.
expect_read_back() {
  expect_exit 0 "$1_back" "$CHECK" "$2"
  local printed read
  printed=$(grep -o "^vertices=[0-9]*" "$TMP/$1.out")
  read=$(grep -o "^vertices=[0-9]*" "$TMP/$1_back.out")
  [ -n "$printed" ] && [ "$printed" = "$read" ] || fail "$1 printed '$printed', the file reads '$read'"
}
expect_read_back run "$TMP/out.meshb"

# ---- refusals
mkdir -p "$TMP/mine_core.KYTReplay"
echo "my notes" >"$TMP/mine_core.KYTReplay/notes.txt"
expect_exit 1 refused "$KYT_RUN" record "$DATA/gamma/cube_surface.mesh" -o "$TMP/mine"
[ "$(ls "$TMP/mine_core.KYTReplay")" = "notes.txt" ] && [ "$(cat "$TMP/mine_core.KYTReplay/notes.txt")" = "my notes" ] ||
  fail "the refused directory was changed"
expect_exit 1 no_max_size "$KYT_RUN" run "$RECORD" --set NumericalResolution=0.001 --set VolumeMinSize=0.05 \
  -o "$TMP/out2.meshb"
expect_exit 1 unknown_name "$KYT_RUN" run "$RECORD" "${SIZES[@]}" --set NoSuchParameter=1 -o "$TMP/out3.meshb"
expect_line "$TMP/unknown_name.err" "unknown parameter NoSuchParameter"
QORMshKYTCoreForceDebug=1 QORMshKYTCoreForceDebugPrefix="$TMP/job" \
  expect_exit 1 own_prefix "$KYT_RUN" run "$RECORD" "${SIZES[@]}" -o "$TMP/out4.meshb"
[ "$(cat "$RECORD/instructions.json")" = "$expected" ] || fail "the record changed"

# ---- values the library refuses: exit 1 before CreateMesh, the refused name shown, no mesh
bad_sets=("VolumeMinSize=-1" "NumericalResolution=0" "VolumeMaxSize=nan" "VolumeMaxSize=inf"
          "OptimizationLevel=99" "OptimizationLevel=-1" "Metric=99" "Verbose=99" "ElementTarget=99")
for i in "${!bad_sets[@]}"; do
  expect_exit 1 "bad_set_$i" "$KYT_RUN" run "$RECORD" "${SIZES[@]}" --set "${bad_sets[$i]}" -o "$TMP/bad_$i.meshb"
  expect_line "$TMP/bad_set_$i.err" "kyt_run: --set ${bad_sets[$i]} was refused"
  ! grep -q "CreateMesh status" "$TMP/bad_set_$i.out" || fail "bad_set_$i ran CreateMesh"
  [ ! -e "$TMP/bad_$i.meshb" ] || fail "bad_set_$i wrote a mesh"
done
# sizes that cannot hold together: the run fails with both values named
expect_exit 2 max_below_min "$KYT_RUN" run "$RECORD" --set NumericalResolution=0.001 --set VolumeMinSize=0.1 \
  --set VolumeMaxSize=1e-300 -o "$TMP/below.meshb"
expect_line "$TMP/max_below_min.err" "VolumeMaxSize 1e-300 is below VolumeMinSize 0.1"
[ ! -e "$TMP/below.meshb" ] || fail "max_below_min wrote a mesh"
# the hole size selects the older wrap engine: it runs its wrap and the run goes on
expect_exit 0 wrapping "$KYT_RUN" run "$RECORD" "${SIZES[@]}" --set HoleSize=0.1 -o "$TMP/wrap.meshb"
expect_line "$TMP/wrapping.err" "Running algorithm Surface-Wrapping ..."
expect_line "$TMP/wrapping.err" " Performing exact wrap"
expect_line "$TMP/wrapping.out" "CreateMesh status=0"

# ---- an interrupted run: the hook answers from the first poll on, after the first algorithm
KYT_RUN_INTERRUPT_FROM_CALL=1 expect_exit 2 interrupted "$KYT_RUN" run "$RECORD" "${SIZES[@]}" -o "$TMP/out5.meshb"
expect_line "$TMP/interrupted.out" "CreateMesh status=0x80004005 seconds="
expect_line "$TMP/interrupted.err" "User interruption requested"
[ "$(grep -c "Running algorithm " "$TMP/interrupted.err")" -eq 1 ] || fail "the interrupted run ran more than one algorithm"

# ---- the two-domain tetrahedral cube
expect_exit 0 record_cube "$KYT_RUN" record "$DATA/gamma/two_domain_cube.mesh" -o "$TMP/cube" --processes 2 \
  --verbose normal --kernel-version 5 --surface-gradation 1.2
expect_exit 0 cube "$KYT_RUN" run "$TMP/cube_core.KYTReplay" "${SIZES[@]}" -o "$TMP/cube.meshb"
expect_read_back cube "$TMP/cube.meshb"
expect_line "$TMP/cube.err" "pid - 1 : REPLAY found 6 instructions to be replayed"
expect_line "$TMP/cube.err" "pid - 1 : Running algorithm Volume-Import ..."
expect_line "$TMP/cube.out" "CreateMesh status=0 seconds="
# tetra_sets <ASCII Gamma mesh>: one line per tetrahedron, its corner positions sorted, then
# its reference; the lines sorted.
tetra_sets() {
  awk 'function pos(x, y, z,  s) { s = sprintf("%.6f %.6f %.6f", x, y, z); gsub(/-0\.000000/, "0.000000", s); return s }
       $1 == "Vertices" { getline n; for (i = 1; i <= n; ++i) { getline; v[i] = pos($1, $2, $3) } }
       $1 == "Tetrahedra" { getline n
         for (i = 1; i <= n; ++i) {
           getline; c[1] = v[$1]; c[2] = v[$2]; c[3] = v[$3]; c[4] = v[$4]
           for (a = 1; a <= 4; ++a) for (b = a + 1; b <= 4; ++b) if (c[b] < c[a]) { t = c[a]; c[a] = c[b]; c[b] = t }
           print c[1] " | " c[2] " | " c[3] " | " c[4] " | " $5
         } }' "$1" | sort
}
# Sizes from the cube's diagonal (sqrt 3); without the fill and the optimisation the written
# tetrahedra are exactly the file's, with their two domains.
expect_exit 0 cube_import "$KYT_RUN" run "$TMP/cube_core.KYTReplay" --set NumericalResolution=1.7320508075688772e-06 \
  --set VolumeMinSize=0.0017320508075688772 --set VolumeMaxSize=0.08660254037844386 \
  --set DebugDisableRegular=true --set DebugDisableOptimization=true -o "$TMP/cube_import.mesh"
expect_line "$TMP/cube_import.err" "Trying to import volume ..."
! grep -q " cannot be imported" "$TMP/cube_import.err" || fail "a domain of the cube was not imported"
[ "$(tetra_sets "$TMP/cube_import.mesh")" = "$(tetra_sets "$DATA/gamma/two_domain_cube.mesh")" ] ||
  fail "the written tetrahedra are not the file's: $(tetra_sets "$TMP/cube_import.mesh")"

# ---- OFF input: triangles only, read before the record starts
expect_exit 0 record_off "$KYT_RUN" record "$DATA/meshes/cgal/cube.off" -o "$TMP/off"
expect_line "$TMP/record_off.out" "ImportMesh $DATA/meshes/cgal/cube.off position=1"
[ -e "$TMP/off_core.KYTReplay/mesh_1.QORMshMesh" ] || fail "the OFF record holds no mesh"
expect_exit 1 record_quads "$KYT_RUN" record "$DATA/meshes/cgal/cube_quad.off" -o "$TMP/quads"
expect_line "$TMP/record_quads.err" "has 4 vertices, not 3"
[ ! -e "$TMP/quads_core.KYTReplay" ] || fail "a refused OFF input left a record"
printf 'OFF\n3 1 0\n0 0 0\n1 0 0\n' >"$TMP/short.off"
expect_exit 2 record_short "$KYT_RUN" record "$TMP/short.off" -o "$TMP/short"
expect_line "$TMP/record_short.err" "short.off:4: file ends before the vertices"
[ ! -e "$TMP/short_core.KYTReplay" ] || fail "an unreadable OFF input left a record"

# ---- the shipped surfaces are the files their README describes
(cd "$DATA/meshes" && sha256sum --check --quiet SHA256SUMS) >"$TMP/sums.out" 2>&1 || fail "SHA256SUMS: $(cat "$TMP/sums.out")"
fandisk_sum=$(sha256sum "$DATA/meshes/cgal/fandisk.off" | cut -d' ' -f1)
grep -qF "\`$fandisk_sum\`" "$DATA/meshes/README.md" || fail "the README does not give fandisk.off's SHA-256 $fandisk_sum"

finish kyt_run
