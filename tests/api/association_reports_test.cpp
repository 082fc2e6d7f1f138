// The association reports of the master kernel: what a handle that the entity reporter
// named stands for, once per handle, for imported meshes and exact bodies.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "QORIMshKYTCore.h"
#include "api/helper_block.hpp"
#include "api/mesher_fixture.hpp"
#include "bridge/bridge.hpp"
#include "bridge/bridge_fixture.hpp"
#include "host/geometry/builders.h"
#include "host/mesh/mesh.h"

namespace kyt::kernel::test {
namespace {

using Helper = QORIMshKYTCore<0>::helper;
using VI = QORMshVertexIndex;
using EI = QORMshElementIndex;

// One association message, cut down to the parts the tests compare. The defaulted equality takes
// in code, text and integers, so the order of the integers counts as well.
struct Sent {
  int code;
  std::string text;
  std::vector<std::int32_t> ints;
  friend bool operator==(const Sent&, const Sent&) = default;
};

// GoogleTest finds this overload by argument-dependent lookup, so a failed comparison of lists
// prints code, text and integers instead of raw bytes.
void PrintTo(const Sent& s, std::ostream* out) {
  *out << s.code << " \"" << s.text << "\" [";
  for (const std::int32_t i : s.ints) *out << i << ' ';
  *out << ']';
}

// Picks the association messages out of everything captured, in the order they were sent. Other
// traffic is skipped by code, so a test can compare the whole result with an exact list.
std::vector<Sent> Associations(const kyt::test::MessageCapture& log) {
  std::vector<Sent> out;
  for (const kyt::test::CapturedMessage& m : log.Messages()) {
    if (m.code < 8800 || m.code > 8999) continue;
    EXPECT_EQ(m.severity, 0);
    // The prefix is ten characters long, which is why the next line cuts at 10. Expected texts are
    // therefore written without it.
    EXPECT_EQ(m.description.rfind("pid - 1 : ", 0), 0u);
    out.push_back({m.code, m.description.substr(10), m.ints});
  }
  return out;
}

// A mesh with two triangles, topological face 2, edges 3 and 4 and vertex 5 (on vertex 1),
// imported second after another mesh, so that its import position is 2.
void FillMesh(QORMshMesh& m) {
  const double p[4][3] = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1, 1, 0}};
  for (int i = 0; i < 4; ++i) m.AddVertex(VI(i + 1), p[i][0], p[i][1], p[i][2]);
  m.AddElement(EI(1), 3, 6, {1, 2, 3});
  m.AddElement(EI(2), 3, 6, {2, 4, 3});
  // Element 3 is the two-node element along the side from vertex 1 to vertex 2 of the first
  // triangle; topological edge 3 is made of it.
  m.AddElement(EI(3), 1, 9, {1, 2});
  m.AddTopoFace(QORMshTopoFaceIndex(2), 6);
  m.AddFaceElement(QORMshTopoFaceIndex(2), EI(1), QORMshElement::kAsStored);
  m.AddTopoEdge(QORMshTopoEdgeIndex(3), 9);
  m.AddEdgeElement(QORMshTopoEdgeIndex(3), EI(3), QORMshElement::kAsStored);
  // Edge 4 gets no elements. It must still receive a handle on import and be reported like edge 3.
  m.AddTopoEdge(QORMshTopoEdgeIndex(4), 0);
  m.AddTopoVertex(QORMshTopoVertexIndex(5), 0);
  // The topological index 5 differs from the mesh vertex 1 it sits on, so a report that mixed up
  // the two would show the wrong number.
  m.AddTopoVertexVertex(QORMshTopoVertexIndex(5), VI(1));
}

// Holds two imported meshes and one imported box. Meshes and bodies are counted separately: the
// box is body 1 although two meshes came before it.
class AssociationReportsTest : public BridgeFixture {
 protected:
  AssociationReportsTest() {
    b.params.version.Set(5);
    first.AddVertex(VI(1), 5, 5, 5);
    EXPECT_EQ(Helper::ImportMeshWork(b, &first), 1);
    FillMesh(mesh);
    EXPECT_EQ(Helper::ImportMeshWork(b, &mesh), 2);
    const double lo[3] = {0, 0, 3}, hi[3] = {1, 1, 4};
    body = QORGeoBuilders::MakeBox(factory, lo, hi);
    EXPECT_EQ(Helper::ImportBodyWork(b, body), 1);
    // Drops whatever the imports sent, so that each test sees its own reports alone.
    capture.Clear();
  }
  template <class Index>
  int HandleOf(const auto& table, Index index) {
    // The key pairs the index with the address of the mesh, since an index alone is ambiguous
    // between meshes. A missing entry makes at() throw, which fails the test at once.
    return table.at(MeshIndexKey<Index>{index, &mesh}).id;
  }
  int MeshHandle() { return b.meshRegistry.HandleOfMesh(&mesh).id; }
  int BodyHandle() { return b.cad.HandleOfBody(body).id; }

  QORMshMesh first;
  QORMshMesh mesh;
  QORBody* body = nullptr;
};

std::string S(long i) { return std::to_string(i); }

// Five calls give five messages, but not one each: the first edge also brings the mesh line,
// directly after its own, and the second call for the face adds nothing.
TEST_F(AssociationReportsTest, TopologicalIndicesOfAMeshThenTheMeshOnce) {
  const int edge3 = HandleOf(b.meshRegistry.topoEdgeHandles, QORMshTopoEdgeIndex(3));
  const int edge4 = HandleOf(b.meshRegistry.topoEdgeHandles, QORMshTopoEdgeIndex(4));
  const int face = HandleOf(b.meshRegistry.topoFaceHandles, QORMshTopoFaceIndex(2));
  const int vertex = HandleOf(b.meshRegistry.topoVertexHandles, QORMshTopoVertexIndex(5));
  const int m = MeshHandle();
  b.ReportTopoEdgeAssociation(edge3);
  b.ReportTopoEdgeAssociation(edge4);
  b.ReportTopoFaceAssociation(face);
  b.ReportTopoFaceAssociation(face);
  b.ReportTopoVertexAssociation(vertex);
  EXPECT_EQ(Associations(capture),
            (std::vector<Sent>{
                {8912, "Handle " + S(edge3) + " is associated with QORMshTopoEdgeIndex 3 in " + S(m), {edge3, 3, m}},
                {8800, "Handle " + S(m) + " is associated with QORIMshMesh #2", {m, 2}},
                {8912, "Handle " + S(edge4) + " is associated with QORMshTopoEdgeIndex 4 in " + S(m), {edge4, 4, m}},
                {8913, "Handle " + S(face) + " is associated with QORMshTopoFaceIndex 2 in " + S(m), {face, 2, m}},
                // The text names a vertex index for a topological vertex index.
                {8910, "Handle " + S(vertex) + " is associated with QORMshVertexIndex 5 in " + S(m), {vertex, 5, m}},
            }));
}

TEST_F(AssociationReportsTest, AnEdgeSharedByTwoFacesNamesItsBodyOncePerPath) {
  // An edge of the box lies on two faces of its one volume.
  QOREdge* edge = b.cad.handleEdges.begin()->second;
  const int h = b.cad.handleEdges.begin()->first.id;
  // The two faces are the two paths from the edge to the body, and they account for the two equal
  // edge messages expected below.
  ASSERT_EQ(b.cad.edgeFaces.count(edge), 2u);
  const int bh = BodyHandle();
  const std::string tag = S(edge->GetPersistentTag());
  b.ReportTopoEdgeAssociation(h);
  const Sent perPath{8921, "Handle " + S(h) + " is associated with QOREdge " + tag + " in " + S(bh),
                     {h, static_cast<std::int32_t>(edge->GetPersistentTag()), bh}};
  const Sent ofBody{8801,
                    "Handle " + S(bh) + " is associated with QORBody #1 at persistent tag " +
                        S(body->GetPersistentTag()),
                    {bh, 1, static_cast<std::int32_t>(body->GetPersistentTag())}};
  // The once-per-handle rule applies to the call, not to the paths inside it: the edge line comes
  // twice, while the body line follows the first path only.
  EXPECT_EQ(Associations(capture), (std::vector<Sent>{perPath, ofBody, perPath}));

  // A face of the box: one path, and its body was told already.
  capture.Clear();
  QORFace* face = b.cad.handleFaces.begin()->second;
  const int fh = b.cad.handleFaces.begin()->first.id;
  b.ReportTopoFaceAssociation(fh);
  EXPECT_EQ(Associations(capture),
            (std::vector<Sent>{{8922,
                                "Handle " + S(fh) + " is associated with QORFace " + S(face->GetPersistentTag()) +
                                    " in " + S(bh),
                                {fh, static_cast<std::int32_t>(face->GetPersistentTag()), bh}}}));
}

TEST_F(AssociationReportsTest, HandlesThatNameNothingToReport) {
  // Lies beyond the last handle drawn, so no table holds it.
  const int unknown = b.handleCounter + 50;
  // This handle does exist, but it belongs to a vertex of the exact body, for which the vertex
  // report sends nothing.
  const int exactVertex = b.cad.handleVertices.begin()->first.id;
  b.ReportTopoEdgeAssociation(unknown);
  b.ReportTopoFaceAssociation(unknown);
  b.ReportTopoVertexAssociation(exactVertex);
  // A handle is marked as reported even when the lookup finds nothing to say.
  EXPECT_TRUE(b.reportedTopoEdges.contains(Handle<int>{unknown}));
  EXPECT_TRUE(b.reportedTopoVertices.contains(Handle<int>{exactVertex}));
  // Zero and negative handles must return before any set is touched; the size checks below would
  // catch a stray entry.
  for (const int ignored : {0, -1}) {
    b.ReportTopoEdgeAssociation(ignored);
    b.ReportTopoFaceAssociation(ignored);
    b.ReportTopoVertexAssociation(ignored);
    b.ReportMeshAssociation(ignored);
    b.ReportBodyAssociation(ignored);
    b.GatherVertex(ignored);
    b.GatherEdge(ignored);
    b.GatherTriangle(ignored);
  }
  EXPECT_TRUE(Associations(capture).empty());
  // The one entry is the unknown handle from above.
  EXPECT_EQ(b.reportedTopoEdges.size(), 1u);
  EXPECT_EQ(b.reportedMeshes.size() + b.reportedBodies.size(), 0u);
  EXPECT_TRUE(b.gatheredVertices.empty() && b.gatheredEdges.empty() && b.gatheredTriangles.empty());

  // A mesh or a body handle that names none: the failure, and the handle is not tried again.
  ExpectThrows<BridgeException>([&] { b.ReportMeshAssociation(unknown); }, "Handle not imported as QORIMshMesh");
  EXPECT_NO_THROW(b.ReportMeshAssociation(unknown));
  ExpectThrows<BridgeException>([&] { b.ReportBodyAssociation(unknown); }, "Handle not imported as QORBody");
}

TEST(AssociationResetTest, AfterTheMeshersResetAHandleIsReportedAgain) {
  kyt::test::ClearOverrideEnvironment();
  QORIMshKYTCore<0> mesher;
  kyt::test::MessageCapture capture;
  ASSERT_EQ(mesher.Init(), QOR_S_OK);
  Bridge& master = kyt::test::BlockOf(mesher)->Master();
  capture.Attach(master);
  master.params.version.Set(5);
  QORMshMesh mesh;
  FillMesh(mesh);
  ASSERT_EQ(Helper::ImportMeshWork(master, &mesh), 1);
  const int face = master.meshRegistry.topoFaceHandles.at(TopoFaceIndexKey{QORMshTopoFaceIndex(2), &mesh}).id;
  // Read before the reset, because the mesh is registered again under this same handle afterwards.
  const Handle<int> meshHandle = master.meshRegistry.HandleOfMesh(&mesh);
  // Clears the capture first, so the count covers this one call.
  const auto report = [&] {
    capture.Clear();
    master.ReportTopoFaceAssociation(face);
    return Associations(capture).size();
  };
  // Two messages are the face line and the mesh line; the repeat gives none.
  EXPECT_EQ(report(), 2u);
  EXPECT_EQ(report(), 0u);

  ASSERT_EQ(mesher.Reset(), QOR_S_OK);
  // The same entities under the same handles, as a caller keeping its handles would see.
  master.meshRegistry.RegisterMesh(&mesh, meshHandle);
  master.meshRegistry.handleTopoFaces[Handle<int>{face}] = TopoFaceIndexKey{QORMshTopoFaceIndex(2), &mesh};
  // Two again shows that both marks were dropped. Had the mesh stayed marked, only the face line
  // would come.
  EXPECT_EQ(report(), 2u);
}

}  // namespace
}  // namespace kyt::kernel::test
