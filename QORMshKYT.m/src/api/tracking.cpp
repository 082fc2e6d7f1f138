// Tracking: where an input vertex or element of an imported mesh ended up, through the
// master kernel's tracker mapping.
#include <unordered_map>

#include "QORIMshKYTCore.h"
#include "api/api_message.hpp"
#include "api/helper_block.hpp"
#include "foundation/errors/exceptions.hpp"
#include "foundation/kernel/topo_model.hpp"

using Core = QORIMshKYTCore<0>;
using kyt::kernel::Kernel;
using kyt::kernel::TopoModel;

namespace {

// The number the tracker maps give the handle, or 0.
int Tracked(const std::unordered_map<int, int>& map, int handle) {
  // A missing handle gives 0 and leaves the map as it was, so a caller can take 0 to mean that
  // nothing tracks this handle.
  const auto it = map.find(handle);
  return it == map.end() ? 0 : it->second;
}

// The handle that the import gave (index, mesh); BridgeException `failure` when none.
template <class Map, class Index>
int ImportedHandle(const Map& map, Index index, QORIMshMesh* mesh, const char* failure) {
  // The mesh pointer is part of the key because two imported meshes may both use the same index.
  const auto it = map.find(kyt::kernel::MeshIndexKey<Index>{index, mesh});
  if (it == map.end()) throw kyt::kernel::BridgeException(failure);
  return it->second.id;
}

}  // namespace

// Edges and triangles share one result range: an edge keeps its number and a triangle is placed
// after all edges. With edgeCount 10, edge 4 gives 4 and triangle 4 gives 14. The result is 0
// without a helper block, for a null mesh or when neither map knows the handle; an index that was
// not imported with this mesh throws BridgeException.
QORMshElementIndex Core::Track(QORIMshMesh* mesh, QORMshElementIndex index) {
  HelperBlock* block = Block();
  if (block == nullptr) return QORMshElementIndex(0);
  kyt::kernel::Bridge& master = block->Master();
  if (mesh == nullptr) {
    kyt::kernel::SendMessageNoThrow(master, 1, kyt::kernel::Severity::Error, "Invalid mesh");
    return QORMshElementIndex(0);
  }
  const int handle =
      ImportedHandle(master.meshRegistry.elementIndexHandles, index, mesh, "ElementIndex not imported");
  int result = 0;
  // The task writes result through a reference, so the return below relies on the task having run
  // by the time NewTask returns.
  block->scheduler.NewTask<0>([&](Kernel& k) {
    TopoModel::RequestTrackerMapping(k);
    const kyt::kernel::TrackerMapping& tracker = k.topology.tracker;
    // The edge map is asked first, so a handle present in both maps yields the edge.
    if (const int e = Tracked(tracker.edgeByImportIndex, handle); e != 0) {
      result = e;
    } else if (const int t = Tracked(tracker.triangleByImportIndex, handle); t != 0) {
      result = k.mesh.edgeCount + t;
    }
  });
  return QORMshElementIndex(result);
}

// Works as the element overload does, but vertices have a range of their own, so the tracked
// number is returned without an offset.
QORMshVertexIndex Core::Track(QORIMshMesh* mesh, QORMshVertexIndex index) {
  HelperBlock* block = Block();
  if (block == nullptr) return QORMshVertexIndex(0);
  kyt::kernel::Bridge& master = block->Master();
  if (mesh == nullptr) {
    kyt::kernel::SendMessageNoThrow(master, 1, kyt::kernel::Severity::Error, "Invalid mesh");
    return QORMshVertexIndex(0);
  }
  const int handle = ImportedHandle(master.meshRegistry.vertexIndexHandles, index, mesh, "VertexIndex not imported");
  int result = 0;
  block->scheduler.NewTask<0>([&](Kernel& k) {
    TopoModel::RequestTrackerMapping(k);
    result = Tracked(k.topology.tracker.vertexByImportIndex, handle);
  });
  return QORMshVertexIndex(result);
}
