// The progress callback of the algorithm base: what ReportProgress hands on, and when it
// does nothing.
#include <gtest/gtest.h>

#include <stdexcept>
#include <vector>

#include "engine/algorithm.hpp"
#include "engine/scheduler.hpp"

namespace kyt::kernel {
namespace {

using Sched = MainScheduler;

// An algorithm with empty job hooks, so the tests exercise just the callback handling of the
// algorithm base. Each test builds a scheduler first and passes its address to the algorithm, then
// sets or omits a callback and calls ReportProgress directly, without running a job. What arrives
// is collected in locals captured by reference, which must outlive the algorithm's use of the
// callback.
class IdleAlgorithm : public Algorithm<Sched> {
 public:
  using Algorithm<Sched>::Algorithm;
  const char* GetName() const override { return "Test-Idle"; }
  void StartJob(Sched&) override {}
  void DoJob(Sched&) override {}
  void StopJob(Sched&) override {}
};

TEST(ProgressHooksTest, ReportProgressPassesEveryValueUnchanged) {
  Sched scheduler;
  IdleAlgorithm algorithm(&scheduler);
  std::vector<double> seen;
  algorithm.SetProgressCallback([&](double p) { seen.push_back(p); });
  // 150.0 and -3.0 lie outside 0 to 100 and the sequence drops once, so clamping or filtering
  // backward steps would change the recorded vector.
  for (const double p : {0.0, 37.5, 150.0, -3.0, 100.0}) algorithm.ReportProgress(p);
  EXPECT_EQ(seen, (std::vector<double>{0.0, 37.5, 150.0, -3.0, 100.0}));
}

TEST(ProgressHooksTest, WithoutACallbackReportProgressDoesNothing) {
  Sched scheduler;
  IdleAlgorithm fresh(&scheduler);
  EXPECT_FALSE(fresh.HasProgressCallback());
  EXPECT_NO_THROW(fresh.ReportProgress(50.0));

  // An empty callable replaces the one set before.
  IdleAlgorithm cleared(&scheduler);
  int calls = 0;
  cleared.SetProgressCallback([&](double) { ++calls; });
  cleared.SetProgressCallback(Algorithm<Sched>::ProgressCallback{});
  cleared.ReportProgress(10.0);
  EXPECT_EQ(calls, 0);
  EXPECT_FALSE(cleared.HasProgressCallback());
}

TEST(ProgressHooksTest, TheCallbackIsTheAlgorithmsOwnCopyAndItsFailuresPropagate) {
  Sched scheduler;
  IdleAlgorithm algorithm(&scheduler);
  std::vector<double> seen;
  {
    Algorithm<Sched>::ProgressCallback callback = [&](double p) {
      // The throw comes before push_back, so the rejected -1.0 leaves no trace and seen ends with
      // 5.0 alone.
      if (p < 0) throw std::runtime_error("bad progress");
      seen.push_back(p);
    };
    algorithm.SetProgressCallback(callback);
  }  // the caller's callable is gone; the algorithm's copy remains
  algorithm.ReportProgress(5.0);
  EXPECT_THROW(algorithm.ReportProgress(-1.0), std::runtime_error);
  EXPECT_EQ(seen, std::vector<double>{5.0});
}

}  // namespace
}  // namespace kyt::kernel
