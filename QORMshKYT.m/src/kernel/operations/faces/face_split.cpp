// The split of a face at a vertex: the tetrahedron on each side of the face gives way to
// three tetrahedra sharing the vertex.
#include <algorithm>

#include "foundation/errors/result_codes.hpp"
#include "foundation/mesh/mesh_access.hpp"
#include "foundation/storage/mesh_storage.hpp"
#include "foundation/quality/measure_set_ops.hpp"
#include "kernel/operations/faces/face_ops.hpp"
#include "kernel/operations/faces/face_support.hpp"
#include "kernel/operations/shell_swap_options.hpp"

namespace kyt::kernel {


namespace {

// Replaces `old` by the three tetrahedra `contents` (the new vertex third) in `slots`.
// Row i of `inner` gives the neighbours of new tetrahedron i opposite its first, second
// and fourth vertices; opposite its third (the new vertex) lies old's neighbour opposite
// face[i], which is repointed to it. Vertex links go to the first new tetrahedron, and for
// face[0] (not in it) to the second. The old slot becomes free.
void ReplaceTetra(Kernel& k, int old, const int* face, const int (&contents)[3][4],
                  const int (&inner)[3][3], const int* slots, int tagFilter) {
  MeshStore& m = k.mesh;
  int outer[3] = {0, 0, 0};
  const int* ov = TetraVertices(m, old);
  for (int j = 0; j < 4; ++j) {
    for (int i = 0; i < 3; ++i) {
      if (ov[j] == face[i]) outer[i] = TetraNeighbours(m, old)[j];
    }
  }
  for (int i = 0; i < 3; ++i) {
    std::copy(contents[i], contents[i] + 4, TetraVertices(m, slots[i]));
    int* n = TetraNeighbours(m, slots[i]);
    n[0] = inner[i][0];
    n[1] = inner[i][1];
    n[2] = outer[i];
    n[3] = inner[i][2];
    KernelMesh::CopyTetraFlagsAndLabel(k, old, slots[i]);
    faces::RepointNeighbour(k, outer[i], old, slots[i]);
    if (tagFilter != 0) TetraByteStamp(m, slots[i]) = static_cast<std::uint8_t>(tagFilter);
    KernelMesh::InvalidateTetra(k, slots[i]);
  }
  if (m.vertexTetra) {
    const int* first = contents[0];
    for (int j = 0; j < 4; ++j) VertexTetra(m, first[j]) = slots[0];
    VertexTetra(m, face[0]) = slots[1];
  }
  std::fill(TetraVertices(m, old), TetraVertices(m, old) + 4, 0);
  std::fill(TetraNeighbours(m, old), TetraNeighbours(m, old) + 4, 0);
  KernelMesh::InvalidateTetra(k, old);
  ++m.deletedTetraCount;
}

}  // namespace

int KernelMesh::SplitTetraFace(KernelRef* ref, int t1, int k1, int p, int tagFilter,
                                const ShellSwapOptions* options, int* split) {
  if (options == nullptr || split == nullptr) return kFailed;
  *split = 0;
  if (ref == nullptr || ref->kernel == nullptr) return kFailed;
  Kernel& k = *ref->kernel;
  MeshStore& m = k.mesh;
  if (m.tetraNeighbours == nullptr || !IsLiveTetra(k.mesh, t1) || k1 < 1 || k1 > 4) return kFailed;
  if (p < 1 || p > m.vertexCount || KernelMesh::IsVertexDeleted(k, p)) return kFailed;
  if (tagFilter != 0 && m.tetraByteStamps == nullptr) return kFailed;
  if (k.measures.volume == nullptr) return kFailed;

  const int t2 = TetraNeighbours(m, t1)[k1 - 1];
  if (IsLockedTetra(k.mesh, t1) || (t2 != 0 && IsLockedTetra(k.mesh, t2))) return 0;
  if (tagFilter != 0 && (TetraByteStamp(m, t1) != tagFilter || t2 == 0 || TetraByteStamp(m, t2) != tagFilter)) {
    return 0;
  }
  if (faces::InComplex(k, t1) || (t2 != 0 && faces::InComplex(k, t2))) return 0;

  const int* v1 = TetraVertices(m, t1);
  const int* row = kFaceTableA[k1];
  const int a0 = v1[row[0] - 1], a1 = v1[row[1] - 1], a2 = v1[row[2] - 1], a3 = v1[k1 - 1];
  // A vertex already on the face or its apexes would make flat tetrahedra.
  if (p == a0 || p == a1 || p == a2 || p == a3) return 0;
  int a4 = 0;
  if (t2 != 0) {
    const int* v2 = TetraVertices(m, t2);
    for (int j = 0; j < 4; ++j) {
      if (v2[j] != a0 && v2[j] != a1 && v2[j] != a2) a4 = v2[j];
    }
    if (a4 == 0 || a4 == p) return 0;
  }
  const int stored = FindUnsplitTriangle(k, a0, a1, a2);
  if (stored != 0 && ((options->flags & kShellRefuseSurfaceFace) || (TriangleFlags(m, stored) & kTriangleFrozen))) {
    return 0;
  }

  const double vMin = t2 != 0 ? std::min(KernelMesh::TetraMeasure(k, t1), KernelMesh::TetraMeasure(k, t2))
                              : KernelMesh::TetraMeasure(k, t1);
  double floor = std::min(vMin, std::max(options->volumeFloor, 0.0));
  if (floor < 0.0) return 0;
  if (options->volumeFactor > 0.0) floor = std::max(floor, options->volumeFactor * vMin);
  const int upper[3][4] = {{a1, a2, p, a3}, {a2, a0, p, a3}, {a0, a1, p, a3}};
  const int lower[3][4] = {{a2, a1, p, a4}, {a0, a2, p, a4}, {a1, a0, p, a4}};
  for (const auto& t : upper) {
    if (k.measures.volume(k, t[0], t[1], t[2], t[3]) < floor) return 0;
  }
  if (t2 != 0) {
    for (const auto& t : lower) {
      if (k.measures.volume(k, t[0], t[1], t[2], t[3]) < floor) return 0;
    }
  }

  // Room for every new slot first, so that a failure leaves the mesh as it was.
  const int added = t2 != 0 ? 6 : 3;
  if (KernelMesh::ReserveTetrahedra(k, added) != 0) return kNoMemory;
  int slots[6] = {0, 0, 0, 0, 0, 0};
  for (int i = 0; i < added; ++i) {
    slots[i] = KernelMesh::NewTetra(k);
    if (slots[i] == 0) return kNoMemory;  // not reached after the reservation
  }
  // Upper side A, B, C on apex a3; lower side D, E, F on apex a4, D across A and so on.
  const int A = slots[0], B = slots[1], C = slots[2], D = slots[3], E = slots[4], F = slots[5];
  const int face[3] = {a0, a1, a2};
  const int upperInner[3][3] = {{B, C, D}, {C, A, E}, {A, B, F}};
  ReplaceTetra(k, t1, face, upper, upperInner, slots, tagFilter);
  if (t2 != 0) {
    const int lowerInner[3][3] = {{F, E, A}, {D, F, B}, {E, D, C}};
    ReplaceTetra(k, t2, face, lower, lowerInner, slots + 3, tagFilter);
  }

  if (m.incidentTetraCounts) {
    if (t2 == 0) {
      for (int v : {a0, a1, a2}) faces::AddIncident(k, v, 1);
      faces::AddIncident(k, a3, 2);
      IncidentTetraCount(m, p) = 0;
      faces::AddIncident(k, p, 3);
    } else {
      for (int v : {a0, a1, a2, a3, a4}) faces::AddIncident(k, v, 2);
      IncidentTetraCount(m, p) = 0;
      faces::AddIncident(k, p, 6);
    }
  }
  for (int v : {p, a0, a1, a2, a3}) faces::ClearUntouched(k, v);
  if (a4 != 0) faces::ClearUntouched(k, a4);
  *split = 1;
  return 0;
}

}  // namespace kyt::kernel
