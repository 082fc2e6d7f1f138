// The surface predicates, criteria records and vertex bookkeeping shared by the local
// remeshing operators.
#include <algorithm>
#include <climits>
#include <cmath>

#include "foundation/connectivity/owner_lists.hpp"
#include "foundation/containers/key_table.hpp"
#include "foundation/errors/result_codes.hpp"
#include "foundation/geometry/angles.hpp"
#include "foundation/geometry/mesh_geometry_ops.hpp"
#include "foundation/geometry/orientation.hpp"
#include "foundation/kernel/single_kernel.hpp"
#include "foundation/mesh/mesh_access.hpp"
#include "foundation/storage/mesh_storage.hpp"
#include "foundation/quality/surface_complex_measures.hpp"
#include "kernel/operations/remeshing/local_remesher.hpp"
#include "kernel/operations/remeshing/remesher_operator_support.hpp"

namespace kyt::kernel {


namespace {

// The option word of the cavity builder's default criteria, without the bit that the
// local repairs must not use.
constexpr std::uint32_t kDefaultCavityOptions = 0x303F9;
// Clearing this bit turns 0x303F9 into 0x203F9; the other default bits stay as they are.
constexpr std::uint32_t kCavityOptionUnusedByRepairs = 0x10000;

}  // namespace

// The tests run in order and the first that holds locks the edge, so the later ones may rely on
// the earlier ones having passed.
bool LocalRemesher::IsLockedEdge(int e) const {
  const Kernel& k = *kernel;
  const MeshStore& m = k.mesh;
  if (respectTopoEdges && TopoModel::IsValidTopoEdgeIndex(k, KernelMesh::GetEdgeTopoEdge(k, e))) return true;
  if (implicitEdgesOnly && !(EdgeFlags(m, e) & kEdgeImplicit)) return true;
  const int n = KernelMesh::CountEdgeTriangles(k, e);
  // An edge without triangles is locked here, which also guarantees that triangle 1 exists for the
  // topological face test below.
  if (n == 0) return true;
  // Outside surface mode an edge with three or more triangles goes on to the face and label tests,
  // which loop over all n triangles for that reason.
  if (surfaceMode && n > 2) return true;
  if (n == 2 && foldLocksEdges) {
    const int t1 = KernelMesh::GetEdgeTriangle(k, e, 1), t2 = KernelMesh::GetEdgeTriangle(k, e, 2);
    if (KernelMesh::TriangleFoldTest(k, TriangleVertices(k.mesh, t1), TriangleVertices(k.mesh, t2)) != 0) return true;
  }
  // This catches a border between topological faces that carries no valid topological edge of its
  // own. With n = 1 there is nothing to compare and the edge passes.
  if (respectTopoEdges) {
    const int face = KernelMesh::GetTriangleTopoFace(k, KernelMesh::GetEdgeTriangle(k, e, 1));
    for (int i = 2; i <= n; ++i) {
      if (KernelMesh::GetTriangleTopoFace(k, KernelMesh::GetEdgeTriangle(k, e, i)) != face) return true;
    }
  }
  // Only a mixture locks the edge. With triangleLabel 2, marks 2 and 2 pass, and so do 0 and 5,
  // but 2 and 0 mean that the edge bounds the labelled region.
  if (triangleLabel != 0 && m.triangleByteMarks != nullptr) {
    bool same = false, other = false;
    for (int i = 1; i <= n; ++i) {
      const int t = KernelMesh::GetEdgeTriangle(k, e, i);
      (TriangleByteMark(m, t) == triangleLabel ? same : other) = true;
    }
    if (same && other) return true;
  }
  return false;
}

// A ridgeAngle of exactly 0 switches the test off. Otherwise angles near 0 and near 180 degrees
// both pass, because reversing the winding of one triangle turns theta into 180 - theta. With
// ridgeAngle 10, 4 and 176 pass while 90 fails.
bool LocalRemesher::IsNearlyCoplanar(int t1, int t2) const {
  if (ridgeAngle == 0.0) return true;
  const Kernel& k = *kernel;
  const int* a = TriangleVertices(k.mesh, t1);
  const int* b = TriangleVertices(k.mesh, t2);
  double na[3], nb[3];
  TriangleUnitNormal(VertexPoint(k.mesh, a[0]), VertexPoint(k.mesh, a[1]), VertexPoint(k.mesh, a[2]), na);
  TriangleUnitNormal(VertexPoint(k.mesh, b[0]), VertexPoint(k.mesh, b[1]), VertexPoint(k.mesh, b[2]), nb);
  // Rounding can push the dot product of two unit normals just past 1, where acos gives NaN; both
  // comparisons below would then be false and a flat pair would count as a ridge.
  const double dot = std::clamp(na[0] * nb[0] + na[1] * nb[1] + na[2] * nb[2], -1.0, 1.0);
  const double theta = std::acos(dot) * kDegreesPerRadian;
  return theta <= ridgeAngle || theta >= 180.0 - ridgeAngle;
}

// Registering a triple that is already present succeeds too. A missing table or one without
// buckets is reported as kNoMemory, like a failed insertion.
int LocalRemesher::RegisterTriedTriangle(int x, int y, int z) {
  const int key[3] = {x, y, z};
  if (triedTriangles == nullptr || triedTriangles->bucketCount < 1) return kNoMemory;
  return KeyTable3::FindOrInsertCopy(triedTriangles, key) != 0 ? kOk : kNoMemory;
}

// A triangle that belongs to a surface complex is rated by the shape of the whole complex. Swap
// takes the old quality from here, but measures its new triangles directly.
double LocalRemesher::SurfaceShape(int t) const {
  Kernel& k = *kernel;
  const MeshStore& m = k.mesh;
  if (m.triangleSurfaceComplex != nullptr && m.surfaceComplexes != nullptr && TriangleSurfaceComplex(m, t) != 0) {
    return KernelMesh::SurfaceComplexShape(k, TriangleSurfaceComplex(m, t));
  }
  const int* v = TriangleVertices(k.mesh, t);
  return KernelMesh::TriangleShape(k, v[0], v[1], v[2]);
}

BallOperatorCriteria LocalRemesher::RepairBallCriteria(double qualityFactor) const {
  BallOperatorCriteria c{};
  c.minVolume = minVolume;
  c.qualityFloor = ballQualityFloor;
  c.qualityFactor = qualityFactor;
  c.options = kBallRefuseSurfaceCentre | kBallRefuseFrozenCentre | kBallSurfaceMode;
  if (keepSurfaceComplexes) c.options |= kBallKeepSurfaceComplexes;
  return c;
}

ShellSwapOptions LocalRemesher::RepairShellOptions() const {
  ShellSwapOptions o{};
  o.volumeFloor = minVolume;
  o.qualityFloor = ballQualityFloor;
  o.qualityFactor = 1.01;
  o.minRing = 3;
  o.maxRing = 6;
  // Never a surface edge or face: the repairs leave the surface alone.
  o.flags = kShellFlipSurfaceEdge | kShellRefuseWorkSetEdge | kShellRefuseSurfaceFace | kShellRefuseSurfaceEdge;
  if (keepSurfaceComplexes) o.flags |= kShellKeepSurfaceComplexes;
  return o;
}

BallOperatorCriteria LocalRemesher::RepairCavityCriteria(double qualityFactor, bool offsetPoint) const {
  BallOperatorCriteria c{};
  c.minVolume = minVolume;
  c.qualityFloor = ballQualityFloor;
  c.qualityFactor = qualityFactor;
  // INT_MAX leaves these three counts without a practical limit.
  c.maxRemovals = INT_MAX;
  c.maxAdditions = INT_MAX;
  c.maxBoundaryFaces = INT_MAX;
  c.options = kDefaultCavityOptions & ~kCavityOptionUnusedByRepairs;
  // The offset point is placed off the surface on purpose: no backtracking location.
  if (offsetPoint) c.options &= ~kCavityLocateBacktrack;
  return c;
}

// Returns 0 when no vertex could be appended. Only the coordinates are written here, no metric.
int LocalRemesher::AppendSteinerVertex(const double* p) {
  Kernel& k = *kernel;
  const int v = KernelMesh::AppendVertex(k, kKindProvisional);
  if (v == 0) return 0;
  // The pointer is fetched after the append, so it holds even if the append moved the coordinate
  // array.
  double* c = VertexPoint(k.mesh, v);
  c[0] = p[0];
  c[1] = p[1];
  c[2] = p[2];
  return v;
}

void LocalRemesher::DeleteVertex(int v) { KernelMesh::RetireVertex(*kernel, v); }

}  // namespace kyt::kernel
