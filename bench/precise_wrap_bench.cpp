// Precise wrap benchmark: an OFF surface through the cad, vertex and surface steps on one
// process (no wrap size set), the master kernel classified for an external wrap (mode 0)
// as its mode run starts it (the box-touching tetrahedra and the outside DomainDefinitely)
// and by the voxel classification with hole and gap sizes 0, then the precise wrap alone,
// timed. Prints one line
//   file=F tetrahedra=T objective_before=A objective_after=B seconds=S peak_mb=P status=C
// (T the live tetrahedra before the wrap, A the objective at the optimizer's start, B the
// saved objective it ended with, S the precise wrap alone, P the peak resident memory of
// the process, C the wrap's code). "NumericalResolution" is 1e-6 of the box diagonal, the
// volume sizes 1/1000 and 1/10 of it. No peer meshes a wrap: a measurement, not a test.
//
//   precise_wrap_bench [FILE.off] [--effort E]   (default data/meshes/cgal/fandisk.off, E 1)
//
// Exit codes: 0 the wrap returned 0 and the mesh is valid, 1 otherwise, 2 bad arguments
// or a file that cannot be read.
#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "QORIMshKYTCore.h"
#include "bench/bench_mesher.hpp"
#include "api/helper_block.hpp"
#include "foundation/geometry/orientation.hpp"
#include "foundation/mesh/mesh_access.hpp"
#include "foundation/storage/mesh_storage.hpp"
#include "bench/bench_surfaces.hpp"
#include "host/gamma/off_mesh.h"
#include "host/mesh/mesh.h"
#include "surface/wrapping/class_operations.hpp"
#include "surface/wrapping/model/wrap_context.hpp"
#include "surface/wrapping/precise/precise_wrap_seam.hpp"
#include "surface/wrapping/precise/surface_wrapper_optimizer.hpp"
#include "surface/wrapping/surface_wrapper_context.hpp"
#include "surface/wrapping/voxel_classification.hpp"

namespace {

using Clock = std::chrono::steady_clock;
namespace kk = kyt::kernel;

// Live tetrahedra positive, neighbours naming each other, every live vertex in a
// tetrahedron: what the wrap's mesh moves must keep.
bool MeshIsValid(const kk::Kernel& k) {
  const kk::MeshStore& m = k.mesh;
  std::vector<char> used(static_cast<std::size_t>(m.vertexCount) + 1, 0);
  for (int t = 1; t <= m.tetraCount; ++t) {
    if (!kk::IsLiveTetra(m, t)) continue;
    const int* tv = kk::TetraVertices(m, t);
    if (kk::OrientedVolume(kk::VertexPoint(m, tv[0]), kk::VertexPoint(m, tv[1]), kk::VertexPoint(m, tv[2]),
                           kk::VertexPoint(m, tv[3])) <= 0.0) {
      return false;
    }
    for (int j = 0; j < 4; ++j) used[static_cast<std::size_t>(tv[j])] = 1;
    if (m.tetraNeighbours == nullptr) continue;
    for (int f = 0; f < 4; ++f) {
      const int n = kk::TetraNeighbours(m, t)[f];
      if (n == 0) continue;
      const int* nn = kk::TetraNeighbours(m, n);
      if (!kk::IsLiveTetra(m, n) || std::find(nn, nn + 4, t) == nn + 4) return false;
    }
  }
  for (int v = 1; v <= m.vertexCount; ++v) {
    if (!kk::IsVertexDeleted(m, v) && used[static_cast<std::size_t>(v)] == 0 && kk::VertexKind(m, v) != 0) {
      return false;
    }
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  std::string path = "data/meshes/cgal/fandisk.off";
  double effort = 1.0;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--effort" && i + 1 < argc) {
      char* end = nullptr;
      effort = std::strtod(argv[++i], &end);
      if (end == argv[i] || *end != '\0' || !std::isfinite(effort)) {
        std::fprintf(stderr, "precise_wrap_bench: --effort needs a number\n");
        return 2;
      }
    } else if (!arg.empty() && arg[0] != '-') {
      path = arg;
    } else {
      std::fprintf(stderr, "usage: precise_wrap_bench [FILE.off] [--effort E]\n");
      return 2;
    }
  }
  auto input = std::make_unique<QORMshMesh>();
  double diagonal = 0.0;
  if (!kyt::bench::ReadOffSurface(path, *input, diagonal)) {
    std::fprintf(stderr, "precise_wrap_bench: cannot read %s\n", path.c_str());
    return 2;
  }
  QORIMshKYTCore<0> mesher;
  if (mesher.Init() != 0) return 1;
  kk::Bridge& k = kyt::bench::QuietMaster(mesher);
  QORIMshKYTCore<0>::helper& helper = *kyt::api::MesherAccess::OwnHelper(mesher);
  if (QORIMshKYTCore<0>::helper::ImportMeshWork(k, input.get()) != 1) return 1;
  k.params.numericalResolution.Set(diagonal * 1e-6);
  k.params.volumeMinSize.Set(diagonal / 1000);
  k.params.volumeMaxSize.Set(diagonal / 10);
  const QORMshStatus meshed = helper.CreateMesh([&] {
    helper.DispatchCADAlgorithms();
    helper.DispatchVertexAlgorithms();
    helper.DispatchSurfaceAlgorithms();
  });
  if (meshed != 0) {
    std::fprintf(stderr, "precise_wrap_bench: the surface steps failed (%d)\n", static_cast<int>(meshed));
    return 1;
  }
  const int tetrahedra = k.mesh.tetraCount - k.mesh.deletedTetraCount;
  double before = 0.0, after = 0.0;
  int status = 0;
  double seconds = 0.0;
  try {
    kk::NewWrap::WrapContext context(k, kk::NewWrapMode::External, 0, false, {});
    if (kk::NewWrap::InitTetraClasses(context) != 0 || kk::NewWrap::MarkDomainSeeds(context) != 0) return 1;
    context.holeSize = 0.0;
    context.gapSize = 0.0;
    context.optimizationEffort = effort;
    if (kk::NewWrap::ClassifyWithVoxelShrinkWrap(context) != 0) {
      std::fprintf(stderr, "precise_wrap_bench: the voxel classification failed\n");
      return 1;
    }
    kk::PreciseWrapSeam seam;
    seam.stepStarted = [&](int step, int, int, double objective) {
      if (step == 1) before = objective;
    };
    seam.optimized = [&](const kk::SurfaceWrapperCore& wrap, int) { after = wrap.objective; };
    const Clock::time_point start = Clock::now();
    status = kk::NewWrap::PerformPreciseWrap(context, &seam);
    seconds = std::chrono::duration<double>(Clock::now() - start).count();
  } catch (const std::bad_alloc&) {
    std::fprintf(stderr, "precise_wrap_bench: out of memory\n");
    status = -5;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "precise_wrap_bench: %s\n", e.what());
    status = -1;
  }
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  const bool valid = MeshIsValid(k);
  std::printf("file=%s tetrahedra=%d objective_before=%g objective_after=%g seconds=%.3f peak_mb=%.1f status=%d\n",
              path.c_str(), tetrahedra, before, after, seconds, usage.ru_maxrss / 1024.0, status);
  if (!valid) std::fprintf(stderr, "precise_wrap_bench: the mesh is not valid after the wrap\n");
  mesher.Reset();
  return status == 0 && valid ? 0 : 1;
}
