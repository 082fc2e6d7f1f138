// kyt_mesh_check: checks a tetrahedral mesh written by kyt_run against the OFF surface it
// was made from.
//
//   kyt_mesh_check SURFACE.off
//       Prints the surface's counts, the diagonal of its bounding box and the volume it
//       encloses.
//   kyt_mesh_check SURFACE.off VOLUME.meshb
//       Reads the volume mesh with the Gamma reader and checks that every tetrahedron has
//       a positive volume; that every input triangle, its corners matched by position
//       within 1e-9 of the diagonal, is a face of exactly one tetrahedron; that the file
//       holds exactly the input's number of triangles; and that the tetrahedra's volumes
//       add up to the volume the input triangles enclose (divergence theorem) within 1e-9
//       relative.
//
// Exit status: 0 when every check holds, 1 when one fails or for a usage error, 2 for a
// file that cannot be read.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <exception>
#include <string>
#include <unordered_map>
#include <vector>

#include "host/gamma/off_mesh.h"
#include "host/tarnvelt/gamma_reader.h"

namespace {

using tarnvelt_gamma::GammaKind;
using tarnvelt_gamma::GammaMesh;

// (b - a) . ((c - a) x (d - a)): six times the signed volume of (a, b, c, d).
double SixVolume(const double* a, const double* b, const double* c, const double* d) {
  const double u[3] = {b[0] - a[0], b[1] - a[1], b[2] - a[2]};
  const double v[3] = {c[0] - a[0], c[1] - a[1], c[2] - a[2]};
  const double w[3] = {d[0] - a[0], d[1] - a[1], d[2] - a[2]};
  return u[0] * (v[1] * w[2] - v[2] * w[1]) - u[1] * (v[0] * w[2] - v[2] * w[0]) + u[2] * (v[0] * w[1] - v[1] * w[0]);
}

struct Surface {
  OffPolygons off;
  double diagonal = 0;
  double volume = 0;  // signed: positive when the triangles face outwards
};

Surface ReadSurface(const std::string& path) {
  Surface s{ReadOffPolygons(path)};
  const std::size_t n = s.off.coordinates.size() / 3;
  double lo[3] = {HUGE_VAL, HUGE_VAL, HUGE_VAL}, hi[3] = {-HUGE_VAL, -HUGE_VAL, -HUGE_VAL};
  for (std::size_t v = 0; v < n; ++v) {
    for (int i = 0; i < 3; ++i) {
      lo[i] = std::min(lo[i], s.off.coordinates[3 * v + i]);
      hi[i] = std::max(hi[i], s.off.coordinates[3 * v + i]);
    }
  }
  if (n > 0) s.diagonal = std::hypot(hi[0] - lo[0], hi[1] - lo[1], hi[2] - lo[2]);
  const double origin[3] = {0, 0, 0};
  long double six = 0;
  for (const std::vector<int>& f : s.off.faces) {
    if (f.size() != 3) throw OffFaceError(path + ": a face is not a triangle");
    six += SixVolume(origin, &s.off.coordinates[3 * f[0]], &s.off.coordinates[3 * f[1]], &s.off.coordinates[3 * f[2]]);
  }
  s.volume = static_cast<double>(six / 6);
  return s;
}

// Vertices of the volume mesh by position, in cells of the matching tolerance.
class PositionIndex {
 public:
  PositionIndex(const GammaMesh& mesh, double tolerance) : mesh_(mesh), tolerance_(tolerance) {
    for (int v = 0; v < mesh.VertexCount(); ++v) cells_[Key(Cell(&mesh.coordinates[3 * v]))].push_back(v + 1);
  }
  // The vertices within the tolerance of p (each coordinate).
  std::vector<int> Near(const double* p) const {
    std::vector<int> found;
    const std::array<std::int64_t, 3> c = Cell(p);
    for (int dx = -1; dx <= 1; ++dx) {
      for (int dy = -1; dy <= 1; ++dy) {
        for (int dz = -1; dz <= 1; ++dz) {
          const auto it = cells_.find(Key({c[0] + dx, c[1] + dy, c[2] + dz}));
          if (it == cells_.end()) continue;
          for (const int v : it->second) {
            const double* q = &mesh_.coordinates[3 * (v - 1)];
            if (std::fabs(q[0] - p[0]) <= tolerance_ && std::fabs(q[1] - p[1]) <= tolerance_ &&
                std::fabs(q[2] - p[2]) <= tolerance_) {
              found.push_back(v);
            }
          }
        }
      }
    }
    return found;
  }

 private:
  std::array<std::int64_t, 3> Cell(const double* p) const {
    return {static_cast<std::int64_t>(std::floor(p[0] / tolerance_)), static_cast<std::int64_t>(std::floor(p[1] / tolerance_)),
            static_cast<std::int64_t>(std::floor(p[2] / tolerance_))};
  }
  static std::uint64_t Key(const std::array<std::int64_t, 3>& c) {
    std::uint64_t h = 1469598103934665603ull;
    for (const std::int64_t x : c) h = (h ^ static_cast<std::uint64_t>(x)) * 1099511628211ull;
    return h;
  }

  const GammaMesh& mesh_;
  double tolerance_;
  // Cells by the hash of their integer coordinates (two cells sharing a hash share a list:
  // Near compares positions, so that only costs time).
  std::unordered_map<std::uint64_t, std::vector<int>> cells_;
};

struct TriangleKey {
  std::array<int, 3> v;
  bool operator==(const TriangleKey&) const = default;
};
struct TriangleHash {
  std::size_t operator()(const TriangleKey& k) const {
    return (static_cast<std::size_t>(k.v[0]) * 73856093u) ^ (static_cast<std::size_t>(k.v[1]) * 19349663u) ^
           (static_cast<std::size_t>(k.v[2]) * 83492791u);
  }
};
TriangleKey Sorted(int a, int b, int c) {
  TriangleKey k{{a, b, c}};
  std::sort(k.v.begin(), k.v.end());
  return k;
}

int Check(const Surface& s, const GammaMesh& mesh) {
  int failures = 0;
  const auto fail = [&failures](const std::string& what) {
    std::printf("FAIL %s\n", what.c_str());
    ++failures;
  };
  const tarnvelt_gamma::GammaElements& tets = mesh.Of(GammaKind::kTetrahedra);
  const int triangleCount = mesh.Of(GammaKind::kTriangles).Count();
  std::printf("vertices=%d tetrahedra=%d triangles=%d\n", mesh.VertexCount(), tets.Count(), triangleCount);
  if (mesh.dimension != 3) {
    fail("the volume mesh is not three-dimensional");
    return failures;
  }
  if (tets.Count() == 0) {
    fail("no tetrahedron");
    return failures;
  }

  // Positive volumes, and how many tetrahedra hold each face.
  long nonPositive = 0;
  long double sum = 0;
  std::unordered_map<TriangleKey, int, TriangleHash> faceUses;
  faceUses.reserve(4 * static_cast<std::size_t>(tets.Count()));
  static constexpr int kFaces[4][3] = {{1, 2, 3}, {0, 2, 3}, {0, 1, 3}, {0, 1, 2}};
  for (int t = 0; t < tets.Count(); ++t) {
    const int* tv = &tets.vertices[4 * static_cast<std::size_t>(t)];
    const double* p[4];
    for (int i = 0; i < 4; ++i) p[i] = &mesh.coordinates[3 * static_cast<std::size_t>(tv[i] - 1)];
    const double six = SixVolume(p[0], p[1], p[2], p[3]);
    if (!(six > 0)) ++nonPositive;
    sum += six;
    for (const auto& f : kFaces) ++faceUses[Sorted(tv[f[0]], tv[f[1]], tv[f[2]])];
  }
  if (nonPositive != 0) fail(std::to_string(nonPositive) + " tetrahedra without a positive volume");

  // Every input triangle, through the input vertices matched by position.
  const double tolerance = 1e-9 * s.diagonal;
  const PositionIndex index(mesh, tolerance);
  const std::size_t inputVertices = s.off.coordinates.size() / 3;
  std::vector<int> match(inputVertices, 0);
  long unmatched = 0, ambiguous = 0;
  for (std::size_t v = 0; v < inputVertices; ++v) {
    const std::vector<int> near = index.Near(&s.off.coordinates[3 * v]);
    if (near.empty()) ++unmatched;
    else if (near.size() > 1) ++ambiguous;
    else match[v] = near[0];
  }
  if (unmatched != 0) fail(std::to_string(unmatched) + " input vertices without a mesh vertex at their position");
  if (ambiguous != 0) fail(std::to_string(ambiguous) + " input vertices with several mesh vertices at their position");
  long notOnce = 0;
  for (const std::vector<int>& f : s.off.faces) {
    if (match[f[0]] == 0 || match[f[1]] == 0 || match[f[2]] == 0) continue;  // counted above
    const auto it = faceUses.find(Sorted(match[f[0]], match[f[1]], match[f[2]]));
    if (it == faceUses.end() || it->second != 1) ++notOnce;
  }
  if (notOnce != 0) fail(std::to_string(notOnce) + " input triangles that are not a face of exactly one tetrahedron");
  if (triangleCount != static_cast<int>(s.off.faces.size())) {
    fail("the file holds " + std::to_string(triangleCount) + " triangles, the input " +
         std::to_string(s.off.faces.size()));
  }

  const double volume = static_cast<double>(sum / 6);
  const double enclosed = std::fabs(s.volume);
  const double relative = enclosed > 0 ? std::fabs(volume - enclosed) / enclosed : HUGE_VAL;
  std::printf("volume=%.17g enclosed=%.17g relative_difference=%.3g\n", volume, enclosed, relative);
  if (!(relative <= 1e-9)) fail("the tetrahedra do not fill the volume the surface encloses");
  if (failures == 0) std::printf("mesh check passed\n");
  return failures;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2 || argc > 3) {
    std::fprintf(stderr, "usage: kyt_mesh_check SURFACE.off [VOLUME.meshb]\n");
    return 1;
  }
  Surface surface;
  try {
    surface = ReadSurface(argv[1]);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "kyt_mesh_check: %s\n", e.what());
    return 2;
  }
  if (argc == 2) {
    std::printf("vertices=%zu triangles=%zu diagonal=%.17g volume=%.17g\n", surface.off.coordinates.size() / 3,
                surface.off.faces.size(), surface.diagonal, surface.volume);
    return 0;
  }
  GammaMesh mesh;
  try {
    mesh = tarnvelt_gamma::ReadGammaFile(argv[2]);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "kyt_mesh_check: %s\n", e.what());
    return 2;
  }
  return Check(surface, mesh) == 0 ? 0 : 1;
}
