// The repair cascade: the stage order and its restart after Reset, a surface collapse
// that only the cascade unblocks, an exhausted cascade, the single-tetrahedron repair,
// the Steiner candidates and their insertion, and the final Steiner collapse.
#include <cmath>

#include "foundation/mesh/mesh_access.hpp"
#include "foundation/connectivity/work_sets.hpp"
#include "foundation/containers/int_list.hpp"
#include "foundation/storage/mesh_storage.hpp"
#include "kernel/operations/cavity/cavity_ops.hpp"
#include "kernel/operations/cavity/index_map.hpp"
#include "kernel/operations/location/tetra_lookups.hpp"
#include "kernel/operations/remeshing/remesher_fixture.hpp"

namespace kyt::kernel::remeshtest {
namespace {

bool Linked(const Kernel& k, int v) { return k.mesh.vertexTetra[v - 1] != 0; }

int LinkedSteinerCount(const LocalRemesher& r) {
  int n = 0;
  for (int i = 1; i <= r.steinerVertices->count; ++i) n += Linked(*r.kernel, r.steinerVertices->keys[i]) ? 1 : 0;
  return n;
}

// The plane's triangles as sorted vertex triples.
std::set<std::array<int, 3>> SurfaceTriangles(const Kernel& k) {
  std::set<std::array<int, 3>> out;
  for (int t = 1; t <= k.mesh.triangleCount; ++t) {
    if (k.mesh.triangleFlags[t - 1] & kTriangleDeleted) continue;
    std::array<int, 3> key{};
    for (int j = 0; j < 3; ++j) key[j] = TriangleVertices(k.mesh, t)[j];
    std::sort(key.begin(), key.end());
    out.insert(key);
  }
  return out;
}

TEST(RepairCascade, StagesRunInOrderUntilExhaustedAndRestartAfterReset) {
  PlaneLattice f;
  LocalRemesher r(f.k);
  r.Reset();
  r.minVolume = 1e-9;
  const int vertices = f.k.mesh.vertexCount;
  const int expected[] = {kStageTriangleCandidates, kStageSwapSteiner, kStageEdgeCandidates,
                          kStageCollapseSteiner,    kStageExhausted,   kStageExhausted};
  for (int call = 0; call < 6; ++call) {
    SCOPED_TRACE(call);
    int done = -1;
    ASSERT_EQ(r.RepairStage(&done), 0);
    EXPECT_EQ(r.repairStage, expected[call]);
    // Every stage up to the collapse reports progress, also with nothing to work on.
    EXPECT_EQ(done, call < 5 ? 1 : 0);
  }
  // No failing surface edge and no touched vertex: the stages created nothing.
  EXPECT_EQ(f.k.mesh.vertexCount, vertices);
  r.Reset();
  EXPECT_EQ(r.repairStage, kStageOffsetPoint);
  int done = 0;
  ASSERT_EQ(r.RepairStage(&done), 0);
  EXPECT_EQ(done, 1);
  EXPECT_EQ(r.repairStage, kStageTriangleCandidates);
  EXPECT_EQ(r.RepairStage(nullptr), -1);
  EXPECT_MESH_VALID(f.k);
}

// The diagonal collapse (2,2) -> (3,3) on the surface plane fails as a ball collapse; the
// cascade inserts Steiner vertices around the edge until it goes through, then collapses
// the Steiner vertices it no longer needs.
TEST(RepairCascade, BlockedSurfaceCollapseSucceedsAfterTheCascade) {
  auto pair = [](PlaneLattice& f) { return std::pair{f.Id(2, 2, f.plane), f.Id(3, 3, f.plane)}; };
  {
    PlaneLattice f;
    LocalRemesher r(f.k);
    r.Reset();
    r.minVolume = 1e-9;
    r.noRepair = 1;
    const auto [a, b] = pair(f);
    int done = 0;
    ASSERT_EQ(CollapsePair(r, a, b, &done), 0);
    ASSERT_EQ(r.outcome, kRemeshNotRepaired) << "the collapse must be blocked without repairs";
  }
  PlaneLattice f;
  LocalRemesher r(f.k);
  r.Reset();
  r.minVolume = 1e-9;
  r.protectEdge = 1;
  const auto [a, b] = pair(f);
  const std::set<std::array<int, 3>> surfaceBefore = SurfaceTriangles(f.k);
  int done = 0;
  ASSERT_EQ(CollapsePair(r, a, b, &done), 0);
  EXPECT_EQ(done, 1);
  EXPECT_EQ(r.outcome, kRemeshApplied);
  EXPECT_GT(r.repairStage, kStageOffsetPoint);
  EXPECT_LT(r.repairStage, kStageExhausted);
  // The failing manifold edge: its two triangles were tried, both ends touched, and the
  // reference results describe it.
  EXPECT_EQ(r.triedTriangles->count, 2);
  EXPECT_NE(KeyTable1::Find(r.touchedVertices, &a), 0);
  EXPECT_NE(KeyTable1::Find(r.touchedVertices, &b), 0);
  EXPECT_EQ(r.referenceVertex, a);
  EXPECT_NEAR(r.referencePoint[0], 2.5, 1e-12);
  EXPECT_NEAR(r.referencePoint[1], 2.5, 1e-12);
  EXPECT_NEAR(std::fabs(r.referenceNormal[2]), 1.0, 1e-12);
  EXPECT_NEAR(r.referenceLength, std::sqrt(2.0), 1e-12);
  const int edge[2] = {a, b};
  EXPECT_EQ(KernelMesh::FindPairInHashTable(f.k, edge), 0) << "the protected pair stays in the work set";
  // Steiner vertices were inserted and those that could go were collapsed again.
  ASSERT_GT(r.steinerVertices->count, 0);
  EXPECT_LT(LinkedSteinerCount(r), r.steinerVertices->count);
  for (int i = 1; i <= r.steinerVertices->count; ++i) {
    EXPECT_EQ(KernelMesh::VertexKind(f.k, r.steinerVertices->keys[i]), kKindProvisional);
  }
  // The surface lost a's triangles only: the plane is otherwise unchanged.
  const std::set<std::array<int, 3>> surfaceAfter = SurfaceTriangles(f.k);
  for (const auto& tri : surfaceBefore) {
    const bool hasA = std::count(tri.begin(), tri.end(), a) != 0;
    if (!hasA) {
      EXPECT_TRUE(surfaceAfter.count(tri)) << tri[0] << " " << tri[1] << " " << tri[2];
    }
  }
  for (const auto& tri : surfaceAfter) {
    for (int v : tri) EXPECT_TRUE(f.OnPlane(v)) << "surface triangle off the plane";
  }
  EXPECT_NEAR(TotalVolume(f.k), 64.0, 1e-9);
  ExpectAllPositive(f.k);
  ExpectNoDeletedVertexInUse(f.k);
  EXPECT_MESH_VALID(f.k);
}

// An interior collapse that no repair unblocks: the cascade runs out, the stage stays
// exhausted for the next operation until Reset starts it again.
TEST(RepairCascade, ExhaustedCascadeGivesOutcomeFiveUntilReset) {
  PlaneLattice f;
  LocalRemesher r(f.k);
  r.Reset();
  r.minVolume = 1e-9;
  const int a = f.Id(2, 2, 1), b = f.Id(3, 3, 1);
  const std::vector<int> before(f.k.mesh.tetraVertices, f.k.mesh.tetraVertices + 4 * f.k.mesh.tetraCount);
  int done = 0;
  ASSERT_EQ(CollapsePair(r, a, b, &done), 0);
  EXPECT_EQ(done, 0);
  EXPECT_EQ(r.outcome, kRemeshNotRepaired);
  EXPECT_EQ(r.repairStage, kStageExhausted);
  EXPECT_EQ(r.triedTriangles->count, 0) << "an interior edge has no triangles to try";
  // Next operation without Reset: nothing left to try.
  r.outcome = kRemeshNone;
  ASSERT_EQ(CollapsePair(r, a, b, &done), 0);
  EXPECT_EQ(r.outcome, kRemeshNotRepaired);
  EXPECT_EQ(r.repairStage, kStageExhausted);
  r.Reset();
  r.minVolume = 1e-9;
  int progressed = 0;
  ASSERT_EQ(r.RepairStage(&progressed), 0);
  EXPECT_EQ(progressed, 1);
  EXPECT_EQ(r.repairStage, kStageTriangleCandidates);
  ExpectAllPositive(f.k);
  EXPECT_MESH_VALID(f.k);
}

// The worst tetrahedron of a perturbed lattice next to the surface plane is repaired
// without changing the surface.
TEST(RepairCascade, RepairTetraImprovesTheWorstTetrahedronAndKeepsTheSurface) {
  PlaneLattice f(4, 0.3);
  ExpectAllPositive(f.k);
  LocalRemesher r(f.k);
  r.Reset();
  r.minVolume = 1e-9;
  int worst = 0;
  double q = 2.0;
  for (int t = 1; t <= f.k.mesh.tetraCount; ++t) {
    const double qt =
        f.k.measures.tetraQuality(f.k, TV(f.k, t)[0], TV(f.k, t)[1], TV(f.k, t)[2], TV(f.k, t)[3],
                                  f.k.measures.volume(f.k, TV(f.k, t)[0], TV(f.k, t)[1], TV(f.k, t)[2], TV(f.k, t)[3]));
    if (qt < q) {
      q = qt;
      worst = t;
    }
  }
  ASSERT_NE(worst, 0);
  std::array<int, 4> ids{};
  std::copy(TV(f.k, worst), TV(f.k, worst) + 4, ids.begin());
  const std::set<std::array<int, 3>> surface = SurfaceTriangles(f.k);
  const int edges = f.k.mesh.edgeCount - f.k.mesh.deletedEdgeCount;
  int done = 0;
  ASSERT_EQ(r.RepairTetra(worst, &done), 0);
  ASSERT_EQ(done, 1);
  // Either the tetrahedron is gone or (a vertex moved) it is better now.
  std::sort(ids.begin(), ids.end());
  for (int t = 1; t <= f.k.mesh.tetraCount; ++t) {
    if (!Live(f.k, t)) continue;
    std::array<int, 4> other{};
    std::copy(TV(f.k, t), TV(f.k, t) + 4, other.begin());
    std::sort(other.begin(), other.end());
    if (other != ids) continue;
    const int* tv = TV(f.k, t);
    EXPECT_GT(f.k.measures.tetraQuality(f.k, tv[0], tv[1], tv[2], tv[3],
                                        f.k.measures.volume(f.k, tv[0], tv[1], tv[2], tv[3])),
              q);
  }
  EXPECT_EQ(SurfaceTriangles(f.k), surface);
  EXPECT_EQ(f.k.mesh.edgeCount - f.k.mesh.deletedEdgeCount, edges);
  EXPECT_NEAR(TotalVolume(f.k), 64.0, 1e-9);
  int none = 0;
  EXPECT_EQ(r.RepairTetra(f.k.mesh.tetraCount + 1, &none), 0);
  EXPECT_EQ(none, 0);
  EXPECT_EQ(r.RepairTetra(1, nullptr), -1);
  ExpectAllPositive(f.k);
  EXPECT_MESH_VALID(f.k);
}

// A Steiner vertex inserted at a tetrahedron's centroid collapses away; deleted and
// isolated entries of the list are passed over.
TEST(RepairCascade, CollapseSteinerVerticesRemovesWhatCanGo) {
  PlaneLattice f(4, 0.2);
  LocalRemesher r(f.k);
  r.Reset();
  r.minVolume = 1e-9;
  const int tetrasBefore = LiveTetraCount(f.k);
  int t = 0;
  ASSERT_EQ(KernelMesh::FindTetraWithEdge(f.k, f.Id(1, 1, 1), f.Id(2, 2, 2), 0, &t), 0);
  double c[3] = {0, 0, 0};
  for (int j = 0; j < 4; ++j) {
    for (int d = 0; d < 3; ++d) c[d] += 0.25 * P(f.k, TV(f.k, t)[j])[d];
  }
  const int s = r.AppendSteinerVertex(c);
  ASSERT_NE(s, 0);
  IndexMap map(f.k, 16);
  map.vertex = s;
  map.startTetra = t;
  const BallOperatorCriteria insertion{.minVolume = 1e-9, .maxRemovals = 1000, .maxAdditions = 1000};
  int ok = 0;
  ASSERT_EQ(KernelMesh::InsertVertex(f.k, map, &insertion, &ok), 0);
  ASSERT_EQ(ok, 1);
  const int tetrasInserted = LiveTetraCount(f.k);
  ASSERT_GT(tetrasInserted, tetrasBefore);
  const double isolatedPoint[3] = {0.5, 0.5, 0.5};
  const int isolated = r.AppendSteinerVertex(isolatedPoint);
  const int deleted = r.AppendSteinerVertex(isolatedPoint);
  r.DeleteVertex(deleted);
  for (int v : {isolated, deleted, s}) ASSERT_NE(KeyTable1::FindOrInsert(r.steinerVertices, &v), 0);
  ASSERT_EQ(r.CollapseSteinerVertices(), 0);
  EXPECT_FALSE(Linked(f.k, s));
  EXPECT_LT(LiveTetraCount(f.k), tetrasInserted);
  EXPECT_NEAR(TotalVolume(f.k), 64.0, 1e-9);
  ExpectAllPositive(f.k);
  EXPECT_MESH_VALID(f.k);
}

// The candidates around a touched surface vertex: two per triangle beside its centroid,
// one on each side of the surface, and one beyond each side that avoids the touched
// vertex, on the side of the surface its key is oriented to.
TEST(RepairCascade, CandidatePointsLieOnBothSidesOfTheSurface) {
  PlaneLattice f;
  LocalRemesher r(f.k);
  r.Reset();
  r.minVolume = 1e-9;
  const int a = f.Id(2, 2, f.plane);
  ASSERT_NE(KeyTable1::FindOrInsert(r.touchedVertices, &a), 0);
  const int vertices = f.k.mesh.vertexCount;
  ASSERT_EQ(r.MakeCandidatePoints(), 0);
  const int triangles = 6;  // the star of a on the plane
  const KeyTable3* tk = r.candidateTrianglePoints->keyTable;
  ASSERT_EQ(tk->count, 2 * triangles) << "both orientations of every triangle are candidates";
  const KeyTable5* ek = r.candidateEdgePoints->keyTable;
  ASSERT_EQ(ek->count, 2 * triangles);
  EXPECT_EQ(f.k.mesh.vertexCount, vertices + 4 * triangles);
  auto up = [&](const int* key) {
    const std::array<int, 3> tri = {key[0], key[1], key[2]};
    return f.Normal(tri)[2] > 0;
  };
  for (int e = 1; e <= tk->count; ++e) {
    const int* key = tk->keys + 3 * e;
    const int v = r.candidateTrianglePoints->values[e];
    EXPECT_EQ(KernelMesh::VertexKind(f.k, v), kKindProvisional);
    EXPECT_FALSE(Linked(f.k, v));
    double longest = 0;
    for (int s = 0; s < 3; ++s) {
      const double* p = P(f.k, key[s]);
      const double* q = P(f.k, key[(s + 1) % 3]);
      longest = std::max(longest, std::hypot(p[0] - q[0], p[1] - q[1]));
    }
    EXPECT_NEAR(P(f.k, v)[2], f.plane + (up(key) ? 0.5 : -0.5) * longest, 1e-12);
  }
  for (int e = 1; e <= ek->count; ++e) {
    const int* key = ek->keys + 5 * e;
    const int v = r.candidateEdgePoints->values[e];
    EXPECT_TRUE(key[0] != a && key[1] != a);
    EXPECT_EQ(P(f.k, v)[2] > f.plane, up(key + 2)) << "edge candidate on the wrong side of the surface";
    // Beyond the side: farther from the triangle's centroid than the side's midpoint.
    double c[2] = {0, 0}, m[2];
    for (int j = 0; j < 3; ++j) {
      c[0] += P(f.k, key[2 + j])[0] / 3;
      c[1] += P(f.k, key[2 + j])[1] / 3;
    }
    for (int d = 0; d < 2; ++d) m[d] = 0.5 * (P(f.k, key[0])[d] + P(f.k, key[1])[d]);
    EXPECT_GT(std::hypot(P(f.k, v)[0] - c[0], P(f.k, v)[1] - c[1]), std::hypot(m[0] - c[0], m[1] - c[1]));
  }
  int count = 0;
  ASSERT_EQ(r.InsertTriangleCandidates(&count), 0);
  EXPECT_GT(count, 0);
  EXPECT_EQ(LinkedSteinerCount(r), count);
  int edgeCount = 0;
  ASSERT_EQ(r.InsertEdgeCandidates(&edgeCount), 0);
  EXPECT_EQ(LinkedSteinerCount(r), count + edgeCount);
  EXPECT_NEAR(TotalVolume(f.k), 64.0, 1e-9);
  ExpectAllPositive(f.k);
  EXPECT_MESH_VALID(f.k);
}

// The offset point: nothing without a tried triangle; otherwise the first height that
// inserts, from the full reference length above the reference point.
TEST(RepairCascade, OffsetPointRisesFromTheFailingEdge) {
  PlaneLattice f;
  LocalRemesher r(f.k);
  r.Reset();
  r.minVolume = 1e-9;
  const int vertices = f.k.mesh.vertexCount;
  ASSERT_EQ(r.InsertOffsetPoint(), 0);
  EXPECT_EQ(f.k.mesh.vertexCount, vertices);
  const int x = f.Id(2, 2, f.plane), y = f.Id(3, 2, f.plane), z = f.Id(3, 3, f.plane);
  ASSERT_GT(f.Normal({x, y, z})[2], 0);
  ASSERT_EQ(r.RegisterTriedTriangle(x, y, z), 0);
  ASSERT_EQ(r.RegisterTriedTriangle(y, z, x), 0);
  EXPECT_EQ(r.triedTriangles->count, 1) << "rotations are one triangle";
  r.referencePoint[0] = 2.6;
  r.referencePoint[1] = 2.3;
  r.referencePoint[2] = f.plane;
  r.referenceNormal[2] = 1.0;
  r.referenceLength = 0.8;
  r.referenceVertex = x;
  ASSERT_EQ(r.InsertOffsetPoint(), 0);
  ASSERT_EQ(r.steinerVertices->count, 1);
  const int q = r.steinerVertices->keys[1];
  EXPECT_EQ(q, vertices + 1);
  EXPECT_TRUE(Linked(f.k, q));
  EXPECT_EQ(KernelMesh::VertexKind(f.k, q), kKindProvisional);
  EXPECT_DOUBLE_EQ(P(f.k, q)[2], f.plane + 0.8);
  ExpectAllPositive(f.k);
  EXPECT_MESH_VALID(f.k);
}

}  // namespace
}  // namespace kyt::kernel::remeshtest
