// Surface recovery benchmark: an OFF surface imported as a host mesh, then one run of the
// cad, vertex and surface steps on one process; prints one line
//   file=F vertices=V triangles=T recovery_seconds=S run_seconds=R tetrahedra=M steiner=N peak_mb=P status=C
// (recovery_seconds from "Running algorithm Surface-Insertion ..." to the next algorithm,
// or from "Running algorithm Surface-Insertion-ENR ..." with --resilient-enr,
// run_seconds the whole CreateMesh, tetrahedra and steiner the live counts after the run,
// peak_mb the peak resident memory of the process). "NumericalResolution" is 1e-6 of the
// box diagonal, the volume sizes 1/1000 and 1/10 of it.
//
//   surface_recovery_bench [FILE.off] [--enforce-resolution] [--resilient-enr] [--tetgen PATH]
//       (default file: data/meshes/cgal/fandisk.off)
//
// --enforce-resolution runs the recovery with EnforceNumericalResolution on (its
// resolution twins). --resilient-enr runs the resilient recovery "Surface-Insertion-ENR"
// (ResilientInsertionNewENR on) in place of the plain one. --tetgen PATH also meshes the same surface with `PATH -pYQ` (the
// constrained Delaunay mesh with the boundary kept: the peer of the cad, vertex and
// surface steps), in a temporary folder, and prints
//   tetgen_seconds=S
//   ratio: ours / tetgen seconds = R
// with "tetgen: not run (<reason>)" instead when it cannot. A measurement, not a test.
//
// Exit codes: 0 the run succeeded, 1 it failed, 2 the file could not be read.
#include <sys/resource.h>

#include <stdlib.h>
#include <array>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <cstdio>
#include <fstream>
#include <memory>
#include <mutex>
#include <sstream>
#include <string>
#include <vector>

#include "QORIMshKYTCore.h"
#include "bench/tetgen_run.hpp"
#include "bench/bench_mesher.hpp"
#include "api/helper_block.hpp"
#include "foundation/mesh/mesh_constants.hpp"
#include "foundation/storage/mesh_storage.hpp"
#include "host/mesh/mesh.h"

namespace {

using Clock = std::chrono::steady_clock;

struct Timeline {
  std::mutex mutex;
  Clock::time_point recoveryStart{};
  Clock::time_point recoveryEnd{};
  bool inRecovery = false;
  std::string recoveryLine = "Running algorithm Surface-Insertion ...";

  static QORMshStatus Receive(const QORMshMessage* message, void* user) {
    auto* self = static_cast<Timeline*>(user);
    const std::string text = message->GetDescription();
    if (text.find("Running algorithm ") == std::string::npos) return 0;
    const std::lock_guard<std::mutex> lock(self->mutex);
    const bool recovery = text.find(self->recoveryLine) != std::string::npos;
    if (recovery) {
      self->recoveryStart = Clock::now();
      self->inRecovery = true;
    } else if (self->inRecovery) {
      self->recoveryEnd = Clock::now();
      self->inRecovery = false;
    }
    return 0;
  }
};

// The vertices and triangles of an OFF file into a host mesh (the triangles, 0-based, into
// `faces` too); false when it cannot be read.
bool ReadOff(const std::string& path, QORMshMesh& mesh, int& vertices, int& triangles, double& diagonal,
             std::vector<std::array<int, 3>>& faces) {
  std::ifstream in(path);
  std::string word;
  if (!(in >> word) || (word != "OFF" && word != "NOFF")) return false;
  long n = 0, f = 0, e = 0;
  if (!(in >> n >> f >> e) || n < 1 || f < 1) return false;
  double lo[3] = {1e300, 1e300, 1e300}, hi[3] = {-1e300, -1e300, -1e300};
  for (long v = 0; v < n; ++v) {
    double p[3];
    if (!(in >> p[0] >> p[1] >> p[2])) return false;
    std::string rest;
    std::getline(in, rest);
    for (int i = 0; i < 3; ++i) lo[i] = std::min(lo[i], p[i]), hi[i] = std::max(hi[i], p[i]);
    mesh.AddVertex(QORMshVertexIndex(static_cast<int>(v) + 1), p[0], p[1], p[2]);
  }
  for (long t = 0; t < f; ++t) {
    int k = 0, a = 0, b = 0, c = 0;
    if (!(in >> k >> a >> b >> c) || k != 3) return false;
    std::string rest;
    std::getline(in, rest);
    mesh.AddElement(QORMshElementIndex(static_cast<int>(t) + 1), 3, 0, {a + 1, b + 1, c + 1});
    faces.push_back({a, b, c});
  }
  vertices = static_cast<int>(n);
  triangles = static_cast<int>(f);
  diagonal = std::sqrt((hi[0] - lo[0]) * (hi[0] - lo[0]) + (hi[1] - lo[1]) * (hi[1] - lo[1]) +
                       (hi[2] - lo[2]) * (hi[2] - lo[2]));
  return true;
}

// TetGen's wall time on a copy of the OFF file in a temporary folder; < 0 when it did not
// run (the reason printed).
double TetgenSeconds(const std::string& program, const std::string& path,
                     const std::vector<std::array<int, 3>>& faces) {
  char folder[] = "/tmp/surface_recovery_bench_XXXXXX";
  if (mkdtemp(folder) == nullptr) {
    std::printf("tetgen: not run (no temporary folder)\n");
    return -1.0;
  }
  const std::string copy = std::string(folder) + "/surface.off";
  {
    std::ifstream in(path, std::ios::binary);
    std::ofstream out(copy, std::ios::binary);
    out << in.rdbuf();
    if (!out) {
      std::printf("tetgen: not run (cannot write %s)\n", copy.c_str());
      return -1.0;
    }
  }
  const Clock::time_point start = Clock::now();
  const kyt::bench::TetgenRun run = kyt::bench::RunTetgen(program, "pYQ", copy, faces);
  const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
  std::error_code ignored;
  std::filesystem::remove_all(folder, ignored);
  if (!run.ran) {
    std::printf("tetgen: not run (%s)\n", run.reason.c_str());
    return -1.0;
  }
  return seconds;
}

}  // namespace

int main(int argc, char** argv) {
  std::string path = "data/meshes/cgal/fandisk.off";
  std::string tetgen;
  bool enforceResolution = false;
  bool resilientEnr = false;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--enforce-resolution") {
      enforceResolution = true;
    } else if (arg == "--resilient-enr") {
      resilientEnr = true;
    } else if (arg == "--tetgen" && i + 1 < argc) {
      tetgen = argv[++i];
    } else if (!arg.empty() && arg[0] != '-') {
      path = arg;
    } else {
      std::fprintf(stderr, "usage: surface_recovery_bench [FILE.off] [--enforce-resolution] [--resilient-enr] "
                           "[--tetgen PATH]\n");
      return 2;
    }
  }
  auto input = std::make_unique<QORMshMesh>();
  int vertices = 0, triangles = 0;
  double diagonal = 0.0;
  std::vector<std::array<int, 3>> faces;
  if (!ReadOff(path, *input, vertices, triangles, diagonal, faces)) {
    std::fprintf(stderr, "surface_recovery_bench: cannot read %s\n", path.c_str());
    return 2;
  }
  Timeline timeline;
  if (resilientEnr) timeline.recoveryLine = "Running algorithm Surface-Insertion-ENR ...";
  QORIMshKYTCore<0> mesher;
  mesher.SetMessageCallback(&Timeline::Receive, &timeline);
  if (mesher.Init() != 0) return 1;
  kyt::kernel::Bridge& k = kyt::bench::QuietMaster(mesher);
  QORIMshKYTCore<0>::helper& helper = *kyt::api::MesherAccess::OwnHelper(mesher);
  if (QORIMshKYTCore<0>::helper::ImportMeshWork(k, input.get()) != 1) return 1;
  k.params.numericalResolution.Set(diagonal * 1e-6);
  k.params.volumeMinSize.Set(diagonal / 1000);
  k.params.volumeMaxSize.Set(diagonal / 10);
  if (enforceResolution) k.params.enforceNumericalResolution.Set(true);
  if (resilientEnr) k.params.resilientInsertionNewENR.Set(true);

  const Clock::time_point start = Clock::now();
  const QORMshStatus status = helper.CreateMesh([&] {
    helper.DispatchCADAlgorithms();
    helper.DispatchVertexAlgorithms();
    helper.DispatchSurfaceAlgorithms();
  });
  const Clock::time_point end = Clock::now();
  const kyt::kernel::MeshStore& m = k.mesh;
  const int tetrahedra = m.tetraCount - m.deletedTetraCount;
  const int steiner = kyt::kernel::KernelMesh::CountVerticesOfKind(k, kyt::kernel::kKindFreePoint);
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  Clock::time_point recoveryEnd;
  {
    const std::lock_guard<std::mutex> lock(timeline.mutex);
    recoveryEnd = timeline.inRecovery || timeline.recoveryEnd == Clock::time_point{} ? end : timeline.recoveryEnd;
  }
  const double recovery = std::chrono::duration<double>(recoveryEnd - timeline.recoveryStart).count();
  const double run = std::chrono::duration<double>(end - start).count();
  std::printf("file=%s vertices=%d triangles=%d recovery_seconds=%.3f run_seconds=%.3f tetrahedra=%d steiner=%d "
              "peak_mb=%.1f status=%d\n",
              path.c_str(), vertices, triangles, recovery, run, tetrahedra, steiner, usage.ru_maxrss / 1024.0,
              static_cast<int>(status));
  mesher.Reset();
  if (!tetgen.empty()) {
    const double theirs = TetgenSeconds(tetgen, path, faces);
    if (theirs >= 0.0) {
      std::printf("tetgen_seconds=%.3f\n", theirs);
      std::printf("ratio: ours / tetgen seconds = %.3f\n", theirs > 0.0 ? run / theirs : 0.0);
    }
  }
  return status == 0 ? 0 : 1;
}
