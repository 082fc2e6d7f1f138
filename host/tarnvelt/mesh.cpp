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

// Keeps a mesh as flat arrays of vertices, elements grouped by kind and subdomains, and exposes it
// through C functions that mostly just forward to the helpers in the unnamed namespace. A caller
// sets a count first, which sizes the arrays, and then fills entities by 1-based index. Calls that
// need more memory describe the outcome in a Projection, test it against the limit in the settings
// shared with the context, and resize under a guard that turns allocation failure into a status.
// Lowering a count leaves references from elements and subdomains as they are, so IsConsistent
// exists to recheck a whole mesh.
constexpr std::size_t kBytesPerVertex = 3 * sizeof(double) + sizeof(int);
// Uses sizeof on the stored struct, so a field added to Subdomain is charged to the memory limit
// without a change here.
constexpr std::size_t kBytesPerSubdomain = sizeof(tarnvelt_detail::Subdomain);

// Bytes per element of a kind: its vertex ids and tag, and its extra vertices once the
// kind holds any.
std::size_t ElementWidthBytes(ElementKind kind, bool withExtra) {
  const auto& info = kElementKinds[kind];
  // The + 1 is the tag. With 4-byte ints a triangle takes (3 + 1) * 4 = 16 bytes, and (3 + 1 + 3)
  // * 4 = 28 once its kind holds extra vertices.
  return (info.verticesPerElement + 1 + (withExtra ? info.ExtraVertexCount() : 0)) * sizeof(int);
}

// What the mesh would become; each field starts as the mesh is.
struct Projection {
  int vertexCount = 0;
  // At most one kind can differ from the mesh, which suffices because each setter changes a single
  // count. The default equals no valid kind index, so the loop in ProjectedBytes then matches
  // nothing.
  int changedKind = kKindCount;  // kKindCount: no element kind changes
  int changedCount = 0;
  // Needed only when a kind gets its first extra vertices; a kind that already has them is
  // recognised by its non-empty array.
  bool changedGetsExtra = false;
  int subdomainCount = 0;
};

// The starting point for the setters, which then overwrite just the fields they are about to
// change. It also serves as the baseline for the growth test in WithinLimit.
Projection Unchanged(const tarnvelt_mesh_t& mesh) {
  Projection p;
  p.vertexCount = mesh.vertexCount;
  p.subdomainCount = static_cast<int>(mesh.subdomains.size());
  return p;
}

// Counts stored values only, not the spare capacity of the vectors or the mesh object itself.
// Multiplying as std::size_t keeps the products out of int range trouble for large counts.
std::size_t ProjectedBytes(const tarnvelt_mesh_t& mesh, const Projection& p) {
  std::size_t bytes = static_cast<std::size_t>(p.vertexCount) * kBytesPerVertex +
                      static_cast<std::size_t>(p.subdomainCount) * kBytesPerSubdomain;
  for (int k = 0; k < kKindCount; ++k) {
    const ElementBlock& block = mesh.elements[k];
    const bool changed = k == p.changedKind;
    const int count = changed ? p.changedCount : block.count;
    // Extra vertices are charged for the whole kind, since their array has room for each element
    // of it even when just one element uses them.
    const bool withExtra = !block.extra.empty() || (changed && p.changedGetsExtra);
    bytes += static_cast<std::size_t>(count) * ElementWidthBytes(static_cast<ElementKind>(k), withExtra);
  }
  return bytes;
}

// A change that does not grow the mesh is always allowed, even above a lowered limit.
bool WithinLimit(const tarnvelt_mesh_t& mesh, const Projection& p) {
  // Read afresh through the shared settings on each call, so a limit changed there applies to the
  // next resize. The settings pointer must not be null.
  const std::size_t limit = mesh.settings->meshMemoryLimit;
  const std::size_t bytes = ProjectedBytes(mesh, p);
  // The last test lets a caller shrink step by step. With a limit of 1000 and 40 vertices of 28
  // bytes (1120), going down to 38 (1064) passes although it is over the limit, while going up to
  // 41 (1148) is refused.
  return limit == 0 || bytes <= limit || bytes <= ProjectedBytes(mesh, Unchanged(mesh));
}

// Runs a resize; std::bad_alloc and std::length_error both mean the memory is not there.
template <class Resize>
int GuardedResize(Resize&& resize) {
  // Only these two exceptions are translated; others pass through. The callable has to restore the
  // mesh itself before it throws, because nothing is undone here.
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
  // Data grows first. If this resize throws, neither array has changed, so it can stay outside the
  // try block.
  data.resize(width * static_cast<std::size_t>(newCount), T{});
  try {
    tags.resize(static_cast<std::size_t>(newCount), 0);
  } catch (...) {
    // Shrinking a vector back does not allocate, so the undo cannot itself run out of memory.
    data.resize(width * static_cast<std::size_t>(oldCount));
    throw;
  }
}

// Lowering the count drops the coordinates and tags of the last vertices, and raising it again
// brings zeros, not the old values. Elements that name a dropped vertex keep its id until they are
// set again.
int SetVertexCount(tarnvelt_mesh_t* mesh, int count) {
  if (mesh == nullptr || count < 0) return TARNVELT_STATUS_BAD_ARGUMENT;
  Projection p = Unchanged(*mesh);
  p.vertexCount = count;
  // A refusal by the limit gives the same status as a failed allocation, and comes before any
  // array is touched.
  if (!WithinLimit(*mesh, p)) return TARNVELT_STATUS_OUT_OF_MEMORY;
  return GuardedResize([&] {
    ResizePair(mesh->coordinates, 3, mesh->vertexTags, mesh->vertexCount, count);
    // Updated last, once both arrays have the new size, because index checks trust vertexCount to
    // match them.
    mesh->vertexCount = count;
  });
}

// Resizes up to three arrays of the kind as one step: either all of them and the count change, or
// none does.
int SetElementCount(tarnvelt_mesh_t* mesh, ElementKind kind, int count) {
  if (mesh == nullptr || count < 0) return TARNVELT_STATUS_BAD_ARGUMENT;
  Projection p = Unchanged(*mesh);
  p.changedKind = kind;
  // changedGetsExtra can stay false: existing extra vertices are still charged, as ProjectedBytes
  // looks at the block's own array.
  p.changedCount = count;
  if (!WithinLimit(*mesh, p)) return TARNVELT_STATUS_OUT_OF_MEMORY;
  ElementBlock& block = mesh->elements[kind];
  return GuardedResize([&] {
    const std::size_t extraSize = static_cast<std::size_t>(kElementKinds[kind].ExtraVertexCount()) * count;
    // An empty array means that the kind has no extra vertices, so it must stay empty here.
    // Lowering the count to 0 empties it too, and the kind then starts again without any.
    if (!block.extra.empty()) block.extra.resize(extraSize, 0);
    try {
      // ResizePair restores its own two arrays when it throws, which leaves only the extra array
      // for the handler below.
      ResizePair(block.vertices, kElementKinds[kind].verticesPerElement, block.tags, block.count, count);
    } catch (...) {
      // Takes the extra array back to the size that matches block.count, which still holds the old
      // count at this point.
      if (!block.extra.empty()) {
        block.extra.resize(static_cast<std::size_t>(kElementKinds[kind].ExtraVertexCount()) * block.count);
      }
      // Rethrown so that GuardedResize can choose the status.
      throw;
    }
    block.count = count;
  });
}

int SetSubdomainCount(tarnvelt_mesh_t* mesh, int count) {
  if (mesh == nullptr || count < 0) return TARNVELT_STATUS_BAD_ARGUMENT;
  Projection p = Unchanged(*mesh);
  p.subdomainCount = count;
  if (!WithinLimit(*mesh, p)) return TARNVELT_STATUS_OUT_OF_MEMORY;
  // New subdomains take the zero defaults of their fields and so count as undescribed. Lowering
  // the count drops those at the end.
  return GuardedResize([&] { mesh->subdomains.resize(static_cast<std::size_t>(count)); });
}

int GetSubdomainCount(const tarnvelt_mesh_t* mesh, int* count) {
  if (mesh == nullptr || count == nullptr) return TARNVELT_STATUS_BAD_ARGUMENT;
  *count = static_cast<int>(mesh->subdomains.size());
  return TARNVELT_STATUS_OK;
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

// Indices run from 1 to the count, so 0 is refused and an empty mesh has no valid index. The null
// test comes first because callers rely on this check before they use the mesh.
bool ValidVertexIndex(const tarnvelt_mesh_t* mesh, int index) {
  return mesh != nullptr && index >= 1 && index <= mesh->vertexCount;
}

// Checks against the count of this kind alone; each kind numbers its elements from 1.
bool ValidElementIndex(const tarnvelt_mesh_t* mesh, ElementKind kind, int index) {
  return mesh != nullptr && index >= 1 && index <= mesh->elements[kind].count;
}

// Every one of `count` ids names an existing vertex.
bool ValidVertexIds(const tarnvelt_mesh_t& mesh, const int* ids, int count) {
  // An id of 0, the mark of an unset entry, fails here. With a count of 0 the array is not read
  // and the result is true.
  for (int i = 0; i < count; ++i) {
    if (ids[i] < 1 || ids[i] > mesh.vertexCount) return false;
  }
  return true;
}

int SetVertexCoordinates(tarnvelt_mesh_t* mesh, int index, const double* xyz) {
  if (!ValidVertexIndex(mesh, index) || xyz == nullptr) return TARNVELT_STATUS_BAD_ARGUMENT;
  // Index 1 is stored at offset 0, so vertex 4 starts at 3 * 3 = 9.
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
  // All ids are checked before the first is written, so a bad one leaves the element's old
  // vertices whole. It also means the vertex count must be set before elements can refer to
  // vertices.
  if (!ValidVertexIds(*mesh, vertices, width)) return TARNVELT_STATUS_BAD_ARGUMENT;
  int* target = mesh->elements[kind].vertices.data() + static_cast<std::size_t>(width) * (index - 1);
  for (int i = 0; i < width; ++i) target[i] = vertices[i];
  return TARNVELT_STATUS_OK;
}

// Returns zeros for an element that was never set. The caller's array must have room for
// verticesPerElement ids, for example 8 for a hexahedron.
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

// Stores the extra ids of one element and allocates the kind's array on first use. The element
// must already be within the kind's count, though its own vertices need not be set.
int SetElementExtraVertices(tarnvelt_mesh_t* mesh, ElementKind kind, int index, int code, const int* vertices) {
  if (!ValidElementIndex(mesh, kind, index) || vertices == nullptr) return TARNVELT_STATUS_BAD_ARGUMENT;
  const auto& info = kElementKinds[kind];
  const int width = info.ExtraVertexCount();
  // The code fixes how many ids are read: for triangles it must be 2003, and 2003 % 1000 gives 3.
  if (code != info.extraCode || !ValidVertexIds(*mesh, vertices, width)) return TARNVELT_STATUS_BAD_ARGUMENT;
  ElementBlock& block = mesh->elements[kind];
  if (block.extra.empty()) {
    // The kind's first extra vertices: room for every element of the kind.
    Projection p = Unchanged(*mesh);
    p.changedKind = kind;
    // The count stays the same, but it has to be filled in because ProjectedBytes takes it from
    // here for the changed kind.
    p.changedCount = block.count;
    p.changedGetsExtra = true;
    if (!WithinLimit(*mesh, p)) return TARNVELT_STATUS_OUT_OF_MEMORY;
    // Zeros mark the kind's other elements as having no extra vertices. The index was valid, so
    // the count is at least 1 and the array is non-empty from now on.
    const int status = GuardedResize([&] { block.extra.assign(static_cast<std::size_t>(width) * block.count, 0); });
    if (status != TARNVELT_STATUS_OK) return status;
  }
  int* target = block.extra.data() + static_cast<std::size_t>(width) * (index - 1);
  for (int i = 0; i < width; ++i) target[i] = vertices[i];
  return TARNVELT_STATUS_OK;
}

// `code` receives 0 and `vertices` is left alone when the element has no extra vertices.
int GetElementExtraVertices(const tarnvelt_mesh_t* mesh, ElementKind kind, int index, int* code, int* vertices) {
  if (!ValidElementIndex(mesh, kind, index) || code == nullptr || vertices == nullptr) {
    return TARNVELT_STATUS_BAD_ARGUMENT;
  }
  const auto& info = kElementKinds[kind];
  const ElementBlock& block = mesh->elements[kind];
  const int width = info.ExtraVertexCount();
  const int* source = block.extra.empty() ? nullptr : block.extra.data() + static_cast<std::size_t>(width) * (index - 1);
  // Testing the first id is enough: the setter accepts only ids from 1 up and writes the full set,
  // so a 0 there means none were stored.
  if (source == nullptr || source[0] == 0) {
    *code = 0;
    return TARNVELT_STATUS_OK;
  }
  *code = info.extraCode;
  for (int i = 0; i < width; ++i) vertices[i] = source[i];
  return TARNVELT_STATUS_OK;
}

int SetSubdomainDescription(tarnvelt_mesh_t* mesh, int index, int tag, int seedKind, int seed, int side) {
  if (mesh == nullptr || index < 1 || index > static_cast<int>(mesh->subdomains.size())) {
    return TARNVELT_STATUS_BAD_ARGUMENT;
  }
  // Triangles and quadrangles are numbered separately, so the seed kind decides which count bounds
  // the seed. The seed element must exist before the subdomain is described.
  int seedCount = 0;
  if (seedKind == tarnvelt_detail::kSeedTriangle) {
    seedCount = mesh->elements[tarnvelt_detail::kTriangle].count;
  } else if (seedKind == tarnvelt_detail::kSeedQuadrangle) {
    seedCount = mesh->elements[tarnvelt_detail::kQuadrangle].count;
  } else {
    // A kind of 0 is refused as well, so this call cannot turn a described subdomain back into an
    // undescribed one.
    return TARNVELT_STATUS_BAD_ARGUMENT;
  }
  if (seed < 1 || seed > seedCount || (side != 1 && side != -1)) return TARNVELT_STATUS_BAD_ARGUMENT;
  // The values follow the field order of Subdomain; reordering its fields would silently mix them
  // up, as all four are ints.
  mesh->subdomains[index - 1] = {tag, seedKind, seed, side};
  return TARNVELT_STATUS_OK;
}

// An undescribed subdomain gives 0 for all four values.
int GetSubdomainDescription(const tarnvelt_mesh_t* mesh, int index, int* tag, int* seedKind, int* seed, int* side) {
  // All four outputs are required, and none is written unless the whole check passes.
  if (mesh == nullptr || index < 1 || index > static_cast<int>(mesh->subdomains.size()) || tag == nullptr ||
      seedKind == nullptr || seed == nullptr || side == nullptr) {
    return TARNVELT_STATUS_BAD_ARGUMENT;
  }
  const tarnvelt_detail::Subdomain& s = mesh->subdomains[index - 1];
  *tag = s.tag;
  *seedKind = s.seedKind;
  *seed = s.seed;
  *side = s.side;
  return TARNVELT_STATUS_OK;
}

}  // namespace

namespace tarnvelt_detail {

tarnvelt_mesh_t* CopyMesh(const tarnvelt_mesh_t& mesh, std::shared_ptr<ContextSettings> settings) {
  try {
    // Duplicates the arrays, so the two meshes share no mesh data. The caller owns the result and
    // releases it with tarnvelt_mesh_delete.
    auto* copy = new tarnvelt_mesh_t(mesh);
    // Replaces the settings pointer copied from the source. The copy is not measured against the
    // new limit here; later resizes are.
    copy->settings = std::move(settings);
    return copy;
  } catch (...) {
    return nullptr;
  }
}

bool IsConsistent(const tarnvelt_mesh_t& mesh) {
  for (int k = 0; k < kKindCount; ++k) {
    const ElementBlock& block = mesh.elements[k];
    // Checks the ids of all elements of the kind in one pass, with no need to know where one
    // element ends.
    if (!ValidVertexIds(mesh, block.vertices.data(), static_cast<int>(block.vertices.size()))) return false;
    const int width = kElementKinds[k].ExtraVertexCount();
    // Steps one element at a time, and width is at least 1 for each kind in the table. Elements
    // whose first id is 0 are skipped, since having no extra vertices is allowed.
    for (std::size_t e = 0; e < block.extra.size(); e += width) {
      if (block.extra[e] != 0 && !ValidVertexIds(mesh, &block.extra[e], width)) return false;
    }
  }
  for (const Subdomain& s : mesh.subdomains) {
    if (s.seedKind == 0) continue;
    // The setter admits just two seed kinds, so whatever is not a triangle here is a quadrangle.
    const int seeds = mesh.elements[s.seedKind == kSeedTriangle ? kTriangle : kQuadrangle].count;
    // Only the upper bound can go stale: the setter already required a seed of at least 1, and a
    // lowered element count does not update it.
    if (s.seed > seeds) return false;
  }
  return true;
}

}  // namespace tarnvelt_detail

extern "C" {

tarnvelt_mesh_t* tarnvelt_mesh_new_in_memory(tarnvelt_context_t* context) {
  if (context == nullptr) return nullptr;
  auto* mesh = new (std::nothrow) tarnvelt_mesh_t;
  // Shares ownership of the settings, so the mesh can still read its limit after the context is
  // gone.
  if (mesh != nullptr) mesh->settings = context->settings;
  return mesh;
}

int tarnvelt_mesh_delete(tarnvelt_mesh_t* mesh) {
  // Deleting null does nothing, so a null mesh also gives the OK status.
  delete mesh;
  return TARNVELT_STATUS_OK;
}

int tarnvelt_mesh_set_vertex_count(tarnvelt_mesh_t* mesh, int count) { return SetVertexCount(mesh, count); }
int tarnvelt_mesh_get_vertex_count(const tarnvelt_mesh_t* mesh, int* count) { return GetVertexCount(mesh, count); }
// The array parameter is really a pointer, so the helper's null check still works; the 3 only
// tells callers how many values are read.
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

// The eight entry points of one element kind.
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
  }                                                                                               \
  int tarnvelt_mesh_set_##name##_extra_vertices(tarnvelt_mesh_t* mesh, int index, int code,      \
                                                const int* vertices) {                            \
    return SetElementExtraVertices(mesh, kind, index, code, vertices);                            \
  }                                                                                               \
  int tarnvelt_mesh_get_##name##_extra_vertices(const tarnvelt_mesh_t* mesh, int index, int* code, \
                                                int* vertices) {                                  \
    return GetElementExtraVertices(mesh, kind, index, code, vertices);                            \
  }

// Each use defines eight functions, such as tarnvelt_mesh_set_edge_count. They must stay inside
// the extern "C" block to keep their plain C names, and a new element kind needs a line here
// besides its row in kElementKinds.
TARNVELT_ELEMENT_KIND_ENTRY_POINTS(edge, tarnvelt_detail::kEdge)
TARNVELT_ELEMENT_KIND_ENTRY_POINTS(triangle, tarnvelt_detail::kTriangle)
TARNVELT_ELEMENT_KIND_ENTRY_POINTS(quadrangle, tarnvelt_detail::kQuadrangle)
TARNVELT_ELEMENT_KIND_ENTRY_POINTS(tetrahedron, tarnvelt_detail::kTetrahedron)
TARNVELT_ELEMENT_KIND_ENTRY_POINTS(pyramid, tarnvelt_detail::kPyramid)
TARNVELT_ELEMENT_KIND_ENTRY_POINTS(prism, tarnvelt_detail::kPrism)
TARNVELT_ELEMENT_KIND_ENTRY_POINTS(hexahedron, tarnvelt_detail::kHexahedron)

#undef TARNVELT_ELEMENT_KIND_ENTRY_POINTS

int tarnvelt_mesh_set_subdomain_count(tarnvelt_mesh_t* mesh, int count) { return SetSubdomainCount(mesh, count); }
int tarnvelt_mesh_get_subdomain_count(const tarnvelt_mesh_t* mesh, int* count) {
  return GetSubdomainCount(mesh, count);
}
int tarnvelt_mesh_set_subdomain_description(tarnvelt_mesh_t* mesh, int index, int tag, int seed_kind, int seed,
                                            int side) {
  return SetSubdomainDescription(mesh, index, tag, seed_kind, seed, side);
}
int tarnvelt_mesh_get_subdomain_description(const tarnvelt_mesh_t* mesh, int index, int* tag, int* seed_kind,
                                            int* seed, int* side) {
  return GetSubdomainDescription(mesh, index, tag, seed_kind, seed, side);
}

int tarnvelt_mesh_write_mesh(const tarnvelt_mesh_t* mesh, const char* path) {
  if (mesh == nullptr || path == nullptr) return TARNVELT_STATUS_BAD_ARGUMENT;
  // The writer may throw, and an exception must not travel into a C caller. Running out of memory
  // keeps its own status, and anything else thrown is reported as an I/O error.
  try {
    return tarnvelt_detail::WriteGammaMesh(*mesh, path);
  } catch (const std::bad_alloc&) {
    return TARNVELT_STATUS_OUT_OF_MEMORY;
  } catch (...) {
    return TARNVELT_STATUS_IO_ERROR;
  }
}

}  // extern "C"
