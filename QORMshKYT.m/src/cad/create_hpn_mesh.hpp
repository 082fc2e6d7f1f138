#pragma once
// The CAD step's algorithm "Cad-CreateHPNMesh": meshes the CAD faces of the imported
// bodies with the surface mesher and extracts the surface mesh into the main kernel.
#include <string>
#include <type_traits>

#include "bridge/bridge.hpp"
#include "cad/body_export.hpp"
#include "cad/surface_meshing.hpp"
#include "engine/algorithm.hpp"
#include "foundation/diagnostics/log.hpp"

namespace kyt::cad {

// The CAD step's main-kernel task: the three operations, once each and in order, with
// the main kernel it was posted with and the kernel of the process running it. The
// first exception ends it.
template <class Algo>
struct CadMeshingTask {
  Algo* algorithm;
  kernel::Kernel* mainKernel;

  void operator()(kernel::Kernel& running) const {
    algorithm->CreateSessionAndSizemap(*mainKernel, running);
    algorithm->ComputeSurfaceMesh(*mainKernel, running);
    algorithm->ExtractSurfaceMesh(*mainKernel, running);
  }
};

template <class Sched>
class CreateHPNMesh : public kernel::Algorithm<Sched> {
 public:
  explicit CreateHPNMesh(Sched* scheduler) : kernel::Algorithm<Sched>(scheduler) {
    state_.reportProgress = [this](double percent) { this->ReportProgress(percent); };
  }

  const char* GetName() const override { return "Cad-CreateHPNMesh"; }
  void StartJob(Sched&) override {}
  void StopJob(Sched&) override {}

  // In debug mode first saves the imported bodies to "<debug prefix>_imported_bodies.NVDN";
  // then runs the meshing task on the main kernel. Workers do neither: the export reads
  // the main kernel, which only the main process may touch.
  void DoJob(Sched& scheduler) override {
    using DriverT = std::remove_reference_t<decltype(scheduler.GetDriver())>;
    if (DriverT::ThisProcess() != 1) return;
    kernel::Bridge& main = scheduler.MainKernel();
    if (main.params.IsDebug()) {
      const std::string name = main.params.GetDebugPrefix() + "_imported_bodies.NVDN";
      kernel::LogLine(main, 1, "Exporting bodies : ", name);
      AddBodiesToCommonFactory(main, name);
    }
    scheduler.template NewTask<0>(CadMeshingTask<CreateHPNMesh>{this, &static_cast<kernel::Kernel&>(main)});
  }

  // The three operations of the task; the CAD meshing work refines them.
  virtual void CreateSessionAndSizemap(kernel::Kernel& k, kernel::Kernel& running) {
    SurfaceMeshing::CreateSessionAndSizemap(state_, k, running);
  }
  virtual void ComputeSurfaceMesh(kernel::Kernel& k, kernel::Kernel& running) {
    SurfaceMeshing::ComputeSurfaceMesh(state_, k, running);
  }
  virtual void ExtractSurfaceMesh(kernel::Kernel& k, kernel::Kernel& running) {
    SurfaceMeshing::ExtractSurfaceMesh(state_, k, running);
  }

  // What the operations hand on to each other: the session, the size maps, the faces
  // left unmeshed and a kept callback failure.
  const SurfaceMesherState& State() const { return state_; }

 protected:
  SurfaceMesherState state_;
};

}  // namespace kyt::cad
