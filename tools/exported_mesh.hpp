#pragma once
// A mesh the library exported (QORIMshMesh), read through its vertex and element containers
// alone, as any client reads it, into tools/volume_mesh_report.hpp's arrays; and the three
// quality lines the job runner and the end-to-end benchmark print for it.
#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "host/gamma/vertex_numbers.h"
#include "host/mesh/container_walk.h"
#include "host/mesh/mesh_interface.h"
#include "tools/volume_mesh_report.hpp"

namespace kyt::tools {

struct ExportedMeshCounts {
  long vertices = 0;
  long elements = 0;
  long triangles = 0;
  long others = 0;   // neither a triangle nor a tetrahedron
  bool known = true;  // every element names vertices of the vertex container
};

// The walk under ReadExportedMesh, for readers that keep no tetrahedron array: the points
// and the boundary go to `arrays`, and each tetrahedron read is handed, in container order,
// to onTetrahedron(element index, its four 0-based points) and stored nowhere.
template <class OnTetrahedron>
bool WalkExportedMesh(const QORMshVerticesContainer& vertices, const QORMshElementsContainer& elements,
                      VolumeMeshArrays& arrays, ExportedMeshCounts& counts, OnTetrahedron&& onTetrahedron) {
  arrays.points.reserve(static_cast<std::size_t>(std::clamp(vertices.Size(), 0, 1 << 26)));
  host_gamma::VertexNumbers numbers;  // vertex index -> 1-based point (an index met twice: its last)
  bool ok = numbers.Read(vertices, [&](QORMshVertexIndex, const QORMshVertex& v) {
    arrays.points.push_back({v.coordinates[0], v.coordinates[1], v.coordinates[2]});
  });
  // The first n vertices of an element, as 0-based points; false for an unknown one.
  auto corners = [&](const QORMshElement& e, int n, int* out) {
    for (int i = 0; i < n; ++i) {
      const int number = numbers.Of(e.vertices[i]);
      if (number == 0) return counts.known = false;
      out[i] = number - 1;
    }
    return true;
  };
  ok = ok && QORMshWalkContainer(elements, [&](QORMshElementIndex index, const QORMshElement& e) {
    constexpr std::int32_t kTriangle = 3, kTriangle6 = 4, kTetrahedron = 7, kTetrahedron10 = 8;
    if (e.type == kTriangle || e.type == kTriangle6) {
      ++counts.triangles;
      std::array<int, 3> t{};
      if (corners(e, 3, t.data())) arrays.boundary.push_back(t);
    } else if (e.type == kTetrahedron || e.type == kTetrahedron10) {
      std::array<int, 4> t{};
      if (corners(e, 4, t.data())) onTetrahedron(index.Value(), t);
    } else {
      ++counts.others;
    }
  });
  counts.vertices = vertices.Size();
  counts.elements = elements.Size();
  return ok;
}

// The mesh's vertices, its tetrahedra and, as the boundary, its triangles (each as the
// export orients it). False when it has no container to read them from, or one that breaks
// the container protocol; `counts.known` false when an element names a vertex the vertex
// container does not hold (that element is left out).
// With `tetraIndices`, the element index of each tetrahedron read, in the order of
// arrays.tetrahedra.
inline bool ReadExportedMesh(const QORMshVerticesContainer& vertices, const QORMshElementsContainer& elements,
                             VolumeMeshArrays& arrays, ExportedMeshCounts& counts,
                             std::vector<std::int32_t>* tetraIndices = nullptr) {
  // Sized once from the announced size (a mesh of a million tetrahedra would otherwise pass
  // through twice the room); a size beyond any mesh is not trusted for it.
  const std::size_t room = static_cast<std::size_t>(std::clamp(elements.Size(), 0, 1 << 26));
  arrays.tetrahedra.reserve(room);
  if (tetraIndices != nullptr) tetraIndices->reserve(room);
  return WalkExportedMesh(vertices, elements, arrays, counts, [&](std::int32_t index, const std::array<int, 4>& t) {
    arrays.tetrahedra.push_back(t);
    if (tetraIndices != nullptr) tetraIndices->push_back(index);
  });
}

// The same through containers of `mesh` built for this read.
inline bool ReadExportedMesh(const QORIMshMesh& mesh, VolumeMeshArrays& arrays, ExportedMeshCounts& counts,
                             std::vector<std::int32_t>* tetraIndices = nullptr) {
  struct Releaser {
    void operator()(const QORMshBase* object) const {
      if (object != nullptr) object->Release();
    }
  };
  const std::unique_ptr<QORMshVerticesContainer, Releaser> vertices(mesh.NewVerticesContainer());
  const std::unique_ptr<QORMshElementsContainer, Releaser> elements(mesh.NewElementsContainer());
  if (vertices == nullptr || elements == nullptr) return false;
  return ReadExportedMesh(*vertices, *elements, arrays, counts, tetraIndices);
}

// "q min/avg/max = ...", the "quality h ..." bins and "min_dihedral_deg=... max_dihedral_deg=...".
inline std::vector<std::string> QualitySummaryLines(const VolumeMeshQuality& q) {
  char line[160];
  std::vector<std::string> out;
  std::snprintf(line, sizeof line, "q min/avg/max = %.6f / %.6f / %.6f (%d tetrahedra)", q.min, q.mean, q.max, q.count);
  out.emplace_back(line);
  out.push_back(q.Lines()[1]);
  std::snprintf(line, sizeof line, "min_dihedral_deg=%.6g max_dihedral_deg=%.6g", q.minDihedral, q.maxDihedral);
  out.emplace_back(line);
  return out;
}

}  // namespace kyt::tools
