// "Volume-Optimization" at the end of the default road on fandisk and anc101: all four
// dispatches, "VolumeMinSize" and "VolumeMaxSize" at 1/1000 and 1/20 of the diagonal, at
// the public optimisation levels 0, 1 and 2, against the same run stopped after
// "Volume-Regular"; and on the coarse surface of cube.off with one fine volume size.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "QORIMshKYTCore.h"
#include "api/helper_block.hpp"
#include "api/mesher_fixture.hpp"
#include "api/mesher_run.hpp"
#include "foundation/kernel/single_kernel.hpp"
#include "foundation/mesh/mesh_access.hpp"
#include "foundation/mesh/mesh_constants.hpp"
#include "foundation/metric/metric_lengths.hpp"
#include "foundation/storage/mesh_storage.hpp"
#include "foundation/quality/measure_set_ops.hpp"
#include "foundation/kernel/topo_model.hpp"
#include "support/mesh_validator.hpp"
#include "support/recovery_checker.hpp"
#include "support/volume_mesh_checks.hpp"
#include "tools/volume_mesh_report.hpp"

namespace kyt::test {
namespace {

namespace KM = kernel::KernelMesh;

// What one run leaves on the master kernel.
struct Outcome {
  QORMshStatus status = QOR_E_FAIL;
  VolumeMeshCheck check;
  std::multiset<std::vector<double>> infinite;  // its tetrahedra as sorted corner positions
  std::string dump;
  tools::VolumeMeshQuality quality;
  double smallestMeasure = 0.0;  // the smallest quality of the optimizer's measure set
  int belowOneTenth = 0;         // mean ratio below 0.1
  int tetrahedra = 0;            // kept
  double interiorMinDihedral = 180.0;  // degrees, kept tetrahedra with no surface vertex
  double touchingMinDihedral = 180.0;  // degrees, kept tetrahedra on a surface triangle
  double medianInteriorEdge = 0.0;     // in the sizes, edges with no surface vertex
};

// The kept tetrahedra's count, the smallest dihedral angles inside and on the surface, and
// the median length of the interior edges in their vertices' sizes.
void InteriorFigures(kernel::Bridge& k, Outcome& out) {
  const kernel::MeshStore& m = k.mesh;
  const std::vector<std::array<int, 4>> kept = KeptTetrahedra(k);
  out.tetrahedra = static_cast<int>(kept.size());
  std::set<std::array<int, 3>> triangles;
  for (int t = 1; t <= m.triangleCount; ++t) {
    if (KM::IsTriangleDeleted(k, t)) continue;
    std::array<int, 3> tv;
    std::copy_n(kernel::TriangleVertices(m, t), 3, tv.begin());
    std::sort(tv.begin(), tv.end());
    triangles.insert(tv);
  }
  auto onSurface = [&](int v) { return KM::VertexKind(k, v) == kernel::kKindSurface; };
  std::set<std::pair<int, int>> edges;
  for (const std::array<int, 4>& tv : kept) {
    std::array<double, 3> x[4];
    const std::array<double, 3>* p[4];
    for (int i = 0; i < 4; ++i) {
      std::copy_n(kernel::VertexPoint(m, tv[i]), 3, x[i].begin());
      p[i] = &x[i];
    }
    double smallest = 0.0, largest = 0.0;
    tools::DihedralRange(p, smallest, largest);
    bool touching = false;
    for (int f = 0; f < 4; ++f) {
      std::array<int, 3> face{};
      for (int i = 0, j = 0; i < 4; ++i) {
        if (i != f) face[j++] = tv[i];
      }
      std::sort(face.begin(), face.end());
      touching = touching || triangles.count(face) != 0;
    }
    if (std::none_of(tv.begin(), tv.end(), onSurface)) {
      out.interiorMinDihedral = std::min(out.interiorMinDihedral, smallest);
    }
    if (touching) out.touchingMinDihedral = std::min(out.touchingMinDihedral, smallest);
    for (int i = 0; i < 4; ++i) {
      for (int j = i + 1; j < 4; ++j) {
        if (!onSurface(tv[i]) && !onSurface(tv[j])) edges.insert({std::min(tv[i], tv[j]), std::max(tv[i], tv[j])});
      }
    }
  }
  std::vector<double> lengths;
  for (const auto& [a, b] : edges) {
    double l = 0.0;
    KM::MetricEdgeLength(k, kernel::VertexPoint(m, a), m.metric + (a - 1), kernel::VertexPoint(m, b),
                         m.metric + (b - 1), &l);
    lengths.push_back(l);
  }
  if (!lengths.empty()) {
    std::sort(lengths.begin(), lengths.end());
    out.medianInteriorEdge = lengths[lengths.size() / 2];
  }
}

// `h` > 0: "VolumeMinSize" and "VolumeMaxSize" both h, the resolution 1e-6 of the diagonal.
Outcome RunModel(const std::string& model, int level, bool optimise, double h = 0.0) {
  MesherRun run(1);
  const double diagonal = run.Import(model);
  kernel::Bridge& k = run.MasterKernel();
  k.params.volumeMaxSize.Set(diagonal / 20);
  if (h > 0.0) {
    k.params.numericalResolution.Set(diagonal * 1e-6);
    k.params.volumeMinSize.Set(h);
    k.params.volumeMaxSize.Set(h);
  }
  if (level >= 0) k.params.optimizationLevel.Set(level);
  MesherRun::Core::helper& helper = run.Helper();
  helper.DebugDisableOptimization(!optimise);
  Outcome out;
  out.status = run.RunAllAlgorithms();
  if (optimise && h > 0.0) EXPECT_MESH_VALID(k);
  out.check = CheckVolumeMesh(k, &run.off);
  InteriorFigures(k, out);
  const kernel::MeshStore& m = k.mesh;
  out.infinite = TetraPositionsWhere(k, [&](int t) { return kernel::TopoModel::IsTetraInInfiniteDomain(k, t); });
  out.dump = DumpKernel(k);
  out.quality = QualityHistogram(k);
  // The measure set the step's StartJob installs, on the kept tetrahedra.
  KM::UseMetricMeasures(k);
  EXPECT_EQ(KM::ResetTetraVolumeCache(k), 0);  // evaluated afresh on both meshes
  EXPECT_EQ(KM::ResetTetraQualityCache(k), 0);
  out.smallestMeasure = 2.0;
  for (int t = 1; t <= m.tetraCount; ++t) {
    if (KM::IsTetraDeleted(k, t) || kernel::TopoModel::IsTetraInInfiniteDomain(k, t)) continue;
    const int d = m.tetraDomains != nullptr ? m.tetraDomains[t - 1] : 0;
    if (kernel::TopoModel::IsValidTopoDomainIndex(k, d) && !kernel::TopoModel::IsDomainToKeep(k, d)) continue;
    out.smallestMeasure = std::min(out.smallestMeasure, KM::CachedTetraQualityFromVertices(k, t));
  }
  out.belowOneTenth = out.quality.count;
  for (int i = 0; i <= 4; ++i) out.belowOneTenth -= out.quality.bins[static_cast<std::size_t>(i)];
  return out;
}

void Print(const std::string& what, const Outcome& o) {
  std::printf("%s: smallest measure %.6g, below 0.1: %d\n", what.c_str(), o.smallestMeasure, o.belowOneTenth);
  for (const std::string& line : o.quality.Lines()) std::printf("%s:   %s\n", what.c_str(), line.c_str());
}

// The runs of one model: the run stopped after "Volume-Regular", then each level, a valid
// mesh whose infinite domain is the stopped run's; at `repeated` a second run gives the
// same kernel, byte for byte.
void CheckLevels(const std::string& model, const std::vector<int>& levels, int repeated) {
  const Outcome stopped = RunModel(model, 1, false);
  ASSERT_EQ(stopped.status, QOR_S_OK);
  Print(model + " after Volume-Regular", stopped);
  for (const int level : levels) {
    SCOPED_TRACE(level);
    const Outcome first = RunModel(model, level, true);
    ASSERT_EQ(first.status, QOR_S_OK);
    EXPECT_TRUE(first.check.ok()) << first.check.Text();
    EXPECT_EQ(first.infinite, stopped.infinite) << "the tetrahedra of the infinite domain are left alone";
    Print(model + " level " + std::to_string(level), first);
    if (level == repeated) {
      const Outcome second = RunModel(model, level, true);
      EXPECT_TRUE(second.dump == first.dump) << "a second run gives another kernel";
    }
    if (model == "fandisk.off" && level == 1) {
      // The kernel's level 4 against the same run stopped after "Volume-Regular".
      EXPECT_GE(first.smallestMeasure, stopped.smallestMeasure);
      EXPECT_LT(first.belowOneTenth, stopped.belowOneTenth);
    }
  }
}

TEST(VolumeOptimizationModelRunTest, FandiskAtEveryLevel) { CheckLevels("fandisk.off", {0, 1, 2}, 1); }

// anc101's road takes about a minute a run; the suite runs its default level, the other
// levels run by hand (--gtest_also_run_disabled_tests).
TEST(VolumeOptimizationModelRunTest, Anc101AtTheDefaultLevel) { CheckLevels("anc101.off", {1}, -1); }
TEST(VolumeOptimizationModelRunTest, DISABLED_Anc101AtEveryLevel) { CheckLevels("anc101.off", {0, 1, 2}, 1); }

// cube.off is the cube [-1, 1]^3 as twelve triangles of side 2, here filled at h = 0.25,
// eight times finer than its surface. The optimisation must improve the fill, not undo
// it: once its collapses, led by quality alone, removed nearly every inner point (the
// fill's 3,691 tetrahedra down to 98, interior edges of 1.9 h), a coarser mesh being
// always better shaped next to a coarse surface. The tetrahedra on the twelve triangles
// may be forced flat; the others are not.
TEST(VolumeOptimizationModelRunTest, TheCoarseCubeKeepsItsInterior) {
  constexpr double h = 0.25;
  const Outcome fill = RunModel("cube.off", -1, false, h);
  ASSERT_EQ(fill.status, QOR_S_OK);
  const Outcome road = RunModel("cube.off", -1, true, h);
  ASSERT_EQ(road.status, QOR_S_OK);
  EXPECT_TRUE(road.check.ok()) << road.check.Text();
  EXPECT_EQ(road.check.boundaryCount, 12);
  const double regular = 8.0 / (h * h * h / (6 * std::sqrt(2.0)));
  EXPECT_GE(road.tetrahedra, 0.7 * regular);
  EXPECT_LE(road.tetrahedra, 2.0 * regular);
  EXPECT_GE(road.tetrahedra, 0.7 * fill.tetrahedra);
  EXPECT_GE(road.medianInteriorEdge, 0.9);
  EXPECT_LE(road.medianInteriorEdge, 1.1);
  EXPECT_GE(road.interiorMinDihedral, 5.0);
  EXPECT_GT(road.touchingMinDihedral, 0.0);
  std::printf("cube h=%g: fill %d, optimised %d tetrahedra (%.2f of V / (h^3 / (6 sqrt 2))), median interior edge "
              "%.3f, smallest dihedral %.2f degrees inside, %.2f on the twelve triangles\n",
              h, fill.tetrahedra, road.tetrahedra, road.tetrahedra / regular, road.medianInteriorEdge,
              road.interiorMinDihedral, road.touchingMinDihedral);
}

}  // namespace
}  // namespace kyt::test
