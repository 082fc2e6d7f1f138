// The algorithm interface, main-kernel tasks of the scheduler and the driver's master.
#include <gtest/gtest.h>

#include <new>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "engine/algorithm.hpp"
#include "engine/scheduler.hpp"
#include "foundation/kernel/process_ids.hpp"

namespace kyt::kernel {
namespace {

using Sched = MainScheduler;

// Records the order of its jobs; can be told to fail in one of them.
class ProbeAlgorithm : public Algorithm<Sched> {
 public:
  // Picks the job that throws and the kind of exception. Execute wraps what StartLibrary and
  // DoLibrary throw in a KernelException; what DoStandard and DoOutOfMemory throw reaches the
  // caller unchanged.
  enum class Fail { None, StartLibrary, DoLibrary, DoStandard, DoOutOfMemory };
  ProbeAlgorithm(Sched* s, Fail fail = Fail::None) : Algorithm<Sched>(s), fail_(fail) {}

  const char* GetName() const override { return "Test-Probe"; }
  void StartJob(Sched& s) override {
    Record("start", s);
    if (fail_ == Fail::StartLibrary) throw UserParamsException("SurfaceGradation");
  }
  void DoJob(Sched& s) override {
    // Recorded before any throw, so a job that fails still appears in calls, as the last entry.
    Record("do", s);
    ReportProgress(50.0);
    if (fail_ == Fail::DoLibrary) throw threads::DriverException();
    if (fail_ == Fail::DoStandard) throw std::runtime_error("plain");
    if (fail_ == Fail::DoOutOfMemory) throw std::bad_alloc();
  }
  void StopJob(Sched& s) override { Record("stop", s); }

  std::vector<std::string> calls;

 private:
  void Record(const char* what, Sched& s) {
    // Each job must be handed the same scheduler that the constructor was given.
    EXPECT_EQ(&s, scheduler_);
    calls.push_back(what);
  }
  Fail fail_;
};

TEST(AlgorithmTest, ExecuteRunsTheThreeJobsThenDropsTheCallback) {
  Sched scheduler;
  ProbeAlgorithm algorithm(&scheduler);
  std::vector<double> progress;
  algorithm.SetProgressCallback([&](double p) { progress.push_back(p); });
  algorithm.Execute();
  EXPECT_EQ(algorithm.calls, (std::vector<std::string>{"start", "do", "stop"}));
  EXPECT_EQ(progress, std::vector<double>{50.0});
  // Execute drops the callback only once all three jobs have finished; after a failure it stays,
  // as the next test checks.
  EXPECT_FALSE(algorithm.HasProgressCallback());
  algorithm.ReportProgress(75.0);  // no callback any more: nothing happens
  EXPECT_EQ(progress.size(), 1u);
  EXPECT_EQ(algorithm.GetWeight(), 1u);
}

TEST(AlgorithmTest, LibraryFailuresAreWrappedAndLaterJobsSkipped) {
  Sched scheduler;
  {
    ProbeAlgorithm algorithm(&scheduler, ProbeAlgorithm::Fail::StartLibrary);
    algorithm.SetProgressCallback([](double) {});
    try {
      algorithm.Execute();
      ADD_FAILURE() << "expected a failure";
    } catch (const KernelException& e) {
      // The text of the cause comes first, then a newline and the text of the wrapper.
      EXPECT_STREQ(e.what(),
                   "KYTKernelUserParams-Exception : SurfaceGradation\n"
                   "KYTKernel-Exception : An error occurred in the algorithm");
    }
    EXPECT_EQ(algorithm.calls, std::vector<std::string>{"start"});
    EXPECT_TRUE(algorithm.HasProgressCallback());  // left as it was
  }
  {
    ProbeAlgorithm algorithm(&scheduler, ProbeAlgorithm::Fail::DoLibrary);
    try {
      algorithm.Execute();
      ADD_FAILURE() << "expected a failure";
    } catch (const KernelException& e) {
      // The cause adds no text here, yet the newline between it and the wrapper's text remains.
      EXPECT_STREQ(e.what(), "\nKYTKernel-Exception : An error occurred in the algorithm");
    }
    EXPECT_EQ(algorithm.calls, (std::vector<std::string>{"start", "do"}));
  }
  {
    ProbeAlgorithm algorithm(&scheduler, ProbeAlgorithm::Fail::DoStandard);
    EXPECT_THROW(algorithm.Execute(), std::runtime_error);  // outside the family: unchanged
  }
  {
    ProbeAlgorithm algorithm(&scheduler, ProbeAlgorithm::Fail::DoOutOfMemory);
    EXPECT_THROW(algorithm.Execute(), std::bad_alloc);
    // StopJob is skipped here as well, so an algorithm cannot rely on it for cleanup after a
    // failed DoJob.
    EXPECT_EQ(algorithm.calls, (std::vector<std::string>{"start", "do"}));
  }
}

TEST(SchedulerTest, MainKernelTasksRunOnProcessOneOnly) {
  Sched scheduler;
  EXPECT_EQ(KernelMesh::GetPidString(scheduler.MainKernel()), "1");  // the driver's master

  int runs = 0;
  Kernel* seen = nullptr;
  // The count is checked right after the call, with no wait, so the task must have finished by the
  // time NewTask returns.
  scheduler.NewTask<0>([&](Kernel& k) {
    ++runs;
    seen = &k;
  });
  EXPECT_EQ(runs, 1);
  EXPECT_EQ(seen, static_cast<Kernel*>(&scheduler.MainKernel()));

  std::thread worker([&] {
    // The process id belongs to the thread that sets it: after this worker chose 2, the last check
    // below still gets its task run on the main thread.
    threads::Driver<DefaultKernelTraits>::ThisProcess() = 2;
    scheduler.NewTask<0>([&](Kernel&) { ++runs; });
  });
  worker.join();
  EXPECT_EQ(runs, 1);

  // An exception thrown in the task comes out of NewTask itself.
  EXPECT_THROW(scheduler.NewTask<0>([](Kernel&) { throw KernelException("task failed"); }), KernelException);
}

}  // namespace
}  // namespace kyt::kernel
