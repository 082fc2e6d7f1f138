// The CAD step's last operation: the computed surface mesh copied into the kernel with its
// associativity to the topological records.
#include <algorithm>
#include <new>
#include <string>
#include <vector>

#include "cad/surface_meshing.hpp"
#include "foundation/errors/exceptions.hpp"
#include "foundation/diagnostics/log.hpp"
#include "foundation/kernel/single_kernel.hpp"
#include "foundation/kernel/user_params.hpp"
#include "foundation/mesh/mesh_access.hpp"
#include "foundation/storage/mesh_storage.hpp"
#include "foundation/kernel/topo_model.hpp"

namespace kyt::cad {

using kernel::CheckLegacyError;
using kernel::Kernel;
using kernel::TopoIdMap;
using kernel::TopoModel;
namespace KernelMesh = kernel::KernelMesh;

namespace {

// A failed read raises through CheckLegacyError. A negative count becomes 0, because callers pass
// the result to vector sizes, where a negative number would turn into a huge unsigned one.
int Count(int (*getter)(const tarnvelt_mesh_t*, int*), const tarnvelt_mesh_t* mesh) {
  int n = 0;
  CheckLegacyError(getter(mesh, &n));
  return std::max(n, 0);
}

// The elements of one kind of a computed mesh, their vertex numbers already turned into
// the kernel vertices that the vertices of the mesh will get (numbered from `base` + 1).
// A number outside 1 .. `vertexCount` is no mesh that can be extracted.
struct ElementRead {
  // One flat array with `width` consecutive entries per element: for triangles, element 2 occupies
  // entries 3 to 5. `tags` runs parallel to it with one entry per element, so its size is the
  // element count.
  std::vector<int> vertices;
  std::vector<int> tags;
};

// Works on any element kind through the three getters passed in. It touches no kernel, so a throw
// here only discards the local arrays.
ElementRead ReadElements(const tarnvelt_mesh_t* m, int width, int (*count)(const tarnvelt_mesh_t*, int*),
                         int (*ids)(const tarnvelt_mesh_t*, int, int*),
                         int (*tag)(const tarnvelt_mesh_t*, int, int*), int vertexCount, int base) {
  ElementRead read;
  const int n = Count(count, m);
  read.vertices.resize(static_cast<std::size_t>(width) * n);
  read.tags.resize(n);
  for (int i = 1; i <= n; ++i) {
    // The library numbers elements from 1 and the array starts at 0, hence i - 1. With no elements
    // the loop body is not entered, so the empty array is not indexed.
    int* v = &read.vertices[static_cast<std::size_t>(width) * (i - 1)];
    CheckLegacyError(ids(m, i, v));
    CheckLegacyError(tag(m, i, &read.tags[i - 1]));
    for (int j = 0; j < width; ++j) {
      // The range test must come before the shift, since it applies to the mesh's own numbering.
      // With 50 vertices and a base of 100, number 7 passes and becomes 107, while 0 or 51 is
      // refused.
      if (v[j] < 1 || v[j] > vertexCount) throw CadException("Failed to extract surface mesh");
      v[j] += base;
    }
  }
  return read;
}

// The topological record of a non-zero tag: the one whose original id it is, else a new
// empty record entered in the map for the tag's later entities, with one warning.
int RecordOfTag(Kernel& k, TopoIdMap& map, int tag, int (*newEmpty)(Kernel&), const char* warning) {
  // Entering the new record in the map is what keeps the warning to one per tag: the next entity
  // with the same tag takes the early return.
  const auto found = map.find(tag);
  if (found != map.end()) return found->second;
  const int record = newEmpty(k);
  map.emplace(tag, record);
  kernel::Message(k, 1, warning);
  return record;
}

void LogCount(Kernel& k, std::size_t count, const char* what) {
  kernel::LogLine(k, 1, "Extracting ", static_cast<unsigned>(count), what);
}

}  // namespace

void SurfaceMeshing::ExtractSurfaceMesh(SurfaceMesherState& state, Kernel& k, Kernel& running) {
  kernel::LogLine(running, 1, "Extracting surface mesh ...");
  // A state without a session yields a null mesh instead of a library call, so both cases end in
  // the same exception.
  kernel::TarnveltMeshPtr mesh(state.session ? tarnvelt_brimsol_get_mesh(state.session.get()) : nullptr);
  if (!mesh) throw CadException("Failed to extract surface mesh");
  const tarnvelt_mesh_t* m = mesh.get();

  // The dump is written before the appending, so a mesh that AppendSurfaceMesh then refuses is
  // already on disk. The debug settings come from `k`, while the log lines go to `running`.
  if (k.params.IsDebug()) {
    const std::string name = k.params.GetDebugPrefix() + "_tmp.meshb";
    kernel::LogLine(running, 1, "Exporting surface mesh : ", name);
    CheckLegacyError(tarnvelt_mesh_write_mesh(m, name.c_str()));
  }

  AppendSurfaceMesh(running, m, state.incompleteFaces);
  kernel::LogLine(running, 1, "Surface mesh has been successfully extracted !");
}

void SurfaceMeshing::AppendSurfaceMesh(Kernel& running, const tarnvelt_mesh_t* m,
                                       const std::vector<int>& incompleteFaces) {
  // Read and checked whole before anything is appended, so that a malformed mesh leaves
  // the kernel as it was.
  const int vertexCount = Count(tarnvelt_mesh_get_vertex_count, m);
  // Three coordinates per vertex; the cast widens the count before the multiplication.
  std::vector<double> xyz(3 * static_cast<std::size_t>(vertexCount));
  std::vector<int> vertexTags(vertexCount);
  for (int i = 1; i <= vertexCount; ++i) {
    CheckLegacyError(tarnvelt_mesh_get_vertex_coordinates(m, i, &xyz[3 * (i - 1)]));
    CheckLegacyError(tarnvelt_mesh_get_vertex_tag(m, i, &vertexTags[i - 1]));
  }
  // Must be read before the first vertex is appended, as the element vertex numbers are shifted by
  // it. The vertex loop below has to append in mesh order for those numbers to hit the right
  // vertices.
  const int base = running.mesh.vertexCount;
  const ElementRead edges = ReadElements(m, 2, tarnvelt_mesh_get_edge_count, tarnvelt_mesh_get_edge_vertices,
                                         tarnvelt_mesh_get_edge_tag, vertexCount, base);
  const ElementRead triangles =
      ReadElements(m, 3, tarnvelt_mesh_get_triangle_count, tarnvelt_mesh_get_triangle_vertices,
                   tarnvelt_mesh_get_triangle_tag, vertexCount, base);
  CheckLegacyError(KernelMesh::ReserveVertices(running, vertexCount));
  // The tag array gives the element count; the vertex array is two or three times as long.
  CheckLegacyError(KernelMesh::ReserveEdges(running, static_cast<int>(edges.tags.size())));
  CheckLegacyError(KernelMesh::ReserveFaces(running, static_cast<int>(triangles.tags.size())));

  // Separate maps keep equal tag numbers of different kinds apart: vertex tag 4 and face tag 4
  // lead to different records.
  TopoIdMap vertexMap, edgeMap, faceMap;
  TopoModel::MapTopoVertexIds(running, vertexMap);
  TopoModel::MapTopoEdgeIds(running, edgeMap);
  TopoModel::MapTopoFaceIds(running, faceMap);

  LogCount(running, vertexTags.size(), " vertices from surface mesh");
  for (int i = 0; i < vertexCount; ++i) {
    // The storage answers 0 when it has no vertex to give; real numbers start at 1.
    const int v = KernelMesh::AppendVertex(running, kernel::kKindSurface);
    if (v == 0) throw std::bad_alloc();
    std::copy_n(&xyz[3 * static_cast<std::size_t>(i)], 3, VertexPoint(running.mesh, v));
    VertexFlags(running.mesh, v) |= kernel::kVertexUntouched;
    // Tag 0 means that the vertex belongs to no topological record, so it stays unassociated and
    // causes no warning.
    if (const int tag = vertexTags[i]; tag != 0) {
      KernelMesh::SetVertexTopoVertex(running, v, RecordOfTag(running, vertexMap, tag, &TopoModel::NewEmptyTopoVertex,
                                                              "Cannot propagate associativity at TopoVertex"));
    }
  }
  LogCount(running, edges.tags.size(), " edges from surface mesh");
  for (std::size_t i = 0; i < edges.tags.size(); ++i) {
    const int e = KernelMesh::AppendEdge(running);
    if (e == 0) throw std::bad_alloc();
    // These numbers already include the base and are copied as they are.
    std::copy_n(&edges.vertices[2 * i], 2, EdgeVertices(running.mesh, e));
    if (const int tag = edges.tags[i]; tag != 0) {
      KernelMesh::SetEdgeTopoEdge(running, e, RecordOfTag(running, edgeMap, tag, &TopoModel::NewEmptyTopoEdge,
                                                          "Cannot propagate associativity at TopoEdge"));
    }
  }
  LogCount(running, triangles.tags.size(), " triangles from surface mesh");
  for (std::size_t i = 0; i < triangles.tags.size(); ++i) {
    const int t = KernelMesh::AppendTriangle(running);
    if (t == 0) throw std::bad_alloc();
    std::copy_n(&triangles.vertices[3 * i], 3, TriangleVertices(running.mesh, t));
    TriangleFlags(running.mesh, t) |= kernel::kTriangleFromCad;
    if (const int tag = triangles.tags[i]; tag != 0) {
      KernelMesh::SetTriangleTopoFace(running, t, RecordOfTag(running, faceMap, tag, &TopoModel::NewEmptyTopoFace,
                                                              "Cannot propagate associativity at TopoFace"));
    }
  }

  // Leaving here avoids a log line that reports zero incomplete faces.
  if (incompleteFaces.empty()) return;
  for (const int tag : incompleteFaces) {
    const auto found = faceMap.find(tag);
    // A lookup without insertion: a face tag with neither an earlier record nor a triangle in this
    // mesh is skipped. Records created in the triangle loop are found too, because they were
    // entered in the same map.
    if (found != faceMap.end()) TopoModel::Face(running, found->second)->flags[kernel::kFaceIncomplete] = 1;
  }
  // The number is the length of the report list, so a tag reported twice counts twice, and a tag
  // missing from the map counts as well.
  kernel::LogLine(running, 1, static_cast<unsigned>(incompleteFaces.size()), " number of incomplete faces");
}

}  // namespace kyt::cad
