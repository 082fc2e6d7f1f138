#pragma once
// The domains of an exported mesh, read through its topological domain container alone,
// for the job runner: which domain each tetrahedron belongs to (the domain's number as
// the container gives it), and the tag each element is written with, so that a written
// file tells the regions apart (a filled void from the material around it) whatever tags
// the inputs had.
#include <algorithm>
#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

#include "host/mesh/container_walk.h"
#include "host/mesh/mesh.h"
#include "host/mesh/mesh_interface.h"
#include "host/mesh/topology.h"

namespace kyt::tools {

struct ExportDomains {
  std::vector<std::int32_t> numbers;  // in container order
  // (element index, number) of each tetrahedron, by ascending index: 8 bytes a tetrahedron.
  std::vector<std::pair<std::int32_t, std::int32_t>> ofTetrahedron;

  // The number of the domain of tetrahedron `index`, null when no domain lists it.
  const std::int32_t* DomainOf(std::int32_t index) const {
    const auto found = std::lower_bound(ofTetrahedron.begin(), ofTetrahedron.end(), index,
                                        [](const auto& entry, std::int32_t i) { return entry.first < i; });
    return found != ofTetrahedron.end() && found->first == index ? &found->second : nullptr;
  }
};

// DomainOf for tetrahedra asked for by ascending index (a container walk): each is looked
// for first where the last one was found, the whole array searched only on a miss.
class DomainCursor {
 public:
  explicit DomainCursor(const ExportDomains& domains) : domains_(domains) {}
  const std::int32_t* Of(std::int32_t index) {
    const auto& entries = domains_.ofTetrahedron;
    if (next_ < entries.size() && entries[next_].first == index) return &entries[next_++].second;
    const auto found = std::lower_bound(entries.begin(), entries.end(), index,
                                        [](const auto& entry, std::int32_t i) { return entry.first < i; });
    next_ = static_cast<std::size_t>(found - entries.begin());
    if (found == entries.end() || found->first != index) return nullptr;
    return &entries[next_++].second;
  }

 private:
  const ExportDomains& domains_;
  std::size_t next_ = 0;
};

namespace export_domains_detail {

struct Releaser {
  void operator()(const QORMshBase* object) const {
    if (object != nullptr) object->Release();
  }
};

template <class T>
using Held = std::unique_ptr<T, Releaser>;

inline bool IsTetrahedron(std::int32_t type) { return type == 7 || type == 8; }

}  // namespace export_domains_detail

// The domains of `mesh`; false when it has no domain container, or a container (of the
// domains or of one domain's elements) breaks the container protocol. A tetrahedron that
// two domains list keeps the first.
inline bool ReadExportDomains(const QORIMshMesh& mesh, ExportDomains& out) {
  using export_domains_detail::Held;
  out = ExportDomains{};
  const Held<QORMshTopoDomainsContainer> domains(mesh.future_NewTopoDomainsContainer());
  if (domains == nullptr) return false;
  bool elementsOk = true;
  const bool ok = QORMshWalkContainer(*domains, [&](QORMshTopoDomainIndex index, QORMshTopoDomain* entity) {
    const Held<QORMshTopoDomain> hold(entity);
    if (entity == nullptr) return;
    const std::int32_t number = index.Value();
    out.numbers.push_back(number);
    const Held<QORMshElementsContainer> elements(entity->NewElementsContainer());
    if (elements == nullptr) return;
    elementsOk = elementsOk && QORMshWalkContainer(*elements, [&](QORMshElementIndex e, const QORMshElement& record) {
                   if (export_domains_detail::IsTetrahedron(record.type)) {
                     out.ofTetrahedron.emplace_back(e.Value(), number);
                   }
                 });
  });
  // By index; of a tetrahedron listed twice the first listing stays. The domains' walks
  // usually give the indices in order already.
  const auto byIndex = [](const auto& a, const auto& b) { return a.first < b.first; };
  if (!std::is_sorted(out.ofTetrahedron.begin(), out.ofTetrahedron.end(), byIndex)) {
    std::stable_sort(out.ofTetrahedron.begin(), out.ofTetrahedron.end(), byIndex);
  }
  out.ofTetrahedron.erase(std::unique(out.ofTetrahedron.begin(), out.ofTetrahedron.end(),
                                      [](const auto& a, const auto& b) { return a.first == b.first; }),
                          out.ofTetrahedron.end());
  out.ofTetrahedron.shrink_to_fit();
  return ok && elementsOk;
}

// The tag `mesh`'s element `index` is written with: a tetrahedron a domain lists gets
// that domain's number, every other element keeps its own tag.
inline std::int32_t DomainTag(const ExportDomains& domains, std::int32_t index, const QORMshElement& e) {
  if (!export_domains_detail::IsTetrahedron(e.type)) return e.tag;
  const std::int32_t* number = domains.DomainOf(index);
  return number != nullptr ? *number : e.tag;
}

// The same, the domain found through `cursor` (elements handed in container order).
inline std::int32_t DomainTag(DomainCursor& cursor, std::int32_t index, const QORMshElement& e) {
  if (!export_domains_detail::IsTetrahedron(e.type)) return e.tag;
  const std::int32_t* number = cursor.Of(index);
  return number != nullptr ? *number : e.tag;
}

}  // namespace kyt::tools
