/*
 * Converts a host mesh object into an in-memory tarnvelt mesh and writes that to a file.
 * Conversion works in three stages that must run in order: vertices, elements, domains. Each of
 * the first two records which tarnvelt number a host index received, and the later stages look
 * these numbers up. Any failing step throws, and ConvertMeshObject turns the exception into a
 * status, so a partly filled mesh is never handed out.
 */
#include "cad/output/mesh_object_file.hpp"

#include <algorithm>
#include <array>
#include <cstdint>
#include <map>
#include <new>
#include <vector>

#include "bridge/host_release.hpp"
#include "cad/output/mesh_export.hpp"
#include "foundation/diagnostics/log.hpp"
#include "foundation/mesh/element_types.hpp"
#include "host/mesh/container_walk.h"
#include "host/mesh/topology.h"

namespace kyt::kernel {

namespace {

// The seven tarnvelt element kinds, in the order their counts are set.
enum Kind : int { kEdge, kTriangle, kQuadrangle, kTetrahedron, kPyramid, kPrism, kHexahedron, kKindCount };

// One row per Kind, holding the calls that differ between kinds, so that counting and filling need
// no switch of their own.
struct KindCalls {
  int (*count)(tarnvelt_mesh_t*, int);
  int (*vertices)(tarnvelt_mesh_t*, int, const int*);
  int (*tag)(tarnvelt_mesh_t*, int, int);
  int (*extra)(tarnvelt_mesh_t*, int, int, const int*);
  int extraCode;  // of the quadratic code of the kind
  int corners;    // the ids before the extra vertices
};

// Indexed by Kind, so the rows must stay in the order of the enum. The host codes run differently
// (hexahedron 9 and 10, pyramid 13 and 14), which is why KindOfCode maps them one by one.
constexpr std::array<KindCalls, kKindCount> kKindCalls = {{
    {tarnvelt_mesh_set_edge_count, tarnvelt_mesh_set_edge_vertices, tarnvelt_mesh_set_edge_tag,
     tarnvelt_mesh_set_edge_extra_vertices, 1001, 2},
    {tarnvelt_mesh_set_triangle_count, tarnvelt_mesh_set_triangle_vertices, tarnvelt_mesh_set_triangle_tag,
     tarnvelt_mesh_set_triangle_extra_vertices, 2003, 3},
    {tarnvelt_mesh_set_quadrangle_count, tarnvelt_mesh_set_quadrangle_vertices, tarnvelt_mesh_set_quadrangle_tag,
     tarnvelt_mesh_set_quadrangle_extra_vertices, 3005, 4},
    {tarnvelt_mesh_set_tetrahedron_count, tarnvelt_mesh_set_tetrahedron_vertices, tarnvelt_mesh_set_tetrahedron_tag,
     tarnvelt_mesh_set_tetrahedron_extra_vertices, 4006, 4},
    {tarnvelt_mesh_set_pyramid_count, tarnvelt_mesh_set_pyramid_vertices, tarnvelt_mesh_set_pyramid_tag,
     tarnvelt_mesh_set_pyramid_extra_vertices, 7009, 5},
    {tarnvelt_mesh_set_prism_count, tarnvelt_mesh_set_prism_vertices, tarnvelt_mesh_set_prism_tag,
     tarnvelt_mesh_set_prism_extra_vertices, 6012, 6},
    {tarnvelt_mesh_set_hexahedron_count, tarnvelt_mesh_set_hexahedron_vertices, tarnvelt_mesh_set_hexahedron_tag,
     tarnvelt_mesh_set_hexahedron_extra_vertices, 5019, 8},
}};

// No tarnvelt kind.
constexpr int kNoKind = -1;

// The tarnvelt kind of a host element code; kNoKind for 0 and any code outside 1..14.
int KindOfCode(std::int32_t code) {
  // Both codes of a pair share one kind and with it one count and one numbering: an element of
  // code 3 and one of code 4 can become triangles 1 and 2.
  switch (code) {
    case 1: case 2: return kEdge;
    case 3: case 4: return kTriangle;
    case 5: case 6: return kQuadrangle;
    case 7: case 8: return kTetrahedron;
    case 9: case 10: return kHexahedron;
    case 11: case 12: return kPrism;
    case 13: case 14: return kPyramid;
    default: return kNoKind;
  }
}

// Passed along with a seed's number to say which numbering it belongs to, as triangles and
// quadrangles are both numbered from 1.
constexpr std::int32_t kTriangleSeed = 2000;
constexpr std::int32_t kQuadrangleSeed = 3000;

// Ends the conversion with its status.
struct Failed {
  QORMshStatus status;
};

// Throwing lets a failure inside a walk's visitor leave the whole conversion at once.
void Check(int tarnveltStatus) {
  if (tarnveltStatus != 0) throw Failed{QOR_E_FAIL};
}

template <class Container, class Visit>
void Walk(const Container& container, Visit&& visit) {
  if (!QORMshWalkContainer(container, visit)) throw Failed{QOR_E_FAIL};
}

// Serves one mesh: the number maps start empty and are not cleared between calls. The mesh is
// borrowed and must outlive the object.
class Conversion {
 public:
  explicit Conversion(tarnvelt_mesh_t* mesh) : mesh_(mesh) {}

  void Vertices(const QORMshVerticesContainer& vertices) {
    int count = 0;
    // Counted by a walk of its own, because the count has to be set before the first vertex and
    // must match the number of records the second walk fills.
    Walk(vertices, [&count](QORMshVertexIndex, const QORMshVertex&) { ++count; });
    Check(tarnvelt_mesh_set_vertex_count(mesh_, count));
    int number = 0;
    Walk(vertices, [&](QORMshVertexIndex, const QORMshVertex& v) {
      // Host indices may have gaps, tarnvelt numbers may not: indices 4, 9 and 12 become 1, 2 and
      // 3 in walk order.
      vertexNumbers_[v.index] = ++number;
      Check(tarnvelt_mesh_set_vertex_coordinates(mesh_, number, v.coordinates));
      Check(tarnvelt_mesh_set_vertex_tag(mesh_, number, v.tag));
    });
  }

  void Elements(const QORMshElementsContainer& elements) {
    std::array<int, kKindCount> counts{};
    Walk(elements, [&counts](QORMshElementIndex, const QORMshElement& e) {
      const int kind = KindOfCode(e.type);
      // An all-zero record has code 0 and so fails the conversion instead of being skipped.
      if (kind < 0) throw Failed{QOR_E_FAIL};
      ++counts[static_cast<std::size_t>(kind)];
    });
    // All seven counts are set, zeros included, before any element is filled.
    for (int kind = 0; kind < kKindCount; ++kind) {
      Check(kKindCalls[static_cast<std::size_t>(kind)].count(mesh_, counts[static_cast<std::size_t>(kind)]));
    }
    // One counter per kind: the sequence edge, triangle, edge gives edge 1, triangle 1, edge 2.
    std::array<int, kKindCount> next{};
    Walk(elements, [&](QORMshElementIndex, const QORMshElement& e) { Element(e, next); });
  }

  void Domains(const QORMshTopoDomainsContainer& domains) {
    Check(tarnvelt_mesh_set_subdomain_count(mesh_, domains.Size()));
    int s = 0;
    Walk(domains, [&](QORMshTopoDomainIndex, QORMshTopoDomain* entity) {
      // Takes the entity over before anything can throw, so that every way out of the visitor
      // releases it.
      const Released<QORMshTopoDomain> held(entity);
      ++s;
      if (entity == nullptr) throw Failed{QOR_E_FAIL};
      const Released<QORMshElementsContainer> elements(entity->NewElementsContainer());
      if (!elements) throw Failed{QOR_E_FAIL};
      Seed(s, static_cast<std::int32_t>(entity->GetTag()), *elements);
    });
  }

 private:
  void Element(const QORMshElement& e, std::array<int, kKindCount>& next) {
    const int kind = KindOfCode(e.type);
    if (kind < 0) throw Failed{QOR_E_FAIL};  // the container changed between the two walks
    const KindCalls& calls = kKindCalls[static_cast<std::size_t>(kind)];
    std::vector<int> ids;
    for (const std::int32_t* v = e.vertices; v != ElementVerticesEnd(e); ++v) {
      const auto it = vertexNumbers_.find(*v);
      // An element may only use vertices of the vertex container, so both containers must come
      // from the same selection.
      if (it == vertexNumbers_.end()) throw Failed{QOR_E_FAIL};
      ids.push_back(it->second);
    }
    // Reversing the list keeps the same cycle of corners but turns its sense: (4, 7, 9) becomes
    // (9, 7, 4).
    if ((e.type == 3 || e.type == 5) && e.orientation == static_cast<std::int32_t>(QORMshElement::kReversed)) {
      std::reverse(ids.begin(), ids.end());
    }
    const int number = ++next[static_cast<std::size_t>(kind)];
    // Kept under the host index for Seed, which meets the same element again in a domain's own
    // container.
    if (kind == kTriangle) triangleNumbers_[e.index] = number;
    if (kind == kQuadrangle) quadrangleNumbers_[e.index] = number;
    Check(calls.vertices(mesh_, number, ids.data()));
    Check(calls.tag(mesh_, number, e.tag));
    // The ids hold the corners first, so for a triangle the extra vertices start at ids[3].
    if (IsQuadraticElementType(e.type)) Check(calls.extra(mesh_, number, calls.extraCode, ids.data() + calls.corners));
  }

  // The subdomain `s` of the domain with `tag`, seeded by its first triangle or quadrangle.
  void Seed(int s, std::int32_t tag, const QORMshElementsContainer& elements) {
    const auto end = elements.End();
    // A plain loop instead of Walk, because it stops at the first element that fits. Edges and
    // tetrahedra met before it are passed over.
    for (auto it = elements.Begin(); !(it == end); ++it) {
      QORMshElement e{};
      elements.Get(it.GetIndex(), e);
      if (e.type != 3 && e.type != 5) continue;
      const std::map<std::int32_t, int>& numbers = e.type == 3 ? triangleNumbers_ : quadrangleNumbers_;
      // Works because an element has the same index in the domain's container as in the mesh's. If
      // index 12 was filled as triangle 3, the seed is triangle 3; an index not filled before ends
      // the conversion.
      const auto found = numbers.find(e.index);
      if (found == numbers.end()) throw Failed{QOR_E_FAIL};
      // The side comes from the domain's own record, not from the one Element saw; any value but
      // kAsStored gives -1.
      const int side = e.orientation == static_cast<std::int32_t>(QORMshElement::kAsStored) ? 1 : -1;
      Check(tarnvelt_mesh_set_subdomain_description(mesh_, s, tag, e.type == 3 ? kTriangleSeed : kQuadrangleSeed,
                                                    found->second, side));
      return;
    }
  }

  tarnvelt_mesh_t* mesh_;
  std::map<std::int32_t, int> vertexNumbers_;
  std::map<std::int32_t, int> triangleNumbers_;
  std::map<std::int32_t, int> quadrangleNumbers_;
};

}  // namespace

QORMshStatus ConvertMeshObject(const QORIMshMesh& mesh, TarnveltContextPtr& context, TarnveltMeshPtr& result) {
  // Emptied first, so that after any failure the caller holds neither an old nor a partial result.
  context.reset();
  result.reset();
  try {
    const Released<QORMshVerticesContainer> vertices(mesh.NewVerticesContainer());
    const Released<QORMshElementsContainer> elements(mesh.NewElementsContainer());
    const Released<QORMshTopoDomainsContainer> domains(mesh.future_NewTopoDomainsContainer());
    // Only the vertices are required. Null elements or domains just leave out their stage, as for
    // an object of a single topological vertex, which has no elements.
    if (!vertices) return QOR_E_OUTOFMEMORY;
    TarnveltContextPtr newContext(tarnvelt_context_new());
    if (!newContext) return QOR_E_OUTOFMEMORY;
    // Declared after the context, so on an early exit the mesh is freed before the context it was
    // created from.
    TarnveltMeshPtr newMesh(tarnvelt_mesh_new_in_memory(newContext.get()));
    if (!newMesh) return QOR_E_OUTOFMEMORY;
    Conversion conversion(newMesh.get());
    conversion.Vertices(*vertices);
    if (elements) conversion.Elements(*elements);
    if (domains) conversion.Domains(*domains);
    // The results are handed over only once every stage has succeeded.
    context = std::move(newContext);
    result = std::move(newMesh);
    return QOR_S_OK;
  } catch (const Failed& failed) {
    return failed.status;
  } catch (const std::bad_alloc&) {
    // Kept apart from the general case so that running out of memory in the maps or id lists is
    // reported as such.
    return QOR_E_OUTOFMEMORY;
  } catch (...) {
    return QOR_E_FAIL;
  }
}

void WriteMeshObjectFile(const MeshExport& object, const char* path) {
  TarnveltContextPtr context;
  TarnveltMeshPtr mesh;
  if (ConvertMeshObject(object, context, mesh) == QOR_S_OK) {
    tarnvelt_mesh_write_mesh(mesh.get(), path);
    return;
  }
  try {
    // GetKernel() stands inside the try because it throws once the kernel is gone.
    Error(object.GetKernel(), 1, "QORIMshMesh conversion failed ...");
  } catch (...) {
    // The host has had the message; only the kernel's debug log line can be lost here.
  }
}

}  // namespace kyt::kernel
