/*
 * Turns the consolidated kernel mesh into a polyhedral body that result_ holds with one reference.
 * Extract drops the old body and maps, then ExtractTask prepares the connectivity and topology
 * tables, opens a new body and walks the domains. For each kept domain MakeDomainFaces fills
 * volumeFaces_[d], creating a face the first time a domain meets it and reusing it through
 * faceCells_ afterwards; the volume is then assembled from that list. Tetrahedron and triangle
 * stamps tell one domain's visits from another's, so fresh ones are drawn per domain. Edges and
 * vertices are added while the face's vertex index map is still filled.
 */
#include "cad/output/poly_body.hpp"
#include "cad/output/poly_body_support.hpp"

#include <cstdint>
#include <deque>
#include <new>
#include <string>
#include <unordered_set>

#include "bridge/registries.hpp"
#include "foundation/connectivity/edge_face_hashes.hpp"
#include "foundation/connectivity/owner_lists.hpp"
#include "foundation/connectivity/surface_lookups.hpp"
#include "foundation/connectivity/tetra_links.hpp"
#include "foundation/connectivity/tetra_neighbours.hpp"
#include "foundation/debug/debug_file_ops.hpp"
#include "foundation/diagnostics/log.hpp"
#include "foundation/errors/exceptions.hpp"
#include "foundation/kernel/single_kernel.hpp"
#include "foundation/kernel/topo_model.hpp"
#include "foundation/mesh/mesh_access.hpp"
#include "foundation/storage/mesh_storage.hpp"
#include "host/polyhedral/poly_body.h"
#include "host/system/unicode_string.h"
#include "kernel/operations/debug/volume_topology_file.hpp"

namespace kyt::cad {

using kernel::CheckLegacyError;
using kernel::Kernel;
using kernel::MeshStore;
using kernel::TopoModel;
namespace KernelMesh = kernel::KernelMesh;
using poly_export::CheckHostResult;
using poly_export::EntitySet;
using poly_export::InternalError;
using poly_export::IsInsertedFace;
using poly_export::Made;

namespace {

// Both ends must be surface vertices before the callers look for a kernel edge between them.
bool IsSurfaceSide(const MeshStore& m, int a, int b) {
  return kernel::IsSurfaceVertex(m, a) && kernel::IsSurfaceVertex(m, b);
}

// Whether the stored order of triangle u lists b right before a (cyclically).
bool ListsBBeforeA(const MeshStore& m, int u, int a, int b) {
  // With the stored order (5, 7, 9), b = 5 and a = 7 give true, as 7 follows 5; b = 9 and a = 5
  // also give true through the wrap-around; b = 7 and a = 5 give false, as 9 follows 7.
  const int* uv = kernel::TriangleVertices(m, u);
  for (int i = 0; i < 3; ++i) {
    if (uv[i] == b) return uv[(i + 1) % 3] == a;
  }
  return false;
}

// A fresh byte mark of the tetrahedra: at 255 the marks are cleared and the counter
// restarts; 0 without the array.
int NewTetraByteStamp(MeshStore& m) {
  if (m.tetraByteMarks == nullptr) return 0;
  if (m.tetraByteMark == 255) {
    // A mark left from the previous round could equal a value the restarted counter hands out
    // again and would then read as already visited, so the whole array is wiped before counting
    // from 1.
    for (int t = 0; t <= m.tetraCount; ++t) kernel::TetraByteMark(m, t) = 0;
    m.tetraByteMark = 0;
  }
  return ++m.tetraByteMark;
}

// Two fresh triangle stamps s1 < s2.
std::pair<int, int> NewTriangleStampPair(Kernel& k) {
  MeshStore& m = k.mesh;
  // Room for both stamps is checked before the first is drawn. MakeDomainFaces needs them distinct
  // and valid together: s1 for triangles that have been oriented, s2 for triangles already dealt
  // with for the domain.
  if (m.triangleMarks != nullptr && static_cast<long>(m.triangleStamp) + 2 > kernel::kStampLimit) {
    for (int t = 0; t <= m.triangleCount; ++t) kernel::TriangleMark(m, t) = 0;
    m.triangleStamp = 0;
  }
  const int s1 = KernelMesh::NextTriangleStamp(k);
  return {s1, KernelMesh::NextTriangleStamp(k)};
}

}  // namespace

PolyBody::~PolyBody() {
  if (result_ != nullptr) result_->Release();
}

void PolyBody::HoldResult(QORPolyBody* body) {
  // Released after the swap, so that handing over the body already held drops only the
  // extra reference.
  QORPolyBody* previous = result_;
  result_ = body;
  if (previous != nullptr) previous->Release();
}

// The cell maps hold plain pointers into the result body without taking references, so they have
// to be emptied whenever that body is let go. A leftover entry would make the next extraction
// reuse a cell of the old body instead of making one.
void PolyBody::ClearMaps() {
  faceCells_.clear();
  edgeCells_.clear();
  vertexCells_.clear();
  volumeFaces_.clear();
  faceVertexIndices_.clear();
  domainSources_.clear();
  faceSources_.clear();
  edgeSources_.clear();
  vertexSources_.clear();
  gapFillVolumes_.clear();
}

QORPolyBody* PolyBody::Extract() {
  HoldResult(nullptr);
  ClearMaps();
  if (scheduler_->IsMaster()) {
    scheduler_->NewTask<0>([this](kernel::Kernel&) {
      kernel::Bridge& master = scheduler_->MainKernel();
      ExtractTask(master, master.poly);
    });
  }
  // The body is still null here when this thread is not the master and no extraction ran.
  // Otherwise the caller gets a reference of its own beside the one result_ keeps.
  if (result_ == nullptr) return nullptr;
  result_->AddRef();
  return result_;
}

void PolyBody::ExtractTask(Kernel& k, const kernel::PolyRegistry& tables) {
  const kernel::UserParams& p = k.params;
  // Each of these parameters refuses the export when set to true; an unset one counts as false.
  // The test comes first, so a refusal leaves the kernel tables untouched.
  if (p.topologyInternalMissingEntities.GetOr(false) || p.topologyNonOrientableFaces.GetOr(false) ||
      p.topologyNonOrientableFanWithoutVertex.GetOr(false) || p.topologyClosedEdges.GetOr(false)) {
    throw CadException("Inconsistent kernel parameters for valid PolyBody export");
  }
  // The adjacency lists and mark arrays come before the topology steps and the domain walk, which
  // look up edges, neighbours and stamps in them. The first request that reports an error ends the
  // extraction.
  CheckLegacyError(k, KernelMesh::BuildVertexToTetra(k));
  CheckLegacyError(k, KernelMesh::RequestTetraMarks(k));
  CheckLegacyError(k, KernelMesh::RequestVertexMarks(k));
  CheckLegacyError(k, KernelMesh::RequestEdgeMarks(k));
  CheckLegacyError(k, KernelMesh::RequestTetraByteMarks(k));
  CheckLegacyError(k, KernelMesh::RequestFaceMarks(k));
  CheckLegacyError(k, KernelMesh::BuildTetraNeighbours(k));
  CheckLegacyError(k, KernelMesh::RequestTetraFlags(k));
  CheckLegacyError(k, KernelMesh::BuildEdgeFaceHashes(k));
  CheckLegacyError(k, KernelMesh::BuildEdgeTriangleLists(k));
  CheckLegacyError(k, KernelMesh::BuildVertexEdgeLists(k));
  TopoModel::SwitchToDomainTetraMode(k);
  TopoModel::ConsolidateDomains(k);
  TopoModel::ConsolidateSurfaceTopology(k);
  TopoModel::ConsolidateToKeepTopology(k);
  TopoModel::ComputeTopologyMapping(k);

  // Has to follow ComputeTopologyMapping, whose root maps it inverts, and precede the first cell,
  // because the observer reports draw on the source maps.
  MapSourceRecords(k);
  const int only = domain_.id > 0 ? TopoModel::DomainOfHandle(k, domain_.id) : 0;

  // Handing the body to result_ at once gives it an owner, so an exception in a later step does
  // not leak it.
  HoldResult(Made(QORPolyBody::NewNative(true)));

  const int domains = static_cast<int>(k.topology.topoDomains.size());
  for (int d = 1; d <= domains; ++d) {
    if (!TopoModel::Domain(k, d)->inserted || TopoModel::IsDomainInfinite(k, d)) continue;
    // A restricted extraction keeps the domains that contain the requested one and leaves out gap
    // fillers. That is why gap-fill volumes are recorded further down only when the whole model is
    // exported.
    if (only != 0 && (!TopoModel::DomainContains(k, d, only) || TopoModel::IsDomainGapFill(k, d))) continue;
    MakeDomainFaces(k, tables, d);
    QORPolyVolume* volume = Made(result_->MakeVolume());
    // The faces must exist before the volume can take them, so MakeDomainFaces runs first and this
    // loop replays its entries in the order they were met.
    for (const VolumeFace& entry : volumeFaces_[d]) {
      CheckHostResult(result_->VolumeAddFace(volume, entry.face, entry.orientation,
                                             static_cast<Poly::OrbitQualifier>(entry.qualifier)),
                      "PolyBody::VolumeAddFace");
    }
    if (observer_ != nullptr) NotifyVolume(k, tables, d, volume, !TopoModel::IsDomainImplicit(k, d));
    if (only == 0 && TopoModel::IsDomainGapFill(k, d)) AddGapFillVolume(volume);
  }
  Poly::SetSolidType(result_);
  if (p.IsDebug()) WriteDebugFiles(k);
}

// Runs once the body is complete, as the last file streams result_. With the prefix "run" the body
// goes to "run_ExportPolyBody_Result.poly".
void PolyBody::WriteDebugFiles(Kernel& k) {
  const std::string prefix = k.params.GetDebugPrefix();
  const std::string surface = prefix + "_ExportPolyBody_SurfaceTopology.meshb";
  kernel::LogInfo(k, "Exporting PolyBody surface topology : ", surface);
  KernelMesh::WriteMeshFile(k, surface.c_str(), false, true, 1, false, false, 0);
  const std::string volume = prefix + "_ExportPolyBody_VolumeTopology.meshb";
  kernel::LogInfo(k, "Exporting PolyBody volume topology : ", volume);
  KernelMesh::WriteVolumeTopologyMapping(k, volume.c_str());
  const std::string result = prefix + "_ExportPolyBody_Result.poly";
  kernel::LogInfo(k, "Exporting PolyBody : ", result);
  Poly::Stream(QORUnicodeString(result), result_, nullptr, nullptr, nullptr, 0);
}

void PolyBody::MapSourceRecords(const Kernel& k) {
  const kernel::TopologyMapping& mapping = k.topology.mapping;
  const auto map = [](const auto& records, const std::unordered_multimap<int, int>& roots,
                      std::unordered_multimap<int, int>& sources) {
    const int n = static_cast<int>(records.size());
    for (int r = 1; r <= n; ++r) {
      // Records without a positive original id are passed over, so they do not show up as sources.
      // For the others the root map is turned round: if record 7 has original id 3 and root 4,
      // sources gains the pair 4 -> 7. A record with several roots is entered under each.
      if (records[static_cast<std::size_t>(r - 1)].originalId < 1) continue;
      const auto [first, last] = roots.equal_range(r);
      for (auto it = first; it != last; ++it) sources.emplace(it->second, r);
    }
  };
  map(k.topology.topoDomains, mapping.domainRoots, domainSources_);
  map(k.topology.topoFaces, mapping.faceRoots, faceSources_);
  map(k.topology.topoEdges, mapping.edgeRoots, edgeSources_);
  map(k.topology.topoVertices, mapping.vertexRoots, vertexSources_);
}

// Floods from the box corners through neighbouring tetrahedra, with b as the visited mark. Space
// enclosed by domain d is not reached, which lets MakeDomainFaces tell the outer boundary of d
// from the walls of its cavities. Without the byte marks it does nothing, and without neighbours
// it marks only the corner tetrahedra.
void PolyBody::MarkOuterTetras(Kernel& k, int d, int b) {
  MeshStore& m = k.mesh;
  if (m.tetraByteMarks == nullptr) return;
  std::deque<int> queue;
  for (int t = 1; t <= m.tetraCount; ++t) {
    if (kernel::IsTetraDeleted(m, t)) continue;
    const int* tv = kernel::TetraVertices(m, t);
    bool corner = false;
    for (int i = 0; i < 4; ++i) corner = corner || kernel::VertexKind(m, tv[i]) == kernel::kKindBoxCorner;
    if (!corner) continue;
    kernel::TetraByteMark(m, t) = static_cast<std::uint8_t>(b);
    queue.push_back(t);
  }
  while (m.tetraNeighbours != nullptr && !queue.empty()) {
    const int t = queue.front();
    queue.pop_front();
    for (int f = 0; f < 4; ++f) {
      const int n = kernel::TetraNeighbours(m, t)[f];
      // The label test is what holds the flood at the boundary of d; without it the marks would
      // run through the domain and into its cavities.
      if (!kernel::IsLiveTetra(m, n) || kernel::TetraByteMark(m, n) == b || kernel::TetraDomain(m, n) == d) continue;
      kernel::TetraByteMark(m, n) = static_cast<std::uint8_t>(b);
      queue.push_back(n);
    }
  }
}

// Spreads the seed's sign breadth first over the face. A seed outside the set gives all zeros, and
// so does each part of the face that no shared side connects to the seed; MakeDomainFaces treats
// such a zero as an internal error.
std::vector<int> PolyBody::OrientFaceTriangles(Kernel& k, int f, int seed, int orientation, int stamp) {
  MeshStore& m = k.mesh;
  const std::vector<int>& set = EntitySet(k.topology.mapping.faceTriangles, f);
  std::unordered_map<int, std::size_t> position;
  // A triangle listed twice keeps its first position, so the second one stays at 0.
  for (std::size_t i = 0; i < set.size(); ++i) position.emplace(set[i], i);
  std::vector<int> orientations(set.size(), 0);
  const auto seedAt = position.find(seed);
  if (seedAt == position.end()) return orientations;
  orientations[seedAt->second] = orientation;
  kernel::TriangleMark(m, seed) = stamp;
  std::deque<int> queue{seed};
  while (!queue.empty()) {
    const int t = queue.front();
    queue.pop_front();
    const int own = orientations[position.at(t)];
    const int* tv = kernel::TriangleVertices(m, t);
    for (const auto& side : poly_export::kTriangleSides) {
      const int pair[2] = {tv[side[0]], tv[side[1]]};
      if (!IsSurfaceSide(m, pair[0], pair[1])) continue;
      const int e = KernelMesh::FindEdge(k, pair);
      if (e == 0) continue;
      const int n = KernelMesh::CountEdgeTriangles(k, e);
      for (int i = 1; i <= n; ++i) {
        const int u = KernelMesh::GetEdgeTriangle(k, e, i);
        // Marked triangles keep the orientation they got first, which also ends the walk on rings
        // of triangles.
        if (u == t || kernel::TriangleMark(m, u) == stamp) continue;
        const auto at = position.find(u);
        // An edge may also border triangles of other faces; they are skipped so that the signs
        // stay within this face.
        if (at == position.end()) continue;
        // Two neighbours agree when they run along the shared side in opposite directions. If t =
        // (1, 2, 3) crosses side 1-2, then u = (2, 1, 4) lists 2 before 1 and takes t's sign,
        // while u = (1, 2, 4) takes the opposite one.
        orientations[at->second] = own * (ListsBBeforeA(m, u, pair[0], pair[1]) ? 1 : -1);
        kernel::TriangleMark(m, u) = stamp;
        queue.push_back(u);
      }
    }
  }
  return orientations;
}

// Looks at the domain's tetrahedra face by face and reacts to the first triangle met of each
// topological face. That triangle settles the qualifier for the entire face and, when the face is
// new, its orientation. Marking all its triangles with s2 then keeps the face from being entered
// twice for this domain, even when the domain lies on both sides.
void PolyBody::MakeDomainFaces(Kernel& k, const kernel::PolyRegistry& tables, int d) {
  MeshStore& m = k.mesh;
  const int b = NewTetraByteStamp(m);
  if (!TopoModel::IsDomainInfinite(k, d)) MarkOuterTetras(k, d, b);
  const auto [s1, s2] = NewTriangleStampPair(k);
  std::vector<VolumeFace>& entries = volumeFaces_[d];
  for (const int t : EntitySet(k.topology.mapping.domainTetras, d)) {
    if (!kernel::IsLiveTetra(m, t)) continue;
    for (int f = 1; f <= 4; ++f) {
      const int tri = KernelMesh::GetTetraFaceTriangle(k, t, f);
      if (tri <= 0 || kernel::IsTriangleDeleted(m, tri) || kernel::TriangleMark(m, tri) == s2) continue;
      // Faces are numbered 1 to 4 here, but the neighbour array starts at 0.
      const int n = m.tetraNeighbours != nullptr ? kernel::TetraNeighbours(m, t)[f - 1] : 0;
      int qualifier = Poly::Other;
      if (kernel::IsLiveTetra(m, n) && kernel::TetraDomain(m, n) == d) {
        // The same domain on both sides makes the face inner; a neighbour reached by the flood
        // makes it outer. A missing neighbour, or one the flood could not reach such as in a
        // cavity, leaves Other.
        qualifier = Poly::Inner;
      } else if (kernel::IsLiveTetra(m, n) && m.tetraByteMarks != nullptr && kernel::TetraByteMark(m, n) == b) {
        qualifier = Poly::Outer;
      }
      const int* tv = kernel::TriangleVertices(m, tri);
      // Every sign in a new face follows from this one, so changing it would reverse the whole
      // face mesh against the orientation +1 recorded for the volume.
      const int seedOrientation = -KernelMesh::TetraLocalPermutation(k, t, tv[0], tv[1], tv[2]);
      const int face = KernelMesh::GetTriangleTopoFace(k, tri);
      if (!IsInsertedFace(k, face)) continue;
      const std::vector<int>& triangles = EntitySet(k.topology.mapping.faceTriangles, face);
      const auto made = faceCells_.find(face);
      if (made != faceCells_.end()) {
        if (made->second == nullptr) InternalError();
        for (const int u : triangles) kernel::TriangleMark(m, u) = s2;
        // The face mesh was oriented for the domain that met it first, with +1; a later domain
        // sees it from the other side and records -1.
        entries.push_back({qualifier, -1, made->second});
        continue;
      }
      QORPolyMeshImpl* mesh = Made(QORPolyMeshImpl::New(Poly::Double, 1, 0));
      // The face keeps its own reference on the mesh; this one goes when the face is done.
      struct Drop {
        QORPolyMeshImpl* mesh;
        ~Drop() { mesh->Release(); }
      } drop{mesh};
      faceVertexIndices_.clear();
      const std::vector<int> orientations = OrientFaceTriangles(k, face, tri, seedOrientation, s1);
      for (std::size_t i = 0; i < triangles.size(); ++i) {
        const int u = triangles[i];
        kernel::TriangleMark(m, u) = s2;
        if (orientations[i] != 1 && orientations[i] != -1) InternalError();
        int corners[3];
        for (int c = 0; c < 3; ++c) {
          const int v = kernel::TriangleVertices(m, u)[c];
          auto [at, fresh] = faceVertexIndices_.try_emplace(v, 0);
          if (fresh) {
            double xyz[3];
            // Undoes the kernel's normalisation axis by axis: a stored 3 with offset 1 and factor
            // 0.5 becomes (3 - 1) / 0.5 = 4.
            for (int a = 0; a < 3; ++a) xyz[a] = (kernel::VertexPoint(m, v)[a] - m.normOffset[a]) / m.normFactor[a];
            CheckHostResult(mesh->AddVertex(xyz[0], xyz[1], xyz[2], at->second), "PolyMesh::AddVertex");
          }
          // Orientation -1 fills the corners backwards, so the vertices A, B, C are added as C, B,
          // A.
          corners[orientations[i] == 1 ? c : 2 - c] = at->second;
        }
        int index = 0;
        CheckHostResult(mesh->AddTriangle(corners[0], corners[1], corners[2], index), "PolyMesh:AddTriangle");
      }
      // Comes after the triangle loop so that the normals take in all the triangles around a
      // vertex.
      CheckHostResult(QORPolyMeshNormalComputer::ComputeVertexNormals(mesh, 0),
                      "QORPolyMeshNormalComputer::ComputeVertexNormals");
      QORPolyFace* cell = Made(result_->MakeFace(mesh));
      entries.push_back({qualifier, 1, cell});
      // Must be stored before the two calls below, which fetch the face with faceCells_.at. They
      // also read faceVertexIndices_, so both have to run before the next face clears it.
      faceCells_[face] = cell;
      AddFaceEdges(k, tables, face, mesh);
      AddFaceVertices(k, tables, face, mesh);
      if (observer_ != nullptr) NotifyFace(k, tables, face, cell);
    }
  }
}

}  // namespace kyt::cad
