// The vertex shaking of the edge recovery: nothing to move writes 0, and a vertex whose
// ball cannot be built ends the routine with the displacement the earlier moves reached.
#include <gtest/gtest.h>

#include <memory>

#include "foundation/kernel/single_kernel.hpp"
#include "support/mesh_fixtures.hpp"
#include "support/mesh_validator.hpp"
#include "support/operation_fixtures.hpp"
#include "surface/insertion/context/insertion_context.hpp"
#include "surface/insertion/plain/boundary_edge_split.hpp"

namespace kyt::surface {
namespace {

TEST(PerturbVerticesTest, NothingToMoveWritesZero) {
  std::unique_ptr<kernel::Kernel> k = test::NewQuietKernel();
  Insertion::Context c(*k);
  double displacement = 7.0;
  const int none[1] = {0};
  EXPECT_EQ(Insertion::PerturbVertices(*k, c, none, 0, 1, 1.0, &displacement), 0);
  EXPECT_EQ(displacement, 0.0);
  EXPECT_EQ(Insertion::PerturbVertices(*k, c, nullptr, 1, 1, 1.0, &displacement), -1);
  EXPECT_EQ(Insertion::PerturbVertices(*k, c, none, 1, 1, 1.0, nullptr), -1);
}

TEST(PerturbVerticesTest, AnUnbuildableBallEndsWithTheDisplacementReached) {
  std::unique_ptr<kernel::Kernel> k = test::NewQuietKernel();
  test::BuildLatticeMesh(*k, 2);
  const int centre = 1 + 1 + 3 * (1 + 3 * 1);  // the interior lattice point, kind 6
  const int isolated = test::AddVertex(*k, 5, 5, 5, kernel::kKindVolume);  // in no tetrahedron
  test::PrepareOperatorArrays(*k);
  Insertion::Context c(*k);
  // The table is visited from its last entry: the centre first, then the isolated vertex.
  const int vertices[2] = {isolated, centre};
  double displacement = -1.0;
  EXPECT_EQ(Insertion::PerturbVertices(*k, c, vertices, 2, 1, 1.0, &displacement), 0);
  EXPECT_GT(displacement, 0.0);
  // The 26 grid offsets sum to zero, so a vertex that takes every step ends where it was;
  // the displacement counts each accepted step from the starting position.
  test::ExpectAllPositive(*k);
}

}  // namespace
}  // namespace kyt::surface
