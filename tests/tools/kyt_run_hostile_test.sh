#!/usr/bin/env bash
# The job runner against hostile input: process counts it cannot hold, values a record
# cannot replay, record files that are links to devices or nested without bound, malformed
# OFF lines, and a record that fails. Each must end at once with its message and exit
# status, never crash or hang, and leave nothing half made behind.
#   kyt_run_hostile_test.sh <kyt_run program> <data folder>
set -u
KYT_RUN=$1
DATA=$2
TMP=$(mktemp -d "${TMPDIR:-/tmp}/kyt_run_hostile_test.XXXXXX")
trap 'rm -rf "$TMP"' EXIT
unset QORMshKYTCoreForceDebug QORMshKYTCoreForceDebugDeep QORMshKYTCoreForceDebugPrefix \
      QORMshKYTCoreForceKernelVersion QORMshKYTCoreForceVerbose QORMshKYTCoreNewWrap KYT_RUN_INTERRUPT_FROM_CALL
. "$(dirname "$0")/script_checks.sh"

# Every case runs under a time limit: a hang shows as exit 124.
LIMIT=(timeout 120)
SIZES=(--set NumericalResolution=0.001 --set VolumeMinSize=0.05 --set VolumeMaxSize=0.5)
CUBE="$DATA/gamma/cube_surface.mesh"

# ---- refused at record, before anything is written
# name | option | value | message
while IFS='|' read -r name option value message; do
  expect_exit 1 "$name" "${LIMIT[@]}" "$KYT_RUN" record "$CUBE" -o "$TMP/$name" "$option" "$value"
  expect_line "$TMP/$name.err" "$message"
  [ ! -e "$TMP/${name}_core.KYTReplay" ] || fail "$name left a record"
done <<'EOF'
processes_0|--processes|0|--processes takes an integer from 1 to 1024
processes_2_31|--processes|2147483648|--processes takes an integer from 1 to 1024
processes_2_32_minus_1|--processes|4294967295|--processes takes an integer from 1 to 1024
processes_1025|--processes|1025|--processes takes an integer from 1 to 1024
gradation_nan|--surface-gradation|nan|--surface-gradation takes a finite number
gradation_inf|--surface-gradation|inf|--surface-gradation takes a finite number
EOF

# A directory whose header is a link to an endless device is no record of ours.
mkdir -p "$TMP/zero_core.KYTReplay"
ln -s /dev/zero "$TMP/zero_core.KYTReplay/header.json"
expect_exit 1 record_zero "${LIMIT[@]}" "$KYT_RUN" record "$CUBE" -o "$TMP/zero"
expect_line "$TMP/record_zero.err" "refusing to record into $TMP/zero_core.KYTReplay"

# ---- records that cannot be replayed fail InitWithReplay at once
expect_exit 0 record "${LIMIT[@]}" "$KYT_RUN" record "$CUBE" -o "$TMP/job"
RECORD="$TMP/job_core.KYTReplay"
# bad_record <name> <instructions.json text>: a copy of the good record with these instructions.
bad_record() {
  cp -r "$RECORD" "$TMP/$1_core.KYTReplay"
  printf '%s\n' "$2" >"$TMP/$1_core.KYTReplay/instructions.json"
}
deep=$(printf '%*s' 100000 '' | tr ' ' '[')$(printf '%*s' 100000 '' | tr ' ' ']')
bad_record nested "{\"args\":[],\"func\":\"QORIMshKYTCore::Init\"}
{\"args\":[$deep],\"func\":\"QORIMshKYTCore::SetSurfaceGradation:double\"}"
bad_record init_args "{\"args\":[$deep],\"func\":\"QORIMshKYTCore::Init\"}"
bad_record wrong_type '{"args":["4"],"func":"QORIMshKYTCore::SetMaxNumberOfProcesses:uint"}'
bad_record unknown_call '{"args":[],"func":"QORIMshKYTCore::Init"}
{"args":[],"func":"QORIMshKYTCore::Mesh"}'
bad_record gradation_null '{"args":[null],"func":"QORIMshKYTCore::SetSurfaceGradation:double"}'
cp -r "$RECORD" "$TMP/zero_instructions_core.KYTReplay"
ln -sf /dev/zero "$TMP/zero_instructions_core.KYTReplay/instructions.json"
# name | message
while IFS='|' read -r name message; do
  expect_exit 2 "run_$name" "${LIMIT[@]}" "$KYT_RUN" run "$TMP/${name}_core.KYTReplay" "${SIZES[@]}" -o "$TMP/$name.meshb"
  expect_line "$TMP/run_$name.out" "InitWithReplay status=0x80004005"
  expect_line "$TMP/run_$name.err" "$message"
  [ ! -e "$TMP/$name.meshb" ] || fail "$name wrote a mesh"
done <<'EOF'
nested|Replay instruction 2: nested deeper than 4 levels
init_args|Replay instruction 1: nested deeper than 4 levels
wrong_type|Replay instruction 1: [json.exception.type_error.302] type must be number, but is string
unknown_call|Replay instruction 2: replay file is corrupted
gradation_null|Replay instruction 1: [json.exception.type_error.302] type must be number, but is null
zero_instructions|Record file instructions.json is not a regular file
EOF

# A recorded count the setter refuses is its message, not a pool of 2^31 processes.
bad_record huge_pool '{"args":[],"func":"QORIMshKYTCore::Init"}
{"args":[2147483648],"func":"QORIMshKYTCore::SetMaxNumberOfProcesses:uint"}
{"args":[1],"func":"QORIMshKYTCore::helper::ImportMesh:uint"}'
"${LIMIT[@]}" "$KYT_RUN" run "$TMP/huge_pool_core.KYTReplay" "${SIZES[@]}" -o "$TMP/huge_pool.meshb" \
  >"$TMP/huge_pool.out" 2>"$TMP/huge_pool.err"
code=$?
[ "$code" -eq 0 ] || [ "$code" -eq 1 ] || fail "huge_pool exited $code"
expect_line "$TMP/huge_pool.err" "KYTKernelUserParams-Exception : MaxNumberOfProcesses"
if grep -q "Resizing processes from 1 to [^1]" "$TMP/huge_pool.err"; then fail "huge_pool resized the pool"; fi

# ---- malformed OFF lines, each refused with its line number
# name | file text (\n for line ends) | message
while IFS='|' read -r name text message; do
  printf "$text" >"$TMP/$name.off"
  expect_exit 2 "off_$name" "${LIMIT[@]}" "$KYT_RUN" record "$TMP/$name.off" -o "$TMP/off_$name"
  expect_line "$TMP/off_$name.err" "$name.off:$message"
  [ ! -e "$TMP/off_${name}_core.KYTReplay" ] || fail "the OFF file $name left a record"
done <<'EOF'
hex_count|OFF\n3 0x10 0\n0 0 0\n1 0 0\n0 1 0\n|2: bad counts line
tiny_index|OFF\n3 1 0\n0 0 0\n1 0 0\n0 1 0\n3 0 1 4.9e-324\n|6: bad face line: "4.9e-324" is not an integer
cut_number|OFF\n3 1 0\n-0.70?107 0 0\n1 0 0\n0 1 0\n3 0 1 2\n|3: bad vertex line: "-0.70?107" is not a finite number
face_for_vertex|OFF\n4 1 0\n0 0 0\n1 0 0\n0 1 0\n3 0 1 2\n|6: bad vertex line: 4 values, not 3
after_faces|OFF\n3 1 0\n0 0 0\n1 0 0\n0 1 0\n3 0 1 2\n3 2 1 0\n|7: a line after the 1 faces the counts declare
EOF

# ---- inputs the run cannot mesh wholly fail with what they could not mesh
# The vertex lines of the cube [-1, 1]^3 of cube.off moved by $DX along x.
cube_vertices() {
  for z in -1 1; do
    for xy in "-1 -1" "-1 1" "1 1" "1 -1"; do
      set -- $xy
      echo "$(($1 + DX)) $2 $z"
    done
  done
}
# cube_faces <vertex offset> [drop]: its face lines, the last one left out with "drop".
cube_faces() {
  local o=$1 n=12
  [ "${2:-}" = drop ] && n=11
  printf '%s\n' "0 1 3" "3 1 2" "0 4 1" "1 4 5" "3 2 7" "7 2 6" "4 0 3" "7 4 3" "6 4 7" "6 5 4" "1 5 6" "2 1 6" |
    head -n $n | while read -r a b c; do echo "3 $((a + o)) $((b + o)) $((c + o))"; done
}
{ echo OFF; echo "16 23 0"; DX=0 cube_vertices; DX=4 cube_vertices; cube_faces 0; cube_faces 8 drop; } >"$TMP/open_pair.off"
{ echo OFF; echo "8 0 0"; DX=0 cube_vertices; } >"$TMP/points.off"
# name | message
while IFS='|' read -r name message; do
  expect_exit 0 "record_$name" "${LIMIT[@]}" "$KYT_RUN" record "$TMP/$name.off" -o "$TMP/$name"
  expect_exit 2 "run_$name" "${LIMIT[@]}" "$KYT_RUN" run "$TMP/${name}_core.KYTReplay" "${SIZES[@]}" -o "$TMP/$name.meshb"
  expect_line "$TMP/run_$name.err" "$message"
  expect_line "$TMP/run_$name.out" "CreateMesh status=0x80004005"
  [ ! -e "$TMP/$name.meshb" ] || fail "$name wrote a mesh"
done <<'EOF'
open_pair|A surface borders no domain to mesh (it is open, degenerate or outside every volume): triangle
points|No tetrahedron generated
EOF

# ---- a record that fails takes its directory away
cat >"$TMP/hexahedron.mesh" <<'EOF'
MeshVersionFormatted 2
Dimension 3
Vertices
8
0 0 0 0
1 0 0 0
1 1 0 0
0 1 0 0
0 0 1 0
1 0 1 0
1 1 1 0
0 1 1 0
Hexahedra
1
1 2 3 4 5 6 7 8 1
End
EOF
expect_exit 2 record_hexahedron "${LIMIT[@]}" "$KYT_RUN" record "$TMP/hexahedron.mesh" -o "$TMP/hexahedron"
expect_line "$TMP/record_hexahedron.err" "hexahedron.mesh: "
[ ! -e "$TMP/hexahedron_core.KYTReplay" ] || fail "the failed record left its directory"

finish kyt_run_hostile
