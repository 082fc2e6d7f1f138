// The closest too-close vertex of a point, against a brute-force scan of the grid's vertices.
#include <cmath>
#include <random>

#include "foundation/mesh/mesh_access.hpp"
#include "foundation/metric/flagged_size_record.hpp"
#include "foundation/metric/metric_lengths.hpp"
#include "point_size_fixture.hpp"
#include "vertex/closest_vertex.hpp"

namespace kyt::kernel::point_size_test {
namespace {

// Left squared, without a root. The tests use this one function for both the scan and the returned
// vertex, so exact comparison of the results is valid.
double Distance2(const Kernel& k, const double* p, int v) {
  const double* x = VertexPoint(k.mesh, v);
  return (p[0] - x[0]) * (p[0] - x[0]) + (p[1] - x[1]) * (p[1] - x[1]) + (p[2] - x[2]) * (p[2] - x[2]);
}

// Puts the size in the first tensor slot, the form used with metricSize 1; the remaining fields
// are zero.
FlaggedSizeRecord IsotropicSize(double h) {
  FlaggedSizeRecord s{};
  s.record.tensor[0] = h;
  return s;
}

TEST(FindClosestVertex, IsotropicMatchesBruteForce) {
  auto k = QuietKernel();
  k->mesh.options.metricSize = 1;
  BuildVertexCloud(*k, 400, 300, 7, 31);
  // Some deleted vertices stay in the grid; they must never be returned.
  for (int v = 10; v <= k->mesh.vertexCount; v += 13) k->mesh.vertexFlags[v - 1] |= kVertexDeleted;
  const std::vector<int> vertices = GridVertices(*k);
  std::mt19937 rng(41);
  std::uniform_real_distribution<double> wide(-0.5, 10.5), near(1.9, 2.4), size(0.05, 1.2);
  int found = 0, none = 0;
  for (int q = 0; q < 10000; ++q) {
    // One query in three ranges widely, the others fall in a narrow band, so that hits and misses
    // both occur often.
    auto& d = q % 3 == 0 ? wide : near;
    const double p[3] = {d(rng), d(rng), d(rng)};
    const double h = size(rng);
    FlaggedSizeRecord s = IsotropicSize(h);
    // Starts at -1, so a query without a hit passes only if the search itself writes 0.
    int out = -1;
    ASSERT_EQ(KernelMesh::FindClosestVertex(*k, p, &s, &out), 0);
    double best = HUGE_VAL;
    for (int v : vertices) {
      if (KernelMesh::IsVertexDeleted(*k, v)) continue;
      const double d2 = Distance2(*k, p, v);
      // The limit is sqrt(0.5), about 0.707, times the requested size, and it is strict: for h = 1
      // a squared distance of 0.49 qualifies and 0.5 does not.
      if (d2 < 0.5 * h * h) best = std::min(best, d2);
    }
    if (best == HUGE_VAL) {
      ASSERT_EQ(out, 0) << "query " << q;
      ++none;
    } else {
      ASSERT_NE(out, 0) << "query " << q;
      // Compares distances, not ids, so either of two equally near vertices is accepted.
      ASSERT_EQ(Distance2(*k, p, out), best) << "query " << q;
      ++found;
    }
  }
  // Keeps the comparison from passing on one kind of outcome: each must occur in more than a tenth
  // of the 10000 queries.
  EXPECT_GT(found, 1000);
  EXPECT_GT(none, 1000);
}

TEST(FindClosestVertex, AnisotropicMatchesBruteForceUnderTheQueryMetric) {
  auto k = QuietKernel();
  k->mesh.options.metricSize = 6;
  BuildVertexCloud(*k, 400, 300, 7, 37);
  // Must come before the loop that writes six values per vertex into the metric array.
  ASSERT_EQ(KernelMesh::RequestVertexMetric(*k), 0);
  for (int v = 12; v <= k->mesh.vertexCount; v += 17) k->mesh.vertexFlags[v - 1] |= kVertexDeleted;
  const std::vector<int> vertices = GridVertices(*k);
  std::mt19937 rng(43);
  std::uniform_real_distribution<double> wide(-0.5, 10.5), near(1.9, 2.4), size(0.05, 1.5);
  int found = 0, none = 0;
  for (int batch = 0; batch < 50; ++batch) {
    // Every vertex carries the query metric, so the mean metric is the query's. The axes
    // are the grid's: the per-axis nearest point of a cell is then also its point of
    // least metric length, and the walk misses no cell that holds a qualifying vertex.
    const double hx = size(rng), hy = size(rng), hz = size(rng);
    // A diagonal metric with 1 / h^2 at positions 0, 2 and 5. For hx = 0.5 the first entry is 4,
    // so an offset of 0.25 along x alone measures 4 * 0.0625 = 0.25.
    const double m[6] = {1 / (hx * hx), 0, 1 / (hy * hy), 0, 0, 1 / (hz * hz)};
    for (int v = 1; v <= k->mesh.vertexCount; ++v) std::copy(m, m + 6, k->mesh.metric + 6L * (v - 1));
    FlaggedSizeRecord s{};
    VertexSizeRecord::SetMetric(&s.record, m);
    for (int q = 0; q < 200; ++q) {
      auto& d = q % 3 == 0 ? wide : near;
      const double p[3] = {d(rng), d(rng), d(rng)};
      int out = -1;
      ASSERT_EQ(KernelMesh::FindClosestVertex(*k, p, &s, &out), 0);
      double best = HUGE_VAL;
      auto form = [&](int v) {
        const double* x = VertexPoint(k->mesh, v);
        const double e[3] = {p[0] - x[0], p[1] - x[1], p[2] - x[2]};
        return std::max(0.0, MetricForm(e, m));
      };
      for (int v : vertices) {
        // No size factor appears here, since the metric already contains the sizes; the limit is
        // plainly 0.5.
        if (!KernelMesh::IsVertexDeleted(*k, v) && form(v) < 0.5) best = std::min(best, form(v));
      }
      if (best == HUGE_VAL) {
        ASSERT_EQ(out, 0) << batch << " " << q;
        ++none;
      } else {
        ASSERT_NE(out, 0) << batch << " " << q;
        ASSERT_EQ(form(out), best) << batch << " " << q;
        ++found;
      }
    }
  }
  EXPECT_GT(found, 1000);
  EXPECT_GT(none, 1000);
}

// One vertex at distance `at` from the origin along the main diagonal, besides the
// tetrahedron at distance 10.
struct DiagonalKernel {
  std::unique_ptr<Kernel> k = QuietKernel();
  int vertex = 0;
  explicit DiagonalKernel(double at) {
    k->mesh.options.metricSize = 1;
    // Equal coordinates of at / sqrt(3) place the vertex at distance `at` from the origin: 0.70
    // gives about 0.404 per axis. The tetrahedron's corners are at least 34.6 away and cannot
    // qualify for size 1.
    const double c = at / std::sqrt(3.0);
    for (const double x : {20.0, 21.0}) test::AddVertex(*k, x, 20, 20);
    test::AddVertex(*k, 20, 21, 20);
    test::AddVertex(*k, 20, 20, 21);
    vertex = test::AddVertex(*k, c, c, c);
    test::AddTetra(*k, 1, 2, 3, 4);
    EXPECT_EQ(KernelMesh::BuildVertexToTetra(*k), 0);
    // The vertex is in no tetrahedron, so its entry is set by hand, after the build that fills the
    // table and before the grid is created.
    k->mesh.vertexTetra[vertex - 1] = 1;
    for (int a = 0; a < 3; ++a) {
      k->mesh.boxMin[a] = -1;
      k->mesh.boxMax[a] = 22;
    }
    EXPECT_EQ(KernelMesh::CreateVertexGrid(*k), 0);
  }
};

TEST(FindClosestVertex, QualifyingDistanceAndMinimumEdgeLength) {
  struct Row {
    double at, minEdge;
    bool qualifies;
  };
  // 0.70 squared is 0.49, below 0.5, while 0.71 squared is 0.5041, above it. A minimum edge of
  // 0.72 (0.5184) admits the latter all the same; one of 0.70 (0.49) does not.
  const Row rows[] = {{0.70, 0.0, true}, {0.71, 0.0, false}, {0.71, 0.72, true}, {0.71, 0.70, false}};
  const double p[3] = {0, 0, 0};
  for (const Row& r : rows) {
    DiagonalKernel dk(r.at);
    dk.k->mesh.options.volumeMinEdgeLength2 = r.minEdge * r.minEdge;
    FlaggedSizeRecord s = IsotropicSize(1.0);
    int out = -1;
    ASSERT_EQ(KernelMesh::FindClosestVertex(*dk.k, p, &s, &out), 0);
    EXPECT_EQ(out, r.qualifies ? dk.vertex : 0) << r.at << " " << r.minEdge;
  }
  DiagonalKernel dk(0.5);
  dk.k->mesh.vertexFlags[dk.vertex - 1] |= kVertexDeleted;
  FlaggedSizeRecord s = IsotropicSize(1.0);
  int out = -1;
  ASSERT_EQ(KernelMesh::FindClosestVertex(*dk.k, p, &s, &out), 0);
  EXPECT_EQ(out, 0) << "a deleted vertex never qualifies";
}

TEST(FindClosestVertex, NullArgumentsAndAMissingGrid) {
  DiagonalKernel dk(0.5);
  const double p[3] = {0, 0, 0};
  FlaggedSizeRecord s = IsotropicSize(1.0);
  // An arbitrary value that must survive the rejected calls, showing that they leave the output
  // alone.
  int out = 7;
  EXPECT_EQ(KernelMesh::FindClosestVertex(*dk.k, nullptr, &s, &out), -1);
  EXPECT_EQ(KernelMesh::FindClosestVertex(*dk.k, p, nullptr, &out), -1);
  EXPECT_EQ(KernelMesh::FindClosestVertex(*dk.k, p, &s, nullptr), -1);
  EXPECT_EQ(out, 7);
  KernelMesh::FreeVertexGrid(*dk.k);
  EXPECT_EQ(KernelMesh::FindClosestVertex(*dk.k, p, &s, &out), -1);
  EXPECT_EQ(dk.k->mesh.vertexGrid, nullptr) << "the search never builds the grid";
}

}  // namespace
}  // namespace kyt::kernel::point_size_test
