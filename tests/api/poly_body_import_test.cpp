// The import of polyhedral bodies straight into a master kernel: kernel entities, topology
// records, imported tags, registrations and explicit domains, and the debug dump.
#include <gtest/gtest.h>

#include <array>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "foundation/mesh/mesh_access.hpp"
#include "QORIMshKYTCore.h"
#include "bridge/bridge.hpp"
#include "bridge/bridge_fixture.hpp"
#include "foundation/errors/exceptions.hpp"
#include "foundation/mesh/mesh_constants.hpp"
#include "foundation/storage/mesh_storage.hpp"
#include "foundation/queries/entity_queries.hpp"
#include "foundation/kernel/topo_model.hpp"
#include "host/polyhedral/poly_body.h"
#include "host/polyhedral/poly_builders.h"
#include "host/system/unicode_string.h"
#include "support/mesh_validator.hpp"

namespace kyt::kernel::test {
namespace {

using Helper = QORIMshKYTCore<0>::helper;
using Vec = std::array<double, 3>;

class PolyBodyImportTest : public BridgeFixture {
 protected:
  QORPolyBody* Keep(QORPolyBody* body) {
    kept_.emplace_back(body);
    return body;
  }
  int Import(QORPolyBody* body) { return Helper::ImportPolyBodyWork(b, body); }

  Vec Position(int v) const {
    const double* c = VertexPoint(b.mesh, v);
    return {c[0], c[1], c[2]};
  }
  std::array<int, 2> EdgeEnds(int e) const { return {EdgeVertices(b.mesh, e)[0], EdgeVertices(b.mesh, e)[1]}; }
  // The kernel edges of the chain of a topology edge, in order.
  std::vector<int> EdgesOf(int topoEdge) const {
    std::vector<int> out;
    for (int e = 1; e <= b.mesh.edgeCount; ++e) {
      if (KernelMesh::GetEdgeTopoEdge(b, e) == topoEdge) out.push_back(e);
    }
    return out;
  }
  // Whether some kernel edge or triangle uses vertex v.
  bool IsUsed(int v) const {
    for (int i = 0; i < 2 * b.mesh.edgeCount; ++i) {
      if (b.mesh.edgeVertices[i] == v) return true;
    }
    for (int i = 0; i < 3 * b.mesh.triangleCount; ++i) {
      if (b.mesh.triangleVertices[i] == v) return true;
    }
    return false;
  }
  // The inside values under which a face is registered in a volume.
  std::vector<int> SidesIn(QORPolyVolume* volume, QORPolyFace* face) const {
    std::vector<int> out;
    const auto [first, last] = b.poly.polyVolumeFaces.equal_range(volume);
    for (auto it = first; it != last; ++it) {
      if (it->second.first == face) out.push_back(it->second.second);
    }
    return out;
  }

 private:
  std::vector<PolyBodyPtr> kept_;
};

TEST_F(PolyBodyImportTest, CubeGivesVerticesEdgeChainsFaceTrianglesAndOneExplicitDomain) {
  QORPolyBody* cube = Keep(QORPolyBuilders::MakeCube());
  EXPECT_EQ(Import(cube), 1);

  // 8 corners, the middles of the 12 edges, the centres of the 6 faces.
  ASSERT_EQ(b.mesh.vertexCount, 26);
  for (int v = 1; v <= b.mesh.vertexCount; ++v) {
    EXPECT_EQ(KernelMesh::VertexKind(b, v), kKindSurface);
    EXPECT_NE(b.mesh.vertexFlags[v - 1] & kVertexUntouched, 0);
  }
  for (int i = 1; i <= 8; ++i) {
    const QORPolyVertex* pv = cube->GetVertex(i);
    double xyz[3];
    pv->GetPoint().GetCoordinates(xyz);
    EXPECT_EQ(Position(i), (Vec{xyz[0], xyz[1], xyz[2]}));
    const int topo = KernelMesh::GetVertexTopoVertex(b, i);
    ASSERT_TRUE(TopoModel::IsValidTopoVertexIndex(b, topo));
    EXPECT_EQ(b.topology.topoVertices[topo - 1].originalId, b.poly.polyVertexHandles.at(cube->GetVertex(i)).id);
    EXPECT_EQ(b.topology.topoVertices[topo - 1].tag, b.poly.HandleOfPolyBody(cube).id);
  }

  // Each edge: two kernel edges from its start through its middle to its end.
  ASSERT_EQ(b.topology.topoEdges.size(), 12u);
  EXPECT_EQ(b.mesh.edgeCount, 24);
  for (int te = 1; te <= 12; ++te) {
    const std::vector<int> chain = EdgesOf(te);
    ASSERT_EQ(chain.size(), 2u);
    const QORPolyEdge* edge = cube->GetEdge(te);
    const int start = EdgeEnds(chain[0])[0];
    const int middle = EdgeEnds(chain[0])[1];
    EXPECT_EQ(EdgeEnds(chain[1])[0], middle);
    double s[3], e[3];
    edge->GetStartVertex()->GetPoint().GetCoordinates(s);
    edge->GetEndVertex()->GetPoint().GetCoordinates(e);
    EXPECT_EQ(Position(start), (Vec{s[0], s[1], s[2]}));
    EXPECT_EQ(Position(EdgeEnds(chain[1])[1]), (Vec{e[0], e[1], e[2]}));
    EXPECT_EQ(Position(middle), (Vec{(s[0] + e[0]) / 2, (s[1] + e[1]) / 2, (s[2] + e[2]) / 2}));
    EXPECT_EQ(b.topology.topoEdges[te - 1].originalId, b.poly.HandleOfPolyEdge(cube->GetEdge(te)).id);
  }

  // Eight triangles per face, each on its face's record.
  EXPECT_EQ(b.mesh.triangleCount, 48);
  ASSERT_EQ(b.topology.topoFaces.size(), 6u);
  std::vector<int> perFace(7, 0);
  for (int t = 1; t <= b.mesh.triangleCount; ++t) {
    const int f = KernelMesh::GetTriangleTopoFace(b, t);
    ASSERT_TRUE(f >= 1 && f <= 6);
    ++perFace[f];
  }
  for (int f = 1; f <= 6; ++f) {
    EXPECT_EQ(perFace[f], 8);
    EXPECT_EQ(b.topology.topoFaces[f - 1].originalId, b.poly.HandleOfPolyFace(cube->GetFace(f)).id);
    EXPECT_EQ(SidesIn(cube->GetVolume(1), cube->GetFace(f)), std::vector<int>{-1});
  }

  // One volume record, one domain recorded as an explicit domain.
  const Handle<int> body = b.poly.HandleOfPolyBody(cube);
  ASSERT_EQ(b.topology.topoVolumes.size(), 1u);
  EXPECT_EQ(b.topology.topoVolumes[0].originalId, body.id);
  ASSERT_EQ(b.topology.topoDomains.size(), 1u);
  const Handle<int> volume = b.poly.HandleOfPolyVolume(cube->GetVolume(1));
  const TopoRecord& domain = b.topology.topoDomains[0];
  EXPECT_EQ(domain.originalId, volume.id);
  EXPECT_EQ(domain.tag, body.id);
  EXPECT_FALSE(domain.toKeep || domain.flags[kDomainImplicit] || domain.flags[kDomainArtificial]);
  ASSERT_EQ(b.constraints.explicitDomains.size(), 1u);
  const auto found = b.constraints.explicitDomains.find(volume);
  ASSERT_NE(found, b.constraints.explicitDomains.end());
  ASSERT_EQ(found->second.records.size(), 1u);
  const DomainFlags& flags = found->second.records[0];
  // To keep (the constraint's second option, stored first), nothing else.
  EXPECT_TRUE(flags.flagA);
  EXPECT_FALSE(flags.flagB || flags.flagC);

  // 27 cell tags, one record each, which the records' refs name.
  EXPECT_EQ(b.importedTags.size(), 27u);
  EXPECT_EQ(b.poly.tagHandles.size(), 27u);
  const int ref = domain.ref;
  ASSERT_TRUE(KernelMesh::IsValidImportedTagIndex(b, ref));
  EXPECT_EQ(b.importedTags[ref - 1].second, static_cast<int>(cube->GetVolume(1)->GetCellTag()));
  EXPECT_EQ(b.importedTags[ref - 1].first, b.poly.HandleOfPolyTag(cube->GetVolume(1)->GetCellTag()).id);

  // The frame exists and stays empty.
  const Frame& frame = b.polyBodyFrames.at(cube);
  EXPECT_TRUE(frame.vertices.empty() && frame.edges.empty() && frame.triangles.empty() && frame.tetrahedra.empty());
  EXPECT_MESH_VALID(b);
}

// Edges whose polylines have only their two ends are single kernel edges.
TEST_F(PolyBodyImportTest, TetrahedronEdgesAreSingleKernelEdges) {
  EXPECT_EQ(Import(Tetrahedron()), 1);
  EXPECT_EQ(b.mesh.vertexCount, 4);
  EXPECT_EQ(b.mesh.edgeCount, 6);
  EXPECT_EQ(b.mesh.triangleCount, 4);
  for (int te = 1; te <= 6; ++te) EXPECT_EQ(EdgesOf(te).size(), 1u);
  EXPECT_MESH_VALID(b);
}

TEST_F(PolyBodyImportTest, VerticesSharingATagShareOneRecordAndTheLaterVertexIsUsed) {
  QORPolyBuilders::CubeOptions options;
  options.sharedVertexTag = true;
  QORPolyBody* cube = Keep(QORPolyBuilders::MakeCube(options));
  Import(cube);
  EXPECT_EQ(b.poly.tagHandles.size(), 26u);
  EXPECT_EQ(b.importedTags.size(), 26u);
  // Both polyhedral vertices keep handles and topology vertices of their own, with one ref.
  const int first = KernelMesh::GetVertexTopoVertex(b, 1);
  const int second = KernelMesh::GetVertexTopoVertex(b, 2);
  ASSERT_NE(first, second);
  EXPECT_EQ(b.topology.topoVertices[first - 1].ref, b.topology.topoVertices[second - 1].ref);
  // Kernel vertex 1 is left without edges or triangles; the edges of the first vertex
  // start at kernel vertex 2.
  EXPECT_FALSE(IsUsed(1));
  EXPECT_TRUE(IsUsed(2));
  EXPECT_MESH_VALID(b);
}

TEST_F(PolyBodyImportTest, TriangleOnAVertexWithoutCellButWithAnIndexIsDropped) {
  QORPolyBuilders::CubeOptions options;
  options.vertexWithoutCell = true;
  Import(Keep(QORPolyBuilders::MakeCube(options)));
  // Six of the eight triangles of the first face touch its middle vertex.
  EXPECT_EQ(b.mesh.triangleCount, 42);
  int onFirstFace = 0;
  for (int t = 1; t <= b.mesh.triangleCount; ++t) onFirstFace += KernelMesh::GetTriangleTopoFace(b, t) == 1 ? 1 : 0;
  EXPECT_EQ(onFirstFace, 2);
  EXPECT_EQ(b.mesh.vertexCount, 25);
  EXPECT_MESH_VALID(b);
}

TEST_F(PolyBodyImportTest, SharedFaceIsInsideBothVolumesWithNegatedOrientations) {
  QORPolyBody* body = Keep(QORPolyBuilders::MakeTwoTetrahedra());
  Import(body);
  QORPolyFace* shared = body->GetFace(4);
  EXPECT_EQ(SidesIn(body->GetVolume(1), shared), std::vector<int>{-1});
  EXPECT_EQ(SidesIn(body->GetVolume(2), shared), std::vector<int>{1});
  EXPECT_TRUE(b.poly.danglingFaces.empty());
  EXPECT_EQ(b.topology.topoDomains.size(), 2u);
  EXPECT_EQ(b.constraints.explicitDomains.size(), 2u);
  EXPECT_MESH_VALID(b);
}

TEST_F(PolyBodyImportTest, FaceWithoutVolumeIsDangling) {
  QORPolyBody* body = Keep(QORPolyBuilders::MakeTetrahedron(true));
  Import(body);
  const auto [first, last] = b.poly.danglingFaces.equal_range(body);
  ASSERT_EQ(std::distance(first, last), 1);
  EXPECT_EQ(first->second, body->GetFace(5));
  EXPECT_EQ(b.mesh.triangleCount, 5);
  EXPECT_MESH_VALID(b);
}

TEST_F(PolyBodyImportTest, EdgeMetTwiceOnOneFaceFails) {
  QORPolyBody* body = Tetrahedron();
  QORPolyFace* face = body->GetFace(1);
  QORPolyEdge* edge = face->GetFirstOrbit()->GetUses()[0].edge;
  // A second orbit that runs along the face's first edge again.
  ASSERT_EQ(body->FaceNewOrbit(face), 0);
  QORPolySurfaceVertexLine* line = QORPolySurfaceVertexLine::New(face->GetSurface(), 0, 0);
  line->AppendSurfaceVertex(1);
  line->AppendSurfaceVertex(2);
  ASSERT_EQ(body->FaceAddEdge(face, edge, line, false), 0);
  line->Release();
  ExpectThrows<BridgeException>([&] { Import(body); }, "PolyEdge in face already imported");
  // The vertices and edges came before the faces and stay.
  EXPECT_EQ(b.mesh.vertexCount, 4);
  EXPECT_EQ(b.mesh.edgeCount, 6);
  EXPECT_MESH_VALID(b);
}

TEST_F(PolyBodyImportTest, RefusesANullBodyAndABodyImportedTwice) {
  try {
    Import(nullptr);
    ADD_FAILURE() << "no exception";
  } catch (const BridgeException& e) {
    ADD_FAILURE() << e.what();
  } catch (const BaseException& e) {
    EXPECT_STREQ(e.what(), "");
  }
  EXPECT_TRUE(b.polyBodyFrames.empty());
  QORPolyBody* body = Tetrahedron();
  Import(body);
  ExpectThrows<BridgeException>([&] { Import(body); }, "Polybody already imported");
  EXPECT_EQ(b.mesh.vertexCount, 4);
}

TEST_F(PolyBodyImportTest, DebugDeepLogsEachEdgeOfEachFace) {
  DebugDeepOn();
  QORPolyBody* body = Tetrahedron();
  Import(body);
  QORPolyFace* face = body->GetFace(1);
  const QORPolyEdge* edge = face->GetFirstOrbit()->GetUses()[0].edge;
  const std::string line = "Registering QORPolyEdge <" + Ptr(edge) + "> in QORPolyFace <" + Ptr(face) + ">";
  int count = 0;
  for (const std::string& l : Lines()) count += l == line ? 1 : 0;
  EXPECT_EQ(count, 1);
}

// The dump of the body: written in debug mode only, under one name that a later import
// overwrites.
TEST_F(PolyBodyImportTest, DebugModeWritesTheInputBodyAndALaterImportOverwritesIt) {
  const std::string name = b.params.GetDebugPrefix() + "_input_polybody.poly";
  std::filesystem::remove(name);
  Import(Tetrahedron());
  EXPECT_FALSE(std::filesystem::exists(name));

  b.params.debug.Set(true);
  capture.Clear();
  Import(Keep(QORPolyBuilders::MakeCube()));
  EXPECT_EQ(capture.Count("pid - 1 : Exporting PolyBody : " + name), 1);
  PolyBodyPtr first(Poly::ReadStream(QORUnicodeString(name)));
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(first->GetNbVertices(), 8);

  Import(Keep(QORPolyBuilders::MakeTwoTetrahedra()));
  PolyBodyPtr second(Poly::ReadStream(QORUnicodeString(name)));
  ASSERT_NE(second, nullptr);
  EXPECT_EQ(second->GetNbVertices(), 5);
  EXPECT_EQ(second->GetNbVolumes(), 2);
}

}  // namespace
}  // namespace kyt::kernel::test
