#pragma once
// The kernel side of the mesh exports. Each form resolves the public input, in kernel
// form, to a handle on the master kernel (throwing what the lookups throw), then posts one
// task to the main kernel that builds the output mesh with the resolved handle and the
// form's flags and runs the form's debug dump on it. On a worker thread the task does not
// run and the result is null. An object whose dump throws is released before the
// exception leaves the task.
#include <cstdint>
#include <vector>

#include "QORIMshKYTCore.h"
#include "api/export_dumps.hpp"
#include "bridge/bridge.hpp"
#include "bridge/host_release.hpp"
#include "cad/output/mesh_export.hpp"
#include "foundation/errors/exceptions.hpp"
#include "host/geometry/topology.h"

namespace kyt::kernel {

namespace export_detail {

// Posts the building task: `make(k)` gives the new object, `dump(k, object)` writes it.
template <class Sched, class Make, class Dump>
QORIMshMesh* BuildOnMain(Sched& scheduler, Make make, Dump dump) {
  QORIMshMesh* result = nullptr;
  scheduler.template NewTask<0>([&](Kernel& k) {
    Released<MeshExport> object(make(k));
    dump(k, object.get());
    result = object.release();
  });
  return result;
}

inline void NoDump(Kernel&, const MeshExport*) {}

// The handle of (index, mesh) in one of the bridge's maps of imported mesh indices.
template <class Map, class Index>
int HandleOfIndex(const Map& map, Index index, const QORIMshMesh& mesh, const char* failure) {
  const auto it = map.find(MeshIndexKey<Index>{index, const_cast<QORIMshMesh*>(&mesh)});
  if (it == map.end()) throw BridgeException(failure);
  return it->second.id;
}

}  // namespace export_detail

// The implicit domain that a constraint registered with exactly these faces and sides.
template <class Sched>
QORIMshMesh* Export(Sched& scheduler, const std::vector<QORFace*>& faces, const std::vector<std::int16_t>& sides,
                    bool includeImplicit, bool includeInfinite) {
  const int handle = QORIMshKYTCore<0>::helper::ResolveFaces(scheduler.MainKernel(), faces, sides, false).id;
  return export_detail::BuildOnMain(
      scheduler, [&](Kernel& k) { return new MeshDomain(k, handle, includeImplicit, includeInfinite, false); },
      export_detail::NoDump);
}

template <class Sched>
QORIMshMesh* Export(Sched& scheduler, const std::vector<QORPolyFace*>& faces, const std::vector<std::int16_t>& sides,
                    bool includeImplicit, bool includeInfinite) {
  const int handle = QORIMshKYTCore<0>::helper::ResolvePolyFaces(scheduler.MainKernel(), faces, sides, false).id;
  return export_detail::BuildOnMain(
      scheduler, [&](Kernel& k) { return new MeshDomain(k, handle, includeImplicit, includeInfinite, false); },
      export_detail::NoDump);
}

template <class Sched>
QORIMshMesh* Export(Sched& scheduler, const std::vector<QORMshTag>& tags,
                    const std::vector<QORMshElement::Orientation>& orientations, bool includeImplicit,
                    bool includeInfinite, bool consolidate) {
  const int handle = QORIMshKYTCore<0>::helper::ResolveTags(scheduler.MainKernel(), tags, orientations, false).id;
  return export_detail::BuildOnMain(
      scheduler, [&](Kernel& k) { return new MeshDomain(k, handle, includeImplicit, includeInfinite, consolidate); },
      export_detail::NoDump);
}

// Topological entities of an imported mesh, by the mesh's own indices.
template <class Sched>
QORIMshMesh* Export(Sched& scheduler, const QORIMshMesh& mesh, QORMshTopoDomainIndex index, bool includeImplicit,
                    bool includeInfinite) {
  const int handle = export_detail::HandleOfIndex(scheduler.MainKernel().meshRegistry.domainHandles, index, mesh,
                                                  "DomainIndex not imported");
  return export_detail::BuildOnMain(
      scheduler, [&](Kernel& k) { return new MeshDomain(k, handle, includeImplicit, includeInfinite, false); },
      [handle](Kernel& k, const MeshExport* object) { DumpExportedDomainIndex(k, object, handle); });
}

template <class Sched>
QORIMshMesh* Export(Sched& scheduler, const QORIMshMesh& mesh, QORMshTopoEdgeIndex index) {
  const int handle = export_detail::HandleOfIndex(scheduler.MainKernel().meshRegistry.topoEdgeHandles, index, mesh,
                                                  "QORMshTopoEdgeIndex not imported");
  return export_detail::BuildOnMain(
      scheduler, [&](Kernel& k) { return new MeshEdge(k, handle); }, export_detail::NoDump);
}

template <class Sched>
QORIMshMesh* Export(Sched& scheduler, const QORIMshMesh& mesh, QORMshTopoFaceIndex index, bool includeImplicit) {
  const int handle = export_detail::HandleOfIndex(scheduler.MainKernel().meshRegistry.topoFaceHandles, index, mesh,
                                                  "QORMshTopoFaceIndex not imported");
  return export_detail::BuildOnMain(
      scheduler, [&](Kernel& k) { return new MeshFace(k, handle, includeImplicit); },
      [](Kernel& k, const MeshExport* object) { DumpExportedFaceIndex(k, object); });
}

template <class Sched>
QORIMshMesh* Export(Sched& scheduler, const QORIMshMesh& mesh, QORMshTopoVertexIndex index) {
  const int handle = export_detail::HandleOfIndex(scheduler.MainKernel().meshRegistry.topoVertexHandles, index, mesh,
                                                  "QORMshTopoVertexIndex not imported");
  return export_detail::BuildOnMain(
      scheduler, [&](Kernel& k) { return new MeshVertex(k, handle); }, export_detail::NoDump);
}

// Imported CAD entities ("QOREdge not imported", ...).
template <class Sched>
QORIMshMesh* Export(Sched& scheduler, const QOREdge& edge) {
  const int handle = scheduler.MainKernel().cad.HandleOfEdge(const_cast<QOREdge*>(&edge)).id;
  return export_detail::BuildOnMain(
      scheduler, [&](Kernel& k) { return new MeshEdge(k, handle); }, export_detail::NoDump);
}

template <class Sched>
QORIMshMesh* Export(Sched& scheduler, const QORFace& face, bool includeImplicit) {
  const int handle = scheduler.MainKernel().cad.HandleOfFace(const_cast<QORFace*>(&face)).id;
  return export_detail::BuildOnMain(
      scheduler, [&](Kernel& k) { return new MeshFace(k, handle, includeImplicit); },
      [&face, handle](Kernel& k, const MeshExport* object) { DumpExportedFace(k, object, handle, face); });
}

template <class Sched>
QORIMshMesh* Export(Sched& scheduler, const QORVertex& vertex) {
  const int handle = scheduler.MainKernel().cad.HandleOfVertex(const_cast<QORVertex*>(&vertex)).id;
  return export_detail::BuildOnMain(
      scheduler, [&](Kernel& k) { return new MeshVertex(k, handle); }, export_detail::NoDump);
}

template <class Sched>
QORIMshMesh* Export(Sched& scheduler, const QORVolume& volume, bool includeImplicit, bool includeInfinite) {
  const int handle = scheduler.MainKernel().cad.HandleOfVolume(const_cast<QORVolume*>(&volume)).id;
  return export_detail::BuildOnMain(
      scheduler, [&](Kernel& k) { return new MeshDomain(k, handle, includeImplicit, includeInfinite, false); },
      [&volume, handle](Kernel& k, const MeshExport* object) { DumpExportedVolume(k, object, handle, volume); });
}

// The whole model; `consolidate` is also the consolidation switch of the object.
template <class Sched>
QORIMshMesh* Export(Sched& scheduler, bool includeImplicit, bool includeInfinite, bool consolidate,
                    unsigned int implicitFaceTag) {
  return export_detail::BuildOnMain(
      scheduler,
      [&](Kernel& k) { return new MeshAll(k, includeImplicit, includeInfinite, consolidate, implicitFaceTag); },
      [](Kernel& k, const MeshExport* object) { DumpExportedMeshAll(k, object); });
}

}  // namespace kyt::kernel
