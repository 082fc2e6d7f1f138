// Volume optimisation benchmark: the geodesic sphere of bench/sphere_fill_input.hpp filled
// by Regular::InsertVolumeVertices (untimed), then VolumeOptimizer::Optimize at the
// kernel's level L, timed alone. Prints
//   fill: tetrahedra=… seconds=S
//   tetrahedra_before=… tetrahedra_after=… seconds=S tets_per_second=R   (R = after / S)
// with the quality report of tools/volume_mesh_report.hpp before and after, then TetGen
// on the same sphere (refinement, then its optimisation at level 9 with all its schemes):
//   tetgen: tetrahedra=… refinement_seconds=… optimization_seconds=…
// and its report, or "tetgen: not run (<reason>)".
//
//   volume_optimization_bench [--level L] [--subdivisions S] [--size H] [--seed N]
//                             [--tetgen PATH]
//
// Exit codes: 0 done, 1 a validity check failed or a step returned a code, 2 usage.
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <string>

#include "bench/sphere_fill_input.hpp"
#include "bench/tetgen_run.hpp"
#include "engine/step_preparation.hpp"
#include "foundation/kernel/single_kernel.hpp"
#include "foundation/mesh/mesh_access.hpp"
#include "foundation/storage/mesh_storage.hpp"
#include "tools/volume_mesh_report.hpp"
#include "optimization/optimization_jobs.hpp"
#include "volume/filling/regular_fill.hpp"
#include "volume/filling/regular_step.hpp"
#include "optimization/volume_optimizer.hpp"

namespace {

using Clock = std::chrono::steady_clock;

int Usage() {
  std::fprintf(stderr,
               "usage: volume_optimization_bench [--level L] [--subdivisions S] [--size H] [--seed N] "
               "[--tetgen PATH]\n");
  return 2;
}

double Since(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

// The live tetrahedra of the sphere's inside domain.
int InsideTetrahedra(const kyt::bench::SphereFillInput& in) {
  const kyt::kernel::MeshStore& m = in.kernel->mesh;
  int n = 0;
  for (int t = 1; t <= m.tetraCount; ++t) {
    n += !kyt::kernel::KernelMesh::IsTetraDeleted(*in.kernel, t) && TetraDomain(m, t) == in.insideDomain ? 1 : 0;
  }
  return n;
}

// The report of the inside mesh after `prefix`; false when a validity check fails.
bool Report(const kyt::bench::SphereFillInput& in, const char* prefix) {
  kyt::tools::VolumeMeshValidity validity;
  kyt::tools::PrintVolumeMeshReport(kyt::bench::InsideMesh(in), stdout, prefix, &validity);
  return validity.ok();
}

int Run(int level, int subdivisions, double size, unsigned seed, const std::string& tetgen) {
  namespace Regular = kyt::volume::Regular;
  namespace Jobs = kyt::volume::OptimizationJobs;
  kyt::bench::SphereFillInput in = kyt::bench::BuildSphereFillInput(subdivisions, size, seed);
  kyt::kernel::Kernel& k = *in.kernel;
  std::printf("input: surface_vertices=%d size=%.6g level=%d\n", in.surfaceVertices, in.size, level);

  Regular::StartTask(k);
  const Clock::time_point fillStart = Clock::now();
  const int filled = Regular::InsertVolumeVertices(Regular::ContextOf(k));
  const double fillSeconds = Since(fillStart);
  if (filled != 0) {
    std::fprintf(stderr, "volume_optimization_bench: the fill returned %d\n", filled);
    return 1;
  }
  Regular::StopTask(k);
  kyt::volume::CommonStop(k);
  const int before = InsideTetrahedra(in);
  std::printf("fill: tetrahedra=%d seconds=%.3f\n", before, fillSeconds);
  bool valid = Report(in, "before: ");

  Jobs::StartJobTask(k);
  k.mesh.options.optimizationLevel = level;
  int code = 0;
  double seconds = 0.0;
  {
    kyt::volume::VolumeOptimizer optimizer(k);
    const Clock::time_point start = Clock::now();
    code = optimizer.Optimize();
    seconds = Since(start);
  }
  Jobs::StopJobTask(k);
  if (code != 0) {
    std::fprintf(stderr, "volume_optimization_bench: Optimize returned %d\n", code);
    valid = false;
  }
  const int after = InsideTetrahedra(in);
  std::printf("tetrahedra_before=%d tetrahedra_after=%d seconds=%.3f tets_per_second=%.0f\n", before, after, seconds,
              seconds > 0 ? after / seconds : 0.0);
  valid = Report(in, "after: ") && valid;

  // TetGen on the same sphere, V the volume of the regular tetrahedron of side h.
  std::error_code error;
  const std::filesystem::path folder =
      std::filesystem::temp_directory_path(error) / ("kyt_volume_optimization_bench_" + std::to_string(getpid()));
  std::filesystem::create_directories(folder, error);
  const std::string off = (folder / "sphere.off").string();
  if (error || !kyt::bench::WriteSphereOff(in, off)) {
    std::printf("tetgen: not run (cannot write %s)\n", off.c_str());
  } else {
    char switches[128];
    std::snprintf(switches, sizeof switches, "pYVq1.414a%.17gO9/7", std::pow(in.size, 3) / (6 * std::sqrt(2.0)));
    const kyt::bench::TetgenRun run = kyt::bench::RunTetgen(tetgen, switches, off, in.triangles);
    if (!run.ran) {
      std::printf("tetgen: not run (%s)\n", run.reason.c_str());
    } else {
      std::printf("tetgen: tetrahedra=%zu refinement_seconds=%.3f optimization_seconds=%.3f\n",
                  run.mesh.tetrahedra.size(), run.Seconds("Refinement"), run.Seconds("Optimization"));
      kyt::tools::PrintVolumeMeshReport(run.mesh, stdout, "tetgen: ");
    }
  }
  std::filesystem::remove_all(folder, error);
  return valid ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  int level = 4, subdivisions = 5;
  double size = 0.0;
  unsigned seed = 20240611;
  std::string tetgen = "tetgen";
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    const bool hasValue = i + 1 < argc;
    if (arg == "--level" && hasValue) {
      level = std::atoi(argv[++i]);
    } else if (arg == "--subdivisions" && hasValue) {
      subdivisions = std::atoi(argv[++i]);
    } else if (arg == "--size" && hasValue) {
      size = std::strtod(argv[++i], nullptr);
    } else if (arg == "--seed" && hasValue) {
      seed = static_cast<unsigned>(std::strtoul(argv[++i], nullptr, 10));
    } else if (arg == "--tetgen" && hasValue) {
      tetgen = argv[++i];
    } else {
      return Usage();
    }
  }
  if (subdivisions < 0 || subdivisions > 7 || size < 0.0) return Usage();
  try {
    return Run(level, subdivisions, size, seed, tetgen);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "volume_optimization_bench: %s\n", e.what());
    return 1;
  }
}
