// The wrap engines' session around the voxel shrink-wrap library: what it configures the
// library with, the state mapping, and null sessions and refused configurations.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "platform/vsw_session.hpp"

namespace kyt::kernel {
namespace {

TEST(VSWSession, ConfiguresTheLibraryInOrderAndMapsItsStates) {
  // The five values all differ and are exact in binary, so the getters can be compared for
  // equality after narrowing to float, and two swapped arguments would show.
  VSWSessionHandle session(VSWSession::Create(0.25, 0.5, 0.75, 0.125, 2));
  ASSERT_NE(session, nullptr);
  const auto* c = session->Configuration();
  EXPECT_EQ(c->voxelSize(), 0.25f);
  EXPECT_EQ(c->holeSize(), 0.5f);
  EXPECT_EQ(c->penetrationDepth(), 0.75f);
  EXPECT_EQ(c->minPenetrationDepth(), 0.125f);
  EXPECT_EQ(c->gapSize(), 2.0f);
  EXPECT_FALSE(c->flag(0));
  EXPECT_FALSE(c->flag(1));

  const double origin[3] = {0, 0, 0};
  EXPECT_EQ(VSWSession::GetPointState(session.get(), origin), VSWPointState::Unknown) << "before the run";
  // The closed tetrahedron (0,0,0), (8,0,0), (0,8,0), (0,0,8), given in two calls.
  const std::vector<double> first = {0, 0, 0, 0, 8, 0, 8, 0, 0, 0, 0, 0, 8, 0, 0, 0, 0, 8};
  const std::vector<double> second = {0, 0, 0, 0, 0, 8, 0, 8, 0, 8, 0, 0, 0, 8, 0, 0, 0, 8};
  // The last argument counts triangles, not doubles: each array has 18 values, nine per triangle.
  EXPECT_EQ(VSWSession::AddTriangles(session.get(), first.data(), 2), 0);
  EXPECT_EQ(VSWSession::AddTriangles(session.get(), second.data(), 2), 0);
  EXPECT_EQ(VSWSession::AddTriangles(session.get(), nullptr, 0), 0) << "nothing to add";
  ASSERT_EQ(VSWSession::Run(session.get()), 0);
  // The slanted face is x + y + z = 8. The sum for inside is 3.3, and the point keeps 1.1, over
  // four voxels of 0.25, from the coordinate planes. The sum for wall is 8.01, about 0.006 past
  // the face and so well within a voxel of it. The sum for outside is 18.
  const double inside[3] = {1.1, 1.1, 1.1}, wall[3] = {4, 4, 0.01}, outside[3] = {6, 6, 6}, far[3] = {1e5, 0, 0};
  EXPECT_EQ(VSWSession::GetPointState(session.get(), inside), VSWPointState::Enclosed);
  EXPECT_EQ(VSWSession::GetPointState(session.get(), wall), VSWPointState::Surface);
  EXPECT_EQ(VSWSession::GetPointState(session.get(), outside), VSWPointState::Exterior);
  EXPECT_EQ(VSWSession::GetPointState(session.get(), far), VSWPointState::Exterior) << "outside the grid: 0, so 1";
}

TEST(VSWSession, NullSessionsAndRefusedConfigurations) {
  const double point[3] = {0, 0, 0};
  const double triangle[9] = {0, 0, 0, 1, 0, 0, 0, 1, 0};
  EXPECT_EQ(VSWSession::AddTriangles(nullptr, triangle, 1), 0);
  EXPECT_EQ(VSWSession::Run(nullptr), 0);
  EXPECT_EQ(VSWSession::GetPointState(nullptr, point), VSWPointState::Unknown);
  // There is no result to compare; the call only has to return.
  VSWSession::Release(nullptr);

  const double nan = std::numeric_limits<double>::quiet_NaN();
  // Each row departs in one value from 1, 1, 1, 0, 1. The 1e300 in the last is finite as a double
  // but beyond the range of float.
  const struct {
    double v, h, p, m, g;
  } refused[] = {{0, 1, 1, 0, 1}, {-1, 1, 1, 0, 1}, {1, -1, 1, 0, 1}, {1, 1, nan, 0, 1}, {1, 1, 1, 0, 1e300}};
  for (const auto& r : refused) {
    EXPECT_EQ(VSWSession::Create(r.v, r.h, r.p, r.m, r.g), nullptr) << r.v << " " << r.h << " " << r.p << " " << r.g;
  }
}

}  // namespace
}  // namespace kyt::kernel
