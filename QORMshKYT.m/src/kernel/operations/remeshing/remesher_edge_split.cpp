// Edge split of the local remeshing context: a vertex the caller has appended is placed
// on an edge of a tetrahedron through the split of the edge's shell, the surface edge and
// its triangles splitting with it; the repairs run while the split fails.
#include <limits>

#include "foundation/connectivity/owner_lists.hpp"
#include "foundation/connectivity/surface_lookups.hpp"
#include "foundation/connectivity/work_sets.hpp"
#include "foundation/containers/int_list.hpp"
#include "foundation/containers/key_table.hpp"
#include "foundation/errors/exceptions.hpp"
#include "foundation/errors/result_codes.hpp"
#include "foundation/mesh/mesh_access.hpp"
#include "foundation/storage/mesh_storage.hpp"
#include "foundation/quality/surface_complex_measures.hpp"
#include "kernel/operations/faces/face_ops.hpp"
#include "kernel/operations/remeshing/remesher_geometry.hpp"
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

int LocalRemesher::Insert(int p, int t, int kEdge, int* done) {
  if (done == nullptr) return kFailed;
  *done = 0;
  Kernel& k = *kernel;
  MeshStore& m = k.mesh;
  if (m.coordinates == nullptr || !IsLiveTetra(k.mesh, t) || !IsLiveVertex(k.mesh, p)) return kFailed;
  int a = 0, b = 0;
  if (!LocalEdgePair(k, t, kEdge, &a, &b)) return kFailed;
  ShellSwapper& shell = *shells[kShellInsert];
  shell.Reset();

  // 2-3. The surface edge and the work set.
  const int e = KernelMesh::FindEdgeOfSurfaceVertices(k, a, b);
  if (e != 0 && (EdgeFlags(m, e) & kEdgeFrozen)) {
    outcome = kRemeshRefused;
    return 0;
  }
  const int pair[2] = {a, b};
  if (KernelMesh::FindPairInHashTable(k, pair) != 0) {
    outcome = kRemeshRefused;
    return 0;
  }

  // 4. A manifold surface edge gives the reference results for the repairs.
  const int triangles = e != 0 ? KernelMesh::CountEdgeTriangles(k, e) : 0;
  const bool manifold = triangles == 2;
  int t1 = 0;
  int t2Oriented[3] = {0, 0, 0};
  if (manifold) {
    t1 = KernelMesh::GetEdgeTriangle(k, e, 1);
    const int t2 = KernelMesh::GetEdgeTriangle(k, e, 2);
    OrientLikeNeighbour(TriangleVertices(k.mesh, t1), TriangleVertices(k.mesh, t2), t2Oriented);
    SetReference(*this, TriangleVertices(k.mesh, t1), t2Oriented, VertexPoint(k.mesh, p), p);
    if (!IsNearlyCoplanar(t1, t2)) {
      outcome = kRemeshRidge;
      return 0;
    }
  }

  // 5-6. Each triangle of the edge splits into (a, p, c) and (b, p, c).
  double oldMin = std::numeric_limits<double>::infinity();
  double newMin = std::numeric_limits<double>::infinity();
  for (int i = 1; i <= triangles; ++i) {
    const int tri = KernelMesh::GetEdgeTriangle(k, e, i);
    const int c = ThirdVertex(TriangleVertices(k.mesh, tri), a, b);
    const int complex = TriangleComplexOrZero(k, tri);
    const double pc = SquaredDistance(VertexPoint(k.mesh, c), VertexPoint(k.mesh, p));
    bool refuse = (TriangleFlags(m, tri) & kTriangleFrozen) != 0;
    refuse = refuse || (topoFace != 0 && KernelMesh::GetTriangleTopoFace(k, tri) != topoFace);
    refuse = refuse || (triangleLabel != 0 && TriangleByteMarkOrZero(k, tri) != triangleLabel);
    refuse = refuse || (keepSurfaceComplexes && complex != 0);
    if (!refuse && complexSidesOnly && complex != 0) {
      refuse = KernelMesh::SurfaceComplexEdgeOrientation(k, complex, pair) == 0;
    }
    refuse = refuse || KernelMesh::HasEdgeKey(k, p, c) != 0;
    refuse = refuse || (minSquaredLength > 0.0 && pc < minSquaredLength);
    refuse = refuse || (maxSquaredLength > 0.0 && pc > maxSquaredLength);
    if (refuse) {
      outcome = kRemeshRefused;
      return 0;
    }
    oldMin = std::min(oldMin, SurfaceShape(tri));
    for (const int end : {a, b}) {
      const double* q[3] = {VertexPoint(k.mesh, end), VertexPoint(k.mesh, p), VertexPoint(k.mesh, c)};
      const double shape = TriangleShapeMeasure(q[0], q[1], q[2]);
      if ((minTriangleArea > 0.0 && TriangleArea(q[0], q[1], q[2]) < minTriangleArea) ||
          (minSurfaceQuality > 0.0 && shape < minSurfaceQuality)) {
        outcome = kRemeshShape;
        return 0;
      }
      newMin = std::min(newMin, shape);
    }
  }
  if (minSurfaceQualityRatio > 0.0 && oldMin > 0.0 && newMin / oldMin < minSurfaceQualityRatio) {
    outcome = kRemeshShape;
    return 0;
  }

  // 7. The split of the shell, repaired while it fails.
  const ShellSwapOptions options = OperatorShellOptions(*this);
  int repairRetries = 0;
  for (;;) {
    PrepareShell(*this, shell, a, b, TetraHolds(k, t, a, b) ? t : 0);
    shell.flags |= kShellRecordFailures;
    int built = 0;
    KYT_CHECK(shell.BuildShell(&built));
    if (!built) {
      outcome = kRemeshRefused;
      return 0;
    }
    int split = 0;
    KYT_CHECK(shell.ProcessEdge(p, &options, &split));
    if (split) {
      *done = 1;
      outcome = kRemeshApplied;
      return CollapseSteinerVertices();
    }
    if (noRepair) {
      outcome = kRemeshNotRepaired;
      return 0;
    }
    KYT_CHECK(RecordTriedEdge(*this, manifold ? TriangleVertices(k.mesh, t1) : nullptr, t2Oriented, a, b));
    // The tetrahedron that failed the split first; past a bounded number of such repairs
    // (which may keep changing the mesh without unblocking it) the cascade takes over.
    if (IntList::IsNotEmpty(shell.failedTetras) && repairRetries < kMaxRungRetries) {
      int repaired = 0;
      KYT_CHECK(RepairTetra(IntList::At(shell.failedTetras, 1), &repaired));
      if (repaired) {
        ++repairRetries;
        continue;
      }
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
