// Admissibility of a tetrahedron (protected vertices, edges and triangles), the metric
// in-sphere test, and the acceptance steps after the star-shaping: split edges at a
// re-inserted vertex, quality, edge lengths, the closed boundary and the swallowed
// entities.
#include <algorithm>
#include <limits>

#include "foundation/connectivity/edge_face_hashes.hpp"
#include "foundation/connectivity/surface_lookups.hpp"
#include "foundation/connectivity/work_sets.hpp"
#include "foundation/containers/allocator.hpp"
#include "foundation/containers/int_list.hpp"
#include "foundation/containers/key_table.hpp"
#include "foundation/errors/exceptions.hpp"
#include "foundation/errors/result_codes.hpp"
#include "foundation/mesh/mesh_access.hpp"
#include "foundation/storage/mesh_storage.hpp"
#include "kernel/operations/cavity/cavity_support.hpp"
#include "kernel/operations/location/tetra_lookups.hpp"

namespace kyt::kernel {

using cavity::FaceIds;

bool KernelMesh::CanAddToCavity(const CavityContext& cx, int t, int* reason) {
  const MeshStore& m = cx.kernel->mesh;
  if (cavity::ProtectsNothing(m, TetraVertices(m, t), cx.options)) return true;  // the common case needs no neighbour
  // Bit f set: the neighbour across face f (1..4) is in the cavity.
  return cavity::CanAddBordering(cx, t, cavity::CavityFaces(m, TetraNeighbours(m, t), cx.cavityStamp), reason);
}

bool cavity::CanAddBordering(const CavityContext& cx, int t, unsigned inside, int* reason) {
  Kernel& k = *cx.kernel;
  MeshStore& m = k.mesh;
  const int* tv = TetraVertices(m, t);
  const std::uint32_t opt = cx.options;
  const int stamp = cx.cavityStamp;
  if (inside == 0) return true;  // nothing of t borders the cavity: no face, edge or vertex goes

  // Bit i set: vertex tv[i] lies on the surface. A surface triangle or edge has only
  // surface vertices, so a face or edge with another vertex needs no look-up.
  unsigned surface = 0;
  if (opt & (kCavityProtectSurfaceTriangles | kCavityProtectSurfaceEdges)) {
    const auto on = [&](int i) { return KernelMesh::VertexKind(k, tv[i]) == kKindSurface ? 1u << i : 0u; };
    surface = on(0) | on(1) | on(2) | on(3);
  }

  // Which look-ups can find anything: a surface face needs three surface vertices (unless
  // the face cache answers), a surface edge two, and an absent or empty work set holds nothing.
  const unsigned twoSurface = surface & (surface - 1);
  const bool surfaceFaces = (opt & kCavityProtectSurfaceTriangles) != 0 &&
                            (m.tetraFaceTriangles != nullptr || (twoSurface & (twoSurface - 1)) != 0);
  const bool workFaces = (opt & kCavityProtectWorkSetTriangles) != 0 && cavity::HoldsEntries(m.workSets.triangles);
  const bool surfaceEdges = (opt & kCavityProtectSurfaceEdges) != 0 && twoSurface != 0;
  const bool workEdges = (opt & kCavityProtectWorkSetEdges) != 0 && cavity::HoldsEntries(m.workSets.edges);

  // A face shared with the cavity disappears with t.
  if (surfaceFaces || workFaces) {
    for (unsigned bits = inside; bits != 0; bits &= bits - 1) {  // the inside faces, ascending
      const int f = __builtin_ctz(bits);
      bool hit = false;
      if (surfaceFaces) {
        if (m.tetraFaceTriangles != nullptr) {
          hit = KernelMesh::GetTetraFaceTriangle(k, t, f) > 0;
        } else if ((surface | (1u << (f - 1))) == 0xFu) {  // the face's three vertices are on the surface
          int ids[3];
          FaceIds(tv, f, ids);
          hit = KernelMesh::FindTriangle(k, ids) > 0;
        }
      }
      if (!hit && workFaces) {
        int ids[3];
        FaceIds(tv, f, ids);
        hit = KernelMesh::FindWorkSetTriangle(k, ids[0], ids[1], ids[2]) != 0;
      }
      if (hit) {
        if (reason) *reason = 2;
        return false;
      }
    }
  }

  // An edge both of whose faces in t border the cavity disappears when its whole shell
  // is in the cavity.
  // (An edge needs two inside faces, a vertex three.)
  const unsigned twoOrMore = inside & (inside - 1);
  if ((surfaceEdges || workEdges) && twoOrMore != 0) {
    for (int e = 1; e <= 6; ++e) {
      const int* row = kCavityEdgeTable[e];
      if ((inside & (1u << row[2])) == 0 || (inside & (1u << row[3])) == 0) continue;
      const int a = tv[row[0] - 1], b = tv[row[1] - 1];
      bool guarded = false;
      if (surfaceEdges && ((surface >> (row[0] - 1)) & (surface >> (row[1] - 1)) & 1u) != 0) {
        const int edge = KernelMesh::FindEdgeByIds(k, a, b);
        guarded = edge != 0 && (m.edgeSplitVertex == nullptr || EdgeSplitVertex(m, edge) == 0);
      }
      if (!guarded && workEdges) {
        const int pair[2] = {a, b};
        guarded = KernelMesh::FindPairInHashTable(k, pair) != 0;
      }
      if (guarded && cavity::ShellStaysInside(m, t, a, b, row[2], stamp)) {
        if (reason) *reason = 1;
        return false;
      }
    }
  }

  // A vertex whose three faces in t border the cavity disappears when t is the last of
  // its tetrahedra outside the cavity. Frozen vertices are always protected.
  if ((twoOrMore & (twoOrMore - 1)) == 0) return true;
  const int v = cx.map->vertex;
  for (int i = 1; i <= 4; ++i) {
    // Enclosed: every face but the one opposite the vertex borders the cavity.
    if ((inside | (1u << i)) != 0x1Eu) continue;
    const int w = tv[i - 1];
    if (w == v) continue;
    const std::uint8_t flags = VertexFlags(m, w);
    const int kind = flags & kVertexKindMask;
    if (kind == kKindBoxCorner) continue;
    const bool guarded = (opt & kCavityProtectVertices) || (flags & kVertexFrozen) ||
                         ((opt & kCavityProtectSurfaceVertices) && kind == kKindSurface) ||
                         ((opt & kCavityProtectWorkSetVertices) && KernelMesh::FindInExclusionTable(k, w) != 0);
    if (!guarded) continue;
    const int count = VertexMark(m, w) - cx.vertexBase;
    if (count > 0 && count >= IncidentTetraCount(m, w) - 1) {
      if (reason) *reason = 0;
      return false;
    }
  }
  return true;
}

void KernelMesh::AddToCavity(const CavityContext& cx, int t, int stamp) {
  cavity::MarkInCavity(cx.kernel->mesh, t, stamp, cx.vertexBase);
}

namespace {

// The metric tensor of w (xx, xy, yy, xz, yz, zz); a scalar size h gives diag(1 / h^2).
void VertexTensor(Kernel& k, int w, double out[6]) {
  double* metric = nullptr;
  if (KernelMesh::GetVertexMetric(k, w, &metric) != 0 || metric == nullptr) {
    out[0] = out[2] = out[5] = 1.0;
    out[1] = out[3] = out[4] = 0.0;
    return;
  }
  if (k.mesh.options.metricSize == 6) {
    std::copy(metric, metric + 6, out);
    return;
  }
  const double h = metric[0];
  const double d = h > 0.0 ? 1.0 / (h * h) : 1.0;
  out[0] = out[2] = out[5] = d;
  out[1] = out[3] = out[4] = 0.0;
}

// x^T M y for the packed symmetric tensor.
double Form(const double* M, const double* x, const double* y) {
  return M[0] * x[0] * y[0] + M[2] * x[1] * y[1] + M[5] * x[2] * y[2] + M[1] * (x[0] * y[1] + x[1] * y[0]) +
         M[3] * (x[0] * y[2] + x[2] * y[0]) + M[4] * (x[1] * y[2] + x[2] * y[1]);
}

}  // namespace

bool KernelMesh::InMetricCircumsphere(Kernel& k, const IndexMap& /*map*/, int vertex, int t) {
  const MeshStore& m = k.mesh;
  const int* tv = TetraVertices(m, t);
  double M[6] = {0, 0, 0, 0, 0, 0}, part[6];
  VertexTensor(k, vertex, part);
  for (int j = 0; j < 6; ++j) M[j] += part[j];
  for (int i = 0; i < 4; ++i) {
    VertexTensor(k, tv[i], part);
    for (int j = 0; j < 6; ++j) M[j] += part[j];
  }
  const double* p1 = VertexPoint(m, tv[0]);
  // Rows (Pi - P1)^T M and right-hand sides Pi^T M Pi - P1^T M P1, i = 2, 3, 4.
  double rows[3][3], rhs[3];
  const double base = Form(M, p1, p1);
  for (int i = 0; i < 3; ++i) {
    const double* pi = VertexPoint(m, tv[i + 1]);
    const double d[3] = {pi[0] - p1[0], pi[1] - p1[1], pi[2] - p1[2]};
    rows[i][0] = M[0] * d[0] + M[1] * d[1] + M[3] * d[2];
    rows[i][1] = M[1] * d[0] + M[2] * d[1] + M[4] * d[2];
    rows[i][2] = M[3] * d[0] + M[4] * d[1] + M[5] * d[2];
    rhs[i] = Form(M, pi, pi) - base;
  }
  auto det3 = [](const double a[3], const double b[3], const double c[3]) {
    return a[0] * (b[1] * c[2] - b[2] * c[1]) - a[1] * (b[0] * c[2] - b[2] * c[0]) + a[2] * (b[0] * c[1] - b[1] * c[0]);
  };
  const double det = det3(rows[0], rows[1], rows[2]);
  const double f = det != 0.0 ? 1.0 / (2.0 * det) : 1.0;
  double centre[3];
  for (int j = 0; j < 3; ++j) {
    double r[3][3];
    for (int i = 0; i < 3; ++i) {
      for (int x = 0; x < 3; ++x) r[i][x] = x == j ? rhs[i] : rows[i][x];
    }
    centre[j] = f * det3(r[0], r[1], r[2]);
  }
  const double* q = VertexPoint(m, vertex);
  const double toP1[3] = {centre[0] - p1[0], centre[1] - p1[1], centre[2] - p1[2]};
  const double toQ[3] = {centre[0] - q[0], centre[1] - q[1], centre[2] - q[2]};
  return Form(M, toP1, toP1) >= Form(M, toQ, toQ);
}

namespace cavity {

int Construction::ReserveBoundaryMasks(int n) {
  if (map.boundaryMaskCapacity >= n) return 0;
  const int capacity = std::max(n, 2 * map.boundaryMaskCapacity);
  std::uint8_t* masks = Allocator::Resize(map.boundaryMasks, static_cast<std::size_t>(capacity));
  if (masks == nullptr) return kNoMemory;
  map.boundaryMasks = masks;
  map.boundaryMaskCapacity = capacity;
  return 0;
}

int Construction::CheckExistingVertex() {
  if (m.edgeSplitVertex == nullptr || KernelMesh::VertexKind(k, v) != kKindSurface) return kGoOn;
  const bool splitSide = VisitBoundaryFaces([&](const int* ids) {
    for (int s = 0; s < 3; ++s) {
      const int w = ids[s];
      if (w == v || KernelMesh::VertexKind(k, w) != kKindSurface) continue;
      const int e = KernelMesh::FindEdgeByIds(k, v, w);
      if (e != 0 && EdgeSplitVertex(m, e) != 0) return true;
    }
    return false;
  });
  return splitSide ? kRefuse : kGoOn;
}

int Construction::AcceptQuality() {
  const IntList* list = map.cavity;
  double before = 2.0, after = 2.0;
  for (int i = 0; i < list->count; ++i) {
    const int t = list->data[i];
    before = std::min(before, Quality(t));
    for (int f = 1; f <= 4; ++f) {
      if (InCavity(TetraNeighbours(m, t)[f - 1])) continue;
      int ids[3];
      FaceIds(TetraVertices(m, t), f, ids);
      const double volume = k.measures.volume(k, v, ids[0], ids[1], ids[2]);
      after = std::min(after, k.measures.tetraQuality(k, v, ids[0], ids[1], ids[2], volume));
    }
  }
  const double scaled = c.qualityFactor != 0.0 ? before * c.qualityFactor : before;
  return after < std::max(c.qualityFloor, scaled) ? kRefuse : kGoOn;
}

int Construction::AcceptEdgeLengths() {
  const KernelOptions& o = m.options;
  const bool upper = (opt & kCavityUpperEdgeLength) != 0 && o.volumeMaxEdgeLength > 0.0;
  const bool lower = (opt & kCavityLowerEdgeLength) != 0 && o.volumeMinEdgeLength > 0.0;
  if (!upper && !lower) return kGoOn;
  const double u2 = upper ? o.volumeMaxEdgeLength * o.volumeMaxEdgeLength : std::numeric_limits<double>::infinity();
  const double l2 = lower ? o.volumeMinEdgeLength * o.volumeMinEdgeLength : 0.0;
  auto violation = [&](double d2) { return d2 < l2 ? l2 - d2 : (d2 > u2 ? d2 - u2 : 0.0); };
  auto dist2 = [](const double* x, const double* y) {
    const double dx = x[0] - y[0], dy = x[1] - y[1], dz = x[2] - y[2];
    return dx * dx + dy * dy + dz * dz;
  };

  const IntList* list = map.cavity;
  const int stamp = KernelMesh::NewVertexStamp(k);
  countsInMarks = false;
  double worst = 0.0;
  VisitBoundaryFaces([&](const int* ids) {
    for (int s = 0; s < 3; ++s) {
      const int w = ids[s];
      if (w == v || VertexMark(m, w) == stamp) continue;
      VertexMark(m, w) = stamp;
      worst = std::max(worst, violation(dist2(VertexPoint(m, w), q)));
    }
    return false;
  });
  if (worst <= 0.0) return kGoOn;
  // The new edges are accepted only when the cavity removes an edge that is worse.
  for (int i = 0; i < list->count; ++i) {
    const int t = list->data[i];
    const int* tv = TetraVertices(m, t);
    for (int e = 1; e <= 6; ++e) {
      const int* row = kCavityEdgeTable[e];
      if (!InCavity(TetraNeighbours(m, t)[row[2] - 1]) || !InCavity(TetraNeighbours(m, t)[row[3] - 1])) continue;
      const int a = tv[row[0] - 1], bb = tv[row[1] - 1];
      if (violation(dist2(VertexPoint(m, a), VertexPoint(m, bb))) <= worst) continue;
      if (ShellStaysInside(m, t, a, bb, row[2], b + kSeed)) return kGoOn;
    }
  }
  return kRefuse;
}

int Construction::BuildBoundary() {
  IntList* list = map.cavity;
  for (int i = 0; i < list->count; ++i) TetraMark(m, list->data[i]) = b + kSeed;
  // The fused insertion of a growth that saw every face: pair locally when it fits.
  if (map.pairLocally && certified && FacesReady() && (map.optionsB & kCavityCollectSwallowed) == 0) {
    const int rc = PairLocally();
    if (rc != kTooWide) return rc;
  }
  const int stamp = KernelMesh::NewVertexStamp(k);
  map.boundaryVertexStamp = stamp;

  KYT_CHECK(ReserveBoundaryMasks(list->count));
  std::uint8_t* masks = map.boundaryMasks;
  int total = 0;
  for (int i = 0; i < list->count; ++i) {
    if (!boundaryKnown) {
      const int t = list->data[i];
      std::uint8_t mask = 0;
      for (int f = 1; f <= 4; ++f) {
        if (!InCavity(TetraNeighbours(m, t)[f - 1])) mask = static_cast<std::uint8_t>(mask | (1u << (f - 1)));
      }
      masks[i] = mask;
    }
    // Faces in a 4-bit mask (a table: the builtin is a library call without popcnt).
    static constexpr std::uint8_t kBits[16] = {0, 1, 1, 2, 1, 2, 2, 3, 1, 2, 2, 3, 2, 3, 3, 4};
    total += kBits[masks[i] & 15];
  }
  // Room for every edge even if none pairs (3 per face), the table at most 3/4 full.
  KYT_CHECK(IndexMap::ResetBoundaryMap(map, std::max(list->count, total / 2 + 1)));
  KYT_CHECK(IndexMap::ReserveBoundary(map, 2 * total));

  // Each face (a, b, c) has the directed edges a -> b, b -> c, c -> a; on a closed
  // oriented boundary the twin of each runs the other way. Up to kHalfEdges of them are
  // split by direction without a branch and paired in two passes; a larger cavity
  // registers its edges one by one.
  // Rising edges fill the buffer from the front, falling ones from the back.
  int half[5 * cavity::kHalfEdges];
  const bool split = 3 * total <= cavity::kHalfEdges;
  int up = 0, down = 0;
  int faces = 0, vertices = 0;
  for (int i = 0; i < list->count; ++i) {
    const int* tv = TetraVertices(m, list->data[i]);
    for (unsigned bits = masks[i]; bits != 0; bits &= bits - 1) {  // boundary faces, ascending
      const int f = __builtin_ctz(bits) + 1;
      ++faces;
      int ids[3];
      FaceIds(tv, f, ids);
      for (int w : ids) {
        int& mark = VertexMark(m, w);
        vertices += mark != stamp ? 1 : 0;
        mark = stamp;
      }
      if (split) {
        cavity::WriteHalfEdges(half, ids, faces, up, down);
      } else if (!IndexMap::AddReservedEdge(map, ids[0], ids[1], ids[2], faces, 4) ||
                 !IndexMap::AddReservedEdge(map, ids[2], ids[0], ids[1], faces, 3) ||
                 !IndexMap::AddReservedEdge(map, ids[2], ids[1], ids[0], faces, 2)) {
        return kRefuse;
      }
    }
  }
  if (split) {
    if (!IndexMap::PairHalfEdges(map, half, up, half + 5 * (cavity::kHalfEdges - down), down)) return kRefuse;
  }
  return CheckBoundary(faces, vertices);
}

int Construction::PairLocally() {
  const int faces = halfFaces;
  // Local numbers 0 .. V - 1 ride in the vertex marks as base + number, under a boundary
  // stamp above them all that replaces them at the end.
  const int base = ReserveVertexStamps(m, kLocalVertices + 1);
  const int stamp = base + kLocalVertices;
  int* local = map.localVertices;
  int* degree = map.localDegrees;
  int* lastFace = map.localFaces;
  int number[3 * kLocalFaces];
  int vertices = 0;
  // With the counts taken and v new, the mark of a boundary vertex counts the cavity
  // tetrahedra holding it (all of them leave), and every other vertex of the cavity is
  // enclosed: the degrees start from minus those counts.
  const bool net = countsInMarks && !countsSkipped && !removed && !existing;
  for (int f = 0; f < faces; ++f) {
    for (int i = 3 * f; i < 3 * f + 3; ++i) {
      int& mark = VertexMark(m, faceIds[i]);
      if (mark < base) {
        // Marks left between base and the stamp stay below every later stamp.
        if (vertices == kLocalVertices) return kTooWide;
        degree[vertices] = net ? vb - mark : 0;
        mark = base + vertices;
        local[vertices++] = faceIds[i];
      }
      const int n = mark - base;
      number[i] = n;
      ++degree[n];
      lastFace[n] = f;
    }
  }
  // Face k's directed edges a -> b, b -> c, c -> a (e = 0, 1, 2) have the codes 4 k + e;
  // each direction may appear once, and the twin of each is the reverse direction. Two
  // faces on the same three vertices need no test: both would be seen from v, which
  // their opposite orientations forbid.
  static_assert(kLocalVertices == 64 && kLocalFaces <= 128, "codes and indices below assume these bounds");
  std::uint32_t* table = map.pairTable;
  if (++map.pairGeneration >= (1u << 23)) {
    std::fill(table, table + kLocalVertices * kLocalVertices, 0u);
    map.pairGeneration = 1;
  }
  const std::uint32_t generation = map.pairGeneration << 9;
  for (int f = 0; f < faces; ++f) {
    const int a = number[3 * f], b = number[3 * f + 1], c = number[3 * f + 2];
    std::uint32_t& ab = table[(a << 6) | b];
    std::uint32_t& bc = table[(b << 6) | c];
    std::uint32_t& ca = table[(c << 6) | a];
    // The same direction twice.
    if ((ab & ~511u) == generation || (bc & ~511u) == generation || (ca & ~511u) == generation) return kRefuse;
    const std::uint32_t code = generation | static_cast<std::uint32_t>(4 * f);
    ab = code;
    bc = code | 1u;
    ca = code | 2u;
  }
  int* twins = map.localTwins;
  for (int f = 0; f < faces; ++f) {
    const int a = number[3 * f], b = number[3 * f + 1], c = number[3 * f + 2];
    const std::uint32_t ba = table[(b << 6) | a], cb = table[(c << 6) | b], ac = table[(a << 6) | c];
    if (((ba ^ generation) | (cb ^ generation) | (ac ^ generation)) & ~511u) return kRefuse;  // no twin
    twins[3 * f] = static_cast<int>((ba & 511u) >> 2);
    twins[3 * f + 1] = static_cast<int>((cb & 511u) >> 2);
    twins[3 * f + 2] = static_cast<int>((ac & 511u) >> 2);
  }
  for (int i = 0; i < vertices; ++i) VertexMark(m, local[i]) = stamp;
  map.boundaryVertexStamp = stamp;
  // Every directed edge paired once: E = 3F / 2. The boundary is seen from v everywhere
  // (certified), so Euler characteristic 2 makes it one sphere.
  const int edges = 3 * faces / 2;
  if (faces - edges + vertices != 2) return kRefuse;
  map.edgeCount = 0;
  map.bucketCount = 0;
  map.faceCount = 0;
  map.pairedLocally = true;
  map.localDegreesNet = net;
  map.localVertexCount = vertices;
  map.boundaryFaceCount = faces;
  map.boundaryEdgeCount = edges;
  map.boundaryVertexCount = vertices;
  map.enclosedVertexCount = removed ? -1 : (countsSkipped ? 0 : touched - vertices - (existing ? 1 : 0));
  return kGoOn;
}

int Construction::CheckBoundary(int faces, int vertices) {
  map.faceCount = faces;
  const int edges = map.edgeCount;
  if (faces - edges + vertices != 2) return kRefuse;
  // A closed surface uses every edge twice; no edge is used more (AddBoundaryEdge
  // refuses a third face), so that is 2E = 3F.
  if (2L * edges != 3L * faces) return kRefuse;
  // Every boundary face seen strictly from v (exact orientation): the boundary projects
  // onto the sphere around v, so with Euler characteristic 2 it is one sphere. Otherwise
  // count its components.
  if (!certified) {
    int one = 0;
    IndexMap::IsBoundaryConnected(map, &one);
    if (!one) return kRefuse;
  }
  map.boundaryFaceCount = faces;
  map.boundaryEdgeCount = edges;
  map.boundaryVertexCount = vertices;
  map.enclosedVertexCount = removed ? -1 : (countsSkipped ? 0 : touched - vertices - (existing ? 1 : 0));
  return kGoOn;
}

int Construction::CollectSwallowed() {
  KeyTable1::Clear(map.swallowedVertices);
  KeyTable1::Clear(map.swallowedEdges);
  KeyTable1::Clear(map.swallowedTriangles);
  const std::uint32_t all = kCavityProtectSurfaceVertices | kCavityProtectSurfaceEdges | kCavityProtectSurfaceTriangles;
  if ((opt & all) == all) return kGoOn;  // nothing of the surface can be swallowed
  const int stamp = map.boundaryVertexStamp;
  const IntList* list = map.cavity;
  for (int i = list->count - 1; i >= 0; --i) {
    const int t = list->data[i];
    const int* tv = TetraVertices(m, t);
    for (int f = 1; f <= 4; ++f) {
      if (!InCavity(TetraNeighbours(m, t)[f - 1])) continue;
      if (existing) {
        int ids[3];
        FaceIds(tv, f, ids);
        const int at = ids[0] == v ? 0 : (ids[1] == v ? 1 : (ids[2] == v ? 2 : -1));
        if (at >= 0 && IndexMap::FindBoundaryEdge(map, ids[(at + 1) % 3], ids[(at + 2) % 3]) != 0) continue;
      }
      const int triangle = KernelMesh::GetTetraFaceTriangle(k, t, f);
      if (triangle > 0 && KeyTable1::FindOrInsert(map.swallowedTriangles, &triangle) == 0) return kNoMemory;
    }
    for (int e = 1; e <= 6; ++e) {
      const int a = tv[kEdgeTable[e][0] - 1], bb = tv[kEdgeTable[e][1] - 1];
      if (KernelMesh::VertexKind(k, a) != kKindSurface || KernelMesh::VertexKind(k, bb) != kKindSurface) continue;
      const int edge = KernelMesh::FindEdgeByIds(k, a, bb);
      if (edge == 0 || IndexMap::FindBoundaryEdge(map, a, bb) != 0) continue;
      if (existing && ((a == v && VertexMark(m, bb) == stamp) || (bb == v && VertexMark(m, a) == stamp))) continue;
      if (KeyTable1::FindOrInsert(map.swallowedEdges, &edge) == 0) return kNoMemory;
    }
    for (int j = 0; j < 4; ++j) {
      const int w = tv[j];
      if (w == v || VertexMark(m, w) == stamp || KernelMesh::VertexKind(k, w) != kKindSurface) continue;
      if (KeyTable1::FindOrInsert(map.swallowedVertices, &w) == 0) return kNoMemory;
    }
  }
  return kGoOn;
}

}  // namespace cavity

}  // namespace kyt::kernel
