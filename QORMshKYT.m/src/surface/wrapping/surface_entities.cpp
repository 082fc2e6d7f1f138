/*
 * Turns the border between domain and non-domain tetrahedra into surface triangles, and later
 * hands patches of such triangles over to neighbouring lid faces. Two engines share the work:
 * their entry points pack their settings into a SurfaceRun for CreateEntities, or a lid test for
 * MergeIntoLids. The merge floods connected triangles whose topological face is implicit, asks
 * FindLid for a face that continues the patch, and lets JoinLid move the patch over. It picks its
 * triangles by that implicit face, so creation has to come first. The flood relies on the kernel's
 * triangle marks and edge-to-triangle lists.
 */
#include "surface/wrapping/surface_entities.hpp"

#include <memory>
#include <new>
#include <utility>

#include "foundation/connectivity/edge_face_hashes.hpp"
#include "foundation/connectivity/entity_creation.hpp"
#include "foundation/connectivity/owner_lists.hpp"
#include "foundation/connectivity/surface_lookups.hpp"
#include "foundation/containers/int_list.hpp"
#include "foundation/diagnostics/log.hpp"
#include "foundation/errors/result_codes.hpp"
#include "foundation/geometry/mesh_geometry_ops.hpp"
#include "foundation/kernel/load_time_flags.hpp"
#include "foundation/kernel/single_kernel.hpp"
#include "foundation/mesh/mesh_access.hpp"
#include "foundation/mesh/mesh_constants.hpp"
#include "foundation/mesh/vertex_triples.hpp"
#include "foundation/storage/mesh_storage.hpp"
#include "kernel/operations/location/tetra_lookups.hpp"
#include "surface/wrapping/wrap_step_support.hpp"

namespace kyt::kernel {
namespace {

// How a surface-entity run reads its classes and which of its steps it takes.
struct SurfaceRun {
  Kernel& k;
  const int* classes;
  int classCount;
  int domain;
  bool skipArtificialTriangles;
  bool handleExistingTriangles;  // a face that already carries a triangle gets the domain
  bool innerPass;                // triangles inside the wrapped region get it on both sides
  bool inGapCountsAsDomain;      // an InGap neighbour still bounds the domain

  int ClassOf(int t) const { return WrapClassAt(classes, classCount, t); }
  // With inGapCountsAsDomain set, an InGap neighbour is let through although its class is a
  // non-domain one, so a face between a NonDomain tetrahedron and an InGap one gets a triangle.
  bool SkipsNeighbour(int n) const {
    const int c = ClassOf(n);
    return IsNonDomainTetraClass(c) && !(inGapCountsAsDomain && c == WrapTetraClass::InGap);
  }
};

using WrapSteps::Append;
using WrapSteps::HasSideDomains;
using WrapSteps::TriangleSideEdge;

// The side of stored triangle `f` that a face listed as `triple` by its tetrahedron looks
// away from: the second when the triple runs in the triangle's own cyclic order.
int SideAwayFrom(const MeshStore& m, int f, const int* triple) {
  // For a stored triangle (5, 6, 7), the triple (6, 7, 5) runs the same way round and gives side
  // 1, while (6, 5, 7) gives side 0.
  return CompareTriangleOrientation(triple, TriangleVertices(m, f)) == 1 ? 1 : 0;
}

void MakeSurfaceVertex(MeshStore& m, int v) {
  std::uint8_t& flags = VertexFlags(m, v);
  // Clears bit 0x04 and sets the two lowest bits, leaving the others alone: 0x0C becomes 0x0B.
  flags = static_cast<std::uint8_t>((flags & ~0x04) | 0x03);
}

// Starts from tetrahedra that are not domain and looks across their faces, so a face between a
// domain and a non-domain tetrahedron is met once, from the non-domain side. The number made is
// added to createdCount, so a caller's total keeps growing over several runs.
int CreateEntities(const SurfaceRun& run, int& createdCount) {
  Kernel& k = run.k;
  MeshStore& m = k.mesh;
  // Without the box topology there is no implicit face for the WrapTopoFace to inherit
  // from, and the new triangles could not be told from input triangles later.
  if (!TopoModel::IsValidTopoFaceIndex(k, k.topology.boxImplicitFace)) {
    KernelMesh::LogText(k, 0, " Surface wrapper: no implicit box face to create the WrapTopoFace from");
    return kFailed;
  }
  const int wrapFace = TopoModel::NewParentTopoFace(k, k.topology.boxImplicitFace);
  if (k.params.IsDebug()) {
    KernelMesh::LogText(k, 1, "Creating surface entities for the WrapTopoFace with index ", wrapFace);
  }
  unsigned created = 0;
  const int tetraCount = m.tetraCount;
  for (int t = 1; t <= tetraCount; ++t) {
    if (!IsLiveTetra(m, t) || IsDomainTetraClass(run.ClassOf(t))) continue;
    for (int face = 1; face <= 4; ++face) {
      const int n = TetraNeighbours(m, t)[face - 1];
      if (n == 0 || run.SkipsNeighbour(n)) continue;
      const int* tv = TetraVertices(m, t);
      const int triple[3] = {tv[kFaceTableA[face][0] - 1], tv[kFaceTableA[face][1] - 1],
                             tv[kFaceTableA[face][2] - 1]};
      const int existing = KernelMesh::FindTriangleOfSurfaceVertexArray(k, triple);
      if (existing != 0) {
        if (!run.handleExistingTriangles || !HasSideDomains(m)) continue;
        // Only the side looking away from this tetrahedron changes; the domain stored on the other
        // side stays.
        const int side = SideAwayFrom(m, existing, triple);
        const int current = TriangleSideDomain(m, existing, side);
        if (run.skipArtificialTriangles && TopoModel::IsValidTopoDomainIndex(k, current) &&
            TopoModel::IsDomainArtificial(k, current)) {
          continue;
        }
        KernelMesh::UnmarkTriangleTopology(k, existing);
        TriangleSideDomain(m, existing, side) = run.domain;
        continue;
      }
      for (const int v : triple) MakeSurfaceVertex(m, v);
      int f = 0;
      const int r = KernelMesh::NewTriangle(k, triple, &f);
      if (r != kOk) {
        // This early return leaves out the inner pass but still reports the triangles made so far.
        createdCount += static_cast<int>(created);
        return r;
      }
      KernelMesh::SetTriangleTopoFace(k, f, wrapFace);
      KernelMesh::UnmarkTriangleTopology(k, f);
      if (HasSideDomains(m)) {
        const int side = SideAwayFrom(m, f, triple);
        TriangleSideDomain(m, f, side) = run.domain;
        // The side is 0 or 1, so 1 - side is the one facing the tetrahedron being examined, which
        // is outside the domain.
        TriangleSideDomain(m, f, 1 - side) = 0;
      }
      ++created;
    }
  }
  int r = kOk;
  // Handles triangles embedded in the domain, which the loop above cannot reach because it skips
  // domain tetrahedra. Triangles just created drop out here, since one of their two tetrahedra is
  // not of a domain class.
  if (run.innerPass && HasSideDomains(m)) {
    for (int f = 1; f <= m.triangleCount; ++f) {
      if (IsTriangleDeleted(m, f)) continue;
      const int* fv = TriangleVertices(m, f);
      // Reset for each triangle, so that ids found for the previous one cannot pass the test
      // below.
      int first = 0, second = 0;
      r = KernelMesh::FindTetrasOfTriangle(k, fv[0], fv[1], fv[2], 1, &first, &second);
      if (first == 0 || second == 0 || !IsDomainTetraClass(run.ClassOf(first)) ||
          !IsDomainTetraClass(run.ClassOf(second))) {
        continue;
      }
      if (run.skipArtificialTriangles && KernelMesh::IsTriangleValid(k, f)) continue;
      KernelMesh::UnmarkTriangleTopology(k, f);
      TriangleSideDomain(m, f, 0) = run.domain;
      TriangleSideDomain(m, f, 1) = run.domain;
    }
  }
  createdCount += static_cast<int>(created);
  LogTextUIntText(k, 1, " Surface wrapper created ", created, " triangles");
  return r;
}

// Two fresh triangle marks at once: (handled, current component).
std::pair<int, int> TwoTriangleStamps(Kernel& k) {
  MeshStore& m = k.mesh;
  // When two more stamps would pass the limit, the marks are wiped and the pair restarts at (1,
  // 2). Without the wipe, old large marks would look handled to the new run.
  if (static_cast<long>(m.triangleStamp) + 2 > kStampLimit) {
    for (int f = 0; f <= m.triangleCount; ++f) TriangleMark(m, f) = 0;
    m.triangleStamp = 0;
  }
  // From a stamp of 7 the pair is (8, 9), so marks written with earlier stamps lie below both and
  // count as unhandled.
  m.triangleStamp += 2;
  return {m.triangleStamp - 1, m.triangleStamp};
}

bool HasImplicitFace(const Kernel& k, int f) {
  const int face = KernelMesh::GetTriangleTopoFace(k, f);
  return TopoModel::IsValidTopoFaceIndex(k, face) && TopoModel::IsTopoFaceImplicit(k, face);
}

void ClearTopoEdgeInserted(Kernel& k, int e) {
  const int te = KernelMesh::GetEdgeTopoEdge(k, e);
  if (TopoModel::IsValidTopoEdgeIndex(k, te)) TopoModel::Edge(k, te)->inserted = false;
}

// The lid a component meets and whether it must be turned; lid 0 when none.
template <class IsLid>
std::pair<int, bool> FindLid(Kernel& k, const IntList* component, const IsLid& isLid) {
  const MeshStore& m = k.mesh;
  // The first neighbour that passes decides for the whole patch; later ones are not compared with
  // it.
  for (int i = 1; i <= component->count; ++i) {
    const int c = IntList::At(component, i);
    for (int s = 0; s < 3; ++s) {
      const int e = TriangleSideEdge(k, c, s);
      if (e == 0) continue;
      const int n = KernelMesh::CountEdgeTriangles(k, e);
      // Looks at every triangle on the edge rather than at a pair, because the flood stops at
      // edges with three or more triangles and a lid can meet the patch there.
      for (int j = 1; j <= n; ++j) {
        const int other = KernelMesh::GetEdgeTriangle(k, e, j);
        if (other == c || !IsLiveTriangle(m, other)) continue;
        const int face = KernelMesh::GetTriangleTopoFace(k, other);
        if (TopoModel::IsValidTopoFaceIndex(k, face) && TopoModel::IsTopoFaceImplicit(k, face)) continue;
        if (!isLid(face)) continue;
        const int* cv = TriangleVertices(m, c);
        const int* ov = TriangleVertices(m, other);
        const double angle = KernelMesh::DihedralAngle(k, cv[0], cv[1], cv[2], ov[0], ov[1], ov[2]);
        // An angle of 170 means a nearly flat continuation with opposite orientation, so the patch
        // must be turned; 10 lets it join as it is; at 90 the search goes on with the next
        // triangle.
        if (angle > 160.0) return {face, true};
        if (angle < 20.0) return {face, false};
      }
    }
  }
  return {0, false};
}

// Makes the component part of the lid face; returns its live triangle count.
int JoinLid(Kernel& k, const IntList* component, int lid, bool turn) {
  MeshStore& m = k.mesh;
  KernelMesh::FreeVertexEdgeLists(k);
  // This pass must finish before the next one assigns the lid face. In a single pass, component
  // triangles already moved would count as lid triangles, and edges inside the patch would lose
  // their topological edges too.
  for (int i = 1; i <= component->count; ++i) {
    const int c = IntList::At(component, i);
    if (!IsLiveTriangle(m, c)) continue;
    if (turn) {
      if (k.params.IsDebug()) {
        KernelMesh::LogText(k, 1, "changing orientation of wrap created triangle for topoFace ", lid);
      }
      KernelMesh::UnmarkTriangleTopology(k, c);
      int* tv = TriangleVertices(m, c);
      // Exchanging two vertices reverses the triangle, (4, 7, 9) becoming (7, 4, 9), so its two
      // sides trade places and their domains have to follow.
      std::swap(tv[0], tv[1]);
      if (HasSideDomains(m)) std::swap(TriangleSideDomain(m, c, 0), TriangleSideDomain(m, c, 1));
    }
    for (int s = 0; s < 3; ++s) {
      const int e = TriangleSideEdge(k, c, s);
      if (e == 0 || !TopoModel::IsValidTopoEdgeIndex(k, KernelMesh::GetEdgeTopoEdge(k, e))) continue;
      const int n = KernelMesh::CountEdgeTriangles(k, e);
      for (int j = 1; j <= n; ++j) {
        const int other = KernelMesh::GetEdgeTriangle(k, e, j);
        if (other == c || KernelMesh::GetTriangleTopoFace(k, other) != lid) continue;
        // Must come before the edge is detached, because the topological edge is looked up through
        // the mesh edge.
        ClearTopoEdgeInserted(k, e);
        KernelMesh::SetEdgeTopoEdge(k, e, 0);
        EdgeFlags(m, e) |= 0x04;
        break;
      }
    }
  }
  int count = 0;
  for (int i = 1; i <= component->count; ++i) {
    const int c = IntList::At(component, i);
    if (!IsLiveTriangle(m, c)) continue;
    const int face = KernelMesh::GetTriangleTopoFace(k, c);
    // The old face is read before it is replaced below, so that the face losing the triangle has
    // its inserted flag cleared as well as the lid.
    if (TopoModel::IsValidTopoFaceIndex(k, face)) TopoModel::Face(k, face)->inserted = false;
    for (int s = 0; s < 3; ++s) {
      const int e = TriangleSideEdge(k, c, s);
      if (e != 0) ClearTopoEdgeInserted(k, e);
    }
    KernelMesh::SetTriangleTopoFace(k, c, lid);
    ++count;
  }
  // The lid index is used unchecked here; MergeIntoLids has already validated it.
  TopoModel::Face(k, lid)->inserted = false;
  return count;
}

template <class IsLid>
int MergeIntoLids(Kernel& k, const IsLid& isLid) {
  MeshStore& m = k.mesh;
  const bool debug = k.params.IsDebug();
  const int r = KernelMesh::BuildEdgeTriangleLists(k);
  int total = 0;
  if (r == kOk) {
    if (KernelMesh::RequestFaceMarks(k) != kOk) throw std::bad_alloc();
    const auto [handled, current] = TwoTriangleStamps(k);
    // With 1000 triangles the list starts at a size of 211, and Append extends it for a larger
    // patch.
    const WrapSteps::ListHandle component = WrapSteps::NewList(m.triangleCount / 10 + 111);
    for (int t = 1; t <= m.triangleCount; ++t) {
      // A patch keeps its marks whether or not it finds a lid, so it is tried once. A joined patch
      // carries the lid's face from then on and can itself be the lid that a later patch meets.
      if (IsTriangleDeleted(m, t) || !HasImplicitFace(k, t) || TriangleMark(m, t) >= handled) continue;
      IntList::Clear(component.get());
      Append(component.get(), t);
      TriangleMark(m, t) = current;
      // The list is queue and result in one: its count is read again on each round, so triangles
      // appended inside the loop are visited too.
      for (int i = 1; i <= component->count; ++i) {
        const int c = IntList::At(component.get(), i);
        for (int s = 0; s < 3; ++s) {
          const int e = TriangleSideEdge(k, c, s);
          // The flood crosses only edges with exactly two triangles. An open edge, or one where a
          // third triangle meets the patch, ends the component.
          if (e == 0 || KernelMesh::CountEdgeTriangles(k, e) != 2) continue;
          const int first = KernelMesh::GetEdgeTriangle(k, e, 1);
          const int other = first == c ? KernelMesh::GetEdgeTriangle(k, e, 2) : first;
          if (!IsLiveTriangle(m, other) || TriangleMark(m, other) == current || !HasImplicitFace(k, other)) continue;
          Append(component.get(), other);
          TriangleMark(m, other) = current;
        }
      }
      const auto [lid, turn] = FindLid(k, component.get(), isLid);
      if (!TopoModel::IsValidTopoFaceIndex(k, lid)) continue;
      const int count = JoinLid(k, component.get(), lid, turn);
      if (debug && count != 0) {
        KernelMesh::LogText(k, 1, " MergeWrapTrianglesIntoLids: Added a component of ", count,
                            " triangles to a lid with TopoFaceIndex ", lid);
      }
      total += count;
    }
  }
  if (debug) KernelMesh::LogText(k, 1, " MergeWrapTrianglesIntoLids: Added ", total, " triangles to lid");
  KernelMesh::FreeEdgeTriangleLists(k);
  return r;
}

}  // namespace

namespace NewWrap {

int CreateSurfaceEntities(WrapContext& context) {
  const unsigned mode = static_cast<unsigned>(context.mode);
  // The values are matched to the SurfaceRun fields by position. The last three say that existing
  // triangles are handled in every mode, that modes 2 to 4 run the inner pass, and that InGap
  // neighbours do not bound the domain.
  const SurfaceRun run{context.GetKernel(), context.tetraClasses, context.tetraClassCount, context.domain,
                       context.skipArtificialTriangles != 0, true, mode >= 2 && mode <= 4, false};
  return CreateEntities(run, context.createdTriangleCount);
}

int MergeWrapTrianglesIntoLids(WrapContext& context) {
  const std::vector<int>& faces = context.domainFaces;
  return MergeIntoLids(context.GetKernel(), [&faces](int f) {
    for (const int face : faces) {
      if (face == f) return true;
    }
    return false;
  });
}

}  // namespace NewWrap

namespace VSWWrap {

int CreateSurfaceEntities(WrapRunFields& run) {
  if (run.kernel == nullptr) return kFailed;
  const int mode = static_cast<int>(run.mode);
  // Mode 1 handles neither existing nor inner triangles, mode 3 handles both, and a mode above 4
  // would handle existing ones without the inner pass.
  const SurfaceRun surface{*run.kernel, run.tetraClasses, run.tetraClassCount, run.domain,
                           run.skipArtificialTriangles, mode > 1, mode >= 2 && mode <= 4,
                           !PreciseWrapGapRefinementOn()};
  return CreateEntities(surface, run.createdTriangleCount);
}

int MergeWrapTrianglesIntoLids(Kernel& k, const std::unordered_set<int>& lidFaces) {
  // Capturing the set by reference is enough, because MergeIntoLids is done with the test before
  // it returns.
  return MergeIntoLids(k, [&lidFaces](int f) { return lidFaces.count(f) != 0; });
}

}  // namespace VSWWrap
}  // namespace kyt::kernel
