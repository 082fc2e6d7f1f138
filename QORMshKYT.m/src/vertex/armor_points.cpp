/*
 * Adds helper points around and inside the meshed region and inserts them into the existing
 * tetrahedra, at three levels. The first covers the six faces of an enlarged box, the second fills
 * the bounds with cell centres, and the third lays a lattice over the triangles not yielded by the
 * topo face walk. Levels 1 and 2 append their whole point set and then share a loop of up to three
 * passes with an ever smaller minimum volume; level 3 offers each point once, right after creating
 * it. Insertion needs the marks and the vertex-to-tetrahedron array to be prepared beforehand.
 * Failures travel back as non-zero codes.
 */
#include "vertex/armor_points.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>
#include <unordered_set>

#include "foundation/compression/compression_ops.hpp"
#include "foundation/connectivity/tetra_links.hpp"
#include "foundation/debug/debug_file_ops.hpp"
#include "foundation/errors/exceptions.hpp"
#include "foundation/diagnostics/log.hpp"
#include "foundation/errors/result_codes.hpp"
#include "foundation/kernel/single_kernel.hpp"
#include "foundation/mesh/mesh_access.hpp"
#include "foundation/mesh/mesh_constants.hpp"
#include "foundation/storage/mesh_storage.hpp"
#include "foundation/quality/measure_set_ops.hpp"
#include "foundation/topology/topo_generators.hpp"
#include "kernel/operations/cavity/cavity_ops.hpp"
#include "kernel/operations/cavity/index_map.hpp"

namespace kyt::vertex {

namespace {

namespace KernelMesh = kernel::KernelMesh;
using kernel::BallOperatorCriteria;
using kernel::IndexMap;
using kernel::Kernel;

// Bits 0, 3, 4, 6, 7, 9, 16 and 17: locate with backtracking, protect the vertices, the
// surface vertices and triangles and the work-set vertices and triangles, and two bits
// the cavity builder passes on.
constexpr std::uint32_t kArmorOptions = 197337;
constexpr int kNoLimit = 2147483647;
// The rows differ in minVolume alone; the limits and option bits are common to all of them.
constexpr BallOperatorCriteria ArmorRow(double tolerance) {
  return BallOperatorCriteria{.minVolume = tolerance,
                              .minCavitySize = 0,
                              .maxCavitySize = 0,
                              .unused10 = kNoLimit,
                              .maxRemovals = kNoLimit,
                              .maxAdditions = kNoLimit,
                              .maxBoundaryFaces = 0,
                              .options = kArmorOptions,
                              .reserved = 0};
}

constexpr int kIndexMapSize = 333;
// Vertices offered between two compressions of the free tetrahedron slots.
constexpr int kCompressionCountdown = 10001;

// The side of the enlarged cube.
double CubeSide(const Kernel& k) {
  // inputBoxSize is read as the far corner of the box, not as a length, which is why the origin is
  // subtracted. An origin of -5 and a far corner of 15 give 20. Starting from 0 keeps the result
  // from going negative.
  double s = 0.0;
  for (int c = 0; c < 3; ++c) s = std::max(s, k.mesh.inputBoxSize[c] - k.mesh.inputBoxOrigin[c]);
  return s;
}

// trunc(x) for a count that the caller bounds afterwards: clamped into the int range
// first, NaN reading as 0.
int TruncCount(double x) {
  // Casting a double outside the int range is undefined, so the clamp comes before the cast. 2.9
  // gives 2, -2.9 gives -2 and 3e9 gives 2147483647. NaN fails both comparisons and ends at 0.
  if (!(x > 0)) return x < 0 ? static_cast<int>(std::max(x, -2147483647.0)) : 0;
  return static_cast<int>(std::min(x, 2147483647.0));
}

// Returns the new vertex id, or 0 when none could be appended, which callers turn into kNoMemory.
// The coordinate pointer is fetched after the append, so it refers to the array as the append left
// it.
int AppendPoint(Kernel& k, int kind, double x, double y, double z) {
  const int v = KernelMesh::AppendVertex(k, kind);
  if (v == 0) return 0;
  double* p = VertexPoint(k.mesh, v);
  p[0] = x;
  p[1] = y;
  p[2] = z;
  return v;
}

// The insertion passes of levels 1 and 2 over the vertices first..last: each pass offers
// the ones still without a tetrahedron, in the level's order, with its row; after each
// pass `line(p, remaining)` logs. Stops after the pass that leaves none, after pass 2 in
// any case, or at the first non-zero code.
template <class Line>
int InsertInPasses(Kernel& k, IndexMap& map, int first, int last, bool descending, bool chained, Line line) {
  const kernel::MeshStore& m = k.mesh;
  // Counts down on accepted insertions, so it equals the vertices still without a tetrahedron as
  // long as none of the range had one on entry.
  int remaining = last - first + 1;
  int countdown = kCompressionCountdown;
  for (int p = 0; p < 3; ++p) {
    for (int i = 0; i <= last - first; ++i) {
      const int v = descending ? last - i : first + i;
      // This test makes the later passes retry just the vertices that earlier, stricter ones left
      // over.
      if (VertexTetra(m, v) != 0) continue;
      map.vertex = v;
      // In chained mode the search starts at a tetrahedron of the vertex appended just before,
      // which is usually close by. The first vertex, or one whose predecessor was not inserted,
      // passes 0 and has no such hint.
      map.startTetra = chained && v > first ? VertexTetra(m, v - 1) : 0;
      map.volumeScale = 0.0;
      int inserted = 0;
      KYT_CHECK(KernelMesh::InsertVertex(k, map, &kArmorPassRows[p], &inserted));
      if (inserted != 0) --remaining;
      // Counts offers, accepted or not, and carries over from one pass to the next; vertices
      // skipped above do not count. The 10001st offer triggers the first compression.
      if (--countdown == 0) {
        KYT_CHECK(KernelMesh::CompressTetrahedraIfNeeded(k));
        countdown = kCompressionCountdown;
      }
    }
    line(p, remaining);
    if (remaining == 0) break;
  }
  return 0;
}

// What every level's insertion reads besides the tetrahedra.
int PrepareInsertion(Kernel& k) {
  KYT_CHECK(KernelMesh::RequestVertexMarks(k));
  KYT_CHECK(KernelMesh::RequestTetraMarks(k));
  // The passes read VertexTetra to tell which vertices are still loose, so this array must exist
  // before they start. An existing one is kept.
  if (k.mesh.vertexTetra == nullptr) KYT_CHECK(KernelMesh::BuildVertexToTetra(k));
  return 0;
}

// A point exactly on a bound counts as inside, since both comparisons are strict.
bool StrictlyOutsideBounds(const Kernel& k, const double* p) {
  for (int c = 0; c < 3; ++c) {
    if (p[c] < k.mesh.boxMin[c] || p[c] > k.mesh.boxMax[c]) return true;
  }
  return false;
}

void ExportMesh(Kernel& k, const char* suffix) {
  // Leaves before the debug prefix is read, so a run without debugging does not need that
  // parameter to be set.
  if (!k.params.IsDebug()) return;
  const std::string name = k.params.GetDebugPrefix() + suffix;  // "No default for debug prefix"
  kernel::LogTextString(k, 1, "Exporting mesh : ", name);
  KernelMesh::WriteMeshFile(k, name.c_str(), false, true, kernel::kTagInputTag, true, true, kernel::kTagInputTag);
}

}  // namespace

// Indexed by pass number in InsertInPasses, so the number of rows must match its pass limit. Order
// matters too: the strict volume comes first, and the looser ones take what it refused.
const BallOperatorCriteria kArmorPassRows[3] = {ArmorRow(0.01), ArmorRow(0.0001), ArmorRow(1e-8)};
const BallOperatorCriteria kThirdArmorRow = ArmorRow(1e-8);

// Splits the longest side into about m cells and gives the other sides cells of similar size.
// Extents 10, 4 and 1 with m = 5 give a target of 2, hence 5, 2 and 1 cells with steps 2, 2 and 1.
// m must be at least 1, because it is a divisor.
ArmorGrid::ArmorGrid(const double* lo, const double* hi, int m) {
  double extent[3];
  double longest = 0.0;
  for (int c = 0; c < 3; ++c) {
    lower[c] = lo[c];
    extent[c] = hi[c] - lo[c];
    longest = std::max(longest, extent[c]);
  }
  // A box shrunk to a point would make the target size 0 and the division below meaningless. With
  // 1.0 each axis ends up with one cell of step 0.
  if (!(longest > 0)) longest = 1.0;
  const double d = longest / m;
  for (int c = 0; c < 3; ++c) {
    cells[c] = std::min(std::max(TruncCount(std::ceil(extent[c] / d)), 1), m);
    step[c] = extent[c] / cells[c];
  }
}

int ArmorLvl1::InsertPrimaryArmor(Kernel& k) {
  kernel::MeshStore& m = k.mesh;
  IndexMap map(k, kIndexMapSize);
  const double side = CubeSide(k);
  const double count = m.vertexCount;

  // The density n follows both box size and vertex count, held to 10..200. With side 1000000 and
  // 600000 vertices, the two terms here are 61 and 6, so n1 is 61; the square root of 10000 is
  // 100, so n becomes 61.
  const double n1 = std::max(std::trunc(side * std::ldexp(1.0, -14)), std::trunc(std::sqrt(count / 3.14159) / 64));
  const int n = static_cast<int>(std::min(std::max(std::min(std::trunc(std::sqrt(count / 60)), n1), 10.0), 200.0));

  // w becomes the narrowest gap between the mesh bounds and the outer box, and 0.707 of it keeps
  // the shell between the two. Bounds 100..200 in a box 0..1000 on each axis have gaps 100 and
  // 800, so w is 70.7 and the shell runs from 29.3 to 270.7.
  double w = m.inputBoxSize[0] - m.inputBoxOrigin[0];
  for (int c = 0; c < 3; ++c) {
    w = std::min({w, m.inputBoxSize[c] - m.boxMax[c], m.boxMin[c] - m.inputBoxOrigin[c]});
  }
  w *= 0.707;
  double lower[3], upper[3], extent[3];
  double longest = -std::numeric_limits<double>::infinity();
  for (int c = 0; c < 3; ++c) {
    lower[c] = m.boxMin[c] - w;
    upper[c] = m.boxMax[c] + w;
    extent[c] = upper[c] - lower[c];
    longest = std::max(longest, extent[c]);
  }
  // Two points per axis is the minimum, for the two opposite faces and because the interpolation
  // divides by points - 1. With n = 10 and extents 90, 45 and 5, d is 10 and the axes get 9, 4 and
  // 2 points.
  int points[3] = {2, 2, 2};
  if (longest > 0) {
    const double d = longest / (n - 1);
    for (int c = 0; c < 3; ++c) points[c] = std::max(2, TruncCount(std::floor(extent[c] / d)));
  }
  const auto at = [&](int c, int a) {
    const double t = static_cast<double>(a) / (points[c] - 1);
    return (1 - t) * lower[c] + t * upper[c];
  };

  // A generous upper bound: six faces of at most n by n points need 6 * n * n, plus one for the
  // centre. At n = 200 it is 960001, and five times that still fits an int.
  const int room = 24 * n * n + 1;
  KYT_CHECK(KernelMesh::ReserveVertices(k, room));
  KYT_CHECK(KernelMesh::ReserveTetrahedra(k, 5 * room));
  const int first = m.vertexCount + 1;
  const int kind = kernel::kKindArmorOutside;
  // The x faces take their full lattice, borders included. The y faces then leave out the end
  // columns in x, and the z faces the borders in both x and y, so no shell point is made twice. A
  // 10 by 10 by 10 shell has 488 points.
  for (int ay = 0; ay < points[1]; ++ay) {
    for (int az = 0; az < points[2]; ++az) {
      if (AppendPoint(k, kind, lower[0], at(1, ay), at(2, az)) == 0) return kNoMemory;
      if (AppendPoint(k, kind, upper[0], at(1, ay), at(2, az)) == 0) return kNoMemory;
    }
  }
  for (int ax = 1; ax < points[0] - 1; ++ax) {
    for (int az = 0; az < points[2]; ++az) {
      if (AppendPoint(k, kind, at(0, ax), lower[1], at(2, az)) == 0) return kNoMemory;
      if (AppendPoint(k, kind, at(0, ax), upper[1], at(2, az)) == 0) return kNoMemory;
    }
  }
  for (int ax = 1; ax < points[0] - 1; ++ax) {
    for (int ay = 1; ay < points[1] - 1; ++ay) {
      if (AppendPoint(k, kind, at(0, ax), at(1, ay), lower[2]) == 0) return kNoMemory;
      if (AppendPoint(k, kind, at(0, ax), at(1, ay), upper[2]) == 0) return kNoMemory;
    }
  }
  if (n > 100) {
    const double* o = m.inputBoxOrigin;
    const double* s = m.inputBoxSize;
    if (AppendPoint(k, kernel::kKindAuxiliary, (s[0] + o[0]) * 0.5, (s[1] + o[1]) * 0.5, (s[2] + o[2]) * 0.5) == 0) {
      return kNoMemory;
    }
  }
  KYT_CHECK(PrepareInsertion(k));

  const int last = m.vertexCount;
  const int total = last - first + 1;
  KernelMesh::LogTextInt2(k, 1, "Primary armor vertices : ", total);
  if (total == 0) return 0;
  // Offered in descending order and unchained, so the centre point, appended last when n exceeds
  // 100, goes in first.
  return InsertInPasses(k, map, first, last, true, false, [&](int p, int remaining) {
    KernelMesh::LogTextIntTextIntTextIntTextIntTextIntTextIntText(k, 1, "Armor vertices insertion ", p, " : ",
                                                                  remaining, " / ", total, " (", points[0], ", ",
                                                                  points[1], ", ", points[2], ") remaining");
  });
}

int ArmorLvl2::InsertSecondaryArmor(Kernel& k) {
  kernel::MeshStore& m = k.mesh;
  IndexMap map(k, kIndexMapSize);
  const int a = TruncCount(CubeSide(k) * std::ldexp(1.0, -15));
  const bool fromVersion5 = k.params.IsVersionAtLeast(5);  // "No default for version" when unset
  const double count = fromVersion5 ? KernelMesh::CountVerticesOfKind(k, kernel::kKindSurface) : m.vertexCount;
  const int b = TruncCount(std::cbrt(count / 10));
  const int c = TruncCount(std::sqrt(count / 3.14159) / 32);
  // The box term caps the cube-root term, and the surface-like term c sets a floor. With 100000
  // counted vertices and side 1000000, b is 21, a is 30 and c is 5, so base is 21; an
  // amplification factor of 1.5 then makes it 31.
  int base = std::max(std::min(b, a), c);
  if (fromVersion5) {
    // Any double is accepted as the factor: a product that is not a number of at least
    // one cell gives no grid, and a huge one is bounded before it becomes an int.
    const double t = base * m.options.level2ArmorAmplificationFactor;
    base = std::isfinite(t) && t >= 1 ? static_cast<int>(std::min(std::trunc(t), 200.0)) : 0;
  }
  // At 200 cells per axis the grid has at most 8000000 points, so the cell product and the
  // fivefold tetrahedron reservation below stay within int.
  base = std::min(base, 200);
  KernelMesh::LogTextIntTextIntTextIntTextIntText(k, 1, "Secondary armor base : ", base, " (", c, " ", a, " ", b, ")");
  // Must return before the grid is built, as its constructor divides by base.
  if (base == 0) return 0;

  double lower[3], upper[3];
  kernel::Log(k, 1, "Second armor bbox");
  for (int i = 0; i < 3; ++i) {
    const double margin = 0.01 * (m.boxMax[i] - m.boxMin[i]);
    lower[i] = m.boxMin[i] - margin;
    upper[i] = m.boxMax[i] + margin;
    kernel::LogTextValueTextValueText(k, 1, " (", lower[i], ", ", upper[i], ")");
  }
  const ArmorGrid grid(lower, upper, base);
  // The fetched pointer is dropped; the call is made for its refresh, while the vertex range still
  // holds just the vertices from before this level.
  for (int v = 1; v <= m.vertexCount; ++v) {
    if (KernelMesh::IsVertexDeleted(k, v)) continue;
    double* metric = nullptr;
    KernelMesh::GetVertexMetric(k, v, &metric);  // refreshes a tensor from its size record
  }
  const int points = grid.cells[0] * grid.cells[1] * grid.cells[2];
  KernelMesh::LogTextInt2(k, 1, "Secondary armor vertices : ", points);
  KernelMesh::UseAlternateQualityMeasures(k);
  KYT_CHECK(KernelMesh::ReserveVertices(k, points));
  KYT_CHECK(KernelMesh::ReserveTetrahedra(k, 5 * points));

  const int first = m.vertexCount + 1;
  for (int ax = 0; ax < grid.cells[0]; ++ax) {
    for (int ay = 0; ay < grid.cells[1]; ++ay) {
      for (int az = 0; az < grid.cells[2]; ++az) {
        const double p[3] = {grid.Centre(0, ax), grid.Centre(1, ay), grid.Centre(2, az)};
        // Centres that fall in the 1% margin beyond the mesh bounds are marked as outside armor,
        // the rest as auxiliary.
        const int kind = StrictlyOutsideBounds(k, p) ? kernel::kKindArmorOutside : kernel::kKindAuxiliary;
        if (AppendPoint(k, kind, p[0], p[1], p[2]) == 0) return kNoMemory;
      }
    }
  }
  KYT_CHECK(PrepareInsertion(k));
  const int last = m.vertexCount;
  const int total = last - first + 1;
  // Ascending and chained, matching the append order: az runs fastest, so the preceding vertex is
  // normally the neighbouring cell along z.
  return InsertInPasses(k, map, first, last, false, true, [&](int p, int remaining) {
    KernelMesh::LogTextIntTextIntTextIntText(k, 2, "Secondary armor vertices insertion ", p, " : ", remaining, " / ",
                                             total, " remaining");
  });
}

int ArmorLvl3::InsertThirdArmor(Kernel& k) {
  kernel::MeshStore& m = k.mesh;
  IndexMap map(k, kIndexMapSize);
  std::unordered_set<int> boxed;
  kernel::Generator<int> walk = kernel::TopoFaceGenerator::Make(k);
  // The generator is resumed once before done() is first tested, so an empty walk ends the loop
  // without reading a value.
  for (walk.resume(); !walk.done(); walk.resume()) boxed.insert(walk.value());

  double lower[3], upper[3];
  // Inverted infinities let the first vertex set both bounds, and leave a negative infinite extent
  // when no triangle contributes, which the test on longest catches.
  for (int c = 0; c < 3; ++c) {
    lower[c] = std::numeric_limits<double>::infinity();
    upper[c] = -std::numeric_limits<double>::infinity();
  }
  for (int t = 1; t <= m.triangleCount; ++t) {
    if (boxed.count(t) != 0) continue;
    for (int i = 0; i < 3; ++i) {
      const double* p = VertexPoint(m, TriangleVertices(m, t)[i]);
      for (int c = 0; c < 3; ++c) {
        lower[c] = std::min(lower[c], p[c]);
        upper[c] = std::max(upper[c], p[c]);
      }
    }
  }
  KernelMesh::LogTextDoubleSeries(k, 1, "Third armor bbox :\n  (", lower[0], ", ", upper[0], ")\n  (", lower[1], ", ",
                                  upper[1], ")\n  (", lower[2], ", ", upper[2], ")");
  double extent[3];
  double longest = -std::numeric_limits<double>::infinity();
  for (int c = 0; c < 3; ++c) {
    extent[c] = upper[c] - lower[c];
    longest = std::max(longest, extent[c]);
  }
  // No free triangle (the box stayed empty) or all of them at one point: no lattice.
  if (!(longest > 0) || !std::isfinite(longest)) {
    KernelMesh::LogTextIntTextInt2(k, 1, "Third armor vertices : ", 0, "/", 0);
    return 0;
  }
  // The steps are strict: 9999 triangles give 10 cells, 10000 give 20 and 100000 give 40.
  const int cellsAlongLongest = m.triangleCount < 10000 ? 10 : m.triangleCount < 100000 ? 20 : 40;
  int cells[3];
  int layers[3];  // lattice indices 0 .. layers - 1 on each axis
  for (int c = 0; c < 3; ++c) {
    // Cell counts come from the extent before widening, so the same number of cells then spans 2.1
    // times the length. Extents 100, 50 and 4 with 10 cells give 10, 5 and 0, the last raised to
    // 1; the first axis grows by 55 at each end and its spacing becomes 21.
    cells[c] = TruncCount(cellsAlongLongest * extent[c] / longest);
    lower[c] -= 0.55 * extent[c];
    upper[c] += 0.55 * extent[c];
    cells[c] = std::max(cells[c], 1);
    // A flat axis gets one layer: two would put every point twice.
    layers[c] = extent[c] > 0 ? cells[c] + 1 : 1;
  }
  KernelMesh::LogTextDoubleTextIntTextIntTextInt(k, 1, "Third armor : ", longest, " -> ", cells[0], " ", cells[1], " ",
                                                 cells[2]);
  KYT_CHECK(PrepareInsertion(k));
  const auto at = [&](int c, int a) {
    const double t = static_cast<double>(a) / cells[c];
    return (1 - t) * lower[c] + t * upper[c];
  };
  int inserted = 0;
  int lastInserted = 0;
  for (int ax = 0; ax < layers[0]; ++ax) {
    for (int ay = 0; ay < layers[1]; ++ay) {
      for (int az = 0; az < layers[2]; ++az) {
        // Room is made one vertex at a time because each point is inserted before the next is
        // created.
        if (KernelMesh::ReserveVertices(k, 1) != 0) return kNoMemory;
        const int v = AppendPoint(k, kernel::kKindAuxiliary, at(0, ax), at(1, ay), at(2, az));
        if (v == 0) return kNoMemory;
        map.vertex = v;
        // The hint comes from the last accepted point rather than from v - 1, so a refused point
        // does not lose the starting place. Until one is accepted it is 0.
        map.startTetra = lastInserted != 0 ? VertexTetra(m, lastInserted) : 0;
        map.volumeScale = 0.0;
        int ok = 0;
        // One attempt with the loosest volume; a point refused here is not offered again.
        KYT_CHECK(KernelMesh::InsertVertex(k, map, &kThirdArmorRow, &ok));
        if (ok != 0) {
          ++inserted;
          lastInserted = v;
        }
      }
    }
  }
  KernelMesh::LogTextIntTextInt2(k, 1, "Third armor vertices : ", inserted, "/", layers[0] * layers[1] * layers[2]);
  return 0;
}

void ArmorLvl3::ExportBefore(Kernel& k) {
  // The counts are built whether or not debugging is on; just the file export depends on it.
  kernel::CheckLegacyError(k, KernelMesh::BuildVertexTetraCounts(k));
  ExportMesh(k, "_before_lvl3.meshb");
}

void ArmorLvl3::ExportAfter(Kernel& k) { ExportMesh(k, "_after_lvl3.meshb"); }

}  // namespace kyt::vertex
