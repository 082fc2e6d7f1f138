// The frame-field hexahedral core on a cube of side 2 whose six faces are n x n grids of
// quadrangles (made here, imported as a host mesh whose quadrangles become surface
// complexes): the CAD, vertex and surface dispatches, then "Volume-HexCoreV2" alone in
// the volume decorator, on one process. It prints
//   iterations=… hexahedra=… proposals=… seconds=…
// (the insertion's iterations, the live inserted hex complexes after the step, the
// proposals recorded over all iterations, and the step's CreateMesh seconds). No peer
// builds a frame-field hexahedral core, so it prints no ratio. The step writes its files
// into the current directory.
//
//   hex_core_bench [--cells N]      (N quadrangles along each edge, default 8)
//
// Exit codes: 0 done, 1 a run failed or the insertion did not end within 1000
// iterations, 2 usage.
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <map>
#include <memory>
#include <string>
#include <tuple>

#include "QORIMshKYTCore.h"
#include "api/helper_block.hpp"
#include "engine/algorithms/volume_hex_core_v2.hpp"
#include "engine/step_decorator.hpp"
#include "foundation/complexes/complex_ops.hpp"
#include "host/mesh/mesh.h"
#include "host/mesh/message.h"

namespace {

using Core = QORIMshKYTCore<0>;
using Sched = Core::HelperBlock::Sched;
using HexCore = kyt::volume::Decorator<kyt::volume::HexCoreV2<Sched>, Sched>;

constexpr int kIterationLimit = 1000;
long iterations = 0;
long proposals = 0;

QORMshStatus Listen(const QORMshMessage* message, void*) {
  const std::string d = message->GetDescription();
  const std::size_t at = d.find(" : Iteration ");
  if (at != std::string::npos && d.find("number") == std::string::npos) {
    ++iterations;
    const std::size_t p = d.find("- prop comp: ");
    if (p != std::string::npos) proposals += std::atol(d.c_str() + p + 13);
    if (iterations > kIterationLimit) {
      std::printf("iterations=%ld hexahedra=0 proposals=%ld seconds=0\n", iterations, proposals);
      std::fprintf(stderr, "hex_core_bench: the insertion did not end within %d iterations\n", kIterationLimit);
      std::fflush(stdout);
      std::_Exit(1);
    }
  }
  return 0;
}

// The cube [-1, 1]^3 with n x n outward quadrangles per face.
std::unique_ptr<QORMshMesh> QuadCube(int n) {
  auto mesh = std::make_unique<QORMshMesh>();
  std::map<std::tuple<int, int, int>, int> ids;
  const auto vertex = [&](int i, int j, int k) {
    const auto key = std::make_tuple(i, j, k);
    const auto found = ids.find(key);
    if (found != ids.end()) return found->second;
    const int id = static_cast<int>(ids.size()) + 1;
    ids[key] = id;
    const double h = 2.0 / n;
    mesh->AddVertex(QORMshVertexIndex(id), -1 + i * h, -1 + j * h, -1 + k * h);
    return id;
  };
  int element = 0;
  for (int a = 0; a < 3; ++a) {
    const int u = (a + 1) % 3, v = (a + 2) % 3;  // (u, v, a) right-handed
    for (const int side : {0, n}) {
      for (int i = 0; i < n; ++i) {
        for (int j = 0; j < n; ++j) {
          int corner[4];
          const int du[4] = {0, 1, 1, 0}, dv[4] = {0, 0, 1, 1};
          for (int c = 0; c < 4; ++c) {
            int x[3];
            x[a] = side;
            x[u] = i + du[c];
            x[v] = j + dv[c];
            corner[c] = vertex(x[0], x[1], x[2]);
          }
          if (side == 0) std::swap(corner[1], corner[3]);  // outward on the low side
          mesh->AddElement(QORMshElementIndex(++element), 5, 0, {corner[0], corner[1], corner[2], corner[3]});
        }
      }
    }
  }
  return mesh;
}

}  // namespace

int main(int argc, char** argv) {
  int cells = 8;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--cells" && i + 1 < argc) {
      cells = std::atoi(argv[++i]);
      if (cells < 1 || cells > 64) return 2;
    } else {
      std::fprintf(stderr, "usage: hex_core_bench [--cells N]\n");
      return 2;
    }
  }
  Core mesher;
  if (mesher.Init() != QOR_S_OK) return 1;
  mesher.SetMaxNumberOfProcesses(1);
  mesher.SetNumericalResolution(1e-6);
  mesher.SetVolumeMinSize(2.0 / cells / 100);
  mesher.SetVolumeMaxSize(2.0 / cells);
  mesher.SetMessageCallback(&Listen, nullptr);
  const std::unique_ptr<QORMshMesh> cube = QuadCube(cells);
  Core::helper helper(mesher);
  double seconds = 0.0;
  long hexahedra = 0;
  try {
    helper.ImportMesh(*cube);
    QORMshStatus status = helper.CreateMesh([&] {
      helper.DispatchCADAlgorithms();
      helper.DispatchVertexAlgorithms();
      helper.DispatchSurfaceAlgorithms();
    });
    if (status != QOR_S_OK) {
      std::fprintf(stderr, "hex_core_bench: preparation status %d\n", static_cast<int>(status));
      return 1;
    }
    status = helper.CreateMesh([&] {
      Core::HelperBlock& block = kyt::api::MesherAccess::Require(mesher);
      block.workflow.GetBank().LoadAlgo<HexCore>();
      block.workflow.Populate(std::make_unique<HexCore>(&block.scheduler));
    });
    seconds = helper.GetCreateMeshDuration();
    if (status != QOR_S_OK) {
      std::fprintf(stderr, "hex_core_bench: step status %d\n", static_cast<int>(status));
      return 1;
    }
    kyt::kernel::Bridge& k = kyt::api::MesherAccess::Require(mesher).Master();
    namespace KM = kyt::kernel::KernelMesh;
    for (int c = 1; c <= KM::ComplexCount(k); ++c) {
      hexahedra += !KM::IsComplexDeleted(k, c) && KM::GetComplexKind(k, c) == 3 && KM::GetFirstTetraOfComplex(k, c) != 0;
    }
  } catch (const std::exception& e) {
    std::fprintf(stderr, "hex_core_bench: %s\n", e.what());
    return 1;
  }
  std::printf("iterations=%ld hexahedra=%ld proposals=%ld seconds=%.6g\n", iterations, hexahedra, proposals, seconds);
  return 0;
}
