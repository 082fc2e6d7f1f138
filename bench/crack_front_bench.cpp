// Crack-front morphing benchmark: the surface of a box of 40 x 40 x 20 cells of h with an
// open internal crack (a rectangle of lattice squares in the mid-plane that reaches the
// face x = h, its front given as edge elements) gets a morphing target 2 h outward in the
// crack plane on every front vertex (the ends sliding along the face x = h) and one size
// constraint, and is meshed by one CreateMesh with the volume filling and optimisation
// off: the road to the recovered mesh, then the volume plan ("Volume-ConsolidateSizes"
// and the morphing). A mesher takes one CreateMesh (a second one finds its algorithms
// registered already), so the step is timed from its "Running algorithm" line to the end
// of the run. Prints
//   front_vertices=N failed=F morph_seconds=S peak_mb=M
// (F from the step's "Failed to morph " line). No peer morphs a crack front; with --tetgen
// PATH the same body with the crack already at its targets is meshed from scratch by
// TetGen (`-pq1.414a<V>`, V the volume of the regular tetrahedron of side h; wall-clock
// time), the alternative of a user without morphing:
//   tetgen_seconds=T ratio=R        (R = S / T)
// --out F.meshb writes the morphed kernel mesh. The run's warnings and errors go to stderr.
//
//   crack_front_bench [--tetgen PATH] [--out F.meshb]
//
// Exit codes: 0 the runs succeeded, 1 one failed, 2 bad arguments.
#include <sys/resource.h>

#include <array>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "QORIMshKYTCore.h"
#include "bench/bench_mesher.hpp"
#include "api/helper_block.hpp"
#include "bench/tetgen_run.hpp"
#include "foundation/debug/debug_file_ops.hpp"
#include "host/mesh/mesh.h"

namespace {

using Clock = std::chrono::steady_clock;
using P3 = std::array<double, 3>;

constexpr int kNx = 40, kNy = 40, kNz = 20;
constexpr double kH = 1.0;
// The crack [1, 12] x [14, 26] of lattice units in the plane z = kNz / 2, open at x = 1.
constexpr int kX1 = 12, kY0 = 14, kY1 = 26;
constexpr int kGrowth = 2;  // lattice units the front moves outward

// The box surface [1, n - 1] on each axis in lattice squares (two triangles each, turning
// outward), with the crack [1, x1] x [y0, y1] inside it; its front runs from (1, y0) round
// to (1, y1).
struct CrackedBox {
  std::vector<P3> points;
  std::vector<std::array<int, 3>> triangles;  // 0-based, the crack's with tag 2
  std::vector<int> crackTriangles;            // indices into `triangles`
  std::vector<int> front;                     // 0-based point indices, in order
  std::vector<int> index;

  int Point(int i, int j, int l) {
    int& slot = index[static_cast<std::size_t>(i + (kNx + 1) * (j + (kNy + 1) * l))];
    if (slot == 0) {
      points.push_back({i * kH, j * kH, l * kH});
      slot = static_cast<int>(points.size());
    }
    return slot - 1;
  }
  void Square(std::array<int, 3> p, std::array<int, 3> du, std::array<int, 3> dv, bool crack) {
    const int a = Point(p[0], p[1], p[2]);
    const int b = Point(p[0] + du[0], p[1] + du[1], p[2] + du[2]);
    const int c = Point(p[0] + du[0] + dv[0], p[1] + du[1] + dv[1], p[2] + du[2] + dv[2]);
    const int d = Point(p[0] + dv[0], p[1] + dv[1], p[2] + dv[2]);
    for (const std::array<int, 3>& t : {std::array<int, 3>{a, b, c}, {a, c, d}}) {
      if (crack) crackTriangles.push_back(static_cast<int>(triangles.size()));
      triangles.push_back(t);
    }
  }
};

CrackedBox BuildCrackedBox(int x1, int y0, int y1) {
  CrackedBox b;
  b.index.assign(static_cast<std::size_t>((kNx + 1) * (kNy + 1) * (kNz + 1)), 0);
  const int hx = kNx - 1, hy = kNy - 1, hz = kNz - 1, zc = kNz / 2;
  for (int i = 1; i < hx; ++i) {
    for (int j = 1; j < hy; ++j) {
      b.Square({i, j, 1}, {0, 1, 0}, {1, 0, 0}, false);
      b.Square({i, j, hz}, {1, 0, 0}, {0, 1, 0}, false);
    }
    for (int l = 1; l < hz; ++l) {
      b.Square({i, 1, l}, {1, 0, 0}, {0, 0, 1}, false);
      b.Square({i, hy, l}, {0, 0, 1}, {1, 0, 0}, false);
    }
  }
  for (int j = 1; j < hy; ++j) {
    for (int l = 1; l < hz; ++l) {
      b.Square({1, j, l}, {0, 0, 1}, {0, 1, 0}, false);
      b.Square({hx, j, l}, {0, 1, 0}, {0, 0, 1}, false);
    }
  }
  for (int i = 1; i < x1; ++i) {
    for (int j = y0; j < y1; ++j) b.Square({i, j, zc}, {1, 0, 0}, {0, 1, 0}, true);
  }
  for (int i = 1; i <= x1; ++i) b.front.push_back(b.Point(i, y0, zc));
  for (int j = y0 + 1; j <= y1; ++j) b.front.push_back(b.Point(x1, j, zc));
  for (int i = x1 - 1; i >= 1; --i) b.front.push_back(b.Point(i, y1, zc));
  return b;
}

std::unique_ptr<QORMshMesh> HostMesh(const CrackedBox& b) {
  auto mesh = std::make_unique<QORMshMesh>();
  for (std::size_t v = 0; v < b.points.size(); ++v) {
    mesh->AddVertex(QORMshVertexIndex(static_cast<int>(v) + 1), b.points[v][0], b.points[v][1], b.points[v][2]);
  }
  std::vector<char> crack(b.triangles.size(), 0);
  for (const int t : b.crackTriangles) crack[static_cast<std::size_t>(t)] = 1;
  int element = 0;
  for (std::size_t t = 0; t < b.triangles.size(); ++t) {
    const auto& tri = b.triangles[t];
    mesh->AddElement(QORMshElementIndex(++element), 3, crack[t] ? 2 : 1, {tri[0] + 1, tri[1] + 1, tri[2] + 1});
  }
  for (std::size_t e = 0; e + 1 < b.front.size(); ++e) {
    mesh->AddElement(QORMshElementIndex(++element), 1, 3, {b.front[e] + 1, b.front[e + 1] + 1});
  }
  return mesh;
}

// The step's start and its "Failed to morph N vertices" count, from the messages.
struct StepLog {
  std::mutex mutex;
  int failed = 0;
  Clock::time_point start{};
  static QORMshStatus Receive(const QORMshMessage* message, void* user) {
    auto* self = static_cast<StepLog*>(user);
    const std::string text = message->GetDescription();
    const std::lock_guard<std::mutex> lock(self->mutex);
    if (message->GetSeverity() != 0) std::fprintf(stderr, "%s\n", text.c_str());
    if (text.find("Running algorithm Volume-CrackFrontMorphing ...") != std::string::npos) self->start = Clock::now();
    const std::size_t at = text.find("Failed to morph ");
    if (at != std::string::npos && text.find(" vertices") != std::string::npos) {
      self->failed += std::atoi(text.c_str() + at + 16);
    }
    return 0;
  }
};

double PeakMegabytes() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return static_cast<double>(usage.ru_maxrss) / 1024.0;
}

// TetGen on the box with the crack at its targets: its wall-clock seconds (the program
// run, its output read back), or -1.
double RunTetgen(const std::string& program) {
  char folder[] = "/tmp/crack_front_bench_XXXXXX";
  if (mkdtemp(folder) == nullptr) {
    std::printf("tetgen: not run (no temporary folder: %s)\n", std::strerror(errno));
    return -1.0;
  }
  const CrackedBox grown = BuildCrackedBox(kX1 + kGrowth, kY0 - kGrowth, kY1 + kGrowth);
  const std::string off = std::string(folder) + "/cracked_box.off";
  double seconds = -1.0;
  std::FILE* f = std::fopen(off.c_str(), "w");
  if (f == nullptr) {
    std::printf("tetgen: not run (cannot write %s)\n", off.c_str());
  } else {
    std::fprintf(f, "OFF\n%zu %zu 0\n", grown.points.size(), grown.triangles.size());
    for (const auto& p : grown.points) std::fprintf(f, "%.17g %.17g %.17g\n", p[0], p[1], p[2]);
    for (const auto& t : grown.triangles) std::fprintf(f, "3 %d %d %d\n", t[0], t[1], t[2]);
    std::fclose(f);
    char switches[64];
    std::snprintf(switches, sizeof switches, "pq1.414a%.17g", std::pow(kH, 3) / (6 * std::sqrt(2.0)));
    const Clock::time_point start = Clock::now();
    const kyt::bench::TetgenRun run = kyt::bench::RunTetgen(program, switches, off, grown.triangles);
    if (!run.ran) {
      std::printf("tetgen: not run (%s)\n", run.reason.c_str());
    } else {
      seconds = std::chrono::duration<double>(Clock::now() - start).count();
    }
  }
  std::error_code ignored;
  std::filesystem::remove_all(folder, ignored);
  return seconds;
}

int Usage() {
  std::fprintf(stderr, "usage: crack_front_bench [--tetgen PATH] [--out F.meshb]\n");
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  std::string tetgen, out;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (i + 1 >= argc) return Usage();
    if (arg == "--tetgen") {
      tetgen = argv[++i];
    } else if (arg == "--out") {
      out = argv[++i];
    } else {
      return Usage();
    }
  }
  const CrackedBox box = BuildCrackedBox(kX1, kY0, kY1);
  double morphSeconds = 0.0;
  std::unique_ptr<QORMshMesh> input = HostMesh(box);
  StepLog log;
  QORIMshKYTCore<0> mesher;
  mesher.SetMessageCallback(&StepLog::Receive, &log);
  if (mesher.Init() != 0) return 1;
  kyt::kernel::Bridge& k = kyt::bench::QuietMaster(mesher);
  QORIMshKYTCore<0>::helper& helper = *kyt::api::MesherAccess::OwnHelper(mesher);
  if (QORIMshKYTCore<0>::helper::ImportMeshWork(k, input.get()) != 1) return 1;
  const double diagonal = std::sqrt(double(kNx * kNx + kNy * kNy + kNz * kNz)) * kH;
  k.params.numericalResolution.Set(diagonal * 1e-6);
  k.params.volumeMinSize.Set(diagonal / 1000);
  k.params.volumeMaxSize.Set(diagonal / 20);
  helper.DebugDisableRegular(true);
  helper.DebugDisableOptimization(true);
  // The targets 2 h outward (the ends along the face x = h) and the size h / 2 within 5 h.
  const int zc = kNz / 2;
  for (const int v : box.front) {
    const P3& x = box.points[static_cast<std::size_t>(v)];
    P3 t = x;
    if (x[0] >= kX1 * kH - 1e-9) t[0] += kGrowth * kH;
    if (x[1] <= kY0 * kH + 1e-9) t[1] -= kGrowth * kH;
    if (x[1] >= kY1 * kH - 1e-9) t[1] += kGrowth * kH;
    t[2] = zc * kH;
    QORIMshKYTCore<0>::Point target = {t[0], t[1], t[2]};
    if (mesher.AddVertexMorphingConstraint(input.get(), QORMshVertexIndex(v + 1), target) != 0) return 1;
  }
  if (mesher.AddVertexSizeConstraint(input.get(), QORMshVertexIndex(box.front[0] + 1), kH / 2, 5 * kH, false) != 0) {
    return 1;
  }
  const QORMshStatus status = helper.CreateMesh([&] {
    helper.DispatchCADAlgorithms();
    helper.DispatchVertexAlgorithms();
    helper.DispatchSurfaceAlgorithms();
    helper.DispatchVolumeAlgorithms();
  });
  const Clock::time_point end = Clock::now();
  {
    const std::lock_guard<std::mutex> lock(log.mutex);
    const double seconds = log.start == Clock::time_point{} ? 0.0 : std::chrono::duration<double>(end - log.start).count();
    std::printf("front_vertices=%zu failed=%d morph_seconds=%.3f peak_mb=%.1f status=0x%x\n", box.front.size(),
                log.failed, seconds, PeakMegabytes(), static_cast<unsigned>(status));
    morphSeconds = seconds;
  }
  if (status != 0) return 1;
  if (!out.empty()) kyt::kernel::KernelMesh::WriteMeshFile(k, out.c_str(), false, true, 1, true, true, 1);
  if (!tetgen.empty()) {
    const double tetgenSeconds = RunTetgen(tetgen);
    if (tetgenSeconds > 0.0) {
      std::printf("tetgen_seconds=%.3f ratio=%.3f\n", tetgenSeconds, morphSeconds / tetgenSeconds);
    }
  }
  mesher.Reset();
  return 0;
}
