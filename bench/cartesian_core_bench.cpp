// The Cartesian core against the plain tetrahedral fill: the cube [0, 2]^3 of the modeler's
// builders imported through helper::ImportBody and meshed by helper::CreateMesh on one
// process, through the CAD, vertex and surface dispatches, then "Volume-ConsolidateSizes",
// with and without "Volume-CartesianCore" before "Volume-Regular" (each in the volume
// decorator). For each run it prints
//   run=cartesian|tetrahedral grid_points=… inserted=… complexes_created=… complexes_inserted=…
//       core_seconds=… seconds=…
// (the counts from the core's own log lines, 0 without it; core_seconds the core's step,
// seconds the whole CreateMesh), then
//   ratio: cartesian / tetrahedral seconds = …
// No peer builds a hexahedral core inside a tetrahedral mesh, so the comparison is with our
// own tetrahedral run.
//
//   cartesian_core_bench [--cells N]      (N cells along each side, default 20)
//
// Exit codes: 0 done, 1 a run failed, 2 usage.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <map>
#include <memory>
#include <string>

#include "QORIMshKYTCore.h"
#include "api/helper_block.hpp"
#include "engine/algorithms/volume_cartesian_core.hpp"
#include "engine/algorithms/volume_consolidate_sizes.hpp"
#include "engine/algorithms/volume_regular.hpp"
#include "engine/step_decorator.hpp"
#include "host/geometry/geometry.h"
#include "host/mesh/message.h"
#include "tools/primitive_bodies.hpp"

namespace {

using Core = QORIMshKYTCore<0>;
using Sched = Core::HelperBlock::Sched;
using Sizes = kyt::volume::Decorator<kyt::volume::ConsolidateSizesAlgorithm<Sched>, Sched>;
using Cartesian = kyt::volume::Decorator<kyt::volume::CartesianCore<Sched>, Sched>;
using Regular = kyt::volume::Decorator<kyt::volume::RegularAlgorithm<Sched>, Sched>;

// The numbers the core logs ("vertex inserted : 125"), by their text.
std::map<std::string, long> counts;
double coreStart = 0.0, coreSeconds = 0.0;
using Clock = std::chrono::steady_clock;
const Clock::time_point origin = Clock::now();

double Now() { return std::chrono::duration<double>(Clock::now() - origin).count(); }

QORMshStatus Listen(const QORMshMessage* message, void*) {
  const std::string d = message->GetDescription();
  for (const char* key : {"vertex inserted : ", "complex created : ", "complex inserted : ", "complex proposed : "}) {
    const std::size_t at = d.find(key);
    if (at != std::string::npos) counts[key] = std::atol(d.c_str() + at + std::string(key).size());
  }
  if (d.find("Running algorithm Volume-CartesianCore ...") != std::string::npos) coreStart = Now();
  if (coreStart > 0.0 && d.find("Running algorithm Volume-Regular ...") != std::string::npos) {
    coreSeconds = Now() - coreStart;
    coreStart = 0.0;
  }
  return 0;
}

bool Run(bool cartesian, int cells, double* seconds) {
  counts.clear();
  coreStart = coreSeconds = 0.0;
  const double h = 2.0 / cells;
  Core mesher;
  if (mesher.Init() != QOR_S_OK) return false;
  mesher.SetMaxNumberOfProcesses(1);
  mesher.SetSurfaceSizeMode(static_cast<QORMshKYTSurfaceSizeMode>(0));
  mesher.SetNumericalResolution(1e-6);
  mesher.SetVolumeMinSize(h);
  mesher.SetVolumeMaxSize(h);
  mesher.SetMessageCallback(&Listen, nullptr);
  QORGeoFactory* factory = QORCreateVDNContainer(1e-6);
  if (factory == nullptr) return false;
  Core::helper helper(mesher);
  QORMshStatus status = QOR_S_OK;
  try {
    const kyt::tools::PrimitiveBody box{kyt::tools::PrimitiveBody::Kind::kBox, 2.0, 0.0};
    helper.ImportBody(*kyt::tools::BuildPrimitiveBody(*factory, box));
    status = helper.CreateMesh([&] {
      helper.DispatchCADAlgorithms();
      helper.DispatchVertexAlgorithms();
      helper.DispatchSurfaceAlgorithms();
      Core::HelperBlock& block = kyt::api::MesherAccess::Require(mesher);
      block.workflow.GetBank().LoadAlgo<Sizes>();
      block.workflow.Populate(std::make_unique<Sizes>(&block.scheduler));
      if (cartesian) {
        block.workflow.GetBank().LoadAlgo<Cartesian>();
        block.workflow.Populate(std::make_unique<Cartesian>(&block.scheduler));
      }
      block.workflow.GetBank().LoadAlgo<Regular>();
      block.workflow.Populate(std::make_unique<Regular>(&block.scheduler));
    });
  } catch (const std::exception& e) {
    std::fprintf(stderr, "cartesian_core_bench: %s\n", e.what());
    status = QOR_E_FAIL;
  }
  *seconds = helper.GetCreateMeshDuration();
  QORCloseVDNContainer(factory);
  if (status != QOR_S_OK) {
    std::fprintf(stderr, "cartesian_core_bench: CreateMesh status %d\n", static_cast<int>(status));
    return false;
  }
  const long points = static_cast<long>(cells + 1) * (cells + 1) * (cells + 1);
  std::printf("run=%s grid_points=%ld inserted=%ld complexes_created=%ld complexes_inserted=%ld core_seconds=%.6g "
              "seconds=%.6g\n",
              cartesian ? "cartesian" : "tetrahedral", cartesian ? points : 0L, counts["vertex inserted : "],
              counts["complex created : "], counts["complex inserted : "], coreSeconds, *seconds);
  std::fflush(stdout);
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  int cells = 20;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--cells" && i + 1 < argc) {
      cells = std::atoi(argv[++i]);
      if (cells < 1 || cells > 200) return 2;
    } else {
      std::fprintf(stderr, "usage: cartesian_core_bench [--cells N]\n");
      return 2;
    }
  }
  double withCore = 0.0, plain = 0.0;
  if (!Run(true, cells, &withCore) || !Run(false, cells, &plain)) return 1;
  std::printf("ratio: cartesian / tetrahedral seconds = %.4g\n", plain > 0.0 ? withCore / plain : 0.0);
  return 0;
}
