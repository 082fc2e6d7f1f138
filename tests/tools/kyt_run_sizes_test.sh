#!/usr/bin/env bash
# The size consolidations on a real model: fandisk recorded and run in debug mode.
#  - "KernelVersion" 5 runs "Surface-ConsolidateSizes": every vertex of a triangle of the
#    mesh it leaves has a positive size, the largest at most 50 times the smallest (the
#    surface bounds are the volume ones here), and the mesh matches the surface.
#  - With "VolumeProximityLayers" 3 the step refines the 644 triangles whose centroid's
#    inward ray meets the surface again within three times their longest edge (counted
#    from the OFF file alone) and writes its three proximity stages.
#    The layers also plan "Surface-Optimization", which changes the surface on purpose;
#    it is switched off here so that the mesh is compared with the input surface.
#  - At the default version "Volume-ConsolidateSizes" leaves every vertex of a
#    tetrahedron with a positive size, spanning at most 550 times.
#   kyt_run_sizes_test.sh <kyt_run program> <kyt_mesh_check program> <data folder>
set -u
KYT_RUN=$1
CHECK=$2
DATA=$3
TMP=$(mktemp -d "${TMPDIR:-/tmp}/kyt_run_sizes_test.XXXXXX")
trap 'rm -rf "$TMP"' EXIT
. "$(dirname "$0")/script_checks.sh"

FANDISK="$DATA/meshes/cgal/fandisk.off"
d=1.4521458501128597
set_of() { awk -v d="$d" -v f="$2" "BEGIN { printf \"--set $1=%.17g\", d * f }"; }
# shellcheck disable=SC2207
SIZES=($(set_of NumericalResolution 1e-6) $(set_of VolumeMinSize 0.001) $(set_of VolumeMaxSize 0.05))

# field <file> <key>: the value of key=value on the file's first line that has it.
field() { grep -o "$2=[^ ]*" "$1" | head -1 | cut -d= -f2; }
# at_most <name> <value> <limit>
at_most() { awk -v x="$2" -v l="$3" 'BEGIN { exit !(x <= l) }' || fail "$1 is $2, above $3"; }
# sizes <name> <stage prefix> triangles|tetrahedra <largest ratio>
sizes() {
  expect_exit 0 "$1" "$CHECK" "$2.meshb" --sizes "$2.sol" "$3"
  at_most "the size ratio of $1" "$(field "$TMP/$1.out" ratio)" "$4"
}

expect_exit 0 record "$KYT_RUN" record "$FANDISK" -o "$TMP/fandisk"
REPLAY="$TMP/fandisk_core.KYTReplay"

mkdir -p "$TMP/v5"
QORMshKYTCoreForceDebug=1 QORMshKYTCoreForceDebugPrefix="$TMP/v5/debug" \
  expect_exit 0 v5 "$KYT_RUN" run "$REPLAY" --set KernelVersion=5 "${SIZES[@]}" -o "$TMP/v5.meshb"
expect_line "$TMP/v5.err" "Running algorithm Surface-ConsolidateSizes ..."
for stage in before after; do
  for ext in meshb sol; do
    [ -f "$TMP/v5/debug_${stage}_surfacic_sizes_consolidation.$ext" ] || fail "no $stage .$ext of the surface sizes"
  done
done
sizes v5_sizes "$TMP/v5/debug_after_surfacic_sizes_consolidation" triangles 50
expect_exit 0 v5_check "$CHECK" "$FANDISK" "$TMP/v5.meshb"

mkdir -p "$TMP/layers"
QORMshKYTCoreForceDebug=1 QORMshKYTCoreForceDebugPrefix="$TMP/layers/debug" \
  expect_exit 0 layers "$KYT_RUN" run "$REPLAY" --set KernelVersion=5 "${SIZES[@]}" --set VolumeProximityLayers=3 \
  --set DebugDisableSurfaceOptimization=1 -o "$TMP/layers.meshb"
k=$(sed -n 's/.*Updated sizes on \([0-9]*\) triangles for proximity refinement.*/\1/p' "$TMP/layers.err" | head -1)
if [ -z "$k" ]; then
  fail "the layers run logs no proximity refinement"
else
  awk -v k="$k" 'BEGIN { exit !(k >= 644 * 0.99 && k <= 644 * 1.01) }' || fail "$k triangles refined, not about 644"
fi
for i in 1 2 3; do
  [ -f "$TMP/layers/debug_prox_${i}_surfacic_sizes_consolidation.meshb" ] || fail "no proximity stage $i"
done
expect_exit 0 layers_check "$CHECK" "$FANDISK" "$TMP/layers.meshb"
# The layers' mesh is not finer than the plain one (94,108 against 100,302 tetrahedra):
# after the capped triangles the step lets every other vertex that breaks the gradation
# grow to the top of what its neighbours allow, which the plain run never does; the
# counts are printed for the record.
expect_exit 0 v5_counts "$CHECK" "$TMP/v5.meshb"
expect_exit 0 layers_counts "$CHECK" "$TMP/layers.meshb"
echo "tetrahedra without layers: $(field "$TMP/v5_counts.out" Tetrahedra), with: $(field "$TMP/layers_counts.out" Tetrahedra)"

mkdir -p "$TMP/default"
QORMshKYTCoreForceDebug=1 QORMshKYTCoreForceDebugPrefix="$TMP/default/debug" \
  expect_exit 0 default "$KYT_RUN" run "$REPLAY" "${SIZES[@]}" -o "$TMP/default.meshb"
expect_line "$TMP/default.err" "Running algorithm Volume-ConsolidateSizes ..."
sizes default_sizes "$TMP/default/debug_after_sizes_consolidation" tetrahedra 550

finish kyt_run_sizes
