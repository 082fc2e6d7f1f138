// The recovery test harness: the set-up of an input surface into a Delaunay mesh, the
// constructed fixtures and their claims, and the invariant checker on meshes that pass it
// and on planted defects.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "foundation/diagnostics/log.hpp"
#include "foundation/geometry/orientation.hpp"
#include "foundation/storage/mesh_storage.hpp"
#include "support/cgal_meshes.hpp"
#include "support/mesh_fixtures.hpp"
#include "support/recovery_checker.hpp"
#include "support/recovery_fixtures.hpp"
#include "support/recovery_setup.hpp"

namespace kyt::test {
namespace {

using kernel::Kernel;
using kernel::MeshStore;

int LiveTetras(const Kernel& k) { return k.mesh.tetraCount - k.mesh.deletedTetraCount; }

// ---------------------------------------------------------------- the set-up

TEST(RecoverySetUp, KeepsTheInputIdsPutsTheCornersAfterThemAndPreparesTheKernel) {
  const RecoveryInput in = ReadCgalInput("cube.off", 1e-6);
  const std::unique_ptr<RecoveryRun> run = SetUpRecovery(in);
  const Kernel& k = run->kernel();
  const MeshStore& m = k.mesh;
  ASSERT_EQ(m.vertexCount, 16);
  EXPECT_EQ(run->firstCorner, 9);
  for (int v = 1; v <= 16; ++v) EXPECT_EQ(kernel::KernelMesh::VertexKind(k, v), v <= 8 ? 3 : 0) << v;
  // Ids are kept, coordinates are the normalised input: s x + offset, s a power of two.
  const double s = run->scale;
  EXPECT_EQ(std::ldexp(1.0, std::ilogb(s)), s);
  for (int v = 1; v <= 8; ++v) {
    for (int c = 0; c < 3; ++c) EXPECT_EQ(run->Point(v)[c], in.coordinates[3 * (v - 1) + c] * s + m.normOffset[c]);
  }
  // The corners span the normalised cube, whose volume the tetrahedra fill.
  EXPECT_EQ(run->Point(15)[0], m.inputBoxSize[0]);
  EXPECT_DOUBLE_EQ(run->boxVolume, m.inputBoxSize[0] * m.inputBoxSize[1] * m.inputBoxSize[2]);
  EXPECT_TRUE(run->refused.empty());
  // 12 triangles, 18 edges (each side once), one topological face, one edge record each.
  EXPECT_EQ(m.triangleCount, 12);
  EXPECT_EQ(m.edgeCount, 18);
  EXPECT_EQ(run->edges.size(), 18u);
  EXPECT_EQ(k.topology.topoFaces.size(), 1u);
  EXPECT_EQ(k.topology.topoEdges.size(), 18u);
  for (int t = 1; t <= 12; ++t) EXPECT_EQ(kernel::KernelMesh::GetTriangleTopoFace(k, t), 1);
  // What the recovery's start leaves: split tables, labels, work sets, compressed tetrahedra.
  EXPECT_NE(m.edgeSplitVertex, nullptr);
  EXPECT_NE(m.triangleLabels, nullptr);
  EXPECT_NE(m.workSets.vertices, nullptr);
  EXPECT_NE(m.tetraNeighbours, nullptr);
  EXPECT_EQ(m.deletedTetraCount, 0);
  EXPECT_EQ(m.triangleMarks, nullptr);
  EXPECT_NE(m.vertexMarks, nullptr);
}

TEST(RecoverySetUp, TwoRunsOfOneInputDumpTheSameBytes) {
  for (const RecoveryInput& in : {RefinedCubeInput(), NestedSpheresInput()}) {
    SCOPED_TRACE(in.name);
    const std::unique_ptr<RecoveryRun> a = SetUpRecovery(in);
    const std::unique_ptr<RecoveryRun> b = SetUpRecovery(in);
    const std::string dump = DumpKernel(a->kernel());
    EXPECT_EQ(dump, DumpKernel(b->kernel()));
    // The dump sees a single changed flag byte.
    b->kernel().mesh.triangleFlags[0] ^= 0x01;
    EXPECT_NE(dump, DumpKernel(b->kernel()));
  }
}

// ---------------------------------------------------------------- raw Delaunay meshes

// The raw Delaunay mesh of the set-up is valid and holds every vertex; the inputs that no
// Delaunay mesh conforms to are reported missing entities.
TEST(RecoverySetUp, TheRawDelaunayMeshIsSoundAndTheCheckerFindsWhatIsMissing) {
  struct Row {
    RecoveryInput input;
    bool mustMiss;
  };
  const std::vector<Row> rows = {
      {ReadCgalInput("schonhardt.off", 1e-6), true},  // no tetrahedralisation of its six vertices has all its faces
      {ReadCgalInput("cube.off", 1e-6), true},        // cospherical vertices
      {PlateInput(), true},
      {ReadCgalInput("icosahedron.off", 1e-6), false},
      {ReadCgalInput("star.off", 1e-6), false},
      {ReadCgalInput("spheres_intersecting.off", 1e-6), false},
      {NestedSpheresInput(), false},
      {RefinedCubeInput(), false},
      {TJunctionInput(), false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.input.name);
    const std::unique_ptr<RecoveryRun> run = SetUpRecovery(row.input);
    EXPECT_TRUE(run->refused.empty());
    InvariantReport report;
    CheckVolumes(run->kernel(), run->boxVolume, report);
    CheckNoOrphans(run->kernel(), report);
    EXPECT_TRUE(report.ok()) << report.Text();
    if (row.mustMiss) {
      EXPECT_GT(FindMissingEntities(run->kernel()).Count(), 0);
    }
  }
  // The T-junction's edge through the cube vertex can never be a mesh edge.
  const std::unique_ptr<RecoveryRun> t = SetUpRecovery(TJunctionInput());
  const MissingEntities missing = FindMissingEntities(t->kernel());
  bool edgeMissing = false;
  for (const int e : missing.edges) {
    const std::array<int, 2>& ends = t->edges[static_cast<std::size_t>(e - 1)];
    edgeMissing = edgeMissing || (std::min(ends[0], ends[1]) == kTJunctionEdge[0] && std::max(ends[0], ends[1]) == kTJunctionEdge[1]);
  }
  EXPECT_TRUE(edgeMissing);
}

// Duplicated points (two vertices at one place) are refused by the insertion and stay out
// of the mesh: the checker reports them orphaned.
TEST(RecoverySetUp, ADuplicatedPointIsRefusedAndReportedOrphaned) {
  const std::unique_ptr<RecoveryRun> run = SetUpRecovery(ReadCgalInput("degeneracies/degtri_nullface.off", 1e-6));
  ASSERT_EQ(run->refused.size(), 2u);
  InvariantReport report;
  CheckNoOrphans(run->kernel(), report);
  EXPECT_EQ(report.Count("INV-O"), 2) << report.Text();
}

// ---------------------------------------------------------------- fixture claims

TEST(RecoveryFixtures, TheXEdgesCrossExactlyInOnePlaneAndOnlyOneIsAMeshEdge) {
  const XEdges x = BuildXEdges();
  const Kernel& k = x.run->kernel();
  const double* p[4] = {x.run->Point(x.present[0]), x.run->Point(x.present[1]), x.run->Point(x.missing[0]),
                        x.run->Point(x.missing[1])};
  EXPECT_EQ(kernel::OrientedVolume(p[0], p[1], p[2], p[3]), 0.0);
  EXPECT_TRUE(SegmentsCrossInside(p[0], p[1], p[2], p[3]));
  EXPECT_TRUE(IsMeshEdge(k, x.present[0], x.present[1]));
  EXPECT_FALSE(IsMeshEdge(k, x.missing[0], x.missing[1]));
  const MissingEntities missing = FindMissingEntities(k);
  ASSERT_EQ(missing.edges.size(), 1u);
  EXPECT_EQ(x.run->edges[static_cast<std::size_t>(missing.edges[0] - 1)], x.missing);
}

TEST(RecoveryFixtures, EachThreeTwoFlipTriangleIsPiercedByOneEdgeWhoseShellRingIsTheTriangle) {
  for (const bool pierced : {false, true}) {
    SCOPED_TRACE(pierced ? "pierced" : "plain");
    const FlipFixture f = BuildThreeTwoFlip(pierced);
    const Kernel& k = f.run->kernel();
    EXPECT_EQ(MeshEdgesCrossingTriangle(k, f.triangle[0], f.triangle[1], f.triangle[2]).size(), 1u);
    EXPECT_EQ(TetrahedraAroundEdge(k, f.edge[0], f.edge[1]).size(), 3u);
    const int kind = pierced ? kernel::kKindSurface : kernel::kKindVolume;
    EXPECT_EQ(kernel::KernelMesh::VertexKind(k, f.edge[0]), kind);
    EXPECT_EQ(kernel::KernelMesh::VertexKind(k, f.edge[1]), kind);
    const MissingEntities missing = FindMissingEntities(k);
    EXPECT_EQ(missing.triangles, std::vector<int>{1});
    EXPECT_TRUE(missing.edges.empty());  // the pierced form's (a, b) is a mesh edge
    EXPECT_EQ(k.mesh.edgeCount, pierced ? 4 : 3);
  }
}

TEST(RecoveryFixtures, TheTJunctionVertexIsTheExactMidpointOfTheEdgeInTheNormalisedFrame) {
  const std::unique_ptr<RecoveryRun> run = SetUpRecovery(TJunctionInput());
  const double* mid = run->Point(kTJunctionMiddle);
  const double* a = run->Point(kTJunctionEdge[0]);
  const double* b = run->Point(kTJunctionEdge[1]);
  for (int c = 0; c < 3; ++c) {
    EXPECT_EQ(mid[c], (a[c] + b[c]) / 2);
    EXPECT_EQ(mid[c] - a[c], b[c] - mid[c]);
  }
  EXPECT_LT(run->kernel().mesh.inputBoxSize[0], std::ldexp(1.0, 26));
  EXPECT_EQ(run->input.closedSurfaces, (std::vector<bool>{true, false}));
}

TEST(RecoveryFixtures, TheQuadsAreTwoTriangleComplexesSplitAlongTheMissingDiagonal) {
  const std::unique_ptr<RecoveryRun> run = BuildQuads();
  const Kernel& k = run->kernel();
  ASSERT_EQ(run->input.polygons.size(), 6u);
  EXPECT_EQ(k.mesh.triangleCount, 12);
  EXPECT_NE(k.mesh.surfaceComplexes, nullptr);
  EXPECT_EQ(FindMissingEntities(k).triangles.size(), 12u);
  ASSERT_NE(k.mesh.triangleSurfaceComplex, nullptr);
  for (int t = 1; t <= 12; ++t) EXPECT_EQ(k.mesh.triangleSurfaceComplex[t - 1], (t + 1) / 2) << t;
}

TEST(RecoveryFixtures, ThePlateIsAClosedThinBoxOfStaggeredGrids) {
  const RecoveryInput in = PlateInput();
  EXPECT_EQ(in.VertexCount(), 100 + 121);
  // Every side is held by exactly two triangles, once in each direction.
  std::map<std::pair<int, int>, int> directed;
  for (const auto& t : in.triangles) {
    for (int s = 0; s < 3; ++s) ++directed[{t[s], t[(s + 1) % 3]}];
  }
  for (const auto& [side, uses] : directed) {
    EXPECT_EQ(uses, 1);
    EXPECT_EQ(directed.count({side.second, side.first}), 1u);
  }
  const std::unique_ptr<RecoveryRun> run = SetUpRecovery(in);
  const RegionExpectation expected = ExpectedRegions(*run);
  ASSERT_EQ(expected.surfaces.size(), 1u);
  const double s = run->scale;
  EXPECT_NEAR(static_cast<double>(EnclosedVolume(run->kernel(), expected.surfaces[0])), 0.01 * s * s * s, 1e-12 * s * s * s);
}

TEST(RecoveryFixtures, TheLMeshHasNoBoxAndPassesEveryInvariant) {
  const std::unique_ptr<RecoveryRun> run = BuildLMesh();
  const Kernel& k = run->kernel();
  EXPECT_EQ(run->firstCorner, 0);
  EXPECT_EQ(LiveTetras(k), 18);
  EXPECT_EQ(kernel::KernelMesh::CountVerticesOfKind(k, kernel::kKindBoxCorner), 0);
  const InvariantReport report = CheckRecoveredMesh(*run);
  EXPECT_TRUE(report.ok()) << report.Text();
  const std::vector<MeshRegion> regions = FloodRegions(k);
  ASSERT_EQ(regions.size(), 1u);
  EXPECT_FALSE(regions[0].holdsCorner);
}

// ---------------------------------------------------------------- the checker

// BuildCubeFiveTets at the scale of the cube.off set-up, with cube.off's triangles on it.
TEST(RecoveryChecker, TheRegionOfAHandBuiltCubeHasEightTimesTheScaleCubed) {
  const std::unique_ptr<RecoveryRun> ref = SetUpRecovery(ReadCgalInput("cube.off", 1e-6));
  const double s = ref->scale;
  std::unique_ptr<Kernel> k = NewKernel();
  BuildCubeFiveTets(*k);
  MeshStore& m = k->mesh;
  // Corner (x + 2y + 4z) + 1 of the unit cube becomes the cube.off vertex at 2u - 1.
  std::map<std::array<double, 3>, int> byPoint;
  for (int v = 1; v <= 8; ++v) {
    std::array<double, 3> p;
    for (int c = 0; c < 3; ++c) {
      p[c] = 2 * m.coordinates[3 * (v - 1) + c] - 1;
      m.coordinates[3 * (v - 1) + c] = p[c] * s + ref->kernel().mesh.normOffset[c];
    }
    m.vertexFlags[v - 1] = kernel::kKindSurface;
    byPoint[p] = v;
  }
  RegionExpectation expected;
  std::vector<std::array<int, 3>> surface;
  for (const auto& t : ref->input.triangles) {
    std::array<int, 3> ids;
    for (int i = 0; i < 3; ++i) {
      const double* p = &ref->input.coordinates[3 * (t[i] - 1)];
      ids[i] = byPoint.at({p[0], p[1], p[2]});
    }
    surface.push_back(ids);
    AddTriangle(*k, ids[0], ids[1], ids[2]);
  }
  expected.surfaces = {surface};
  const std::vector<MeshRegion> regions = FloodRegions(*k);
  ASSERT_EQ(regions.size(), 1u);
  const long double want = 8.0L * s * s * s;
  EXPECT_LE(std::fabs(regions[0].volume - want), 1e-12L * want);
  EXPECT_LE(std::fabs(EnclosedVolume(*k, surface) - want), 1e-12L * want);
  InvariantReport report;
  CheckRegions(*k, expected, report);
  EXPECT_TRUE(report.ok()) << report.Text();
}

// Two nested cubes of a lattice mesh, both surfaces faces of it: the ball, the shell and
// (with the lattice's outer boundary as the box) nothing else.
TEST(RecoveryChecker, NestedSurfacesGiveTheBallAndTheShellAndALeakMergesThem) {
  std::unique_ptr<Kernel> k = NewKernel();
  BuildLatticeBox(*k, 4, 4, 4);
  const MeshStore& m = k->mesh;
  const std::vector<double> xyz(m.coordinates, m.coordinates + 3 * m.vertexCount);
  std::vector<std::array<int, 4>> all, inner;
  for (int t = 1; t <= m.tetraCount; ++t) {
    const int* tv = m.tetraVertices + 4 * (t - 1);
    all.push_back({tv[0], tv[1], tv[2], tv[3]});
    double c[3] = {0, 0, 0};
    for (int i = 0; i < 4; ++i) {
      for (int d = 0; d < 3; ++d) c[d] += xyz[3 * (tv[i] - 1) + d] / 4;
    }
    if (c[0] > 1 && c[0] < 3 && c[1] > 1 && c[1] < 3 && c[2] > 1 && c[2] < 3) inner.push_back(all.back());
  }
  RegionExpectation expected;
  expected.surfaces = {OutwardBoundaryFaces(xyz, all), OutwardBoundaryFaces(xyz, inner)};
  for (const auto& surface : expected.surfaces) {
    for (const auto& f : surface) AddTriangle(*k, f[0], f[1], f[2]);
  }
  ASSERT_EQ(expected.surfaces[1].size(), 6u * 8u);
  EXPECT_EQ(FloodRegions(*k).size(), 2u);
  InvariantReport good;
  CheckRegions(*k, expected, good);
  EXPECT_TRUE(good.ok()) << good.Text();
  EXPECT_NEAR(static_cast<double>(EnclosedVolume(*k, expected.surfaces[1])), 8.0, 1e-12);

  // One inner triangle removed: the ball leaks into the shell.
  k->mesh.triangleFlags[m.triangleCount - 1] |= kernel::kTriangleDeleted;
  InvariantReport leak;
  CheckRegions(*k, expected, leak);
  EXPECT_GT(leak.Count("INV-D"), 0);
}

// Planted defects, each on a mesh that passes before it is planted.
TEST(RecoveryChecker, EveryPlantedDefectIsCaught) {
  {  // one inverted tetrahedron
    const std::unique_ptr<RecoveryRun> run = SetUpRecovery(ReadCgalInput("cube.off", 1e-6));
    InvariantReport before;
    CheckVolumes(run->kernel(), run->boxVolume, before);
    ASSERT_TRUE(before.ok()) << before.Text();
    int* tv = run->kernel().mesh.tetraVertices;
    std::swap(tv[2], tv[3]);
    InvariantReport after;
    CheckVolumes(run->kernel(), run->boxVolume, after);
    EXPECT_GT(after.Count("INV-V: tetrahedron 1 has volume -"), 0) << after.Text();
  }
  {  // one live vertex without tetrahedra
    const std::unique_ptr<RecoveryRun> run = SetUpRecovery(ReadCgalInput("cube.off", 1e-6));
    const double* p = run->Point(1);
    const int v = AddVertex(run->kernel(), p[0] + 1, p[1] + 1, p[2] + 1, kernel::kKindVolume);
    InvariantReport report;
    CheckNoOrphans(run->kernel(), report);
    ASSERT_EQ(report.problems.size(), 1u);
    EXPECT_EQ(report.problems[0], "INV-O: vertex " + std::to_string(v) + " is in no live tetrahedron");
  }
  {  // a tetrahedron naming a vertex past the last one
    const std::unique_ptr<RecoveryRun> run = SetUpRecovery(ReadCgalInput("cube.off", 1e-6));
    kernel::MeshStore& m = run->kernel().mesh;
    m.tetraVertices[0] = m.vertexCount + 5;
    InvariantReport report;
    CheckNoOrphans(run->kernel(), report);
    EXPECT_EQ(report.Count("INV-O: tetrahedron 1 names vertex " + std::to_string(m.vertexCount + 5)), 1)
        << report.Text();
  }
  {  // one input triangle swapped out of the faces
    const std::unique_ptr<RecoveryRun> run = BuildLMesh();
    ASSERT_TRUE(CheckRecoveredMesh(*run).ok());
    // Triangle 1 takes a vertex of the far end of the L: no tetrahedron holds it.
    int* tv = run->kernel().mesh.triangleVertices;
    tv[2] = run->input.VertexCount();
    InvariantReport report;
    CheckInputFaces(run->kernel(), report);
    ASSERT_EQ(report.problems.size(), 1u);
    EXPECT_EQ(report.Count("INV-F: triangle 1 "), 1);
  }
  {  // one region volume off by 1e-6 relative (and not at 1e-11)
    const std::unique_ptr<RecoveryRun> run = SetUpRecovery(ReadCgalInput("icosahedron.off", 1e-6));
    ASSERT_TRUE(FindMissingEntities(run->kernel()).triangles.empty());
    const RegionExpectation expected = ExpectedRegions(*run);
    InvariantReport before;
    CheckRegions(run->kernel(), expected, before);
    ASSERT_TRUE(before.ok()) << before.Text();
    const double outside = expected.boxVolume - static_cast<double>(EnclosedVolume(run->kernel(), expected.surfaces[0]));
    for (const double off : {1e-6, 1e-11}) {
      RegionExpectation planted = expected;
      planted.boxVolume += off * outside;
      InvariantReport report;
      CheckRegions(run->kernel(), planted, report);
      EXPECT_EQ(report.Count("INV-D: the region of the box corners"), off > 1e-9 ? 1 : 0) << off;
    }
  }
}

TEST(RecoveryChecker, TheSteinerSummaryMustCountTheLiveSteinerVertices) {
  const std::unique_ptr<RecoveryRun> run = SetUpRecovery(ReadCgalInput("cube.off", 1e-6));
  Kernel& k = run->kernel();
  InvariantReport none;
  CheckSteinerVertices(k, run->messages, none);
  EXPECT_EQ(none.Count("INV-S: no "), 1);

  kernel::Log(k, 1, "  Surface recovery : 3 steiner vertices remain");
  kernel::Log(k, 1, "  Surface recovery : 0 steiner vertices remain");
  EXPECT_EQ(LoggedSteinerCount(run->messages), 0);
  InvariantReport zero;
  CheckSteinerVertices(k, run->messages, zero);
  EXPECT_TRUE(zero.ok()) << zero.Text();

  // A Steiner vertex that no tetrahedron holds, and the count no longer matches.
  const double* p = run->Point(1);
  AddVertex(k, p[0] + 1, p[1] + 1, p[2] + 1, kernel::kKindFreePoint);
  InvariantReport stray;
  CheckSteinerVertices(k, run->messages, stray);
  EXPECT_EQ(stray.Count("INV-S"), 2) << stray.Text();
  kernel::Log(k, 1, "  Surface recovery : 1 steiner vertices remain");
  InvariantReport counted;
  CheckSteinerVertices(k, run->messages, counted);
  EXPECT_EQ(counted.Count("INV-S"), 1) << counted.Text();
}

TEST(RecoveryChecker, AfterEnforcementAloneTheSurfaceVerticesAreTheInputsAndNoEdgeIsSplit) {
  const std::unique_ptr<RecoveryRun> run = SetUpRecovery(ReadCgalInput("cube.off", 1e-6));
  Kernel& k = run->kernel();
  InvariantReport clean;
  CheckEnforcementOnly(k, 8, clean);
  EXPECT_TRUE(clean.ok()) << clean.Text();
  k.mesh.edgeSplitVertex[4] = 9;
  k.mesh.vertexFlags[0] = static_cast<std::uint8_t>((k.mesh.vertexFlags[0] & ~0x07) | kernel::kKindFreePoint);
  InvariantReport report;
  CheckEnforcementOnly(k, 8, report);
  EXPECT_EQ(report.problems, (std::vector<std::string>{"INV-S: 7 surface vertices, the input has 8", "INV-S: edge 5 has a split record"}));
  // A split edge no longer counts as missing.
  for (const int e : FindMissingEntities(k).edges) EXPECT_NE(e, 5);
}

}  // namespace
}  // namespace kyt::test
