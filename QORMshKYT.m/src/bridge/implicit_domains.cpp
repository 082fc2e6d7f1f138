/*
 * Finds the handle of an implicit domain from its list of entities and sides, whatever their
 * order, and can register a new one. The Resolve functions for faces, polyhedral faces and tags
 * each pass their own table, handle map and error texts to one shared template. The table key is a
 * sum of handles, so entries with an equal key are compared in full. The registries'
 * ResolveOriented methods do a separate job: they describe a domain whose handle is already known
 * and change nothing.
 */
#include "bridge/implicit_domains.hpp"

#include <algorithm>
#include <functional>
#include <type_traits>
#include <utility>

#include "bridge/bridge.hpp"
#include "bridge/registries.hpp"
#include "bridge/table_lookup.hpp"
#include "foundation/errors/exceptions.hpp"

namespace kyt::kernel {
namespace {

struct ResolveTexts {
  const char* sizeMismatch;
  const char* unknown;  // null: the entity cannot be null (a tag)
  const char* notImported;
};

// Orders pairs of (entity, side) totally, pointers included, so that two lists can be
// compared as multisets by sorting them.
struct PairOrder {
  // Uses std::less because the built-in comparison gives no dependable order for pointers to
  // unrelated objects. The side breaks ties, so the same entity listed with two sides still sorts
  // one way.
  template <class Item>
  bool operator()(const Item& a, const Item& b) const {
    if (a.first != b.first) return std::less<>{}(a.first, b.first);
    return a.second < b.second;
  }
};

// Takes its argument by value: the copy is sorted, and the caller's list and the stored entries
// keep their order.
template <class Item>
std::vector<Item> Sorted(std::vector<Item> items) {
  std::sort(items.begin(), items.end(), PairOrder{});
  return items;
}

// Finds the entry of `table` that lists the pairs of entities[i] with sides[i], or adds it
// when `create` is set. `handles` maps an entity to its handle.
template <class Entity, class Side, class Item, class Handles>
Handle<int> Resolve(Bridge& bridge, ImplicitDomainTable<Item>& table, const std::vector<Entity>& entities,
                    const std::vector<Side>& sides, bool create, const Handles& handles, const ResolveTexts& texts) {
  // Has to come first, since the loop below reads sides by the index of the entity.
  if (entities.size() != sides.size()) throw KernelException(texts.sizeMismatch);

  std::vector<Item> items;
  items.reserve(entities.size());
  // A sum does not depend on the order of the list, so a permuted list gives the same key. It is
  // no unique name: handles 3 and 5 give 8, and so do 2 and 6. Sides are left out of it, and
  // unsigned overflow merely wraps. An empty list has key 0.
  std::uint32_t key = 0;
  for (std::size_t i = 0; i < entities.size(); ++i) {
    // Decided at compile time: tags are not pointers, so their null text is never used.
    if constexpr (std::is_pointer_v<Entity>) {
      if (entities[i] == nullptr) throw BridgeException(texts.unknown);
    }
    // Each entity must have been imported before. One that was not throws here, before the table
    // is touched.
    key += static_cast<std::uint32_t>(LookupOrThrow(handles, entities[i], texts.notImported).id);
    items.emplace_back(entities[i], sides[i]);
  }

  // Sorted once from a copy, because the unsorted items are still needed for a new entry.
  const std::vector<Item> wanted = Sorted(items);
  const auto [first, last] = table.equal_range(key);
  for (auto it = first; it != last; ++it) {
    const ImplicitDomainEntry<Item>& entry = it->second;
    // The cheap size test spares sorting entries that cannot match. Repeats count: a face listed
    // twice with side 1 has the same key and size as that face listed with 1 and -1, yet the
    // sorted lists differ.
    if (entry.items.size() == wanted.size() && Sorted(entry.items) == wanted) return entry.handle;
  }

  // Without create, a list that is not registered is an error, and no handle is used up.
  if (!create) throw KernelException("Implicit domain not found");
  const Handle<int> handle{bridge.NextHandle()};
  // The items are moved in the caller's order, which is why later lookups sort the stored entry
  // again.
  table.emplace(key, ImplicitDomainEntry<Item>{key, handle, std::move(items)});
  return handle;
}

// The handles of `entities` under `domain`, with their orientations checked.
template <class Entity, class Handles>
DomainDescription ResolveOriented(const std::vector<Entity>& entities, const std::vector<int>& orientations,
                                  Handle<int> domain, const Handles& handles, const char* notImported) {
  std::vector<Handle<int>> found;
  found.reserve(entities.size());
  // Keeps the order of the entities, since MakeOrientedDomain pairs handles and orientations by
  // position.
  for (const Entity& entity : entities) found.push_back(LookupOrThrow(handles, entity, notImported));
  return MakeOrientedDomain(domain, found, orientations);
}

}  // namespace

Handle<int> ResolveFaces(Bridge& bridge, const std::vector<QORFace*>& faces, const std::vector<std::int16_t>& sides,
                         bool create) {
  return Resolve(bridge, bridge.faceDomains, faces, sides, create, bridge.cad.faceHandles,
                 {"QORFace and side sizes mismatch", "Unknown face", "QORFace not imported"});
}

Handle<int> ResolvePolyFaces(Bridge& bridge, const std::vector<QORPolyFace*>& faces,
                             const std::vector<std::int16_t>& sides, bool create) {
  return Resolve(bridge, bridge.polyFaceDomains, faces, sides, create, bridge.poly.polyFaceHandles,
                 {"QORPolyFace and side sizes mismatch", "Unknown PolyFace", "PolyFace not imported"});
}

Handle<int> ResolveTags(Bridge& bridge, const std::vector<MeshTagValue>& tags,
                        const std::vector<MeshOrientationValue>& orientations, bool create) {
  return Resolve(bridge, bridge.tagDomains, tags, orientations, create, bridge.meshRegistry.tagHandles,
                 {"QORMshTag and orientation sizes mismatch", nullptr, "Tag not imported"});
}

DomainDescription MakeOrientedDomain(Handle<int> domain, const std::vector<Handle<int>>& handles,
                                     const std::vector<int>& orientations) {
  DomainDescription d;
  d.handle = domain;
  if (handles.size() != orientations.size()) throw UserConstraintsException("Internal error");
  d.faces.reserve(handles.size());
  // Only 1 and -1 name a side here, so 0 is refused: orientations (1, -1) pass, while (1, 0)
  // throws at the second face and the partly filled description is discarded.
  for (std::size_t i = 0; i < handles.size(); ++i) {
    if (orientations[i] != 1 && orientations[i] != -1) {
      throw UserConstraintsException("Orientation does not describe an implicit volume");
    }
    d.faces.push_back(SidedHandle{handles[i], orientations[i]});
  }
  return d;
}

// The domain handle is copied into the description as given; only the faces are looked up, and one
// not imported throws.
DomainDescription CadRegistry::ResolveOrientedFaces(const std::vector<QORFace*>& faces, const std::vector<int>& sides,
                                                    Handle<int> domain) const {
  return ResolveOriented(faces, sides, domain, faceHandles, "QORFace not imported");
}

DomainDescription PolyRegistry::ResolveOrientedPolyFaces(const std::vector<QORPolyFace*>& faces,
                                                         const std::vector<int>& sides, Handle<int> domain) const {
  return ResolveOriented(faces, sides, domain, polyFaceHandles, "Polyface not imported");
}

DomainDescription MeshRegistry::ResolveOrientedTags(const std::vector<MeshTagValue>& tags,
                                                    const std::vector<int>& orientations, Handle<int> domain) const {
  return ResolveOriented(tags, orientations, domain, tagHandles, "QORMshTag not imported");
}

}  // namespace kyt::kernel
