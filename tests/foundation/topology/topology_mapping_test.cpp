// The topology mapping with its four handle resolvers, and the tracker mapping, each with
// its release.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "foundation/diagnostics/exceptions.hpp"
#include "foundation/mesh/mesh_constants.hpp"
#include "foundation/topology/topology_fixture.hpp"

namespace kyt::kernel {
namespace {

// Pins down how original ids and tracking handles are turned into 1-based record numbers, and how
// long those answers stay valid. The fixture fills a message-capturing kernel before each test;
// the tests then compute or request a mapping, query it, change the kernel and release the
// mapping. A finished mapping is a snapshot: later changes stay invisible until a release and a
// new computation. The captured messages show whether a call did any work, and the text of a
// thrown exception shows which resolver refused a handle.
std::string ThrownText(const std::function<void()>& f) {
  try {
    f();
  } catch (const KernelException& e) {
    return e.what();
  }
  return "no exception";
}

class TopologyMappingTest : public ::testing::Test {
 protected:
  TopologyMappingTest() {
    Kernel& kr = *k;
    // Domains: 1 kernel-made, 2 and 3 share the original id 10, 4 has 20.
    const int ten = 10, twenty = 20, thirty = 30, forty = 40;
    TopoModel::NewTopoDomain(kr, nullptr, nullptr, false, false, false);
    TopoModel::NewTopoDomain(kr, &ten, nullptr, false, false, false);
    TopoModel::NewTopoDomain(kr, &ten, nullptr, false, false, false);
    TopoModel::NewTopoDomain(kr, &twenty, nullptr, false, false, false);
    TopoModel::NewTopoFace(kr, &thirty, nullptr);
    // This edge has no original id and takes number 1, so the two that share 40 become 2 and 3.
    // The expected answer 2 therefore can't be confused with simply the first edge of the kernel.
    TopoModel::NewTopoEdge(kr, nullptr, nullptr);
    TopoModel::NewTopoEdge(kr, &forty, nullptr);
    TopoModel::NewTopoEdge(kr, &forty, nullptr);
    // The vertex reuses id 10 of the domains on purpose: handle 10 must give 2 as a domain and 1
    // as a vertex.
    TopoModel::NewTopoVertex(kr, &ten, nullptr);
  }
  int Count(const std::string& text) const { return k.capture.Count("pid -  : " + text); }

  testing::CapturedKernel k;
};

TEST_F(TopologyMappingTest, ResolversAnswerTheFirstRecordOfAnOriginalIdAndNameTheirKindOtherwise) {
  TopoModel::ComputeTopologyMapping(*k);
  EXPECT_EQ(TopoModel::DomainOfHandle(*k, 10), 2);
  EXPECT_EQ(TopoModel::DomainOfHandle(*k, 20), 4);
  EXPECT_EQ(TopoModel::TopoFaceOfHandle(*k, 30), 1);
  EXPECT_EQ(TopoModel::TopoEdgeOfHandle(*k, 40), 2);
  EXPECT_EQ(TopoModel::TopoVertexOfHandle(*k, 10), 1);

  // Each kind has its own map: a handle of another kind, or 0, is not there.
  const struct {
    std::function<int(const Kernel&, int)> resolve;
    int handle;
    const char* text;
  } misses[] = {
      {TopoModel::DomainOfHandle, 30, "Cannot find a domain corresponding to this handle"},
      {TopoModel::TopoFaceOfHandle, 40, "Cannot find a topo face corresponding to this handle"},
      {TopoModel::TopoEdgeOfHandle, 0, "Cannot find a topo edge corresponding to this handle"},
      {TopoModel::TopoVertexOfHandle, 20, "Cannot find a topo vertex corresponding to this handle"},
  };
  for (const auto& miss : misses) {
    EXPECT_EQ(ThrownText([&] { miss.resolve(*k, miss.handle); }), std::string("KYTKernel-Exception : ") + miss.text);
  }
}

TEST_F(TopologyMappingTest, IsComputedOnceUntilReleasedAndThenSeesTheNewRecords) {
  TopoModel::ComputeTopologyMapping(*k);
  const int fifty = 50;
  TopoModel::NewTopoDomain(*k, &fifty, nullptr, false, false, false);
  // The mapping is already done, so this call neither logs nor picks up domain 5, and handle 50
  // stays unknown below.
  TopoModel::ComputeTopologyMapping(*k);
  EXPECT_EQ(Count("Computing topology mapping ..."), 1);
  EXPECT_THROW(TopoModel::DomainOfHandle(*k, 50), KernelException);

  TopoModel::ReleaseTopologyMapping(*k);
  EXPECT_FALSE(k->topology.mapping.done);
  // The resolvers don't compute the mapping on demand: after the release even handle 10, which has
  // records, is refused.
  EXPECT_THROW(TopoModel::DomainOfHandle(*k, 10), KernelException);
  TopoModel::ComputeTopologyMapping(*k);
  EXPECT_EQ(TopoModel::DomainOfHandle(*k, 50), 5);
  EXPECT_EQ(Count("Computing topology mapping ..."), 2);
}

TEST_F(TopologyMappingTest, TrackerMappingMapsLiveTrackedEntitiesOnceUntilReleased) {
  Kernel& kr = *k;
  for (int i = 0; i < 4; ++i) test::AddVertex(kr, i, 0, 0);
  for (int i = 0; i < 3; ++i) KernelMesh::AppendEdge(kr);
  for (int i = 0; i < 2; ++i) KernelMesh::AppendTriangle(kr);
  // Vertex 2 is deleted, vertex 4 lies past its vector; vertex 3 has no handle. Edges 1
  // and 3 carry the same handle: the later one wins. Triangle 1 is deleted.
  kr.vectors.vertexTracking = {101, 102, 0};
  // Flags and tracking entries are 0-based while the mapped numbers are 1-based, so position 1 is
  // vertex 2.
  kr.mesh.vertexFlags[1] |= kVertexDeleted;
  kr.vectors.edgeTracking = {201, 202, 201};
  kr.mesh.edgeFlags[1] |= kEdgeDeleted;
  kr.vectors.triangleTracking = {301, 302};
  kr.mesh.triangleFlags[0] |= kTriangleDeleted;

  TopoModel::RequestTrackerMapping(kr);
  // The reference stays bound to the kernel's own mapping, so the checks below see the release and
  // the rebuild through it.
  const TrackerMapping& t = kr.topology.tracker;
  EXPECT_EQ(t.vertexByImportIndex, (std::unordered_map<int, int>{{101, 1}}));
  EXPECT_EQ(t.edgeByImportIndex, (std::unordered_map<int, int>{{201, 3}}));
  EXPECT_EQ(t.triangleByImportIndex, (std::unordered_map<int, int>{{302, 2}}));
  EXPECT_TRUE(t.tetraByImportIndex.empty());

  // Vertex 3 gets its handle after the mapping was built; it shows up only after the release and
  // the last request.
  kr.vectors.vertexTracking[2] = 103;
  TopoModel::RequestTrackerMapping(kr);
  EXPECT_EQ(Count("Request tracker mapping"), 1);
  EXPECT_FALSE(t.vertexByImportIndex.contains(103));

  TopoModel::ReleaseTrackerMapping(kr);
  // The second release finds nothing to drop and must not log again, hence the count of 1.
  TopoModel::ReleaseTrackerMapping(kr);
  EXPECT_EQ(Count("Release tracker mapping"), 1);
  EXPECT_FALSE(t.done);
  EXPECT_TRUE(t.vertexByImportIndex.empty() && t.edgeByImportIndex.empty() && t.triangleByImportIndex.empty());
  TopoModel::RequestTrackerMapping(kr);
  EXPECT_EQ(t.vertexByImportIndex.at(103), 3);
}

}  // namespace
}  // namespace kyt::kernel
