// Placeholder until the front insertion lands: a triangle counts as inserted when it is
// already a face of the mesh.
#include "surface/insertion/plain/triangle_generalised_insertion.hpp"

#include "kernel/operations/location/tetra_lookups.hpp"

namespace kyt::surface {

int EdgeTrianglePiercePoint(kernel::Kernel&, const int*, const int*, double*, double) { return 1; }

void LogTextDoubleTextDouble(kernel::Kernel&, int, const char*, double, const char*, double) {}

bool Insertion::InsertTriangleGeneralised(kernel::Kernel& k, const int* tri, const RecoveryParams* params,
                                          Context&) {
  if (tri == nullptr || params == nullptr) return false;
  int tet = 0;
  return kernel::KernelMesh::FindTetraWithVertices(k, tri[0], tri[1], tri[2], 0, &tet) == 0 && tet != 0;
}

int Insertion::DropRecoveredTriangle(kernel::Kernel&, EntitySet&, int) { return 0; }

}  // namespace kyt::surface
