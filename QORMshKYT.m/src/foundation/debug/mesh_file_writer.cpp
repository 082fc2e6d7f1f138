// The plain debug mesh file: vertices, edges, triangles and tetrahedra with the tags of
// the selected modes.
#include <vector>

#include "foundation/debug/debug_file_ops.hpp"
#include "foundation/debug/tarnvelt_export.hpp"
#include "foundation/kernel/single_kernel.hpp"
#include "foundation/mesh/mesh_access.hpp"
#include "foundation/storage/mesh_storage.hpp"
#include "foundation/queries/entity_queries.hpp"

namespace kyt::kernel {

namespace {

const MeshStore& M(const Kernel& k) { return k.mesh; }

// Entry i of a by-id mark array, 0 when the array is absent.
template <class T>
int ByIdMark(const T* marks, int i) {
  // The entity id is the index itself, unlike importedTags, which is read at id - 1. The cast lets
  // one template serve int and byte arrays.
  return marks != nullptr ? static_cast<int>(marks[i]) : 0;
}

// Stops at the first vertex without the lock flag, so a single unlocked vertex makes the whole
// edge or triangle count as not locked.
bool AllSizeLocked(const Kernel& k, const int* vertices, int n) {
  for (int i = 0; i < n; ++i) {
    if ((VertexFlags(M(k), vertices[i]) & kVertexSizeLocked) == 0) return false;
  }
  return true;
}

// The input tag value of imported-tag entry `ref`; 0 outside the table.
int ImportedTagOf(const Kernel& k, int ref) {
  // Table references are 1-based: ref 3 reads importedTags[2]. The validity test has to come
  // first, because ref 0 would index entry -1.
  return KernelMesh::IsValidImportedTagIndex(k, ref) ? k.importedTags[ref - 1].second : 0;
}

// The tetrahedron's domain label when it names a domain record, else 0.
int ValidDomainLabel(const Kernel& k, int t) {
  // The label array may be absent, so it is tested before the label is read. Callers can then use
  // 0 as the one sign for "no usable domain" and index domain records with any other result.
  if (M(k).tetraDomains == nullptr) return 0;
  const int d = TetraDomain(M(k), t);
  return TopoModel::IsValidTopoDomainIndex(k, d) ? d : 0;
}

// The topo edge id is read and validated once, ahead of the switch, because modes 1, 2 and 9 need
// it. Mode 9 dereferences the topo edge's record, which is only done for a valid id.
int EdgeTag(const Kernel& k, int e, int mode) {
  const MeshStore& m = M(k);
  const int topo = KernelMesh::GetEdgeTopoEdge(k, e);
  const bool validTopo = TopoModel::IsValidTopoEdgeIndex(k, topo);
  switch (mode) {
    case kTagTopology: return validTopo ? topo : 0;
    case kTagInputTag: return validTopo ? TopoModel::GetTopoEdgeImportedTag(k, topo) : 0;
    case kTagIntMarks: return ByIdMark(m.edgeMarks, e);
    case kTagByteMarks: return ByIdMark(m.edgeByteMarks, e);
    case kTagAuxLabels: return KernelMesh::GetEdgeAuxLabel(k, e);
    case kTagUntouched: return AllSizeLocked(k, EdgeVertices(m, e), 2) ? 1 : 0;
    // An edge without a valid topo edge has no record to ask and is tagged 1, the same as one
    // whose record is kept.
    case kTagOwnToKeep: return validTopo ? (TopoModel::Edge(k, topo)->toKeep ? 1 : 0) : 1;
    default: return 0;  // modes 6 and 8 have no edge tag
  }
}

// Follows the same pattern as EdgeTag with topo faces, and adds modes 6 and 8, which read the
// triangle's own flag data and need no valid topo face.
int TriangleTag(const Kernel& k, int t, int mode) {
  const MeshStore& m = M(k);
  const int topo = KernelMesh::GetTriangleTopoFace(k, t);
  const bool validTopo = TopoModel::IsValidTopoFaceIndex(k, topo);
  switch (mode) {
    case kTagTopology: return validTopo ? topo : 0;
    case kTagInputTag: return validTopo ? TopoModel::GetTopoFaceImportedTag(k, topo) : 0;
    case kTagIntMarks: return ByIdMark(m.triangleMarks, t);
    case kTagByteMarks: return ByIdMark(m.triangleByteMarks, t);
    case kTagAuxLabels: return KernelMesh::GetTriangleAuxLabel(k, t);
    case kTagFlagBits: return KernelMesh::GetTriangleFlagBit(k, t) ? 1 : 0;
    case kTagUntouched: return AllSizeLocked(k, TriangleVertices(m, t), 3) ? 1 : 0;
    case kTagCadAndKeep: return (TriangleFlags(m, t) & kTriangleFromCad) != 0 ? 1 : 0;
    case kTagOwnToKeep: return validTopo ? (TopoModel::Face(k, topo)->toKeep ? 1 : 0) : 1;
    default: return 0;
  }
}

// The domain label passes through ValidDomainLabel first, so the cases below can look up the
// domain record whenever it is non-zero. Modes 1, 2 and 6 give 0 outside TETRA domain mode,
// whatever the label holds.
int TetraTag(const Kernel& k, int t, int mode) {
  const MeshStore& m = M(k);
  const bool tetraMode = KernelMesh::IsTetraMode(k);
  const int domain = ValidDomainLabel(k, t);
  switch (mode) {
    case kTagTopology: return tetraMode ? domain : 0;
    case kTagInputTag: return tetraMode && domain != 0 ? ImportedTagOf(k, TopoModel::Domain(k, domain)->ref) : 0;
    case kTagIntMarks: return ByIdMark(m.tetraMarks, t);
    case kTagByteMarks: return ByIdMark(m.tetraByteStamps, t);
    case kTagAuxLabels: return ByIdMark(m.tetraByteMarks, t);
    case kTagFlagBits:
      if (!tetraMode || domain == 0) return 0;
      return TopoModel::IsTetraInInfiniteDomain(k, t) ? 2 : 1;
    case kTagUntouched: return KernelMesh::AreTetraVerticesMarked(k, t) ? 1 : 0;
    // Unlike modes 1, 2 and 6 this does not depend on TETRA domain mode. A tetrahedron without a
    // valid domain is tagged 1, like one in a kept domain.
    case kTagCadAndKeep: return domain != 0 ? (TopoModel::IsDomainToKeep(k, domain) ? 1 : 0) : 1;
    default: return 0;  // mode 9 has no tetrahedron tag
  }
}

// Deleted edges are dropped in every mode. Implicit edges appear in mode 5 without condition and
// in mode 1 when they carry a valid topo edge; all other modes list explicit edges only, so the
// edge count of the file varies with the tag mode.
bool EdgeSelected(const Kernel& k, int e, int mode) {
  const std::uint8_t flags = EdgeFlags(M(k), e);
  if ((flags & kEdgeDeleted) != 0) return false;
  const bool implicit = (flags & kEdgeImplicit) != 0;
  switch (mode) {
    case kTagTopology: return !implicit || TopoModel::IsValidTopoEdgeIndex(k, KernelMesh::GetEdgeTopoEdge(k, e));
    case kTagAuxLabels: return true;
    default: return !implicit;
  }
}

bool TetraSelected(const Kernel& k, int t, bool infiniteDomains) {
  if (KernelMesh::IsTetraDeleted(k, t)) return false;
  // The short circuit means the infinite-domain query runs only in TETRA domain mode; in other
  // modes no live tetrahedron is left out.
  return infiniteDomains || !(KernelMesh::IsTetraMode(k) && TopoModel::IsTetraInInfiniteDomain(k, t));
}

}  // namespace

// Each kind goes through two passes: the ids to write are collected first, since the count must be
// set before the elements, and then the elements are filled. File indices are therefore dense
// while vertex ids stay the kernel's: if only triangles 2 and 5 are live, they become file
// triangles 1 and 2.
void KernelMesh::WriteMeshFile(Kernel& k, const char* fileName, bool normalise, bool surface,
                                     int surfaceTagMode, bool tetrahedra, bool infiniteDomains,
                                     int volumeTagMode) {
  const MeshStore& m = k.mesh;
  TarnveltExport out;
  out.SetVertices(k, normalise);

  std::vector<int> selected;
  if (surface) {
    for (int e = 1; e <= m.edgeCount; ++e) {
      if (EdgeSelected(k, e, surfaceTagMode)) selected.push_back(e);
    }
  }
  // Set even when nothing was selected, so a call without `surface` gives an explicit count of 0.
  out.SetCount(ExportKind::Edge, static_cast<int>(selected.size()));
  for (std::size_t i = 0; i < selected.size(); ++i) {
    const int e = selected[i];
    out.SetElement(ExportKind::Edge, static_cast<int>(i) + 1, EdgeVertices(m, e),
                   EdgeTag(k, e, surfaceTagMode));
  }

  // The list is shared by the three kinds; edge ids left in it would be taken for triangle ids.
  selected.clear();
  if (surface) {
    for (int t = 1; t <= m.triangleCount; ++t) {
      if (!KernelMesh::IsTriangleDeleted(k, t)) selected.push_back(t);
    }
  }
  out.SetCount(ExportKind::Triangle, static_cast<int>(selected.size()));
  for (std::size_t i = 0; i < selected.size(); ++i) {
    const int t = selected[i];
    out.SetElement(ExportKind::Triangle, static_cast<int>(i) + 1, TriangleVertices(m, t),
                   TriangleTag(k, t, surfaceTagMode));
  }

  selected.clear();
  if (tetrahedra) {
    for (int t = 1; t <= m.tetraCount; ++t) {
      if (TetraSelected(k, t, infiniteDomains)) selected.push_back(t);
    }
  }
  out.SetCount(ExportKind::Tetrahedron, static_cast<int>(selected.size()));
  for (std::size_t i = 0; i < selected.size(); ++i) {
    const int t = selected[i];
    out.SetElement(ExportKind::Tetrahedron, static_cast<int>(i) + 1, TetraVertices(m, t),
                   TetraTag(k, t, volumeTagMode));
  }

  // Up to here only the in-memory mesh was filled, so a setter that throws leaves the function
  // before any write is attempted.
  out.Write(fileName);
}

}  // namespace kyt::kernel
