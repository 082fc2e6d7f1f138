#pragma once
// Kernels for the topology tests: messages captured, debug off (so that sending needs no
// log file), and a triangulated cube surface.
#include <memory>

#include "foundation/mesh/mesh_access.hpp"
#include "foundation/kernel/single_kernel.hpp"
#include "foundation/storage/mesh_storage.hpp"
#include "support/mesh_fixtures.hpp"
#include "support/message_capture.hpp"

namespace kyt::kernel::testing {

struct CapturedKernel {
  std::unique_ptr<Kernel> kernel = test::NewKernel();
  test::MessageCapture capture;
  CapturedKernel() {
    kernel->params.debug.Set(false);
    kernel->params.debugDeep.Set(false);
    capture.Attach(*kernel);
  }
  Kernel& operator*() { return *kernel; }
  Kernel* operator->() { return kernel.get(); }
};

// The unit cube's surface: corners 1..8 (id = x + 2y + 4z + 1, kind 3) and two triangles
// per side, each split along one diagonal, outward oriented. Every triangle gets topo
// face `face` (0: none). Edges are made by the hash build; no lists are built.
inline void BuildCubeSurface(Kernel& k, int face) {
  for (int v = 0; v < 8; ++v) test::AddVertex(k, v & 1, (v >> 1) & 1, (v >> 2) & 1, kKindSurface);
  // Sides as corner quadruples in boundary order, outward.
  const int sides[6][4] = {{1, 3, 4, 2}, {5, 6, 8, 7}, {1, 2, 6, 5}, {3, 7, 8, 4}, {1, 5, 7, 3}, {2, 4, 8, 6}};
  for (const auto& s : sides) {
    const int tris[2][3] = {{s[0], s[1], s[2]}, {s[0], s[2], s[3]}};
    for (const auto& tv : tris) {
      const int t = KernelMesh::AppendTriangle(k);
      for (int i = 0; i < 3; ++i) TriangleVertices(k.mesh, t)[i] = tv[i];
      KernelMesh::SetTriangleTopoFace(k, t, face);
    }
  }
}

// The regular octahedron's surface: vertices 1 +x, 2 -x, 3 +y, 4 -y, 5 +z, 6 -z (kind 3),
// eight outward triangles, the four around +z first. Neighbouring normals are 70.5
// degrees apart. Triangles 1..4 get topo face `upper`, 5..8 face `lower`.
inline void BuildOctahedronSurface(Kernel& k, int upper, int lower) {
  const double p[6][3] = {{1, 0, 0}, {-1, 0, 0}, {0, 1, 0}, {0, -1, 0}, {0, 0, 1}, {0, 0, -1}};
  for (const auto& q : p) test::AddVertex(k, q[0], q[1], q[2], kKindSurface);
  const int tris[8][3] = {{1, 3, 5}, {3, 2, 5}, {2, 4, 5}, {4, 1, 5}, {3, 1, 6}, {2, 3, 6}, {4, 2, 6}, {1, 4, 6}};
  for (int i = 0; i < 8; ++i) {
    const int t = KernelMesh::AppendTriangle(k);
    for (int j = 0; j < 3; ++j) TriangleVertices(k.mesh, t)[j] = tris[i][j];
    KernelMesh::SetTriangleTopoFace(k, t, i < 4 ? upper : lower);
  }
}

}  // namespace kyt::kernel::testing
