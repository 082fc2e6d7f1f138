#pragma once
// "Surface-Insertion-ENR": the resilient recovery of the boundary edges and triangles
// inside the tetrahedral mesh, planned in place of "Surface-Insertion" with
// ResilientInsertionNewENR. Every job acts on the master process only, on its own (the
// main) kernel; on a worker process the three jobs return at once. The only state the
// processes share is DoJob's success flag, combined under the driver's serialised call,
// and the reporter, which gathers its sets on the main kernel.
#include <string>

#include "bridge/reporter.hpp"
#include "engine/algorithm.hpp"
#include "foundation/errors/exceptions.hpp"
#include "foundation/kernel/single_kernel.hpp"
#include "surface/insertion/context/insertion_enr_context.hpp"
#include "surface/insertion/jobs/insertion_enr_jobs.hpp"
#include "surface/insertion/jobs/insertion_jobs.hpp"
#include "surface/insertion/reports/surface_messages.hpp"
#include "surface/insertion/resilient/recovery_driver.hpp"

namespace kyt::surface {

template <class Sched>
class InsertionENRAlgorithm : public kernel::Algorithm<Sched> {
 public:
  using kernel::Algorithm<Sched>::Algorithm;
  const char* GetName() const override { return "Surface-Insertion-ENR"; }
  unsigned GetWeight() const override { return 2; }

  void StartJob(Sched& scheduler) override {
    if (!scheduler.IsMaster()) return;
    scheduler.CallOnCurrentKernel([](kernel::Kernel& k) { InsertionENR::PrepareKernel(k); });
  }

  // Fails with "Cannot insert all surface elements" after the reporter has reported when
  // entities stay missing with ResilientInsertion off.
  void DoJob(Sched& scheduler) override {
    if (!scheduler.IsMaster()) return;
    bool success = true;
    kernel::Reporter<Sched> reporter(scheduler);
    scheduler.template NewTask<0>([&](kernel::Kernel& k) {
      InsertionENR::Context context(k);
      context.strategy.iterationCap = InsertionENR::IterationCapFor(k.mesh.options.surfaceInsertionEffort);
      const bool local = InsertionENR::RecoverSurface(context);
      scheduler.ExecuteSafe([&] { success = success && local; });
      InsertionENR::CloseRecovery(context, success);
      // The reporter serialises its own updates: these calls stay outside ExecuteSafe.
      for (const int v : Insertion::SortedIds(context.reports.ReportedVertices)) reporter.AddVertexToReport(k, v);
      for (const int e : Insertion::SortedIds(context.reports.ReportedEdges)) reporter.AddEdgeToReport(k, e);
      for (const int t : Insertion::SortedIds(context.reports.ReportedTriangles)) reporter.AddTriangleToReport(k, t);
    });
    reporter.ReportFromAllToMain();
    if (!success) throw SurfaceException(kCannotInsertSurfaceText);
  }

  void StopJob(Sched& scheduler) override {
    if (!scheduler.IsMaster()) return;
    scheduler.CallOnCurrentKernel([](kernel::Kernel& k) { InsertionENR::FinishKernel(k); });
  }
};

}  // namespace kyt::surface
