// Surface edge swap and surface triangle split of the local remeshing context. The swap
// flips a manifold surface edge (a, b) between its triangles (a, b, c) and (b, a, d) to
// (c, d) through a shell swap that carries the two triangles along; the split puts a
// vertex the caller has appended inside a surface triangle through the split of the face
// of its two tetrahedra and rebuilds the surface around it.
#include <limits>

#include "foundation/connectivity/edge_face_hashes.hpp"
#include "foundation/connectivity/entity_creation.hpp"
#include "foundation/connectivity/owner_lists.hpp"
#include "foundation/connectivity/surface_lookups.hpp"
#include "foundation/connectivity/work_sets.hpp"
#include "foundation/containers/key_table.hpp"
#include "foundation/errors/exceptions.hpp"
#include "foundation/errors/result_codes.hpp"
#include "foundation/mesh/mesh_access.hpp"
#include "foundation/storage/mesh_storage.hpp"
#include "foundation/quality/surface_complex_measures.hpp"
#include "kernel/operations/balls/ball_ops.hpp"
#include "kernel/operations/faces/face_ops.hpp"
#include "kernel/operations/location/tetra_lookups.hpp"
#include "kernel/operations/remeshing/remesher_operator_support.hpp"

namespace kyt::kernel {
using remeshops::LocalEdgePair;
using remeshops::OperatorShellOptions;
using remeshops::PrepareShell;
using remeshops::RecordTriedEdge;
using remeshops::SetReference;
using remeshops::SquaredDistance;
using remeshops::TetraHolds;
using remeshops::ThirdVertex;
using remeshops::TriangleComplexOrZero;
using remeshops::TriangleByteMarkOrZero;

namespace {

// The new volumes of the swap must keep at least this share of the old smallest one.
constexpr double kApexVolumeRatio = 0.001;

}  // namespace

int LocalRemesher::Swap(int t, int kEdge, int* done) {
  if (done == nullptr) return kFailed;
  *done = 0;
  Kernel& k = *kernel;
  MeshStore& m = k.mesh;
  if (m.coordinates == nullptr || !IsLiveTetra(k.mesh, t)) return kFailed;
  int a = 0, b = 0;
  if (!LocalEdgePair(k, t, kEdge, &a, &b)) return kFailed;
  ShellSwapper& shell = *shells[kShellSwap];
  shell.Reset();
  int seed = t;

  // 2. A manifold surface edge that may change.
  const int e = KernelMesh::FindEdgeOfSurfaceVertices(k, a, b);
  const int pair[2] = {a, b};
  if (e == 0 || (EdgeFlags(m, e) & kEdgeFrozen) || (implicitEdgesOnly && !(EdgeFlags(m, e) & kEdgeImplicit)) ||
      KernelMesh::CountEdgeTriangles(k, e) != 2 || KernelMesh::FindPairInHashTable(k, pair) != 0) {
    outcome = kRemeshRefused;
    return 0;
  }
  // 3. Topological faces.
  const int t1 = KernelMesh::GetEdgeTriangle(k, e, 1);
  const int t2 = KernelMesh::GetEdgeTriangle(k, e, 2);
  const int f1 = KernelMesh::GetTriangleTopoFace(k, t1);
  const int f2 = KernelMesh::GetTriangleTopoFace(k, t2);
  const bool topoRefused = respectTopoEdges ? (f1 != f2 || (topoFace != 0 && topoFace != f1))
                                            : (topoFace != 0 && (topoFace != f1 || topoFace != f2));
  if (topoRefused) {
    outcome = kRemeshRefused;
    return 0;
  }
  // 4. Locks, work sets, labels and surface complexes of the two triangles.
  for (const int tri : {t1, t2}) {
    const int* tv = TriangleVertices(k.mesh, tri);
    if ((TriangleFlags(m, tri) & kTriangleFrozen) || KernelMesh::FindWorkSetTriangle(k, tv[0], tv[1], tv[2]) != 0 ||
        (triangleLabel != 0 && TriangleByteMarkOrZero(k, tri) != triangleLabel) ||
        (keepSurfaceComplexes && TriangleComplexOrZero(k, tri) != 0)) {
      outcome = kRemeshRefused;
      return 0;
    }
  }
  const int complex = TriangleComplexOrZero(k, t1);
  if (complexSidesOnly && complex != 0 && complex == TriangleComplexOrZero(k, t2) &&
      KernelMesh::SurfaceComplexEdgeOrientation(k, complex, pair) == 0) {
    outcome = kRemeshRefused;
    return 0;
  }
  // 5.
  if (!IsNearlyCoplanar(t1, t2)) {
    outcome = kRemeshRidge;
    return 0;
  }

  // 6-7. The new edge (c, d).
  const int c = ThirdVertex(TriangleVertices(k.mesh, t1), a, b);
  const int d = ThirdVertex(TriangleVertices(k.mesh, t2), a, b);
  const double cd = SquaredDistance(VertexPoint(k.mesh, c), VertexPoint(k.mesh, d));
  if (KernelMesh::FindEdgeOfSurfaceVertices(k, c, d) != 0 || KernelMesh::HasEdgeKey(k, c, d) != 0 ||
      (minSquaredLength > 0.0 && cd < minSquaredLength) ||
      (maxSquaredLength > 0.0 && SquaredDistance(VertexPoint(k.mesh, a), VertexPoint(k.mesh, b)) <= maxSquaredLength &&
       cd > maxSquaredLength)) {
    outcome = kRemeshRefused;
    return 0;
  }
  const double *pa = VertexPoint(k.mesh, a), *pb = VertexPoint(k.mesh, b), *pc = VertexPoint(k.mesh, c),
               *pd = VertexPoint(k.mesh, d);
  if (minTriangleArea > 0.0 && std::min(TriangleArea(pd, pb, pc), TriangleArea(pc, pa, pd)) < minTriangleArea) {
    outcome = kRemeshShape;
    return 0;
  }

  // 8. Seen from an apex above the edge, the new triangles must face the same way as the
  // old ones.
  const int old1[3] = {a, b, c};
  const int old2[3] = {b, a, d};
  const double mid[3] = {0.5 * (pa[0] + pb[0]), 0.5 * (pa[1] + pb[1]), 0.5 * (pa[2] + pb[2])};
  SetReference(*this, old1, old2, mid, a);
  double apex[3];
  for (int i = 0; i < 3; ++i) apex[i] = referencePoint[i] + referenceLength * referenceNormal[i];
  const double oldVolume = std::min(OrientedVolume(apex, pb, pd, pa), OrientedVolume(apex, pa, pc, pb));
  const double newVolume = std::min(OrientedVolume(apex, pd, pc, pb), OrientedVolume(apex, pc, pd, pa));
  if (newVolume < 0.0 || (oldVolume > 0.0 && newVolume / oldVolume < kApexVolumeRatio)) {
    outcome = kRemeshShape;
    return 0;
  }
  // 9. Surface shapes.
  if (minSurfaceQualityRatio > 0.0 || minSurfaceQuality > 0.0) {
    const double oldMin = std::min(SurfaceShape(t1), SurfaceShape(t2));
    const double newMin = std::min(TriangleShapeMeasure(pd, pb, pc), TriangleShapeMeasure(pc, pa, pd));
    if ((minSurfaceQuality > 0.0 && newMin < minSurfaceQuality) ||
        (minSurfaceQualityRatio > 0.0 && oldMin > 0.0 && newMin / oldMin < minSurfaceQualityRatio)) {
      outcome = kRemeshShape;
      return 0;
    }
  }

  // 10. The shell swap, which flips the two triangles with the edge; repaired while it
  // fails.
  const ShellSwapOptions options = OperatorShellOptions(*this);
  for (;;) {
    if (!TetraHolds(k, seed, a, b)) KYT_CHECK(KernelMesh::FindTetraWithEdge(handles[kHandleSearch], a, b, 0, &seed));
    PrepareShell(*this, shell, a, b, seed);
    int built = 0;
    KYT_CHECK(shell.BuildShell(&built));
    if (!built) {
      outcome = kRemeshRefused;
      return 0;
    }
    int swapped = 0;
    KYT_CHECK(shell.SwapShell(&options, &swapped));
    if (swapped) {
      *done = 1;
      outcome = kRemeshApplied;
      return CollapseSteinerVertices();
    }
    if (noRepair) {
      outcome = kRemeshNotRepaired;
      return 0;
    }
    KYT_CHECK(RecordTriedEdge(*this, old1, old2, a, b));
    int progressed = 0;
    KYT_CHECK(RepairStage(&progressed));
    if (!progressed) {
      outcome = kRemeshNotRepaired;
      return CollapseSteinerVertices();
    }
  }
}

int LocalRemesher::SplitSurfaceTriangle(int p, int t, int face, int* done) {
  if (done == nullptr) return kFailed;
  *done = 0;
  Kernel& k = *kernel;
  MeshStore& m = k.mesh;
  if (m.coordinates == nullptr || !IsLiveTetra(k.mesh, t) || !IsLiveVertex(k.mesh, p) || face < 1 || face > 4) return kFailed;
  // 1. The face's vertices in the order of the outward face table.
  const int x = TetraVertices(k.mesh, t)[kFaceTableA[face][0] - 1];
  const int y = TetraVertices(k.mesh, t)[kFaceTableA[face][2] - 1];
  const int z = TetraVertices(k.mesh, t)[kFaceTableA[face][1] - 1];

  // 2. A stored, unsplit surface triangle that may change.
  if (!IsSurfaceVertex(k.mesh, x) || !IsSurfaceVertex(k.mesh, y) || !IsSurfaceVertex(k.mesh, z)) {
    outcome = kRemeshRefused;
    return 0;
  }
  const int triple[3] = {x, y, z};
  const int tri = KernelMesh::FindTriangle(k, triple);
  bool refuse = tri == 0;
  for (int s = 0; s < 3 && !refuse; ++s) {
    const int side = KernelMesh::FindEdgeOfSurfaceVertices(k, triple[s], triple[(s + 1) % 3]);
    refuse = side != 0 && KernelMesh::GetEdgeSplitVertex(k, side) != 0;
  }
  refuse = refuse || (TriangleFlags(m, tri) & kTriangleFrozen) != 0;
  refuse = refuse || (topoFace != 0 && KernelMesh::GetTriangleTopoFace(k, tri) != topoFace);
  refuse = refuse || (triangleLabel != 0 && TriangleByteMarkOrZero(k, tri) != triangleLabel);
  refuse = refuse || (keepSurfaceComplexes && TriangleComplexOrZero(k, tri) != 0);
  // 3. The new sides (w, p).
  for (const int w : triple) {
    const double wp = SquaredDistance(VertexPoint(k.mesh, w), VertexPoint(k.mesh, p));
    refuse = refuse || (minSquaredLength > 0.0 && wp < minSquaredLength);
    refuse = refuse || (maxSquaredLength > 0.0 && wp > maxSquaredLength);
    refuse = refuse || KernelMesh::HasEdgeKey(k, w, p) != 0;
  }
  if (refuse) {
    outcome = kRemeshRefused;
    return 0;
  }
  // 4. The three new triangles.
  double smallestArea = std::numeric_limits<double>::infinity();
  double smallestShape = std::numeric_limits<double>::infinity();
  for (int s = 0; s < 3; ++s) {
    const double* q[3] = {VertexPoint(k.mesh, triple[s]), VertexPoint(k.mesh, triple[(s + 1) % 3]),
                          VertexPoint(k.mesh, p)};
    smallestArea = std::min(smallestArea, TriangleArea(q[0], q[1], q[2]));
    smallestShape = std::min(smallestShape, TriangleShapeMeasure(q[0], q[1], q[2]));
  }
  if ((minTriangleArea > 0.0 && smallestArea < minTriangleArea) ||
      (minSurfaceQuality > 0.0 && smallestShape < minSurfaceQuality)) {
    outcome = kRemeshShape;
    return 0;
  }

  // 5. The face split, repaired while it fails, then the surface around p.
  const ShellSwapOptions options = OperatorShellOptions(*this);
  int splitTetra = t, splitFace = face;
  for (;;) {
    if (!noRepair) {
      KYT_CHECK(KernelMesh::FindTetraWithVertices(handles[kHandleSearch], x, y, z, 0, &splitTetra));
      if (splitTetra == 0) {
        outcome = kRemeshRefused;
        return 0;
      }
      // The local face opposite the tetrahedron's vertex outside the triangle.
      const int* tv = TetraVertices(k.mesh, splitTetra);
      for (int j = 0; j < 4; ++j) {
        if (tv[j] != x && tv[j] != y && tv[j] != z) splitFace = j + 1;
      }
    }
    // Room for the three new triangles and their new sides first, so that running out of
    // memory does not leave the tetrahedra split under the old surface triangle.
    KYT_CHECK(KernelMesh::ReserveFaces(k, 3));
    KYT_CHECK(KernelMesh::ReserveEdges(k, 3));
    int split = 0;
    KYT_CHECK(
        KernelMesh::SplitTetraFace(&handles[kHandleFaces], splitTetra, splitFace, p, tagFilter, &options, &split));
    if (split) {
      *done = 1;
      outcome = kRemeshApplied;
      const int* row = TriangleVertices(k.mesh, tri);
      const int stored[3] = {row[0], row[1], row[2]};
      for (int s = 1; s <= 3; ++s) {
        const int u = stored[s % 3], w = stored[(s + 1) % 3];
        int created = 0;
        KYT_CHECK(KernelMesh::NewTriangleFromIds(k, u, w, p, &created));
        KYT_CHECK(KernelMesh::CopyTriangleAttributes(k, tri, created));
        for (const int v : {u, w, p}) VertexFlags(m, v) &= static_cast<std::uint8_t>(~kVertexUntouched);
        KernelMesh::SetTriangleByteMarks(k, created, triangleLabel, edgeLabel);
      }
      KYT_CHECK(KernelMesh::RemoveTriangle(k, tri));
      return CollapseSteinerVertices();
    }
    if (noRepair) {
      outcome = kRemeshNotRepaired;
      return 0;
    }
    for (const int v : triple) {
      if (KeyTable1::FindOrInsert(touchedVertices, &v) == 0) return kNoMemory;
    }
    int progressed = 0;
    KYT_CHECK(RepairStage(&progressed));
    if (!progressed) {
      outcome = kRemeshNotRepaired;
      return CollapseSteinerVertices();
    }
  }
}

}  // namespace kyt::kernel
