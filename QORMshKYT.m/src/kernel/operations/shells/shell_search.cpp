// The exhaustive search for the best re-triangulation of an edge shell.
#include <cmath>
#include <limits>

#include "foundation/complexes/complex_ops.hpp"
#include "foundation/connectivity/edge_face_hashes.hpp"
#include "foundation/connectivity/entity_creation.hpp"
#include "foundation/connectivity/surface_lookups.hpp"
#include "foundation/connectivity/work_sets.hpp"
#include "foundation/containers/key_table.hpp"
#include "foundation/errors/result_codes.hpp"
#include "foundation/kernel/kernel_random.hpp"
#include "foundation/mesh/mesh_access.hpp"
#include "foundation/quality/measure_set_ops.hpp"
#include "kernel/operations/balls/ball_ops.hpp"
#include "kernel/operations/faces/face_ops.hpp"
#include "kernel/operations/location/tetra_lookups.hpp"
#include "kernel/operations/shells/polygon_triangulations.hpp"
#include "kernel/operations/shells/shell_search_memo.hpp"
#include "kernel/operations/shells/shell_support.hpp"

namespace kyt::kernel {

using shells::Distance2;

namespace {

constexpr int kCandidates = ShellSwapper::kCandidates;
// A candidate triangle's verdict on its own tests.
constexpr signed char kUnjudged = 0, kAccepted = 1, kRefused = 2;

// Everything one search derives from the shell and the options before the walk over
// the triangulations.
struct SearchContext {
  int n = 0;  // ring count
  int m = 0;  // shell count
  int ring[PolygonTriangulationTables::kMaxPolygon + 1] = {};  // 1-based
  int mode = 0;
  bool qualityOn = false;
  bool countDefects = false;
  bool lengthBounds = false;
  bool useForbidden = false;
  bool flip = false;
  double requiredQuality = 0.0;
  double requiredVolume = 0.0;
  double volumeTolerance = -1.0;  // computed when a triangulation first needs it
  int oldDefects = 0;
  double upper = 0.0, lower = 0.0, excess = 0.0;
  double surfaceLower = 0.0;
  bool surfaceOn = false;
  // Per candidate triangle, set for the C(n, 3) candidates of the ring only.
  int defects[kCandidates];
  int surfaceCount[kCandidates];
  bool holdsNewEdge[kCandidates];
  signed char verdict[kCandidates];  // kUnjudged, kAccepted or kRefused
};

bool IsDiagonal(int u, int w, int n) {
  const int d = u > w ? u - w : w - u;
  return d % (n - 1) > 1;
}

// Whether the stored triangle tri is a rotation of (a, b, r).
bool IsRotationOf(const Kernel& k, int tri, int a, int b, int r) {
  const int* tv = TriangleVertices(k.mesh, tri);
  return (tv[0] == a && tv[1] == b && tv[2] == r) || (tv[0] == b && tv[1] == r && tv[2] == a) ||
         (tv[0] == r && tv[1] == a && tv[2] == b);
}

bool HasSplitSurfaceEdge(const Kernel& k, int u, int w) {
  if (!IsSurfaceVertex(k.mesh, u) || !IsSurfaceVertex(k.mesh, w)) return false;
  const int e = KernelMesh::FindEdgeByIds(k, u, w);
  return e != 0 && KernelMesh::GetEdgeSplitVertex(k, e) != 0;
}

// The forbidden mark of a new tetrahedron pair on (x, y, z) with apexes a and b.
bool IsForbidden(const Kernel& k, std::uint32_t flags, int x, int y, int z, int a, int b) {
  const int edges[9][2] = {{x, y}, {y, z}, {z, x}, {x, a}, {x, b}, {y, a}, {y, b}, {z, a}, {z, b}};
  if ((flags & kShellRefuseKeyEdge) != 0) {
    for (const auto& e : edges) {
      if (KernelMesh::HasEdgeKey(k, e[0], e[1]) != 0) return true;
    }
  }
  if ((flags & kShellRefuseKeyFace) != 0) {
    const int faces[7][3] = {{x, y, z}, {x, y, a}, {x, y, b}, {y, z, a}, {y, z, b}, {z, x, a}, {z, x, b}};
    for (const auto& f : faces) {
      if (KernelMesh::HasTriangleKey(k, f[0], f[1], f[2]) != 0) return true;
    }
  }
  if (k.mesh.edgeSplitVertex != nullptr) {
    for (const auto& e : edges) {
      if (HasSplitSurfaceEdge(k, e[0], e[1])) return true;
    }
  }
  return false;
}

}  // namespace

// The refusals of the shell as a whole (tags, locks, domains, complexes, protected edges
// and faces). True when the shell may not be swapped.
static bool ShellRefused(const ShellSwapper& s, const ShellSwapOptions& o, const SearchContext& c) {
  const Kernel& k = *s.kernel;
  const MeshStore& m = k.mesh;
  const int first = shells::ShellTetra(s, 1);
  for (int i = 1; i <= c.m; ++i) {
    const int t = shells::ShellTetra(s, i);
    if (s.tagFilter != 0 && m.tetraByteStamps != nullptr && TetraByteStamp(m, t) != s.tagFilter) return true;
    if (m.tetraFlags != nullptr && (TetraFlags(m, t) & kTetraLocked) != 0) return true;
    if ((o.flags & kShellFlipSurfaceEdge) == 0 && m.tetraDomains != nullptr &&
        TetraDomain(m, t) != TetraDomain(m, first)) {
      return true;
    }
    if (KernelMesh::HasComplexes(k) && KernelMesh::GetTetraComplex(k, t) != 0) return true;
  }
  const int pair[2] = {s.a, s.b};
  if ((o.flags & kShellRefuseSurfaceEdge) != 0 && KernelMesh::FindUnmarkedEdgeOfSurfaceVertices(k, pair) != 0) {
    return true;
  }
  if ((o.flags & kShellRefuseWorkSetEdge) != 0 && KernelMesh::FindPairInHashTable(k, pair) != 0) return true;
  if ((o.flags & kShellRefuseSurfaceFace) != 0 && (o.flags & kShellRefuseSurfaceEdge) == 0) {
    for (int i = 1; i <= c.n; ++i) {
      if (KernelMesh::FindTriangleOfSurfaceVertices(k, s.a, s.b, c.ring[i]) != 0) return true;
    }
  }
  const bool workSetsInUse = (m.workSets.triangles != nullptr && m.workSets.triangles->count > 0) ||
                             (m.workSets.edges != nullptr && m.workSets.edges->count > 0);
  if (workSetsInUse) {
    for (int i = 1; i <= c.n; ++i) {
      if (KernelMesh::FindWorkSetTriangle(k, s.a, s.b, c.ring[i]) != 0) return true;
    }
  }
  if ((s.flags & kShellIsOpen) != 0) {
    // A hull face at either end of an open shell whose three vertices all carry 0x10.
    const int ends[2] = {first, shells::ShellTetra(s, c.m)};
    for (int t : ends) {
      const int* tv = TetraVertices(k.mesh, t);
      for (int f = 1; f <= 4; ++f) {
        const int opposite = tv[f - 1];
        if (opposite == s.a || opposite == s.b || TetraNeighbours(k.mesh, t)[f - 1] != 0) continue;
        bool allMarked = true;
        for (int j = 0; j < 3; ++j) {
          const int v = tv[kFaceTableB[f][j] - 1];
          allMarked = allMarked && (VertexFlags(m, v) & kVertexBit4) != 0;
        }
        if (allMarked) return true;
      }
    }
  }
  return false;
}

// The surface-flip record (search step on option 0x80). False when the shell is refused.
static bool PrepareSurfaceFlip(ShellSwapper& s, SearchContext& c) {
  Kernel& k = *s.kernel;
  const MeshStore& m = k.mesh;
  const int e = KernelMesh::FindEdgeOfSurfaceVertices(k, s.a, s.b);
  if (e == 0) return true;
  if ((EdgeFlags(m, e) & (kEdgeFrozen | kEdgeImplicit)) != kEdgeImplicit) return false;
  if (KernelMesh::GetEdgeSplitVertex(k, e) != 0) return false;
  s.flags |= kShellFlipNeeded;
  c.flip = true;
  int recorded = 0;
  int pos[2] = {0, 0}, sign[2] = {0, 0}, third[2] = {0, 0}, domain[2] = {0, 0};
  int current = 0;
  auto domainOf = [&](int i) {
    return i <= c.m && m.tetraDomains != nullptr ? TetraDomain(m, shells::ShellTetra(s, i)) : 0;
  };
  for (int i = 1; i <= c.n; ++i) {
    const int r = c.ring[i];
    const int tri = IsSurfaceVertex(k.mesh, s.a) && IsSurfaceVertex(k.mesh, s.b) && IsSurfaceVertex(k.mesh, r)
                        ? KernelMesh::FindTriangleOfSurfaceVertices(k, s.a, s.b, r)
                        : 0;
    if (tri != 0) {
      if (recorded == 2) return false;
      pos[recorded] = i;
      sign[recorded] = IsRotationOf(k, tri, s.a, s.b, r) ? 1 : -1;
      third[recorded] = r;
      domain[recorded] = domainOf(i);
      current = domain[recorded];
      ++recorded;
    } else if (i <= c.m && m.tetraDomains != nullptr) {
      if (i == 1) {
        current = domainOf(1);
      } else if (domainOf(i) != current) {
        return false;
      }
    }
  }
  if (recorded < 2) return false;
  // The tetrahedra before the first surface triangle close the ring on the second
  // triangle's side: they must carry its domain, since the commit gives it to them.
  if (m.tetraDomains != nullptr) {
    for (int i = 1; i < pos[0] && i <= c.m; ++i) {
      if (domainOf(i) != domain[1]) return false;
    }
  }
  if (IsSurfaceVertex(k.mesh, third[0]) && IsSurfaceVertex(k.mesh, third[1]) &&
      KernelMesh::FindEdgeOfSurfaceVertices(k, third[0], third[1]) != 0) {
    return false;
  }
  s.flipP = pos[0];
  s.flipQ = pos[1];
  s.flipSignP = sign[0];
  s.flipSignQ = sign[1];
  s.flipDomainP = domain[0];
  s.flipDomainQ = domain[1];
  const PolygonTriangulationTables& tab = PolygonTriangulations();
  for (int t = 0; t < tab.triangleCount[c.n]; ++t) {
    const int* p = tab.triangles[t];
    const bool hasP = p[0] == pos[0] || p[1] == pos[0] || p[2] == pos[0];
    const bool hasQ = p[0] == pos[1] || p[1] == pos[1] || p[2] == pos[1];
    c.holdsNewEdge[t] = hasP && hasQ;
  }
  return true;
}

// The search proper; SearchTriangulation clears the flip flag when nothing is found.
static int Search(ShellSwapper& s, const ShellSwapOptions& o, int* found) {
  Kernel& k = *s.kernel;
  MeshStore& m = k.mesh;
  const PolygonTriangulationTables& tab = PolygonTriangulations();
  SearchContext c;
  c.n = s.ringVertices->count;
  c.m = s.shellTetras->count;
  if (c.n < o.minRing || c.n < 3 || c.n > EffectiveMaxRing(o)) return 0;
  if (c.m < 1 || c.m > c.n) return 0;
  for (int i = 1; i <= c.n; ++i) c.ring[i] = shells::RingVertex(s, i);
  c.qualityOn = o.qualityFactor > 0.0;
  if (k.measures.volume == nullptr) return kFailed;
  if ((c.qualityOn || o.qualityTarget != 0.0) && k.measures.tetraQuality == nullptr) return kFailed;
  if (ShellRefused(s, o, c)) return 0;

  const bool edgeDefects = (o.flags & kShellCountEdgeDefects) != 0;
  const bool faceDefects = (o.flags & kShellCountFaceDefects) != 0;
  c.countDefects = edgeDefects || faceDefects;
  if (c.countDefects) {
    for (int i = 1; i <= c.m; ++i) {
      const int* tv = TetraVertices(k.mesh, shells::ShellTetra(s, i));
      c.oldDefects += KernelMesh::CountTetraDefects(k, tv[0], tv[1], tv[2], tv[3], edgeDefects, faceDefects);
    }
  }

  // Current measures of the shell.
  double minV = 1e30, minQ = 2.0;
  for (int i = 1; i <= c.m; ++i) {
    const int t = shells::ShellTetra(s, i);
    minV = std::min(minV, KernelMesh::CachedTetraMeasure(k, t));
    if (c.qualityOn || o.qualityTarget != 0.0) minQ = std::min(minQ, KernelMesh::CachedTetraQualityFromVertices(k, t));
  }
  if (o.qualityTarget != 0.0 && minQ >= o.qualityTarget) return 0;
  c.requiredQuality = c.qualityOn ? o.qualityFactor * minQ : 0.0;
  if (o.qualityFloor > 0.0 && o.qualityFloor > c.requiredQuality) c.requiredQuality = std::min(minQ, o.qualityFloor);
  c.requiredVolume = o.volumeFactor > 0.0 ? o.volumeFactor * minV : 0.0;
  if (o.volumeFloor > 0.0 && o.volumeFloor > c.requiredVolume) {
    c.requiredVolume = minV > 0.0 && o.volumeFloor >= minV ? minV : o.volumeFloor;
  }

  const int candidates = tab.triangleCount[c.n];
  c.useForbidden = (o.flags & (kShellRefuseKeyEdge | kShellRefuseKeyFace)) != 0 || m.edgeSplitVertex != nullptr;
  for (int t = 0; t < candidates; ++t) {
    c.verdict[t] = kUnjudged;
    c.surfaceCount[t] = 0;
    c.holdsNewEdge[t] = false;
  }
  auto vertexOf = [&](int t, int j) { return c.ring[tab.triangles[t][j]]; };
  if (c.countDefects) {
    for (int t = 0; t < candidates; ++t) {
      const int x = vertexOf(t, 0), y = vertexOf(t, 1), z = vertexOf(t, 2);
      c.defects[t] = KernelMesh::CountTetraDefects(k, x, y, z, s.a, edgeDefects, faceDefects) +
                     KernelMesh::CountTetraDefects(k, x, y, z, s.b, edgeDefects, faceDefects);
    }
  }
  c.lengthBounds = (o.flags & (kShellUpperEdgeLength | kShellLowerEdgeLength)) != 0;
  if (c.lengthBounds) {
    const double u = m.options.volumeMaxEdgeLength2, l = m.options.volumeMinEdgeLength2;
    c.upper = (o.flags & kShellUpperEdgeLength) != 0 && u > 0.0 ? u : std::numeric_limits<double>::infinity();
    c.lower = (o.flags & kShellLowerEdgeLength) != 0 && l > 0.0 ? l : 0.0;
    const double e2 = Distance2(k, s.a, s.b);
    c.excess = e2 < c.lower ? c.lower - e2 : (e2 > c.upper ? e2 - c.upper : 0.0);
  }

  s.flags &= static_cast<std::uint8_t>(~kShellFlipNeeded);
  if ((o.flags & kShellFlipSurfaceEdge) != 0 && !PrepareSurfaceFlip(s, c)) return 0;
  // An open shell lies on the boundary: replacing it without flipping its surface edge
  // would leave the two boundary triangles on no tetrahedron and the new hull faces bare.
  if ((s.flags & kShellIsOpen) != 0 && !c.flip) return 0;

  c.surfaceOn = o.minSurfaceCount > 0.0;
  if (c.surfaceOn) {
    for (int t = 0; t < candidates; ++t) {
      const int v[3] = {vertexOf(t, 0), vertexOf(t, 1), vertexOf(t, 2)};
      int count = KernelMesh::FindUnsplitTriangle(k, v[0], v[1], v[2]) != 0 ? 1 : 0;
      for (int j = 0; j < 3; ++j) {
        const int pair[2] = {v[j], v[(j + 1) % 3]};
        count += KernelMesh::FindUnmarkedEdgeOfSurfaceVertices(k, pair) != 0 ? 1 : 0;
      }
      c.surfaceCount[t] = count;
    }
    c.surfaceLower = o.minSurfaceCount >= 1.0 ? o.minSurfaceCount : 0.0;
  }

  for (int t = 0; t < candidates; ++t) s.volumeDone[t] = s.qualityDone[t] = 0;

  const int total = tab.TriangulationCount(c.n);
  c.mode = static_cast<int>(EffectiveSearchMode(o));
  const int offset = c.mode == static_cast<int>(kShellFirstAcceptableFromRandom) && total > 1
                         ? static_cast<int>(KernelMesh::NextRandom(k) % static_cast<std::uint32_t>(total))
                         : 0;

  // A walk that failed on the same inputs fails again (shell_search_memo.hpp); the offset
  // above is drawn all the same.
  ShellSearchMemo* const memo =
      !c.countDefects && !c.surfaceOn && !c.flip && m.options.metricSize <= 1 ? s.searchMemo : nullptr;
  ShellSearchMemo::Key key;
  if (memo != nullptr) {
    ShellSearchMemo::Load(k, s.a, s.b, c.ring + 1, c.n, &key);
    key.requiredVolume = c.requiredVolume;
    key.requiredQuality = c.requiredQuality;
    key.upper = c.upper;
    key.lower = c.lower;
    key.excess = c.excess;
    key.flags = o.flags;
    key.qualityOn = c.qualityOn;
    key.lengthBounds = c.lengthBounds;
    key.useForbidden = c.useForbidden;
    if (memo->Failed(key)) return 0;
  }
  bool forbiddenRefused = false;

  // A candidate triangle's own tests (the length of its diagonals, three distinct
  // vertices, the volumes of its two tetrahedra, the forbidden marks) do not depend on the
  // triangulation it is met in: each is judged once, when a triangulation first needs it.
  auto judge = [&](int t) {
    const int* p = tab.triangles[t];
    if (c.lengthBounds) {
      // Kept exactly as tuned: the (z, x) side compares its shortness with the excess the
      // other way round. Every diagonal is the (z, x) side of exactly one of its two
      // triangles, so a diagonal shorter than the lower bound is always refused, and one
      // longer than the upper bound when it also exceeds the excess.
      const int sides[3][2] = {{p[0], p[1]}, {p[1], p[2]}, {p[2], p[0]}};
      for (int j = 0; j < 3; ++j) {
        if (!IsDiagonal(sides[j][0], sides[j][1], c.n)) continue;
        const double d2 = Distance2(k, c.ring[sides[j][0]], c.ring[sides[j][1]]);
        const bool tooShort = j < 2 ? d2 < c.lower && d2 < c.excess : d2 < c.lower && d2 > c.excess;
        if (tooShort || (d2 > c.upper && d2 > c.excess)) return kRefused;
      }
    }
    const int x = c.ring[p[0]], y = c.ring[p[1]], z = c.ring[p[2]];
    if (x == y || y == z || z == x) return kRefused;
    // A refused triangle's measures are never read again: the tetrahedron on a is not
    // measured once the one on b fails.
    s.newVolumes[t][1] = k.measures.volume(k, x, y, z, s.b);
    if (s.newVolumes[t][1] < c.requiredVolume) return kRefused;
    s.newVolumes[t][0] = k.measures.volume(k, z, y, x, s.a);
    if (s.newVolumes[t][0] < c.requiredVolume) return kRefused;
    s.volumeDone[t] = 1;
    if (c.useForbidden && IsForbidden(k, o.flags, x, y, z, s.a, s.b)) {
      forbiddenRefused = true;
      return kRefused;
    }
    return kAccepted;
  };

  double bestV = -1e100, bestQ = -2.0;
  int bestCount = 0, best = -1;
  bool collected = false;
  // Whether a new quality fails the bar or the best so far.
  auto qualityFails = [&](double q) { return q <= c.requiredQuality || q < bestQ; };
  // A triangle refused on its own tests, or whose quality fails (the best only rises, so
  // a failure stays one), refuses every triangulation that holds it: those are skipped
  // unseen. So a triangle met in a live triangulation is unjudged or accepted.
  std::uint64_t refused[PolygonTriangulationTables::kMaxMaskWords];
  const int words = tab.maskWords[c.n];
  for (int w = 0; w < words; ++w) refused[w] = 0;
  auto refuse = [&](int t) {
    const std::uint64_t* holding = tab.TriangulationsHolding(c.n, t);
    for (int w = 0; w < words; ++w) refused[w] |= holding[w];
  };
  for (int step = 0; step < total; ++step) {
    const int i = (step + offset) % total;
    if ((refused[i / 64] >> (i % 64)) & 1) continue;
    const int g = tab.rangeBegin[c.n] + i;
    const int firstEntry = tab.first[g], lastEntry = tab.last[g];
    if (c.countDefects) {
      // The sum only grows: the order of the triangles does not matter.
      int defectSum = 0;
      for (int e = firstEntry; e <= lastEntry; ++e) defectSum += c.defects[tab.entries[e]];
      if (defectSum > c.oldDefects) continue;
    }
    bool reject = false;
    for (int e = firstEntry; e <= lastEntry && !reject; ++e) {
      const int t = tab.entries[e];
      if (c.verdict[t] != kUnjudged) continue;
      c.verdict[t] = judge(t);
      if (c.verdict[t] == kRefused) {
        refuse(t);
        reject = true;
      }
    }
    if (reject) continue;
    double minV2 = 1e100, minQ2 = 2.0;
    int count2 = 0;
    bool holds = false;
    for (int e = firstEntry; e <= lastEntry; ++e) {
      const int t = tab.entries[e];
      holds = holds || c.holdsNewEdge[t];
      count2 += c.surfaceCount[t];
      for (int j = 0; j < 2; ++j) {
        if (s.newVolumes[t][j] < minV2) minV2 = s.newVolumes[t][j];
      }
    }
    if (c.flip && !holds) continue;
    if (count2 < c.surfaceLower) continue;
    if (c.qualityOn) {
      for (int e = firstEntry; e <= lastEntry && !reject; ++e) {
        const int t = tab.entries[e];
        if (s.qualityDone[t]) continue;
        const int* p = tab.triangles[t];
        const int x = c.ring[p[0]], y = c.ring[p[1]], z = c.ring[p[2]];
        s.newQualities[t][1] = k.measures.tetraQuality(k, x, y, z, s.b, s.newVolumes[t][1]);
        if (!qualityFails(s.newQualities[t][1])) {
          s.newQualities[t][0] = k.measures.tetraQuality(k, z, y, x, s.a, s.newVolumes[t][0]);
          s.qualityDone[t] = 1;
        }
        if (!s.qualityDone[t] || qualityFails(s.newQualities[t][0])) {
          refuse(t);
          reject = true;
        }
      }
      if (reject) continue;
      for (int e = firstEntry; e <= lastEntry; ++e) {
        const int t = tab.entries[e];
        for (int j = 0; j < 2; ++j) {
          if (s.newQualities[t][j] < minQ2) minQ2 = s.newQualities[t][j];
        }
      }
    }
    if (c.mode == static_cast<int>(kShellBestTriangulation)) {
      bool decided = false;
      if (c.surfaceOn) {
        if (count2 > bestCount) {
          decided = true;
        } else if (count2 < bestCount) {
          continue;
        }
      }
      if (!decided && !(c.qualityOn && minQ2 > bestQ) && !(minV2 > bestV)) continue;
    }
    if (c.volumeTolerance < 0.0) c.volumeTolerance = KernelMesh::VertexListVolumeTolerance(k, c.ring + 1, c.n);
    if (minV2 <= c.volumeTolerance) {
      // Near-flat new tetrahedra: their edges and faces must not exist elsewhere already.
      if (!collected) {
        const int code =
            ShellSwapper::CollectExistingFacets(k, s.shellTetras, s.existingEdges, s.existingFaces, s.regionWork);
        if (code != 0) return code;
        collected = true;
      }
      if (s.existingEdges->count > 0 || s.existingFaces->count > 0) {
        for (int e = firstEntry; e <= lastEntry && !reject; ++e) {
          const int* p = tab.triangles[tab.entries[e]];
          const int triple[3] = {c.ring[p[0]], c.ring[p[1]], c.ring[p[2]]};
          if (KeyTable3::Find(s.existingFaces, triple) != 0) reject = true;
          const int sides[3][2] = {{p[0], p[1]}, {p[1], p[2]}, {p[2], p[0]}};
          for (int j = 0; j < 3 && !reject; ++j) {
            const int pair[2] = {c.ring[sides[j][0]], c.ring[sides[j][1]]};
            if (IsDiagonal(sides[j][0], sides[j][1], c.n) && KeyTable2::Find(s.existingEdges, pair) != 0) reject = true;
            if (tab.adjacency[3L * e + j] > 0) {
              const int withB[3] = {pair[0], pair[1], s.b};
              const int withA[3] = {pair[0], pair[1], s.a};
              if (KeyTable3::Find(s.existingFaces, withB) != 0 || KeyTable3::Find(s.existingFaces, withA) != 0) {
                reject = true;
              }
            }
          }
        }
        if (reject) continue;
      }
    }
    best = g;
    const bool raised = minQ2 > bestQ;
    bestQ = minQ2;
    bestV = minV2;
    bestCount = count2;
    if (c.mode != static_cast<int>(kShellBestTriangulation)) break;
    if (c.qualityOn && raised) {
      // The raised best fails the qualities below it.
      for (int t = 0; t < candidates; ++t) {
        if (s.qualityDone[t] && (qualityFails(s.newQualities[t][0]) || qualityFails(s.newQualities[t][1]))) refuse(t);
      }
    }
  }
  if (best >= 0) {
    s.chosenTriangulation = best + 1;
    *found = 1;
  } else if (memo != nullptr && !forbiddenRefused && !collected) {
    memo->RememberFailure(key);
  }
  return 0;
}

int ShellSwapper::SearchTriangulation(const ShellSwapOptions* options, int* found) {
  if (options == nullptr || found == nullptr) return kFailed;
  *found = 0;
  chosenTriangulation = 0;
  ++kernel->mesh.counters.shellSwapTried;
  if ((flags & kShellSwappable) == 0) return 0;
  const int code = Search(*this, *options, found);
  if (*found == 0) flags &= static_cast<std::uint8_t>(~kShellFlipNeeded);
  return code;
}

}  // namespace kyt::kernel
