#!/usr/bin/env bash
# The whole road (kyt_run record + run: every step from the surface to the optimised
# tetrahedral mesh) against TetGen on the same closed surfaces, in the same run.
#
#   bench/road_vs_peers.sh [BUILD_DIR] [MODEL.off...]     (default build/release)
#
# Installs the Debian packages tetgen and gmsh when they are missing (only then; when not
# root it prints the apt-get line to run). For each model (by default fandisk, anc101 and
# the other closed models of data/meshes/cgal, then a smooth sphere written here at three
# resolutions giving about 1e5, 1e6 and 4e6 tetrahedra; ROAD_SPHERES=0 leaves the spheres
# out, ROAD_SPHERES=2 keeps the two smaller ones). The sphere is a cube sphere, whose
# triangles keep their shape at every resolution, so the series measures how the road
# grows with the count alone; ROAD_SPHERE_KIND=uv writes the UV sphere instead, whose
# triangles at the poles grow thinner with the resolution (aspect ratios about 14, 30 and
# 48 at the three sizes) and whose worst tetrahedra there no operator can improve:
#   - ours: `kyt_run record`, then `kyt_run run` with NumericalResolution d*1e-6 and the
#     model's sizes (VolumeMinSize d/1000 and VolumeMaxSize d/20, d the box diagonal; the
#     sphere's h for both), timed by its "CreateMesh ... seconds=";
#   - TetGen: `tetgen -pYq1.414a<V>` (the input triangles kept, as we keep them), V
#     calibrated until its tetrahedron count is within 10 % of ours, timed by its own "Total
#     running seconds";
# the two alternately, three times each. Printed per model: min and median seconds of
# both, the ratio of the medians per tetrahedron (ours / TetGen), both counts, the smallest
# dihedral angle and mean quality of both (TetGen's mesh measured by kyt_mesh_check with
# the same report kyt_run prints), and the peak resident memory of both (bytes per
# tetrahedron); then the growth exponent of time over the sphere series (time ~ n^e, least
# squares on the medians). A measurement, not a test: the exit status is 0 whatever the
# figures (2 when the build fails).
set -u
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build/release}
[ $# -gt 0 ] && shift
runs=3

for package in tetgen gmsh; do
  if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q 'install ok installed'; then
    if [ "$(id -u)" -eq 0 ]; then
      echo "Installing missing package: $package"
      if ! DEBIAN_FRONTEND=noninteractive apt-get install -y "$package" > /dev/null 2>&1; then
        apt-get update > /dev/null && DEBIAN_FRONTEND=noninteractive apt-get install -y "$package" > /dev/null
      fi
    else
      echo "Missing package: $package (install it with: sudo apt-get update && sudo apt-get install -y $package)"
    fi
  fi
done
have_tetgen=1
command -v tetgen > /dev/null || have_tetgen=0
have_time=1
[ -x /usr/bin/time ] || have_time=0

cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DKYT_BUILD_TESTS=OFF > /dev/null || exit 2
cmake --build "$build" -j "${JOBS:-4}" > /dev/null || exit 2
kyt_run=$build/tools/kyt_run
check=$build/tools/kyt_mesh_check

work=$(mktemp -d "${TMPDIR:-/tmp}/road_vs_peers.XXXXXX")
trap 'rm -rf "$work"' EXIT

field() { sed -n "s/.*$1=\([^ ]*\).*/\1/p" | head -1; }
# min and median of the numbers on standard input
min_median() { sort -g | awk '{ v[NR] = $1 } END { if (NR == 0) print "- -"; else print v[1], v[int((NR + 1) / 2)] }'; }
# peak resident memory in KB of the last /usr/bin/time report in a file, or -
peak_kb() { [ -s "$1" ] && awk '/^peak_kb=/ { k = substr($0, 9) } END { print (k == "" ? "-" : k) }' "$1" || echo -; }
timed() {  # timed <report file> <command...>: the command under /usr/bin/time when present
  local report=$1
  shift
  if [ "$have_time" -eq 1 ]; then /usr/bin/time -f "peak_kb=%M" -o "$report" "$@"; else : > "$report"; "$@"; fi
}

# A UV sphere of radius 1 with `rings` rings and 2*rings segments, as an OFF surface whose
# triangles face outwards.
write_sphere() {
  awk -v n="$1" 'BEGIN {
    pi = atan2(0, -1); m = 2 * n
    nv = 2 + (n - 1) * m; nf = 2 * m * (n - 1)
    print "OFF"; print nv, nf, 0
    print 0, 0, 1
    for (i = 1; i < n; ++i) {
      t = pi * i / n
      for (j = 0; j < m; ++j) { p = 2 * pi * j / m; printf "%.17g %.17g %.17g\n", sin(t) * cos(p), sin(t) * sin(p), cos(t) }
    }
    print 0, 0, -1
    south = nv - 1
    for (j = 0; j < m; ++j) print 3, 0, 1 + j, 1 + (j + 1) % m
    for (i = 1; i < n - 1; ++i) {
      for (j = 0; j < m; ++j) {
        a = 1 + (i - 1) * m + j; b = 1 + (i - 1) * m + (j + 1) % m
        c = 1 + i * m + j; d = 1 + i * m + (j + 1) % m
        print 3, a, c, d; print 3, a, d, b
      }
    }
    for (j = 0; j < m; ++j) { a = 1 + (n - 2) * m + j; b = 1 + (n - 2) * m + (j + 1) % m; print 3, a, south, b }
  }' > "$2"
}

# A cube sphere of radius 1: each face of the cube cut into n x n cells of equal angles,
# projected on the sphere, each cell two triangles split on its shorter diagonal and facing
# outwards. A vertex on a cube edge or corner is written once (keyed by its lattice point).
write_cube_sphere() {
  awk -v n="$1" 'BEGIN {
    pi = atan2(0, -1); nv = 0; nf = 0
    for (f = 0; f < 6; ++f) {
      ax = int(f / 2); s = (f % 2 == 0) ? 1 : -1
      for (i = 0; i <= n; ++i) for (j = 0; j <= n; ++j) {
        ta = -pi / 4 + pi / 2 * i / n; tb = -pi / 4 + pi / 2 * j / n
        a = sin(ta) / cos(ta); b = sin(tb) / cos(tb)
        I = s * (2 * i - n); J = 2 * j - n
        if (ax == 0) { x = s; y = a * s; z = b; key = (s * n) " " I " " J }
        else if (ax == 1) { y = s; z = a * s; x = b; key = J " " (s * n) " " I }
        else { z = s; x = a * s; y = b; key = I " " J " " (s * n) }
        if (!(key in id)) {
          r = sqrt(x * x + y * y + z * z)
          id[key] = nv; px[nv] = x / r; py[nv] = y / r; pz[nv] = z / r; ++nv
        }
        g[f, i, j] = id[key]
      }
    }
    for (f = 0; f < 6; ++f) for (i = 0; i < n; ++i) for (j = 0; j < n; ++j) {
      p = g[f, i, j]; q = g[f, i + 1, j]; r = g[f, i + 1, j + 1]; t = g[f, i, j + 1]
      d1 = (px[p] - px[r]) ^ 2 + (py[p] - py[r]) ^ 2 + (pz[p] - pz[r]) ^ 2
      d2 = (px[q] - px[t]) ^ 2 + (py[q] - py[t]) ^ 2 + (pz[q] - pz[t]) ^ 2
      if (d1 <= d2) { tri[nf++] = p " " q " " r; tri[nf++] = p " " r " " t }
      else { tri[nf++] = p " " q " " t; tri[nf++] = q " " r " " t }
    }
    print "OFF"; print nv, nf, 0
    for (v = 0; v < nv; ++v) printf "%.17g %.17g %.17g\n", px[v], py[v], pz[v]
    for (k = 0; k < nf; ++k) {
      split(tri[k], w, " "); A = w[1]; B = w[2]; C = w[3]
      ux = px[B] - px[A]; uy = py[B] - py[A]; uz = pz[B] - pz[A]
      vx = px[C] - px[A]; vy = py[C] - py[A]; vz = pz[C] - pz[A]
      nx = uy * vz - uz * vy; ny = uz * vx - ux * vz; nz = ux * vy - uy * vx
      if (nx * (px[A] + px[B] + px[C]) + ny * (py[A] + py[B] + py[C]) + nz * (pz[A] + pz[B] + pz[C]) < 0) print 3, A, C, B
      else print 3, A, B, C
    }
  }' > "$2"
}

# The box diagonal of an OFF surface.
diagonal() {
  awk 'NR == 1 { next } NR == 2 { nv = $1; next } nv > 0 && NF >= 3 {
         for (i = 1; i <= 3; ++i) { if (!(i in lo) || $i < lo[i]) lo[i] = $i; if (!(i in hi) || $i > hi[i]) hi[i] = $i }
         if (--nv == 0) exit }
       END { printf "%.17g\n", sqrt((hi[1]-lo[1])^2 + (hi[2]-lo[2])^2 + (hi[3]-lo[3])^2) }' "$1"
}

# TetGen's .node/.ele/.face as an ASCII Gamma mesh of tetrahedra and boundary triangles
# (what kyt_mesh_check reads).
tetgen_to_mesh() {
  # TetGen numbers from 0 or 1, as its input did: the first node's number says which.
  awk 'FNR == 1 && FILENAME ~ /node$/ { print "MeshVersionFormatted 2"; print "Dimension 3"; print "Vertices"; print $1; next }
       FILENAME ~ /node$/ && $1 !~ /^#/ && NF >= 4 { if (shift == "") shift = 1 - $1; print $2, $3, $4, 0; next }
       FNR == 1 && FILENAME ~ /ele$/ { print "Tetrahedra"; print $1; next }
       FILENAME ~ /ele$/ && $1 !~ /^#/ && NF >= 5 { print $2 + shift, $3 + shift, $4 + shift, $5 + shift, 1; next }
       FNR == 1 && FILENAME ~ /face$/ { print "Triangles"; print $1; next }
       FILENAME ~ /face$/ && $1 !~ /^#/ && NF >= 4 { print $2 + shift, $3 + shift, $4 + shift, 0 }
       END { print "End" }' "$1.node" "$1.ele" "$1.face" > "$2"
}

# Runs tetgen on `off` with volume bound V into stem.1.*; prints its count and seconds.
run_tetgen() {
  local off=$1 volume=$2 report=$3
  rm -f "${off%.off}".1.*
  timed "$report" tetgen -pYq1.414a"$volume"V "$off" > "$work/tetgen.log" 2>&1 || return 1
  local count seconds
  count=$(sed -n 's/^ *Mesh tetrahedra: *\([0-9]*\).*/\1/p' "$work/tetgen.log" | tail -1)
  seconds=$(sed -n 's/^Total running seconds: *\([0-9.]*\).*/\1/p' "$work/tetgen.log" | tail -1)
  echo "${count:-0} ${seconds:--}"
}

series_n=()
series_ours=()
series_theirs=()

measure() {  # measure <name> <off> <min size> <max size> <resolution> <series:0|1>
  local name=$1 off=$2 hmin=$3 hmax=$4 resolution=$5 series=$6
  echo "== $name"
  if ! "$kyt_run" record "$off" -o "$work/job" > "$work/record.log" 2>&1; then
    echo "  ours: record failed: $(tail -1 "$work/record.log")"
    return
  fi
  local sets=(--set NumericalResolution="$resolution" --set VolumeMinSize="$hmin" --set VolumeMaxSize="$hmax")
  local ours_s=() theirs_s=() count=0 volume="" tcount=0 ours_kb=- theirs_kb=-
  local i
  for ((i = 0; i < runs; ++i)); do
    if ! timed "$work/ours.time" "$kyt_run" run "$work/job_core.KYTReplay" "${sets[@]}" -o "$work/ours.meshb" \
        > "$work/ours.out" 2> "$work/ours.err"; then
      echo "  ours: run failed: $(grep -m1 "Exception" "$work/ours.err" || tail -1 "$work/ours.err")"
      return
    fi
    ours_s+=("$(field seconds < <(grep '^CreateMesh' "$work/ours.out"))")
    count=$(grep '^vertices=' "$work/ours.out" | field tetrahedra)
    ours_kb=$(peak_kb "$work/ours.time")
    [ "$have_tetgen" -eq 1 ] || continue
    if [ -z "$volume" ]; then  # calibrate V on the first round, untimed
      local enclosed
      enclosed=$("$check" "$off" "$work/ours.meshb" | field enclosed)
      volume=$(awk -v v="$enclosed" -v n="$count" 'BEGIN { printf "%.6g", 1.0 * v / n }')
      local k
      for ((k = 0; k < 6; ++k)); do
        read -r tcount _ < <(run_tetgen "$off" "$volume" "$work/tetgen.time") || break
        awk -v a="$tcount" -v b="$count" 'BEGIN { exit !(a >= 0.9 * b && a <= 1.1 * b) }' && break
        volume=$(awk -v v="$volume" -v a="$tcount" -v b="$count" 'BEGIN { if (a < 1) a = 1; printf "%.6g", v * a / b }')
      done
    fi
    local t s
    read -r t s < <(run_tetgen "$off" "$volume" "$work/tetgen.time") || { echo "  tetgen: failed"; have_tetgen=0; continue; }
    tcount=$t
    theirs_s+=("$s")
    theirs_kb=$(peak_kb "$work/tetgen.time")
  done
  local omin omed
  read -r omin omed < <(printf '%s\n' "${ours_s[@]}" | min_median)
  local oq odih
  oq=$(sed -n 's#^q min/avg/max = [^/]*/ *\([0-9.]*\) .*#\1#p' "$work/ours.out")
  odih=$(field min_dihedral_deg < "$work/ours.out")
  printf '  ours:   tetrahedra=%s seconds min=%s median=%s min_dihedral_deg=%s mean_quality=%s' "$count" "$omin" "$omed" \
    "$odih" "$oq"
  [ "$ours_kb" != - ] && [ "$count" -gt 0 ] && printf ' peak_bytes_per_tet=%.0f' "$(awk -v k="$ours_kb" -v n="$count" 'BEGIN { print k * 1024 / n }')"
  printf '\n'
  if [ "${#theirs_s[@]}" -eq 0 ]; then
    echo "  tetgen: not run"
    return
  fi
  local tmin tmed
  read -r tmin tmed < <(printf '%s\n' "${theirs_s[@]}" | min_median)
  tetgen_to_mesh "${off%.off}.1" "$work/tetgen.mesh"
  "$check" "$off" "$work/tetgen.mesh" > "$work/tetgen.check" 2>&1
  local tq tdih
  tq=$(sed -n 's#^q min/avg/max = [^/]*/ *\([0-9.]*\) .*#\1#p' "$work/tetgen.check")
  tdih=$(field min_dihedral_deg < "$work/tetgen.check")
  printf '  tetgen: tetrahedra=%s seconds min=%s median=%s min_dihedral_deg=%s mean_quality=%s (-pYq1.414a%s)' "$tcount" "$tmin" \
    "$tmed" "${tdih:--}" "${tq:--}" "$volume"
  [ "$theirs_kb" != - ] && [ "$tcount" -gt 0 ] && printf ' peak_bytes_per_tet=%.0f' "$(awk -v k="$theirs_kb" -v n="$tcount" 'BEGIN { print k * 1024 / n }')"
  printf '\n'
  # Also the median of the ratios of the runs taken in turn, which a machine whose speed
  # drifts during the measurement moves less.
  local paired=-
  if [ "${#theirs_s[@]}" -eq "${#ours_s[@]}" ]; then
    paired=$(for ((i = 0; i < ${#ours_s[@]}; ++i)); do
      awk -v a="${ours_s[i]}" -v b="${theirs_s[i]}" -v n="$count" -v m="$tcount" 'BEGIN {
        if (b > 0 && n > 0 && m > 0) printf "%.6f\n", (a / n) / (b / m) }'
    done | min_median | awk '{ print $2 }')
  fi
  awk -v a="$omed" -v n="$count" -v b="$tmed" -v m="$tcount" -v p="$paired" 'BEGIN {
    if (b > 0 && n > 0 && m > 0) printf "  ratio per tetrahedron (ours / tetgen) = %.3f (paired runs: median %s)\n", (a / n) / (b / m), (p == "" || p == "-") ? "-" : sprintf("%.3f", p) }'
  if [ "$series" -eq 1 ]; then
    series_n+=("$count")
    series_ours+=("$omed")
    series_theirs+=("$tmed")
  fi
}

models=("$@")
if [ ${#models[@]} -eq 0 ]; then
  for m in fandisk anc101 anchor couplingdown cylinder eight elephant mech-holes-shark pinion_small sphere star; do
    [ -f "$root/data/meshes/cgal/$m.off" ] && models+=("$root/data/meshes/cgal/$m.off")
  done
fi
for model in "${models[@]}"; do
  local_off=$work/$(basename "$model")
  cp "$model" "$local_off"
  d=$(diagonal "$local_off")
  measure "$(basename "$model" .off)" "$local_off" "$(awk -v d="$d" 'BEGIN { printf "%.17g", d / 1000 }')" \
    "$(awk -v d="$d" 'BEGIN { printf "%.17g", d / 20 }')" "$(awk -v d="$d" 'BEGIN { printf "%.17g", d * 1e-6 }')" 0
done

# The sphere series: h for about 1e5, 1e6 and 4e6 tetrahedra of the regular tetrahedron's
# volume h^3 / (6 sqrt 2) in the unit ball, the surface at the same h.
spheres=${ROAD_SPHERES:-3}
sizes=(0.0708 0.0329 0.0207)
for ((s = 0; s < spheres && s < 3; ++s)); do
  h=${sizes[$s]}
  if [ "${ROAD_SPHERE_KIND:-cube}" = uv ]; then
    rings=$(awk -v h="$h" 'BEGIN { printf "%d", atan2(0, -1) / h + 0.5 }')
    write_sphere "$rings" "$work/ball_$s.off"
    measure "UV sphere h=$h ($rings rings)" "$work/ball_$s.off" "$h" "$h" 2e-6 1
  else
    cells=$(awk -v h="$h" 'BEGIN { printf "%d", atan2(0, -1) / (2 * h) + 0.5 }')
    write_cube_sphere "$cells" "$work/ball_$s.off"
    measure "cube sphere h=$h ($cells cells a side)" "$work/ball_$s.off" "$h" "$h" 2e-6 1
  fi
done

if [ ${#series_n[@]} -ge 2 ]; then
  fit() {  # least-squares slope of log(time) against log(n)
    paste -d' ' <(printf '%s\n' "${series_n[@]}") <(printf '%s\n' "$@") |
      awk '$1 > 0 && $2 > 0 { x = log($1); y = log($2); sx += x; sy += y; sxx += x * x; sxy += x * y; k++ }
           END { if (k >= 2 && k * sxx - sx * sx != 0) printf "%.3f", (k * sxy - sx * sy) / (k * sxx - sx * sx); else printf "-" }'
  }
  echo "== growth over the sphere series (time ~ n^e): ours e=$(fit "${series_ours[@]}") tetgen e=$(fit "${series_theirs[@]}")"
fi
exit 0
