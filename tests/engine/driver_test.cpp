// The thread driver: pool sizes and restarts, synchronisation, failures carried between
// processes, kernel transfers, serialised calls and the stop of waiting workers.
#include <gtest/gtest.h>

#include <limits>
#include <memory>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "engine_fixture.hpp"

namespace kyt::test {
namespace {

using threads::DriverException;

// Gives the whole text expected from a DriverException that carries a message; the one caught in
// the transfer test has an empty text and no prefix.
std::string ThreadsMessage(const char* text) { return std::string("KYTDriverThreads-Exception : ") + text; }

// Every process logs one line on its own kernel.
void MarkJob(Sched& s) {
  // Mode 2 acts on every process of a job, so this single call yields one "mark" line per process
  // id.
  s.NewTask<2>([](kernel::Kernel& k) { kernel::LogLine(k, 0, "mark"); });
}

TEST(DriverTest, PoolSizesAndRestarts) {
  struct Round {
    int requested;
    int from;       // the current count in the "Resizing" line
    int processes;  // after the resize
    // The middle number counts forks over the scheduler's whole life and the last is the process:
    // after forks 1 to 3 and the joins, process 2 comes back as "1-4-2".
    std::vector<std::string> workers;  // process-id lists of the workers
    bool stop;      // end the run ("Stop", then the joins) after the job
  };
  const std::vector<Round> rounds = {
      {4, 1, 4, {"1-1-2", "1-2-3", "1-3-4"}, false},
      {2, 4, 4, {"1-1-2", "1-2-3", "1-3-4"}, true},   // a live pool never shrinks
      {4, 1, 4, {"1-4-2", "1-5-3", "1-6-4"}, true},   // a joined pool is forked again
      {3, 1, 3, {"1-7-2", "1-8-3"}, true},
  };
  Pool pool;
  pool.Register("Mark", MarkJob);
  HostLog later;  // the host's callback changes between the second and the third run
  for (std::size_t r = 0; r < rounds.size(); ++r) {
    const Round& round = rounds[r];
    SCOPED_TRACE(r);
    // Attached before Resize, so the workers forked in this round must report to the new log.
    if (r == 2) later.Attach(pool.scheduler.MainKernel());
    HostLog& log = r >= 2 ? later : pool.log;
    log.Clear();
    const int forksBefore = log.Count("pid - 1 : Forking single kernel");

    pool.scheduler.Resize(pool.bank, round.requested);
    // The line names the requested size, not the outcome: the second round logs "from 4 to 2"
    // although four processes remain.
    EXPECT_EQ(log.Count("pid - 1 : Resizing processes from " + std::to_string(round.from) + " to " +
                        std::to_string(round.requested) + " ..."),
              1);
    EXPECT_EQ(pool.scheduler.NumberOfProcesses(), round.processes);
    const int forks = log.Count("pid - 1 : Forking single kernel") - forksBefore;
    // The master is process 1 and is not forked, so growing from 1 to 4 takes three forks.
    EXPECT_EQ(forks, round.from == 1 ? round.processes - 1 : 0);

    pool.RunJob("Mark");
    EXPECT_TRUE(log.Has("1", "mark"));
    for (const std::string& pid : round.workers) {
      EXPECT_TRUE(log.Has(pid, "mark")) << pid;
      // A new worker waits before its first job; a live one may not have logged its next
      // wait yet.
      if (round.from == 1) {
        EXPECT_TRUE(log.Has(pid, "Waiting for job ...")) << pid;
      }
    }
    // The first round leaves its workers alive, which is why the second starts from 4; after a
    // stop the next round starts from 1.
    if (round.stop) pool.StopAndJoin();
  }
}

TEST(DriverTest, APoolOfFewerThanOneProcessIsRefused) {
  Pool pool;
  // The smallest int is tried too because subtracting one from it overflows.
  for (const int n : {0, -1, std::numeric_limits<int>::min()}) {
    SCOPED_TRACE(n);
    EXPECT_THROW(pool.scheduler.Resize(pool.bank, n), DriverException);
    EXPECT_EQ(pool.scheduler.NumberOfProcesses(), 1);
  }
  EXPECT_EQ(pool.log.Count("pid - 1 : Forking single kernel"), 0);
}

TEST(DriverTest, OneProcessSynchronisesAtOnce) {
  Pool pool;
  int calls = 0;
  pool.scheduler.RunAndSynchronise([&] { ++calls; });
  EXPECT_EQ(calls, 1);
  EXPECT_EQ(pool.log.Count("pid - 1 : Processes synchronised"), 1);
  EXPECT_EQ(pool.scheduler.NumberOfProcesses(), 1);
}

TEST(DriverTest, TheMastersFailureStopsTheWaitingWorkers) {
  Pool pool;
  pool.scheduler.Resize(pool.bank, 3);
  try {
    // No job was posted, so both workers are still waiting and the failure itself has to wake
    // them. The exception must come back with its own type and text.
    pool.scheduler.RunAndSynchronise([] { throw std::invalid_argument("master failed"); });
    ADD_FAILURE() << "expected the master's failure";
  } catch (const std::invalid_argument& e) {
    EXPECT_STREQ(e.what(), "master failed");
  }
  EXPECT_EQ(pool.log.Count("pid - 1 : Process 1 had to interrupt"), 1);
  for (const char* pid : {"1-1-2", "1-2-3"}) {
    int interruptions = 0;
    // Whole messages are walked instead of calling Count because severity and code are checked as
    // well.
    for (const HostMessage& m : pool.log.Messages()) {
      if (m.description != "pid - " + std::string(pid) + " : Interruption needed") continue;
      ++interruptions;
      EXPECT_EQ(m.severity, 2);
      EXPECT_EQ(m.code, 1);
    }
    EXPECT_EQ(interruptions, 1) << pid;
    // An interruption and an ordered stop are separate endings, so a worker woken by a failure
    // must not report a stop.
    EXPECT_FALSE(pool.log.Has(pid, "Stop needed")) << pid;
  }
}

TEST(DriverTest, OfTwoFailingWorkersExactlyOneReachesTheMaster) {
  Pool pool;
  pool.Register("Fail", [](Sched& s) {
    // The text is the process number, so the caught exception tells which worker's failure got
    // through.
    if (!s.IsMaster()) throw std::runtime_error(std::to_string(Sched::ThisProcess()));
  });
  pool.scheduler.Resize(pool.bank, 3);
  std::string failing;
  try {
    pool.RunJob("Fail");
    ADD_FAILURE() << "expected a worker's failure";
  } catch (const std::runtime_error& e) {
    failing = e.what();
  }
  // Either worker may win the race; whichever it is, the master's log has to name the same one.
  ASSERT_TRUE(failing == "2" || failing == "3") << failing;
  int lines = 0;
  for (const std::string& text : pool.log.TextsOf("1")) lines += text.find("had to interrupt") != std::string::npos;
  EXPECT_EQ(lines, 1);
  EXPECT_EQ(pool.log.Count("pid - 1 : Process " + failing + " had to interrupt"), 1);
}

TEST(DriverTest, TransfersAnnounceOnceAndWaitForAFailure) {
  Pool pool;
  // The two latches fix the order: both uploads, the first download, then the worker's failure.
  // Without them the failure could interrupt the master before it had downloaded anything.
  Latch uploaded;
  Latch downloadedOnce;
  kernel::Kernel* downloaded = nullptr;
  bool secondDownloadThrew = false;
  pool.Register("Transfer", [&](Sched& s) {
    if (s.IsMaster()) {
      EXPECT_TRUE(uploaded.Wait());
      downloaded = &s.Download(2);
      downloadedOnce.Open();
      try {
        // With nothing uploaded, this call ends only through the worker's failure, as a
        // DriverException with an empty text.
        s.Download(2);  // the table held one entry: nothing left to download
      } catch (const DriverException& e) {
        secondDownloadThrew = true;
        EXPECT_STREQ(e.what(), "");
        // Passed on so that the master's part of the job fails too; RunJob must still give the
        // worker's exception and not this one.
        throw;
      }
    } else {
      // Both uploads are logged but share one table entry, so a single download empties the table.
      s.Upload(1);
      s.Upload(1);
      uploaded.Open();
      EXPECT_TRUE(downloadedOnce.Wait());
      throw kernel::KernelException("worker failed");
    }
  });
  pool.scheduler.Resize(pool.bank, 2);
  try {
    pool.RunJob("Transfer");
    ADD_FAILURE() << "expected the worker's failure";
  } catch (const kernel::KernelException& e) {
    EXPECT_STREQ(e.what(),
                 "KYTKernel-Exception : worker failed\n"
                 "KYTKernel-Exception : An error occurred in the algorithm");
  }
  EXPECT_TRUE(secondDownloadThrew);
  EXPECT_EQ(downloaded, &pool.scheduler.GetKernel(2));
  EXPECT_EQ(pool.log.Count("pid - 1-1-2 : Uploading process 2 to process 1 ..."), 2);
  EXPECT_EQ(pool.log.Count("pid - 1 : Downloading process 2 from process 1 ..."), 1);
  EXPECT_EQ(pool.log.Count("pid - 1 : Interruption needed"), 1);
  EXPECT_EQ(pool.log.Count("pid - 1 : Process 2 had to interrupt"), 1);
}

TEST(DriverTest, MisaddressedTransfersAndKernelsThrow) {
  Pool pool;
  pool.scheduler.Resize(pool.bank, 3);
  Sched& s = pool.scheduler;
  // With three processes the valid kernel indices are 1 to 3, so 0 and 4 lie just outside. The
  // calls come from process 1, which is why 1 is refused as a transfer partner.
  const struct {
    const char* what;
    std::function<void()> call;
  } cases[] = {
      {"Cannot upload to the same process", [&] { s.Upload(1); }},
      {"Cannot upload to the same process", [&] { s.Upload(1, s.MainKernel()); }},
      {"Cannot download on the same process", [&] { s.Download(1); }},
      {"Out of range kernel index", [&] { s.GetKernel(0); }},
      {"Out of range kernel index", [&] { s.GetKernel(4); }},
      {"Out of range kernel index", [&] { s.Download(4); }},
  };
  for (const auto& c : cases) {
    try {
      c.call();
      ADD_FAILURE() << "expected " << c.what;
    } catch (const DriverException& e) {
      EXPECT_EQ(e.what(), ThreadsMessage(c.what));
    }
  }
  EXPECT_EQ(&s.GetKernel(1), static_cast<kernel::Kernel*>(&s.MainKernel()));
}

TEST(DriverTest, SerialisedCallsNeverOverlap) {
  Pool pool;
  long counter = 0;  // deliberately unsynchronised but for the serialising mutex
  pool.Register("Count", [&counter](Sched& s) {
    // All four processes run the loop, giving 4 * 10000 = 40000; overlapping increments could lose
    // some of them.
    for (int i = 0; i < 10000; ++i) s.ExecuteSafe([&counter] { ++counter; });
  });
  pool.scheduler.Resize(pool.bank, 4);
  pool.RunJob("Count");
  EXPECT_EQ(counter, 40000);
  pool.StopAndJoin();
}

TEST(DriverTest, DestroyingTheDriverStopsWaitingWorkers) {
  // Lives outside the block because the workers still log while the scheduler is destroyed, and
  // those lines are read afterwards.
  HostLog log;
  {
    // Declared before the scheduler and so destroyed after it, which keeps the registry alive
    // until the workers have stopped.
    kernel::Bank<Sched> bank(nullptr);
    Sched scheduler;
    PrepareMaster(scheduler.MainKernel(), log);
    scheduler.Resize(bank, 4);
    EXPECT_EQ(scheduler.NumberOfProcesses(), 4);
  }
  for (const char* pid : {"1-1-2", "1-2-3", "1-3-4"}) EXPECT_TRUE(log.Has(pid, "Stop needed")) << pid;
  EXPECT_EQ(log.Count("pid - 1-1-2 : Interruption needed"), 0);
}

TEST(DriverTest, WorkersRebuildAndRunRegisteredJobsOnTwoRunsOfOneDriver) {
  Pool pool;
  pool.Register("Test-Mark", [](Sched& s) {
    s.NewTask<2>([](kernel::Kernel& k) { k.vectors.edgeAuxLabels.push_back(Sched::ThisProcess()); });
  });
  for (const std::vector<std::string>& pids :
       {std::vector<std::string>{"1-1-2", "1-2-3", "1-3-4"}, std::vector<std::string>{"1-4-2", "1-5-3", "1-6-4"}}) {
    pool.log.Clear();
    // The master's kernel outlives a run; with its old label kept, the second pass would find 1
    // twice.
    pool.scheduler.MainKernel().vectors.edgeAuxLabels.clear();
    pool.scheduler.Resize(pool.bank, 4);
    pool.RunJob("Test-Mark");
    for (int p = 1; p <= 4; ++p) {
      // Read before the joins, since a joined pool counts one process again. Exactly one label, p,
      // shows that the task ran once on each process's own kernel.
      EXPECT_EQ(pool.scheduler.GetKernel(p).vectors.edgeAuxLabels, std::vector<int>{p}) << p;
    }
    for (const std::string& pid : pids) {
      const std::vector<std::string> texts = pool.log.TextsOf(pid);
      const auto received = std::find(texts.begin(), texts.end(), "New job received : Test-Mark");
      ASSERT_NE(received, texts.end()) << pid;
      // The search starts at the received line, so "Job done" has to come after it.
      EXPECT_NE(std::find(received, texts.end(), "Job done"), texts.end()) << pid;
    }
    pool.StopAndJoin();
    for (const std::string& pid : pids) EXPECT_TRUE(pool.log.Has(pid, "Stop needed")) << pid;
  }
}

}  // namespace
}  // namespace kyt::test
