// The size update before the layers grow, and its fans and layer normal: real runs
// through the layer set-up (cube.off, sphere.off, a 6 x 6 grid cube).
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <memory>
#include <new>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "foundation/containers/allocator.hpp"
#include "foundation/containers/key_table.hpp"
#include "foundation/geometry/orientation.hpp"
#include "foundation/mesh/mesh_access.hpp"
#include "foundation/metric/metric_ops.hpp"
#include "foundation/metric/vertex_size_record.hpp"
#include "foundation/storage/mesh_storage.hpp"
#include "volume/boundary_layers/layer_fans.hpp"
#include "support/layer_setup.hpp"
#include "volume/boundary_layers/layer_size_update.hpp"

namespace kyt::test {
namespace {

using kernel::KeyTable3;
using Triple = std::array<int, 3>;

struct ListFree {
  void operator()(KeyTable3* t) const { KeyTable3::Free(t); }
};
using List = std::unique_ptr<KeyTable3, ListFree>;

List MakeList(const std::vector<Triple>& triples) {
  List l(KeyTable3::Create(0, 10));
  for (const Triple& t : triples) EXPECT_NE(KeyTable3::Insert(l.get(), t.data()), 0);
  return l;
}

std::vector<Triple> Triples(const KeyTable3& l) {
  std::vector<Triple> out;
  for (int e = 1; e <= l.count; ++e) out.push_back({l.keys[3 * e], l.keys[3 * e + 1], l.keys[3 * e + 2]});
  return out;
}

// The live stored triangles through v.
std::vector<Triple> TrianglesAt(const kernel::Kernel& k, int v) {
  std::vector<Triple> out;
  for (int t = 1; t <= k.mesh.triangleCount; ++t) {
    if (kernel::IsTriangleDeleted(k.mesh, t)) continue;
    const int* tv = kernel::TriangleVertices(k.mesh, t);
    if (tv[0] == v || tv[1] == v || tv[2] == v) out.push_back({tv[0], tv[1], tv[2]});
  }
  return out;
}

bool SameCycle(const Triple& a, const Triple& b) {
  for (int r = 0; r < 3; ++r) {
    if (a[0] == b[r] && a[1] == b[(r + 1) % 3] && a[2] == b[(r + 2) % 3]) return true;
  }
  return false;
}

// The kernel vertex at input point p (0 when none).
int VertexAt(const kernel::Kernel& k, const std::array<double, 3>& p) {
  const kernel::MeshStore& m = k.mesh;
  for (int v = 1; v <= m.vertexCount; ++v) {
    const double* x = kernel::VertexPoint(m, v);
    bool same = true;
    for (int i = 0; i < 3; ++i) same = same && std::fabs((x[i] - m.normOffset[i]) / m.normFactor[i] - p[i]) < 1e-9;
    if (same) return v;
  }
  return 0;
}

std::array<double, 3> Normal(const kernel::Kernel& k, const Triple& t) {
  std::array<double, 3> n{};
  kernel::TriangleUnitNormal(kernel::VertexPoint(k.mesh, t[0]), kernel::VertexPoint(k.mesh, t[1]),
                             kernel::VertexPoint(k.mesh, t[2]), n.data());
  return n;
}

double Dot(const double* a, const double* b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }

// ---- fans and the layer normal ---------------------------------------------------------

TEST(LayerNormalFans, OrderAndNormalOnCubeCorners) {
  LayerSetup setup("cube.off");
  setup.Mesh();
  kernel::Bridge& k = setup.K();
  std::mt19937 rng(136);
  for (const std::array<double, 3> corner : {std::array<double, 3>{-1, -1, -1}, std::array<double, 3>{1, 1, 1},
                                              std::array<double, 3>{1, -1, 1}}) {
    const int v = VertexAt(k, corner);
    ASSERT_NE(v, 0);
    std::vector<Triple> at = TrianglesAt(k, v);
    ASSERT_GE(at.size(), 3u);
    std::shuffle(at.begin() + 1, at.end(), rng);
    std::reverse(at.begin() + 1, at.end());
    List fan(KeyTable3::Create(0, 10));

    // A closed fan listed out of order: in order around v, each oriented as the cube's
    // (consistently) outward triangles.
    ASSERT_EQ(volume::OrderFanAroundVertex(MakeList(at).get(), v, fan.get()), 0);
    const std::vector<Triple> ordered = Triples(*fan);
    ASSERT_EQ(ordered.size(), at.size());
    for (std::size_t i = 0; i < ordered.size(); ++i) {
      EXPECT_EQ(ordered[i][0], v);
      EXPECT_EQ(ordered[i][2], ordered[(i + 1) % ordered.size()][1]) << i;
      EXPECT_TRUE(std::any_of(at.begin(), at.end(), [&](const Triple& t) { return SameCycle(t, ordered[i]); })) << i;
    }
    double n[3];
    ASSERT_EQ(volume::VertexLayerNormal(k, fan.get(), v, n), 0);
    for (int i = 0; i < 3; ++i) EXPECT_NEAR(n[i], corner[i] / std::sqrt(3.0), 1e-12) << i;
    // The reversed fan grows the other way.
    std::vector<Triple> reversed;
    for (const Triple& t : ordered) reversed.push_back({t[0], t[2], t[1]});
    double r[3];
    ASSERT_EQ(volume::VertexLayerNormal(k, MakeList(reversed).get(), v, r), 0);
    for (int i = 0; i < 3; ++i) EXPECT_NEAR(r[i], -n[i], 1e-12);

    // Lists that close into no single fan leave it empty.
    const std::vector<Triple> open(at.begin(), at.end() - 1);
    std::vector<Triple> stray = at;
    stray.push_back({at[0][0] == v ? at[0][1] : at[0][0], 9001, 9002});
    std::vector<Triple> twoFans = at;
    for (const Triple& t : std::vector<Triple>{{v, 9001, 9002}, {v, 9002, 9003}, {v, 9003, 9001}}) twoFans.push_back(t);
    std::vector<Triple> firstOff = at;
    firstOff.insert(firstOff.begin(), Triple{9001, 9002, 9003});
    for (const auto& [name, list] : std::vector<std::pair<std::string, std::vector<Triple>>>{
             {"open", open}, {"a triangle not through v", stray}, {"two fans at v", twoFans},
             {"first not through v", firstOff}}) {
      ASSERT_EQ(volume::OrderFanAroundVertex(MakeList(list).get(), v, fan.get()), 0) << name;
      EXPECT_EQ(fan->count, 0) << name;
    }
  }
  // A flat fan gives its normal: the bottom face's two triangles.
  std::vector<Triple> bottom;
  for (int t = 1; t <= k.mesh.triangleCount; ++t) {
    const int* tv = kernel::TriangleVertices(k.mesh, t);
    const Triple tri = {tv[0], tv[1], tv[2]};
    if (!kernel::IsTriangleDeleted(k.mesh, t) && Normal(k, tri)[2] < -0.999) bottom.push_back(tri);
  }
  ASSERT_EQ(bottom.size(), 2u);
  double n[3];
  ASSERT_EQ(volume::VertexLayerNormal(k, MakeList(bottom).get(), bottom[0][0], n), 0);
  EXPECT_NEAR(n[0], 0.0, 1e-15);
  EXPECT_NEAR(n[1], 0.0, 1e-15);
  EXPECT_NEAR(n[2], -1.0, 1e-15);
  EXPECT_EQ(volume::VertexLayerNormal(k, nullptr, 1, n), -1);
}

// At every vertex of the sphere the layer normal lies within 13 degrees of each of its
// triangles' normals (the largest angle between two of them is 12.9 degrees).
TEST(LayerNormalFans, SphereVerticesGrowAlongTheirFans) {
  LayerSetup setup("sphere.off");
  setup.Mesh();
  kernel::Bridge& k = setup.K();
  const double limit = std::cos(13.0 * M_PI / 180);
  int checked = 0;
  for (int v = 1; v <= k.mesh.vertexCount; ++v) {
    if (!kernel::IsSurfaceVertex(k.mesh, v)) continue;
    List fan(KeyTable3::Create(0, 10));
    ASSERT_EQ(volume::OrderFanAroundVertex(MakeList(TrianglesAt(k, v)).get(), v, fan.get()), 0);
    ASSERT_GE(fan->count, 5) << v;
    double n[3];
    ASSERT_EQ(volume::VertexLayerNormal(k, fan.get(), v, n), 0);
    for (const Triple& t : Triples(*fan)) EXPECT_GT(Dot(n, Normal(k, t).data()), limit) << v;
    ++checked;
  }
  EXPECT_EQ(checked, 162);
}

TEST(LayerNormalEigen, TheReaderTakesTheNineEntriesByRows) {
  // Three distinct off-diagonal entries, so that reading a wrong slot shows.
  const double a[9] = {4, 1, 0.5, 1, 3, 0.25, 0.5, 0.25, 2};
  double values[3], vectors[3][3];
  ASSERT_EQ(volume::SymmetricEigen3(a, values, vectors), 1);
  for (int j = 0; j < 3; ++j) {
    EXPECT_NEAR(Dot(vectors[j], vectors[j]), 1.0, 1e-12);
    for (int l = j + 1; l < 3; ++l) EXPECT_NEAR(Dot(vectors[j], vectors[l]), 0.0, 1e-12);
    for (int r = 0; r < 3; ++r) {
      const double av = a[3 * r] * vectors[j][0] + a[3 * r + 1] * vectors[j][1] + a[3 * r + 2] * vectors[j][2];
      EXPECT_NEAR(av, values[j] * vectors[j][r], 1e-12 * 4) << j << " " << r;
    }
  }
  const double diagonal[9] = {3, 0, 0, 0, 1, 0, 0, 0, 2};
  EXPECT_EQ(volume::SymmetricEigen3(diagonal, values, vectors), 1);
  // I + J / 3: eigenvalues 1, 1, 2.
  const double third = 1.0 / 3;
  const double doubleRoot[9] = {1 + third, third, third, third, 1 + third, third, third, third, 1 + third};
  EXPECT_EQ(volume::SymmetricEigen3(doubleRoot, values, vectors), 2);
  EXPECT_NEAR(values[2], 2.0, 1e-9);
  // Off-diagonal entries above the cut but far too small to split the root.
  const double nearTriple[9] = {2, 1e-13, 0, 1e-13, 2, 0, 0, 0, 2};
  EXPECT_EQ(volume::SymmetricEigen3(nearTriple, values, vectors), 3);
  for (int j = 0; j < 3; ++j) {
    EXPECT_NEAR(values[j], 2.0, 1e-9);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(vectors[j][i], i == j ? 1.0 : 0.0);
  }
}

// ---- the size update on a grid cube -------------------------------------------------------

struct GridCube {
  std::unique_ptr<LayerSetup> setup;
  double s = 0;
  double h = 0;  // kernel units
};

// The 6 x 6 grid cube with a uniform layer of height 0.05 inside on every face but the
// top one.
GridCube MeshGridCube() {
  GridCube g;
  g.setup = std::make_unique<LayerSetup>(GridCubeOff(6));
  LayerSetup& setup = *g.setup;
  const double up[3] = {0, 0, 1};
  const QORMshTag top = TagOfNormal(setup.Off(), up);
  for (QORMshTag tag = 1; tag <= 6; ++tag) {
    if (tag != top) setup.AddUniform(tag, kReversed, 0.05, 2, false);
  }
  setup.Mesh();
  g.s = setup.K().mesh.normFactor[0];
  g.h = 0.05 * g.s;
  return g;
}

std::vector<double> MetricOf(kernel::Kernel& k, int v) {
  double* metric = nullptr;
  EXPECT_EQ(kernel::KernelMesh::GetVertexMetric(k, v, &metric), 0);
  return std::vector<double>(metric, metric + 6);
}

double SizeAlong(const std::vector<double>& metric, const double* d) {
  return std::sqrt(kernel::VertexSizeRecord::SquaredSizeAlongTensor(d, metric.data()));
}

double LargestSize(const std::vector<double>& metric) {
  kernel::VertexSizeRecord r{};
  kernel::VertexSizeRecord::SetMetric(&r, metric.data());
  return kernel::VertexSizeRecord::GetThirdEigenvalue(&r);
}

TEST(LayerSizeUpdate, FramesAtFaceRidgeAndUnlayeredVertices) {
  GridCube g = MeshGridCube();
  kernel::Bridge& k = g.setup->K();
  ASSERT_EQ(k.mesh.options.metricSize, 6);
  const int face = VertexAt(k, {3, 2, 0});    // inside the bottom face
  const int ridge = VertexAt(k, {3, 0, 0});   // on the bottom-front ridge, both faces layered
  const int top = VertexAt(k, {3, 2, 6});     // inside the unlayered top face
  ASSERT_NE(face * ridge * top, 0);
  const std::vector<double> topBefore = MetricOf(k, top);
  const double x[3] = {1, 0, 0}, y[3] = {0, 1, 0}, z[3] = {0, 0, 1};

  struct Row {
    const char* name;
    int version;
    double minSize;  // "VolumeMinSize" in kernel units; 0: as the run left it
    double tangent;  // the largest tangential size, times s
  };
  const std::vector<Row> rows = {
      {"version 5: the surface edges alone", 5, 0.0, 1.0},
      {"version 6 with the smallest volume size above the edges", 6, 3.0, 3.0},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    k.params.version.Set(row.version);
    if (row.minSize > 0) k.mesh.options.volumeMinSize = row.minSize * g.s;
    if (row.minSize == 0) {
      ASSERT_LT(k.mesh.options.volumeMinSize, g.s);
    }
    g.setup->Run().host.Clear();
    volume::UpdateSizesForBoundaryLayers(k);
    int logged = 0;
    for (const std::string& d : g.setup->Run().host.Descriptions()) {
      logged += d.find("Updating sizes for boundary layers") != std::string::npos ? 1 : 0;
    }
    EXPECT_EQ(logged, 1);

    // Inside a face: the layer height across, the shortest side (1) along it.
    const std::vector<double> mf = MetricOf(k, face);
    EXPECT_NEAR(SizeAlong(mf, z), g.h, 1e-9 * g.h);
    EXPECT_NEAR(LargestSize(mf), row.tangent * g.s, 1e-9 * g.s);
    // On the ridge: half the span to its ridge neighbours (2 / 2) along it.
    const std::vector<double> mr = MetricOf(k, ridge);
    EXPECT_NEAR(SizeAlong(mr, x), row.tangent * g.s, 1e-9 * g.s);
    EXPECT_LT(SizeAlong(mr, y), row.tangent * g.s);
    // Unlayered: untouched.
    EXPECT_EQ(MetricOf(k, top), topBefore);
  }
}

// With imprinting a ridge keeps 1.1 x the layer height across its third axis, and a
// corner where three ridges meet takes, along each of its axes, no more than the far
// vertex of every layered triangle through it gives there.
TEST(LayerSizeUpdate, ImprintingThickensRidgesAndLowersCorners) {
  GridCube g = MeshGridCube();
  kernel::Bridge& k = g.setup->K();
  k.params.version.Set(5);
  k.mesh.options.boundaryLayerImprinting = 1;
  volume::UpdateSizesForBoundaryLayers(k);

  const int ridge = VertexAt(k, {3, 0, 0});
  ASSERT_NE(ridge, 0);
  const double across[3] = {0, -1 / std::sqrt(2.0), 1 / std::sqrt(2.0)};  // n x t1 of the bottom-front ridge
  EXPECT_NEAR(SizeAlong(MetricOf(k, ridge), across), 1.1 * g.h, 1e-9 * g.h);

  const int corner = VertexAt(k, {0, 0, 0});
  ASSERT_NE(corner, 0);
  std::vector<int> far;
  for (const Triple& t : TrianglesAt(k, corner)) {
    for (int i = 0; i < 3; ++i) {
      if (t[i] != corner) far.push_back(t[i]);
    }
  }
  ASSERT_EQ(far.size(), 12u);
  kernel::VertexSizeRecord r{};
  const std::vector<double> mc = MetricOf(k, corner);
  kernel::VertexSizeRecord::SetMetric(&r, mc.data());
  double e[3][3], h[3];
  kernel::VertexSizeRecord::GetEigenDecomposition(&r, e[0], e[1], e[2], &h[0], &h[1], &h[2]);
  int bound = 0;
  for (int i = 0; i < 3; ++i) {
    double smallest = 1e300;
    for (int w : far) smallest = std::min(smallest, SizeAlong(MetricOf(k, w), e[i]));
    EXPECT_LE(h[i], smallest * (1 + 1e-9)) << i;
    bound += std::fabs(h[i] - smallest) <= 1e-9 * smallest ? 1 : 0;
  }
  EXPECT_GE(bound, 1);
}

// A failed allocation anywhere in the update (its containers, their growth, the
// heights' records) throws std::bad_alloc, leaks nothing (the sanitizer build checks),
// and leaves every vertex with its metric from before or the one a whole update gives.
TEST(LayerSizeUpdate, FailedAllocationsThrowAndKeepTheSizesWritten) {
  GridCube g = MeshGridCube();
  kernel::Bridge& k = g.setup->K();
  k.params.version.Set(6);
  const int nv = k.mesh.vertexCount;
  std::vector<std::vector<double>> before, after;
  for (int v = 1; v <= nv; ++v) before.push_back(MetricOf(k, v));
  volume::UpdateSizesForBoundaryLayers(k);
  for (int v = 1; v <= nv; ++v) after.push_back(MetricOf(k, v));
  auto restore = [&] {
    for (int v = 1; v <= nv; ++v) ASSERT_EQ(kernel::KernelMesh::SetVertexMetric(k, v, before[v - 1].data()), 0);
  };
  int failures = 0;
  for (int n = 1;; ++n) {
    restore();
    bool threw = false;
    int attempts = 0;
    {
      kernel::ScopedAllocFailure fail(n);
      try {
        volume::UpdateSizesForBoundaryLayers(k);
      } catch (const std::bad_alloc&) {
        threw = true;
      }
      attempts = kernel::AllocFailureInjector::Attempts();
    }
    if (attempts < n) {
      EXPECT_FALSE(threw);
      break;
    }
    SCOPED_TRACE(n);
    EXPECT_TRUE(threw);
    failures += threw ? 1 : 0;
    for (int v = 1; v <= nv; ++v) {
      const std::vector<double> m = MetricOf(k, v);
      EXPECT_TRUE(m == before[v - 1] || m == after[v - 1]) << v;
    }
  }
  EXPECT_GE(failures, 6);  // at least the six containers
}

// Two cubes sharing one edge: the triangles at either end of that edge close into no
// single fan, so the end gets no frame of its own; it only takes, along the axes of its
// metric, what the far vertices of the layered triangles through its edges give there.
TEST(LayerSizeUpdate, NonManifoldEdgeEndsOnlyTakeLoweredSizes) {
  LayerSetup setup("cubes.off");
  for (QORMshTag tag : std::set<QORMshTag>(setup.Tags().begin(), setup.Tags().end())) {
    setup.AddUniform(tag, kReversed, 0.05, 2, false);
  }
  setup.Mesh();
  kernel::Bridge& k = setup.K();
  k.params.version.Set(5);
  const int ends[2] = {VertexAt(k, {1, 1, 0}), VertexAt(k, {1, 1, 1})};
  ASSERT_NE(ends[0] * ends[1], 0);
  std::vector<std::vector<double>> before;
  for (int u : ends) before.push_back(MetricOf(k, u));
  volume::UpdateSizesForBoundaryLayers(k);

  for (int j = 0; j < 2; ++j) {
    SCOPED_TRACE(j);
    const int u = ends[j], other = ends[1 - j];
    kernel::VertexSizeRecord r{};
    kernel::VertexSizeRecord::SetMetric(&r, before[j].data());
    double e[3][3], h[3];
    kernel::VertexSizeRecord::GetEigenDecomposition(&r, e[0], e[1], e[2], &h[0], &h[1], &h[2]);
    // The far vertices of the triangles through u's edges (every triangle is layered).
    std::set<int> far;
    for (const Triple& t : TrianglesAt(k, u)) {
      for (int i = 0; i < 3; ++i) {
        if (t[i] != u) far.insert(t[i]);
      }
    }
    const std::vector<double> after = MetricOf(k, u);
    EXPECT_NE(after, before[j]);
    for (int i = 0; i < 3; ++i) {
      // The other end may have been lowered after u used it: its final sizes bound u's
      // from below, the others' from above.
      double all = h[i], others = h[i];
      for (int w : far) {
        const double size = SizeAlong(MetricOf(k, w), e[i]);
        all = std::min(all, size);
        if (w != other) others = std::min(others, size);
      }
      const double got = SizeAlong(after, e[i]);
      EXPECT_GE(got, all * (1 - 1e-9)) << i;
      EXPECT_LE(got, others * (1 + 1e-9)) << i;
    }
  }
}

}  // namespace
}  // namespace kyt::test
