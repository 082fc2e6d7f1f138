// Ball collapse: the volume floor, ties, the link test, the glued-neighbour rule,
// targets, the failure list, refusals, surface collapses, and a sequence of collapses
// over a perturbed lattice.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <limits>

#include "foundation/mesh/mesh_access.hpp"
#include "foundation/complexes/complex_local_tables.hpp"
#include "foundation/complexes/complex_ops.hpp"
#include "foundation/connectivity/edge_face_hashes.hpp"
#include "foundation/connectivity/owner_lists.hpp"
#include "foundation/connectivity/work_sets.hpp"
#include "foundation/containers/allocator.hpp"
#include "foundation/metric/metric_ops.hpp"
#include "foundation/storage/mesh_storage.hpp"
#include "kernel/operations/balls/ball_fixture.hpp"
#include "kernel/operations/balls/ball_ops.hpp"

namespace kyt::kernel::balltest {
namespace {

int LatticeId(int n, int i, int j, int l) { return 1 + i + (n + 1) * (j + (n + 1) * l); }

std::vector<int> TetraArray(const Kernel& k) {
  return std::vector<int>(k.mesh.tetraVertices, k.mesh.tetraVertices + 4 * k.mesh.tetraCount);
}

// Edge (a, b) of the z axis with three tetrahedra around it, toward v, w and x at
// 0, 120 and 240 degrees. Collapsing v onto w would glue (a, b, x, v) onto (a, b, w, x).
struct ThreeAroundEdge {
  int a = 1, b = 2, v = 3, w = 4, x = 5;
  explicit ThreeAroundEdge(Kernel& k) {
    test::AddVertex(k, 0, 0, -1, kKindSurface);
    test::AddVertex(k, 0, 0, 1, kKindSurface);
    for (int i = 0; i < 3; ++i) {
      const double angle = 2.0 * M_PI * i / 3.0;
      test::AddVertex(k, std::cos(angle), std::sin(angle), 0, kKindSurface);
    }
    test::AddTetra(k, a, b, v, w);
    test::AddTetra(k, a, b, w, x);
    test::AddTetra(k, a, b, x, v);
  }
};

// The octahedron cases: the centre's six candidates all give new volumes of exactly 2
// (their tetrahedra split the octahedron in four equal parts).
TEST(BallCollapse, VolumeFloorTiesAndFailures) {
  struct Case {
    const char* name;
    double minVolume;
    bool record;
    int target;   // 0: any
    bool kept;    // a collapse happened
  };
  const double above = std::nextafter(2.0, 3.0);
  const Case cases[] = {
      {"new volumes equal to the floor are accepted", 2.0, false, 0, true},
      {"strictly below the floor is rejected", above, false, 0, false},
      {"the failure list keeps the last candidate's failing tetra", above, true, 0, false},
      {"a given target is the only one tried", 1.0, true, 7, true},
      {"a target outside the ball does nothing", 1.0, false, 99, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    BallKernel b;
    BuildOctahedron(b.k());
    test::AddVertex(b.k(), 5, 5, 5);  // vertex 8, in no tetrahedron
    PrepareVolume(b.k());
    Kernel& k = b.k();
    ASSERT_EQ(b.Build(1, c.record ? kBallRecordFailures : 0), 1);
    const std::vector<int> candidates = b.BallVertices();
    const std::vector<int> before = TetraArray(k);
    const BallOperatorCriteria criteria{.minVolume = c.minVolume};
    int kept = -1;
    EXPECT_EQ(KernelMesh::CollapseBall(b.bundle, c.target == 99 ? 8 : c.target, &criteria, &kept), 0);
    EXPECT_EQ(k.mesh.counters.ballCollapseTried, 1);
    EXPECT_EQ(k.mesh.counters.ballCollapseDone, c.kept ? 1 : 0);
    if (!c.kept) {
      EXPECT_EQ(kept, 0);
      EXPECT_EQ(TetraArray(k), before);
      if (c.record) {
        // The first tetra of the list that fails for the last candidate.
        ASSERT_EQ(b.bundle.failedTetras->count, 1);
        const int w = candidates.back();
        const int t = b.bundle.failedTetras->data[0];
        int ids[4];
        std::copy_n(TV(k, t), 4, ids);
        EXPECT_EQ(std::count(ids, ids + 4, w), 0);
        std::replace(ids, ids + 4, 1, w);
        EXPECT_LT(Volume(k, ids), c.minVolume);
      }
      EXPECT_MESH_VALID(k);
      continue;
    }
    // Every candidate ties, so the first ball vertex wins unless the target says otherwise.
    const int expected = c.target != 0 ? c.target : candidates.front();
    EXPECT_EQ(kept, expected);
    EXPECT_EQ(LiveTetraCount(k), 4);
    EXPECT_EQ(k.mesh.incidentTetraCounts[0], 0);
    EXPECT_EQ(k.mesh.vertexTetra[0], 0);
    EXPECT_FALSE(KernelMesh::IsVertexDeleted(k, 1));  // the caller deletes the centre
    for (int t = 1; t <= k.mesh.tetraCount; ++t) {
      if (!Live(k, t)) continue;
      EXPECT_EQ(std::count(TV(k, t), TV(k, t) + 4, 1), 0);
      EXPECT_EQ(std::count(TV(k, t), TV(k, t) + 4, expected), 1);
      EXPECT_DOUBLE_EQ(Volume(k, TV(k, t)), 2.0);
    }
    ExpectAllPositive(k);
    EXPECT_MESH_VALID(k);
  }

  // The tie goes to whichever vertex the ball lists first: start elsewhere, win elsewhere.
  BallKernel b;
  BuildOctahedron(b.k());
  PrepareVolume(b.k());
  b.bundle.startTetra = 1;
  ASSERT_EQ(b.Build(1), 1);
  const int first = b.BallVertices().front();
  ASSERT_NE(first, 0);
  const BallOperatorCriteria criteria{.minVolume = 1.0};
  int kept = 0;
  EXPECT_EQ(KernelMesh::CollapseBallDefault(b.bundle, &criteria, &kept), 0);
  EXPECT_EQ(kept, first);
  EXPECT_MESH_VALID(b.k());
}

// The link test runs only for candidates whose smallest new volume is within the ball's
// tolerance (0.001 x extent^3); running it takes two tetra stamps.
TEST(BallCollapse, LinkTestOnlyNearDegeneracy) {
  for (const double zScale : {1.0, 0.001}) {
    SCOPED_TRACE(zScale);
    BallKernel b;
    BuildOctahedron(b.k(), zScale);
    PrepareVolume(b.k());
    ASSERT_EQ(b.Build(1), 1);
    const int stamp = b.k().mesh.tetraStamp;
    const BallOperatorCriteria criteria{.minVolume = 1e-9};
    int kept = 0;
    EXPECT_EQ(KernelMesh::CollapseBall(b.bundle, 2, &criteria, &kept), 0);
    EXPECT_EQ(kept, 2);
    EXPECT_EQ(b.k().mesh.tetraStamp - stamp, zScale == 1.0 ? 0 : 2);
    ExpectAllPositive(b.k());
    EXPECT_MESH_VALID(b.k());
  }
}

// A ball tetra holding the target whose faces opposite the centre and opposite the target
// border two neighbouring tetrahedra: the collapse would make a duplicate.
TEST(BallCollapse, GluedNeighboursRejectTheTarget) {
  BallKernel b;
  ThreeAroundEdge m(b.k());
  PrepareVolume(b.k());
  ASSERT_EQ(KernelMesh::BuildVertexEdgeLists(b.k()), 0);
  // Starting from (a, b, v, w), the tetra holding w is examined first.
  b.bundle.startTetra = 1;
  ASSERT_EQ(b.Build(m.v, kBallMayBeOpen | kBallRecordFailures), 1);
  ASSERT_TRUE(b.bundle.flags & kBallIsComplete);  // open, but a surface centre without edges
  const std::vector<int> before = TetraArray(b.k());
  const BallOperatorCriteria criteria{.minVolume = 1e-9};
  int kept = -1;
  EXPECT_EQ(KernelMesh::CollapseBall(b.bundle, m.w, &criteria, &kept), 0);
  EXPECT_EQ(kept, 0);
  EXPECT_EQ(b.bundle.failedTetras->count, 0);  // failed on topology, not on volume
  EXPECT_EQ(TetraArray(b.k()), before);
  EXPECT_MESH_VALID(b.k());
  // Toward x the first tetra (a, b, v, w) would turn into an inverted copy of (a, b, w, x):
  // a volume failure, recorded.
  EXPECT_EQ(KernelMesh::CollapseBall(b.bundle, m.x, &criteria, &kept), 0);
  EXPECT_EQ(kept, 0);
  ASSERT_EQ(b.bundle.failedTetras->count, 1);
  EXPECT_EQ(b.bundle.failedTetras->data[0], 1);
  EXPECT_EQ(TetraArray(b.k()), before);
  EXPECT_MESH_VALID(b.k());
  // Onto an end of the edge both ball tetras disappear and the third stays alone.
  EXPECT_EQ(KernelMesh::CollapseBallDefault(b.bundle, &criteria, &kept), 0);
  const std::vector<int> order = b.BallVertices();
  const int firstEnd = *std::find_if(order.begin(), order.end(), [&](int u) { return u == m.a || u == m.b; });
  EXPECT_EQ(kept, firstEnd);
  EXPECT_EQ(LiveTetraCount(b.k()), 1);
  EXPECT_EQ(b.k().mesh.deletedTetraCount, 2);
  EXPECT_MESH_VALID(b.k());
}

// Refusals of the whole operation: nothing changes and nothing is reported as done.
TEST(BallCollapse, Refusals) {
  struct Case {
    const char* name;
    std::function<void(Kernel&, int v)> setup;
    std::uint32_t options;
    double volumeSkipBound;
    double qualitySkipBound;
  };
  const Case cases[] = {
      {"frozen centre", [](Kernel& k, int v) { k.mesh.vertexFlags[v - 1] |= kVertexFrozen; }, kBallRefuseFrozenCentre,
       0, 0},
      {"centre in the vertex work set",
       [](Kernel& k, int v) {
         ASSERT_EQ(KernelMesh::CreateWorkSets(k, 4, 4, 4), 0);
         ASSERT_EQ(KernelMesh::AddWorkSetVertex(k, v), 0);
       },
       kBallRefuseWorkSetCentre, 0, 0},
      {"locked tetrahedron",
       [](Kernel& k, int v) {
         ASSERT_EQ(KernelMesh::RequestTetraFlags(k), 0);
         k.mesh.tetraFlags[k.mesh.vertexTetra[v - 1] - 1] |= kTetraLocked;
       },
       0, 0, 0},
      {"two domain labels",
       [](Kernel& k, int v) {
         k.mesh.tetraDomains = Allocator::AllocZeroed<int>(k.mesh.tetraCapacity);
         k.mesh.tetraDomains[k.mesh.vertexTetra[v - 1] - 1] = 2;
       },
       0, 0, 0},
      {"smallest volume above the skip bound", [](Kernel&, int) {}, 0, 1e-3, 0},
      {"worst quality at or above the skip bound", [](Kernel&, int) {}, 0, 0, 1e-3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    BallKernel b;
    test::BuildLatticeMesh(b.k(), 2, 0.1);
    PrepareVolume(b.k());
    const int v = LatticeId(2, 1, 1, 1);
    c.setup(b.k(), v);
    ASSERT_EQ(b.Build(v), 1);
    const std::vector<int> before = TetraArray(b.k());
    const BallOperatorCriteria criteria{.minVolume = 1e-9,
                                        .volumeSkipBound = c.volumeSkipBound,
                                        .qualitySkipBound = c.qualitySkipBound,
                                        .options = c.options};
    int kept = -1;
    EXPECT_EQ(KernelMesh::CollapseBallDefault(b.bundle, &criteria, &kept), 0);
    EXPECT_EQ(kept, 0);
    EXPECT_EQ(TetraArray(b.k()), before);
    EXPECT_EQ(b.k().mesh.counters.ballCollapseDone, 0);
    EXPECT_EQ(b.k().mesh.counters.ballCollapseTried, 1);
    EXPECT_MESH_VALID(b.k());
  }
}

TEST(BallCollapse, ArgumentsAndMissingArrays) {
  BallKernel b;
  BuildOctahedron(b.k());
  PrepareVolume(b.k());
  ASSERT_EQ(b.Build(1), 1);
  const BallOperatorCriteria criteria{};
  int kept = -1;
  EXPECT_EQ(KernelMesh::CollapseBallDefault(b.bundle, nullptr, &kept), -1);
  EXPECT_EQ(KernelMesh::CollapseBallDefault(b.bundle, &criteria, nullptr), -1);
  Allocator::Free(b.k().mesh.vertexMarks);
  b.k().mesh.vertexMarks = nullptr;
  EXPECT_EQ(KernelMesh::CollapseBallDefault(b.bundle, &criteria, &kept), -1);
  EXPECT_EQ(kept, 0);
  EXPECT_EQ(LiveTetraCount(b.k()), 8);
}

// A surface centre of a lattice with its hull triangles: onto an interior vertex (the hull
// is pulled inward, the target becomes a surface vertex), and in surface mode along a
// stored surface edge (two hull triangles disappear). Edge and triangle attributes and
// the topological edge of a side follow the rebuilt entities.
TEST(BallCollapse, SurfaceCentreRebuildsItsTriangles) {
  struct Case {
    const char* name;
    std::uint32_t options;
    int target;  // lattice id, 0: any
    int lostTriangles;
  };
  const int n = 2;
  const int v = LatticeId(n, 1, 1, 0);
  const Case cases[] = {
      {"onto an interior vertex", 0, LatticeId(n, 1, 1, 1), 0},
      {"surface mode along a hull edge", kBallSurfaceMode, 0, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    BallKernel b;
    Kernel& k = b.k();
    test::BuildLatticeMesh(k, n);
    AddHullSurface(k);
    PrepareVolume(k);
    ASSERT_EQ(KernelMesh::RequestEdgeByteMarks(k), 0);
    ASSERT_EQ(KernelMesh::RequestFaceByteMarks(k), 0);
    // A feature edge (v, x) on the hull: explicit, labelled, with a topological edge.
    const int x = LatticeId(n, 0, 1, 0);
    const int feature = KernelMesh::FindEdgeByIds(k, v, x);
    ASSERT_NE(feature, 0);
    k.mesh.edgeFlags[feature - 1] &= static_cast<std::uint8_t>(~kEdgeImplicit);
    KernelMesh::SetEdgeAuxLabel(k, feature, 42);
    const int topoEdge = TopoModel::NewEmptyTopoEdge(k);
    KernelMesh::SetEdgeTopoEdge(k, feature, topoEdge);
    int labelled = 0;  // a triangle of v, away from the target: its label must follow
    for (int t = 1; t <= k.mesh.triangleCount && labelled == 0; ++t) {
      const int* tv = TriangleVertices(k.mesh, t);
      if (std::count(tv, tv + 3, v) && std::count(tv, tv + 3, x)) labelled = t;
    }
    ASSERT_NE(labelled, 0);
    KernelMesh::SetTriangleAuxLabel(k, labelled, 77);
    int other = 0;
    for (int u : {0, 1, 2}) {
      const int* tv = TriangleVertices(k.mesh, labelled);
      if (tv[u] != v && tv[u] != x) other = tv[u];
    }
    b.bundle.edgeLabel = 5;
    b.bundle.triangleLabel = 6;
    ASSERT_EQ(b.Build(v, kBallMayBeOpen), 1);
    ASSERT_TRUE(b.bundle.flags & kBallIsComplete);
    const int trianglesBefore = k.mesh.triangleCount - k.mesh.deletedTriangleCount;
    const BallOperatorCriteria criteria{.minVolume = 1e-9, .options = c.options};
    int kept = 0;
    ASSERT_EQ(KernelMesh::CollapseBall(b.bundle, c.target, &criteria, &kept), 0);
    ASSERT_NE(kept, 0);
    if (c.target != 0) {
      EXPECT_EQ(kept, c.target);
    }
    EXPECT_EQ(KernelMesh::VertexKind(k, kept), kKindSurface);
    EXPECT_EQ(k.mesh.triangleCount - k.mesh.deletedTriangleCount, trianglesBefore - c.lostTriangles);
    EXPECT_EQ(KernelMesh::FirstVertexEdge(k, v), 0);
    for (int t = 1; t <= k.mesh.triangleCount; ++t) {
      if (k.mesh.triangleFlags[t - 1] & kTriangleDeleted) continue;
      EXPECT_EQ(std::count(TriangleVertices(k.mesh, t), k.mesh.triangleVertices + 3 * t, v), 0);
    }
    if (kept != x) {
      const int heir = KernelMesh::FindEdgeByIds(k, kept, x);
      ASSERT_NE(heir, 0);
      EXPECT_FALSE(k.mesh.edgeFlags[heir - 1] & kEdgeImplicit);
      EXPECT_EQ(KernelMesh::GetEdgeAuxLabel(k, heir), 42);
      EXPECT_EQ(KernelMesh::GetEdgeTopoEdge(k, heir), topoEdge);
      EXPECT_EQ(k.mesh.edgeByteMarks[heir], 5);
      if (other != kept) {
        const int triple[3] = {kept, x, other};
        const int remade = KernelMesh::FindTriangle(k, triple);
        ASSERT_NE(remade, 0);
        EXPECT_EQ(KernelMesh::GetTriangleAuxLabel(k, remade), 77);
        EXPECT_EQ(k.mesh.triangleByteMarks[remade], 6);
      }
    }
    ExpectClosedSurface(k);
    ExpectAllPositive(k);
    EXPECT_MESH_VALID(k);
  }
}

// Collapsing every interior vertex of a perturbed lattice in turn: the mesh stays valid
// and positive, each rewired tetrahedron clears the quality floor, and the vertices
// around a collapse lose their untouched mark.
TEST(BallCollapse, InteriorVerticesOfAPerturbedLatticeOneAfterAnother) {
  const int n = 4;
  BallKernel b;
  Kernel& k = b.k();
  test::BuildLatticeMesh(k, n, 0.2);
  PrepareVolume(k);
  for (int u = 1; u <= k.mesh.vertexCount; ++u) k.mesh.vertexFlags[u - 1] |= kVertexUntouched;
  const BallOperatorCriteria criteria{.minVolume = 1e-6, .qualityFloor = 0.15, .options = kBallRefuseSurfaceCentre};
  int collapsed = 0;
  for (int l = 1; l < n; ++l) {
    for (int j = 1; j < n; ++j) {
      for (int i = 1; i < n; ++i) {
        const int v = LatticeId(n, i, j, l);
        if (k.mesh.vertexTetra[v - 1] == 0) continue;
        ASSERT_EQ(b.Build(v), 1);
        const std::vector<int> ball = b.BallTetras();
        const std::vector<int> around = b.BallVertices();
        int kept = 0;
        ASSERT_EQ(KernelMesh::CollapseBallDefault(b.bundle, &criteria, &kept), 0);
        if (kept == 0) continue;
        ++collapsed;
        EXPECT_EQ(k.mesh.vertexTetra[v - 1], 0);
        for (int t : ball) {
          if (!Live(k, t)) continue;
          EXPECT_EQ(std::count(TV(k, t), TV(k, t) + 4, kept), 1);
          EXPECT_GT(Quality(k, TV(k, t)), criteria.qualityFloor) << "tetra " << t;
        }
        EXPECT_FALSE(k.mesh.vertexFlags[v - 1] & kVertexUntouched);
        for (int u : around) EXPECT_FALSE(k.mesh.vertexFlags[u - 1] & kVertexUntouched);
        ExpectAllPositive(k);
        EXPECT_MESH_VALID(k);
      }
    }
  }
  EXPECT_GT(collapsed, 3);
  EXPECT_EQ(k.mesh.counters.ballCollapseDone, collapsed);
  // A corner whose neighbours are all on the hull is never around a collapse.
  EXPECT_TRUE(k.mesh.vertexFlags[LatticeId(n, n, 0, 0) - 1] & kVertexUntouched);
}

}  // namespace
}  // namespace kyt::kernel::balltest

namespace kyt::kernel::balltest {
namespace {

TEST(BallCollapse, VolumeComplexRules) {
  struct Case {
    const char* name;
    int kind;
    bool apexIsCentre;
    double qualityFactor;
    bool collapses;
  };
  const Case cases[] = {
      {"a complex needs a positive quality factor", kComplexPyramid, true, 0.0, false},
      {"only a pyramid may be in the ball", kComplexPrism, true, 0.5, false},
      {"... and only with the centre as its apex", kComplexPyramid, false, 0.5, false},
      {"a pyramid on the centre follows it onto the target", kComplexPyramid, true, 0.5, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PyramidBall b(c.kind, c.apexIsCentre);
    Kernel& k = b.k();
    ASSERT_EQ(b.Build(b.v), 1);
    const std::vector<int> before = TetraArray(k);
    const BallOperatorCriteria criteria{.minVolume = 1e-9, .qualityFactor = c.qualityFactor};
    int kept = -1;
    ASSERT_EQ(KernelMesh::CollapseBallDefault(b.bundle, &criteria, &kept), 0);
    EXPECT_EQ(kept != 0, c.collapses);
    if (!c.collapses) {
      EXPECT_EQ(TetraArray(k), before);
    } else {
      // The target is no vertex of the pyramid; the pyramid's tetras and apex follow it.
      EXPECT_EQ(std::count(b.base, b.base + 4, kept), 0);
      IntList* verts = IntList::Create(8);
      ASSERT_EQ(KernelMesh::GetComplexVertices(k, 1, verts), 0);
      ASSERT_EQ(verts->count, 5);
      EXPECT_EQ(verts->data[4], kept);
      IntList::Free(verts);
      for (int t : b.tetras) {
        ASSERT_TRUE(Live(k, t));
        EXPECT_EQ(KernelMesh::GetTetraComplex(k, t), 1);
        EXPECT_EQ(std::count(TV(k, t), TV(k, t) + 4, kept), 1);
      }
      EXPECT_GT(KernelMesh::EvaluateComplexQuality(k, 1), 0.0);
      ExpectAllPositive(k);
    }
    EXPECT_MESH_VALID(k);
  }
}

// The octahedron's centre collapsed onto +x (vertex 2) with a record of these options and
// nothing else, once `setup` has seen the prepared kernel; the vertex kept.
int CollapseOctahedronCentreOntoX(std::uint32_t options, const std::function<void(Kernel&)>& setup) {
  BallKernel b;
  BuildOctahedron(b.k());
  PrepareVolume(b.k());
  setup(b.k());
  EXPECT_EQ(b.Build(1), 1);
  const BallOperatorCriteria criteria{.minVolume = 1e-9, .options = options};
  int kept = -1;
  EXPECT_EQ(KernelMesh::CollapseBall(b.bundle, 2, &criteria, &kept), 0);
  EXPECT_MESH_VALID(b.k());
  return kept;
}

// The edge-length window: a candidate whose new edges leave the window by more than the
// ball's worst edge does now is rejected. Octahedron centre to +x: the new edge to -x
// has squared length 4, the old edges 1.
TEST(BallCollapse, EdgeLengthWindow) {
  struct Case {
    const char* name;
    std::uint32_t options;
    double upper2, lower2;
    bool collapses;
  };
  const Case cases[] = {
      {"bounds not asked for", 0, 3.0, 0.0, true},
      {"upper bound 3 rejects the length-2 edge", kBallUpperEdgeLength, 3.0, 0.0, false},
      {"upper bound 4 admits it", kBallUpperEdgeLength, 4.0, 0.0, true},
      {"a worse edge now: 0.5 violated by 0.5, the new one by 3.5", kBallUpperEdgeLength, 0.5, 0.0, false},
      {"lower bound under every new edge", kBallLowerEdgeLength, 0.0, 1.9, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const int kept = CollapseOctahedronCentreOntoX(c.options, [&](Kernel& k) {
      k.mesh.options.volumeMaxEdgeLength2 = c.upper2;
      k.mesh.options.volumeMinEdgeLength2 = c.lower2;
    });
    EXPECT_EQ(kept, c.collapses ? 2 : 0);
  }
}

// The vertices' sizes as a bound on the new edges. The same collapse makes one new edge, to
// -x, of length 2 in place of the centre's edge of length 1: refused when it is longer
// than sqrt 2 in the sizes and than the edge it replaces.
TEST(BallCollapse, SizesBoundTheNewEdges) {
  struct Case {
    const char* name;
    std::uint32_t options;
    int metricSize;        // 0: no metric array
    double outer, centre;  // sizes of the six outer vertices and of the centre
    bool collapses;
  };
  const Case cases[] = {
      {"size bound not asked for", 0, 1, 1.0, 1.0, true},
      {"no sizes, no bound", kBallSizeBoundedEdges, 0, 0.0, 0.0, true},
      {"length 2 in sizes 1", kBallSizeBoundedEdges, 1, 1.0, 1.0, false},
      {"length 1.33 in sizes 1.5", kBallSizeBoundedEdges, 1, 1.5, 1.5, true},
      {"length 4 in sizes 0.5, replacing a length of 2", kBallSizeBoundedEdges, 1, 0.5, 0.5, false},
      // ln(10) / 0.9 = 2.56 for the replaced edge from a centre ten times finer.
      {"no longer than the replaced edge of a fine centre", kBallSizeBoundedEdges, 1, 1.0, 0.1, true},
      // 5 against ln(4) / 0.3 = 4.62 with sizes of 0.4 outside.
      {"the same centre, coarser outside", kBallSizeBoundedEdges, 1, 0.4, 0.1, false},
      {"anisotropic kernel, unit tensors", kBallSizeBoundedEdges, 6, 1.0, 1.0, false},
      {"anisotropic kernel, tensors of size 1.5", kBallSizeBoundedEdges, 6, 1.5, 1.5, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const int kept = CollapseOctahedronCentreOntoX(c.options, [&](Kernel& k) {
      if (c.metricSize == 0) return;
      k.mesh.options.metricSize = c.metricSize;
      ASSERT_EQ(KernelMesh::RequestVertexMetric(k), 0);
      for (int v = 1; v <= 7; ++v) {
        const double h = v == 1 ? c.centre : c.outer;
        const double tensor[6] = {1 / (h * h), 0, 1 / (h * h), 0, 0, 1 / (h * h)};
        ASSERT_EQ(KernelMesh::SetVertexMetric(k, v, c.metricSize == 6 ? tensor : &h), 0);
      }
    });
    EXPECT_EQ(kept, c.collapses ? 2 : 0);
  }
}

// Defects of one tetrahedron against the stored surface of a 1-lattice (one cube of six
// tetras with its twelve hull triangles and their implicit edges).
TEST(BallCollapse, TetraDefectCounts) {
  BallKernel b;
  Kernel& k = b.k();
  test::BuildLatticeMesh(k, 1);
  AddHullSurface(k);
  // Corners: (x + 2y + 4z) + 1. The hull diagonals follow the Kuhn split: (0,0,0)-(1,1,0)
  // on z = 0 is stored, (1,0,0)-(0,1,0) is not.
  struct Case {
    int v[4];
    int edges, faces;
    int expected;
  };
  const Case cases[] = {
      {{1, 2, 4, 8}, 0, 1, 1},  // two hull faces: (1,2,4) on z = 0 and (2,4,8) on x = 1
      {{1, 2, 4, 8}, 1, 0, 1},  // (1, 8), the main diagonal, is no stored edge
      {{1, 2, 4, 8}, 1, 1, 2},
      {{1, 2, 3, 4}, 1, 1, 2},  // the flat z = 0 square: two stored faces, diagonal (2, 3) not stored
      {{1, 2, 4, 8}, 0, 0, 0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(KernelMesh::CountTetraDefects(k, c.v[0], c.v[1], c.v[2], c.v[3], c.edges, c.faces), c.expected)
        << c.v[0] << " " << c.v[1] << " " << c.v[2] << " " << c.v[3] << " edges " << c.edges << " faces " << c.faces;
  }
}

}  // namespace
}  // namespace kyt::kernel::balltest

namespace kyt::kernel::balltest {
namespace {

// A stretched octahedron with an off-centre centre: the candidate with the largest
// smallest new volume and the one with the best worst new quality differ. Below a quality
// factor of 1 volume chooses; from 1 on quality alone does.
TEST(BallCollapse, QualityFactorOfOneLetsQualityChoose) {
  auto build = [](BallKernel& b) {
    Kernel& k = b.k();
    test::AddVertex(k, 0.3, 0.1, 0.05);
    const double p[6][3] = {{2, 0, 0}, {-2, 0, 0}, {0, 1, 0}, {0, -1, 0}, {0, 0, 0.7}, {0, 0, -0.7}};
    for (const auto& q : p) test::AddVertex(k, q[0], q[1], q[2]);
    for (int x : {2, 3}) {
      for (int y : {4, 5}) {
        for (int z : {6, 7}) test::AddTetra(k, 1, x, y, z);
      }
    }
    PrepareVolume(k);
    EXPECT_EQ(b.Build(1), 1);
  };
  // Independent scores of each candidate: smallest volume and quality of the tetras that
  // keep the centre's place, each with the centre replaced.
  BallKernel probe;
  build(probe);
  Kernel& k = probe.k();
  double oldWorst = 2.0;
  for (int t : probe.BallTetras()) oldWorst = std::min(oldWorst, Quality(k, TV(k, t)));
  int byVolume = 0, byQuality = 0;
  double bestVolume = -1e30, bestQuality = -2.0;
  for (int w : probe.BallVertices()) {
    double vmin = 1e30, qmin = 2.0;
    for (int t : probe.BallTetras()) {
      int ids[4];
      std::copy_n(TV(k, t), 4, ids);
      if (std::count(ids, ids + 4, w)) continue;
      std::replace(ids, ids + 4, 1, w);
      vmin = std::min(vmin, Volume(k, ids));
      qmin = std::min(qmin, Quality(k, ids));
    }
    if (vmin > bestVolume) bestVolume = vmin, byVolume = w;
    if (qmin > oldWorst && qmin > bestQuality) bestQuality = qmin, byQuality = w;
  }
  ASSERT_NE(byQuality, 0);
  ASSERT_NE(byVolume, byQuality) << "the fixture should separate the two choices";
  for (const double factor : {0.0, 1.0}) {
    SCOPED_TRACE(factor);
    BallKernel b;
    build(b);
    const BallOperatorCriteria criteria{.minVolume = 1e-9, .qualityFactor = factor};
    int kept = 0;
    ASSERT_EQ(KernelMesh::CollapseBallDefault(b.bundle, &criteria, &kept), 0);
    EXPECT_EQ(kept, factor >= 1.0 ? byQuality : byVolume);
    ExpectAllPositive(b.k());
    EXPECT_MESH_VALID(b.k());
  }
}

// A surface centre whose surface cannot be looked up is a missing-array error, before
// anything changes.
TEST(BallCollapse, SurfaceCentreWithoutOwnerListsIsAnError) {
  BallKernel b;
  Kernel& k = b.k();
  test::BuildLatticeMesh(k, 2);
  AddHullSurface(k);
  PrepareVolume(k);
  const int v = LatticeId(2, 1, 1, 0);
  ASSERT_EQ(b.Build(v, kBallMayBeOpen), 1);
  KernelMesh::DestroyEdgeTriangleLists(k);
  const std::vector<int> before = TetraArray(k);
  const BallOperatorCriteria criteria{.minVolume = 1e-9};
  int kept = -1;
  EXPECT_EQ(KernelMesh::CollapseBallDefault(b.bundle, &criteria, &kept), -1);
  EXPECT_EQ(kept, 0);
  EXPECT_EQ(TetraArray(k), before);
  EXPECT_MESH_VALID(k);
}

}  // namespace
}  // namespace kyt::kernel::balltest

namespace kyt::kernel::balltest {
namespace {

// Every vertex of a perturbed lattice with its hull surface collapsed in turn, surface
// vertices included: in surface mode they slide along hull edges, otherwise they may also
// sink onto interior vertices. The hull stays a closed surface of stored triangles
// matching the hull faces of the tetrahedra, and the mesh stays valid and positive.
TEST(BallCollapse, WholeLatticeWithItsHullOneVertexAfterAnother) {
  for (const std::uint32_t options : {kBallSurfaceMode, 0u}) {
    SCOPED_TRACE(options);
    const int n = 3;
    BallKernel b;
    Kernel& k = b.k();
    test::BuildLatticeMesh(k, n, 0.2);
    AddHullSurface(k);
    PrepareVolume(k);
    const BallOperatorCriteria criteria{.minVolume = 1e-6, .qualityFloor = 0.05, .options = options};
    int surfaceCollapses = 0, sunk = 0;  // sunk: onto a vertex that was not on the surface
    for (int v = 1; v <= k.mesh.vertexCount; ++v) {
      if (k.mesh.vertexTetra[v - 1] == 0) continue;
      if (b.Build(v, kBallMayBeOpen) != 1 || !(b.bundle.flags & kBallIsComplete)) continue;
      const bool surface = KernelMesh::VertexKind(k, v) == kKindSurface;
      const std::vector<std::uint8_t> flagsBefore(k.mesh.vertexFlags, k.mesh.vertexFlags + k.mesh.vertexCount);
      int kept = 0;
      ASSERT_EQ(KernelMesh::CollapseBallDefault(b.bundle, &criteria, &kept), 0);
      if (kept == 0) continue;
      if (surface) {
        ++surfaceCollapses;
        EXPECT_EQ(KernelMesh::FirstVertexEdge(k, v), 0);
        EXPECT_EQ(KernelMesh::VertexKind(k, kept), kKindSurface);
      }
      ExpectClosedSurface(k);
      ExpectAllPositive(k);
      EXPECT_MESH_VALID(k);
      if (::testing::Test::HasFailure()) return;
      if (surface && (flagsBefore[kept - 1] & kVertexKindMask) != kKindSurface) ++sunk;
    }
    EXPECT_GT(surfaceCollapses, 5);
    // Surface mode keeps surface vertices on the surface; otherwise some sink inward.
    if (options & kBallSurfaceMode) {
      EXPECT_EQ(sunk, 0);
    } else {
      EXPECT_GT(sunk, 0);
    }
  }
}

}  // namespace
}  // namespace kyt::kernel::balltest
