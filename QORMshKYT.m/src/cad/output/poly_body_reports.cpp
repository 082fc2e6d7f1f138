// The observer's reports of the polyhedral export: each new cell with the input cells of
// the caller's polyhedral bodies it comes from, found through the original ids of the
// topological records it represents (the handles under which the cells were imported).
#include <memory>
#include <string>

#include "bridge/registries.hpp"
#include "cad/output/poly_body.hpp"
#include "foundation/errors/exceptions.hpp"
#include "foundation/kernel/single_kernel.hpp"
#include "foundation/kernel/topo_model.hpp"

namespace kyt::cad {

using kernel::Handle;
using kernel::Kernel;
using kernel::TopoModel;

namespace {

// The per-kind parts of a report.
struct SourceKind {
  const std::unordered_multimap<int, int>& sources;
  int (*originalId)(const Kernel&, int);
  bool (*hasTag)(const Kernel&, int, const int*);
  const char* missing;  // the text when the input cell is not in its table
};

template <class Cell>
QORPolyCell* InputCell(const std::map<Handle<int>, Cell*>& table, int h, const char* missing) {
  const auto it = table.find(Handle<int>{h});
  if (it == table.end() || it->second == nullptr) throw kernel::BridgeException(missing);
  return it->second;
}

// The list of (body, cell, null, 1) of record c's sources; `cell` finds the input cell
// of an original id.
template <class FindCell>
QORRawCollPV SourceList(const Kernel& k, const kernel::PolyRegistry& tables, const SourceKind& kind, int c,
                        FindCell&& cell) {
  QORRawCollPV list;
  const std::vector<kernel::ImportedPolyBody> bodies = tables.ImportedPolyBodies();
  const auto [first, last] = kind.sources.equal_range(c);
  for (auto it = first; it != last; ++it) {
    const int r = it->second;
    const int h = kind.originalId(k, r);
    if (h < 1) throw CadException("internal error");
    QORPolyCell* input = cell(h);
    const kernel::ImportedPolyBody* owner = nullptr;
    for (const kernel::ImportedPolyBody& body : bodies) {
      if (kind.hasTag(k, r, &body.handle.id)) {
        owner = &body;
        break;
      }
    }
    if (owner == nullptr) continue;
    const auto at = tables.handlePolyBodies.find(owner->handle);
    if (at == tables.handlePolyBodies.end() || at->second == nullptr) {
      throw kernel::BridgeException("Handle not imported as QORPolyBody");
    }
    list.Append(at->second);
    list.Append(input);
    list.Append(nullptr);
    list.Append(reinterpret_cast<void*>(std::intptr_t{1}));
  }
  return list;
}

// Makes the report call `report` with c's sources, or with none when c has no entry or
// `withSources` is false.
template <class FindCell, class Call>
void Report(const Kernel& k, const kernel::PolyRegistry& tables, const SourceKind& kind, int c, bool withSources,
            FindCell&& cell, Call&& report) {
  if (!withSources || !kind.sources.contains(c)) {
    report(nullptr);
    return;
  }
  PolyBodySourceIterator iterator(SourceList(k, tables, kind, c, cell));
  report(&iterator);
}

int DomainOriginalId(const Kernel& k, int d) { return TopoModel::Domain(k, d)->originalId; }
int FaceOriginalId(const Kernel& k, int f) { return TopoModel::Face(k, f)->originalId; }
int EdgeOriginalId(const Kernel& k, int e) { return TopoModel::Edge(k, e)->originalId; }
int VertexOriginalId(const Kernel& k, int v) { return k.topology.topoVertices[static_cast<std::size_t>(v - 1)].originalId; }

}  // namespace

void PolyBody::NotifyVertex(Kernel& k, const kernel::PolyRegistry& tables, int c, QORPolyVertex* vertex) {
  const SourceKind kind{vertexSources_, VertexOriginalId, TopoModel::TopoVertexHasTag,
                        "Handle not imported as QORPolyVertex"};
  Report(
      k, tables, kind, c, true, [&](int h) { return InputCell(tables.handlePolyVertices, h, kind.missing); },
      [&](QORPolyBodyOperandCellIterator* sources) { observer_->VertexCreated(vertex, sources); });
}

void PolyBody::NotifyEdge(Kernel& k, const kernel::PolyRegistry& tables, int c, QORPolyEdge* edge) {
  observer_->BeginEdges();
  const SourceKind kind{edgeSources_, EdgeOriginalId, TopoModel::TopoEdgeHasTag, "Handle not imported as QORPolyEdge"};
  Report(
      k, tables, kind, c, true, [&](int h) { return InputCell(tables.handlePolyEdges, h, kind.missing); },
      [&](QORPolyBodyOperandCellIterator* sources) { observer_->EdgeCreated(edge, sources); });
}

void PolyBody::NotifyFace(Kernel& k, const kernel::PolyRegistry& tables, int c, QORPolyFace* face) {
  observer_->BeginFaces();
  const SourceKind kind{faceSources_, FaceOriginalId, TopoModel::TopoFaceHasTag, "Handle not imported as QORPolyFace"};
  Report(
      k, tables, kind, c, !TopoModel::IsTopoFaceImplicit(k, c),
      [&](int h) { return InputCell(tables.handlePolyFaces, h, kind.missing); },
      [&](QORPolyBodyOperandCellIterator* sources) { observer_->FaceCreated(face, sources); });
}

void PolyBody::NotifyVolume(Kernel& k, const kernel::PolyRegistry& tables, int c, QORPolyVolume* volume,
                            bool withSources) {
  observer_->BeginVolumes();
  const SourceKind kind{domainSources_, DomainOriginalId, TopoModel::DomainHasTag,
                        "Handle not imported as QORPolyVolume"};
  Report(
      k, tables, kind, c, withSources, [&](int h) { return InputCell(tables.handlePolyVolumes, h, kind.missing); },
      [&](QORPolyBodyOperandCellIterator* sources) { observer_->VolumeCreated(volume, sources); });
}

}  // namespace kyt::cad
