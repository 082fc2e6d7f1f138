// The in-memory mesh: counts, per-entity setters and getters. Every entry point checks its
// arguments completely before it changes anything.
#include <new>
#include <stdexcept>

#include "host/tarnvelt/mesh_store.h"

using tarnvelt_detail::ElementBlock;
using tarnvelt_detail::ElementKind;
using tarnvelt_detail::kElementKinds;
using tarnvelt_detail::kKindCount;

namespace {

constexpr std::size_t kBytesPerVertex = 3 * sizeof(double) + sizeof(int);

std::size_t ElementBytes(ElementKind kind, int count) {
  return static_cast<std::size_t>(count) * (kElementKinds[kind].verticesPerElement + 1) * sizeof(int);
}

// Storage of the mesh if the vertex count became `vertexCount` and the count of element
// kind `changed` became `changedCount` (pass kKindCount to change no element kind).
std::size_t ProjectedBytes(const tarnvelt_mesh_t& mesh, int vertexCount, int changed, int changedCount) {
  std::size_t bytes = static_cast<std::size_t>(vertexCount) * kBytesPerVertex;
  for (int k = 0; k < kKindCount; ++k) {
    const int count = (k == changed) ? changedCount : mesh.elements[k].count;
    bytes += ElementBytes(static_cast<ElementKind>(k), count);
  }
  return bytes;
}

// A change that does not grow the mesh is always allowed, even above a lowered limit.
bool WithinLimit(const tarnvelt_mesh_t& mesh, std::size_t bytes) {
  const std::size_t limit = mesh.settings->meshMemoryLimit;
  return limit == 0 || bytes <= limit || bytes <= ProjectedBytes(mesh, mesh.vertexCount, kKindCount, 0);
}

// Runs a resize; std::bad_alloc and std::length_error both mean the memory is not there.
template <class Resize>
int GuardedResize(Resize&& resize) {
  try {
    resize();
    return TARNVELT_STATUS_OK;
  } catch (const std::bad_alloc&) {
    return TARNVELT_STATUS_OUT_OF_MEMORY;
  } catch (const std::length_error&) {
    return TARNVELT_STATUS_OUT_OF_MEMORY;
  }
}

// Resizes an entity's data array (`width` values per entity) and its tag array from
// `oldCount` to `newCount` entities, zero-filling new entries. Growth that fails half-way
// is undone, so on a throw both arrays keep their old size and contents.
template <class T>
void ResizePair(std::vector<T>& data, std::size_t width, std::vector<int>& tags, int oldCount, int newCount) {
  data.resize(width * static_cast<std::size_t>(newCount), T{});
  try {
    tags.resize(static_cast<std::size_t>(newCount), 0);
  } catch (...) {
    data.resize(width * static_cast<std::size_t>(oldCount));
    throw;
  }
}

int SetVertexCount(tarnvelt_mesh_t* mesh, int count) {
  if (mesh == nullptr || count < 0) return TARNVELT_STATUS_BAD_ARGUMENT;
  if (!WithinLimit(*mesh, ProjectedBytes(*mesh, count, kKindCount, 0))) return TARNVELT_STATUS_OUT_OF_MEMORY;
  return GuardedResize([&] {
    ResizePair(mesh->coordinates, 3, mesh->vertexTags, mesh->vertexCount, count);
    mesh->vertexCount = count;
  });
}

int SetElementCount(tarnvelt_mesh_t* mesh, ElementKind kind, int count) {
  if (mesh == nullptr || count < 0) return TARNVELT_STATUS_BAD_ARGUMENT;
  if (!WithinLimit(*mesh, ProjectedBytes(*mesh, mesh->vertexCount, kind, count))) {
    return TARNVELT_STATUS_OUT_OF_MEMORY;
  }
  ElementBlock& block = mesh->elements[kind];
  return GuardedResize([&] {
    ResizePair(block.vertices, kElementKinds[kind].verticesPerElement, block.tags, block.count, count);
    block.count = count;
  });
}

int GetVertexCount(const tarnvelt_mesh_t* mesh, int* count) {
  if (mesh == nullptr || count == nullptr) return TARNVELT_STATUS_BAD_ARGUMENT;
  *count = mesh->vertexCount;
  return TARNVELT_STATUS_OK;
}

int GetElementCount(const tarnvelt_mesh_t* mesh, ElementKind kind, int* count) {
  if (mesh == nullptr || count == nullptr) return TARNVELT_STATUS_BAD_ARGUMENT;
  *count = mesh->elements[kind].count;
  return TARNVELT_STATUS_OK;
}

bool ValidVertexIndex(const tarnvelt_mesh_t* mesh, int index) {
  return mesh != nullptr && index >= 1 && index <= mesh->vertexCount;
}

bool ValidElementIndex(const tarnvelt_mesh_t* mesh, ElementKind kind, int index) {
  return mesh != nullptr && index >= 1 && index <= mesh->elements[kind].count;
}

int SetVertexCoordinates(tarnvelt_mesh_t* mesh, int index, const double* xyz) {
  if (!ValidVertexIndex(mesh, index) || xyz == nullptr) return TARNVELT_STATUS_BAD_ARGUMENT;
  double* target = mesh->coordinates.data() + 3 * static_cast<std::size_t>(index - 1);
  target[0] = xyz[0];
  target[1] = xyz[1];
  target[2] = xyz[2];
  return TARNVELT_STATUS_OK;
}

int GetVertexCoordinates(const tarnvelt_mesh_t* mesh, int index, double* xyz) {
  if (!ValidVertexIndex(mesh, index) || xyz == nullptr) return TARNVELT_STATUS_BAD_ARGUMENT;
  const double* source = mesh->coordinates.data() + 3 * static_cast<std::size_t>(index - 1);
  xyz[0] = source[0];
  xyz[1] = source[1];
  xyz[2] = source[2];
  return TARNVELT_STATUS_OK;
}

int SetVertexTag(tarnvelt_mesh_t* mesh, int index, int tag) {
  if (!ValidVertexIndex(mesh, index)) return TARNVELT_STATUS_BAD_ARGUMENT;
  mesh->vertexTags[index - 1] = tag;
  return TARNVELT_STATUS_OK;
}

int GetVertexTag(const tarnvelt_mesh_t* mesh, int index, int* tag) {
  if (!ValidVertexIndex(mesh, index) || tag == nullptr) return TARNVELT_STATUS_BAD_ARGUMENT;
  *tag = mesh->vertexTags[index - 1];
  return TARNVELT_STATUS_OK;
}

int SetElementVertices(tarnvelt_mesh_t* mesh, ElementKind kind, int index, const int* vertices) {
  if (!ValidElementIndex(mesh, kind, index) || vertices == nullptr) return TARNVELT_STATUS_BAD_ARGUMENT;
  const int width = kElementKinds[kind].verticesPerElement;
  for (int i = 0; i < width; ++i) {
    if (vertices[i] < 1) return TARNVELT_STATUS_BAD_ARGUMENT;
  }
  int* target = mesh->elements[kind].vertices.data() + static_cast<std::size_t>(width) * (index - 1);
  for (int i = 0; i < width; ++i) target[i] = vertices[i];
  return TARNVELT_STATUS_OK;
}

int GetElementVertices(const tarnvelt_mesh_t* mesh, ElementKind kind, int index, int* vertices) {
  if (!ValidElementIndex(mesh, kind, index) || vertices == nullptr) return TARNVELT_STATUS_BAD_ARGUMENT;
  const int width = kElementKinds[kind].verticesPerElement;
  const int* source = mesh->elements[kind].vertices.data() + static_cast<std::size_t>(width) * (index - 1);
  for (int i = 0; i < width; ++i) vertices[i] = source[i];
  return TARNVELT_STATUS_OK;
}

int SetElementTag(tarnvelt_mesh_t* mesh, ElementKind kind, int index, int tag) {
  if (!ValidElementIndex(mesh, kind, index)) return TARNVELT_STATUS_BAD_ARGUMENT;
  mesh->elements[kind].tags[index - 1] = tag;
  return TARNVELT_STATUS_OK;
}

int GetElementTag(const tarnvelt_mesh_t* mesh, ElementKind kind, int index, int* tag) {
  if (!ValidElementIndex(mesh, kind, index) || tag == nullptr) return TARNVELT_STATUS_BAD_ARGUMENT;
  *tag = mesh->elements[kind].tags[index - 1];
  return TARNVELT_STATUS_OK;
}

}  // namespace

extern "C" {

tarnvelt_mesh_t* tarnvelt_mesh_new_in_memory(tarnvelt_context_t* context) {
  if (context == nullptr) return nullptr;
  auto* mesh = new (std::nothrow) tarnvelt_mesh_t;
  if (mesh != nullptr) mesh->settings = context->settings;
  return mesh;
}

int tarnvelt_mesh_delete(tarnvelt_mesh_t* mesh) {
  delete mesh;
  return TARNVELT_STATUS_OK;
}

int tarnvelt_mesh_set_vertex_count(tarnvelt_mesh_t* mesh, int count) { return SetVertexCount(mesh, count); }
int tarnvelt_mesh_get_vertex_count(const tarnvelt_mesh_t* mesh, int* count) { return GetVertexCount(mesh, count); }
int tarnvelt_mesh_set_vertex_coordinates(tarnvelt_mesh_t* mesh, int index, const double xyz[3]) {
  return SetVertexCoordinates(mesh, index, xyz);
}
int tarnvelt_mesh_get_vertex_coordinates(const tarnvelt_mesh_t* mesh, int index, double xyz[3]) {
  return GetVertexCoordinates(mesh, index, xyz);
}
int tarnvelt_mesh_set_vertex_tag(tarnvelt_mesh_t* mesh, int index, int tag) { return SetVertexTag(mesh, index, tag); }
int tarnvelt_mesh_get_vertex_tag(const tarnvelt_mesh_t* mesh, int index, int* tag) {
  return GetVertexTag(mesh, index, tag);
}

// The six entry points of one element kind.
#define TARNVELT_ELEMENT_KIND_ENTRY_POINTS(name, kind)                                           \
  int tarnvelt_mesh_set_##name##_count(tarnvelt_mesh_t* mesh, int count) {                       \
    return SetElementCount(mesh, kind, count);                                                    \
  }                                                                                               \
  int tarnvelt_mesh_get_##name##_count(const tarnvelt_mesh_t* mesh, int* count) {                \
    return GetElementCount(mesh, kind, count);                                                    \
  }                                                                                               \
  int tarnvelt_mesh_set_##name##_vertices(tarnvelt_mesh_t* mesh, int index, const int* vertices) { \
    return SetElementVertices(mesh, kind, index, vertices);                                       \
  }                                                                                               \
  int tarnvelt_mesh_get_##name##_vertices(const tarnvelt_mesh_t* mesh, int index, int* vertices) { \
    return GetElementVertices(mesh, kind, index, vertices);                                       \
  }                                                                                               \
  int tarnvelt_mesh_set_##name##_tag(tarnvelt_mesh_t* mesh, int index, int tag) {                \
    return SetElementTag(mesh, kind, index, tag);                                                 \
  }                                                                                               \
  int tarnvelt_mesh_get_##name##_tag(const tarnvelt_mesh_t* mesh, int index, int* tag) {         \
    return GetElementTag(mesh, kind, index, tag);                                                 \
  }

TARNVELT_ELEMENT_KIND_ENTRY_POINTS(edge, tarnvelt_detail::kEdge)
TARNVELT_ELEMENT_KIND_ENTRY_POINTS(triangle, tarnvelt_detail::kTriangle)
TARNVELT_ELEMENT_KIND_ENTRY_POINTS(quadrangle, tarnvelt_detail::kQuadrangle)
TARNVELT_ELEMENT_KIND_ENTRY_POINTS(tetrahedron, tarnvelt_detail::kTetrahedron)
TARNVELT_ELEMENT_KIND_ENTRY_POINTS(pyramid, tarnvelt_detail::kPyramid)
TARNVELT_ELEMENT_KIND_ENTRY_POINTS(prism, tarnvelt_detail::kPrism)
TARNVELT_ELEMENT_KIND_ENTRY_POINTS(hexahedron, tarnvelt_detail::kHexahedron)

#undef TARNVELT_ELEMENT_KIND_ENTRY_POINTS

int tarnvelt_mesh_write_mesh(const tarnvelt_mesh_t* mesh, const char* path) {
  if (mesh == nullptr || path == nullptr) return TARNVELT_STATUS_BAD_ARGUMENT;
  try {
    return tarnvelt_detail::WriteGammaMesh(*mesh, path);
  } catch (const std::bad_alloc&) {
    return TARNVELT_STATUS_OUT_OF_MEMORY;
  } catch (...) {
    return TARNVELT_STATUS_IO_ERROR;
  }
}

}  // extern "C"
