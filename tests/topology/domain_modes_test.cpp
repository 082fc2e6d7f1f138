// The domain-mode switches on regions of a lattice separated by registered triangles,
// the exchange of the two size fields, and the deletion of the vertices that no
// tetrahedron uses.
#include <gtest/gtest.h>

#include <algorithm>
#include <new>
#include <string>
#include <vector>

#include "foundation/mesh/mesh_access.hpp"
#include "foundation/connectivity/mesh_grids.hpp"
#include "foundation/connectivity/surface_lookups.hpp"
#include "foundation/connectivity/tetra_links.hpp"
#include "foundation/connectivity/tetra_neighbours.hpp"
#include "foundation/containers/allocator.hpp"
#include "foundation/errors/exceptions.hpp"
#include "foundation/grid/bucket_grid.hpp"
#include "foundation/storage/mesh_storage.hpp"
#include "topology/domain_modes.hpp"
#include "foundation/kernel/topo_model.hpp"
#include "foundation/topology/topology_fixture.hpp"
#include "support/mesh_validator.hpp"
#include "support/region_fixtures.hpp"

namespace kyt::kernel {
namespace {

using test::Box;

// Adds the prefix that the captured messages carry, so that callers pass just the message text.
int Count(const test::MessageCapture& capture, const std::string& text) { return capture.Count("pid -  : " + text); }

// Slab [x0, x1] of a lattice of one cube section.
Box Slab(double x0, double x1) { return {x0, 0, 0, x1, 1, 1}; }
// A box of zero thickness: both x bounds are equal, so only faces lying in that plane fit inside
// it.
Box Plane(double x) { return {x, 0, 0, x, 1, 1}; }

// A row of `n` unit cubes along x, with the grid planes x = 1 .. n - 1 registered as
// triangles, three domain records (the infinite one and two more) and the neighbours.
struct SlabKernel {
  testing::CapturedKernel k;
  int a = 0, b = 0;
  // Indexed by the x of the plane, so entry 0 stays empty and the highest index is n - 1. The
  // array therefore limits a row to 8 cubes.
  std::vector<int> planes[8];  // triangles of plane x = i
  explicit SlabKernel(int n) {
    test::BuildLatticeBox(*k, n, 1, 1);
    for (int x = 1; x < n; ++x) planes[x] = test::RegisterBoxFaces(*k, Plane(x));
    TopoModel::CreateDefaultTopoRecords(*k);
    a = TopoModel::NewTopoDomain(*k, nullptr, nullptr, true, false, false);
    b = TopoModel::NewTopoDomain(*k, nullptr, nullptr, true, false, false);
    EXPECT_EQ(KernelMesh::BuildTetraNeighbours(*k), 0);
    // The switch from BREP back to TETRA throws when no version is set. Tests that need another
    // version, or none, change it after construction.
    k->params.version.Set(5);
  }
  Kernel& operator*() { return *k; }
  Kernel* operator->() { return k.kernel.get(); }
  // TETRA mode with slab i (x in [i, i + 1]) labelled labels[i].
  void Label(const std::vector<int>& labels) {
    // The switch comes first because the label array is available only in TETRA mode; from mode 0
    // it starts with all labels at 0.
    TopoModel::SwitchToDomainTetraMode(*k);
    for (int i = 0; i < static_cast<int>(labels.size()); ++i) test::LabelInside(*k, Slab(i, i + 1), labels[i]);
  }
  // Returns a copy, which stays usable after the switch to BREP mode drops the label array. Call
  // it only in TETRA mode, where that array exists.
  std::vector<int> Labels() const {
    return std::vector<int>(k.kernel->mesh.tetraDomains, k.kernel->mesh.tetraDomains + k.kernel->mesh.tetraCount);
  }
};

// Every side of every triangle on a face of a live tetrahedron holds that tetrahedron's
// label (0 for an unlabelled one).
void ExpectSidesFollowLabels(Kernel& k, const std::vector<int>& labels) {
  for (int t = 1; t <= k.mesh.tetraCount; ++t) {
    for (int face = 1; face <= 4; ++face) {
      const int f = KernelMesh::GetTetraFaceTriangle(k, t, face);
      // A face without a registered triangle has no side to compare, so only the grid planes count
      // here.
      if (f == 0) continue;
      // The labels come from a copy taken earlier, because in BREP mode the kernel no longer has
      // them. Tetrahedra and triangles are both numbered from 1, hence the two subtractions.
      EXPECT_EQ(k.mesh.triangleSideDomains[test::SideTowards(k, t, f)][f - 1], labels[t - 1])
          << "tetra " << t << " triangle " << f;
    }
  }
}

TEST(DomainModesTest, TetraToBrepWritesEachLabelOnItsSideAndBackRestoresTheLabels) {
  SlabKernel s(4);
  s.Label({s.a, s.b, s.b, 0});  // plane 2 lies inside b; slab 3 carries no label
  const std::vector<int> labels = s.Labels();

  TopoModel::SwitchToDomainBrepMode(*s);
  ASSERT_EQ(s->mesh.domainMode, kDomainModeBrep);
  EXPECT_EQ(s->mesh.tetraDomains, nullptr) << "the labels do not survive the switch";
  ExpectSidesFollowLabels(*s, labels);
  // Each plane is one unit square cut into two triangles.
  ASSERT_EQ(s.planes[2].size(), 2u);
  for (const int f : s.planes[2]) {
    EXPECT_EQ(s->mesh.triangleSideDomains[0][f - 1], s.b);
    EXPECT_EQ(s->mesh.triangleSideDomains[1][f - 1], s.b);
  }
  for (const int f : s.planes[3]) {
    // Slab 2 writes b, a positive id, on its side of plane 3, so the smaller of the two values is
    // the side facing slab 3.
    EXPECT_EQ(std::min(s->mesh.triangleSideDomains[0][f - 1], s->mesh.triangleSideDomains[1][f - 1]), 0)
        << "the unlabelled slab leaves its side at 0";
  }

  TopoModel::SwitchToDomainTetraMode(*s);
  ASSERT_EQ(s->mesh.domainMode, kDomainModeTetra);
  EXPECT_EQ(s->mesh.triangleSideDomains[0], nullptr);
  EXPECT_EQ(s->mesh.triangleSideDomains[1], nullptr);
  EXPECT_EQ(s.Labels(), labels);
  EXPECT_EQ(Count(s.k.capture, "Switching to domain BREP mode"), 1);
  // The capture is not cleared in this test, so the count includes the switch made inside Label as
  // well as the one back from BREP.
  EXPECT_EQ(Count(s.k.capture, "Switching to domain TETRA mode"), 2);
  EXPECT_MESH_VALID(*s);
}

TEST(DomainModesTest, TheVersionDecidesWhetherASecondRegionOfOneDomainIsLabelled) {
  struct Row {
    int version;
    bool secondRegionLabelled;
  };
  // The outcome is not a simple threshold: versions 1, 5 and 6 label the second region, while 2
  // and 4 leave it at 0.
  for (const Row row : {Row{5, true}, Row{6, true}, Row{1, true}, Row{4, false}, Row{2, false}}) {
    SCOPED_TRACE(row.version);
    SlabKernel s(3);
    // The slabs read a, b, a, so the two regions of a do not touch. The first one met gets its
    // label under every version in the table; the version matters only for slab 2.
    s.Label({s.a, s.b, s.a});  // a on two regions, b between them
    TopoModel::SwitchToDomainBrepMode(*s);
    // Set after the BREP switch, since the version takes effect on the way back to TETRA.
    s->params.version.Set(row.version);
    TopoModel::SwitchToDomainTetraMode(*s);
    for (const int t : test::TetrahedraInside(*s, Slab(0, 1))) EXPECT_EQ(s->mesh.tetraDomains[t - 1], s.a);
    for (const int t : test::TetrahedraInside(*s, Slab(1, 2))) EXPECT_EQ(s->mesh.tetraDomains[t - 1], s.b);
    for (const int t : test::TetrahedraInside(*s, Slab(2, 3))) {
      EXPECT_EQ(s->mesh.tetraDomains[t - 1], row.secondRegionLabelled ? s.a : 0);
    }
  }
}

TEST(DomainModesTest, ASideOutsideTheDomainRecordsLabelsNothing) {
  SlabKernel s(2);
  s.Label({s.a, s.b});
  TopoModel::SwitchToDomainBrepMode(*s);
  // Ids run from 1 to the record count, so this is the first id that names no record.
  const int beyond = static_cast<int>(s->topology.topoDomains.size()) + 1;
  int changed = 0;
  for (const int f : s.planes[1]) {
    const int* tv = TriangleVertices(s->mesh, f);
    for (const int t : test::TetrahedraInside(*s, Slab(0, 1))) {
      // A zero result means the tetrahedron does not have all three vertices of the triangle, so
      // only the one in slab 0 behind the triangle passes.
      if (KernelMesh::TetraLocalPermutation(*s, t, tv[0], tv[1], tv[2]) == 0) continue;
      // Only the side facing slab 0 is overwritten: the first triangle gets the id past the end,
      // the second gets -1. The sides facing slab 1 keep b, so that slab can still be labelled.
      s->mesh.triangleSideDomains[test::SideTowards(*s, t, f)][f - 1] = changed++ == 0 ? beyond : -1;
    }
  }
  // Two triangles with one tetrahedron each on the slab 0 side. Any other count would mean that
  // one of the two bad values was not placed.
  ASSERT_EQ(changed, 2);
  TopoModel::SwitchToDomainTetraMode(*s);
  // Neither bad value is carried over or replaced by a neighbour's label: the region ends at 0, as
  // if its sides were empty.
  for (const int t : test::TetrahedraInside(*s, Slab(0, 1))) EXPECT_EQ(s->mesh.tetraDomains[t - 1], 0);
  for (const int t : test::TetrahedraInside(*s, Slab(1, 2))) EXPECT_EQ(s->mesh.tetraDomains[t - 1], s.b);
}

TEST(DomainModesTest, TheVersionIsReadOnlyToConvertATetrahedronFromBrep) {
  SlabKernel s(2);
  s.Label({s.a, s.b});
  TopoModel::SwitchToDomainBrepMode(*s);
  s->params.version.Unset();
  try {
    TopoModel::SwitchToDomainTetraMode(*s);
    FAIL() << "no exception";
  } catch (const KernelException& e) {
    EXPECT_STREQ(e.what(), "KYTKernel-Exception : No default for version");
  }
  // The exception leaves the kernel in its former state: the side arrays are still there and no
  // label array has been left behind, so the switch can be tried again.
  EXPECT_EQ(s->mesh.domainMode, kDomainModeBrep) << "a failed switch keeps the mode";
  EXPECT_NE(s->mesh.triangleSideDomains[0], nullptr);
  EXPECT_EQ(s->mesh.tetraDomains, nullptr);

  // Starting from mode 0 there are no sides to convert, so the same switch succeeds without a
  // version.
  testing::CapturedKernel fresh;  // mode 0, version unset
  test::BuildSingleTetra(*fresh);
  TopoModel::SwitchToDomainTetraMode(*fresh);
  EXPECT_EQ(fresh->mesh.domainMode, kDomainModeTetra);
  EXPECT_EQ(fresh->mesh.tetraDomains[0], 0);
}

TEST(DomainModesTest, WithoutASideNamingADomainNothingIsLabelledAndTheVersionIsStillRead) {
  SlabKernel s(3);
  s.Label({s.a, s.b, s.a});
  TopoModel::SwitchToDomainBrepMode(*s);
  // Clears both sides of every triangle, which leaves no region with a domain to start from.
  for (int* sides : s->mesh.triangleSideDomains) std::fill(sides, sides + s->mesh.triangleCount, 0);
  s->params.version.Unset();
  EXPECT_THROW(TopoModel::SwitchToDomainTetraMode(*s), KernelException) << "as when a side names a domain";
  EXPECT_EQ(s->mesh.domainMode, kDomainModeBrep);

  // The same kernel is used again after the failed attempt, which shows that setting the version
  // is enough to make the switch work.
  s->params.version.Set(5);
  TopoModel::SwitchToDomainTetraMode(*s);
  ASSERT_EQ(s->mesh.domainMode, kDomainModeTetra);
  EXPECT_EQ(s.Labels(), std::vector<int>(static_cast<std::size_t>(s->mesh.tetraCount), 0));
  EXPECT_MESH_VALID(*s);
}

TEST(DomainModesTest, FromModeZeroTheArraysStartAtZeroAndTheCurrentModeLogsNothing) {
  for (const bool tetra : {true, false}) {
    SCOPED_TRACE(tetra ? "TETRA" : "BREP");
    SlabKernel s(2);
    const char* line = tetra ? "Switching to domain TETRA mode" : "Switching to domain BREP mode";
    const auto do_switch = [&] {
      tetra ? TopoModel::SwitchToDomainTetraMode(*s) : TopoModel::SwitchToDomainBrepMode(*s);
    };
    do_switch();
    EXPECT_EQ(s->mesh.domainMode, tetra ? kDomainModeTetra : kDomainModeBrep);
    if (tetra) {
      for (int t = 1; t <= s->mesh.tetraCount; ++t) EXPECT_EQ(s->mesh.tetraDomains[t - 1], 0);
      // A marker value: if the second switch rebuilt or cleared the array, this entry would be 0
      // again.
      s->mesh.tetraDomains[2] = s.a;
    } else {
      for (int side = 0; side < 2; ++side) {
        for (int f = 1; f <= s->mesh.triangleCount; ++f) EXPECT_EQ(s->mesh.triangleSideDomains[side][f - 1], 0);
      }
      s->mesh.triangleSideDomains[0][0] = s.a;
    }
    // Drops the message of the first switch, so that anything captured from here on comes from the
    // repeated one.
    s.k.capture.Clear();
    do_switch();
    EXPECT_TRUE(s.k.capture.Descriptions().empty());
    EXPECT_EQ(tetra ? s->mesh.tetraDomains[2] : s->mesh.triangleSideDomains[0][0], s.a) << "nothing converted";
    EXPECT_EQ(Count(s.k.capture, line), 0);
  }
}

TEST(DomainModesTest, AnAllocationFailureInEitherSwitchKeepsTheMode) {
  SlabKernel s(3);
  s.Label({s.a, s.b, s.a});
  const std::vector<int> labels = s.Labels();
  // Every allocation of the BREP switch in turn, then of the TETRA switch back.
  for (int nth = 1;; ++nth) {
    SCOPED_TRACE(nth);
    bool failed = false;
    try {
      // The injected failure is confined to the try block. The checks after it allocate vectors
      // themselves and would otherwise be hit by it.
      ScopedAllocFailure failure(nth);
      TopoModel::SwitchToDomainBrepMode(*s);
    } catch (const std::bad_alloc&) {
      failed = true;
    }
    // The successful round has already left the kernel in BREP mode, which is the starting state
    // of the second loop.
    if (!failed) break;
    EXPECT_EQ(s->mesh.domainMode, kDomainModeTetra);
    EXPECT_EQ(s.Labels(), labels);
  }
  ASSERT_EQ(s->mesh.domainMode, kDomainModeBrep);
  int failures = 0;
  for (int nth = 1;; ++nth) {
    SCOPED_TRACE(nth);
    bool failed = false;
    try {
      ScopedAllocFailure failure(nth);
      TopoModel::SwitchToDomainTetraMode(*s);
    } catch (const std::bad_alloc&) {
      failed = true;
      ++failures;
    }
    if (!failed) break;
    EXPECT_EQ(s->mesh.domainMode, kDomainModeBrep);
    EXPECT_EQ(s->mesh.tetraDomains, nullptr);
    // In BREP mode the sides are the only record of the domains, so a failed switch must not have
    // altered them. The comparison uses the labels copied before the first loop.
    ExpectSidesFollowLabels(*s, labels);
  }
  EXPECT_GE(failures, 3) << "the labels, the seen-domains table and the front list";
  // Equality with the first copy also covers slab 2, the second region of a, because the fixture's
  // version 5 labels it.
  EXPECT_EQ(s.Labels(), labels);
}

// ---- the two size fields

TEST(SizesRepresentationTest, TheCopyIsExchangedWheneverItExists) {
  testing::CapturedKernel k;
  // One value per vertex, so index i of either array belongs to vertex i + 1.
  k->mesh.options.metricSize = 1;
  test::BuildSingleTetra(*k);
  ASSERT_EQ(KernelMesh::RequestVertexMetric(*k), 0);
  const int n = k->mesh.vertexCapacity;

  EXPECT_EQ(TopoModel::SwitchSizesRepresentation(*k, 1), 0) << "no copy: nothing to exchange";
  EXPECT_EQ(k->mesh.sizesRepresentation, 1);
  EXPECT_TRUE(k.capture.Descriptions().empty());

  ASSERT_EQ(KernelMesh::RequestMetricCopy(*k), 0);
  for (int i = 0; i < n; ++i) {
    // The two arrays mirror each other with opposite signs, so the sign of an entry tells which
    // array it came from. Index 0 starts as 1 in the metric and -1 in the copy.
    k->mesh.metric[i] = 1.0 + i;
    k->mesh.backSizes[i] = -1.0 - i;
  }
  // Each call exchanges the arrays, even the second one that repeats representation 0. The first
  // metric entry goes from 1 to -1, back to 1, and ends at -1.
  for (const int r : {0, 0, 1}) {  // the exchange does not look at the previous number
    SCOPED_TRACE(r);
    const double metric0 = k->mesh.metric[0];
    EXPECT_EQ(TopoModel::SwitchSizesRepresentation(*k, r), 0);
    EXPECT_EQ(k->mesh.sizesRepresentation, r);
    EXPECT_EQ(k->mesh.backSizes[0], metric0);
    EXPECT_EQ(k->mesh.metric[n - 1], -k->mesh.backSizes[n - 1]);
  }
  // The earlier call without a copy logged nothing, so only the three exchanges count.
  EXPECT_EQ(Count(k.capture, "Switching sizes representation"), 3);

  const double metric0 = k->mesh.metric[0], back0 = k->mesh.backSizes[0];
  {
    ScopedAllocFailure failure(1);
    // Here an allocation failure comes back as the code -5, whereas the mode switches let the
    // exception through.
    EXPECT_EQ(TopoModel::SwitchSizesRepresentation(*k, 0), -5);
  }
  // After a failure the recorded number and the arrays disagree: the number is already 0 while
  // both arrays keep their contents. A caller must go by the return code, not by this field.
  EXPECT_EQ(k->mesh.sizesRepresentation, 0) << "recorded before the exchange";
  EXPECT_EQ(k->mesh.metric[0], metric0);
  EXPECT_EQ(k->mesh.backSizes[0], back0);
}

// ---- vertices without tetrahedra

TEST(DomainModesTest, DanglingVerticesAreDeletedOrDroppedFromTheEnd) {
  testing::CapturedKernel k;
  test::BuildCubeFiveTets(*k);  // vertices 1..8
  const int lone = test::AddVertex(*k, 0.5, 0.5, 2.0);
  test::AddVertex(*k, 0.5, 0.5, 3.0);
  ASSERT_EQ(k->mesh.vertexCount, 10);
  // The links are built after both loose vertices exist, so they describe the mesh as the deletion
  // finds it.
  ASSERT_EQ(KernelMesh::BuildVertexToTetra(*k), 0);

  KernelMesh::DeleteUnreferencedVertices(*k);
  // The two loose vertices are 9 and 10. Vertex 10 is the last slot, so the count shrinks from 10
  // to 9 and it is not counted as deleted; vertex 9 keeps its slot and is marked.
  EXPECT_EQ(k->mesh.vertexCount, 9) << "the last slot is dropped";
  EXPECT_TRUE(KernelMesh::IsVertexDeleted(*k, lone)) << "the one before it becomes last, but is marked";
  EXPECT_EQ(k->mesh.deletedVertexCount, 1);
  for (int v = 1; v <= 8; ++v) EXPECT_FALSE(KernelMesh::IsVertexDeleted(*k, v)) << v;
  EXPECT_MESH_VALID(*k);
}

// A vertex that only the surface uses (a triangle or an edge whose vertices no
// tetrahedron holds) stays: the surface must never name a free slot.
TEST(DomainModesTest, DanglingVerticesKeepTheOnesTheSurfaceUses) {
  testing::CapturedKernel k;
  test::BuildCubeFiveTets(*k);  // vertices 1..8
  const int a = test::AddVertex(*k, 2, 0, 0, kKindSurface);
  const int b = test::AddVertex(*k, 3, 0, 0, kKindSurface);
  const int c = test::AddVertex(*k, 2, 1, 0, kKindSurface);
  const int lone = test::AddVertex(*k, 2, 2, 2);
  const int d = test::AddVertex(*k, 4, 0, 0, kKindSurface);
  const int e = test::AddVertex(*k, 5, 0, 0, kKindSurface);
  test::AddTriangle(*k, a, b, c);
  test::AddEdge(*k, d, e);
  // This triangle is the only one that names the lone vertex. It is flagged as deleted by hand,
  // and the counter is raised with it so that the two agree.
  const int gone = test::AddTriangle(*k, lone, a, b);
  k->mesh.triangleFlags[gone - 1] |= kTriangleDeleted;
  ++k->mesh.deletedTriangleCount;
  ASSERT_EQ(KernelMesh::BuildVertexToTetra(*k), 0);

  KernelMesh::DeleteDanglingVertices(*k);
  for (int v : {a, b, c, d, e}) EXPECT_FALSE(KernelMesh::IsVertexDeleted(*k, v)) << v;
  EXPECT_TRUE(KernelMesh::IsVertexDeleted(*k, lone)) << "a deleted triangle holds nothing";
  // The lone vertex is number 12 of 14. The last slot belongs to an end of the edge and stays in
  // use, so nothing can be dropped from the end and the free slot is only marked.
  EXPECT_EQ(k->mesh.vertexCount, 14);
  EXPECT_EQ(k->mesh.deletedVertexCount, 1);
}

TEST(DomainModesTest, DanglingVerticesLeaveTheVertexGrid) {
  testing::CapturedKernel k;
  test::BuildCubeFiveTets(*k);
  ASSERT_EQ(KernelMesh::BuildVertexToTetra(*k), 0);
  ASSERT_EQ(KernelMesh::CreateVertexGrid(*k), 0);
  // Two points entered into the grid by a fill that later lost their tetrahedra: one in
  // the middle of the vertex array, one at its end.
  const int lone = test::AddVertex(*k, 0.5, 0.5, 0.5);
  const int last = test::AddVertex(*k, 0.25, 0.5, 0.5);
  for (int v : {lone, last}) {
    const double* x = VertexPoint(k->mesh, v);
    // The grid was created before these vertices, so they are entered by hand. The same point
    // serves as both corners of the box, which makes it a box of zero size.
    ASSERT_EQ(BucketGrid::Insert(k->mesh.vertexGrid, 0, v, x, x, 0), 0);
  }

  KernelMesh::DeleteDanglingVertices(*k);
  // The point at the end loses its slot, taking the count from 10 to 9, while the other is marked.
  // Both ways of removal have to take the point out of the grid as well.
  EXPECT_EQ(k->mesh.vertexCount, 9);
  EXPECT_TRUE(KernelMesh::IsVertexDeleted(*k, lone));
  EXPECT_MESH_VALID(*k);  // the grid holds neither point
  KernelMesh::FreeVertexGrid(*k);
}

TEST(DomainModesTest, DanglingVerticesBuildTheLinksTheyNeed) {
  testing::CapturedKernel k;
  test::AddVertex(*k, 0.5, 0.5, 2.0);  // before the tetrahedron's vertices
  const int a = test::AddVertex(*k, 0, 0, 0), b = test::AddVertex(*k, 1, 0, 0);
  const int c = test::AddVertex(*k, 0, 1, 0), d = test::AddVertex(*k, 0, 0, 1);
  test::AddTetra(*k, a, b, c, d);
  // Confirms that no links exist yet, so the deletion has to build them itself to tell used
  // vertices from unused ones.
  ASSERT_EQ(k->mesh.vertexTetra, nullptr);

  KernelMesh::DeleteDanglingVertices(*k);
  EXPECT_TRUE(KernelMesh::IsVertexDeleted(*k, 1));
  // The last slot holds a vertex of the tetrahedron, so the count stays at 5 and the unused vertex
  // 1 is just marked.
  EXPECT_EQ(k->mesh.vertexCount, 5);
  EXPECT_EQ(k->mesh.deletedVertexCount, 1);
  EXPECT_MESH_VALID(*k);
}

}  // namespace
}  // namespace kyt::kernel
