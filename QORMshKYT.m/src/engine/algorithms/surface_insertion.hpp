#pragma once
// "Surface-Insertion": the plain recovery of the boundary edges and triangles inside the
// tetrahedral mesh, surface step 0. Every job acts on the master process only, on its own
// (the main) kernel; on a worker process the three jobs return at once. The only state the
// processes share is DoJob's success flag, combined under the driver's serialised call,
// and the reporter, which gathers its sets on the main kernel.
#include <string>

#include "bridge/reporter.hpp"
#include "engine/algorithm.hpp"
#include "foundation/errors/exceptions.hpp"
#include "foundation/kernel/single_kernel.hpp"
#include "surface/insertion/context/insertion_context.hpp"
#include "surface/insertion/jobs/insertion_jobs.hpp"
#include "surface/insertion/reports/surface_messages.hpp"

namespace kyt::surface {

template <class Sched>
class InsertionAlgorithm : public kernel::Algorithm<Sched> {
 public:
  using kernel::Algorithm<Sched>::Algorithm;
  const char* GetName() const override { return "Surface-Insertion"; }
  unsigned GetWeight() const override { return 2; }

  void StartJob(Sched& scheduler) override {
    if (!scheduler.IsMaster()) return;
    scheduler.CallOnCurrentKernel([](kernel::Kernel& k) { Insertion::PrepareKernel(k); });
  }

  // Fails with "Cannot insert all surface elements" (and why, when the surface intersects
  // itself) after the reporter has reported when entities stay missing with
  // ResilientInsertion off.
  void DoJob(Sched& scheduler) override {
    if (!scheduler.IsMaster()) return;
    bool success = true;
    std::string failure;
    kernel::Reporter<Sched> reporter(scheduler);
    scheduler.template NewTask<0>([&](kernel::Kernel& k) {
      Insertion::Context context(k);
      const bool local = Insertion::RunRecovery(k, context);
      scheduler.ExecuteSafe([&] {
        success = success && local;
        if (!local && failure.empty()) failure = Insertion::RecoveryFailureText(k);
      });
      Insertion::CloseRecovery(k, context, success);
      // The reporter serialises its own updates: these calls stay outside ExecuteSafe.
      for (const int v : Insertion::SortedIds(context.reports.ReportedVertices)) reporter.AddVertexToReport(k, v);
      for (const int e : Insertion::SortedIds(context.reports.ReportedEdges)) reporter.AddEdgeToReport(k, e);
      for (const int t : Insertion::SortedIds(context.reports.ReportedTriangles)) reporter.AddTriangleToReport(k, t);
    });
    reporter.ReportFromAllToMain();
    if (!success) throw SurfaceException(failure.empty() ? std::string(kCannotInsertSurfaceText) : failure);
  }

  void StopJob(Sched& scheduler) override {
    if (!scheduler.IsMaster()) return;
    scheduler.CallOnCurrentKernel([](kernel::Kernel& k) { Insertion::FinishKernel(k); });
  }
};

}  // namespace kyt::surface
