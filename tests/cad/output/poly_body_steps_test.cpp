// The polyhedral export's steps on hand-built kernels: the chain of a topological edge,
// the orientation walk over a face, the vertex-on-edge test and the observer's reports.
#include <gtest/gtest.h>

#include <array>
#include <memory>
#include <utility>
#include <string>
#include <vector>

#include "bridge/bridge.hpp"
#include "cad/output/poly_body.hpp"
#include "engine/scheduler.hpp"
#include "foundation/connectivity/edge_face_hashes.hpp"
#include "foundation/connectivity/owner_lists.hpp"
#include "foundation/errors/exceptions.hpp"
#include "foundation/kernel/single_kernel.hpp"
#include "foundation/kernel/topo_model.hpp"
#include "foundation/mesh/mesh_access.hpp"
#include "foundation/storage/mesh_storage.hpp"
#include "host/polyhedral/poly_builders.h"
#include "support/mesh_fixtures.hpp"
#include "support/poly_body_checks.hpp"

namespace kyt::test {
namespace {

using cad::PolyBody;
using kernel::Kernel;
using kernel::TopoModel;
namespace KernelMesh = kernel::KernelMesh;

// A planar strip of six surface vertices, 1 (0,0) 2 (1,0) 3 (2,0) / 4 (0,1) 5 (1,1)
// 6 (2,1), with its edges hashed and listed. `triangles` are stored as given, all on
// topological face 1.
struct Strip {
  std::unique_ptr<Kernel> k = NewKernel();
  explicit Strip(const std::vector<std::array<int, 3>>& triangles) {
    k->params.debug.Set(false);
    k->params.debugDeep.Set(false);
    for (int j = 0; j < 2; ++j) {
      for (int i = 0; i < 3; ++i) AddVertex(*k, i, j, 0, kernel::kKindSurface);
    }
    EXPECT_EQ(KernelMesh::BuildEdgeFaceHashes(*k), 0);
    TopoModel::NewTopoFace(*k, nullptr, nullptr);
    TopoModel::NewTopoEdge(*k, nullptr, nullptr);
    TopoModel::NewTopoEdge(*k, nullptr, nullptr);
    TopoModel::NewTopoVertex(*k, nullptr, nullptr);
    for (auto& r : k->topology.topoEdges) r.inserted = true;
    k->topology.topoFaces[0].inserted = true;
    std::vector<int>& set = k->topology.mapping.faceTriangles[1];
    for (const auto& t : triangles) {
      const int id = AddTriangle(*k, t[0], t[1], t[2]);
      KernelMesh::HashTriangle(*k, id);
      KernelMesh::SetTriangleTopoFace(*k, id, 1);
      set.push_back(id);
      for (int s = 0; s < 3; ++s) Edge(t[s], t[(s + 1) % 3]);
    }
    EXPECT_EQ(KernelMesh::RequestEdgeMarks(*k), 0);
    EXPECT_EQ(KernelMesh::RequestFaceMarks(*k), 0);
    EXPECT_EQ(KernelMesh::BuildEdgeTriangleLists(*k), 0);
    EXPECT_EQ(KernelMesh::BuildVertexEdgeLists(*k), 0);
    k->topology.mapping.done = true;
  }
  // The edge (a, b), made once.
  int Edge(int a, int b) {
    const int found = KernelMesh::FindEdgeByIds(*k, a, b);
    if (found != 0) return found;
    const int e = AddEdge(*k, a, b);
    KernelMesh::HashEdge(*k, e);
    return e;
  }
  // Topological edge x made of the kernel edges of `pairs`, in that order.
  void TopoEdge(int x, const std::vector<std::pair<int, int>>& pairs) {
    std::vector<int>& set = k->topology.mapping.edgeEdges[x];
    for (const auto& [a, b] : pairs) {
      const int e = Edge(a, b);
      KernelMesh::SetEdgeTopoEdge(*k, e, x);
      set.push_back(e);
    }
  }
  int Stamp() { return ++k->mesh.edgeStamp; }
};

const std::vector<std::array<int, 3>> kStrip = {{1, 2, 5}, {1, 5, 4}, {2, 3, 6}, {2, 6, 5}};

TEST(PolyBodyExtraction, EdgeChainsFollowTheirEdgesAndRefuseLoopsAndBranches) {
  {
    Strip s(kStrip);
    s.TopoEdge(1, {{1, 2}});
    EXPECT_EQ(PolyBody::OrderEdgeVertices(*s.k, 1, s.Stamp()), (std::vector<int>{1, 2}));
  }
  {
    // Given out of order, from the end found first.
    Strip s(kStrip);
    s.TopoEdge(1, {{2, 3}, {1, 2}, {3, 6}});
    const std::vector<int> chain = PolyBody::OrderEdgeVertices(*s.k, 1, s.Stamp());
    EXPECT_TRUE(chain == (std::vector<int>{6, 3, 2, 1}) || chain == (std::vector<int>{1, 2, 3, 6}));
    EXPECT_EQ(chain.size(), 4u);
  }
  struct Case {
    const char* name;
    std::vector<std::pair<int, int>> pairs;
    const char* error;
  };
  const std::vector<Case> failures = {
      {"no edge", {}, "Unexpected closed edge"},
      {"a loop", {{1, 2}, {2, 5}, {5, 1}}, "Unexpected closed edge"},
      {"three edges at one vertex", {{1, 2}, {2, 3}, {2, 5}}, "internal error"},
      {"a gap", {{1, 2}, {5, 6}}, "internal error"},
  };
  for (const Case& c : failures) {
    Strip s(kStrip);
    s.TopoEdge(1, c.pairs);
    try {
      PolyBody::OrderEdgeVertices(*s.k, 1, s.Stamp());
      ADD_FAILURE() << c.name << ": no failure";
    } catch (const cad::CadException& e) {
      EXPECT_NE(std::string(e.what()).find(c.error), std::string::npos) << c.name << ": " << e.what();
    }
  }
}

TEST(PolyBodyExtraction, TheOrientationWalkTurnsEveryTriangleAlikeAcrossASeam) {
  // The last triangle is stored the other way round; the side 2-5 is a seam (a
  // topological edge with the face on both sides), which the walk crosses as any side.
  Strip s({{1, 2, 5}, {1, 5, 4}, {2, 3, 6}, {2, 5, 6}});
  s.TopoEdge(2, {{2, 5}});
  const int stamp = KernelMesh::NextTriangleStamp(*s.k);
  EXPECT_EQ(PolyBody::OrientFaceTriangles(*s.k, 1, 1, 1, stamp), (std::vector<int>{1, 1, 1, -1}));
  const int again = KernelMesh::NextTriangleStamp(*s.k);
  EXPECT_EQ(PolyBody::OrientFaceTriangles(*s.k, 1, 3, -1, again), (std::vector<int>{-1, -1, -1, 1}));
  // A triangle not linked to the seed keeps 0.
  Strip apart({{1, 2, 4}, {3, 6, 5}});
  EXPECT_EQ(PolyBody::OrientFaceTriangles(*apart.k, 1, 1, 1, KernelMesh::NextTriangleStamp(*apart.k)),
            (std::vector<int>{1, 0}));
}

TEST(PolyBodyExtraction, AVertexTouchesAFaceEdgeOnlyThroughAnEdgeOfATopologicalEdge) {
  Strip s(kStrip);
  s.TopoEdge(1, {{1, 2}, {2, 3}});
  EXPECT_TRUE(PolyBody::VertexTouchesFaceEdge(*s.k, 1, 1));
  EXPECT_TRUE(PolyBody::VertexTouchesFaceEdge(*s.k, 2, 1));
  // 5 and 6 reach no edge of a topological edge; 2 touches none of another face.
  EXPECT_FALSE(PolyBody::VertexTouchesFaceEdge(*s.k, 5, 1));
  EXPECT_FALSE(PolyBody::VertexTouchesFaceEdge(*s.k, 6, 1));
  EXPECT_FALSE(PolyBody::VertexTouchesFaceEdge(*s.k, 2, 7));
}

// The master kernel of a scheduler with the tetrahedron imported by hand: body handle
// 100, its faces under handles 11, 12, 13; face records 1 and 2 carry the body's tag,
// record 3 a tag of no body, record 4 is the mesher's own and 5 is implicit.
class PolyReports : public ::testing::Test {
 protected:
  PolyReports() {
    kernel::Bridge& k = Main();
    k.params.debug.Set(false);
    k.params.debugDeep.Set(false);
    k.poly.RegisterPolyBody(input, kernel::Handle<int>{100});
    const int tag = 100, stray = 999;
    for (int i = 1; i <= 3; ++i) {
      k.poly.RegisterPolyFace(input->GetFace(i), kernel::Handle<int>{10 + i});
      const int id = 10 + i;
      TopoModel::NewTopoFace(k, &id, i < 3 ? &tag : &stray);
    }
    TopoModel::NewTopoFace(k, nullptr, nullptr);
    TopoModel::NewTopoFace(k, nullptr, nullptr);
    k.topology.topoFaces[4].flags[kernel::kFaceImplicit] = 1;
    exporter.SetObserver(&observer);
  }
  ~PolyReports() override { input->Release(); }
  kernel::Bridge& Main() { return scheduler.MainKernel(); }
  void Notify(int c) { exporter.NotifyFace(Main(), Main().poly, c, made); }

  kernel::MainScheduler scheduler;
  QORPolyBody* input = QORPolyBuilders::MakeTetrahedron();
  QORPolyFace* made = input->GetFace(4);  // stands for the new face
  PolyBody exporter{scheduler};
  RecordingObserver observer;
};

TEST_F(PolyReports, SourcesComeInMapOrderAndMissingBodiesAreLeftOut) {
  // The mesher's record: no sources.
  Notify(4);
  exporter.AddFaceSource(1, 1);
  exporter.AddFaceSource(1, 2);
  exporter.AddFaceSource(5, 1);
  exporter.AddFaceSource(3, 3);
  Notify(1);
  Notify(5);  // implicit
  Notify(3);  // its only source has no body
  ASSERT_EQ(observer.reports.size(), 4u);
  EXPECT_EQ(observer.calls, "FfFfFfFf");
  EXPECT_FALSE(observer.reports[0].withIterator);
  std::vector<QORPolyCell*> wanted;
  const auto [first, last] = exporter.GetFaceSources().equal_range(1);
  for (auto it = first; it != last; ++it) wanted.push_back(input->GetFace(it->second));
  ASSERT_EQ(observer.reports[1].sources.size(), 2u);
  for (std::size_t i = 0; i < 2; ++i) {
    EXPECT_EQ(observer.reports[1].sources[i].cell, wanted[i]);
    EXPECT_EQ(observer.reports[1].sources[i].body, input);
    EXPECT_EQ(observer.reports[1].sources[i].data, nullptr);
    EXPECT_EQ(observer.reports[1].sources[i].value, 1);
  }
  EXPECT_FALSE(observer.reports[2].withIterator);
  EXPECT_TRUE(observer.reports[3].withIterator);
  EXPECT_TRUE(observer.reports[3].sources.empty());
}

TEST_F(PolyReports, ASourceWithoutOriginalIdOrImportedCellFails) {
  exporter.AddFaceSource(2, 4);  // record 4 has no original id
  EXPECT_THROW(
      try { Notify(2); } catch (const cad::CadException& e) {
        EXPECT_NE(std::string(e.what()).find("internal error"), std::string::npos);
        throw;
      },
      cad::CadException);
  const int unknown = 77;
  TopoModel::NewTopoFace(Main(), &unknown, nullptr);
  exporter.AddFaceSource(4, 6);
  EXPECT_THROW(
      try { Notify(4); } catch (const kernel::BridgeException& e) {
        EXPECT_NE(std::string(e.what()).find("Handle not imported as QORPolyFace"), std::string::npos);
        throw;
      },
      kernel::BridgeException);
}

}  // namespace
}  // namespace kyt::test
