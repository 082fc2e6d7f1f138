// The frame operations of the hexahedral core and the initial field on small lattices:
// matching, quaternions, rotations, interpolation and its fallbacks, corner frames,
// normals and sharp vertices, the interior identity and the layer numbers.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <string>

#include "foundation/kernel/topo_model.hpp"
#include "volume/hexcore/cross_frame.hpp"
#include "volume/hexcore/hex_core_fixtures.hpp"

namespace kyt::test {
namespace {

using hexcore_fixtures::BuilderOn;
using hexcore_fixtures::IsOrthonormal;
using hexcore_fixtures::LatticeBackground;
using hexcore_fixtures::LatticeVertex;
using hexcore_fixtures::Rotation;
using volume::CrossFrame;
using volume::FrameRow;
using volume::kIdentityFrame;
using volume::kZeroFrame;

// MatchFrame returns an angle in degrees and rewrites its second frame in place, permuting and
// flipping rows to bring it closest to the first. A 30 degree turn has no closer equivalent and
// stays as it is, while the swapped and flipped rows come back as the identity.
TEST(HexCoreFrames, MatchFrameAlignsUpToTheCrossSymmetries) {
  const CrossFrame r = Rotation(1, 2, 3, 0.7);
  struct Case {
    const char* name;
    CrossFrame f, g, expected;
    double angle;
  };
  const Case cases[] = {
      {"a frame with itself", r, r, r, 0.0},
      {"rows swapped and one flipped", kIdentityFrame, {0, 1, 0, -1, 0, 0, 0, 0, 1}, kIdentityFrame, 0.0},
      {"the identity and a 30 degree turn about z", kIdentityFrame, Rotation(0, 0, 1, M_PI / 6),
       Rotation(0, 0, 1, M_PI / 6), 30.0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A copy, because the call changes it and the table is const.
    CrossFrame g = c.g;
    int worst = -1;
    EXPECT_NEAR(volume::MatchFrame(c.f, g, &worst), c.angle, 1e-6);
    for (int e = 0; e < 9; ++e) EXPECT_NEAR(g[e], c.expected[e], 1e-12) << e;
  }
}

TEST(HexCoreFrames, QuaternionsRoundTripThroughAllFourCases) {
  // The fixed seed repeats the same sequence on each run, so the count of cases reached at the end
  // does not vary between runs.
  std::mt19937 random(7);
  std::normal_distribution<double> normal;
  int cases[4] = {0, 0, 0, 0};
  for (int i = 0; i < 1000; ++i) {
    volume::Quaternion q{normal(random), normal(random), normal(random), normal(random)};
    const double l = std::sqrt(q[0] * q[0] + q[1] * q[1] + q[2] * q[2] + q[3] * q[3]);
    // Four normal values scaled to unit length are spread evenly over the unit quaternions, which
    // makes all four cases likely to turn up.
    for (double& c : q) c /= l;
    const CrossFrame m = volume::QuaternionToFrame(q);
    ASSERT_TRUE(IsOrthonormal(m, 1e-12));
    // Sorts the matrix by its trace, or else by its largest diagonal entry, the usual split that
    // avoids dividing by a small number when a quaternion is extracted.
    const int which = m[0] + m[4] + m[8] > 0 ? 0 : (m[0] > m[4] && m[0] > m[8]) ? 1 : m[4] > m[8] ? 2 : 3;
    ++cases[which];
    // The matrices are compared, not the quaternions, since q and -q describe the same rotation
    // and either may come back.
    const CrossFrame back = volume::QuaternionToFrame(volume::FrameToQuaternion(m));
    for (int e = 0; e < 9; ++e) ASSERT_NEAR(back[e], m[e], 1e-12) << i << " entry " << e;
  }
  for (int c = 0; c < 4; ++c) EXPECT_GT(cases[c], 0) << "case " << c;
}

TEST(HexCoreFrames, RotateAboutAxisIsRightHanded) {
  const double z[3] = {0, 0, 2};  // normalised inside
  double v[3] = {1, 0, 0};
  // The vector is turned in place. A quarter turn about +z takes x to +y, and a left-handed one
  // would give -y.
  volume::RotateAboutAxis(z, M_PI / 2, v);
  EXPECT_NEAR(v[0], 0.0, 1e-15);
  EXPECT_NEAR(v[1], 1.0, 1e-15);
  EXPECT_NEAR(v[2], 0.0, 1e-15);
}

TEST(HexCoreFrames, DegenerateBlendEndsInMergeWorstAxis) {
  const CrossFrame a = kIdentityFrame;
  const CrossFrame b = Rotation(0, 0, 1, M_PI / 3);
  // Weights this small leave rows far below the blend's floor.
  const CrossFrame blended = volume::BlendTwoFrames(1e-3, a, 1e-3, b);
  EXPECT_TRUE(IsOrthonormal(blended, 1e-12));
  // MatchFrame changes its second argument, so the expected result is worked out on copies.
  CrossFrame am = a, bm = b;
  int k = 0;
  volume::MatchFrame(am, bm, &k);
  // Brings the worst matching row to position 0 in both frames before MergeWorstAxis. The result
  // is compared exactly, so the same row order is needed here as in the blend's fallback.
  std::swap_ranges(am.begin(), am.begin() + 3, am.begin() + 3 * k);
  std::swap_ranges(bm.begin(), bm.begin() + 3, bm.begin() + 3 * k);
  EXPECT_EQ(blended, volume::MergeWorstAxis(am, bm));
  // Weights that sum to one blend without falling back.
  // A 60 degree turn is a -30 degree one up to the cross symmetries: the halfway frame is
  // the -15 degree turn.
  CrossFrame half = volume::BlendTwoFrames(0.5, a, 0.5, b);
  EXPECT_TRUE(IsOrthonormal(half, 1e-12));
  int worst = 0;
  EXPECT_NEAR(volume::MatchFrame(Rotation(0, 0, 1, -M_PI / 12), half, &worst), 0.0, 1e-5);
}

// The corner at vertex 2 between 1 and 3, a right angle in the plane z = 0.
TEST(HexCoreFrames, ARightCornerDeviatesBy1point5708MinusHalfPi) {
  auto bg = NewQuietKernel();
  AddVertex(*bg, 1, 0, 0, kernel::kKindSurface);
  AddVertex(*bg, 0, 0, 0, kernel::kKindSurface);
  AddVertex(*bg, 0, 1, 0, kernel::kKindSurface);
  BuilderOn on(std::move(bg));
  volume::HexCoreBuilder& b = *on.builder;
  // Row 0 holds the normal, here +z, and must be set beforehand. The call fills in rows 1 and 2
  // from the corner's edges.
  b.FrameOf(2) = {0, 0, 1, 0, 0, 0, 0, 0, 0};
  b.UpdateCornerFrame(1, 2, 3);
  // The deviations are indexed from 0 while FrameOf counts from 1, so entry 1 belongs to vertex 2.
  // The right angle is compared with the rounded 1.5708, which leaves about 3.67e-6, and the first
  // edge is turned by half of that, about 1.8e-6.
  EXPECT_NEAR(b.bestDeviation[1], 1.5708 - M_PI / 2, 1e-9);
  EXPECT_NEAR(b.bestDeviation[1], 3.7e-6, 1e-7);
  const double* r1 = FrameRow(b.FrameOf(2), 1);
  EXPECT_NEAR(std::atan2(r1[1], r1[0]), -1.8e-6, 1e-7) << "the first edge turned away from the second";
  EXPECT_TRUE(IsOrthonormal(b.FrameOf(2), 1e-12));
  // A worse corner later does not replace it.
  const CrossFrame kept = b.FrameOf(2);
  // Both edges run to vertex 1, so the angle is 0 and the deviation about 1.57, far worse than the
  // one kept.
  b.UpdateCornerFrame(1, 2, 1);
  EXPECT_EQ(b.FrameOf(2), kept);
}

TEST(HexCoreFrames, InterpolationFollowsTheFieldInsideAndIsTheIdentityOutside) {
  const int n = 2;
  auto bg = LatticeBackground(n);
  // The lattice's eight corners play the box corners of a real background mesh.
  for (int i : {0, n}) {
    for (int j : {0, n}) {
      // Clearing the flags takes away the surface kind that the lattice gave to these hull points.
      for (int l : {0, n}) kernel::VertexFlags(bg->mesh, LatticeVertex(n, i, j, l)) = 0;
    }
  }
  BuilderOn on(std::move(bg));
  volume::HexCoreBuilder& b = *on.builder;
  const CrossFrame r = Rotation(1, 1, 1, 0.5);
  for (CrossFrame& f : b.frames) f = r;
  // Lies off the lattice vertices, so the frame has to be blended from several of them. All of
  // them hold r, so any weights should give r up to the cross symmetries, hence the comparison
  // through MatchFrame.
  const double inside[3] = {1.1, 0.9, 1.05};
  CrossFrame got = b.InterpolateFrame(inside);
  int worst = 0;
  EXPECT_TRUE(IsOrthonormal(got, 1e-12));
  EXPECT_NEAR(volume::MatchFrame(r, got, &worst), 0.0, 1e-6);
  const double outside[3] = {-0.5, -0.5, -0.5};
  // Exact equality, since a point outside the lattice gets the constant itself and not a blended
  // frame.
  EXPECT_EQ(b.InterpolateFrame(outside), kIdentityFrame);
}

TEST(HexCoreFrames, SurfaceFramesTakeNormalsSharpCornersAndRightAngles) {
  const int n = 2;
  auto bg = LatticeBackground(n);
  // Added after the hull triangles were made, so it is a surface vertex that contributes no normal
  // and no corner.
  const int loose = AddVertex(*bg, 0.5, 0.5, 0.5, kernel::kKindSurface);  // in no triangle
  BuilderOn on(std::move(bg));
  volume::HexCoreBuilder& b = *on.builder;
  b.ResetFrames();
  // Normals come first because row 0 of a surface frame is the vertex normal. The interior is
  // filled last, once the surface frames are in place.
  b.ComputeSurfaceNormals();
  b.FindSharpVertices();
  b.InitSurfaceFrames();
  b.SetInteriorFrames();
  // Vertex (1, 1, 0) is number 1 + 1 + 3 * 1 = 5, the middle of the face z = 0, where the
  // surrounding triangles share one normal and the vertex is not sharp.
  const int faceCentre = LatticeVertex(n, 1, 1, 0);
  const CrossFrame& f = b.FrameOf(faceCentre);
  EXPECT_NEAR(f[0], 0.0, 1e-12);
  EXPECT_NEAR(f[1], 0.0, 1e-12);
  EXPECT_NEAR(f[2], -1.0, 1e-12) << "the outward normal of the bottom face";
  EXPECT_TRUE(IsOrthonormal(f, 1e-5));
  EXPECT_EQ(b.sharp.count(LatticeVertex(n, 0, 0, 0)), 1u);
  EXPECT_EQ(b.sharp.count(faceCentre), 0u);
  for (int e = 3; e < 9; ++e) EXPECT_EQ(b.FrameOf(loose)[e], 0.0) << "rows 1 and 2 stay zero";
  EXPECT_EQ(b.FrameOf(LatticeVertex(n, 1, 1, 1)), kIdentityFrame) << "the interior vertex";
}

TEST(HexCoreFrames, AVertexOfAnInfiniteTetrahedronKeepsTheZeroFrameAndNoLayer) {
  const int n = 4;
  auto bg = LatticeBackground(n);
  const int outside = LatticeVertex(n, 1, 1, 1);
  // Must happen before the mesh is handed to the builder, as bg is empty after the move. Putting
  // one of its tetrahedra in the infinite domain is enough to make the vertex no longer interior.
  kernel::TetraDomain(bg->mesh, kernel::VertexTetra(bg->mesh, outside)) = 2;
  BuilderOn on(std::move(bg));
  volume::HexCoreBuilder& b = *on.builder;
  int interior = 0;
  for (int v = 1; v <= b.Background().mesh.vertexCount; ++v) interior += b.IsInteriorVertex(v) ? 1 : 0;
  ASSERT_FALSE(b.IsInteriorVertex(outside));
  // A lattice with n = 4 has 3^3 = 27 vertices off the hull, so the count must fall below that.
  // The exact number depends on which tetrahedron the vertex links to and is therefore counted,
  // not written down.
  ASSERT_LT(interior, 27);
  b.ComputeSurfaceNormals();
  b.FindSharpVertices();
  b.InitSurfaceFrames();
  b.SetInteriorFrames();
  b.NumberLayers();
  EXPECT_EQ(b.FrameOf(outside), kZeroFrame);
  EXPECT_EQ(on.Logged("We processed a total of " + std::to_string(interior) + " vertices "), 1);
  // Layers count inwards from 1 on the hull: (0, 2, 2) lies on the face x = 0 and (3, 2, 2) is one
  // step from x = 4. A vertex without a number makes at() throw, which fails the test.
  EXPECT_EQ(b.layers.at(LatticeVertex(n, 0, 2, 2)), 1);
  EXPECT_EQ(b.layers.at(LatticeVertex(n, 3, 2, 2)), 2);
  EXPECT_EQ(b.layers.at(LatticeVertex(n, 2, 2, 2)), 3) << "the centre, two steps in";
}

}  // namespace
}  // namespace kyt::test
