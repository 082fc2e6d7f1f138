// Classification of a point on a vertex, an edge, a face or inside one tetrahedron.
#include "foundation/errors/exceptions.hpp"
#include "kernel/operations/location/entity_location.hpp"
#include "location_fixture.hpp"
#include "support/mesh_validator.hpp"

namespace kyt::kernel::location_test {
namespace {

class EntityLocation : public ::testing::Test {
 protected:
  void SetUp() override {
    test::BuildLatticeMesh(k, 4, 0.2, 17);
    k.mesh.options.numericalResolution = 1e-6;
    PrepareForLocation(k);
  }
  // Ids count from 1 with i running fastest, over 5 vertices per axis for the 4 cells. Id(2, 2, 2)
  // is 1 + 2 + 5 x (2 + 5 x 2) = 63. Each index must stay within 0 to 4.
  int Id(int i, int j, int l) const { return 1 + i + 5 * (j + 5 * l); }
  // A vertex of a tetrahedron of the shell of (v, w) other than v and w.
  int ThirdVertex(int v, int w) {
    // The pair must be an edge of the mesh: with an empty shell there would be no first element to
    // read. The vertex returned shares a tetrahedron with v and w, so the three form a real face.
    const int* tv = Tetra(k, *TetrasHolding(k, {v, w}).begin());
    for (int i = 0; i < 4; ++i) {
      if (tv[i] != v && tv[i] != w) return tv[i];
    }
    return 0;
  }

  // Members are initialised in the order of declaration, so lk has to stand before the reference k
  // that is bound to its content.
  LocationKernel lk;
  Kernel& k = *lk;
};

TEST_F(EntityLocation, VertexEdgeFaceAndInsidePointsGiveBallShellPairAndOneTetra) {
  const int inner = Id(2, 2, 2), right = Id(3, 2, 2), corner = Id(0, 0, 0), side = Id(4, 2, 1);
  const int third = ThirdVertex(inner, right);
  const int boundaryThird = ThirdVertex(side, Id(4, 2, 2));
  const int* some = Tetra(k, 100);
  struct Case {
    const char* name;
    Point q;
    std::set<int> expected;
  };
  // The expected sets come from the vertex ids alone, without geometry. A point on a face
  // therefore expects one or two tetrahedra, according to how many hold its three vertices.
  const Case cases[] = {
      {"interior vertex", Centroid(k, {inner}), TetrasHolding(k, {inner})},
      {"box corner", Centroid(k, {corner}), TetrasHolding(k, {corner})},
      {"interior edge midpoint", Centroid(k, {inner, right}), TetrasHolding(k, {inner, right})},
      {"boundary edge midpoint", Centroid(k, {side, Id(4, 2, 2)}), TetrasHolding(k, {side, Id(4, 2, 2)})},
      {"interior face centroid", Centroid(k, {inner, right, third}), TetrasHolding(k, {inner, right, third})},
      {"boundary face centroid", Centroid(k, {side, Id(4, 2, 2), boundaryThird}),
       TetrasHolding(k, {side, Id(4, 2, 2), boundaryThird})},
      {"inside a tetrahedron", Centroid(k, {some[0], some[1], some[2], some[3]}), {100}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The start value may change the path of the search but not its result, so each one must give
    // the same set.
    for (int start : {0, 1, 250}) {
      List work, result;
      int status = 7;
      ASSERT_EQ(KernelMesh::LocatePointEntity(k, c.q.data(), start, work, result, &status), 0);
      EXPECT_EQ(status, 1);
      EXPECT_EQ(result.Set(), c.expected) << "start " << start;
      // Result.Set() merges repeated ids, so only the raw count reveals a tetrahedron that was
      // listed twice.
      EXPECT_EQ(result.Set().size(), static_cast<std::size_t>(result->count)) << "listed twice";
    }
  }
  EXPECT_MESH_VALID(k);
}

TEST_F(EntityLocation, TracesVertexAndEdgeHitsInDebugDeepMode) {
  const int v = Id(2, 2, 2), w = Id(3, 2, 2);
  List work, result;
  int status = 0;
  test::ScratchDirectory logs("locate_trace");
  // The trace parameters have to be set before the two calls, whose messages are collected
  // afterwards.
  k.params.debugPrefix.Set(logs.Prefix("trace"));
  k.params.debugDeep.Set(true);
  k.params.verbose.Set(kVerboseMaximal);
  ASSERT_EQ(KernelMesh::LocatePointEntity(k, Centroid(k, {v}).data(), 0, work, result, &status), 0);
  ASSERT_EQ(KernelMesh::LocatePointEntity(k, Centroid(k, {v, w}).data(), 0, work, result, &status), 0);
  std::vector<std::string> traces;
  for (const std::string& d : lk.messages.Descriptions()) {
    const std::size_t at = d.find("FIND : ");
    // Cutting at the marker drops whatever precedes it in the message.
    if (at != std::string::npos) traces.push_back(d.substr(at));
  }
  // One trace per call is expected, in the order of the calls.
  ASSERT_EQ(traces.size(), 2u);
  EXPECT_EQ(traces[0], "FIND : vertex " + std::to_string(v));
  // The edge trace joins both ids without a separator and in either order: 63 and 64 give 6364 or
  // 6463.
  EXPECT_TRUE(traces[1] == "FIND : edge " + std::to_string(v) + std::to_string(w) ||
              traces[1] == "FIND : edge " + std::to_string(w) + std::to_string(v))
      << traces[1];
}

TEST_F(EntityLocation, UnsetDebugDeepThrowsOnAVertexHitOnly) {
  k.params.debugDeep.Unset();
  List work, result;
  int status = 0;
  const int* some = Tetra(k, 10);
  // A point strictly inside a tetrahedron is located without reading the unset parameter, so this
  // call has to succeed before the vertex hit throws.
  const Point inside = Centroid(k, {some[0], some[1], some[2], some[3]});
  EXPECT_EQ(KernelMesh::LocatePointEntity(k, inside.data(), 0, work, result, &status), 0);
  EXPECT_EQ(status, 1);
  try {
    KernelMesh::LocatePointEntity(k, Centroid(k, {Id(2, 2, 2)}).data(), 0, work, result, &status);
    // Reached only if the call above returns normally. The try block is used so that the text of
    // the exception can be checked too.
    FAIL() << "no exception";
  } catch (const KernelException& e) {
    EXPECT_NE(std::string(e.what()).find("No default for debug deep"), std::string::npos);
  }
}

TEST_F(EntityLocation, OutsidePointsAndBadArguments) {
  List work, result;
  int status = 0;
  const Point far{10, 10, 10};
  ASSERT_EQ(KernelMesh::LocatePointEntity(k, far.data(), 0, work, result, &status), 0);
  // A point outside is an ordinary result: the call returns 0 and status says -1. Bad arguments
  // make the return value itself -1.
  EXPECT_EQ(status, -1);
  EXPECT_EQ(result->count, 0);
  EXPECT_EQ(KernelMesh::LocatePointEntity(k, nullptr, 0, work, result, &status), -1);
  EXPECT_EQ(KernelMesh::LocatePointEntity(k, far.data(), 0, nullptr, result, &status), -1);
  EXPECT_EQ(KernelMesh::LocatePointEntity(k, far.data(), 0, work, result, nullptr), -1);
}

TEST(EntityLocationEmpty, AMeshWithoutTetrahedraFindsNothing) {
  LocationKernel lk;
  Kernel& k = *lk;
  test::BuildSingleTetra(k);
  PrepareForLocation(k);
  // Clearing the first vertex id takes the only tetrahedron out of use while its slot stays in the
  // array.
  k.mesh.tetraVertices[0] = 0;
  List work, result;
  int status = 0;
  const Point q{0.1, 0.1, 0.1};
  ASSERT_EQ(KernelMesh::LocatePointEntity(k, q.data(), 0, work, result, &status), 0);
  EXPECT_EQ(status, -1);
}

}  // namespace
}  // namespace kyt::kernel::location_test
