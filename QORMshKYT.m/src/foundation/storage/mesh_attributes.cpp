// Per-entity vectors kept beside the mesh block: topological associations, tracking ids,
// auxiliary labels and the per-triangle bit. Entry i - 1 holds id i; past the end reads 0.
// A setter grows a vector (zero-filled) only for a value that carries information, so a
// caller-supplied id cannot grow one for nothing; ids outside 1..count are ignored.
#include <limits>

#include "foundation/errors/result_codes.hpp"
#include "foundation/kernel/single_kernel.hpp"
#include "foundation/mesh/mesh_access.hpp"
#include "foundation/storage/mesh_storage.hpp"

namespace kyt::kernel {
namespace {

// Reads and writes optional per-entity data whose vectors may be shorter than the entity count.
// Integer setters check the id against the live count and then go through Store, while the
// matching getters go through Read, so an entry that was never stored looks the same as a stored
// 0. Triangle bits are packed 32 to a word with their own length, and caller coordinates use NaN
// instead of 0 for an empty entry. The append routines reset entries the vectors already reach,
// because a slot number can be used again after its count has dropped. The two copy routines
// combine these pieces to carry attributes from one entity to another.
int Read(const std::vector<int>& v, int id) {
  return id >= 1 && static_cast<std::size_t>(id) <= v.size() ? v[id - 1] : 0;
}

// Stores value at id when within the vector; past the end, grows only when `grow`.
void Store(std::vector<int>& v, int id, int value, bool grow) {
  if (id < 1) return;
  // A value within reach is written even when grow is false, which is how an old entry is cleared.
  // With three entries, storing 0 at id 2 overwrites it, storing 0 at id 5 does nothing, and
  // storing 7 at id 5 with grow set extends the vector and leaves id 4 at 0.
  if (static_cast<std::size_t>(id) <= v.size()) {
    v[id - 1] = value;
  } else if (grow) {
    v.resize(static_cast<std::size_t>(id), 0);
    v[id - 1] = value;
  }
}

bool InRange(int id, int count) { return id >= 1 && id <= count; }

}  // namespace

void KernelMesh::SetVertexTopoVertex(Kernel& k, int v, int value) {
  if (InRange(v, k.mesh.vertexCount)) Store(k.vectors.topoVertex, v, value, value != 0);
}
void KernelMesh::SetEdgeTopoEdge(Kernel& k, int e, int value) {
  if (InRange(e, k.mesh.edgeCount)) Store(k.vectors.topoEdge, e, value, value != 0);
}
void KernelMesh::SetTriangleTopoFace(Kernel& k, int t, int value) {
  if (InRange(t, k.mesh.triangleCount)) Store(k.vectors.topoFace, t, value, value != 0);
}
int KernelMesh::GetVertexTopoVertex(const Kernel& k, int v) { return Read(k.vectors.topoVertex, v); }

void KernelMesh::SetEdgeElementIndex(Kernel& k, int e, int value) {
  // Only a value of 1 or more may extend the vector here, whereas the topology and auxiliary label
  // setters extend it for any non-zero value, negative ones included.
  if (InRange(e, k.mesh.edgeCount)) Store(k.vectors.edgeTracking, e, value, value >= 1);
}
void KernelMesh::SetTriangleElementIndex(Kernel& k, int t, int value) {
  if (InRange(t, k.mesh.triangleCount)) Store(k.vectors.triangleTracking, t, value, value >= 1);
}
void KernelMesh::SetVertexElementIndex(Kernel& k, int v, int value) {
  if (InRange(v, k.mesh.vertexCount)) Store(k.vectors.vertexTracking, v, value, value >= 1);
}
int KernelMesh::GetVertexElementIndex(const Kernel& k, int v) { return Read(k.vectors.vertexTracking, v); }
void KernelMesh::SetVertexInputNumber(Kernel& k, int v, int number) {
  if (InRange(v, k.mesh.vertexCount)) Store(k.vectors.inputVertexNumbers, v, number, number >= 1);
}
int KernelMesh::GetVertexInputNumber(const Kernel& k, int v) { return Read(k.vectors.inputVertexNumbers, v); }
int KernelMesh::GetEdgeElementIndex(const Kernel& k, int e) { return Read(k.vectors.edgeTracking, e); }
int KernelMesh::GetTriangleElementIndex(const Kernel& k, int t) { return Read(k.vectors.triangleTracking, t); }
void KernelMesh::SetTetraPersistentId(Kernel& k, int t, int value) {
  if (InRange(t, k.mesh.tetraCount)) Store(k.vectors.tetraTracking, t, value, value >= 1);
}

void KernelMesh::SetEdgeAuxLabel(Kernel& k, int e, int value) {
  if (InRange(e, k.mesh.edgeCount)) Store(k.vectors.edgeAuxLabels, e, value, value != 0);
}
void KernelMesh::SetTriangleAuxLabel(Kernel& k, int t, int value) {
  if (InRange(t, k.mesh.triangleCount)) Store(k.vectors.triangleAuxLabels, t, value, value != 0);
}
int KernelMesh::GetEdgeAuxLabel(const Kernel& k, int e) { return Read(k.vectors.edgeAuxLabels, e); }
int KernelMesh::GetTriangleAuxLabel(const Kernel& k, int t) { return Read(k.vectors.triangleAuxLabels, t); }

void KernelMesh::SetTriangleFlagBit(Kernel& k, int t, bool on) {
  if (t < 1) return;
  MeshVectors& vec = k.vectors;
  // Bits past triangleBitCount already read as false, so clearing one needs no storage.
  if (t > vec.triangleBitCount) {
    if (!on) return;
    // Rounds up to whole words: t = 32 needs one word and t = 33 needs two. New words are zero, so
    // the ids skipped over stay false.
    vec.triangleBits.resize((static_cast<std::size_t>(t) + 31) / 32, 0u);
    vec.triangleBitCount = t;
  }
  // Id 33 lands on bit 0 of word 1.
  const std::uint32_t bit = 1u << ((t - 1) % 32);
  std::uint32_t& word = vec.triangleBits[(t - 1) / 32];
  word = on ? (word | bit) : (word & ~bit);
}

// Keeps the caller's coordinates unrounded by normalisation, for VertexCallerPoint to hand back.
// Growing fills skipped vertices with NaN, which marks them as having no kept point; a 0 there
// could pass for a real coordinate.
void KernelMesh::KeepCallerPoint(Kernel& k, int v, const double* xyz) {
  if (!InRange(v, k.mesh.vertexCount)) return;
  std::vector<double>& kept = k.vectors.callerCoordinates;
  const std::size_t at = 3 * (static_cast<std::size_t>(v) - 1);
  if (kept.size() < at + 3) kept.resize(at + 3, std::numeric_limits<double>::quiet_NaN());
  for (int i = 0; i < 3; ++i) kept[at + static_cast<std::size_t>(i)] = xyz[i];
}

// Returns the kept coordinates if normalising them reproduces the stored point exactly on all
// three axes, and otherwise undoes the normalisation. Moving a vertex thus needs no update of the
// kept point, as the comparison rejects it afterwards. The stored point is read on both paths, so
// v must be an existing vertex.
void KernelMesh::VertexCallerPoint(const Kernel& k, int v, double* xyz) {
  const MeshStore& m = k.mesh;
  const double* stored = VertexPoint(m, v);
  const std::vector<double>& kept = k.vectors.callerCoordinates;
  const std::size_t at = 3 * (static_cast<std::size_t>(v) - 1);
  // A kept point that no longer maps onto the stored one (NaN never does) is stale.
  bool exact = v >= 1 && kept.size() >= at + 3;
  for (int i = 0; exact && i < 3; ++i) {
    // Exact equality is intended: it holds when the stored coordinate came from the same
    // computation on the same input, and a tolerance would let a slightly moved vertex return its
    // former position.
    exact = NormalisedCoordinate(m, i, kept[at + static_cast<std::size_t>(i)]) == stored[i];
  }
  for (int i = 0; i < 3; ++i) {
    // All three axes follow the same choice, so kept and recomputed coordinates are never mixed.
    // With offset 1 and factor 0.5, a stored 3 becomes (3 - 1) / 0.5 = 4.
    xyz[i] = exact ? kept[at + static_cast<std::size_t>(i)] : (stored[i] - m.normOffset[i]) / m.normFactor[i];
  }
}

bool KernelMesh::GetTriangleFlagBit(const Kernel& k, int t) {
  if (t < 1 || t > k.vectors.triangleBitCount) return false;
  return (k.vectors.triangleBits[(t - 1) / 32] >> ((t - 1) % 32)) & 1u;
}

int KernelMesh::SetTriangleLabel(Kernel& k, int t, int label) {
  if (!InRange(t, k.mesh.triangleCount)) return kFailed;
  // The label array is optional, so it is requested before the write; the range check comes
  // earlier so that a bad id does not cause the request.
  KYT_CHECK(RequestTriangleLabels(k));
  TriangleLabel(k.mesh, t) = label;
  return 0;
}

// Makes b take over a's flags, topological edge, auxiliary label and tracking id. Zeros are copied
// too wherever b's entry exists, so b keeps no former value, but a zero does not lengthen a
// vector. Split data and marks are left alone.
int KernelMesh::CopyEdgeAttributes(Kernel& k, int a, int b) {
  MeshStore& m = k.mesh;
  if (!InRange(a, m.edgeCount) || !InRange(b, m.edgeCount)) return kFailed;
  EdgeFlags(m, b) = EdgeFlags(m, a);
  Store(k.vectors.topoEdge, b, GetEdgeTopoEdge(k, a), GetEdgeTopoEdge(k, a) != 0);
  Store(k.vectors.edgeAuxLabels, b, GetEdgeAuxLabel(k, a), GetEdgeAuxLabel(k, a) != 0);
  const int tracking = Read(k.vectors.edgeTracking, a);
  Store(k.vectors.edgeTracking, b, tracking, tracking > 0);
  return 0;
}

int KernelMesh::CopyTriangleAttributes(Kernel& k, int s, int t) {
  MeshStore& m = k.mesh;
  if (!InRange(s, m.triangleCount) || !InRange(t, m.triangleCount)) return kFailed;
  // The copy takes every flag of s except kTriangleFromCad, which is cleared on t even if t had it
  // before.
  TriangleFlags(m, t) = static_cast<std::uint8_t>(TriangleFlags(m, s) & ~kTriangleFromCad);
  for (int side = 0; side < 2; ++side) {
    // Either side array may be absent, so each is tested separately.
    if (m.triangleSideDomains[side]) TriangleSideDomain(m, t, side) = TriangleSideDomain(m, s, side);
  }
  Store(k.vectors.topoFace, t, GetTriangleTopoFace(k, s), GetTriangleTopoFace(k, s) != 0);
  Store(k.vectors.triangleAuxLabels, t, GetTriangleAuxLabel(k, s), GetTriangleAuxLabel(k, s) != 0);
  // A false bit is copied as well, which clears one left on t.
  SetTriangleFlagBit(k, t, GetTriangleFlagBit(k, s));
  const int tracking = Read(k.vectors.triangleTracking, s);
  Store(k.vectors.triangleTracking, t, tracking, tracking > 0);
  return 0;
}

}  // namespace kyt::kernel
