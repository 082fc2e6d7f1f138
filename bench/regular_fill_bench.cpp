// Regular frontal-Delaunay fill benchmark: fills a geodesic sphere with
// Regular::InsertVolumeVertices and prints
//   surface_vertices=N tetrahedra=M seconds=S tets_per_second=R bytes_per_tet=B
// and the validity and quality report of tools/volume_mesh_report.hpp (M the tetrahedra
// inside the sphere, S the fill alone, B from the peak resident memory); then TetGen's
// refinement of the same surface to the same size, side by side:
//   tetgen: tetrahedra=M seconds=S tets_per_second=R      (S its "Refinement seconds")
// with the same report, or "tetgen: not run (<reason>)".
//
//   regular_fill_bench [--subdivisions S] [--size H] [--seed N] [--tetgen PATH] [--verbose 0|1|2]
//
// --verbose V prints the kernel's messages at that verbosity to the standard error stream.
// The input is bench/sphere_fill_input.hpp's geodesic sphere (the icosahedron subdivided
// S times, default 5) in its box, every vertex of the isotropic size H (default: the mean
// subdivided edge length), prepared by the step's own start task. TetGen runs as
// `tetgen -pYVq1.414a<V>O0` with V = H^3 / (6 sqrt 2), the volume of the regular
// tetrahedron of side H: -Y keeps the surface, -O0 leaves out its own optimisation so that
// its refinement alone is measured.
//
// Exit codes: 0 done, 1 the fill failed or its mesh is not valid, 2 usage. TetGen's
// outcome never changes the exit code.
#include <stdlib.h>
#include <sys/resource.h>

#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <filesystem>
#include <string>

#include "bench/sphere_fill_input.hpp"
#include "bench/tetgen_run.hpp"
#include "host/mesh/message.h"
#include "tools/volume_mesh_report.hpp"
#include "volume/filling/regular_fill.hpp"
#include "volume/filling/regular_step.hpp"

namespace {

namespace Regular = kyt::volume::Regular;

int Usage() {
  std::fprintf(stderr,
               "usage: regular_fill_bench [--subdivisions S] [--size H] [--seed N] [--tetgen PATH] [--verbose V]\n");
  return 2;
}

QORMshStatus PrintMessage(const QORMshMessage* message, void*) {
  std::fprintf(stderr, "%s\n", message->GetDescription().c_str());
  return 0;
}

long PeakBytes() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_maxrss * 1024L;
}

// TetGen on the same sphere and size, in a temporary folder: its line and report.
void RunTetgen(const kyt::bench::SphereFillInput& in, const std::string& program) {
  char folder[] = "/tmp/regular_fill_bench_XXXXXX";
  if (mkdtemp(folder) == nullptr) {
    std::printf("tetgen: not run (no temporary folder: %s)\n", std::strerror(errno));
    return;
  }
  const std::string off = std::string(folder) + "/sphere.off";
  if (!kyt::bench::WriteSphereOff(in, off)) {
    std::printf("tetgen: not run (cannot write %s)\n", off.c_str());
  } else {
    char switches[64];
    std::snprintf(switches, sizeof switches, "pYVq1.414a%.17gO0", std::pow(in.size, 3) / (6 * std::sqrt(2.0)));
    const kyt::bench::TetgenRun run = kyt::bench::RunTetgen(program, switches, off, in.triangles);
    if (!run.ran) {
      std::printf("tetgen: not run (%s)\n", run.reason.c_str());
    } else {
      const double seconds = run.Seconds("Refinement");
      const double count = static_cast<double>(run.mesh.tetrahedra.size());
      std::printf("tetgen: tetrahedra=%zu seconds=%.6g tets_per_second=%.0f\n", run.mesh.tetrahedra.size(), seconds,
                  seconds > 0.0 ? count / seconds : 0.0);
      kyt::tools::PrintVolumeMeshReport(run.mesh, stdout, "  ");
    }
  }
  std::error_code ignored;
  std::filesystem::remove_all(folder, ignored);
}

}  // namespace

int main(int argc, char** argv) {
  int subdivisions = 5;
  double size = 0.0;
  std::uint32_t seed = 20240611;
  std::string tetgen = "tetgen";
  int verbose = -1;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (i + 1 >= argc) return Usage();
    const char* value = argv[++i];
    char* end = nullptr;
    if (arg == "--subdivisions") {
      const long s = std::strtol(value, &end, 10);
      if (*end != '\0' || s < 0 || s > 8) return Usage();
      subdivisions = static_cast<int>(s);
    } else if (arg == "--size") {
      size = std::strtod(value, &end);
      if (*end != '\0' || !(size > 0.0)) return Usage();
    } else if (arg == "--seed") {
      seed = static_cast<std::uint32_t>(std::strtoul(value, &end, 10));
      if (*end != '\0') return Usage();
    } else if (arg == "--tetgen") {
      tetgen = value;
    } else if (arg == "--verbose") {
      const long v = std::strtol(value, &end, 10);
      if (*end != '\0' || v < 0 || v > 2) return Usage();
      verbose = static_cast<int>(v);
    } else {
      return Usage();
    }
  }

  try {
    kyt::bench::SphereFillInput in = kyt::bench::BuildSphereFillInput(subdivisions, size, seed);
    kyt::kernel::Kernel& k = *in.kernel;
    if (verbose >= 0) {
      k.params.verbose.Set(verbose);
      k.params.messageCallback = &PrintMessage;
    }
    Regular::StartTask(k);
    const auto start = std::chrono::steady_clock::now();
    const int code = Regular::InsertVolumeVertices(Regular::ContextOf(k));
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    const long peak = PeakBytes();
    if (code != 0) {
      std::fprintf(stderr, "regular_fill_bench: the fill returned %d\n", code);
      return 1;
    }
    const kyt::tools::VolumeMeshArrays ours = kyt::bench::InsideMesh(in);
    const double count = static_cast<double>(ours.tetrahedra.size());
    std::printf("surface_vertices=%d tetrahedra=%zu seconds=%.6g tets_per_second=%.0f bytes_per_tet=%.0f\n",
                in.surfaceVertices, ours.tetrahedra.size(), seconds, seconds > 0.0 ? count / seconds : 0.0,
                count > 0.0 ? static_cast<double>(peak) / count : 0.0);
    // The count a regular tetrahedron of side H would give, for the ratio.
    const double ideal = 4.0 / 3.0 * 3.14159265358979323846 * std::pow(512.0, 3) / (std::pow(in.size, 3) / (6 * std::sqrt(2.0)));
    std::printf("  size=%.6g ideal_tetrahedra=%.0f ratio=%.3f\n", in.size, ideal, count / ideal);
    kyt::tools::VolumeMeshValidity validity;
    kyt::tools::PrintVolumeMeshReport(ours, stdout, "  ", &validity);
    std::fflush(stdout);
    RunTetgen(in, tetgen);
    return validity.ok() ? 0 : 1;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "regular_fill_bench: %s\n", e.what());
    return 1;
  }
}
