// The B-rep consolidation on lattice kernels: the passes over a composition, the driver's
// report and early return, and the three job bodies of the step.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "foundation/connectivity/entity_creation.hpp"
#include "foundation/connectivity/owner_lists.hpp"
#include "foundation/connectivity/tetra_links.hpp"
#include "foundation/storage/mesh_storage.hpp"
#include "foundation/errors/exceptions.hpp"
#include "foundation/kernel/handle.hpp"
#include "support/message_capture.hpp"
#include "surface/brep/component_identification.hpp"
#include "surface/brep/component_resolution.hpp"
#include "surface/brep/composition_fixture.hpp"
#include "surface/brep/consolidation_step.hpp"

namespace kyt::surface::BrepConsolidation {
namespace {

using testing::ComponentOf;
using testing::LatticeComposition;
using kernel::TopoModel;
namespace KernelMesh = kernel::KernelMesh;

// The start of a captured message, needed wherever a complete message is compared. Searches for a
// part of the text do without it.
const std::string kPrefix = "pid -  : ";

// Adds at most 1 for each message. With a short text it also shows that no variant of a line was
// printed.
int CountContaining(const test::MessageCapture& capture, const std::string& text) {
  int n = 0;
  for (const std::string& d : capture.Descriptions()) n += d.find(text) != std::string::npos ? 1 : 0;
  return n;
}

// The cube x in [i, i + 1] of the inner row y, z in [1, 2].
test::Box Inner(int i) { return {double(i), 1, 1, double(i + 1), 2, 2}; }

// A 7 x 3 x 3 lattice whose inner row of five cubes (x from 1 to 6) is cut off from the
// ring around it and cut into cubes C1 ... C5: C1 and C2 labelled d1, C3 unlabelled, C4
// unlabelled on a face of priority 9 all round, C5 labelled d5. The ring is unlabelled.
struct PassKernel {
  // Of the 63 cubes, 58 form the ring and 5 the inner row, which touches the hull nowhere.
  LatticeComposition lc{7, 3, 3};
  int d1 = 0, d5 = 0, fz = 0;
  // The parameter is the priority of the face around C4: 9 keeps C4 apart from its neighbours, 0
  // lets it be folded.
  explicit PassKernel(std::uint32_t zPriority = 9) {
    EXPECT_FALSE(test::RegisterBoxFaces(*lc, {1, 1, 1, 6, 2, 2}).empty());
    // Boxes of no thickness at x = 2, 3, 4 and 5: four walls that cut the row into five cubes.
    for (int x = 2; x <= 5; ++x) EXPECT_FALSE(test::RegisterBoxFaces(*lc, {double(x), 1, 1, double(x), 2, 2}).empty());
    d1 = lc.NewDomain(11);
    d5 = lc.NewDomain(15);
    fz = lc.NewFace(31);
    // The walls that C4 shares with C3 and C5 belong to this face as well, so its priority acts
    // towards both cubes and towards the ring.
    for (const int T : test::TrianglesInside(*lc, Inner(4))) KernelMesh::SetTriangleTopoFace(*lc, T, fz);
    // The entry is found through the handle 31 that the face was created with, not through the
    // record id fz.
    lc->constraints.facePriorities[kernel::SidedHandle{kernel::Handle<int>{31}, 0}].records.push_back(zPriority);
    // Has to come after the triangles are registered, since the labels are written on their sides.
    // C3 and C4 are not listed and so stay unlabelled.
    lc.Label({{Inner(1), d1}, {Inner(2), d1}, {Inner(5), d5}});
  }
};

TEST(BrepConsolidationStep, ThePassesResolveMergeReduceAndGiveNewDomains) {
  PassKernel pk;
  Kernel& k = *pk.lc;
  Composition c(k);
  IdentifyComponents(c);
  // The layer y in [0, 1] lies wholly in the ring. A box reaching into the inner row would mix
  // components, and ComponentOf would report a failure.
  const int ring = ComponentOf(c, k, {0, 0, 0, 7, 1, 3});
  // Indexed by the number of the cube, so slot 0 is not used.
  int cube[6] = {};
  for (int i = 1; i <= 5; ++i) cube[i] = ComponentOf(c, k, Inner(i));
  // The outside, the ring and the five cubes.
  ASSERT_EQ(c.componentCount, 7);
  // The triangle of C1 | C2 met first decides which of the two equal volumes goes.
  int first = 0;
  for (int T = 1; T <= k.mesh.triangleCount && first == 0; ++T) {
    // The two sides of a triangle are addressed as 1 and -1. The component on side 1 is the one
    // that is merged away when the volumes are equal.
    const int a = ComponentOnSide(c, T, 1), b = ComponentOnSide(c, T, -1);
    if ((a == cube[1] && b == cube[2]) || (a == cube[2] && b == cube[1])) first = a;
  }
  ASSERT_NE(first, 0);
  // Worked out before the passes run, while C1 and C2 are still separate components.
  const int kept12 = first == cube[1] ? cube[2] : cube[1];
  // Read before the passes, because the first expected line gives the number of domains at the
  // start.
  const int records = static_cast<int>(k.topology.topoDomains.size());

  // The ring, C1, C2 and C5 are resolved directly, which makes 4. C1 and C2 share d1 and merge, 1.
  // C3 sees no label and is folded into the merged pair, 1. C4 is refused everywhere and becomes a
  // new domain, 1.
  ResolveComposition(c);

  // The ring lies on the hull and sees no labelled domain, so it is taken as the outside world.
  EXPECT_EQ(c.components[ring].domains.InOrder(), std::vector<int>{k.topology.infiniteDomain});
  EXPECT_FALSE(c.components[first].active) << "a into b on equal volumes";
  EXPECT_TRUE(c.components[kept12].active);
  EXPECT_EQ(c.components[kept12].domains.InOrder(), std::vector<int>{pk.d1});
  // Three cubes of six tetrahedra each: the surviving component takes over the tetrahedra of those
  // folded into it.
  EXPECT_EQ(c.components[kept12].tetrahedra.size(), 18u) << "C1, C2 and the reduced C3";
  EXPECT_FALSE(c.components[cube[3]].active);
  EXPECT_FALSE(c.components[cube[3]].resolved) << "folded, never resolved";
  EXPECT_TRUE(c.components[cube[4]].active) << "its face priority refuses every merge";
  // 0 is the mark of a new domain.
  EXPECT_EQ(c.components[cube[4]].domains.InOrder(), std::vector<int>{0});
  EXPECT_EQ(c.components[cube[5]].domains.InOrder(), std::vector<int>{pk.d5});

  const std::vector<std::string> lines = {
      "Domain composition identified 6 components to resolve for " + std::to_string(records) + " domains",
      "Domain composition identified 0 components that are potential artifacts",
      "Domain composition resolved 4 components",
      "Domain composition merged 1 components",
      "Domain composition reduced 1 components",
      "Domain composition resolved 1 components as new domains",
  };
  const std::vector<std::string> all = pk.lc.k.capture.Descriptions();
  std::size_t at = 0;
  for (const std::string& d : all) {
    // Moves on only when the next expected line turns up, so other messages may stand in between
    // but the six must keep their order. The count of 6 below then excludes repeated or additional
    // lines.
    if (at < lines.size() && d == kPrefix + lines[at]) ++at;
  }
  EXPECT_EQ(at, lines.size()) << "the six lines in order; first missing: " << (at < lines.size() ? lines[at] : "");
  EXPECT_EQ(CountContaining(pk.lc.k.capture, "Domain composition"), 6);
}

// The counterpart of the test above: the same cubes, but C4 can now be folded, so nothing is left
// for the pass that gives new domains.
TEST(BrepConsolidationStep, AComponentWithOnlyUnresolvedNeighboursWaitsForTheRelaxedSweeps) {
  // Without the face priority around C4, C3 still has an unresolved neighbour in every
  // strict sweep; the relaxed sweep folds it, then C4, into their neighbours.
  PassKernel pk(0);
  pk.lc->params.debug.Set(true);
  test::ScratchDirectory dir("relaxed");
  pk.lc->params.debugPrefix.Set(dir.Prefix("run"));
  pk.lc->params.verbose.Set(2);
  Composition c(*pk.lc);
  IdentifyComponents(c);
  const int c3 = ComponentOf(c, *pk.lc, Inner(3)), c4 = ComponentOf(c, *pk.lc, Inner(4));
  int target = 0;
  // Asked before any pass has run, when none of the neighbours of C3 is resolved. The strict
  // search then has nothing to offer.
  EXPECT_FALSE(FindReductionTarget(c, c3, false, target));
  ResolveComposition(c);
  EXPECT_FALSE(c.components[c3].active);
  EXPECT_FALSE(c.components[c4].active);
  // C3 and C4 both count as reduced, which is why the next line expects 0 new domains.
  EXPECT_EQ(CountContaining(pk.lc.k.capture, "Domain composition reduced 2 components"), 1);
  EXPECT_EQ(CountContaining(pk.lc.k.capture, "Domain composition resolved 0 components as new domains"), 1);
}

TEST(BrepConsolidationStep, TheOutsideIsNeverFoldedIntoAComponent) {
  // Triangles on the hull put the outside and the slab, both resolved with the infinite
  // domain, on the two sides of active triangles; the outside must stay the outside.
  LatticeComposition lc(2, 1, 1);
  // The faces of the whole lattice, so here the registered triangles have component 0 on one side
  // and the slab on the other.
  ASSERT_FALSE(test::RegisterBoxFaces(*lc, {0, 0, 0, 2, 1, 1}).empty());
  Composition c(*lc);
  IdentifyComponents(c);
  // The outside and a single slab, as no wall divides the two cubes.
  ASSERT_EQ(c.componentCount, 2);
  ResolveComposition(c);
  // Equal domains on the two sides of a triangle would normally make a merge, as with C1 and C2
  // above. Component 0 has to be exempt: other components refer to it by that id to say that they
  // touch the hull.
  EXPECT_TRUE(c.components[0].active);
  EXPECT_TRUE(c.components[1].active);
  EXPECT_EQ(c.components[1].domains.InOrder(), std::vector<int>{lc->topology.infiniteDomain});
  EXPECT_TRUE(c.components[1].neighbours.contains(0));
  EXPECT_EQ(CountContaining(lc.k.capture, "Domain composition merged 0 components"), 1);
}

TEST(BrepConsolidationStep, ARefusedMergeIsReportedOnlyInDebugModeAtMaximalVerbosity) {
  // C1 and C2 of a 4 x 3 x 3 lattice, both d1, across a face whose priority outranks it.
  struct Row {
    bool debug;
    int verbose;
    int lines;
  };
  // The first two rows each lack one of the two conditions, the last has both.
  for (const Row row : {Row{false, 2, 0}, Row{true, 1, 0}, Row{true, 2, 2}}) {
    SCOPED_TRACE(std::to_string(row.debug) + " " + std::to_string(row.verbose));
    LatticeComposition lc(4, 3, 3);
    test::ScratchDirectory dir("refused");
    lc->params.debug.Set(row.debug);
    lc->params.debugPrefix.Set(dir.Prefix("run"));
    lc->params.verbose.Set(row.verbose);
    ASSERT_FALSE(test::RegisterBoxFaces(*lc, {1, 1, 1, 3, 2, 2}).empty());
    // The wall between the two cubes, kept apart from the outer faces because only its triangles
    // receive the face with a priority.
    const std::vector<int> plane = test::RegisterBoxFaces(*lc, {2, 1, 1, 2, 2, 2});
    ASSERT_EQ(plane.size(), 2u);
    const int d1 = lc.NewDomain(11), f = lc.NewFace(31);
    for (const int T : plane) KernelMesh::SetTriangleTopoFace(*lc, T, f);
    // Domain 11 has no priority record and ranks as 0, so a face priority of 3 outranks it.
    lc->constraints.facePriorities[kernel::SidedHandle{kernel::Handle<int>{31}, 0}].records.push_back(3);
    // One label over both cubes. Sharing d1 is what makes them candidates for a merge in the first
    // place; with different domains there would be nothing to refuse.
    lc.Label({{{1, 1, 1, 3, 2, 2}, d1}});
    Composition c(*lc);
    IdentifyComponents(c);
    ResolveComposition(c);
    EXPECT_EQ(lc.k.capture.Count(kPrefix + "  Components merge not allowed by face priorities"), row.lines);
    // Holds in all three rows: debug mode and verbosity change what is printed, not what is
    // decided.
    EXPECT_EQ(CountContaining(lc.k.capture, "Domain composition merged 0 components"), 1);
    EXPECT_TRUE(c.components[ComponentOf(c, *lc, Inner(1))].active);
    EXPECT_TRUE(c.components[ComponentOf(c, *lc, Inner(2))].active);
  }
}

// Binary mode keeps the bytes as they are. A file that cannot be opened gives an empty string, so
// two missing files would compare equal; the test checks that the files exist first.
std::string FileText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Consolidation takes place only if there is an explicit domain. The debug report and the two
// exports do not depend on that, so rows that return early still write both files.
TEST(BrepConsolidationStep, TheDriverReportsTheDomainsAndLeavesImplicitOnesAlone) {
  // Domains added to the default records; the lattice's inner cube is cut off and
  // labelled with the last domain added, when there is one.
  enum Added { kImplicit, kImplicitArtificial, kInfinite, kExplicit };
  struct Row {
    const char* name;
    std::vector<Added> added;
    bool debug;
    const char* line;  // null: none
    bool consolidates;
  };
  // In the second row the implicit artificial domain counts under both headings, giving IMPLICIT 2
  // and ARTIFICIEL 1 from three added records, while the infinite one counts nowhere. The last row
  // consolidates without debug mode, which shows that the report is not a condition for the work.
  const Row rows[] = {
      {"only the default records", {}, true, "TOPO DOMAINS : EXPLICIT 0 IMPLICIT 0 ARTIFICIEL 0", false},
      {"implicit and artificial counts in both, infinite in none", {kImplicit, kImplicitArtificial, kInfinite}, true,
       "TOPO DOMAINS : EXPLICIT 0 IMPLICIT 2 ARTIFICIEL 1", false},
      {"an explicit domain", {kImplicit, kExplicit}, true, "TOPO DOMAINS : EXPLICIT 1 IMPLICIT 1 ARTIFICIEL 0", true},
      {"no debug, no report", {kExplicit}, false, nullptr, true},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    LatticeComposition lc(3, 3, 3);
    test::ScratchDirectory dir("driver");
    lc->params.debug.Set(row.debug);
    lc->params.debugPrefix.Set(dir.Prefix("run"));
    ASSERT_FALSE(test::RegisterBoxFaces(*lc, {1, 1, 1, 2, 2, 2}).empty());
    // 0 means that no domain was added, and the cube then stays unlabelled. Otherwise the order in
    // the row matters: {kImplicit, kExplicit} labels the cube with the explicit one.
    int last = 0;
    for (const Added a : row.added) {
      if (a == kExplicit) last = lc.NewDomain(11);
      if (a == kImplicit) last = lc.NewDomain(0, true);
      if (a == kImplicitArtificial) last = TopoModel::NewImplicitTopoDomain(*lc, nullptr, true, false, true);
      if (a == kInfinite) {
        last = TopoModel::NewEmptyTopoDomain(*lc);
        lc->topology.topoDomains[last - 1].flags[kernel::kDomainInfinite] = 1;
      }
    }
    if (last != 0) lc.Label({{{1, 1, 1, 2, 2, 2}, last}});
    // What the export's triangle lookups need, as the insertion leaves it.
    ASSERT_EQ(KernelMesh::BuildVertexToTetra(*lc), 0);
    ASSERT_EQ(KernelMesh::RequestTetraMarks(*lc), 0);
    // Taken after the set-up, so a difference later on can come only from the job.
    const std::size_t records = lc->topology.topoDomains.size();
    StartJob(*lc);
    DoJob(*lc);
    if (row.line != nullptr) {
      EXPECT_EQ(lc.k.capture.Count(kPrefix + row.line), 1);
    }
    EXPECT_EQ(CountContaining(lc.k.capture, "TOPO DOMAINS"), row.line != nullptr ? 1 : 0);
    // The first line of the passes serves as the sign that consolidation ran.
    EXPECT_EQ(CountContaining(lc.k.capture, "Domain composition identified") > 0, row.consolidates);
    const std::string before = dir.Prefix("run") + "_before_brep.meshb";
    const std::string after = dir.Prefix("run") + "_after_brep.meshb";
    EXPECT_EQ(std::filesystem::exists(before), row.debug);
    EXPECT_EQ(std::filesystem::exists(after), row.debug);
    if (row.debug) {
      EXPECT_EQ(lc.k.capture.Count(kPrefix + "Exporting volume topology : " + before), 1);
      EXPECT_EQ(lc.k.capture.Count(kPrefix + "Exporting volume topology : " + after), 1);
    }
    if (!row.consolidates) {
      EXPECT_EQ(lc->topology.topoDomains.size(), records) << "nothing changes";
      // Without consolidation the two exports must agree byte for byte, which covers the mesh as
      // well as the number of domains. Only debug rows have files to compare.
      if (row.debug) {
        EXPECT_EQ(FileText(before), FileText(after));
      }
    }
  }
}

// Both calls stand inside the try block, so the test does not fix which of them throws. An
// exception of another type is not caught here and fails the test.
TEST(BrepConsolidationStep, ADebugRunWithoutPrefixFails) {
  LatticeComposition lc(1, 1, 1);
  lc->params.debug.Set(true);
  try {
    StartJob(*lc);
    DoJob(*lc);
    ADD_FAILURE() << "no exception";
  } catch (const kernel::KernelException& e) {
    EXPECT_NE(std::string(e.what()).find("No default for debug prefix"), std::string::npos) << e.what();
  }
}

TEST(BrepConsolidationStep, StopJobClearsTheInsertedFlagsAndCompresses) {
  LatticeComposition lc(2, 1, 1);
  const std::vector<int> plane = test::RegisterBoxFaces(*lc, {1, 0, 0, 1, 1, 1});
  ASSERT_EQ(plane.size(), 2u);
  const int d = lc.NewDomain(11), f = lc.NewFace(21);
  const int e = TopoModel::NewTopoEdge(*lc, nullptr, nullptr), v = TopoModel::NewTopoVertex(*lc, nullptr, nullptr);
  // The flags are set by hand on one record of each kind, so that the check after StopJob can tell
  // the kinds apart.
  lc->topology.topoDomains[d - 1].inserted = true;
  lc->topology.topoFaces[f - 1].inserted = true;
  lc->topology.topoEdges[e - 1].inserted = true;
  lc->topology.topoVertices[v - 1].inserted = true;
  ASSERT_EQ(KernelMesh::BuildEdgeTriangleLists(*lc), 0);
  ASSERT_EQ(KernelMesh::RemoveTriangle(*lc, plane[0]), 0);
  // The removed triangle still occupies its slot, so the count remains 2. This is the gap that
  // StopJob has to close, bringing the count to 1.
  ASSERT_EQ(lc->mesh.triangleCount, 2);
  StopJob(*lc);
  EXPECT_TRUE(lc->topology.topoDomains[d - 1].inserted) << "domains keep theirs";
  EXPECT_FALSE(lc->topology.topoFaces[f - 1].inserted);
  EXPECT_FALSE(lc->topology.topoEdges[e - 1].inserted);
  EXPECT_FALSE(lc->topology.topoVertices[v - 1].inserted);
  const kernel::MeshStore& m = lc->mesh;
  EXPECT_EQ(m.triangleCount, 1);
  // After compression no dead entry may remain up to the count of each entity kind. Indices start
  // at 1 and include the count itself.
  for (int T = 1; T <= m.triangleCount; ++T) EXPECT_TRUE(kernel::IsLiveTriangle(m, T)) << T;
  for (int t = 1; t <= m.tetraCount; ++t) EXPECT_TRUE(kernel::IsLiveTetra(m, t)) << t;
  for (int x = 1; x <= m.edgeCount; ++x) EXPECT_TRUE(kernel::IsLiveEdge(m, x)) << x;
  for (int x = 1; x <= m.vertexCount; ++x) EXPECT_TRUE(kernel::IsLiveVertex(m, x)) << x;
}

}  // namespace
}  // namespace kyt::surface::BrepConsolidation
