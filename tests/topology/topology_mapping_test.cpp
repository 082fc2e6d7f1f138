// The topology mapping with its four handle resolvers, and the tracker mapping, each with
// its release.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <new>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "foundation/containers/allocator.hpp"
#include "foundation/errors/exceptions.hpp"
#include "foundation/mesh/mesh_constants.hpp"
#include "foundation/topology/topology_fixture.hpp"

namespace kyt::kernel {
namespace {

// Catches KernelException only; another type leaves the function and fails the test by itself. A
// call that does not throw gives a text that matches no expected message, so the comparison shows
// what happened.
std::string ThrownText(const std::function<void()>& f) {
  try {
    f();
  } catch (const KernelException& e) {
    return e.what();
  }
  return "no exception";
}

// Every kind numbers its records from 1 in the order they are made, so the order of the calls in
// the constructor fixes the ids the tests expect: domains 1 to 4, face 1, topo edges 1 to 3, topo
// vertex 1.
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
    // Has no original id, so handle 40 belongs to topo edges 2 and 3 and the expected answer is 2,
    // not the first edge of the model.
    TopoModel::NewTopoEdge(kr, nullptr, nullptr);
    TopoModel::NewTopoEdge(kr, &forty, nullptr);
    TopoModel::NewTopoEdge(kr, &forty, nullptr);
    // Uses handle 10 again, as two domains do, to show that a number may stand for different
    // records in different kinds.
    TopoModel::NewTopoVertex(kr, &ten, nullptr);
  }
  // Captured lines carry this prefix, so it is added here and the tests give only the message
  // itself.
  int Count(const std::string& text) const { return k.capture.Count("pid -  : " + text); }

  testing::CapturedKernel k;
};

TEST_F(TopologyMappingTest, ResolversAnswerTheFirstRecordOfAnOriginalIdAndNameTheirKindOtherwise) {
  TopoModel::ComputeTopologyMapping(*k);
  // Domains 2 and 3 both carry 10; the lower id answers.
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
    // The whole text is compared, prefix included, because the resolvers differ only in the kind
    // they name.
    EXPECT_EQ(ThrownText([&] { miss.resolve(*k, miss.handle); }), std::string("KYTKernel-Exception : ") + miss.text);
  }
}

TEST_F(TopologyMappingTest, IsComputedOnceUntilReleasedAndThenSeesTheNewRecords) {
  TopoModel::ComputeTopologyMapping(*k);
  const int fifty = 50;
  // Made after the mapping, as domain 5. The second computation finds the mapping done and does
  // nothing, so handle 50 stays unknown until a release.
  TopoModel::NewTopoDomain(*k, &fifty, nullptr, false, false, false);
  TopoModel::ComputeTopologyMapping(*k);
  EXPECT_EQ(Count("Computing topology mapping ..."), 1);
  EXPECT_THROW(TopoModel::DomainOfHandle(*k, 50), KernelException);

  TopoModel::ReleaseTopologyMapping(*k);
  EXPECT_FALSE(k->topology.mapping.done);
  // Handle 10 was known before the release; now it throws like an unknown one, since the maps are
  // gone.
  EXPECT_THROW(TopoModel::DomainOfHandle(*k, 10), KernelException);
  TopoModel::ComputeTopologyMapping(*k);
  EXPECT_EQ(TopoModel::DomainOfHandle(*k, 50), 5);
  // One message for the first computation and one after the release; the call in between added
  // none.
  EXPECT_EQ(Count("Computing topology mapping ..."), 2);
}

// Domain 6 (inserted) has parts 2 and 5, 5 has part 3; domain 7 (inserted) has part 3 too.
TEST_F(TopologyMappingTest, RepresentativesAreTheInsertedRecordsAboveARecordInAscendingId) {
  Kernel& kr = *k;
  const int parts[2] = {2, 3};
  // &parts[1] with a count of 1 passes domain 3 alone. The fixture made four domains, so this one
  // gets id 5.
  const int five = TopoModel::NewParentDomainOfParts(kr, &parts[1], 1);
  const int outer[2] = {2, five};
  const int six = TopoModel::NewParentDomainOfParts(kr, outer, 2);
  const int seven = TopoModel::NewParentDomainOfParts(kr, &parts[1], 1);
  // Domain 5 is left unmarked: the search must go up through it without listing it.
  kr.topology.topoDomains[six - 1].inserted = true;
  kr.topology.topoDomains[seven - 1].inserted = true;
  TopoModel::ComputeTopologyMapping(kr);
  // From 3 one path goes through 5 to 6 and another straight to 7; 5 is missing because it is not
  // inserted.
  EXPECT_EQ(TopoModel::DomainRepresentatives(kr, 3, true), (std::vector<int>{six, seven}));
  EXPECT_EQ(TopoModel::DomainRepresentatives(kr, five, true), (std::vector<int>{six}));
  // An inserted record is its own representative, whether or not it has a parent.
  EXPECT_EQ(TopoModel::DomainRepresentatives(kr, six, true), (std::vector<int>{six}));
  // Without representatives only a record that is its own representative is used.
  EXPECT_EQ(TopoModel::DomainRepresentatives(kr, six, false), (std::vector<int>{six}));
  // Domain 3 has representatives, but is not one itself, so nothing is left when they are not
  // asked for.
  EXPECT_TRUE(TopoModel::DomainRepresentatives(kr, 3, false).empty());
  // Domain 1 is neither inserted nor a part of another domain, so even with representatives the
  // answer is empty.
  EXPECT_TRUE(TopoModel::DomainRepresentatives(kr, 1, true).empty());
  EXPECT_EQ(kr.topology.mapping.domainRoots.count(3), 2u);  // each pair once
}

// --- the twelve maps on one model, by mode and consolidation marks.

using Tables = std::map<int, std::vector<int>>;
using Pairs = std::vector<std::pair<int, int>>;
using Ids = std::map<int, int>;

// Hashed maps iterate in no fixed order; the ordered copies compare and print the same way each
// run. The entity lists inside keep their order, so ascending ids are part of what is tested.
Tables Sorted(const std::unordered_map<int, std::vector<int>>& m) { return Tables(m.begin(), m.end()); }
Pairs Sorted(const std::unordered_multimap<int, int>& m) {
  // Sorted but not made unique: a pair stored twice would stay twice and break the comparison.
  Pairs out(m.begin(), m.end());
  std::sort(out.begin(), out.end());
  return out;
}
Ids Sorted(const TopoIdMap& m) { return Ids(m.begin(), m.end()); }

// The twelve maps in comparable form.
struct MappingView {
  Tables domainTetras, faceTriangles, edgeEdges, vertexVertices;
  Pairs domainRoots, faceRoots, edgeRoots, vertexRoots;
  Ids domainByOriginalId, faceByOriginalId, edgeByOriginalId, vertexByOriginalId;
  // Copies everything, so a view outlives the release of the mapping and even the kernel it came
  // from.
  explicit MappingView(const TopologyMapping& m)
      : domainTetras(Sorted(m.domainTetras)),
        faceTriangles(Sorted(m.faceTriangles)),
        edgeEdges(Sorted(m.edgeEdges)),
        vertexVertices(Sorted(m.vertexVertices)),
        domainRoots(Sorted(m.domainRoots)),
        faceRoots(Sorted(m.faceRoots)),
        edgeRoots(Sorted(m.edgeRoots)),
        vertexRoots(Sorted(m.vertexRoots)),
        domainByOriginalId(Sorted(m.domainByOriginalId)),
        faceByOriginalId(Sorted(m.faceByOriginalId)),
        edgeByOriginalId(Sorted(m.edgeByOriginalId)),
        vertexByOriginalId(Sorted(m.vertexByOriginalId)) {}
  bool operator==(const MappingView&) const = default;
};

// Also looks at edgeRootPairs, the scratch data that MappingView leaves out.
bool AllEmpty(const TopologyMapping& m) {
  return m.domainTetras.empty() && m.faceTriangles.empty() && m.edgeEdges.empty() && m.vertexVertices.empty() &&
         m.domainRoots.empty() && m.faceRoots.empty() && m.edgeRoots.empty() && m.vertexRoots.empty() &&
         m.domainByOriginalId.empty() && m.faceByOriginalId.empty() && m.edgeByOriginalId.empty() &&
         m.vertexByOriginalId.empty() && m.edgeRootPairs.empty();
}

// The five-tetrahedra cube with records of the four kinds (* = inserted):
//   domains 1 (original 10), 2 (20), 3 = {2}, 4* = {1, 3}, 5* = {2}, 6* = {3, 2};
//     tetrahedra labelled 4, 5, 4 (deleted), 9 (no such domain), 4;
//   faces 1* (30), 2 (40), 3* = {1}; triangles on 1, 3, 1 (deleted), none, 1;
//   topo edges 1* (50), 2* (50), 3 (60); edges on 2, 1, 2, 1 (deleted);
//   topo vertices 1* (70), 2 (80), 3* = {1, 2}; vertices 1, 5 on 1, 2 on 3, 7 on 9, 8 on 1
//     (deleted).
struct MappingModel {
  testing::CapturedKernel k;
  explicit MappingModel(int mode) {
    Kernel& kr = *k;
    test::BuildCubeFiveTets(kr);
    const int ten = 10, twenty = 20;
    TopoModel::NewTopoDomain(kr, &ten, nullptr, false, false, false);
    TopoModel::NewTopoDomain(kr, &twenty, nullptr, false, false, false);
    const int two = 2, oneThree[2] = {1, 3}, threeTwo[2] = {3, 2};
    // A part must exist before its parent, and ids follow the order of the calls: these four get
    // 3, 4, 5 and 6.
    TopoModel::NewParentDomainOfParts(kr, &two, 1);
    TopoModel::NewParentDomainOfParts(kr, oneThree, 2);
    TopoModel::NewParentDomainOfParts(kr, &two, 1);
    TopoModel::NewParentDomainOfParts(kr, threeTwo, 2);
    for (const int d : {4, 5, 6}) kr.topology.topoDomains[d - 1].inserted = true;
    // Allocated for the whole capacity, as the mesh's own arrays are indexed by slot; the slots
    // after the five labels stay 0.
    kr.mesh.tetraDomains = Allocator::AllocZeroed<int>(static_cast<std::size_t>(kr.mesh.tetraCapacity));
    const int labels[5] = {4, 5, 4, 9, 4};
    std::copy(labels, labels + 5, kr.mesh.tetraDomains);
    // Tetrahedron t starts at entry 4 * (t - 1), so entry 8 is the first vertex of number 3. Its
    // label 4 stays in place and must still not bring it into the table of domain 4.
    kr.mesh.tetraVertices[4 * 2] = 0;  // tetrahedron 3 is a free slot
    kr.mesh.domainMode = mode;

    const int thirty = 30, forty = 40;
    TopoModel::NewTopoFace(kr, &thirty, nullptr);
    TopoModel::NewTopoFace(kr, &forty, nullptr);
    TopoModel::NewParentTopoFace(kr, 1);
    for (const int f : {1, 3}) kr.topology.topoFaces[f - 1].inserted = true;
    const int faces[5] = {1, 3, 1, 0, 1};
    // The triangles get ids 1 to 5 in this order. They share the same corners, since the mapping
    // is about their labels only; label 0 means no face.
    for (const int face : faces) KernelMesh::SetTriangleTopoFace(kr, test::AddTriangle(kr, 1, 2, 3), face);
    // Flags are indexed from 0, so this is triangle 3, the second of the three on face 1.
    kr.mesh.triangleFlags[2] |= kTriangleDeleted;

    const int fifty = 50, sixty = 60;
    TopoModel::NewTopoEdge(kr, &fifty, nullptr);
    TopoModel::NewTopoEdge(kr, &fifty, nullptr);
    TopoModel::NewTopoEdge(kr, &sixty, nullptr);
    for (const int e : {1, 2}) kr.topology.topoEdges[e - 1].inserted = true;
    const int edges[4] = {2, 1, 2, 1};
    for (const int edge : edges) KernelMesh::SetEdgeTopoEdge(kr, test::AddEdge(kr, 1, 2), edge);
    // Edge 4, which leaves edge 2 as the only live one on topo edge 1.
    kr.mesh.edgeFlags[3] |= kEdgeDeleted;

    const int seventy = 70, eighty = 80, oneTwo[2] = {1, 2};
    TopoModel::NewTopoVertex(kr, &seventy, nullptr);
    TopoModel::NewTopoVertex(kr, &eighty, nullptr);
    TopoModel::NewParentTopoVertexOfParts(kr, oneTwo, 2);
    for (const int v : {1, 3}) kr.topology.topoVertices[v - 1].inserted = true;
    // Pairs of vertex and topo vertex. Record 9 does not exist, so vertex 7 must be passed over
    // without an error.
    const std::pair<int, int> vertices[5] = {{1, 1}, {5, 1}, {2, 3}, {7, 9}, {8, 1}};
    for (const auto& [v, record] : vertices) KernelMesh::SetVertexTopoVertex(kr, v, record);
    kr.mesh.vertexFlags[7] |= kVertexDeleted;
  }
  // Returns a view and not a reference, so that a test can compare the result after the model has
  // changed or is gone.
  MappingView Compute() {
    TopoModel::ComputeTopologyMapping(*k);
    EXPECT_TRUE(k->topology.mapping.done);
    return MappingView(k->topology.mapping);
  }
};

// What the model maps to with both marks clear in TETRA mode.
MappingView Unconsolidated() {
  // Filled by hand as a mapping, then turned into a view, so that expected and computed values go
  // through the same sorting.
  TopologyMapping m;
  // While nothing is consolidated every record has a table, if only an empty one. Tetrahedron 3 is
  // free and 4 has a label without a record, which leaves 1 and 5 for domain 4 and 2 for domain 5.
  m.domainTetras = {{1, {}}, {2, {}}, {3, {}}, {4, {1, 5}}, {5, {2}}, {6, {}}};
  // Pairs of a record and an inserted record at or above it. Domain 2 reaches 4 through 3, and 5
  // directly; it reaches 6 both directly and through 3, yet the pair with 6 stands once.
  m.domainRoots = {{4, 4}, {1, 4}, {3, 4}, {2, 4}, {5, 5}, {2, 5}, {6, 6}, {3, 6}, {2, 6}};
  m.faceTriangles = {{1, {1, 5}}, {2, {}}, {3, {2}}};
  // Face 2 is neither inserted nor a part, so it has no pair at all, though it keeps a table and
  // an original id.
  m.faceRoots = {{1, 1}, {3, 3}, {1, 3}};
  m.edgeEdges = {{1, {2}}, {2, {1, 3}}, {3, {}}};
  m.edgeRoots = {{1, 1}, {2, 2}};
  m.vertexVertices = {{1, {1, 5}}, {2, {}}, {3, {2}}};
  m.vertexRoots = {{1, 1}, {3, 3}, {1, 3}, {2, 3}};
  // Domains 3 to 6 were made from parts and have no original id, hence no entry.
  m.domainByOriginalId = {{10, 1}, {20, 2}};
  m.faceByOriginalId = {{30, 1}, {40, 2}};
  // Topo edges 1 and 2 share the id 50, and the lower one is kept.
  m.edgeByOriginalId = {{50, 1}, {60, 3}};
  m.vertexByOriginalId = {{70, 1}, {80, 2}};
  return MappingView(m);
}

TEST(TopologyMappingTableTest, TheMapsByModeAndConsolidationMarks) {
  const struct Row {
    const char* name;
    int mode;
    bool domainsConsolidated, surfaceConsolidated;
    // Each row states only how it differs from Unconsolidated(); the root pairs and original ids
    // are the same in all rows.
    std::function<void(MappingView&)> change;  // from the unconsolidated TETRA result
    bool labels = true;                         // false: no label array
  } rows[] = {
      {"BREP: no tetrahedra", kDomainModeBrep, false, false, [](MappingView& v) { v.domainTetras.clear(); }},
      {"TETRA, nothing consolidated", kDomainModeTetra, false, false, [](MappingView&) {}},
      {"TETRA, domains consolidated", kDomainModeTetra, true, false,
       [](MappingView& v) { v.domainTetras = {{4, {1, 5}}, {5, {2}}, {6, {}}}; }},
      {"TETRA, domains and surface consolidated", kDomainModeTetra, true, true,
       [](MappingView& v) {
         // Once domains are consolidated only the inserted ones, 4 to 6, keep a table; 6 keeps an
         // empty one.
         v.domainTetras = {{4, {1, 5}}, {5, {2}}, {6, {}}};
         // Face 2, topo edge 3 and topo vertex 2 are the records of their kinds that are not
         // inserted, so the surface mark takes their tables away.
         v.faceTriangles.erase(2);
         v.edgeEdges.erase(3);
         v.vertexVertices.erase(2);
       }},
      {"TETRA without labels", kDomainModeTetra, false, false,
       [](MappingView& v) {
         // The tables are still made, one per domain, but without labels no tetrahedron can be put
         // into them.
         for (auto& [d, tetras] : v.domainTetras) tetras.clear();
       },
       false},
      {"BREP, surface consolidated", kDomainModeBrep, false, true,
       [](MappingView& v) {
         // In BREP mode the domains get no tables, not even empty ones, which differs from the row
         // without labels.
         v.domainTetras.clear();
         v.faceTriangles.erase(2);
         v.edgeEdges.erase(3);
         v.vertexVertices.erase(2);
       }},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    MappingModel model(row.mode);
    // The two marks are independent: this one governs the domain tables, the next one the tables
    // of faces, topo edges and topo vertices.
    model.k->mesh.domainsValid = row.domainsConsolidated ? 1 : 0;
    model.k->topology.surfaceTopologyValid = row.surfaceConsolidated;
    if (!row.labels) Allocator::Release(model.k->mesh.tetraDomains);
    // Taken afresh for every row, so the edits of one row do not reach the next.
    MappingView expected = Unconsolidated();
    row.change(expected);
    EXPECT_EQ(model.Compute(), expected);
    EXPECT_TRUE(model.k->topology.mapping.edgeRootPairs.empty()) << "the scratch pairs go with the roots passes";
  }
}

TEST(TopologyMappingTableTest, ComputedOnceReleasedOnceAndEmptiedByTheRelease) {
  MappingModel model(kDomainModeTetra);
  model.Compute();
  model.Compute();
  const auto count = [&](const std::string& text) { return model.k.capture.Count("pid -  : " + text); };
  EXPECT_EQ(count("Computing topology mapping ..."), 1);
  TopoModel::ReleaseTopologyMapping(*model.k);
  // The second release finds nothing done and must not log again.
  TopoModel::ReleaseTopologyMapping(*model.k);
  EXPECT_EQ(count("Release topology mapping"), 1);
  EXPECT_FALSE(model.k->topology.mapping.done);
  EXPECT_TRUE(AllEmpty(model.k->topology.mapping));
}

TEST(TopologyMappingTableTest, ALiveTriangleOnAFaceWithoutTableStopsTheComputation) {
  MappingModel model(kDomainModeTetra);
  Kernel& k = *model.k;
  k.topology.surfaceTopologyValid = true;
  // The model has five triangles, so this is number 6. Face 2 gets no table under the surface
  // mark, and the label then points at a record that exists but has nowhere to put the triangle.
  KernelMesh::SetTriangleTopoFace(k, test::AddTriangle(k, 1, 2, 4), 2);  // triangle 6, face 2 not inserted
  EXPECT_THROW(TopoModel::ComputeTopologyMapping(k), std::out_of_range);
  EXPECT_FALSE(k.topology.mapping.done);
  // The computation stopped half way with done still false; the release must empty the partly
  // filled maps all the same.
  TopoModel::ReleaseTopologyMapping(k);
  EXPECT_TRUE(AllEmpty(k.topology.mapping));

  // An inserted face gets a table under the surface mark too, so the same triangle is now
  // accepted.
  k.topology.topoFaces[1].inserted = true;
  MappingView expected = Unconsolidated();
  expected.faceTriangles[2] = {6};
  // Being inserted also makes face 2 its own root, which adds the pair (2, 2).
  expected.faceRoots.emplace_back(2, 2);
  // The new pair was put at the end, while a view is sorted: (1, 1), (1, 3), (2, 2), (3, 3).
  std::sort(expected.faceRoots.begin(), expected.faceRoots.end());
  expected.edgeEdges.erase(3);
  expected.vertexVertices.erase(2);
  EXPECT_EQ(model.Compute(), expected);
}

// The entity tables are counted in kernel arrays, one per kind (four in TETRA mode): a
// failure of each one in turn. After it the flag is clear, and the next computation,
// after a release or not, gives the maps of a run without failure.
TEST(TopologyMappingTableTest, AnAllocationFailureLeavesTheMappingToBeComputedAgain) {
  // The model is a temporary that dies with this statement; the view holds copies and stays
  // usable.
  const MappingView expected = MappingModel(kDomainModeTetra).Compute();
  for (int failing = 1; failing <= 4; ++failing) {
    // Without a release the second computation starts on maps that are partly filled, and must not
    // add to the roots left there.
    for (const bool release : {true, false}) {
      SCOPED_TRACE(::testing::Message() << "allocation " << failing << (release ? ", released" : ""));
      MappingModel model(kDomainModeTetra);
      {
        // The inner scope ends the injection before the checks and before the second computation
        // allocates.
        ScopedAllocFailure failure(failing);
        EXPECT_THROW(TopoModel::ComputeTopologyMapping(*model.k), std::bad_alloc);
      }
      EXPECT_FALSE(model.k->topology.mapping.done);
      // Shows that the failure left something behind; otherwise the case without a release would
      // test nothing more than the other.
      EXPECT_FALSE(model.k->topology.mapping.domainRoots.empty()) << "the roots came first";
      if (release) TopoModel::ReleaseTopologyMapping(*model.k);
      EXPECT_EQ(model.Compute(), expected);
    }
  }
}

TEST_F(TopologyMappingTest, TrackerMappingMapsLiveTrackedEntitiesOnceUntilReleased) {
  Kernel& kr = *k;
  for (int i = 0; i < 7; ++i) test::AddVertex(kr, i, 0, 0);
  for (int i = 0; i < 3; ++i) KernelMesh::AppendEdge(kr);
  for (int i = 0; i < 2; ++i) KernelMesh::AppendTriangle(kr);
  // Vertex 2 is deleted, vertex 7 lies past its vector; vertices 3 and 4 have no handle
  // (0, negative). Vertices 5 and 6, and edges 1 and 3, carry one handle: the later one
  // wins. Triangle 1 is deleted.
  kr.vectors.vertexTracking = {101, 102, 0, -4, 105, 105};
  kr.mesh.vertexFlags[1] |= kVertexDeleted;
  kr.vectors.edgeTracking = {201, 202, 201};
  kr.mesh.edgeFlags[1] |= kEdgeDeleted;
  kr.vectors.triangleTracking = {301, 302};
  kr.mesh.triangleFlags[0] |= kTriangleDeleted;

  TopoModel::RequestTrackerMapping(kr);
  // A reference to the kernel's own tracker, so later requests and releases show through it.
  const TrackerMapping& t = kr.topology.tracker;
  // 102 is on a deleted vertex, 0 and -4 are not handles, and 105 goes to vertex 6, the later of
  // its two holders.
  EXPECT_EQ(t.vertexByImportIndex, (std::unordered_map<int, int>{{101, 1}, {105, 6}}));
  // Edge 1 is live and has the handle 201, but edge 3 comes later and replaces it.
  EXPECT_EQ(t.edgeByImportIndex, (std::unordered_map<int, int>{{201, 3}}));
  EXPECT_EQ(t.triangleByImportIndex, (std::unordered_map<int, int>{{302, 2}}));
  EXPECT_TRUE(t.tetraByImportIndex.empty());

  // Gives vertex 3 a handle after the mapping was made. The next request does nothing, so 103
  // appears only after a release and a new request.
  kr.vectors.vertexTracking[2] = 103;
  TopoModel::RequestTrackerMapping(kr);
  EXPECT_EQ(Count("Request tracker mapping"), 1);
  EXPECT_FALSE(t.vertexByImportIndex.contains(103));

  TopoModel::ReleaseTrackerMapping(kr);
  TopoModel::ReleaseTrackerMapping(kr);
  EXPECT_EQ(Count("Release tracker mapping"), 1);
  EXPECT_FALSE(t.done);
  EXPECT_TRUE(t.vertexByImportIndex.empty() && t.edgeByImportIndex.empty() && t.triangleByImportIndex.empty());
  TopoModel::RequestTrackerMapping(kr);
  EXPECT_EQ(t.vertexByImportIndex.at(103), 3);
}

}  // namespace
}  // namespace kyt::kernel
