// The sizes and lengths the crack-front step measures on the mesh before it moves
// anything: the target size of every surface vertex, the mean length of the front edges,
// and the front's chain of vertices and free edges.
#include "foundation/connectivity/owner_lists.hpp"
#include "foundation/containers/allocator.hpp"
#include "foundation/containers/int_list.hpp"
#include "foundation/errors/exceptions.hpp"
#include "foundation/geometry/mesh_geometry_ops.hpp"
#include "foundation/kernel/single_kernel.hpp"
#include "foundation/mesh/mesh_access.hpp"
#include "foundation/storage/mesh_storage.hpp"
#include "kernel/operations/remeshing/remesher_operator_support.hpp"
#include "volume/morphing/crack_front_context.hpp"
#include "volume/morphing/morph_mesh.hpp"

namespace kyt::volume {

using kernel::Allocator;
using kernel::IntList;
using kernel::MeshStore;
namespace KernelMesh = kernel::KernelMesh;

namespace {

// The two per-vertex work arrays of the size reset, freed on every path.
struct SideLengthSums {
  double* sums = nullptr;
  int* counts = nullptr;
  ~SideLengthSums() {
    Allocator::Release(sums);
    Allocator::Release(counts);
  }
};

}  // namespace

// Adds up, per vertex, the two sides that meet there in each live triangle, then writes the mean.
// A side shared by two triangles counts twice, so it weighs more than a side with one triangle. A
// vertex of a single 3-4-5 triangle between the sides 3 and 4 gets (3 + 4) / 2 = 3.5.
int CrackFrontContext::ResetTargetMeshSizeOnFaces() {
  const MeshStore& m = kernel->mesh;
  // Vertex ids start at 1, so the extra slot lets them index the arrays directly; slot 0 stays
  // unused.
  const std::size_t n = static_cast<std::size_t>(m.vertexCount) + 1;
  SideLengthSums work;
  work.sums = Allocator::AllocZeroed<double>(n);
  work.counts = Allocator::AllocZeroed<int>(n);
  if (work.sums == nullptr || work.counts == nullptr) return kNoMemory;
  for (int t = 1; t <= m.triangleCount; ++t) {
    if (KernelMesh::IsTriangleDeleted(*kernel, t)) continue;
    const int* tv = kernel::TriangleVertices(m, t);
    const int a = tv[0], b = tv[1], c = tv[2];
    const double ab = KernelMesh::VertexDistance(*kernel, a, b), bc = KernelMesh::VertexDistance(*kernel, b, c);
    const double ca = KernelMesh::VertexDistance(*kernel, c, a);
    work.sums[a] += ab + ca;
    work.sums[b] += ab + bc;
    work.sums[c] += bc + ca;
    work.counts[a] += 2;
    work.counts[b] += 2;
    work.counts[c] += 2;
  }
  for (int v = 1; v <= m.vertexCount; ++v) {
    // A vertex without a live triangle has a count of 0: the test avoids dividing by zero and
    // leaves its size as it was.
    if (work.counts[v] > 0) KYT_CHECK(MorphMesh::SetVertexSize(*kernel, v, work.sums[v] / work.counts[v]));
  }
  return kOk;
}

// The mean is stored only once the whole list has been read, so a failure leaves the earlier
// meanFrontEdgeLength in place.
int CrackFrontContext::MeasureFrontEdges(const IntList* edges) {
  if (edges == nullptr) return kFailed;
  const MeshStore& m = kernel->mesh;
  double sum = 0.0;
  for (int i = 1; i <= edges->count; ++i) {
    const int e = IntList::At(edges, i);
    // 0 stands for two consecutive front vertices that no surface edge joins.
    if (e == 0) continue;
    if (e < 1 || e > m.edgeCount) return kFailed;
    const int* ev = kernel::EdgeVertices(m, e);
    sum += KernelMesh::VertexDistance(*kernel, ev[0], ev[1]);
  }
  // Entries of 0 still count in the divisor: two edges of lengths 2 and 4 with one 0 entry give 6
  // / 3 = 2, not 3.
  meanFrontEdgeLength = edges->count > 0 ? sum / edges->count : 0.0;
  return kOk;
}

// Edge ids start at 1, which leaves 0 free to mean that no free edge joins the two vertices.
int CrackFrontContext::FrontEdgeBetween(int a, int b) const {
  const int n = KernelMesh::CountVertexEdges(*kernel, a);
  for (int i = 1; i <= n; ++i) {
    const int e = KernelMesh::GetVertexEdge(*kernel, a, i);
    if (!MorphMesh::IsFreeEdge(*kernel, e)) continue;
    if (kernel::remeshops::OtherEnd(*kernel, e, a) == b) return e;
  }
  return 0;
}

// Relies on `front` already being in front order, since only neighbouring records are tested for a
// shared edge. edges[i] joins vertices[i] and vertices[i + 1]. Both vectors are cleared first, and
// a failure part way leaves the piece built so far in them, so they are usable only after kOk.
int CrackFrontContext::BuildFrontChain(std::vector<std::uint32_t>& vertices, std::vector<std::uint32_t>& edges) const {
  vertices.clear();
  edges.clear();
  if (front.size() < 2 || !front[0]) return kFailed;
  vertices.push_back(front[0]->vertex);
  for (std::size_t i = 1; i < front.size(); ++i) {
    if (!front[i]) return kFailed;
    const int e = FrontEdgeBetween(static_cast<int>(vertices.back()), static_cast<int>(front[i]->vertex));
    if (e == 0) return kFailed;
    vertices.push_back(front[i]->vertex);
    edges.push_back(static_cast<std::uint32_t>(e));
  }
  // The closing edge goes last, so a loop has as many edges as vertices, while an open front has
  // one fewer.
  if (closedFront != 0) {
    const int e = FrontEdgeBetween(static_cast<int>(vertices.front()), static_cast<int>(vertices.back()));
    if (e == 0) return kFailed;
    edges.push_back(static_cast<std::uint32_t>(e));
  }
  return kOk;
}

}  // namespace kyt::volume
