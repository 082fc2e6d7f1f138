#pragma once
// The domains of an exported mesh, read through its topological domain container alone,
// for the job runner: which domain each tetrahedron belongs to (the domain's number as
// the container gives it), and a copy of the mesh whose tetrahedra carry that number as
// their tag, so that a written file tells the regions apart (a filled void from the
// material around it) whatever tags the inputs had.
#include <cstdint>
#include <memory>
#include <unordered_map>
#include <vector>

#include "host/mesh/container_walk.h"
#include "host/mesh/mesh.h"
#include "host/mesh/mesh_interface.h"
#include "host/mesh/topology.h"

namespace kyt::tools {

struct ExportDomains {
  std::vector<std::int32_t> numbers;                             // in container order
  std::unordered_map<std::int32_t, std::int32_t> ofTetrahedron;  // element index -> number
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
                     out.ofTetrahedron.emplace(e.Value(), number);
                   }
                 });
  });
  return ok && elementsOk;
}

// A new mesh (the caller releases it) with the vertices and elements of `mesh` as its
// containers give them, every tetrahedron a domain lists tagged with that domain's
// number; null when a container is missing or breaks the protocol.
inline QORMshMesh* NewDomainTaggedCopy(const QORIMshMesh& mesh, const ExportDomains& domains) {
  using export_domains_detail::Held;
  const Held<QORMshVerticesContainer> vertices(mesh.NewVerticesContainer());
  const Held<QORMshElementsContainer> elements(mesh.NewElementsContainer());
  if (vertices == nullptr || elements == nullptr) return nullptr;
  Held<QORMshMesh> copy(new QORMshMesh());
  const bool ok =
      QORMshWalkContainer(*vertices, [&](QORMshVertexIndex, const QORMshVertex& v) { copy->AddVertex(v); }) &&
      QORMshWalkContainer(*elements, [&](QORMshElementIndex index, const QORMshElement& e) {
        QORMshElement record = e;
        const auto found = domains.ofTetrahedron.find(index.Value());
        if (export_domains_detail::IsTetrahedron(e.type) && found != domains.ofTetrahedron.end()) {
          record.tag = found->second;
        }
        copy->AddElement(record);
      });
  return ok ? copy.release() : nullptr;
}

}  // namespace kyt::tools
