// Handles of single kernel entities and of the vertices and elements of imported meshes,
// given only when something first asks for one, and the frames that say which kernel
// entity an input index became.
#include "bridge/bridge.hpp"
#include "bridge/table_lookup.hpp"
#include "foundation/errors/exceptions.hpp"
#include "foundation/diagnostics/log.hpp"
#include "foundation/storage/mesh_storage.hpp"

namespace kyt::kernel {
namespace {

int TrackingId(const std::vector<int>& ids, int entity) {
  return entity >= 1 && static_cast<std::size_t>(entity) <= ids.size() ? ids[entity - 1] : 0;
}

// The entity's tracking id, or a new handle stored as it through `set`.
template <class Setter>
int HandleOf(Bridge& bridge, const std::vector<int>& ids, int entity, Setter set) {
  const int id = TrackingId(ids, entity);
  if (id > 0) return id;
  const int handle = bridge.NextHandle();
  set(bridge, entity, handle);
  return handle;
}

std::uint32_t FrameIndex(std::int32_t value) { return static_cast<std::uint32_t>(value); }

int InFrame(const std::unordered_map<std::uint32_t, int>& map, std::uint32_t index, const char* text) {
  return LookupOrThrow<KernelException>(map, index, text);
}

}  // namespace

int Frame::KernelVertex(std::uint32_t index) const {
  return InFrame(vertices, index, "Vertex does not belong to frame");
}
int Frame::KernelEdge(std::uint32_t index) const { return InFrame(edges, index, "Edge does not belong to frame"); }
int Frame::KernelTriangle(std::uint32_t index) const {
  return InFrame(triangles, index, "Triangle does not belong to frame");
}
int Frame::KernelTetrahedron(std::uint32_t index) const {
  return InFrame(tetrahedra, index, "Tetrahedron does not belong to frame");
}

const Frame& Bridge::FrameOfMesh(QORIMshMesh* input) const {
  return LookupOrThrow<KernelException>(meshFrames, input, "Mesh is not associated to an existing frame");
}

int Bridge::GetVertexHandle(int v) {
  // A handle stored past the vertex count would land on whichever vertex comes next.
  if (v < 1 || v > mesh.vertexCount) throw KernelException("Invalid kernel vertex index");
  return HandleOf(*this, vectors.vertexTracking, v, KernelMesh::SetVertexElementIndex);
}

int Bridge::GetElementHandle(int index) {
  const int edges = mesh.edgeCount;
  const int triangles = mesh.triangleCount;
  const int tetrahedra = mesh.tetraCount;
  if (index < 1 || index > edges + triangles + tetrahedra) return 0;
  if (index <= edges) return HandleOf(*this, vectors.edgeTracking, index, KernelMesh::SetEdgeElementIndex);
  index -= edges;
  if (index <= triangles) {
    return HandleOf(*this, vectors.triangleTracking, index, KernelMesh::SetTriangleElementIndex);
  }
  index -= triangles;
  return HandleOf(*this, vectors.tetraTracking, index, KernelMesh::SetTetraPersistentId);
}

int Bridge::GetVertexIndexHandle(QORIMshMesh* input, QORMshVertexIndex index) {
  auto& handles = meshRegistry.vertexIndexHandles;
  const VertexIndexKey key{index, input};
  if (const auto it = handles.find(key); it != handles.end()) return it->second.id;

  const Handle<int> handle{NextHandle()};
  if (params.IsDebugDeep()) {
    LogTextUIntTextIntTextInt(*this, 2, "Registering QORMshVertexIndex <", static_cast<unsigned>(index.Value()), ",",
                              meshRegistry.HandleOfMesh(input).id, "> : ", handle.id);
  }
  handles[key] = handle;
  meshRegistry.handleVertexIndices[handle] = key;

  const int vertex = FrameOfMesh(input).KernelVertex(FrameIndex(index.Value()));
  KernelMesh::SetVertexElementIndex(*this, vertex, handle.id);
  return LookupOrThrow(handles, key, "VertexIndex not imported").id;
}

int Bridge::GetElementIndexHandle(QORIMshMesh* input, QORMshElementIndex index) {
  auto& handles = meshRegistry.elementIndexHandles;
  const ElementIndexKey key{index, input};
  if (const auto it = handles.find(key); it != handles.end()) return it->second.id;

  const Handle<int> handle{NextHandle()};
  if (params.IsDebugDeep()) {
    LogTextUIntTextIntTextInt(*this, 2, "Registering QORMshElementIndex <", static_cast<unsigned>(index.Value()), ",",
                              meshRegistry.HandleOfMesh(input).id, "> : ", handle.id);
  }
  handles[key] = handle;
  meshRegistry.handleElementIndices[handle] = key;

  const Frame& frame = FrameOfMesh(input);
  const std::uint32_t i = FrameIndex(index.Value());
  if (frame.HasEdge(i)) {
    KernelMesh::SetEdgeElementIndex(*this, frame.KernelEdge(i), handle.id);
  } else if (frame.HasTriangle(i)) {
    KernelMesh::SetTriangleElementIndex(*this, frame.KernelTriangle(i), handle.id);
  } else {
    // The tetrahedron map holds the position of the element's imported-tetrahedron
    // record, not a kernel tetrahedron: the volume import deletes the tetrahedra it
    // replaces, so a handle stored at that id would pass to an unrelated tetrahedron
    // taking the slot later. The handle stays registered for (index, mesh) only.
    static_cast<void>(frame.KernelTetrahedron(i));
  }
  return LookupOrThrow(handles, key, "ElementIndex not imported").id;
}

}  // namespace kyt::kernel
