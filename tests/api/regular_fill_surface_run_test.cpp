// The regular fill at the end of whole runs: an OFF surface imported as a mesh, then the
// cad, vertex, surface and volume steps of helper::CreateMesh with the volume
// optimisation disabled and one volume size h. The master kernel after the run (so after
// the volume common stop) holds a valid fill of the kept domain whose edges are about h
// long, and a second run gives the same kernel byte for byte.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "foundation/mesh/mesh_access.hpp"
#include "api/mesher_fixture.hpp"
#include "api/mesher_run.hpp"
#include "foundation/complexes/complex_ops.hpp"
#include "foundation/mesh/mesh_constants.hpp"
#include "foundation/storage/mesh_storage.hpp"
#include "foundation/metric/metric_lengths.hpp"
#include "support/message_capture.hpp"
#include "support/off_reader.hpp"
#include "support/recovery_checker.hpp"
#include "support/volume_mesh_checks.hpp"

namespace kyt::test {
namespace {

namespace KernelMesh = kernel::KernelMesh;

// What one run leaves in the master kernel.
struct FillRun {
  QORMshStatus status = QOR_E_FAIL;
  VolumeMeshCheck check;
  int inputTriangles = 0;
  int liveTriangles = 0;
  int tetrahedra = 0;        // kept
  int inComplexes = 0;       // kept tetrahedra in a complex
  double enclosedVolume = 0;  // user units
  double medianLength = 0;   // metric length of the edges with no surface vertex
  double shareNearUnit = 0;  // of those edges, in [1/sqrt 2, sqrt 2]
  int interiorEdges = 0;
  int iterationLines = 0;
  int earlyEnds = 0;         // "Regular filling ended early" warnings
  std::string dump;          // DumpKernel
};

FillRun RunModel(const std::string& name, double h) {
  FillRun out;
  MesherRun run(1);
  kernel::Bridge& k = run.MasterKernel();
  k.params.debug.Set(false);
  k.params.debugDeep.Set(false);
  MessageCapture capture;
  run.Import(name);
  const OffMesh& off = run.off;
  out.inputTriangles = off.FaceCount();
  // Imported as the recovery runs import their models: a numerical resolution of 1e-6
  // of the box diagonal.
  k.params.numericalResolution.Set(off.Diagonal() * 1e-6);
  k.params.volumeMinSize.Set(h);
  k.params.volumeMaxSize.Set(h);
  capture.Attach(k);
  run.Helper().DebugDisableOptimization(true);
  out.status = run.RunAllAlgorithms();

  const kernel::MeshStore& m = k.mesh;
  out.check = CheckVolumeMesh(k, &off);
  for (int t = 1; t <= m.triangleCount; ++t) out.liveTriangles += KernelMesh::IsTriangleDeleted(k, t) ? 0 : 1;
  const std::vector<std::array<int, 4>> kept = KeptTetrahedra(k);
  out.tetrahedra = static_cast<int>(kept.size());
  if (KernelMesh::HasComplexes(k)) {
    for (int t = 1; t <= m.tetraCount; ++t) {
      if (!KernelMesh::IsTetraDeleted(k, t) && KernelMesh::GetTetraComplex(k, t) != 0) ++out.inComplexes;
    }
  }
  // The enclosed volume, from the input in user units.
  {
    long double sum = 0;
    const double* o = &off.coordinates[0];
    for (const std::vector<int>& f : off.faces) {
      const double* a = &off.coordinates[3 * f[0]];
      const double* b = &off.coordinates[3 * f[1]];
      const double* c = &off.coordinates[3 * f[2]];
      long double u[3], v[3], w[3];
      for (int i = 0; i < 3; ++i) u[i] = a[i] - o[i], v[i] = b[i] - o[i], w[i] = c[i] - o[i];
      sum += u[0] * (v[1] * w[2] - v[2] * w[1]) - u[1] * (v[0] * w[2] - v[2] * w[0]) + u[2] * (v[0] * w[1] - v[1] * w[0]);
    }
    out.enclosedVolume = static_cast<double>(std::fabs(sum / 6));
  }
  // The metric lengths of the edges of the kept tetrahedra with no surface vertex.
  std::set<std::pair<int, int>> edges;
  for (const auto& tv : kept) {
    for (int i = 0; i < 4; ++i) {
      for (int j = i + 1; j < 4; ++j) {
        const int a = std::min(tv[i], tv[j]), b = std::max(tv[i], tv[j]);
        if (KernelMesh::VertexKind(k, a) == kernel::kKindSurface || KernelMesh::VertexKind(k, b) == kernel::kKindSurface) {
          continue;
        }
        edges.insert({a, b});
      }
    }
  }
  std::vector<double> lengths;
  for (const auto& [a, b] : edges) {
    double l = 0.0;
    KernelMesh::MetricEdgeLength(k, VertexPoint(m, a), m.metric + (a - 1), VertexPoint(m, b),
                                 m.metric + (b - 1), &l);
    lengths.push_back(l);
  }
  out.interiorEdges = static_cast<int>(lengths.size());
  if (!lengths.empty()) {
    std::sort(lengths.begin(), lengths.end());
    out.medianLength = lengths[lengths.size() / 2];
    const auto near = std::count_if(lengths.begin(), lengths.end(),
                                    [](double l) { return l >= 1 / std::sqrt(2.0) && l <= std::sqrt(2.0); });
    out.shareNearUnit = static_cast<double>(near) / static_cast<double>(lengths.size());
  }
  for (const std::string& t : capture.TextsOf("1")) {
    out.iterationLines += t.rfind("   iteration ", 0) == 0 ? 1 : 0;
    out.earlyEnds += t.rfind("Regular filling ended early", 0) == 0 ? 1 : 0;
  }
  out.dump = DumpKernel(k);
  return out;
}

// The figures of one model, printed for the record. `nearUnit` is the least share of the
// interior edges in [1/sqrt 2, sqrt 2]. A second run must give the same kernel.
void ExpectGoodFill(const std::string& name, double h, double nearUnit) {
  SCOPED_TRACE(name);
  const FillRun first = RunModel(name, h);
  ASSERT_EQ(first.status, QOR_S_OK);
  EXPECT_TRUE(first.check.ok()) << first.check.Text();
  EXPECT_EQ(first.liveTriangles, first.inputTriangles);
  EXPECT_EQ(first.check.boundaryCount, first.inputTriangles);
  EXPECT_EQ(first.inComplexes, 0);
  ASSERT_GT(first.interiorEdges, 0);
  EXPECT_GE(first.medianLength, 0.9);
  EXPECT_LE(first.medianLength, 1.1);
  EXPECT_GE(first.shareNearUnit, nearUnit);
  const double ideal = first.enclosedVolume / (h * h * h / (6 * std::sqrt(2.0)));
  const double ratio = first.tetrahedra / ideal;
  EXPECT_GE(ratio, 0.8);
  EXPECT_LE(ratio, 2.0);
  EXPECT_GT(first.iterationLines, 0);
  EXPECT_EQ(first.earlyEnds, 0) << "the fill ends by its stopping rule";
  std::printf("[ fill     ] %s h=%g: %d tetrahedra, ratio %.3f to V / (h^3 / (6 sqrt 2)), median edge %.3f, %.2f %% "
              "in [1/sqrt 2, sqrt 2] (%d edges)\n",
              name.c_str(), h, first.tetrahedra, ratio, first.medianLength, 100 * first.shareNearUnit,
              first.interiorEdges);
  const FillRun second = RunModel(name, h);
  EXPECT_TRUE(second.dump == first.dump) << "a second run gives another kernel";
}

// The cube at a quarter of its side. Its surface is twelve triangles of side 8 h, so the
// layer next to it cannot be regular: 84.4 % of the interior edges lie within a factor
// sqrt 2 of h.
TEST(RegularFillSurfaceRun, TheCube) { ExpectGoodFill("cube.off", 0.25, 0.8); }

// fandisk at 0.02: 93.1 % of the interior edges within sqrt 2 of h.
TEST(RegularFillSurfaceRun, Fandisk) { ExpectGoodFill("fandisk.off", 0.02, 0.85); }

// anc101 at 2.5: many coplanar neighbouring triangles and triangles of a few thousandths
// of a degree. The front enforcement's swaps meet exactly coplanar points there, which
// the volume measure must read as 0 (once it read rounding noise as positive and left
// flat tetrahedra on the boundary). Its secondary armor points left inside the solid are
// vertices of the fill: once the filter did not see them and fill points landed next to
// them (85 edges below 1/sqrt 2, down to a twentieth of h). 85.1 % of the interior edges
// lie within sqrt 2 of h, and a second run gives the same kernel.
TEST(RegularFillSurfaceRun, Anc101) { ExpectGoodFill("anc101.off", 2.5, 0.85); }

}  // namespace
}  // namespace kyt::test
