// Delaunay insertion end to end: cavities, starring, the location paths, and the mesh
// staying valid and Delaunay over many insertions.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "foundation/containers/allocator.hpp"
#include "foundation/containers/key_table.hpp"
#include "foundation/errors/exceptions.hpp"
#include "foundation/storage/mesh_storage.hpp"
#include "foundation/quality/measure_set_ops.hpp"
#include "kernel/operations/cavity/cavity_fixture.hpp"
#include "kernel/operations/cavity/cavity_ops.hpp"

namespace kyt::kernel::cavity_test {
namespace {

TEST(VertexInsertion, PointInsideOneTetrahedronStarsItIntoFour) {
  CavityKernel ck;
  test::BuildSingleTetra(ck.k, kKindBoxCorner);
  for (int i = 0; i < 12; ++i) ck.k.mesh.coordinates[i] *= kSide;
  ck.Prepare();
  const BallOperatorCriteria criteria = DelaunayCriteria();
  const int v = ck.AddPoint({0.2 * kSide, 0.25 * kSide, 0.3 * kSide});
  ck.map->vertex = v;
  int ok = 0;
  ASSERT_EQ(KernelMesh::BuildCavity(ck.k, *ck.map, nullptr, &criteria, &ok), 0);
  ASSERT_EQ(ok, 1);
  EXPECT_EQ(ck.map->cavitySize, 1);
  EXPECT_EQ(ck.map->initialSize, 1);
  EXPECT_EQ(ck.map->boundaryFaceCount, 4);
  EXPECT_EQ(ck.map->boundaryEdgeCount, 6);
  EXPECT_EQ(ck.map->boundaryVertexCount, 4);
  EXPECT_TRUE(KernelMesh::IsTetraStampCurrent(ck.k, *ck.map, 1));
  for (int w = 1; w <= 4; ++w) EXPECT_TRUE(KernelMesh::IsVertexStampCurrent(ck.k, *ck.map, w));
  EXPECT_FALSE(KernelMesh::IsVertexStampCurrent(ck.k, *ck.map, v));
  EXPECT_TRUE(KernelMesh::HasEdgeWithinStamp(ck.k, *ck.map, 1, 3));
  EXPECT_FALSE(KernelMesh::HasEdgeWithinStamp(ck.k, *ck.map, 1, v));
  EXPECT_TRUE(KernelMesh::HasTriangleWithinStamp(ck.k, *ck.map, 2, 3, 4));
  EXPECT_TRUE(KernelMesh::HasTriangleWithinStamp(ck.k, *ck.map, 1, 4, 2));
  EXPECT_FALSE(KernelMesh::HasTriangleWithinStamp(ck.k, *ck.map, 1, 2, v));

  ASSERT_EQ(KernelMesh::StarCavity(ck.k, *ck.map, &ok), 0);
  ASSERT_EQ(ok, 1);
  EXPECT_EQ(ck.k.mesh.tetraCount, 4);  // the slot of the old tetrahedron is reused
  ASSERT_EQ(ck.map->newTetras->count, 4);
  EXPECT_EQ(ck.map->newTetras->data[0], 1);
  for (int t = 1; t <= 4; ++t) {
    EXPECT_EQ(Tetra(ck.k, t)[0], v);
    EXPECT_EQ(NeighbourOf(ck.k, t, 1), 0);  // across the old hull face
    for (int f = 2; f <= 4; ++f) EXPECT_NE(NeighbourOf(ck.k, t, f), 0);
  }
  EXPECT_EQ(CountInvertedTetras(ck.k), 0);
  EXPECT_NEAR(LiveVolume6(ck.k), kSide * kSide * kSide, 1e-6 * kSide * kSide * kSide);
  EXPECT_EQ(ck.k.mesh.incidentTetraCounts[v - 1], 4);
  EXPECT_MESH_VALID(ck.k);
}

TEST(VertexInsertion, CubeCentreTakesEveryTetrahedronAndReusesEverySlot) {
  CavityKernel ck;
  ck.BuildCube();
  ck.Prepare();
  const BallOperatorCriteria criteria = DelaunayCriteria();
  const int v = ck.AddPoint({0.5 * kSide, 0.5 * kSide, 0.5 * kSide});
  ck.map->vertex = v;
  int ok = 0;
  ASSERT_EQ(KernelMesh::BuildCavity(ck.k, *ck.map, nullptr, &criteria, &ok), 0);
  ASSERT_EQ(ok, 1);
  EXPECT_EQ(ck.map->cavitySize, 5);  // all five share the cube's circumsphere
  EXPECT_EQ(ck.map->boundaryFaceCount, 12);
  // The central tetrahedron (1) has only interior faces.
  const int* c = Tetra(ck.k, 1);
  EXPECT_FALSE(KernelMesh::HasTriangleWithinStamp(ck.k, *ck.map, c[0], c[1], c[2]));
  EXPECT_TRUE(KernelMesh::HasTriangleWithinStamp(ck.k, *ck.map, 1, 2, 4));

  ASSERT_EQ(KernelMesh::StarCavity(ck.k, *ck.map, &ok), 0);
  ASSERT_EQ(ok, 1);
  // Every old slot holds a new tetrahedron, the inner one's too: 12 = 5 + 7 appended.
  EXPECT_EQ(ck.k.mesh.tetraCount, 12);
  EXPECT_EQ(ck.k.mesh.deletedTetraCount, 0);
  EXPECT_EQ(Tetra(ck.k, 1)[0], v);
  EXPECT_EQ(ck.k.mesh.counters.cavityStarDone, 1);
  EXPECT_MESH_VALID(ck.k);
}

// 125 lattice points (cospherical by the dozen) and 2,000 random points strictly inside
// the cube: the mesh stays valid, fills the cube and is Delaunay. What each starring
// touched is checked after every insertion; the whole-mesh validator (a recount of every
// face) runs after each lattice point and the first 100 random ones, then after every
// 100th, which
// keeps the test within seconds under the sanitizers.
TEST(VertexInsertion, LatticeAndRandomPointsKeepTheMeshValidAndDelaunay) {
  CavityKernel ck;
  ck.BuildCube();
  ck.Prepare();
  std::vector<Point> points;
  for (int i = 0; i < 5; ++i) {
    for (int j = 0; j < 5; ++j) {
      for (int l = 0; l < 5; ++l) points.push_back({(0.1 + 0.2 * i) * kSide, (0.1 + 0.2 * j) * kSide, (0.1 + 0.2 * l) * kSide});
    }
  }
  for (const Point& p : RandomPoints(2000, 1e-3 * kSide, (1 - 1e-3) * kSide, 7)) points.push_back(p);

  const BallOperatorCriteria criteria = DelaunayCriteria();
  int inserted = 0;
  for (std::size_t i = 0; i < points.size(); ++i) {
    int ok = 0;
    ASSERT_EQ(ck.Insert(points[i], criteria, &ok), 0) << "point " << i;
    ASSERT_EQ(ok, 1) << "point " << i << " refused, reason " << ck.map->reason;
    ++inserted;
    const std::string local = StarProblems(ck.k, *ck.map);
    ASSERT_TRUE(local.empty()) << "after point " << i << ":\n" << local;
    if (i < 225 || i % 100 == 0 || i + 1 == points.size()) {
      const test::ValidationReport report = test::ValidateMesh(ck.k);
      ASSERT_TRUE(report.ok()) << "after point " << i << ":\n" << report.Text();
    }
  }
  EXPECT_EQ(CountInvertedTetras(ck.k), 0);
  const double cube6 = 6.0 * kSide * kSide * kSide;
  EXPECT_NEAR(LiveVolume6(ck.k), cube6, 1e-9 * cube6);
  EXPECT_TRUE(DelaunayViolations(ck.k).empty());
  const OperationCounters& n = ck.k.mesh.counters;
  EXPECT_EQ(n.cavityBuildTried, inserted);
  EXPECT_EQ(n.cavityBuildDone, inserted);
  EXPECT_EQ(n.cavityStarTried, inserted);
  EXPECT_EQ(n.cavityStarDone, inserted);
}

// The three ways of locating the point give the same Delaunay mesh.
struct LocationPath {
  const char* name;
  bool checkedVolume;
  int version;
  std::uint32_t options;
};

class InsertionLocationPath : public ::testing::TestWithParam<LocationPath> {};

TEST_P(InsertionLocationPath, InsertsDelaunay) {
  const LocationPath& path = GetParam();
  CavityKernel ck;
  ck.BuildCube();
  ck.Prepare();
  ck.k.params.version.Set(path.version);
  if (path.checkedVolume) {
    ck.k.mesh.options.enforceNumericalResolution = 1;
    ck.k.mesh.options.numericalResolution = 1e-6 * kSide;
    KernelMesh::UseCheckedVolumeMeasures(ck.k);
    ASSERT_TRUE(KernelMesh::UsesCheckedVolume(ck.k));
  }
  BallOperatorCriteria criteria = DelaunayCriteria();
  criteria.options = path.options;
  for (const Point& p : RandomPoints(300, 1e-3 * kSide, (1 - 1e-3) * kSide, 11)) {
    int ok = 0;
    ASSERT_EQ(ck.Insert(p, criteria, &ok), 0);
    ASSERT_EQ(ok, 1) << "reason " << ck.map->reason;
  }
  EXPECT_MESH_VALID(ck.k);
  EXPECT_EQ(CountInvertedTetras(ck.k), 0);
  EXPECT_TRUE(DelaunayViolations(ck.k).empty());
}

INSTANTIATE_TEST_SUITE_P(Paths, InsertionLocationPath,
                         ::testing::Values(LocationPath{"walk", false, 4, 0},
                                           LocationPath{"entity", true, 4, 0},
                                           LocationPath{"near", true, 5, 0},
                                           LocationPath{"forced_walk", true, 5, kCavityAlwaysLocateTetras},
                                           LocationPath{"backtracking", false, 4, kCavityLocateBacktrack}),
                         [](const auto& info) { return std::string(info.param.name); });

// The fused insertion pairs the boundary through local vertex numbers whenever every face
// is seen strictly, with the plain and with the checked volume, and takes the incident
// counts of the boundary vertices net of the cavity when the vertex marks still count it;
// the separate steps pair the boundary through the edge map and take the counts back per
// tetrahedron. Both leave the same mesh after every insertion: with the vertex marks
// stamped over by the edge-length check, with a quality growth that swallows vertices,
// and with a given cavity, the ball of a vertex next to the new one, which it swallows.
TEST(VertexInsertion, TheFusedInsertionStarsAsTheSeparateStepsDo) {
  struct Case {
    const char* name;
    bool checkedVolume;
    std::uint32_t options;
    bool swallow;  // every other point comes with the ball of the vertex inserted before it
  };
  const Case cases[] = {
      {"plain volume", false, kCavityProtectVertices, false},
      {"checked volume", true, kCavityProtectVertices, false},
      {"edge lengths", true, kCavityUpperEdgeLength, false},
      {"quality growth", true, kCavityQualityGrowth, false},
      {"given balls", false, kCavityProtectSurfaceTriangles, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CavityKernel fused, separate;
    for (CavityKernel* ck : {&fused, &separate}) {
      ck->BuildCube();
      ck->Prepare();
      ck->k.mesh.options.volumeMaxEdgeLength = 10 * kSide;
      if (c.checkedVolume) {
        ck->k.params.version.Set(5);
        ck->k.mesh.options.enforceNumericalResolution = 1;
        ck->k.mesh.options.numericalResolution = 1e-6 * kSide;
        KernelMesh::UseCheckedVolumeMeasures(ck->k);
      }
    }
    BallOperatorCriteria criteria = DelaunayCriteria();
    criteria.options = c.options;
    criteria.growthQualityBound = 0.3;
    criteria.maxAdditions = criteria.maxRemovals = 1000;
    int inserted = 0, lost = 0;
    const std::vector<Point> points = RandomPoints(200, 1e-3 * kSide, (1 - 1e-3) * kSide, 17);
    IntList* ball = IntList::Create(64);
    int last = 0;  // the vertex inserted last
    for (std::size_t i = 0; i < points.size(); ++i) {
      Point p = points[i];
      const bool given = c.swallow && i % 2 == 1 && last != 0;
      IntList::Clear(ball);
      if (given) {
        for (int j = 0; j < 3; ++j) p[j] = Coord(fused.k, last)[j] + 1e-3 * kSide;
        for (int t = 1; t <= fused.k.mesh.tetraCount; ++t) {
          const int* tv = Tetra(fused.k, t);
          if (Live(fused.k, t) && (tv[0] == last || tv[1] == last || tv[2] == last || tv[3] == last)) {
            IntList::Append(ball, t);
          }
        }
      }
      const IntList* initial = given ? ball : nullptr;
      int okFused = 0, okSeparate = 0;
      fused.map->vertex = fused.AddPoint(p);
      ASSERT_EQ(KernelMesh::InsertVertexWithInitialCavity(fused.k, *fused.map, initial, &criteria, &okFused), 0);
      separate.map->vertex = separate.AddPoint(p);
      ASSERT_EQ(KernelMesh::BuildCavity(separate.k, *separate.map, initial, &criteria, &okSeparate), 0);
      const int enclosed = separate.map->enclosedVertexCount;
      if (okSeparate) {
        ASSERT_EQ(KernelMesh::StarCavity(separate.k, *separate.map, &okSeparate), 0);
        lost += enclosed;
      }
      ASSERT_EQ(okFused, okSeparate);
      ASSERT_TRUE(MeshSnapshot::Of(fused.k) == MeshSnapshot::Of(separate.k)) << "after " << inserted << " insertions";
      inserted += okFused;
      last = okFused ? fused.map->vertex : 0;
    }
    IntList::Free(ball);
    EXPECT_GT(inserted, 150);
    if (c.options == kCavityQualityGrowth || c.swallow) {
      EXPECT_GT(lost, 0) << "no vertex was swallowed";
    }
    EXPECT_MESH_VALID(fused.k);
  }
}

// Without growth the cavity is the inner tetrahedron; the vertex sits too close to one of
// its faces, so the star-shaping pulls in the corner tetrahedron behind that face.
TEST(VertexInsertion, StarShapingGrowsOverAFaceTheVertexBarelySees) {
  CavityKernel ck;
  ck.BuildCube();
  ck.Prepare();
  BallOperatorCriteria criteria;
  criteria.minVolume = 0.05 * kSide * kSide * kSide;
  criteria.maxAdditions = 10;
  criteria.options = kCavityNoGrowth;
  const Point face = {2.0 / 3 * kSide, 1.0 / 3 * kSide, 1.0 / 3 * kSide};  // shared by tetrahedra 1 and 2
  Point p;
  for (int i = 0; i < 3; ++i) p[i] = face[i] + 0.01 * (0.5 * kSide - face[i]);
  int ok = 0;
  ASSERT_EQ(ck.Insert(p, criteria, &ok), 0);
  ASSERT_EQ(ok, 1) << "reason " << ck.map->reason;
  EXPECT_EQ(ck.map->initialSize, 1);
  EXPECT_EQ(ck.map->cavitySize, 2);
  EXPECT_EQ(ck.map->boundaryFaceCount, 6);
  EXPECT_EQ(ck.map->newTetras->count, 6);
  EXPECT_EQ(CountInvertedTetras(ck.k), 0);
  EXPECT_MESH_VALID(ck.k);
}

TEST(VertexInsertion, CheckedVolumeWithoutVersionThrows) {
  CavityKernel ck;
  ck.BuildCube();
  ck.Prepare();
  ck.k.params.version = {};
  ck.k.mesh.options.enforceNumericalResolution = 1;
  KernelMesh::UseCheckedVolumeMeasures(ck.k);
  const BallOperatorCriteria criteria = DelaunayCriteria();
  int ok = 0;
  try {
    ck.Insert({0.3 * kSide, 0.4 * kSide, 0.5 * kSide}, criteria, &ok);
    FAIL() << "no exception";
  } catch (const KernelException& e) {
    EXPECT_NE(std::string(e.what()).find("No default for version"), std::string::npos);
  }
}

TEST(VertexInsertion, ReinsertingAVertexWhoseCavityIsItsBallChangesNothing) {
  CavityKernel ck;
  ck.BuildCube();
  ck.Prepare();
  const BallOperatorCriteria criteria = DelaunayCriteria();
  int ok = 0, v = 0;
  ASSERT_EQ(ck.Insert({0.3 * kSide, 0.4 * kSide, 0.45 * kSide}, criteria, &ok, &v), 0);
  ASSERT_EQ(ok, 1);
  const MeshSnapshot before = MeshSnapshot::Of(ck.k);
  ck.map->vertex = v;
  ASSERT_EQ(KernelMesh::InsertVertex(ck.k, *ck.map, &criteria, &ok), 0);
  EXPECT_EQ(ok, 0);
  EXPECT_EQ(ck.map->reason, 0);
  EXPECT_TRUE(MeshSnapshot::Of(ck.k) == before);
}

TEST(VertexInsertion, StarringThatCannotReserveChangesNothing) {
  CavityKernel ck;
  ck.BuildCube();
  ck.Prepare();
  IndexMap small(ck.k, 1);  // its new-tetrahedron list must grow
  const BallOperatorCriteria criteria = DelaunayCriteria();
  small.vertex = ck.AddPoint({0.3 * kSide, 0.4 * kSide, 0.45 * kSide});
  int ok = 0;
  ASSERT_EQ(KernelMesh::BuildCavity(ck.k, small, nullptr, &criteria, &ok), 0);
  ASSERT_EQ(ok, 1);
  const MeshSnapshot before = MeshSnapshot::Of(ck.k);
  {
    ScopedAllocFailure fail(1);
    EXPECT_EQ(KernelMesh::StarCavity(ck.k, small, &ok), -5);
  }
  EXPECT_EQ(ok, 0);
  EXPECT_TRUE(MeshSnapshot::Of(ck.k) == before);
  EXPECT_MESH_VALID(ck.k);
}

TEST(VertexInsertion, ArgumentAndStructureErrors) {
  CavityKernel ck;
  ck.BuildCube();
  const BallOperatorCriteria criteria = DelaunayCriteria();
  int ok = 1;
  {
    IndexMap map(ck.k, 4);
    map.vertex = ck.AddPoint({0.5 * kSide, 0.5 * kSide, 0.4 * kSide});
    EXPECT_EQ(KernelMesh::BuildCavity(ck.k, map, nullptr, nullptr, &ok), -1);
    EXPECT_EQ(KernelMesh::BuildCavity(ck.k, map, nullptr, &criteria, nullptr), -1);
    EXPECT_EQ(KernelMesh::InsertVertex(ck.k, map, &criteria, nullptr), -1);
    // No incident counts, neighbours or marks yet.
    EXPECT_EQ(KernelMesh::BuildCavity(ck.k, map, nullptr, &criteria, &ok), -1);
    EXPECT_EQ(ok, 0);
  }
  ck.Prepare();
  ck.map->vertex = ck.k.mesh.vertexCount;
  ck.map->optionsB = kCavityRecordRejectedFaces;
  KeyTable2::Free(ck.map->rejectedFaces);
  ck.map->rejectedFaces = nullptr;
  EXPECT_EQ(KernelMesh::BuildCavity(ck.k, *ck.map, nullptr, &criteria, &ok), -1);
  ck.map->optionsB = 0;
  BallOperatorCriteria quality = criteria;
  quality.qualityFloor = 0.1;  // no measure set installed
  EXPECT_EQ(KernelMesh::BuildCavity(ck.k, *ck.map, nullptr, &quality, &ok), -1);
  EXPECT_EQ(ck.k.mesh.counters.cavityBuildTried, 0);
}

TEST(VertexInsertion, WorkspaceSizeAndAllocationFailures) {
  CavityKernel ck;
  try {
    IndexMap bad(ck.k, 0);
    FAIL() << "no exception";
  } catch (const KernelException& e) {
    EXPECT_NE(std::string(e.what()).find("INM invalid size"), std::string::npos);
  }
  int failures = 0;
  for (int n = 1; n <= 20; ++n) {
    ScopedAllocFailure fail(n);
    try {
      IndexMap map(ck.k, 8);
    } catch (const std::bad_alloc&) {
      ++failures;  // everything allocated so far is released (the leak checker watches)
    }
  }
  EXPECT_GE(failures, 11);
}

TEST(VertexInsertion, MetricInSphereAgreesWithTheEuclideanOneUnderAUnitMetric) {
  CavityKernel ck;
  ck.BuildCube();
  ck.Prepare();
  ck.k.mesh.options.metricSize = 6;
  ASSERT_EQ(KernelMesh::RequestVertexMetric(ck.k), 0);
  const BallOperatorCriteria criteria = DelaunayCriteria();
  auto unitTensor = [&](int w) {
    double* t = ck.k.mesh.metric + 6 * (w - 1);
    t[0] = t[2] = t[5] = 1.0;
    t[1] = t[3] = t[4] = 0.0;
  };
  for (int w = 1; w <= ck.k.mesh.vertexCount; ++w) unitTensor(w);
  const std::vector<Point> points = RandomPoints(150, 1e-3 * kSide, (1 - 1e-3) * kSide, 5);
  for (const Point& p : points) {
    const int v = ck.AddPoint(p);
    unitTensor(v);
    ck.map->vertex = v;
    ck.map->optionsA = kCavityMetricInSphere;
    int ok = 0;
    ASSERT_EQ(KernelMesh::InsertVertex(ck.k, *ck.map, &criteria, &ok), 0);
    ASSERT_EQ(ok, 1) << "reason " << ck.map->reason;
  }
  EXPECT_MESH_VALID(ck.k);
  EXPECT_TRUE(DelaunayViolations(ck.k).empty());
}

}  // namespace
}  // namespace kyt::kernel::cavity_test
