/*
 * Builds small tetrahedral kernels and lets tests address them by tetrahedron and local face. Both
 * builders end in Finish, which adds the topology records, neighbours, edge hashes and owner lists
 * and then clears the captured messages, so a test sees only what came after the build.
 * TriangleOn, MakeTriangle and HullFacesOn go through FaceOf, which turns a tetrahedron and face
 * into three vertex numbers.
 */
#include "surface/idealization/swap_fixture.hpp"

#include <gtest/gtest.h>

#include "foundation/connectivity/edge_face_hashes.hpp"
#include "foundation/connectivity/entity_creation.hpp"
#include "foundation/connectivity/owner_lists.hpp"
#include "foundation/connectivity/surface_lookups.hpp"
#include "foundation/connectivity/tetra_neighbours.hpp"
#include "foundation/kernel/topo_model.hpp"
#include "foundation/mesh/mesh_access.hpp"
#include "foundation/mesh/mesh_constants.hpp"
#include "support/mesh_fixtures.hpp"

namespace kyt::kernel::testing {

void SwapKernel::BuildFiveTets() {
  test::BuildCubeFiveTets(*k);
  for (int v = 1; v <= k.kernel->mesh.vertexCount; ++v) {
    // Only the kind bits are replaced; the other flag bits of the vertex keep their values.
    VertexFlags(k.kernel->mesh, v) = static_cast<std::uint8_t>((VertexFlags(k.kernel->mesh, v) & ~kVertexKindMask) | kKindSurface);
  }
  Finish();
}

void SwapKernel::BuildLattice(int nx, int ny, int nz, const std::vector<test::Box>& surfaces) {
  test::BuildLatticeBox(*k.kernel, nx, ny, nz);
  for (const test::Box& b : surfaces) test::RegisterBoxFaces(*k.kernel, b);
  Finish();
}

void SwapKernel::Finish() {
  TopoModel::CreateDefaultTopoRecords(*k);
  EXPECT_EQ(KernelMesh::BuildTetraNeighbours(*k), 0);
  EXPECT_EQ(KernelMesh::BuildEdgeFaceHashes(*k), 0);
  TopoModel::SwitchToDomainTetraMode(*k);
  EXPECT_EQ(KernelMesh::BuildVertexEdgeLists(*k), 0);
  EXPECT_EQ(KernelMesh::BuildEdgeTriangleLists(*k), 0);
  k.capture.Clear();
}

int SwapKernel::NewDomain() { return TopoModel::NewTopoDomain(*k.kernel, nullptr, nullptr, true, false, false); }

Triple SwapKernel::FaceOf(int t, int face) const {
  // The table is indexed by face 1 to 4 and holds corner numbers from 1, hence the - 1 into the
  // vertex array.
  const int* v = TetraVertices(k.kernel->mesh, t);
  return {v[kFaceTableB[face][0] - 1], v[kFaceTableB[face][1] - 1], v[kFaceTableB[face][2] - 1]};
}

int SwapKernel::TriangleOn(int t, int face) const {
  const Triple f = FaceOf(t, face);
  return KernelMesh::FindTriangleOfSurfaceVertices(*k.kernel, f[0], f[1], f[2]);
}

int SwapKernel::MakeTriangle(int t, int face) {
  const Triple f = FaceOf(t, face);
  int id = 0;
  EXPECT_EQ(KernelMesh::NewTriangle(*k.kernel, f.data(), &id), 0);
  return id;
}

int SwapKernel::Neighbour(int t, int face) const { return TetraNeighbours(k.kernel->mesh, t)[face - 1]; }

int& SwapKernel::Label(int t) { return TetraDomain(k.kernel->mesh, t); }

std::vector<std::array<int, 2>> SwapKernel::HullFacesOn(int a, int b) const {
  std::vector<std::array<int, 2>> out;
  for (int t = 1; t <= k.kernel->mesh.tetraCount; ++t) {
    for (int face = 1; face <= 4; ++face) {
      // Neighbour 0 marks a hull face, so interior faces are skipped; the result is in ascending
      // tetrahedron and face order and can be empty.
      if (Neighbour(t, face) != 0) continue;
      const Triple f = FaceOf(t, face);
      const bool hasA = f[0] == a || f[1] == a || f[2] == a;
      const bool hasB = f[0] == b || f[1] == b || f[2] == b;
      if (hasA && hasB) out.push_back({t, face});
    }
  }
  return out;
}

}  // namespace kyt::kernel::testing
