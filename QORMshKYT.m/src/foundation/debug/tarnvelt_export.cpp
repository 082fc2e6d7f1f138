/*
 * Fills an in-memory tarnvelt mesh and writes it to a file, with each library status going through
 * one check that turns failures into exceptions. Calls that depend on the element kind are routed
 * through a table of function pointers, so callers need only one set of methods. The constructor
 * prepares the context and mesh, then counts are set before vertices or elements, and Write comes
 * last.
 */
#include "foundation/debug/tarnvelt_export.hpp"

#include <new>

#include "foundation/errors/exceptions.hpp"
#include "foundation/kernel/single_kernel.hpp"
#include "foundation/mesh/mesh_access.hpp"
#include "foundation/storage/mesh_storage.hpp"

namespace kyt::kernel {

namespace {

using CountSetter = int (*)(tarnvelt_mesh_t*, int);
using TagSetter = int (*)(tarnvelt_mesh_t*, int, int);

// The three library setters of one element kind: its count, the vertices of one element, and the
// tag of one element.
struct KindSetters {
  CountSetter count;
  int (*vertices)(tarnvelt_mesh_t*, int, const int*);
  TagSetter tag;
};

// The array parameters of the setters have fixed bounds (const int[2] ...); they all
// decay to const int*, so one table serves every kind.
const KindSetters kSetters[] = {
    {tarnvelt_mesh_set_edge_count, tarnvelt_mesh_set_edge_vertices, tarnvelt_mesh_set_edge_tag},
    {tarnvelt_mesh_set_triangle_count, tarnvelt_mesh_set_triangle_vertices, tarnvelt_mesh_set_triangle_tag},
    {tarnvelt_mesh_set_tetrahedron_count, tarnvelt_mesh_set_tetrahedron_vertices, tarnvelt_mesh_set_tetrahedron_tag},
    {tarnvelt_mesh_set_pyramid_count, tarnvelt_mesh_set_pyramid_vertices, tarnvelt_mesh_set_pyramid_tag},
    {tarnvelt_mesh_set_prism_count, tarnvelt_mesh_set_prism_vertices, tarnvelt_mesh_set_prism_tag},
    {tarnvelt_mesh_set_hexahedron_count, tarnvelt_mesh_set_hexahedron_vertices, tarnvelt_mesh_set_hexahedron_tag},
};

// The enum value is the table index, so the rows must stay in the order of ExportKind: Pyramid is
// 3 and selects the fourth row.
const KindSetters& SettersOf(ExportKind kind) { return kSetters[static_cast<int>(kind)]; }

}  // namespace

void CheckTarnveltStatus(int status) { CheckLegacyError(status); }

TarnveltExport::TarnveltExport() {
  context_.reset(tarnvelt_context_new());
  if (!context_) throw std::bad_alloc();
  // The mesh is created from the context, so the context comes first. Members are destroyed in
  // reverse order, which releases the mesh before its context.
  mesh_.reset(tarnvelt_mesh_new_in_memory(context_.get()));
  if (!mesh_) throw std::bad_alloc();
}

void TarnveltExport::SetVertices(const Kernel& k, bool normalise) {
  const MeshStore& m = k.mesh;
  CheckTarnveltStatus(tarnvelt_mesh_set_vertex_count(mesh_.get(), m.vertexCount));
  for (int v = 1; v <= m.vertexCount; ++v) {
    const double* c = VertexPoint(m, v);
    // A local copy, so that normalising rewrites these three values and not the stored
    // coordinates.
    double xyz[3] = {c[0], c[1], c[2]};
    if (normalise) KernelMesh::VertexCallerPoint(k, v, xyz);
    CheckTarnveltStatus(tarnvelt_mesh_set_vertex_coordinates(mesh_.get(), v, xyz));
  }
}

void TarnveltExport::SetCount(ExportKind kind, int count) {
  CheckTarnveltStatus(SettersOf(kind).count(mesh_.get(), count));
}

void TarnveltExport::SetElement(ExportKind kind, int index, const int* vertices, int tag) {
  SetElementVertices(kind, index, vertices);
  CheckTarnveltStatus(SettersOf(kind).tag(mesh_.get(), index, tag));
}

void TarnveltExport::SetElementVertices(ExportKind kind, int index, const int* vertices) {
  CheckTarnveltStatus(SettersOf(kind).vertices(mesh_.get(), index, vertices));
}

void TarnveltExport::Write(const char* fileName) {
  CheckTarnveltStatus(tarnvelt_mesh_write_mesh(mesh_.get(), fileName));
}

}  // namespace kyt::kernel
