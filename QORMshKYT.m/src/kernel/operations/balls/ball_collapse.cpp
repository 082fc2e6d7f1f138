// Collapse of a ball's centre onto one of its other vertices: the refusals, the search for
// the best target under the volume, quality, defect, edge-length, size and link criteria, and
// the rewiring of the tetrahedra.
#include <algorithm>
#include <utility>

#include "foundation/complexes/complex_local_tables.hpp"
#include "foundation/complexes/complex_ops.hpp"
#include "foundation/connectivity/entity_creation.hpp"
#include "foundation/connectivity/owner_lists.hpp"
#include "foundation/connectivity/surface_lookups.hpp"
#include "foundation/connectivity/tetra_links.hpp"
#include "foundation/connectivity/work_lists.hpp"
#include "foundation/connectivity/work_sets.hpp"
#include "foundation/containers/key_table.hpp"
#include "foundation/errors/result_codes.hpp"
#include "foundation/mesh/mesh_access.hpp"
#include "foundation/mesh/tetra_local_vertices.hpp"
#include "foundation/metric/metric_lengths.hpp"
#include "foundation/quality/measure_set_ops.hpp"
#include "foundation/storage/mesh_storage.hpp"
#include "kernel/operations/ball_operator_criteria.hpp"
#include "kernel/operations/balls/ball_ops.hpp"
#include "kernel/operations/balls/ball_support.hpp"
#include "kernel/operations/balls/ball_surface_rebuild.hpp"

namespace kyt::kernel {

using balls::ComplexOf;

namespace {

constexpr double kNoVolume = 1e30;

// What the search needs to know of the ball before trying candidates.
struct CollapseReference {
  int defects = 0;            // D0
  double lower = 0.0;         // squared edge-length window
  double upper = 0.0;
  double lengthViolation = 0.0;  // E0
  double tolerance = 0.0;     // volume below which the link test runs
  double floor = 0.0;         // volume floor of the new tetrahedra
  double threshold = -1.0;    // quality the new tetrahedra must exceed (<= 0: none)
};

int BallDefects(Kernel& k, const IntList* tetras, int v, int w, bool edges, bool faces, int stopAbove) {
  int sum = 0;
  for (int i = 1; i <= tetras->count; ++i) {
    const int t = IntList::At(tetras, i);
    int ids[4];
    std::copy_n(TetraVertices(k.mesh, t), 4, ids);
    if (w != v) {
      // Tetrahedra holding w disappear with the collapse.
      if (std::find(ids, ids + 4, w) != ids + 4) continue;
      std::replace(ids, ids + 4, v, w);
    }
    sum += KernelMesh::CountTetraDefects(k, ids[0], ids[1], ids[2], ids[3], edges, faces);
    if (sum > stopAbove) return sum;
  }
  return sum;
}

// Stamps the vertices of the ball tetrahedra holding w with a fresh vertex stamp.
int StampVerticesAroundTarget(Kernel& k, const IntList* tetras, int w) {
  const int stamp = KernelMesh::NewVertexStamp(k);
  for (int i = 1; i <= tetras->count; ++i) {
    const int* tv = TetraVertices(k.mesh, IntList::At(tetras, i));
    if (std::find(tv, tv + 4, w) == tv + 4) continue;
    for (int j = 0; j < 4; ++j) VertexMark(k.mesh, tv[j]) = stamp;
  }
  return stamp;
}

bool IsNeighbourOf(const Kernel& k, int a, int b) {
  for (int f = 1; f <= 4; ++f) {
    if (TetraNeighbours(k.mesh, a)[f - 1] == b) return true;
  }
  return false;
}

// The candidate's new volumes and qualities. 1 when w passes, 0 when rejected, or a
// negative code; vnew and qnew receive the smallest new volume and quality.
int TryTetrahedra(Kernel& k, KernelWorkLists& b, int v, int w, const CollapseReference& ref, bool record,
                  double* vnew, double* qnew) {
  *vnew = kNoVolume;
  *qnew = 2.0;
  const IntList* tetras = b.ballTetras;
  for (int i = 1; i <= tetras->count; ++i) {
    const int t = IntList::At(tetras, i);
    const int c = ComplexOf(k, t);
    if (c != 0) {
      const int rc = KernelMesh::GetComplexVertices(k, c, b.complexVertices);
      if (rc != 0) return rc;
      const IntList* cv = b.complexVertices;
      if (std::find(cv->data, cv->data + cv->count, w) != cv->data + cv->count) return 0;
    }
    int ids[4];
    std::copy_n(TetraVertices(k.mesh, t), 4, ids);
    const int pw = std::find(ids, ids + 4, w) - ids + 1;
    if (pw <= 4) {
      // t disappears: its faces opposite w and opposite v are glued together, which
      // must not make two faces between the same pair of tetrahedra, nor press two
      // boundary faces onto each other with nothing left between them (their edge and
      // triangles would hang outside the mesh).
      if (c != 0) return 0;
      const int a = TetraNeighbours(k.mesh, t)[pw - 1];
      const int bb = TetraNeighbours(k.mesh, t)[LocalVertexOf(k.mesh, t, v) - 1];
      if (a != 0 && bb != 0 && (a == bb || IsNeighbourOf(k, a, bb))) return 0;
      if (a == 0 && bb == 0) return 0;
      continue;
    }
    std::replace(ids, ids + 4, v, w);
    const double volume = k.measures.volume(k, ids[0], ids[1], ids[2], ids[3]);
    if (volume < ref.floor) {
      if (record && IntList::Append(b.failedTetras, t) == 0) return kNoMemory;
      return 0;
    }
    *vnew = std::min(*vnew, volume);
    if (ref.threshold > 0.0) {
      double q;
      if (c != 0) {
        KernelMesh::ReplaceComplexVertex(k, c, v, w);
        q = KernelMesh::EvaluateComplexQuality(k, c);
        KernelMesh::ReplaceComplexVertex(k, c, w, v);
      } else {
        q = k.measures.tetraQuality(k, ids[0], ids[1], ids[2], ids[3], volume);
      }
      if (q <= ref.threshold) {
        if (record && IntList::Append(b.failedTetras, t) == 0) return kNoMemory;
        return 0;
      }
      *qnew = std::min(*qnew, q);
    }
  }
  return 1;
}

// New edges (w, u) must stay within the edge-length window unless they violate it less
// than the worst edge of the ball does now.
bool PassesEdgeLengths(Kernel& k, const KernelWorkLists& b, int w, const CollapseReference& ref) {
  const int stamp = StampVerticesAroundTarget(k, b.ballTetras, w);
  const double* pw = VertexPoint(k.mesh, w);
  for (int i = 1; i <= b.ballVertices->count; ++i) {
    const int u = IntList::At(b.ballVertices, i);
    if (u == w || VertexMark(k.mesh, u) == stamp) continue;
    const double d = SquaredDistance3(pw, VertexPoint(k.mesh, u));
    if (d < ref.lower && ref.lower - d > ref.lengthViolation) return false;
    if (d > ref.upper && d - ref.upper > ref.lengthViolation) return false;
  }
  return true;
}

// The metric length of the segment (a, b) under the two vertices' sizes, the same whichever
// end comes first (on an isotropic kernel the smaller size goes first, so that the length
// is the logarithmic mean of both); 0 when the kernel holds no sizes.
double SizedLength(Kernel& k, int a, int b) {
  double* ma = nullptr;
  double* mb = nullptr;
  if (KernelMesh::GetVertexMetric(k, a, &ma) != 0 || KernelMesh::GetVertexMetric(k, b, &mb) != 0 || ma == nullptr ||
      mb == nullptr) {
    return 0.0;
  }
  if (k.mesh.options.metricSize != 6 && *ma > *mb) {
    std::swap(a, b);
    std::swap(ma, mb);
  }
  double l = 0.0;
  if (KernelMesh::MetricEdgeLength(k, VertexPoint(k.mesh, a), ma, VertexPoint(k.mesh, b), mb, &l) != 0) return 0.0;
  return l;
}

// Every new edge (w, u) within the size bound, or no longer than the edge (v, u) it
// replaces.
bool PassesSizes(Kernel& k, const KernelWorkLists& b, int v, int w) {
  const int stamp = StampVerticesAroundTarget(k, b.ballTetras, w);
  for (int i = 1; i <= b.ballVertices->count; ++i) {
    const int u = IntList::At(b.ballVertices, i);
    if (u == w || VertexMark(k.mesh, u) == stamp) continue;
    const double length = SizedLength(k, w, u);
    if (length > kSizeBoundedEdgeLength && length > SizedLength(k, v, u)) return false;
  }
  return true;
}

// The link condition near degeneracy: no new edge or face may already exist outside the
// ball. The outer sets are collected once per collapse, on first need.
int PassesLinkTest(Kernel& k, KernelWorkLists& b, int v, int w, bool* collected) {
  if (!*collected) {
    const int rc = KernelMesh::CollectOuterBallEdgesAndFaces(k, b.ballTetras, b.outerEdges, b.outerFaces, b.scratch);
    if (rc != 0) return rc;
    *collected = true;
  }
  if (b.outerEdges->count > 0) {
    const int stamp = StampVerticesAroundTarget(k, b.ballTetras, w);
    for (int i = 1; i <= b.ballVertices->count; ++i) {
      const int u = IntList::At(b.ballVertices, i);
      if (VertexMark(k.mesh, u) == stamp) continue;
      const int pair[2] = {w, u};
      if (KeyTable2::Find(b.outerEdges, pair) != 0) return 0;
    }
  }
  if (b.outerFaces->count > 0) {
    for (int i = 1; i <= b.ballTetras->count; ++i) {
      const int t = IntList::At(b.ballTetras, i);
      const int* tv = TetraVertices(k.mesh, t);
      if (std::find(tv, tv + 4, w) != tv + 4) continue;
      const int pv = LocalVertexOf(k.mesh, t, v);
      for (int f = 1; f <= 4; ++f) {
        if (f == pv) continue;
        int triple[3];
        for (int j = 0; j < 3; ++j) {
          const int x = tv[kFaceTableB[f][j] - 1];
          triple[j] = x == v ? w : x;
        }
        if (KeyTable3::Find(b.outerFaces, triple) != 0) return 0;
      }
    }
  }
  return 1;
}

// A surface target must not end a split edge at another ball vertex.
bool PassesSplitEdges(Kernel& k, const KernelWorkLists& b, int w) {
  MeshStore& m = k.mesh;
  if (m.edgeSplitVertex == nullptr || !IsSurfaceVertex(k.mesh, w) || !KernelMesh::HasVertexEdgeLists(k)) return true;
  const int stamp = KernelMesh::NewVertexStamp(k);
  for (int i = 1; i <= b.ballVertices->count; ++i) VertexMark(m, IntList::At(b.ballVertices, i)) = stamp;
  for (int entry = m.vertexEdges.heads[w]; entry != 0; entry = m.vertexEdges.next[entry - 1]) {
    const int e = m.vertexEdges.values[entry - 1];
    if (KernelMesh::GetEdgeSplitVertex(k, e) == 0) continue;
    const int* ev = EdgeVertices(m, e);
    const int other = ev[0] == w ? ev[1] : ev[0];
    if (VertexMark(m, other) == stamp) return false;
  }
  return true;
}

// Rewires the ball onto w: tetrahedra holding w are deleted with their two outer faces
// glued together, the others take w in place of v.
void RewireTetrahedra(Kernel& k, KernelWorkLists& b, int v, int w) {
  MeshStore& m = k.mesh;
  for (int i = 1; i <= b.ballTetras->count; ++i) {
    const int t = IntList::At(b.ballTetras, i);
    int* tv = TetraVertices(m, t);
    const int pw = LocalVertexOf(k.mesh, t, w);
    if (pw != 0) {
      const int a = TetraNeighbours(m, t)[pw - 1];
      const int bb = TetraNeighbours(m, t)[LocalVertexOf(k.mesh, t, v) - 1];
      for (int f = 1; f <= 4; ++f) {
        if (bb != 0 && TetraNeighbours(m, bb)[f - 1] == t) TetraNeighbours(m, bb)[f - 1] = a;
        if (a != 0 && TetraNeighbours(m, a)[f - 1] == t) TetraNeighbours(m, a)[f - 1] = bb;
      }
      for (int j = 0; j < 4; ++j) {
        const int x = tv[j];
        KernelMesh::AddVertexTetraCount(k, x, -1);
        // Both glued neighbours (one at least exists) hold every vertex of t but v; a
        // surviving ball tetrahedron relinks its own vertices below.
        if (x != v && VertexTetra(m, x) == t) VertexTetra(m, x) = bb != 0 ? bb : a;
      }
      tv[0] = 0;
      ++m.deletedTetraCount;
      continue;
    }
    std::replace(tv, tv + 4, v, w);
    KernelMesh::AddVertexTetraCount(k, w, 1);
    for (int j = 0; j < 4; ++j) VertexTetra(m, tv[j]) = t;
    KernelMesh::InvalidateTetra(k, t);
    const int c = ComplexOf(k, t);
    if (c != 0) {
      KernelMesh::ReplaceComplexVertex(k, c, v, w);
      const int first = KernelMesh::GetFirstTetraOfComplex(k, c);
      if (first != 0) KernelMesh::InvalidateTetra(k, first);
    }
    if (b.tetraLabel != 0 && m.tetraByteMarks != nullptr) {
      const int rep = KernelMesh::GetComplexFirstTetra(k, t);
      if (rep != 0) TetraByteMark(m, rep) = static_cast<std::uint8_t>(b.tetraLabel);
    }
  }
}

}  // namespace

int KernelMesh::CollapseBall(KernelWorkLists& b, int target, const BallOperatorCriteria* criteria, int* kept) {
  if (kept != nullptr) *kept = 0;
  if (criteria == nullptr || kept == nullptr || b.kernel == nullptr) return kFailed;
  Kernel& k = *b.kernel;
  MeshStore& m = k.mesh;
  if (m.vertexMarks == nullptr || m.tetraMarks == nullptr || m.tetraNeighbours == nullptr || m.vertexTetra == nullptr ||
      k.measures.volume == nullptr) {
    return kFailed;
  }
  if (b.ballTetras == nullptr || b.ballVertices == nullptr || b.scratch == nullptr || b.complexVertices == nullptr ||
      b.failedTetras == nullptr || b.triangleSet == nullptr || b.outerEdges == nullptr || b.outerFaces == nullptr) {
    return kFailed;
  }
  ++m.counters.ballCollapseTried;
  const bool record = (b.flags & kBallRecordFailures) != 0;
  if (record) IntList::Clear(b.failedTetras);

  // 1. Refusals of the whole operation.
  if (!(b.flags & kBallIsComplete)) return 0;
  const int v = b.vertex;
  const std::uint32_t opt = criteria->options;
  const bool surfaceCentre = IsSurfaceVertex(k.mesh, v);
  if ((opt & kBallRefuseSurfaceCentre) && surfaceCentre) return 0;
  if ((opt & kBallRefuseFrozenCentre) && IsFrozenVertex(k.mesh, v)) return 0;
  if ((opt & kBallRefuseWorkSetCentre) && KernelMesh::FindInExclusionTable(k, v) != 0) return 0;
  const IntList* tetras = b.ballTetras;
  const int n = tetras->count;
  if (n == 0) return 0;
  for (int i = 1; i <= n; ++i) {
    if (IsLockedTetra(k.mesh, IntList::At(tetras, i))) return 0;
  }
  if (!(opt & kBallSurfaceMode) && m.tetraDomains != nullptr) {
    const int label = TetraDomain(m, IntList::At(tetras, 1));
    for (int i = 2; i <= n; ++i) {
      if (TetraDomain(m, IntList::At(tetras, i)) != label) return 0;
    }
  }
  if (KernelMesh::HasComplexes(k)) {
    for (int i = 1; i <= n; ++i) {
      const int c = KernelMesh::GetTetraComplex(k, IntList::At(tetras, i));
      if (c == 0) continue;
      if (!(criteria->qualityFactor > 0.0) || KernelMesh::GetComplexKind(k, c) != kComplexPyramid) return 0;
      const int rc = KernelMesh::GetComplexVertices(k, c, b.complexVertices);
      if (rc != 0) return rc;
      if (b.complexVertices->count < 5 || IntList::At(b.complexVertices, 5) != v) return 0;
    }
  }
  // A surface centre hands its triangles and edges over: that needs the lookups.
  if (surfaceCentre && !balls::CanRebuildSurface(k, v)) return kFailed;

  // 2. The ball as it stands.
  double vmin = kNoVolume;
  for (int i = 1; i <= n; ++i) vmin = std::min(vmin, KernelMesh::CachedTetraMeasure(k, IntList::At(tetras, i)));
  if (criteria->volumeSkipBound > 0.0 && vmin > criteria->volumeSkipBound) return 0;
  for (int i = 1; i <= n; ++i) {
    const int t = IntList::At(tetras, i);
    const int across = TetraNeighbours(m, t)[LocalVertexOf(k.mesh, t, v) - 1];
    if (across != 0 && LocalVertexOf(k.mesh, across, v) != 0) return 0;
  }

  // 3. Reference values.
  CollapseReference ref;
  const bool edgeDefects = (opt & kBallCountEdgeDefects) != 0, faceDefects = (opt & kBallCountFaceDefects) != 0;
  const bool defects = (edgeDefects || faceDefects) && surfaceCentre;
  if (defects) ref.defects = BallDefects(k, tetras, v, v, edgeDefects, faceDefects, 1 << 30);
  const bool lengths = (opt & (kBallUpperEdgeLength | kBallLowerEdgeLength)) != 0;
  if (lengths) {
    balls::EdgeLengthWindow(k, opt & kBallUpperEdgeLength, opt & kBallLowerEdgeLength, &ref.lower, &ref.upper);
    ref.lengthViolation = balls::EdgeLengthViolation(k, VertexPoint(m, v), b.ballVertices, ref.lower, ref.upper);
  }
  ref.tolerance = KernelMesh::VertexListVolumeTolerance(k, b.ballVertices->data, b.ballVertices->count);
  ref.floor = criteria->relativeVolume != 0.0 ? std::min(criteria->minVolume, vmin) : criteria->minVolume;
  if (criteria->qualityFloor > 0.0 || criteria->qualityFactor > 0.0 || criteria->qualitySkipBound != 0.0) {
    if (k.measures.tetraQuality == nullptr) return kFailed;
    double qmin = 2.0;
    for (int i = 1; i <= n; ++i) qmin = std::min(qmin, balls::BallTetraQuality(k, IntList::At(tetras, i)));
    if (criteria->qualitySkipBound > 0.0 && qmin >= criteria->qualitySkipBound) return 0;
    ref.threshold = criteria->qualityFactor > 0.0 ? criteria->qualityFactor * qmin : -1.0;
    if (criteria->qualityFloor > 0.0) ref.threshold = std::max(criteria->qualityFloor, ref.threshold);
  }

  // 4. The candidates, in ball-vertex order; ties keep the earlier one.
  int best = 0;
  double bestVolume = -1e30, bestQuality = -2.0;
  bool collected = false;
  for (int i = 1; i <= b.ballVertices->count; ++i) {
    const int w = IntList::At(b.ballVertices, i);
    if (target != 0 && w != target) continue;
    if ((opt & kBallSkipWorkSetEdge) && m.workSets.edges != nullptr) {
      const int pair[2] = {v, w};
      if (KernelMesh::FindPairInHashTable(k, pair) != 0) continue;
    }
    if ((opt & kBallSurfaceMode) && surfaceCentre) {
      if (!IsSurfaceVertex(k.mesh, w)) continue;
      const int e = KernelMesh::FindEdgeOfSurfaceVertices(k, v, w);
      if (e == 0 || KernelMesh::GetEdgeSplitVertex(k, e) != 0) continue;
    }
    if (record) IntList::Clear(b.failedTetras);
    if (defects && BallDefects(k, tetras, v, w, edgeDefects, faceDefects, ref.defects) > ref.defects) continue;

    double vnew, qnew;
    const int tried = TryTetrahedra(k, b, v, w, ref, record, &vnew, &qnew);
    if (tried < 0) return tried;
    if (tried == 0) continue;
    if (criteria->qualityFactor >= 1.0) {
      if (!(qnew > bestQuality)) continue;
    } else {
      if (!(vnew > bestVolume)) continue;
      if (criteria->qualityFactor != 0.0 && !(qnew > bestQuality)) continue;
    }
    if (lengths && !PassesEdgeLengths(k, b, w, ref)) continue;
    if ((opt & kBallSizeBoundedEdges) && !PassesSizes(k, b, v, w)) continue;
    if (vnew <= ref.tolerance) {
      const int linked = PassesLinkTest(k, b, v, w, &collected);
      if (linked < 0) return linked;
      if (linked == 0) continue;
    }
    if (!PassesSplitEdges(k, b, w)) continue;
    best = w;
    bestVolume = vnew;
    bestQuality = qnew;
  }
  if (best == 0) return 0;

  // 6. The surface, then 7. the tetrahedra.
  if (surfaceCentre) {
    const int rc = balls::RebuildSurfaceOnTarget(k, b, v, best);
    if (rc != 0) return rc;
  }
  RewireTetrahedra(k, b, v, best);

  // 8. The centre keeps no tetrahedron; everything around it has been touched.
  KernelMesh::SetVertexTetraCount(k, v, 0);
  VertexTetra(m, v) = 0;
  balls::ClearUntouched(k, v);
  for (int i = 1; i <= b.ballVertices->count; ++i) balls::ClearUntouched(k, IntList::At(b.ballVertices, i));
  *kept = best;
  ++m.counters.ballCollapseDone;
  return 0;
}

int KernelMesh::CollapseBallDefault(KernelWorkLists& bundle, const BallOperatorCriteria* criteria, int* kept) {
  return CollapseBall(bundle, 0, criteria, kept);
}

}  // namespace kyt::kernel
