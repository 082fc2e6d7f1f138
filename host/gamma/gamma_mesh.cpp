#include "host/gamma/gamma_mesh.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <memory>
#include <new>
#include <unordered_map>
#include <vector>

#include "host/mesh/container_walk.h"
#include "host/mesh/status.h"
#include "host/tarnvelt/gamma_reader.h"
#include "host/tarnvelt/tarnvelt.h"

namespace {

using tarnvelt_gamma::kGammaKindCount;

// The host type code of each Gamma element kind, in the reader's kind order.
constexpr std::array<std::int32_t, kGammaKindCount> kTypeOfKind = {1, 3, 5, 7, 13, 11, 9};

// The writer's kind (the reader's order) of a host type code, quadratic codes with their
// linear kind; -1 for none.
int KindOfType(std::int32_t type) {
  constexpr int kKinds[15] = {-1, 0, 0, 1, 1, 2, 2, 3, 3, 6, 6, 5, 5, 4, 4};
  return type >= 0 && type <= 14 ? kKinds[type] : -1;
}

struct KindCalls {
  int (*setCount)(tarnvelt_mesh_t*, int);
  int (*setVertices)(tarnvelt_mesh_t*, int, const int*);
  int (*setTag)(tarnvelt_mesh_t*, int, int);
};

const std::array<KindCalls, kGammaKindCount> kCalls = {{
    {tarnvelt_mesh_set_edge_count, tarnvelt_mesh_set_edge_vertices, tarnvelt_mesh_set_edge_tag},
    {tarnvelt_mesh_set_triangle_count, tarnvelt_mesh_set_triangle_vertices, tarnvelt_mesh_set_triangle_tag},
    {tarnvelt_mesh_set_quadrangle_count, tarnvelt_mesh_set_quadrangle_vertices, tarnvelt_mesh_set_quadrangle_tag},
    {tarnvelt_mesh_set_tetrahedron_count, tarnvelt_mesh_set_tetrahedron_vertices, tarnvelt_mesh_set_tetrahedron_tag},
    {tarnvelt_mesh_set_pyramid_count, tarnvelt_mesh_set_pyramid_vertices, tarnvelt_mesh_set_pyramid_tag},
    {tarnvelt_mesh_set_prism_count, tarnvelt_mesh_set_prism_vertices, tarnvelt_mesh_set_prism_tag},
    {tarnvelt_mesh_set_hexahedron_count, tarnvelt_mesh_set_hexahedron_vertices, tarnvelt_mesh_set_hexahedron_tag},
}};

struct Releaser {
  void operator()(const QORMshBase* object) const {
    if (object != nullptr) object->Release();
  }
};

struct MeshDeleter {
  void operator()(tarnvelt_mesh_t* m) const { tarnvelt_mesh_delete(m); }
};
struct ContextDeleter {
  void operator()(tarnvelt_context_t* c) const { tarnvelt_context_delete(c); }
};

struct Element {
  int kind;
  std::array<int, 8> vertices;  // Gamma vertex numbers of the corners
  std::int32_t tag;
};

int StatusOf(int tarnveltStatus) {
  return tarnveltStatus == TARNVELT_STATUS_OUT_OF_MEMORY ? QOR_E_OUTOFMEMORY : QOR_E_FAIL;
}

}  // namespace

QORMshMesh* ReadGammaMesh(const std::string& path) {
  const tarnvelt_gamma::GammaMesh g = tarnvelt_gamma::ReadGammaFile(path);
  std::unique_ptr<QORMshMesh, Releaser> mesh(new QORMshMesh);
  const int dimension = g.dimension;
  if (g.VertexCount() > 0 &&
      (dimension < 1 || g.coordinates.size() < static_cast<std::size_t>(dimension) * g.VertexCount())) {
    throw tarnvelt_gamma::GammaMeshError("Gamma mesh " + path + ": vertices without a dimension");
  }
  for (int v = 0; v < g.VertexCount(); ++v) {
    const double* c = g.coordinates.data() + static_cast<std::size_t>(dimension) * v;
    mesh->AddVertex(QORMshVertexIndex(v + 1), c[0], dimension > 1 ? c[1] : 0.0, dimension > 2 ? c[2] : 0.0);
  }
  std::int32_t index = 0;
  std::vector<std::int32_t> ids;
  for (int kind = 0; kind < kGammaKindCount; ++kind) {
    const tarnvelt_gamma::GammaElements& block = g.elements[kind];
    const int width = tarnvelt_gamma::kGammaKinds[kind].verticesPerElement;
    for (int e = 0; e < block.Count(); ++e) {
      ids.assign(block.vertices.begin() + static_cast<std::ptrdiff_t>(width) * e,
                 block.vertices.begin() + static_cast<std::ptrdiff_t>(width) * (e + 1));
      mesh->AddElement(QORMshElementIndex(++index), kTypeOfKind[kind], static_cast<QORMshTag>(block.refs[e]), ids);
    }
  }
  return mesh.release();
}

int WriteGammaMesh(const QORIMshMesh& mesh, const std::string& path) { return WriteGammaMesh(mesh, path, {}); }

int WriteGammaMesh(const QORIMshMesh& mesh, const std::string& path, const GammaElementTag& tagOf) {
  try {
    // Everything is read and checked first, so that a refused mesh writes nothing.
    std::vector<QORMshVertex> vertices;
    std::unordered_map<std::int32_t, int> numberOf;  // vertex index -> Gamma number
    if (const std::unique_ptr<QORMshVerticesContainer, Releaser> c(mesh.NewVerticesContainer()); c) {
      const bool ok = QORMshWalkContainer(*c, [&](QORMshVertexIndex index, const QORMshVertex& v) {
        vertices.push_back(v);
        // An index met twice keeps its later number.
        numberOf[index.Value()] = static_cast<int>(vertices.size());
      });
      if (!ok) return QOR_E_FAIL;
    }

    std::vector<Element> elements;
    std::array<int, kGammaKindCount> counts{};
    bool valid = true;
    if (const std::unique_ptr<QORMshElementsContainer, Releaser> c(mesh.NewElementsContainer()); c) {
      const bool ok = QORMshWalkContainer(*c, [&](QORMshElementIndex index, const QORMshElement& e) {
        const int kind = KindOfType(e.type);
        if (kind < 0 || !valid) {
          valid = false;
          return;
        }
        Element out{kind, {}, tagOf ? tagOf(index.Value(), e) : e.tag};
        const int corners = QORMshElementCornerCount(e.type);
        for (int i = 0; i < e.VertexCount(); ++i) {
          const auto found = numberOf.find(e.vertices[i]);
          if (found == numberOf.end()) {
            valid = false;
            return;
          }
          if (i < corners) out.vertices[i] = found->second;
        }
        if ((kind == 1 || kind == 2) && e.GetOrientation() == QORMshElement::kReversed) {
          std::reverse(out.vertices.begin(), out.vertices.begin() + corners);
        }
        ++counts[kind];
        elements.push_back(out);
      });
      if (!ok || !valid) return QOR_E_FAIL;
    }

    const std::unique_ptr<tarnvelt_context_t, ContextDeleter> context(tarnvelt_context_new());
    if (!context) return QOR_E_OUTOFMEMORY;
    const std::unique_ptr<tarnvelt_mesh_t, MeshDeleter> out(tarnvelt_mesh_new_in_memory(context.get()));
    if (!out) return QOR_E_OUTOFMEMORY;
    tarnvelt_mesh_t* m = out.get();
    int rc = tarnvelt_mesh_set_vertex_count(m, static_cast<int>(vertices.size()));
    for (std::size_t v = 0; rc == TARNVELT_STATUS_OK && v < vertices.size(); ++v) {
      const int number = static_cast<int>(v) + 1;
      rc = tarnvelt_mesh_set_vertex_coordinates(m, number, vertices[v].coordinates);
      if (rc == TARNVELT_STATUS_OK) rc = tarnvelt_mesh_set_vertex_tag(m, number, vertices[v].tag);
    }
    for (int kind = 0; rc == TARNVELT_STATUS_OK && kind < kGammaKindCount; ++kind) {
      rc = kCalls[kind].setCount(m, counts[kind]);
    }
    std::array<int, kGammaKindCount> next{};
    for (std::size_t i = 0; rc == TARNVELT_STATUS_OK && i < elements.size(); ++i) {
      const Element& e = elements[i];
      const int number = ++next[e.kind];
      rc = kCalls[e.kind].setVertices(m, number, e.vertices.data());
      if (rc == TARNVELT_STATUS_OK) rc = kCalls[e.kind].setTag(m, number, e.tag);
    }
    if (rc == TARNVELT_STATUS_OK) rc = tarnvelt_mesh_write_mesh(m, path.c_str());
    return rc == TARNVELT_STATUS_OK ? 0 : StatusOf(rc);
  } catch (const std::bad_alloc&) {
    return QOR_E_OUTOFMEMORY;
  } catch (...) {
    return QOR_E_FAIL;
  }
}
