#pragma once
// Small meshes for the connectivity tests: a kernel that records its log lines, vertices
// at given points, and the cube split into five tetrahedra.
#include <memory>
#include <string>
#include <vector>

#include "foundation/mesh/mesh_access.hpp"
#include "foundation/kernel/single_kernel.hpp"
#include "foundation/storage/mesh_storage.hpp"
#include "host/mesh/message.h"
#include "support/mesh_fixtures.hpp"

namespace kyt::kernel::testing {

// A kernel whose log lines are collected (the text after the "pid - ... : " prefix).
struct LoggedKernel {
  std::unique_ptr<Kernel> kernel = std::make_unique<Kernel>();
  std::vector<std::string> lines;

  LoggedKernel() {
    kernel->params.debug.Set(false);
    kernel->params.debugDeep.Set(false);
    kernel->params.messageUserData = this;
    kernel->params.messageCallback = [](const QORMshMessage* message, void* self) {
      const std::string& text = message->GetDescription();
      const std::size_t colon = text.find(" : ");
      static_cast<LoggedKernel*>(self)->lines.push_back(colon == std::string::npos ? text : text.substr(colon + 3));
      return QORMshStatus{};
    };
  }
  Kernel& operator*() { return *kernel; }
  bool Logged(const std::string& line) const {
    for (const std::string& l : lines) {
      if (l == line) return true;
    }
    return false;
  }
};

inline int AddVertex(Kernel& k, double x, double y, double z, int kind = kKindSurface) {
  const int v = KernelMesh::AppendVertex(k, kind);
  double* p = VertexPoint(k.mesh, v);
  p[0] = x;
  p[1] = y;
  p[2] = z;
  for (int a = 0; a < 3; ++a) {
    const double c = a == 0 ? x : a == 1 ? y : z;
    if (v == 1 || c < k.mesh.boxMin[a]) k.mesh.boxMin[a] = c;
    if (v == 1 || c > k.mesh.boxMax[a]) k.mesh.boxMax[a] = c;
  }
  return v;
}

// Stores an edge or a triangle without registering it anywhere (as an import does).
inline int RawEdge(Kernel& k, int a, int b, std::uint8_t flags = 0) { return test::AddEdge(k, a, b, flags); }
inline int RawTriangle(Kernel& k, int a, int b, int c, std::uint8_t flags = 0) {
  return test::AddTriangle(k, a, b, c, flags);
}
inline int AddTetra(Kernel& k, int a, int b, int c, int d) {
  const int t = KernelMesh::NewTetra(k);
  int* tv = TetraVertices(k.mesh, t);
  tv[0] = a;
  tv[1] = b;
  tv[2] = c;
  tv[3] = d;
  return t;
}

// The unit cube's eight corners (vertices 1..8, of `kind`) in five positive tetrahedra:
// four corner tetrahedra (1..4) around the central one (5), which shares a face with each.
inline void BuildFiveTetraCube(Kernel& k, int kind = kKindSurface) {
  const double p[8][3] = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}, {0, 0, 1}, {1, 0, 1}, {1, 1, 1}, {0, 1, 1}};
  for (const auto& q : p) AddVertex(k, q[0], q[1], q[2], kind);
  AddTetra(k, 1, 2, 4, 5);
  AddTetra(k, 2, 3, 4, 7);
  AddTetra(k, 2, 5, 6, 7);
  AddTetra(k, 4, 5, 7, 8);
  AddTetra(k, 2, 4, 5, 7);
}

}  // namespace kyt::kernel::testing
