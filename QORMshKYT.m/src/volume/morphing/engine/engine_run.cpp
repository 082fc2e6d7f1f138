// The morph engine's run: the front requests grouped into chains along free edges, the
// front's tags, and per chain the working requests, the placement, the recovery of the
// new front edges and the sweep; at the end the former front edges inside the crack
// are released from the front's topological edge.
#include <algorithm>
#include <memory>
#include <new>

#include "foundation/connectivity/owner_lists.hpp"
#include "foundation/connectivity/tetra_links.hpp"
#include "foundation/errors/exceptions.hpp"
#include "foundation/kernel/single_kernel.hpp"
#include "foundation/kernel/topo_model.hpp"
#include "foundation/mesh/mesh_access.hpp"
#include "foundation/storage/mesh_storage.hpp"
#include "kernel/operations/remeshing/local_remesher.hpp"
#include "volume/morphing/morph_context.hpp"
#include "volume/morphing/morph_mesh.hpp"
#include "volume/morphing/relaxation/relax_support.hpp"

namespace kyt::volume {

using kernel::Kernel;
using kernel::LocalRemesher;
namespace KernelMesh = kernel::KernelMesh;

namespace {

// The remesher starts the run with this smallest volume; placement, edge recovery and collapses
// each set their own value again before they work.
constexpr double kRunTolerance = 1e-12;
// The working copy of a front request overshoots the surface it has to cross.
constexpr double kLengthMargin = 1.05;

// Reads 0 for vertex 0, an id past the vertex count or a missing mark array, so callers may pass
// an unchecked id; SetMark ignores the same cases.
int Mark(const Kernel& k, std::uint32_t v) {
  const kernel::MeshStore& m = k.mesh;
  return m.vertexMarks != nullptr && v >= 1 && static_cast<int>(v) <= m.vertexCount
             ? kernel::VertexMark(m, static_cast<int>(v))
             : 0;
}

void SetMark(Kernel& k, std::uint32_t v, int stamp) {
  kernel::MeshStore& m = k.mesh;
  if (m.vertexMarks != nullptr && v >= 1 && static_cast<int>(v) <= m.vertexCount) {
    kernel::VertexMark(m, static_cast<int>(v)) = stamp;
  }
}

template <class T>
void Add(std::deque<T>& list, T value, bool atFront) {
  if (atFront) {
    list.push_front(value);
  } else {
    list.push_back(value);
  }
}

}  // namespace

// Run calls this once at the start and again before each later chain, because placement, edge
// recovery and the sweep change the mesh that the lists and marks describe.
int MorphContext::RefreshKernelLists() {
  Kernel& k = *kernel;
  KYT_CHECK(KernelMesh::BuildVertexEdgeLists(k));
  KYT_CHECK(KernelMesh::BuildEdgeTriangleLists(k));
  KYT_CHECK(KernelMesh::RequestTetraMarks(k));
  KYT_CHECK(KernelMesh::RequestVertexMarks(k));
  KYT_CHECK(KernelMesh::BuildVertexToTetra(k));
  KYT_CHECK(KernelMesh::RequestFaceMarks(k));
  return KernelMesh::RequestTetraFlags(k);
}

int MorphContext::Run() {
  KYT_CHECK(RefreshKernelLists());
  std::unique_ptr<LocalRemesher> remesher;
  try {
    remesher = std::make_unique<LocalRemesher>(*kernel);
  } catch (const std::bad_alloc&) {
    return kNoMemory;
  }
  remesher->minVolume = kRunTolerance;
  // Chains and tags are both read from the old front's free edges, so they are taken before the
  // first chain alters the mesh.
  KYT_CHECK(BuildChains());
  KYT_CHECK(CaptureFrontTags());
  for (std::size_t i = 0; i < chains.size(); ++i) {
    if (i > 0) KYT_CHECK(RefreshKernelLists());
    FrontChain* chain = chains[i].get();
    if (chain == nullptr || chain->vertices.empty()) continue;
    if (referenceLength < 0.0) return kFailed;
    // The order matters: the selection fills workingRequests, the placement gives each request its
    // frontVertex, and the recovery joins those vertices by edges before the sweep runs.
    KYT_CHECK(SelectChainRequests(chain));
    KYT_CHECK(PlaceChain(*remesher, chain));
    KYT_CHECK(RecoverFrontEdges(*remesher, chain));
    KYT_CHECK(SweepChain(*remesher, chain));
    // Collected here because the next chain's selection clears workingRequests.
    for (const auto& r : workingRequests) newFrontVertices.push_back(r->frontVertex);
  }
  return ReleaseStaleFrontEdges();
}

// Stamp s1 marks front vertices still waiting for a chain, s2 those already in one. Every pass
// takes the first request not yet at s2, and BuildChainFrom stamps at least that vertex, so the
// search moves on until no request is left.
int MorphContext::BuildChains() {
  Kernel& k = *kernel;
  const int s1 = KernelMesh::NewVertexStamp(k);
  const int s2 = KernelMesh::NewVertexStamp(k);
  for (const auto& r : frontRequests) {
    if (r != nullptr && r->vertex != 0) SetMark(k, r->vertex, s1);
  }
  for (;;) {
    const MorphRequest* next = nullptr;
    for (const auto& r : frontRequests) {
      if (r != nullptr && Mark(k, r->vertex) != s2) {
        next = r.get();
        break;
      }
    }
    if (next == nullptr || next->vertex == 0) return kOk;
    KYT_CHECK(BuildChainFrom(next->vertex, s1, s2));
  }
}

// Grows the chain both ways from start: the walk along e1 adds at the front, the one along e2 at
// the back. With free edges joining 5-7-9-4, start 7 and e1 leading to 5, the first walk gives 5,7
// and the second 5,7,9,4. Edge i thus joins vertices i and i+1, and there is one edge fewer than
// vertices.
int MorphContext::BuildChainFrom(std::uint32_t start, int s1, int s2) {
  Kernel& k = *kernel;
  chains.push_back(std::make_unique<FrontChain>());
  FrontChain& chain = *chains.back();
  int e1 = 0, e2 = 0;
  for (const int e : relax::VertexEdges(k, static_cast<int>(start))) {
    if (!MorphMesh::IsFreeEdge(k, e)) continue;
    if (e1 == 0) {
      e1 = e;
    } else if (e2 == 0) {
      e2 = e;
    } else {
      return kFailed;  // a branching front
    }
  }
  // Stamped before the walks, which recognise a closed front by meeting this mark again. The
  // vertices they add stay at s1 until the chain is complete, so a second walk round a closed
  // front would add them all twice.
  SetMark(k, start, s2);
  std::deque<std::uint32_t> vertices{start}, edges;
  std::uint32_t stoppedAt = 0;
  if (e1 != 0) KYT_CHECK(WalkFreeEdges(start, e1, s1, s2, true, vertices, edges, stoppedAt));
  // A walk that came round to the start went along the whole closed front already.
  if (e2 != 0 && stoppedAt != start) KYT_CHECK(WalkFreeEdges(start, e2, s1, s2, false, vertices, edges, stoppedAt));
  // For a single vertex the previous one is 0. If this call adds a neighbour, the call for the
  // back end gets it as previous and does not add it again; if not, the back end is the same
  // vertex and needs no second look.
  int code = ExtendChainEnd(vertices.front(), vertices.size() > 1 ? vertices[1] : 0, true, vertices, edges);
  if (code == kOk && vertices.size() >= 2) {
    code = ExtendChainEnd(vertices.back(), vertices[vertices.size() - 2], false, vertices, edges);
  }
  for (const std::uint32_t v : vertices) SetMark(k, v, s2);
  chain.vertices.assign(vertices.begin(), vertices.end());
  chain.edges.assign(edges.begin(), edges.end());
  return code;
}

// Follows free edges from vertex to vertex while they carry s1. The edge that closes a front is
// not added: for a triangle 1-2-3 started at 1, the chain holds three vertices and two edges. A
// vertex with a third free edge ends the walk with kFailed, so it cannot circle inside the front.
int MorphContext::WalkFreeEdges(std::uint32_t from, int edge, int s1, int s2, bool atFront,
                                std::deque<std::uint32_t>& vertices, std::deque<std::uint32_t>& edges,
                                std::uint32_t& stoppedAt) {
  Kernel& k = *kernel;
  stoppedAt = 0;
  auto current = static_cast<int>(from);
  for (;;) {
    if (edge < 1 || edge > k.mesh.edgeCount) return kFailed;
    const int* ev = kernel::EdgeVertices(k.mesh, edge);
    if (ev[0] == 0 || ev[1] == 0) return kFailed;
    const int next = ev[0] == current ? ev[1] : ev[0];
    const auto id = static_cast<std::uint32_t>(next);
    if (Mark(k, id) != s1) {
      // Not a front vertex: the chain stops before it; one taken already closes it.
      if (Mark(k, id) == s2) {
        // Tells BuildChainFrom which taken vertex was met; if it is the start, the second walk is
        // left out.
        stoppedAt = id;
        return closedFrontAllowed ? kOk : kFailed;
      }
      return kOk;
    }
    Add(vertices, id, atFront);
    Add(edges, static_cast<std::uint32_t>(edge), atFront);
    int following = 0;
    for (const int e : relax::VertexEdges(k, next)) {
      if (e == edge || !MorphMesh::IsFreeEdge(k, e)) continue;
      if (following != 0) return kFailed;  // a branching front
      following = e;
    }
    // No free edge leads on, so this vertex, already added, is the end of an open front.
    if (following == 0) return kOk;
    current = next;
    edge = following;
  }
}

// Adds at most one neighbour front vertex, with its edge, beyond an end of the chain. An end
// vertex of an open front is left as it is, and finding no neighbour is not an error.
int MorphContext::ExtendChainEnd(std::uint32_t end, std::uint32_t previous, bool atFront,
                                 std::deque<std::uint32_t>& vertices, std::deque<std::uint32_t>& edges) {
  if (IsEndVertex(end)) return kOk;
  const Kernel& k = *kernel;
  for (const int e : relax::VertexEdges(k, static_cast<int>(end))) {
    if (!MorphMesh::IsFreeEdge(k, e)) continue;
    const auto other = static_cast<std::uint32_t>(relax::OtherEnd(k, e, static_cast<int>(end)));
    if (other == 0 || other == previous || !IsNeighbourFrontVertex(other)) continue;
    // A neighbour in place at this end belongs to the chain.
    Add(vertices, other, atFront);
    Add(edges, static_cast<std::uint32_t>(e), atFront);
    return kOk;
  }
  return kOk;
}

// One free edge at the first request's vertex stands for the whole front. Its topological edge and
// tag, and the face and tag of its first triangle, must all be nonzero.
int MorphContext::CaptureFrontTags() {
  if (frontRequests.empty() || frontRequests.front() == nullptr) return kFailed;
  const Kernel& k = *kernel;
  const int v = static_cast<int>(frontRequests.front()->vertex);
  int edge = 0;
  for (const int e : relax::VertexEdges(k, v)) {
    if (MorphMesh::IsFreeEdge(k, e)) {
      edge = e;
      break;
    }
  }
  if (edge == 0) return kFailed;
  frontTopoEdge = static_cast<std::uint32_t>(KernelMesh::GetEdgeTopoEdge(k, edge));
  frontEdgeTag = static_cast<std::uint32_t>(kernel::TopoModel::GetEdgeImportedTag(k, edge));
  if (frontTopoEdge == 0 || frontEdgeTag == 0) return kFailed;
  const int t = KernelMesh::GetEdgeTriangle(k, edge, 1);
  frontTriangleTag = static_cast<std::uint32_t>(kernel::TopoModel::GetTriangleImportedTag(k, t));
  frontTopoFace = static_cast<std::uint32_t>(KernelMesh::GetTriangleTopoFace(k, t));
  return frontTriangleTag != 0 && frontTopoFace != 0 ? kOk : kFailed;
}

void MorphContext::ClearRequestList() { workingRequests.clear(); }

// Builds one working request per chain vertex in the same order, since placement and edge recovery
// look them up by the vertex's index. A vertex in neither list fails; one in both takes its front
// request.
int MorphContext::SelectChainRequests(const FrontChain* chain) {
  if (chain == nullptr) return kOk;
  ClearRequestList();
  auto find = [](const std::vector<std::unique_ptr<MorphRequest>>& list, std::uint32_t v) -> const MorphRequest* {
    for (const auto& r : list) {
      if (r != nullptr && r->vertex == v) return r.get();
    }
    return nullptr;
  };
  try {
    for (const std::uint32_t v : chain->vertices) {
      if (const MorphRequest* f = find(frontRequests, v)) {
        auto copy = std::make_unique<MorphRequest>(*f);
        // Only the copy is lengthened, so a length of 2.0 becomes 2.1 here while the stored
        // request keeps 2.0. Neighbour requests are copied unchanged.
        copy->length *= kLengthMargin;
        workingRequests.push_back(std::move(copy));
      } else if (const MorphRequest* n = find(neighbourRequests, v)) {
        workingRequests.push_back(std::make_unique<MorphRequest>(*n));
      } else {
        return kFailed;
      }
    }
  } catch (const std::bad_alloc&) {
    return kNoMemory;
  }
  return kOk;
}

int MorphContext::ReleaseStaleFrontEdges() {
  if (frontRequests.empty()) return kFailed;
  Kernel& k = *kernel;
  if (frontEdgeTag == 0) return kOk;
  // An edge that still carries the front's tag keeps its topological edge only if exactly one
  // triangle holds it; with none, or with two or more, it is released.
  for (int e = 1; e <= k.mesh.edgeCount; ++e) {
    if (kernel::IsEdgeDeleted(k.mesh, e)) continue;
    if (static_cast<std::uint32_t>(kernel::TopoModel::GetEdgeImportedTag(k, e)) != frontEdgeTag) continue;
    // A former front edge inside the crack surface now.
    if (KernelMesh::CountEdgeTriangles(k, e) != 1) KernelMesh::SetEdgeTopoEdge(k, e, 0);
  }
  return kOk;
}

}  // namespace kyt::volume
