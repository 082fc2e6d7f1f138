/*
 * Appends vertices with a given position and an averaged metric, and measures the pyramid over
 * four mesh vertices; the surface quad stage creates and tests its apexes with the two.
 */
#include "volume/conformity/conformity_vertices.hpp"

#include <new>

#include "foundation/errors/exceptions.hpp"
#include "foundation/kernel/single_kernel.hpp"
#include "foundation/mesh/mesh_access.hpp"
#include "foundation/storage/mesh_storage.hpp"
#include "kernel/operations/remeshing/remesher_geometry.hpp"
#include "volume/complexes/pyramid_measures.hpp"

namespace kyt::volume {

int AppendPlacedVertex(kernel::Kernel& k, int kind, const double* x, const int* ids, int n) {
  const int v = kernel::KernelMesh::AppendVertex(k, kind);
  if (v == 0) throw std::bad_alloc();
  // The address is taken only after the append, which may have to grow the store.
  double* c = VertexPoint(k.mesh, v);
  for (int j = 0; j < 3; ++j) c[j] = x[j];
  // Without metrics, ids and n are not read.
  if (k.mesh.metric != nullptr) kernel::CheckLegacyError(k, kernel::AverageMetric(k, v, ids, n));
  return v;
}

double QuadPyramidQuality(const kernel::Kernel& k, const int* quad, const double* x) {
  return PyramidQuality(VertexPoint(k.mesh, quad[0]), VertexPoint(k.mesh, quad[1]), VertexPoint(k.mesh, quad[2]),
                        VertexPoint(k.mesh, quad[3]), x);
}

}  // namespace kyt::volume
