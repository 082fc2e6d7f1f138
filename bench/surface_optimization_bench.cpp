// Surface optimization benchmark: an OFF surface (fandisk by default) through the cad,
// vertex and surface steps on one process, without the surface optimization and then with
// it at efforts 1 and 2 ("SurfaceOptimizationSliver" 2). Prints one line per run
//   effort=E seconds=S step_seconds=T srf_slivers_before=B srf_slivers_after=A min_triangle_shape=Q
// (effort=none without the step; step_seconds from "Running algorithm Surface-Optimization
// ..." to the next algorithm; the sliver counts of the step's first and last statistics
// sweeps; the smallest shape of the live triangles after the run), the quality lines of
// the finite tetrahedra, then "ratio: with / without seconds = R" for each effort. No peer
// optimises a given surface together with its tetrahedra: the run without the step is
// the reference. "NumericalResolution" is 1e-6 of the box diagonal, the volume sizes
// 1/1000 and 1/10 of it.
//
//   surface_optimization_bench [FILE.off]
//
// Exit codes: 0 every run succeeded, 1 one failed, 2 the file could not be read.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <exception>
#include <memory>
#include <mutex>
#include <sstream>
#include <string>
#include <vector>

#include "QORIMshKYTCore.h"
#include "bench/bench_mesher.hpp"
#include "api/helper_block.hpp"
#include "foundation/geometry/mesh_geometry_ops.hpp"
#include "foundation/kernel/topo_model.hpp"
#include "foundation/mesh/mesh_access.hpp"
#include "foundation/storage/mesh_storage.hpp"
#include "bench/bench_surfaces.hpp"
#include "host/gamma/off_mesh.h"
#include "host/mesh/mesh.h"
#include "tools/volume_mesh_report.hpp"

namespace {

using Clock = std::chrono::steady_clock;

// The step's time and the sliver counts of its sweeps, from the messages.
struct StepLog {
  std::mutex mutex;
  Clock::time_point start{};
  Clock::time_point end{};
  bool inStep = false;
  bool afterHeader = false;  // the next "srf :" line holds the class counts
  std::vector<int> slivers;

  static QORMshStatus Receive(const QORMshMessage* message, void* user) {
    auto* self = static_cast<StepLog*>(user);
    const std::string text = message->GetDescription();
    const std::lock_guard<std::mutex> lock(self->mutex);
    if (text.find("Running algorithm ") != std::string::npos) {
      const bool step = text.find("Running algorithm Surface-Optimization ...") != std::string::npos;
      if (step) {
        self->start = Clock::now();
        self->inStep = true;
      } else if (self->inStep) {
        self->end = Clock::now();
        self->inStep = false;
      }
      return 0;
    }
    if (!self->inStep) return 0;
    const std::size_t at = text.find("  srf : ");
    if (at == std::string::npos) return 0;
    if (text.find("sliver |") != std::string::npos) {
      self->afterHeader = true;
    } else if (self->afterHeader) {
      self->afterHeader = false;
      self->slivers.push_back(std::atoi(text.c_str() + at + 8));
    }
    return 0;
  }
};

// The finite tetrahedra of the kernel as plain arrays (no boundary: quality only).
kyt::tools::VolumeMeshArrays FiniteTetrahedra(const kyt::kernel::Kernel& k) {
  const kyt::kernel::MeshStore& m = k.mesh;
  kyt::tools::VolumeMeshArrays arrays;
  for (int v = 1; v <= m.vertexCount; ++v) {
    const double* p = kyt::kernel::VertexPoint(m, v);
    arrays.points.push_back({p[0], p[1], p[2]});
  }
  for (int t = 1; t <= m.tetraCount; ++t) {
    if (kyt::kernel::KernelMesh::IsTetraDeleted(k, t) || kyt::kernel::TopoModel::IsTetraInInfiniteDomain(k, t)) continue;
    const int* tv = kyt::kernel::TetraVertices(m, t);
    arrays.tetrahedra.push_back({tv[0] - 1, tv[1] - 1, tv[2] - 1, tv[3] - 1});
  }
  return arrays;
}

// One run; effort < 0 without the step. The whole run's seconds, 0 when it failed.
double RunOnce(const std::string& path, int effort) {
  auto input = std::make_unique<QORMshMesh>();
  double diagonal = 0.0;
  if (!kyt::bench::ReadOffSurface(path, *input, diagonal)) return -1.0;
  StepLog log;
  QORIMshKYTCore<0> mesher;
  mesher.SetMessageCallback(&StepLog::Receive, &log);
  if (mesher.Init() != 0) return 0.0;
  kyt::kernel::Bridge& k = kyt::bench::QuietMaster(mesher);
  QORIMshKYTCore<0>::helper& helper = *kyt::api::MesherAccess::OwnHelper(mesher);
  if (QORIMshKYTCore<0>::helper::ImportMeshWork(k, input.get()) != 1) return 0.0;
  k.params.numericalResolution.Set(diagonal * 1e-6);
  k.params.volumeMinSize.Set(diagonal / 1000);
  k.params.volumeMaxSize.Set(diagonal / 10);
  if (effort >= 0) {
    k.params.surfaceOptimizationSliver.Set(2.0);
    k.params.surfaceOptimizationEffort.Set(effort);
  }
  const Clock::time_point start = Clock::now();
  const QORMshStatus status = helper.CreateMesh([&] {
    helper.DispatchCADAlgorithms();
    helper.DispatchVertexAlgorithms();
    helper.DispatchSurfaceAlgorithms();
  });
  const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
  double shape = 1.0;
  for (int t = 1; t <= k.mesh.triangleCount; ++t) {
    if (kyt::kernel::KernelMesh::IsTriangleDeleted(k, t)) continue;
    const int* tv = kyt::kernel::TriangleVertices(k.mesh, t);
    shape = std::min(shape, kyt::kernel::KernelMesh::TriangleShape(k, tv[0], tv[1], tv[2]));
  }
  double stepSeconds = 0.0;
  int before = -1, after = -1;
  {
    const std::lock_guard<std::mutex> lock(log.mutex);
    if (log.start != Clock::time_point{} && log.end != Clock::time_point{}) {
      stepSeconds = std::chrono::duration<double>(log.end - log.start).count();
    }
    if (!log.slivers.empty()) {
      before = log.slivers.front();
      after = log.slivers.back();
    }
  }
  const std::string name = effort < 0 ? "none" : std::to_string(effort);
  std::printf("effort=%s seconds=%.3f step_seconds=%.3f srf_slivers_before=%d srf_slivers_after=%d "
              "min_triangle_shape=%.6g status=%d\n",
              name.c_str(), seconds, stepSeconds, before, after, shape, static_cast<int>(status));
  const kyt::tools::VolumeMeshQuality q = kyt::tools::MeasureVolumeMeshQuality(FiniteTetrahedra(k));
  std::printf("  q min/avg/max = %.6f / %.6f / %.6f (%d tetrahedra)\n", q.min, q.mean, q.max, q.count);
  std::printf("  min_dihedral_deg=%.6g max_dihedral_deg=%.6g\n", q.minDihedral, q.maxDihedral);
  mesher.Reset();
  return status == 0 ? seconds : 0.0;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string path = argc > 1 ? argv[1] : "data/meshes/cgal/fandisk.off";
  const double without = RunOnce(path, -1);
  if (without < 0.0) {
    std::fprintf(stderr, "surface_optimization_bench: cannot read %s\n", path.c_str());
    return 2;
  }
  bool ok = without > 0.0;
  for (const int effort : {1, 2}) {
    const double with = RunOnce(path, effort);
    ok = ok && with > 0.0;
    std::printf("ratio: with / without seconds = %.3f (effort %d)\n", without > 0.0 ? with / without : 0.0, effort);
  }
  return ok ? 0 : 1;
}
