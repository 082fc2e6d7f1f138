// Size and vertex-morphing records: the checks in their order, the fresh handle of each
// shape, and the vertex entries that gather records in call order.
#include <gtest/gtest.h>

#include <array>
#include <functional>
#include <string>
#include <vector>

#include "bridge/bridge.hpp"
#include "record_fixture.hpp"

namespace kyt::kernel::test {
namespace {

using UC = UserConstraints;
using SizeRecordsTest = RecordFixture;

// Eight corners as x, y, z triples, 24 numbers in all: the loop at z = 0 first, then the same loop
// at z = 1.
const std::vector<double> kCube = {0, 0, 0, 1, 0, 0, 1, 1, 0, 0, 1, 0, 0, 0, 1, 1, 0, 1, 1, 1, 1, 0, 1, 1};
// Entries 0, 2 and 5 form the diagonal, as the m22 and m33 cases below show. The other three are
// off-diagonal and negative here, which the check has to accept.
const UC::Metric kMetric = {1.0, -0.5, 2.0, -0.1, -0.2, 3.0};

TEST_F(SizeRecordsTest, ChecksOfSizesRadiiAndMetrics) {
  struct Case {
    std::string name;
    std::function<void()> call;
    std::string error;  // empty: accepted
  };
  const std::vector<double> centre = {0, 0, 0};
  // The limit is strict and has no tolerance: 0.0 passes and -1e-12 is refused. NaN passes as
  // well, since a less-than-zero comparison is false for it. Where several arguments are bad at
  // once, the expected text tells which check ran first: with radius and size both -1.0 it names
  // the radius.
  const std::vector<Case> cases = {
      {"size 0", [&] { UC::AddSphereSizeConstraint_Isotropic(b, centre, 1.0, 0.0); }, ""},
      {"size -1e-12", [&] { UC::AddSphereSizeConstraint_Isotropic(b, centre, 1.0, -1e-12); }, "Invalid iso size"},
      {"size NaN", [&] { UC::AddCubeSizeConstraint_Isotropic(b, kCube, kNaN); }, ""},
      {"negative off-diagonal terms", [&] { UC::AddCubeSizeConstraint_Anisotropic(b, kCube, kMetric); }, ""},
      {"m22 < 0",
       [&] { UC::AddCubeSizeConstraint_Anisotropic(b, kCube, {1.0, 0.0, -1.0, 0.0, 0.0, 1.0}); },
       "Invalid aniso size"},
      {"m33 < 0",
       [&] { UC::AddVertexSizeConstraint_Metric(b, QORMshVertexIndex{1}, {1.0, 0.0, 1.0, 0.0, 0.0, -1.0}, false); },
       "Invalid aniso size"},
      {"radius tested before size",
       [&] { UC::AddVertexSizeConstraint_SizeRadius(b, QORMshVertexIndex{1}, -1.0, -1.0, false); },
       "Invalid iso radius"},
      {"mesh vertex: radius before size and vertex",
       [&] { UC::AddVertexSizeConstraint_MeshSizeRadius(b, mesh, QORMshVertexIndex{99}, -1.0, -1.0, false); },
       "Invalid iso radius"},
      {"mesh vertex: size before vertex",
       [&] { UC::AddVertexSizeConstraint_MeshSize(b, mesh, QORMshVertexIndex{99}, -1.0, false); },
       "Invalid iso size"},
  };
  // The closures capture by reference, so they have to run here, while centre is still in scope.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.error.empty()) {
      EXPECT_NO_THROW(c.call());
    } else {
      ExpectThrows<UserConstraintsException>(c.call, c.error);
    }
  }
  // A mesh vertex with sound values reaches the resolution and its refusal.
  QORMshMesh unknown;
  // Naming the base class lets the test hold for any derived exception the resolution throws.
  EXPECT_THROW(UC::AddVertexSizeConstraint_MeshSize(b, &unknown, QORMshVertexIndex{1}, 1.0, false), BaseException);
}

TEST_F(SizeRecordsTest, EachShapeGetsAFreshHandleAfterItsCheck) {
  UC::AddCubeSizeConstraint_Isotropic(b, kCube, 0.5);
  // The counter's value is also the last handle drawn: starting from n, the first cube gets n + 1
  // and afterFirst is n + 1.
  const int afterFirst = b.handleCounter;
  ExpectThrows<UserConstraintsException>([&] { UC::AddCubeSizeConstraint_Isotropic(b, kCube, -1.0); },
                                         "Invalid iso size");
  EXPECT_EQ(b.handleCounter, afterFirst);  // a rejected shape draws no handle
  UC::AddCubeSizeConstraint_Isotropic(b, kCube, 0.5);
  const auto& cubes = b.constraints.cubeSizesIso;
  // Equal points do not merge. Both accepted cubes have a slot of their own, under consecutive
  // handles.
  ASSERT_EQ(cubes.size(), 2u);
  ASSERT_TRUE(cubes.contains(Handle<int>{afterFirst}));
  ASSERT_TRUE(cubes.contains(Handle<int>{afterFirst + 1}));
  const auto& slot = cubes.at(Handle<int>{afterFirst});
  EXPECT_EQ(slot.payload.points, kCube);
  ASSERT_EQ(slot.records.size(), 1u);
  // This entry takes neither a flag nor a radius, so the record must hold false and 0.0 for them.
  EXPECT_FALSE(slot.records[0].sizeFlag);
  EXPECT_EQ(slot.records[0].sizeRadius, 0.0);
  EXPECT_EQ(slot.records[0].sizeValue, 0.5);

  // The radius of a shape is not refused when negative, unlike the radius argument of a vertex
  // size: -2.0 and -1.0 are stored unchanged.
  UC::AddCylinderSizeConstraint_Isotropic(b, {0, 0, 0, 0, 0, 1}, -2.0, 0.3);
  UC::AddSphereSizeConstraint_Anisotropic(b, {1, 2, 3}, -1.0, kMetric);
  // Cubes, cylinders and spheres sit in separate maps but draw from one counter, hence + 2 here
  // and + 3 for the sphere.
  const auto& cylinder = b.constraints.cylinderSizesIso.at(Handle<int>{afterFirst + 2});
  EXPECT_EQ(cylinder.payload.radius, -2.0);
  EXPECT_EQ(cylinder.payload.points, (std::vector<double>{0, 0, 0, 0, 0, 1}));
  const auto& sphere = b.constraints.sphereSizesAniso.at(Handle<int>{afterFirst + 3});
  EXPECT_EQ(sphere.payload.radius, -1.0);
  EXPECT_EQ(std::vector<double>(sphere.records[0].sizeMetric, sphere.records[0].sizeMetric + 6),
            std::vector<double>(kMetric.begin(), kMetric.end()));
  EXPECT_TRUE(b.constraints.HasShapeSizeConstraints());
}

TEST_F(SizeRecordsTest, KernelVertexEntriesGatherRecordsInCallOrder) {
  // The counts below need a kernel with no tracked vertex: if vertex 4 already had a handle, the
  // first call would draw none.
  ASSERT_TRUE(b.vectors.vertexTracking.empty());
  const int before = b.handleCounter;
  UC::AddVertexSizeConstraint_Size(b, QORMshVertexIndex{4}, 0.1, true);
  EXPECT_EQ(b.handleCounter, before + 1);  // the first call made the vertex's handle
  const Handle<int> vertex{before + 1};
  // The size comes before the radius in the arguments: 0.2 is the size and 0.5 the radius.
  UC::AddVertexSizeConstraint_SizeRadius(b, QORMshVertexIndex{4}, 0.2, 0.5, false);
  const auto& slot = b.constraints.vertexSizesIso.at(vertex);
  ASSERT_EQ(slot.records.size(), 2u);
  EXPECT_TRUE(slot.records[0].sizeFlag);
  EXPECT_EQ(slot.records[0].sizeRadius, 0.0);
  EXPECT_EQ(slot.records[0].sizeValue, 0.1);
  EXPECT_EQ(slot.records[1].sizeRadius, 0.5);
  EXPECT_EQ(slot.records[1].sizeValue, 0.2);

  // A kernel vertex is resolved before the check: the handle stays.
  ExpectThrows<UserConstraintsException>(
      [&] { UC::AddVertexSizeConstraint_Size(b, QORMshVertexIndex{7}, -1.0, false); }, "Invalid iso size");
  // The counter is read before GetVertexHandle, so a handle drawn by that call could not mask a
  // missing one. Vertex 4 holds before + 1 and vertex 7 holds before + 2.
  EXPECT_EQ(b.handleCounter, before + 2);
  EXPECT_EQ(b.GetVertexHandle(7), before + 2);
  // Vertex 7 keeps its handle but gets no slot, because the refusal comes before anything is
  // stored.
  EXPECT_EQ(b.constraints.vertexSizesIso.size(), 1u);
  // The metric is accepted elsewhere in this test, so the refusal can only concern the index.
  ExpectThrows<KernelException>([&] { UC::AddVertexSizeConstraint_Metric(b, QORMshVertexIndex{11}, kMetric, false); },
                                "Invalid kernel vertex index");

  // The handle belongs to the vertex, not to a kind of record: the metric and morphing maps use
  // the same key as the isotropic sizes.
  UC::AddVertexSizeConstraint_Metric(b, QORMshVertexIndex{4}, kMetric, true);
  EXPECT_TRUE(b.constraints.vertexSizesAniso.at(vertex).records[0].sizeFlag);
  UC::AddVertexMorphingConstraint_Vertex(b, QORMshVertexIndex{4}, {1.0, 2.0, 3.0});
  UC::AddVertexMorphingConstraint_Vertex(b, QORMshVertexIndex{4}, {4.0, 5.0, 6.0});
  const auto& morph = b.constraints.vertexMorphings.at(vertex).records;
  ASSERT_EQ(morph.size(), 2u);
  EXPECT_EQ(morph[1].point[2], 6.0);
  EXPECT_TRUE(b.constraints.HasMorphingConstraints());
}

}  // namespace
}  // namespace kyt::kernel::test
