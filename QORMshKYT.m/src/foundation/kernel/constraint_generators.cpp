/*
 * Turns the constraint lists of a kernel into lazy sequences that a caller pulls one value at a
 * time. The public functions are not coroutines themselves: each picks one list and returns the
 * walk made by WalkWithPayload, WalkKeys or Lookup. The walks hold a reference to a list inside
 * the kernel, so the kernel must outlive them. HasDomainConstraints uses the same walks as an
 * emptiness test.
 */
#include "foundation/kernel/constraint_generators.hpp"

#include "foundation/kernel/single_kernel.hpp"

namespace kyt::kernel {
namespace {

template <class Key>
PayloadKey<Key> WithPayload(const Key& key, const ConstraintPayload& payload) {
  return PayloadKey<Key>{key, payload};
}

// Every record of `list` with a copy of its key and payload.
template <class List, class Record = typename List::mapped_type::RecordType>
Generator<ConstraintEntry<PayloadKey<typename List::key_type>, Record>> WalkWithPayload(const List& list) {
  // Between values the coroutine stays suspended inside both loops, with live iterators into the
  // map and the records; changing the list meanwhile could invalidate them. A slot without records
  // contributes nothing, even though its key exists.
  for (const auto& [key, slot] : list) {
    for (const Record& record : slot.records) {
      // Built as a named value: a braced temporary in the yield is destroyed twice by
      // some compilers.
      ConstraintEntry<PayloadKey<typename List::key_type>, Record> value{WithPayload(key, slot.payload), record};
      co_yield value;
    }
  }
}

// Every record of `list` with a copy of its key alone.
template <class List, class Record = typename List::mapped_type::RecordType>
Generator<ConstraintEntry<typename List::key_type, Record>> WalkKeys(const List& list) {
  // Serves the vertex lists, whose entries are keyed by a plain handle with no room for a payload.
  for (const auto& [key, slot] : list) {
    for (const Record& record : slot.records) {
      ConstraintEntry<typename List::key_type, Record> value{key, record};
      co_yield value;
    }
  }
}

// The records under `key`. The key is the walk's own copy, found on the first resume.
template <class List, class Record = typename List::mapped_type::RecordType>
Generator<Record> Lookup(const List& list, typename List::key_type key) {
  // The key is taken by value because the callers pass a member of their own parameter, which is
  // gone once they return, while this search runs later. A reference would dangle.
  const auto it = list.find(key);
  // Ending before any yield gives an empty sequence, so an absent key looks the same as a key
  // without records.
  if (it == list.end()) co_return;
  for (const Record& record : it->second.records) co_yield record;
}

}  // namespace

namespace TopoGenerator {
Generator<ConstraintEntry<EdgeKey, SurfaceGeometricRecord>> Make1(const Kernel& k) {
  return WalkWithPayload(k.constraints.surfaceGeometricByEdge);
}
Generator<ConstraintEntry<FaceKey, SurfaceGeometricRecord>> Make2(const Kernel& k) {
  return WalkWithPayload(k.constraints.surfaceGeometricByFace);
}
}  // namespace TopoGenerator

namespace ConstraintListGenerator {

// Only key.key takes part in the search; a payload set by the caller is ignored.
Generator<EmptyRecord> MakeEdgeBox(const Kernel& k, EdgeKey key) { return Lookup(k.constraints.boxByEdge, key.key); }
Generator<EmptyRecord> MakeFaceBox(const Kernel& k, FaceKey key) { return Lookup(k.constraints.boxByFace, key.key); }
Generator<SurfaceGeometricRecord> MakeEdgeSurfaceGeometric(const Kernel& k, EdgeKey key) {
  return Lookup(k.constraints.surfaceGeometricByEdge, key.key);
}
Generator<SurfaceGeometricRecord> MakeFaceSurfaceGeometric(const Kernel& k, FaceKey key) {
  return Lookup(k.constraints.surfaceGeometricByFace, key.key);
}

Generator<ConstraintEntry<DomainKey, DomainFlags>> MakeExplicitDomain(const Kernel& k) {
  return WalkWithPayload(k.constraints.explicitDomains);
}
Generator<ConstraintEntry<DomainKey, DomainFlags>> MakeImplicitDomain(const Kernel& k) {
  return WalkWithPayload(k.constraints.implicitDomains);
}
Generator<ConstraintEntry<DomainKey, DomainFlags>> MakeAuxDomain(const Kernel& k) {
  return WalkWithPayload(k.constraints.auxDomains);
}
Generator<ConstraintEntry<FaceKey, std::uint32_t>> MakeFacePriority(const Kernel& k) {
  return WalkWithPayload(k.constraints.facePriorities);
}
Generator<ConstraintEntry<DomainKey, std::uint32_t>> MakeDomainPriority(const Kernel& k) {
  return WalkWithPayload(k.constraints.domainPriorities);
}

Generator<ConstraintEntry<CubeKey, AnisoSizeRecord>> MakeA1(const Kernel& k) {
  return WalkWithPayload(k.constraints.cubeSizesAniso);
}
Generator<ConstraintEntry<CylinderKey, AnisoSizeRecord>> MakeA2(const Kernel& k) {
  return WalkWithPayload(k.constraints.cylinderSizesAniso);
}
Generator<ConstraintEntry<SphereKey, AnisoSizeRecord>> MakeA3(const Kernel& k) {
  return WalkWithPayload(k.constraints.sphereSizesAniso);
}
Generator<ConstraintEntry<CubeKey, IsoSizeRecord>> MakeB1(const Kernel& k) {
  return WalkWithPayload(k.constraints.cubeSizesIso);
}
Generator<ConstraintEntry<CylinderKey, IsoSizeRecord>> MakeB2(const Kernel& k) {
  return WalkWithPayload(k.constraints.cylinderSizesIso);
}
Generator<ConstraintEntry<SphereKey, IsoSizeRecord>> MakeB3(const Kernel& k) {
  return WalkWithPayload(k.constraints.sphereSizesIso);
}
Generator<ConstraintEntry<VertexKey, AnisoSizeRecord>> MakeC(const Kernel& k) {
  return WalkKeys(k.constraints.vertexSizesAniso);
}
Generator<ConstraintEntry<VertexKey, IsoSizeRecord>> MakeD(const Kernel& k) {
  return WalkKeys(k.constraints.vertexSizesIso);
}
Generator<ConstraintEntry<VertexKey, MorphTarget>> MakeE(const Kernel& k) {
  return WalkKeys(k.constraints.vertexMorphings);
}

}  // namespace ConstraintListGenerator

namespace {

template <class T>
bool YieldsAny(Generator<T> walk) {
  // The first resume runs to the first yield or to the end, so done() is true here only for a walk
  // that yields nothing.
  walk.resume();
  return !walk.done();
}

}  // namespace

// Stops at the first list that holds a record: with no explicit record and one implicit one, the
// second test gives true and the third walk is never created. Keys whose slots hold no records do
// not count.
bool UserConstraints::HasDomainConstraints(const Kernel& k) {
  return YieldsAny(ConstraintListGenerator::MakeExplicitDomain(k)) ||
         YieldsAny(ConstraintListGenerator::MakeImplicitDomain(k)) ||
         YieldsAny(ConstraintListGenerator::MakeAuxDomain(k));
}

}  // namespace kyt::kernel
