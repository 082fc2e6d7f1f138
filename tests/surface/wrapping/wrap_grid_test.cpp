// The grid fixture of the wrap tests: each shape enters the triangles it should, on the
// grid planes it names, with the right domain on each side.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "foundation/connectivity/surface_lookups.hpp"
#include "foundation/kernel/topo_model.hpp"
#include "foundation/mesh/mesh_access.hpp"
#include "foundation/mesh/mesh_constants.hpp"
#include "foundation/storage/mesh_storage.hpp"
#include "support/mesh_validator.hpp"
#include "support/wrap_fixtures.hpp"

namespace kyt::test {
namespace {

using kernel::Kernel;

// Every tetrahedron holding triangle f sees, on its side, the domain `expected(t)`.
void ExpectSideDomains(const Kernel& k, const std::vector<int>& triangles, const std::function<int(int)>& expected) {
  // Each triangle is tested against the whole tetrahedron list, so the check does not depend on
  // neighbour tables, and the small grids keep the scan short.
  for (const int f : triangles) {
    const int* fv = kernel::TriangleVertices(k.mesh, f);
    int holders = 0;
    for (int t = 1; t <= k.mesh.tetraCount; ++t) {
      // A permutation of 0 means that tetrahedron t does not have these three vertices as a face.
      if (kernel::KernelMesh::TetraLocalPermutation(k, t, fv[0], fv[1], fv[2]) == 0) continue;
      ++holders;
      EXPECT_EQ(kernel::TriangleSideDomain(k.mesh, f, SideTowards(k, t, f)), expected(t)) << "triangle " << f;
    }
    // A triangle on the outer boundary of the grid would have one holder only, so shapes passed
    // here must lie strictly inside.
    EXPECT_EQ(holders, 2) << "triangle " << f << " inside the grid";
  }
}

// Checks that each triangle belongs to `face` and that its three corners have become surface
// vertices. An empty list passes, so callers check the count themselves.
void ExpectSurface(const Kernel& k, const std::vector<int>& triangles, int face) {
  for (const int f : triangles) {
    EXPECT_EQ(kernel::KernelMesh::GetTriangleTopoFace(k, f), face);
    for (int i = 0; i < 3; ++i) {
      EXPECT_EQ(kernel::VertexKind(k.mesh, kernel::TriangleVertices(k.mesh, f)[i]), kernel::kKindSurface);
    }
  }
}

TEST(WrapGrid, ShapesCarryTheirDomainsOnTheRightSides) {
  {
    SCOPED_TRACE("closed box");
    auto k = NewWrapGrid(4, 4, 4);
    EXPECT_EQ(kernel::VertexKind(k->mesh, 1), kernel::kKindBoxCorner);
    // Vertex ids start at 1 and a 4-cell grid has 5 vertices per axis, so the vertex at (1, 1, 1)
    // has id 1 + 1 + 5 * (1 + 5) = 32.
    EXPECT_EQ(kernel::VertexKind(k->mesh, 1 + 1 + 5 * (1 + 5)), kernel::kKindVolume);
    EXPECT_TRUE(k->topology.boxTopologyCreated);
    const int face = AddWrapTopoFace(*k, 3);
    const Box box = {1, 1, 1, 3, 3, 3};
    const std::vector<int> made = AddClosedBox(*k, box, face, 2, 1);
    // Each of the 6 sides covers 2 x 2 cells of two triangles: 6 x 4 x 2 = 48.
    EXPECT_EQ(made.size(), 48u);
    ExpectSurface(*k, made, face);
    ExpectSideDomains(*k, made, [&](int t) { return TetraInside(*k, t, box) ? 2 : 1; });
    EXPECT_MESH_VALID(*k);
  }
  {
    SCOPED_TRACE("parallel plates");
    auto k = NewWrapGrid(4, 4, 4);
    const int lower = AddWrapTopoFace(*k, 1), upper = AddWrapTopoFace(*k, 2);
    // The flat box puts the lower plate in z = 1 and the gap of 2 puts the upper one in z = 3.
    // Each plate has 2 x 2 cells, hence 8 triangles, and the lower plate's come first in the
    // result.
    const std::vector<int> made = AddParallelPlates(*k, {1, 1, 1, 3, 3, 1}, 2, lower, upper, 3, 1);
    ASSERT_EQ(made.size(), 16u);
    ExpectSurface(*k, {made.begin(), made.begin() + 8}, lower);
    ExpectSurface(*k, {made.begin() + 8, made.end()}, upper);
    // The box spans the full grid in x and y, so it selects the layer between the plates: domain 3
    // there, domain 1 below and above.
    ExpectSideDomains(*k, made, [&](int t) { return TetraInside(*k, t, {0, 0, 1, 4, 4, 3}) ? 3 : 1; });
    for (const int f : made) {
      const double z = kernel::VertexPoint(k->mesh, kernel::TriangleVertices(k->mesh, f)[0])[2];
      EXPECT_TRUE(z == 1 || z == 3);
    }
    EXPECT_MESH_VALID(*k);
  }
  {
    SCOPED_TRACE("box with a hole");
    auto k = NewWrapGrid(5, 5, 4);
    const Box box = {1, 1, 1, 4, 4, 3};
    const std::vector<int> made = AddBoxWithHole(*k, box, 1, 7, 2, 1);
    EXPECT_EQ(made.size(), 82u) << "(9 + 4 x 6 + 8) cells of two triangles";
    ExpectSideDomains(*k, made, [&](int t) { return TetraInside(*k, t, box) ? 2 : 1; });
    // The flat query box is the middle cell of the top plane z = 3. The whole top has 9 cells, so
    // 8 remain around the hole and give the 16 triangles checked next.
    EXPECT_TRUE(TrianglesInside(*k, {2, 2, 3, 3, 3, 3}).empty()) << "the hole is open";
    EXPECT_EQ(TrianglesInside(*k, {1, 1, 3, 4, 4, 3}).size(), 16u);
    EXPECT_MESH_VALID(*k);
  }
}

TEST(WrapGrid, TopologyRecordsAsTheTestSetsThem) {
  auto k = NewWrapGrid(1, 1, 1);
  using kernel::TopoModel;
  // The two domains have opposite values in all three flags, so a getter that reads the wrong flag
  // or the wrong record fails on at least one of them.
  const int implicitDomain = AddWrapDomain(*k, {.originalId = 4, .implicit = true, .toWrap = true, .wrapped = false});
  const int explicitDomain = AddWrapDomain(*k, {.originalId = 5, .implicit = false, .toWrap = false, .wrapped = true});
  EXPECT_TRUE(TopoModel::IsDomainImplicit(*k, implicitDomain));
  EXPECT_TRUE(TopoModel::IsDomainToWrap(*k, implicitDomain));
  EXPECT_FALSE(TopoModel::IsDomainWrapped(*k, implicitDomain));
  EXPECT_TRUE(TopoModel::IsDomainOriginal(*k, implicitDomain));
  EXPECT_FALSE(TopoModel::IsDomainImplicit(*k, explicitDomain));
  EXPECT_FALSE(TopoModel::IsDomainToWrap(*k, explicitDomain));
  EXPECT_TRUE(TopoModel::IsDomainWrapped(*k, explicitDomain));
  const int wrapFace = AddWrapTopoFace(*k, 0, true);
  EXPECT_TRUE(TopoModel::IsTopoFaceImplicit(*k, wrapFace));
  EXPECT_FALSE(TopoModel::IsTopoFaceImplicit(*k, AddWrapTopoFace(*k, 9)));
}

}  // namespace
}  // namespace kyt::test
