/*
 * Supplies the common steps of the relaxation operators: setting up the remesher, looking up
 * edges, corners and tetrahedra, building vertex balls and inserting a vertex on an edge. The
 * lookups report a miss by 0 or false, while the functions that build or insert return a code and
 * put their result in an out-parameter, so callers have to check both. Lists are handed out as
 * vectors copied from the kernel's work lists, which are released before the call returns. A
 * thread-local probe pointer is the only state kept between calls, and Record writes to it.
 */
#include "volume/morphing/relaxation/relax_support.hpp"

#include <cmath>
#include <new>

#include "foundation/connectivity/edge_face_hashes.hpp"
#include "foundation/connectivity/owner_lists.hpp"
#include "foundation/containers/int_list.hpp"
#include "foundation/errors/exceptions.hpp"
#include "foundation/geometry/vector3.hpp"
#include "foundation/kernel/single_kernel.hpp"
#include "foundation/diagnostics/log.hpp"
#include "foundation/mesh/mesh_access.hpp"
#include "foundation/mesh/mesh_constants.hpp"
#include "foundation/storage/mesh_storage.hpp"
#include "kernel/operations/balls/ball_ops.hpp"
#include "kernel/operations/location/tetra_lookups.hpp"
#include "kernel/operations/remeshing/local_remesher.hpp"
#include "kernel/operations/remeshing/remesher_geometry.hpp"
#include "volume/morphing/morph_mesh.hpp"
#include "volume/morphing/relaxation/relax_probe.hpp"
#include "volume/morphing/vertex_morph_context.hpp"

namespace kyt::volume {

namespace {
thread_local RelaxProbe* gProbe = nullptr;
}  // namespace

// Keeps the bare pointer without taking ownership, so the probe must outlive its installation;
// passing null removes it. Other threads do not see it.
void SetRelaxProbe(RelaxProbe* probe) { gProbe = probe; }
RelaxProbe* CurrentRelaxProbe() { return gProbe; }

namespace relax {

using kernel::Kernel;
namespace KernelMesh = kernel::KernelMesh;

// Reset has to come first: it clears what an earlier operator set on the same remesher, and run
// later it could undo the values assigned here.
void PrepareRemesher(kernel::LocalRemesher& r, double tolerance, double ridgeAngle, bool topoEdges) {
  r.Reset();
  r.minVolume = tolerance;
  r.ridgeAngle = ridgeAngle;
  r.respectTopoEdges = topoEdges ? 1 : 0;
}

bool UnitVector(const Kernel& k, int u, int w, double* out) {
  double d[3];
  kernel::Sub3(kernel::VertexPoint(k.mesh, w), kernel::VertexPoint(k.mesh, u), d);
  const double l2 = kernel::SquaredNorm3(d);
  if (l2 < kTinySquaredLength) return false;
  const double l = std::sqrt(l2);
  for (int c = 0; c < 3; ++c) out[c] = d[c] / l;
  return true;
}

bool OtherCorners(const Kernel& k, int t, int v, int& a, int& b) {
  const int* tv = kernel::TriangleVertices(k.mesh, t);
  for (int i = 0; i < 3; ++i) {
    if (tv[i] != v) continue;
    // In the triangle's order: the two corners after v's place, kept as they stand.
    a = tv[i == 0 ? 1 : 0];
    // The pair keeps the stored order and is not rotated to start after v: in (7, 8, 9), v = 7
    // gives (8, 9), v = 8 gives (7, 9) and v = 9 gives (7, 8).
    b = tv[i == 2 ? 1 : 2];
    return true;
  }
  return false;
}

int FirstTetraOf(Kernel& k, int a, int b, int c, int& t) {
  int negative = 0;
  t = 0;
  // Only the first slot is passed on; the tetrahedron on the other side is looked up and dropped.
  return KernelMesh::FindTetrasOfTriangle(k, a, b, c, 0, &t, &negative);
}

int LocalEdge(const Kernel& k, int t, int a, int b) {
  if (!kernel::IsLiveTetra(k.mesh, t)) return 0;
  const int pair[2] = {a, b};
  return kernel::TetEdgeOfVertexPair(kernel::TetraVertices(k.mesh, t), pair);
}

bool SameCorners(const Kernel& k, int t, const int* corners) {
  if (!kernel::IsLiveTetra(k.mesh, t)) return false;
  const int* tv = kernel::TetraVertices(k.mesh, t);
  // Compares place by place, so the same four vertices in another order count as a change.
  return tv[0] == corners[0] && tv[1] == corners[1] && tv[2] == corners[2] && tv[3] == corners[3];
}

std::vector<int> VertexEdges(const Kernel& k, int v) {
  const int n = KernelMesh::CountVertexEdges(k, v);
  std::vector<int> edges;
  edges.reserve(static_cast<std::size_t>(n));
  // The kernel numbers a vertex's edges from 1. The result is a snapshot that does not follow
  // later changes of the mesh.
  for (int i = 1; i <= n; ++i) edges.push_back(KernelMesh::GetVertexEdge(k, v, i));
  return edges;
}

int OtherEnd(const Kernel& k, int e, int v) {
  const int* ev = kernel::EdgeVertices(k.mesh, e);
  return ev[0] == v ? ev[1] : ev[1] == v ? ev[0] : 0;
}

int TrianglesAround(const VertexMorphContext& c, int v, std::vector<int>& out) {
  out.clear();
  kernel::IntList* list = kernel::IntList::Create(32);
  if (list == nullptr) return kNoMemory;
  const int code = c.CollectVertexTriangles(v, list);
  // On a failed collection `out` stays empty, and the work list is freed on either path.
  if (code == kOk) out.assign(list->data, list->data + list->count);
  kernel::IntList::Free(list);
  return code;
}

int VertexBall::Build(int u, bool& built) {
  built = false;
  kernel::KernelWorkLists& lists = owned.lists;
  // Clearing first lets one VertexBall be built repeatedly without tetrahedra of the previous
  // vertex remaining.
  kernel::KernelWorkLists::Clear(lists);
  lists.vertex = u;
  lists.startTetra = 0;
  int done = 0;
  const int code = KernelMesh::BuildBall(lists, nullptr, &done);
  // A kOk code alone does not mean there is a ball, so the done flag and a non-empty list are
  // required too.
  built = code == kOk && done != 0 && lists.ballTetras->count > 0;
  return code;
}

int BallTetras(Kernel& k, int u, std::vector<int>& out) {
  out.clear();
  try {
    VertexBall ball(k);
    bool built = false;
    KYT_CHECK(ball.Build(u, built));
    if (built) {
      const kernel::IntList* tetras = ball.owned.lists.ballTetras;
      // Copied because the lists belong to `ball` and go away at the end of this block. The catch
      // below covers this allocation as well as the constructor's.
      out.assign(tetras->data, tetras->data + tetras->count);
    }
    return kOk;
  } catch (const std::bad_alloc&) {
    return kNoMemory;
  }
}

int InsertVertexOnEdge(Kernel& k, kernel::LocalRemesher& r, int a, int b, const double* p, double tolerance,
                       double wB, const char* freeEdgeWarning, int& vertexOut) {
  vertexOut = 0;
  const int n = KernelMesh::AppendVertex(k, kernel::kKindSurface);
  if (n == 0) return kNoMemory;
  // The vertex needs its place before Insert, which is given only its number.
  for (int c = 0; c < 3; ++c) kernel::VertexPoint(k.mesh, n)[c] = p[c];
  int t = 0;
  KYT_CHECK(KernelMesh::CollectEdgeShell(k, a, b, 0, &t));
  if (t == 0) return kOk;
  const int edge = LocalEdge(k, t, a, b);
  if (edge == 0) return kFailed;
  PrepareRemesher(r, tolerance, 15.0, false);
  const int e = KernelMesh::FindEdgeByIds(k, a, b);
  // Asked before the insertion, because splitting (a, b) removes the edge that the question is
  // about.
  const bool free = e != 0 && MorphMesh::IsFreeEdge(k, e);
  int done = 0;
  KYT_CHECK(r.Insert(n, t, edge, &done));
  if (done == 0) {
    // A refused insertion adds nothing to the mesh.
    r.DeleteVertex(n);
    return kFailed;
  }
  vertexOut = n;
  if (free) KernelMesh::LogText(k, 1, freeEdgeWarning);
  // Interpolates linearly between the ends: sizes 2 at a and 4 at b with wB = 0.25 give 0.75 * 2 +
  // 0.25 * 4 = 2.5.
  return MorphMesh::SetVertexSize(k, n, (1.0 - wB) * MorphMesh::VertexSize(k, a) + wB * MorphMesh::VertexSize(k, b));
}

void Record(const char* name, bool changed) {
  if (gProbe == nullptr) return;
  // Both vectors grow together, which keeps each name at the same index as its flag.
  gProbe->operators.emplace_back(name);
  gProbe->changed.push_back(changed);
}

}  // namespace relax
}  // namespace kyt::volume
