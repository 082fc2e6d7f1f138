// Wrap benchmark: an OFF surface through the cad, vertex and surface steps on one process,
// once without a wrap size and once with the wrap, on fresh meshers. Prints one line
//   file=F tetrahedra=T wrap_seconds=W run_seconds=R wrap_triangles=N peak_mb=P status=C
// (T the live tetrahedra after the wrapped run, R the wrapped run, W the wrapped run minus
// the plain one, N the sum of the " Surface wrapper created " counts the wrap logged, P the
// peak resident memory of the process, C the wrapped run's status). "NumericalResolution"
// is 1e-6 of the box diagonal, the volume sizes 1/1000 and 1/10 of it. No peer wraps a
// surface: a measurement, not a test.
//
//   wrap_bench [FILE.off] [--engine new|older] [--external-gap G] [--hole-size H] [--version V]
//   (default data/meshes/cgal/fandisk.off, the new engine, G 1 % of the box diagonal, H 0,
//   V 6; "older" runs "Surface-Wrapping", the older engine, in place of "Surface-NewWrapping")
//
// Exit codes: 0 both runs succeeded, 1 otherwise, 2 bad arguments or a file that cannot
// be read.
#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "QORIMshKYTCore.h"
#include "bench/bench_mesher.hpp"
#include "api/helper_block.hpp"
#include "foundation/mesh/mesh_access.hpp"
#include "foundation/storage/mesh_storage.hpp"
#include "bench/bench_surfaces.hpp"
#include "host/gamma/off_mesh.h"
#include "host/mesh/mesh.h"

namespace {

using Clock = std::chrono::steady_clock;
namespace kk = kyt::kernel;

struct Options {
  std::string path = "data/meshes/cgal/fandisk.off";
  double externalGap = -1.0;  // negative: 1 % of the diagonal
  double holeSize = 0.0;
  int version = 6;
  bool newEngine = true;
};

bool ReadNumber(const char* text, double& value) {
  char* end = nullptr;
  value = std::strtod(text, &end);
  return end != text && *end == '\0' && std::isfinite(value);
}

// The wrap's created-triangle counts, read off the messages.
struct WrapCounter {
  std::mutex mutex;
  long triangles = 0;

  static QORMshStatus Receive(const QORMshMessage* message, void* user) {
    static const std::string kCreated = " Surface wrapper created ";
    auto* self = static_cast<WrapCounter*>(user);
    const std::string text = message->GetDescription();
    const std::size_t at = text.find(kCreated);
    if (at != std::string::npos) {
      std::lock_guard<std::mutex> lock(self->mutex);
      self->triangles += std::strtol(text.c_str() + at + kCreated.size(), nullptr, 10);
    }
    return 0;
  }
};

struct RunResult {
  QORMshStatus status = 1;
  double seconds = 0.0;
  int tetrahedra = 0;
  long wrapTriangles = 0;
};

// One run of the three steps on a fresh mesher; `wrap` sets the wrap sizes.
RunResult RunSteps(const Options& options, bool wrap) {
  RunResult out;
  auto input = std::make_unique<QORMshMesh>();
  double diagonal = 0.0;
  if (!kyt::bench::ReadOffSurface(options.path, *input, diagonal)) return out;
  QORIMshKYTCore<0> mesher;
  if (mesher.Init() != 0) return out;
  WrapCounter counter;
  mesher.SetMessageCallback(&WrapCounter::Receive, &counter);
  kk::Bridge& k = kyt::bench::QuietMaster(mesher);
  k.params.version.Set(options.version);
  QORIMshKYTCore<0>::helper& helper = *kyt::api::MesherAccess::OwnHelper(mesher);
  if (QORIMshKYTCore<0>::helper::ImportMeshWork(k, input.get()) != 1) return out;
  k.params.numericalResolution.Set(diagonal * 1e-6);
  k.params.volumeMinSize.Set(diagonal / 1000);
  k.params.volumeMaxSize.Set(diagonal / 10);
  if (wrap) {
    k.params.newWrap.Set(options.newEngine);
    k.params.externalGapSize.Set(options.externalGap >= 0 ? options.externalGap : 0.01 * diagonal);
    k.params.holeSize.Set(options.holeSize);
    k.params.internalGapSize.Set(0.0);
  }
  const Clock::time_point start = Clock::now();
  out.status = helper.CreateMesh([&] {
    helper.DispatchCADAlgorithms();
    helper.DispatchVertexAlgorithms();
    helper.DispatchSurfaceAlgorithms();
  });
  out.seconds = std::chrono::duration<double>(Clock::now() - start).count();
  out.tetrahedra = k.mesh.tetraCount - k.mesh.deletedTetraCount;
  {
    std::lock_guard<std::mutex> lock(counter.mutex);
    out.wrapTriangles = counter.triangles;
  }
  mesher.Reset();
  return out;
}

}  // namespace

int main(int argc, char** argv) {
  Options options;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    const bool hasValue = i + 1 < argc;
    if (arg == "--engine" && hasValue) {
      const std::string engine = argv[++i];
      if (engine != "new" && engine != "older") {
        std::fprintf(stderr, "wrap_bench: --engine takes new or older\n");
        return 2;
      }
      options.newEngine = engine == "new";
    } else if (arg == "--external-gap" && hasValue) {
      if (!ReadNumber(argv[++i], options.externalGap) || options.externalGap < 0) {
        std::fprintf(stderr, "wrap_bench: --external-gap needs a length of at least 0\n");
        return 2;
      }
    } else if (arg == "--hole-size" && hasValue) {
      if (!ReadNumber(argv[++i], options.holeSize) || options.holeSize < 0) {
        std::fprintf(stderr, "wrap_bench: --hole-size needs a length of at least 0\n");
        return 2;
      }
    } else if (arg == "--version" && hasValue) {
      double v = 0;
      if (!ReadNumber(argv[++i], v) || v != std::floor(v) || v < 1 || v > 100) {
        std::fprintf(stderr, "wrap_bench: --version needs a kernel version\n");
        return 2;
      }
      options.version = static_cast<int>(v);
    } else if (!arg.empty() && arg[0] != '-') {
      options.path = arg;
    } else {
      std::fprintf(stderr,
                   "usage: wrap_bench [FILE.off] [--engine new|older] [--external-gap G] [--hole-size H] [--version V]\n");
      return 2;
    }
  }
  {
    QORMshMesh probe;
    double diagonal = 0.0;
    if (!kyt::bench::ReadOffSurface(options.path, probe, diagonal)) {
      std::fprintf(stderr, "wrap_bench: cannot read %s\n", options.path.c_str());
      return 2;
    }
  }
  RunResult plain, wrapped;
  try {
    plain = RunSteps(options, false);
    wrapped = RunSteps(options, true);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "wrap_bench: %s\n", e.what());
    return 1;
  }
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  std::printf("file=%s tetrahedra=%d wrap_seconds=%.3f run_seconds=%.3f wrap_triangles=%ld peak_mb=%.1f status=%d\n",
              options.path.c_str(), wrapped.tetrahedra, wrapped.seconds - plain.seconds, wrapped.seconds,
              wrapped.wrapTriangles, usage.ru_maxrss / 1024.0, static_cast<int>(wrapped.status));
  if (plain.status != 0) std::fprintf(stderr, "wrap_bench: the run without the wrap failed (%d)\n", plain.status);
  return plain.status == 0 && wrapped.status == 0 ? 0 : 1;
}
