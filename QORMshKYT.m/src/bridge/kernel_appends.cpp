#include "bridge/kernel_appends.hpp"

#include <new>

#include "foundation/kernel/single_kernel.hpp"
#include "foundation/mesh/mesh_access.hpp"
#include "foundation/mesh/mesh_constants.hpp"
#include "foundation/storage/mesh_storage.hpp"

namespace kyt::kernel {

int AppendKernelVertex(Kernel& k, int kind, const double xyz[3]) {
  const int v = KernelMesh::AppendVertex(k, kind);
  if (v == 0) throw std::bad_alloc();
  MeshStore& m = k.mesh;
  for (int a = 0; a < 3; ++a) VertexPoint(m, v)[a] = xyz[a];
  VertexFlags(m, v) |= kVertexUntouched;
  return v;
}

int AppendKernelEdge(Kernel& k, int a, int b) {
  const int e = KernelMesh::AppendEdge(k);
  if (e == 0) throw std::bad_alloc();
  int* ends = EdgeVertices(k.mesh, e);
  ends[0] = a;
  ends[1] = b;
  return e;
}

int AppendKernelTriangle(Kernel& k, int a, int b, int c) {
  const int t = KernelMesh::AppendTriangle(k);
  if (t == 0) throw std::bad_alloc();
  int* corners = TriangleVertices(k.mesh, t);
  corners[0] = a;
  corners[1] = b;
  corners[2] = c;
  return t;
}

}  // namespace kyt::kernel
