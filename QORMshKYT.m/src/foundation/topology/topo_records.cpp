// Adders, accessors and index checks of the topology records, and the box topology.
#include "foundation/kernel/topo_model.hpp"

#include <utility>

#include "foundation/kernel/single_kernel.hpp"

namespace kyt::kernel {
namespace {

// Records deduces to a const or a mutable vector, so one helper serves both sets of accessors. The
// pointer leads into the vector's storage and may dangle once another record of that kind is
// added; keep the id across additions, not the pointer.
template <class Records>
auto* At(Records& records, int id) {
  return id >= 1 && id <= static_cast<int>(records.size()) ? &records[id - 1] : nullptr;
}

template <class Records>
bool InRange(const Records& records, int id) {
  return id >= 1 && id <= static_cast<int>(records.size());
}

// Optional handles arrive as pointers, and null is stored as 0, the value for none.
int Value(const int* p) { return p ? *p : 0; }

// The new record is the last one, so the size after the append is its 1-based id: the first record
// gets 1. The append may move the storage, which invalidates pointers and references to earlier
// records of the same vector.
template <class Record>
int Push(std::vector<Record>& records, Record&& r) {
  records.push_back(std::move(r));
  return static_cast<int>(records.size());
}

// A face, edge or vertex record: toKeep set.
template <class Record>
int NewLeaf(std::vector<Record>& records, const int* originalId, const int* tag, int ref) {
  Record r;
  r.originalId = Value(originalId);
  r.tag = Value(tag);
  r.ref = ref;
  r.toKeep = true;
  return Push(records, std::move(r));
}

// A parent over n records of one vector: one part takes that record's ref, several 0.
template <class Record>
int NewParent(std::vector<Record>& records, const int* parts, int n, bool toKeep) {
  Record r;
  // `parts` may be null when n is 0. The ids are copied, so callers can pass the address of a
  // parameter or a local array.
  if (n > 0) r.parts.assign(parts, parts + n);
  r.toKeep = toKeep;
  // parts[0] is used as an index without a check, so a single part must be a valid id of this same
  // vector. If record 3 has ref 12, a parent over 3 alone gets ref 12.
  if (n == 1) r.ref = records[parts[0] - 1].ref;
  return Push(records, std::move(r));
}

// The domain adders for records without parts all end here. The last four arguments are adjacent
// bools that the compiler cannot tell apart: keep, wrap, artificial, implicit, in that order.
int NewDomain(Kernel& k, int originalId, int tag, int ref, bool toKeep, bool toWrap, bool artificial,
              bool implicit) {
  TopoRecord r;
  r.originalId = originalId;
  r.tag = tag;
  r.ref = ref;
  r.toKeep = toKeep;
  r.flags[kDomainToWrap] = toWrap;
  r.flags[kDomainArtificial] = artificial;
  r.flags[kDomainImplicit] = implicit;
  return Push(k.topology.topoDomains, std::move(r));
}

}  // namespace

TopoRecord* TopoModel::Domain(Kernel& k, int d) { return At(k.topology.topoDomains, d); }
TopoRecord* TopoModel::Face(Kernel& k, int f) { return At(k.topology.topoFaces, f); }
TopoRecord* TopoModel::Edge(Kernel& k, int e) { return At(k.topology.topoEdges, e); }
TopoVertexRecord* TopoModel::Vertex(Kernel& k, int v) { return At(k.topology.topoVertices, v); }
const TopoRecord* TopoModel::Domain(const Kernel& k, int d) { return At(k.topology.topoDomains, d); }
const TopoRecord* TopoModel::Face(const Kernel& k, int f) { return At(k.topology.topoFaces, f); }
const TopoRecord* TopoModel::Edge(const Kernel& k, int e) { return At(k.topology.topoEdges, e); }

bool TopoModel::IsValidTopoDomainIndex(const Kernel& k, int d) { return InRange(k.topology.topoDomains, d); }
bool TopoModel::IsValidTopoFaceIndex(const Kernel& k, int f) { return InRange(k.topology.topoFaces, f); }
bool TopoModel::IsValidTopoEdgeIndex(const Kernel& k, int e) { return InRange(k.topology.topoEdges, e); }
bool TopoModel::IsValidTopoVertexIndex(const Kernel& k, int v) { return InRange(k.topology.topoVertices, v); }

// --- domains

int TopoModel::NewTopoDomain(Kernel& k, const int* originalId, const int* tag, bool toKeep, bool toWrap,
                             bool artificial) {
  return NewDomain(k, Value(originalId), Value(tag), 0, toKeep, toWrap, artificial, false);
}

int TopoModel::NewTopoDomainWithRef(Kernel& k, const int* originalId, const int* tag, int ref, bool toKeep,
                                    bool toWrap) {
  return NewDomain(k, Value(originalId), Value(tag), ref, toKeep, toWrap, false, false);
}

// Implicit domains take no tag, so theirs is stored as 0 and a search for a real tag does not
// match the record itself.
int TopoModel::NewImplicitTopoDomain(Kernel& k, const int* originalId, bool toKeep, bool toWrap, bool artificial) {
  return NewDomain(k, Value(originalId), 0, 0, toKeep, toWrap, artificial, true);
}

int TopoModel::NewImplicitTopoDomainWithRef(Kernel& k, const int* originalId, int ref, bool toKeep, bool toWrap) {
  return NewDomain(k, Value(originalId), 0, ref, toKeep, toWrap, false, true);
}

// Empty here still means kept and implicit, whereas an empty face, edge or vertex gets no flag
// from its adder.
int TopoModel::NewEmptyTopoDomain(Kernel& k) { return NewDomain(k, 0, 0, 0, true, false, false, true); }

// Parent domains start with toKeep off, while parents of faces, edges and vertices start with it
// on.
int TopoModel::NewParentDomain(Kernel& k, int d) { return NewParent(k.topology.topoDomains, &d, 1, false); }

int TopoModel::NewParentDomainOfParts(Kernel& k, const int* parts, int n) {
  return NewParent(k.topology.topoDomains, parts, n, false);
}

// --- faces

int TopoModel::NewTopoFace(Kernel& k, const int* originalId, const int* tag) {
  return NewLeaf(k.topology.topoFaces, originalId, tag, 0);
}
int TopoModel::NewTopoFaceWithRef(Kernel& k, const int* originalId, const int* tag, int ref) {
  return NewLeaf(k.topology.topoFaces, originalId, tag, ref);
}
int TopoModel::NewEmptyTopoFace(Kernel& k) { return NewLeaf(k.topology.topoFaces, nullptr, nullptr, 0); }
int TopoModel::NewParentTopoFace(Kernel& k, int f) { return NewParent(k.topology.topoFaces, &f, 1, true); }
// Two parts are stored even when a equals b, so the parent does not take over a ref as a parent of
// one part does.
int TopoModel::NewParentTopoFaceOfTwo(Kernel& k, int a, int b) {
  const int parts[2] = {a, b};
  return NewParent(k.topology.topoFaces, parts, 2, true);
}
// With n = 1 this gives the same record as NewParentTopoFace, inherited ref included.
int TopoModel::NewParentTopoFaceOfParts(Kernel& k, const int* parts, int n) {
  return NewParent(k.topology.topoFaces, parts, n, true);
}

// --- edges

int TopoModel::NewTopoEdge(Kernel& k, const int* originalId, const int* tag) {
  return NewLeaf(k.topology.topoEdges, originalId, tag, 0);
}
int TopoModel::NewTopoEdgeWithRef(Kernel& k, const int* originalId, const int* tag, int ref) {
  return NewLeaf(k.topology.topoEdges, originalId, tag, ref);
}
int TopoModel::NewEmptyTopoEdge(Kernel& k) { return NewLeaf(k.topology.topoEdges, nullptr, nullptr, 0); }
int TopoModel::NewParentTopoEdge(Kernel& k, int e) { return NewParent(k.topology.topoEdges, &e, 1, true); }
int TopoModel::NewParentTopoEdgeOfParts(Kernel& k, const int* parts, int n) {
  return NewParent(k.topology.topoEdges, parts, n, true);
}

// --- vertices and volumes

int TopoModel::NewTopoVertex(Kernel& k, const int* originalId, const int* tag) {
  return NewLeaf(k.topology.topoVertices, originalId, tag, 0);
}
int TopoModel::NewTopoVertexWithRef(Kernel& k, const int* originalId, const int* tag, int ref) {
  return NewLeaf(k.topology.topoVertices, originalId, tag, ref);
}
int TopoModel::NewEmptyTopoVertex(Kernel& k) { return NewLeaf(k.topology.topoVertices, nullptr, nullptr, 0); }
int TopoModel::NewParentTopoVertex(Kernel& k, int v) { return NewParent(k.topology.topoVertices, &v, 1, true); }
int TopoModel::NewParentTopoVertexOfParts(Kernel& k, const int* parts, int n) {
  return NewParent(k.topology.topoVertices, parts, n, true);
}

// Volumes have their own record type and table, and only the original id and toKeep are filled in.
int TopoModel::NewTopoVolume(Kernel& k, const int* originalId) {
  TopoVolumeRecord r;
  r.originalId = Value(originalId);
  r.toKeep = true;
  return Push(k.topology.topoVolumes, std::move(r));
}

// --- box topology

void TopoModel::CreateBoxTopology(Kernel& k) {
  TopoModel& t = k.topology;
  // Makes repeated calls harmless: the records are added once and the stored ids do not change.
  if (t.boxTopologyCreated) return;
  const int domain = NewEmptyTopoDomain(k);
  // The new domain is already implicit from its adder, so it ends up both implicit and infinite.
  // In empty tables the ids come out as domain 1, faces 1 and 2, and edge 1.
  t.topoDomains[domain - 1].flags[kDomainInfinite] = 1;
  const int implicitFace = NewEmptyTopoFace(k);
  t.topoFaces[implicitFace - 1].flags[kFaceImplicit] = 1;
  const int artificialFace = NewEmptyTopoFace(k);
  t.topoFaces[artificialFace - 1].flags[kFaceArtificial] = 1;
  const int edge = NewEmptyTopoEdge(k);
  t.topoEdges[edge - 1].flags[kTopoEdgeArtificial] = 1;
  // Ids are kept instead of pointers because later additions can move the records.
  t.infiniteDomain = domain;
  t.boxImplicitFace = implicitFace;
  t.boxArtificialFace = artificialFace;
  t.boxEdge = edge;
  // Raised last, so it is up only when the four ids above are in place.
  t.boxTopologyCreated = true;
}

}  // namespace kyt::kernel
