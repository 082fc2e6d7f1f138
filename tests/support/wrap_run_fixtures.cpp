/*
 * Assembles a wrap run in a fixed order: grid, kernel box, operator arrays, surface, edge and face
 * hashes, then the context and its initial classes. A test sets its own classes on the returned
 * run, after that initialization.
 */
#include "support/wrap_run_fixtures.hpp"

#include <new>
#include <stdexcept>

#include "foundation/connectivity/edge_face_hashes.hpp"
#include "foundation/kernel/single_kernel.hpp"
#include "foundation/mesh/mesh_access.hpp"
#include "kernel/operations/location/tetra_lookups.hpp"
#include "support/operation_fixtures.hpp"
#include "support/region_fixtures.hpp"

namespace kyt::test {

using kernel::Kernel;

void WrapRun::SetClassInside(const Box& box, int c) const {
  for (const int t : TetrahedraInside(*kernel, box)) context->tetraClasses[t] = c;
}

void WrapRun::SetAllClasses(int c) const {
  for (int t = 1; t <= context->tetraClassCount; ++t) context->tetraClasses[t] = c;
}

WrapRun NewWrapRun(int nx, int ny, int nz, kernel::NewWrapMode mode, int domain,
                   const std::function<void(Kernel&)>& shape) {
  WrapRun run;
  run.kernel = NewWrapGrid(nx, ny, nz);
  Kernel& k = *run.kernel;
  const double upper[3] = {static_cast<double>(nx), static_cast<double>(ny), static_cast<double>(nz)};
  for (int a = 0; a < 3; ++a) {
    k.mesh.boxMin[a] = 0.0;
    k.mesh.boxMax[a] = upper[a];
  }
  PrepareOperatorArrays(k);
  if (shape) shape(k);
  // Needed for an empty `shape` or one that adds no surface, which leaves the side arrays
  // unallocated.
  EnsureSideDomains(k.mesh);
  // Built after the shape, so that the hashes are made from a mesh that already has its triangles;
  // a nonzero result is treated as lack of memory.
  if (kernel::KernelMesh::BuildEdgeFaceHashes(k) != 0) throw std::bad_alloc();
  // The context is made on the heap-held kernel, whose address stays the same when the run is
  // returned.
  run.context = std::make_unique<kernel::NewWrap::WrapContext>(k, mode, domain, true, nullptr);
  kernel::NewWrap::InitTetraClasses(*run.context);
  kernel::NewWrap::InitTriangleClasses(*run.context);
  return run;
}

void EnableWrapDebug(Kernel& k, const std::string& folder) {
  k.params.debug.Set(true);
  k.params.debugPrefix.Set(folder + "/wrap");
}

std::pair<int, int> TetrasOfTriangle(Kernel& k, int f) {
  const int* fv = kernel::TriangleVertices(k.mesh, f);
  int first = 0, second = 0;
  if (kernel::KernelMesh::FindTetrasOfTriangle(k, fv[0], fv[1], fv[2], 1, &first, &second) != 0) {
    throw std::runtime_error("TetrasOfTriangle: lookup failed");
  }
  return {first, second};
}

}  // namespace kyt::test
