// The intersection reports of both recovery twins: one message per pair whatever the
// order the pair is named in (an edge/edge pair being ordered), the report sets filled
// with the input entities only, nothing at all with ResilientInsertion on, and the
// edge/edge pairs whose ids fall in one bucket kept apart.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "foundation/connectivity/surface_lookups.hpp"
#include "foundation/kernel/process_ids.hpp"
#include "foundation/kernel/single_kernel.hpp"
#include "foundation/storage/mesh_storage.hpp"
#include "support/message_capture.hpp"
#include "support/mesh_fixtures.hpp"
#include "support/operation_fixtures.hpp"
#include "surface/insertion/context/insertion_context.hpp"
#include "surface/insertion/context/insertion_enr_context.hpp"
#include "surface/insertion/reports/intersection_reports.hpp"

namespace kyt::surface {
namespace {

using test::CapturedMessage;

// The plain twin: codes as returned.
struct PlainTwin {
  // The context is built from the same kernel that k refers to, and that kernel must outlive the
  // twin. The calls need both, since the plain functions take the kernel beside the context.
  explicit PlainTwin(kernel::Kernel& kernel) : k(kernel), c(kernel) {}
  int EdgeEdge(const int* ab, const int* cd) { return Insertion::ReportEdgeEdgeIntersection(k, c, ab, cd); }
  int EdgeFace(const int* ab, const int* f) { return Insertion::ReportEdgeFaceIntersection(k, c, ab, f); }
  int EdgeVertex(int v, const int* ab) { return Insertion::ReportEdgeVertexIntersection(k, c, v, ab); }
  int TriangleVertex(int v, const int* t) { return Insertion::ReportTriangleVertexIntersection(k, c, v, t); }
  // The plain functions return -1 for a null id array and 0 otherwise, so this value separates a
  // refused call from a reported or suppressed one.
  static constexpr int kNullCode = -1;
  kernel::Kernel& k;
  Insertion::Context c;
};

// The resilient twin: nothing returned, read as 0.
struct ResilientTwin {
  explicit ResilientTwin(kernel::Kernel& kernel) : c(kernel) {}
  // The comma discards the void call and yields 0, so that one typed test body compiles for both
  // twins. A check for 0 therefore proves nothing about the resilient twin; its behaviour shows in
  // the messages and the report sets.
  int EdgeEdge(const int* ab, const int* cd) { return InsertionENR::ReportEdgeEdgeIntersection(c, ab, cd), 0; }
  int EdgeFace(const int* ab, const int* f) { return InsertionENR::ReportEdgeFaceIntersection(c, ab, f), 0; }
  int EdgeVertex(int v, const int* ab) { return InsertionENR::ReportEdgeVertexIntersection(c, v, ab), 0; }
  int TriangleVertex(int v, const int* t) { return InsertionENR::ReportTriangleVertexIntersection(c, v, t), 0; }
  static constexpr int kNullCode = 0;
  InsertionENR::Context c;
};

// The unit cube of six tetrahedra with its hull as input surface: vertices 1..8 are
// surface vertices (1 + x + 2y + 4z), every cube edge and hull triangle an input entity;
// vertices 9 and 10 are volume vertices.
template <class Twin>
class IntersectionReportsTest : public ::testing::Test {
 protected:
  // The order matters. The lattice gives vertices 1 to 8, so the two added afterwards become 9 and
  // 10, the ids the tests use. The process id 1 accounts for the "pid - 1 : " prefix of the
  // expected texts. The capture is attached after the mesh is built, so that the tests start from
  // an empty message list, and the twin comes last, on a finished mesh.
  IntersectionReportsTest() : k(test::NewQuietKernel()) {
    test::BuildLatticeMesh(*k, 1);
    test::PrepareOperatorArrays(*k);
    test::AddHullTriangles(*k);
    test::AddVertex(*k, 0.5, 0.5, 0.25, kernel::kKindVolume);
    test::AddVertex(*k, 0.5, 0.5, 0.75, kernel::kKindVolume);
    kernel::KernelMesh::PushProcessId(*k, 1);
    capture.Attach(*k);
    twin = std::make_unique<Twin>(*k);
  }
  // The codes keep the order of arrival, so one comparison checks both how many reports went out
  // and in which sequence.
  std::vector<int> Codes() const {
    std::vector<int> out;
    for (const CapturedMessage& m : capture.Messages()) out.push_back(m.code);
    return out;
  }
  // Returns a reference into the twin's own context, so a later call sees the entries that further
  // reports have added.
  ReportSets& Sets() { return twin->c.reports; }
  // A hull triangle and its vertices.
  std::vector<int> Triangle(int t) const {
    // Triangle ids start at 1 and the vertices lie three by three: triangle 1 is read at offsets 0
    // to 2, triangle 2 at 3 to 5.
    const int* v = k->mesh.triangleVertices + 3 * (t - 1);
    return {v[0], v[1], v[2]};
  }
  // Members are destroyed in reverse order: the twin, which refers to the kernel, goes first, then
  // the capture attached to it, and the kernel last.
  std::unique_ptr<kernel::Kernel> k;
  test::MessageCapture capture;
  std::unique_ptr<Twin> twin;
};

using Twins = ::testing::Types<PlainTwin, ResilientTwin>;
// Every TYPED_TEST below runs once per twin, so an expectation holds for both unless it goes
// through kNullCode.
TYPED_TEST_SUITE(IntersectionReportsTest, Twins);

TYPED_TEST(IntersectionReportsTest, EachPairIsReportedOnceInAnyOrder) {
  auto& t = *this->twin;
  const std::vector<int> f = this->Triangle(1);
  const int edge[2] = {9, 10}, reversed[2] = {10, 9};
  // The rotated copy keeps the orientation and the flipped one reverses it; both must be
  // recognised as the same face.
  const int face[3] = {f[0], f[1], f[2]}, rotated[3] = {f[1], f[2], f[0]}, flipped[3] = {f[2], f[1], f[0]};
  EXPECT_EQ(t.EdgeFace(edge, face), 0);
  EXPECT_EQ(t.EdgeFace(edge, face), 0);
  EXPECT_EQ(t.EdgeFace(reversed, rotated), 0);
  EXPECT_EQ(t.EdgeFace(reversed, flipped), 0);
  const std::vector<CapturedMessage> m = this->capture.Messages();
  // Four calls with both edge directions and three vertex orders leave a single message, which
  // carries the ids in the order of the first call.
  ASSERT_EQ(m.size(), 1u);
  EXPECT_EQ(m[0].code, 5623);
  EXPECT_EQ(m[0].severity, 2);
  EXPECT_EQ(m[0].description, "pid - 1 : Intersection between an edge and a face 9 10 " + std::to_string(f[0]) +
                                  " " + std::to_string(f[1]) + " " + std::to_string(f[2]));
  EXPECT_EQ(m[0].ints, (std::vector<std::int32_t>{9, 10, f[0], f[1], f[2]}));

  this->capture.Clear();
  const int tri2[3] = {f[2], f[0], f[1]};
  t.TriangleVertex(9, face);
  t.TriangleVertex(9, tri2);
  t.TriangleVertex(9, flipped);
  // Vertex 9 is itself an end of this edge, and the pair is still reported. It accounts for the
  // first 5621 in the expected codes.
  t.EdgeVertex(9, reversed + 0);
  const int e12[2] = {1, 2}, e21[2] = {2, 1};
  t.EdgeVertex(10, e12);
  t.EdgeVertex(10, e21);
  EXPECT_EQ(this->Codes(), (std::vector<int>{5631, 5621, 5621}));
  const std::vector<CapturedMessage> all = this->capture.Messages();
  // The vertex is the first argument of the call but the last id of the message, after the three
  // of the triangle.
  EXPECT_EQ(all[0].ints, (std::vector<std::int32_t>{f[0], f[1], f[2], 9}));
  EXPECT_EQ(all[2].description, "pid - 1 : Intersection between an edge and a vertex 1 2 10");
  EXPECT_EQ(all[2].ints, (std::vector<std::int32_t>{1, 2, 10}));

  this->capture.Clear();
  const int e26[2] = {2, 6};
  // Swapping the two edges gives a new report, while turning one edge round does not: (1 2, 2 6)
  // and (2 6, 1 2) are sent, and (2 1, 2 6) is dropped as a repeat of the first.
  t.EdgeEdge(e12, e26);
  t.EdgeEdge(e26, e12);
  t.EdgeEdge(e21, e26);
  ASSERT_EQ(this->Codes(), (std::vector<int>{5622, 5622})) << "the swapped pair is a second report";
  EXPECT_EQ(this->capture.Messages()[1].description, "pid - 1 : Intersection between an edge and an edge 2 6 1 2");
}

// Vertices imported from a host mesh are named as the caller numbered them too, 0 standing
// for a vertex the mesher made; the ids the message carries stay the kernel's.
TYPED_TEST(IntersectionReportsTest, ImportedVerticesAreNamedByTheirInputNumbersToo) {
  auto& t = *this->twin;
  // Vertices 1 to 8 get the numbers 101 to 108, while 9 and 10 get none. That is why vertex 10
  // appears as 0 in the second description below.
  for (int v = 1; v <= 8; ++v) kernel::KernelMesh::SetVertexInputNumber(*this->k, v, 100 + v);
  const int e12[2] = {1, 2}, e26[2] = {2, 6};
  t.EdgeEdge(e12, e26);
  t.EdgeVertex(10, e12);
  const std::vector<CapturedMessage> m = this->capture.Messages();
  ASSERT_EQ(m.size(), 2u);
  EXPECT_EQ(m[0].description,
            "pid - 1 : Intersection between an edge and an edge 1 2 2 6 (input vertices 101 102 102 106)");
  EXPECT_EQ(m[0].ints, (std::vector<std::int32_t>{1, 2, 2, 6}));
  EXPECT_EQ(m[1].description, "pid - 1 : Intersection between an edge and a vertex 1 2 10 (input vertices 101 102 0)");
}

TYPED_TEST(IntersectionReportsTest, OnlyInputEntitiesJoinTheReportSets) {
  auto& t = *this->twin;
  const std::vector<int> f = this->Triangle(1);
  const int face[3] = {f[0], f[1], f[2]};
  const int volumeEdge[2] = {9, 10}, inputEdge[2] = {2, 6}, otherInput[2] = {3, 4};
  // Vertices 1 and 8 are opposite corners of the cube. Both are surface vertices, but no input
  // edge joins them, so surface ends alone do not qualify an edge for the set.
  const int notAnEdge[2] = {1, 8};
  const int volumeFace[3] = {9, 10, 1};
  t.EdgeFace(volumeEdge, volumeFace);
  t.TriangleVertex(9, volumeFace);
  t.EdgeVertex(10, volumeEdge);
  t.EdgeEdge(volumeEdge, notAnEdge);
  // The four calls are of four different kinds, so none can be taken for a repeat of another.
  EXPECT_EQ(this->capture.Messages().size(), 4u) << "messaged all the same";
  EXPECT_TRUE(this->Sets().ReportedVertices.empty());
  EXPECT_TRUE(this->Sets().ReportedEdges.empty());
  EXPECT_TRUE(this->Sets().ReportedTriangles.empty());

  // These three calls name triangle 1 twice, vertices 5 and 7, and edges 2-6 and 3-4. The sets
  // hold each id once, whichever kind of report brought it.
  t.EdgeFace(inputEdge, face);
  t.TriangleVertex(5, face);
  t.EdgeVertex(7, otherInput);
  const int edge26 = kernel::KernelMesh::FindEdgeOfSurfaceVertexArray(*this->k, inputEdge);
  const int edge34 = kernel::KernelMesh::FindEdgeOfSurfaceVertexArray(*this->k, otherInput);
  // A lookup that finds nothing yields 0; without these checks a failed lookup would only show as
  // a confusing difference between the sets.
  ASSERT_NE(edge26, 0);
  ASSERT_NE(edge34, 0);
  EXPECT_EQ(this->Sets().ReportedEdges, (std::unordered_set<int>{edge26, edge34}));
  EXPECT_EQ(this->Sets().ReportedTriangles, std::unordered_set<int>{1});
  EXPECT_EQ(this->Sets().ReportedVertices, (std::unordered_set<int>{5, 7}));
}

TYPED_TEST(IntersectionReportsTest, ResilientInsertionSuppressesEveryReport) {
  auto& t = *this->twin;
  this->k->mesh.options.resilientInsertion = 1;
  const int ab[2] = {1, 2}, cd[2] = {2, 6}, face[3] = {1, 2, 3};
  // A suppressed report returns 0 in the plain twin as well, so a caller cannot take it for the
  // null array error.
  EXPECT_EQ(t.EdgeEdge(ab, cd), 0);
  EXPECT_EQ(t.EdgeFace(ab, face), 0);
  EXPECT_EQ(t.EdgeVertex(9, ab), 0);
  EXPECT_EQ(t.TriangleVertex(9, face), 0);
  EXPECT_TRUE(this->capture.Messages().empty());
  const IntersectionReportTables& tables = t.c.intersections;
  EXPECT_FALSE(tables.IntersectionTablesReady);
  // The key tables keep their initial 11 buckets, which shows that suppressed calls stop before
  // the large tables are made.
  EXPECT_EQ(tables.EdgeFaceKeys->bucketCount, 11);
  EXPECT_EQ(tables.EdgeEdgeKeys->bucketCount, 11);
  EXPECT_EQ(tables.TriangleVertexKeys->bucketCount, 11);
  EXPECT_EQ(tables.EdgeVertexKeys->bucketCount, 11);
  EXPECT_EQ(tables.EdgeEdgeKeys->count, 0);

  // The option is read at each call, not when the context is built, so the same twin reports again
  // once it is cleared. The first report then readies the tables of the other kinds too: an
  // edge/vertex call also brings the edge/face keys to 111101.
  this->k->mesh.options.resilientInsertion = 0;
  t.EdgeVertex(9, ab);
  EXPECT_TRUE(tables.IntersectionTablesReady);
  EXPECT_EQ(tables.EdgeVertexKeys->bucketCount, 111101);
  EXPECT_EQ(tables.EdgeFaceKeys->capacity, 111101);
}

TYPED_TEST(IntersectionReportsTest, NullIdArrays) {
  auto& t = *this->twin;
  const int ab[2] = {1, 2}, face[3] = {1, 2, 3};
  constexpr int kNull = TypeParam::kNullCode;
  // Either argument may be the null one. The plain twin answers -1, the resilient twin has no code
  // to give, and neither sends a message.
  EXPECT_EQ(t.EdgeEdge(nullptr, ab), kNull);
  EXPECT_EQ(t.EdgeEdge(ab, nullptr), kNull);
  EXPECT_EQ(t.EdgeFace(ab, nullptr), kNull);
  EXPECT_EQ(t.EdgeVertex(9, nullptr), kNull);
  EXPECT_EQ(t.TriangleVertex(9, nullptr), kNull);
  EXPECT_EQ(t.EdgeFace(nullptr, face), kNull);
  EXPECT_TRUE(this->capture.Messages().empty());
}

// (1, 8, 2, 6) and (1, 8, 3, 4) have one product, so one bucket: the second pair is told
// apart by its second edge.
TYPED_TEST(IntersectionReportsTest, EdgeEdgePairsOfOneBucketAreTwoReports) {
  auto& t = *this->twin;
  // Both products are 96: 1*8*2*6 and 1*8*3*4. A comparison by bucket alone would lose the second
  // pair.
  const int first[2] = {1, 8}, second[2] = {2, 6}, third[2] = {3, 4};
  t.EdgeEdge(first, second);
  t.EdgeEdge(first, third);
  // The repeat must be found behind another entry of the same bucket, hence two messages and not
  // three.
  t.EdgeEdge(first, third);
  EXPECT_EQ(this->Codes(), (std::vector<int>{5622, 5622}));
  const int e26 = kernel::KernelMesh::FindEdgeOfSurfaceVertexArray(*this->k, second);
  const int e34 = kernel::KernelMesh::FindEdgeOfSurfaceVertexArray(*this->k, third);
  // Edge 1-8 takes part in both reports but is no input edge, so just the two second edges are in
  // the set.
  EXPECT_EQ(this->Sets().ReportedEdges, (std::unordered_set<int>{e26, e34}));
}

}  // namespace
}  // namespace kyt::surface
