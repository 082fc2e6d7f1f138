#pragma once
// Shared by the debug-file tests: a private temporary folder per test and a small kernel
// that has something for every tag mode of the mesh file to read.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>

#include "foundation/containers/allocator.hpp"
#include "foundation/kernel/single_kernel.hpp"
#include "foundation/storage/mesh_storage.hpp"
#include "host/tarnvelt/gamma_reader.h"
#include "support/mesh_fixtures.hpp"
#include "support/per_test_folder.hpp"

namespace kyt::kernel::testing {

// A folder of its own for each test (ctest runs tests in parallel), removed afterwards.
class DebugFileTest : public test::PerTestFolder {
 protected:
  DebugFileTest() : PerTestFolder("debug") {}
  bool Exists(const std::string& file) const { return std::filesystem::exists(dir_ / file); }
  std::string Contents(const std::string& file) const {
    std::ifstream in(dir_ / file, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
  }
};

using test::AddEdge;
using test::AddTriangle;

// The unit cube: corners 1..8 (id = x + 2y + 4z + 1, kind 3) in five positive tetrahedra
// (1 central: corners 0 3 5 6; then the corners 1, 2, 4 and 7 cut off), a deleted vertex
// 9 at (7, 8, 9) and a deleted tetrahedron slot 6.
inline void BuildCube(Kernel& k) {
  for (int i = 0; i < 8; ++i) test::AddVertex(k, i & 1, (i >> 1) & 1, (i >> 2) & 1, kKindSurface);
  test::AddTetra(k, 1, 4, 6, 7);
  test::AddTetra(k, 2, 1, 4, 6);
  test::AddTetra(k, 3, 1, 4, 7);
  test::AddTetra(k, 5, 1, 6, 7);
  test::AddTetra(k, 8, 4, 6, 7);
  const int gone = test::AddVertex(k, 7, 8, 9, kKindVolume);
  k.mesh.vertexFlags[gone - 1] |= kVertexDeleted;
  ++k.mesh.deletedVertexCount;
  KernelMesh::NewTetra(k);  // left free: first vertex 0
  ++k.mesh.deletedTetraCount;
}

// BuildCube plus surface entities, topology, tags, marks and labels:
//   edges      e1 (1,2) topo edge 1; e2 (2,4) implicit, no topo edge; e3 (1,4) implicit,
//              topo edge 2; e4 (3,4) no topo edge; e5 deleted
//   triangles  t1 (1,2,4) topo face 1; t2 (1,3,4) none; t3 deleted; t4 (2,4,8) topo face
//              2, extracted from the CAD mesh, its flag bit set
//   records    topo edge 1 ref 2, not to keep; topo edge 2 to keep; face 1 ref 1 to keep;
//              face 2 ref 4, not to keep; domain 1 infinite, domain 2 ref 3 to keep
//   tags       imported-tag values 101, 202, 303, 404
//   tetra      domain labels 2, 2, 1, 99 (no such domain), 0; TETRA domain mode
//   size lock  vertices 1, 2, 4, 6 (so e1, t1 and tetrahedron 2 are untouched)
//   marks      edge int 10e, edge byte e + 1, aux 50 + e; triangle int 20t, byte 3t,
//              aux 60 + t; tetra int 7t, byte stamp 100 + t, byte mark 200 + t
inline std::unique_ptr<Kernel> TaggedCube() {
  auto owner = test::NewKernel();
  Kernel& k = *owner;
  BuildCube(k);
  MeshStore& m = k.mesh;

  AddEdge(k, 1, 2);
  AddEdge(k, 2, 4);
  AddEdge(k, 1, 4);
  AddEdge(k, 3, 4);
  AddEdge(k, 5, 6);
  m.edgeFlags[1] |= kEdgeImplicit;
  m.edgeFlags[2] |= kEdgeImplicit;
  m.edgeFlags[4] |= kEdgeDeleted;
  ++m.deletedEdgeCount;

  AddTriangle(k, 1, 2, 4);
  AddTriangle(k, 1, 3, 4);
  AddTriangle(k, 5, 6, 8);
  AddTriangle(k, 2, 4, 8);
  m.triangleFlags[2] |= kTriangleDeleted;
  ++m.deletedTriangleCount;
  m.triangleFlags[3] |= kTriangleFromCad;
  KernelMesh::SetTriangleFlagBit(k, 4, true);

  k.importedTags = {{11, 101}, {12, 202}, {13, 303}, {14, 404}};
  const int te1 = TopoModel::NewTopoEdgeWithRef(k, nullptr, nullptr, 2);
  const int te2 = TopoModel::NewTopoEdge(k, nullptr, nullptr);
  TopoModel::Edge(k, te1)->toKeep = false;
  const int f1 = TopoModel::NewTopoFaceWithRef(k, nullptr, nullptr, 1);
  const int f2 = TopoModel::NewTopoFaceWithRef(k, nullptr, nullptr, 4);
  TopoModel::Face(k, f2)->toKeep = false;
  const int d1 = TopoModel::NewTopoDomain(k, nullptr, nullptr, false, false, false);
  TopoModel::Domain(k, d1)->flags[kDomainInfinite] = 1;
  const int d2 = TopoModel::NewTopoDomainWithRef(k, nullptr, nullptr, 3, true, false);
  KernelMesh::SetEdgeTopoEdge(k, 1, te1);
  KernelMesh::SetEdgeTopoEdge(k, 3, te2);
  KernelMesh::SetTriangleTopoFace(k, 1, f1);
  KernelMesh::SetTriangleTopoFace(k, 4, f2);

  m.tetraDomains = Allocator::AllocZeroed<int>(m.tetraCapacity);
  const int labels[5] = {d2, d2, d1, 99, 0};
  for (int t = 0; t < 5; ++t) m.tetraDomains[t] = labels[t];
  m.domainMode = kDomainModeTetra;

  for (const int v : {1, 2, 4, 6}) m.vertexFlags[v - 1] |= kVertexSizeLocked;

  KernelMesh::RequestEdgeMarks(k);
  KernelMesh::RequestEdgeByteMarks(k);
  KernelMesh::RequestFaceMarks(k);
  KernelMesh::RequestFaceByteMarks(k);
  KernelMesh::RequestTetraMarks(k);
  KernelMesh::RequestTetraByteStamps(k);
  KernelMesh::RequestTetraByteMarks(k);
  for (int e = 1; e <= m.edgeCount; ++e) {
    m.edgeMarks[e] = 10 * e;
    m.edgeByteMarks[e] = static_cast<std::uint8_t>(e + 1);
    KernelMesh::SetEdgeAuxLabel(k, e, 50 + e);
  }
  for (int t = 1; t <= m.triangleCount; ++t) {
    m.triangleMarks[t] = 20 * t;
    m.triangleByteMarks[t] = static_cast<std::uint8_t>(3 * t);
    KernelMesh::SetTriangleAuxLabel(k, t, 60 + t);
  }
  for (int t = 1; t <= m.tetraCount; ++t) {
    m.tetraMarks[t] = 7 * t;
    m.tetraByteStamps[t] = static_cast<std::uint8_t>(100 + t);
    m.tetraByteMarks[t] = static_cast<std::uint8_t>(200 + t);
  }
  return owner;
}

// The vertex ids of kernel entity `id` of `width` ids per entity in `array`.
inline std::vector<int> Ids(const int* array, int width, int id) {
  return std::vector<int>(array + width * (id - 1), array + width * id);
}

}  // namespace kyt::kernel::testing
