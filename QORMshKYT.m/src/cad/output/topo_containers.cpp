/*
 * Lets a caller walk the topological records of a kernel and pull out the mesh elements behind
 * each one. A container's Next scans the record table for the next id that passes its flags and
 * filter, End is built from that same Next, and Get wraps one id in a newly allocated entity. The
 * entity later runs one of the selection functions at the top, which fill a new element or vertex
 * container. Containers and entities hold no mesh data, only a link to the kernel and a few
 * settings, so each call first checks or resolves that link. Record ids are 1-based throughout,
 * while the tables behind them are 0-based vectors.
 */
#include "cad/output/topo_containers.hpp"

#include <memory>

#include "foundation/kernel/single_kernel.hpp"
#include "foundation/queries/entity_queries.hpp"
#include "foundation/kernel/topo_model.hpp"

namespace kyt::kernel {

namespace {

// Lets unique_ptr give up a host object through Release instead of delete, which is how these
// objects end their life.
struct Releaser {
  void operator()(const QORMshBase* object) const noexcept { object->Release(); }
};
using ElementsHolder = std::unique_ptr<MeshElementContainer, Releaser>;

// Runs `fill` on a new element container with the hints given; the container is released
// when `fill` throws.
template <typename Fill>
MeshElementContainer* Selected(Kernel& k, int tetraHint, int triangleHint, int edgeHint, Fill fill) {
  // The holder owns the container while `fill` runs, so a throwing selection releases it during
  // unwinding; release() on success then passes ownership to the caller.
  ElementsHolder elements(new MeshElementContainer(k, tetraHint, triangleHint, edgeHint));
  fill(*elements);
  return elements.release();
}

// The tag of a record's ref in the reference table, 0 outside 1 .. its size.
std::int32_t RefTag(const Kernel& k, int ref) {
  // The ref is 1-based: ref 3 reads importedTags[2], and ref 0 fails the index check and yields
  // tag 0.
  return KernelMesh::IsValidImportedTagIndex(k, ref) ? k.importedTags[static_cast<std::size_t>(ref) - 1].second : 0;
}

// The filter passes every record when it is below 1 or above `count`; else `contains`.
template <typename Contains>
bool PassesFilter(const Kernel& k, int r, int filter, int count, Contains contains) {
  // The range tests come first, so `contains` is only ever called with a filter that names an
  // existing record. With 5 records, filters 0 and 6 pass everything, while filter 3 asks
  // contains(k, r, 3).
  return filter < 1 || filter > count || contains(k, r, filter);
}

// The first record id above `i` (1 .. count) for which `passes` holds; count + 1 when none.
template <typename Passes>
int NextPassing(int i, int count, Passes passes) {
  // A negative start is treated as 0, so the scan begins at record 1. With count 5 and only record
  // 4 passing, i = 2 gives 4, and i = 4 or i = 5 gives 6, the end index.
  for (int r = (i < 0 ? 0 : i) + 1; r <= count; ++r) {
    if (passes(r)) return r;
  }
  return count + 1;
}

// Counts by stepping through the container's own iterators, so the result agrees with what a walk
// visits, at the cost of a full scan per call.
template <typename Container>
std::int32_t WalkCount(const Container& c) {
  std::int32_t n = 0;
  for (auto it = c.Begin(); !(it == c.End()); ++it) ++n;
  return n;
}

int Count(const std::vector<TopoRecord>& records) { return static_cast<int>(records.size()); }
int Count(const std::vector<TopoVertexRecord>& records) { return static_cast<int>(records.size()); }

// The face, edge and vertex rule: the record's own inserted and to-keep flags, and the filter.
template <typename Record, typename Contains>
bool OwnFlagsPass(const Kernel& k, const std::vector<Record>& records, int r, int filter, Contains contains) {
  // `r` must lie in 1 .. the table size, which NextPassing guarantees; the subtraction turns it
  // into the vector position.
  const Record& record = records[static_cast<std::size_t>(r) - 1];
  return record.inserted && record.toKeep && PassesFilter(k, r, filter, Count(records), contains);
}

}  // namespace

// ---- selections

MeshElementContainer* NewAllElements(Kernel& k, bool consolidated, bool includeImplicit, bool includeInfinite,
                                     std::uint32_t implicitFaceTag) {
  // The hints are all 0 here, so no sizes are computed before the selection. The implicit-face tag
  // is set before either selection runs.
  return Selected(k, 0, 0, 0, [&](MeshElementContainer& c) {
    c.SetImplicitFaceTag(implicitFaceTag);
    if (consolidated) {
      c.SelectAllConsolidated(includeImplicit, includeInfinite);
    } else {
      c.SelectAll(includeImplicit, includeInfinite);
    }
  });
}

MeshElementContainer* NewDomainElements(Kernel& k, int d, bool withRepresentatives, bool withOrientation,
                                        bool includeImplicit, bool includeInfinite) {
  // The mapped count is read only when representatives are wanted; otherwise the hint is 0 and the
  // selection starts without an estimate.
  const int hint = withRepresentatives ? TopoModel::MappedTetraCount(k, d) : 0;
  return Selected(k, hint, 0, 0, [&](MeshElementContainer& c) {
    c.SelectDomain(d, withRepresentatives, withOrientation, includeImplicit, includeInfinite);
  });
}

MeshElementContainer* NewTopoFaceElements(Kernel& k, int f, bool withRepresentatives, bool includeImplicit) {
  const int hint = withRepresentatives ? TopoModel::MappedTriangleCount(k, f) : 0;
  // The mapped triangle count serves as both the triangle and the edge hint, since a face
  // selection brings the sides of its triangles too.
  return Selected(k, 1, hint, hint,
                  [&](MeshElementContainer& c) { c.SelectTopoFace(f, withRepresentatives, includeImplicit); });
}

MeshElementContainer* NewTopoEdgeElements(Kernel& k, int e, bool withRepresentatives) {
  const int hint = withRepresentatives ? TopoModel::MappedEdgeCount(k, e) : 0;
  return Selected(k, 1, 1, hint, [&](MeshElementContainer& c) { c.SelectTopoEdge(e, withRepresentatives); });
}

MeshVertexContainer* NewTopoVertexVertices(Kernel& k, int v, bool withRepresentatives) {
  // Held by a smart pointer until the selection is done, so a throw from SelectTopoVertex releases
  // the new container.
  std::unique_ptr<MeshVertexContainer, Releaser> vertices(new MeshVertexContainer(k, 10));
  vertices->SelectTopoVertex(v, withRepresentatives);
  return vertices.release();
}

MeshVertexContainer* NewVerticesOver(Kernel& k, const std::function<MeshElementContainer*()>& select) {
  MeshElementContainer* elements = nullptr;
  // Only the selection is inside the try; both vertex containers are constructed outside it, so
  // their own exceptions reach the caller.
  try {
    elements = select();
  } catch (...) {
    return new MeshVertexContainer(k, 0);
  }
  return new MeshVertexContainer(k, elements, 0);
}

// ---- entities

TopoDomainEntity::TopoDomainEntity(Kernel& k, int d, std::int32_t tag, bool includeImplicit, bool includeInfinite)
    : QORMshTopoDomain(QORMshTopoDomainIndex(d), static_cast<QORMshTag>(tag)),
      kernel_(k),
      record_(d),
      includeImplicit_(includeImplicit),
      includeInfinite_(includeInfinite) {}

// The kernel link is resolved inside the try, so an exception from it, like one from the selection
// or an allocation, becomes a null result instead of crossing the host interface.
QORMshElementsContainer* TopoDomainEntity::NewElementsContainer() const {
  try {
    return NewDomainElements(kernel_.Get(), record_, false, true, includeImplicit_, includeInfinite_);
  } catch (...) {
    return nullptr;
  }
}

// The tag is passed in by value when the entity is made, whereas the elements are selected from
// the kernel only on request.
TopoFaceEntity::TopoFaceEntity(Kernel& k, int f, std::int32_t tag, bool includeImplicit)
    : QORMshTopoFace(QORMshTopoFaceIndex(f), static_cast<QORMshTag>(tag)),
      kernel_(k),
      record_(f),
      includeImplicit_(includeImplicit) {}

QORMshElementsContainer* TopoFaceEntity::NewElementsContainer() const {
  try {
    return NewTopoFaceElements(kernel_.Get(), record_, false, includeImplicit_);
  } catch (...) {
    return nullptr;
  }
}

TopoEdgeEntity::TopoEdgeEntity(Kernel& k, int e, std::int32_t tag)
    : QORMshTopoEdge(QORMshTopoEdgeIndex(e), static_cast<QORMshTag>(tag)), kernel_(k), record_(e) {}

// Representatives are off, so the edge hint is 0 and only this record's own edges are asked for.
QORMshElementsContainer* TopoEdgeEntity::NewElementsContainer() const {
  try {
    return NewTopoEdgeElements(kernel_.Get(), record_, false);
  } catch (...) {
    return nullptr;
  }
}

TopoVertexEntity::TopoVertexEntity(Kernel& k, int v, std::int32_t tag)
    : QORMshTopoVertex(QORMshTopoVertexIndex(v), static_cast<QORMshTag>(tag)), kernel_(k), record_(v) {}

// Unlike the other entities, this one yields a vertex container, with the same rule that any
// exception turns into null.
QORMshVerticesContainer* TopoVertexEntity::NewVerticesContainer() const {
  try {
    return NewTopoVertexVertices(kernel_.Get(), record_, false);
  } catch (...) {
    return nullptr;
  }
}

// ---- domain container

TopoDomainContainer::TopoDomainContainer(Kernel& k, int filter, bool includeImplicit, bool includeInfinite)
    : kernel_(k), filter_(filter), includeImplicit_(includeImplicit), includeInfinite_(includeInfinite) {}

// Starting Next at the last record leaves nothing to scan, so the end index is the record count +
// 1: 7 domains give 8. With the kernel gone, End and Next both give kGoneEnd, so a walk that steps
// through Next still meets its end.
QORMshTopoDomainsContainer::Iterator TopoDomainContainer::End() const {
  const Kernel* live = kernel_.Live();
  if (live == nullptr) return Iterator(QORMshTopoDomainIndex(kGoneEnd), this);
  return Iterator(Next(QORMshTopoDomainIndex(Count(live->topology.topoDomains))), this);
}

// Recomputed on each call; with a filter or unset flags it can be less than the record count, so
// it must not be used as an upper bound for indices.
std::int32_t TopoDomainContainer::Size() const { return WalkCount(*this); }

QORMshTopoDomainIndex TopoDomainContainer::Next(QORMshTopoDomainIndex index) const {
  const Kernel* live = kernel_.Live();
  if (live == nullptr) return QORMshTopoDomainIndex(kGoneEnd);
  const Kernel& k = *live;
  const int count = Count(k.topology.topoDomains);
  // Domains take the to-keep answer from IsDomainToKeep rather than from the record's own flag,
  // which is why OwnFlagsPass is not used here. The infinite test applies only when infinite
  // domains are excluded.
  return QORMshTopoDomainIndex(NextPassing(index.Value(), count, [&](int r) {
    return k.topology.topoDomains[static_cast<std::size_t>(r) - 1].inserted && TopoModel::IsDomainToKeep(k, r) &&
           PassesFilter(k, r, filter_, count, TopoModel::DomainContains) &&
           (includeInfinite_ || !TopoModel::IsDomainInfinite(k, r));
  }));
}

// `record` is cleared first, so each early return leaves the caller with null. Only the index
// range is checked: a record that Next would skip because of its flags or the filter still gets an
// entity.
QORMshTopoDomain*& TopoDomainContainer::Get(QORMshTopoDomainIndex index, QORMshTopoDomain*& record) const {
  record = nullptr;
  Kernel* live = kernel_.Live();
  if (live == nullptr) return record;
  Kernel& k = *live;
  const int r = index.Value();
  if (!TopoModel::IsValidTopoDomainIndex(k, r)) return record;
  // The container's include flags are copied into the entity, so its later selection follows them
  // without needing the container.
  record = new TopoDomainEntity(k, r, RefTag(k, k.topology.topoDomains[static_cast<std::size_t>(r) - 1].ref),
                                includeImplicit_, includeInfinite_);
  return record;
}

// ---- face container

TopoFaceContainer::TopoFaceContainer(Kernel& k, int filter, bool includeImplicit)
    : kernel_(k), filter_(filter), includeImplicit_(includeImplicit) {}

QORMshTopoFacesContainer::Iterator TopoFaceContainer::End() const {
  const Kernel* live = kernel_.Live();
  if (live == nullptr) return Iterator(QORMshTopoFaceIndex(kGoneEnd), this);
  return Iterator(Next(QORMshTopoFaceIndex(Count(live->topology.topoFaces))), this);
}

std::int32_t TopoFaceContainer::Size() const { return WalkCount(*this); }

// An index at or beyond the last face returns the end index, so stepping past the end stays there.
QORMshTopoFaceIndex TopoFaceContainer::Next(QORMshTopoFaceIndex index) const {
  const Kernel* live = kernel_.Live();
  if (live == nullptr) return QORMshTopoFaceIndex(kGoneEnd);
  const Kernel& k = *live;
  const auto& records = k.topology.topoFaces;
  return QORMshTopoFaceIndex(NextPassing(index.Value(), Count(records), [&](int r) {
    return OwnFlagsPass(k, records, r, filter_, TopoModel::TopoFaceContains);
  }));
}

// Each successful call allocates another entity, even for the same index, and the caller has to
// release each one.
QORMshTopoFace*& TopoFaceContainer::Get(QORMshTopoFaceIndex index, QORMshTopoFace*& record) const {
  record = nullptr;
  Kernel* live = kernel_.Live();
  if (live == nullptr) return record;
  Kernel& k = *live;
  const int r = index.Value();
  if (!TopoModel::IsValidTopoFaceIndex(k, r)) return record;
  record = new TopoFaceEntity(k, r, RefTag(k, k.topology.topoFaces[static_cast<std::size_t>(r) - 1].ref),
                              includeImplicit_);
  return record;
}

// ---- edge container

TopoEdgeContainer::TopoEdgeContainer(Kernel& k, int filter) : kernel_(k), filter_(filter) {}

// Built through Next so that the end index always follows the current size of the edge table.
QORMshTopoEdgesContainer::Iterator TopoEdgeContainer::End() const {
  const Kernel* live = kernel_.Live();
  if (live == nullptr) return Iterator(QORMshTopoEdgeIndex(kGoneEnd), this);
  return Iterator(Next(QORMshTopoEdgeIndex(Count(live->topology.topoEdges))), this);
}

std::int32_t TopoEdgeContainer::Size() const { return WalkCount(*this); }

// Edges have no implicit or infinite setting; the record's own flags and the filter alone decide.
QORMshTopoEdgeIndex TopoEdgeContainer::Next(QORMshTopoEdgeIndex index) const {
  const Kernel* live = kernel_.Live();
  if (live == nullptr) return QORMshTopoEdgeIndex(kGoneEnd);
  const Kernel& k = *live;
  const auto& records = k.topology.topoEdges;
  return QORMshTopoEdgeIndex(NextPassing(index.Value(), Count(records), [&](int r) {
    return OwnFlagsPass(k, records, r, filter_, TopoModel::TopoEdgeContains);
  }));
}

// Valid indices are 1 .. the edge count, so passing the end index gives null rather than reading
// past the table.
QORMshTopoEdge*& TopoEdgeContainer::Get(QORMshTopoEdgeIndex index, QORMshTopoEdge*& record) const {
  record = nullptr;
  Kernel* live = kernel_.Live();
  if (live == nullptr) return record;
  Kernel& k = *live;
  const int r = index.Value();
  if (!TopoModel::IsValidTopoEdgeIndex(k, r)) return record;
  record = new TopoEdgeEntity(k, r, RefTag(k, k.topology.topoEdges[static_cast<std::size_t>(r) - 1].ref));
  return record;
}

// ---- topological-vertex container

TopoVertexContainer::TopoVertexContainer(Kernel& k, int filter) : kernel_(k), filter_(filter) {}

QORMshTopoVerticesContainer::Iterator TopoVertexContainer::End() const {
  const Kernel* live = kernel_.Live();
  if (live == nullptr) return Iterator(QORMshTopoVertexIndex(kGoneEnd), this);
  return Iterator(Next(QORMshTopoVertexIndex(Count(live->topology.topoVertices))), this);
}

std::int32_t TopoVertexContainer::Size() const { return WalkCount(*this); }

// The record table is read anew at each step, and the filter's range is judged against its current
// size.
QORMshTopoVertexIndex TopoVertexContainer::Next(QORMshTopoVertexIndex index) const {
  const Kernel* live = kernel_.Live();
  if (live == nullptr) return QORMshTopoVertexIndex(kGoneEnd);
  const Kernel& k = *live;
  const auto& records = k.topology.topoVertices;
  return QORMshTopoVertexIndex(NextPassing(index.Value(), Count(records), [&](int r) {
    return OwnFlagsPass(k, records, r, filter_, TopoModel::TopoVertexContains);
  }));
}

// The returned reference is the caller's own `record` variable, so the result can be read from
// either one.
QORMshTopoVertex*& TopoVertexContainer::Get(QORMshTopoVertexIndex index, QORMshTopoVertex*& record) const {
  record = nullptr;
  Kernel* live = kernel_.Live();
  if (live == nullptr) return record;
  Kernel& k = *live;
  const int r = index.Value();
  if (!TopoModel::IsValidTopoVertexIndex(k, r)) return record;
  record = new TopoVertexEntity(k, r, RefTag(k, k.topology.topoVertices[static_cast<std::size_t>(r) - 1].ref));
  return record;
}

}  // namespace kyt::kernel
