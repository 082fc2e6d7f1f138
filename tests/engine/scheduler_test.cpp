// Where the scheduler's tasks run, inside a job on several processes and outside any run,
// and the message that carries one value.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "engine_fixture.hpp"

namespace kyt::test {
namespace {

// The kernels a task ran on, from every process.
struct Visits {
  // Keyed by address, so two processes count separately only if each acts on a kernel of its own.
  std::map<const kernel::Kernel*, int> perKernel;
  int Total() const {
    int total = 0;
    for (const auto& entry : perKernel) total += entry.second;
    return total;
  }
};

template <int Mode>
void Visit(Sched& s, Visits& visits) {
  // The mode is a template argument and must be known at compile time, so the test picks among
  // instantiations through function pointers.
  s.NewTask<Mode>([&s, &visits](kernel::Kernel& k) {
    // All processes share one map and a first visit inserts into it, hence the serialised call.
    s.ExecuteSafe([&] { ++visits.perKernel[&k]; });
  });
}

TEST(SchedulerTest, TaskModesChooseTheProcessesThatAct) {
  const struct {
    int mode;
    void (*visit)(Sched&, Visits&);
    // On three processes mode 0 acts once, on the master, and mode 2 acts three times, once per
    // process.
    int inJob;  // calls inside a job on three processes
  } modes[] = {{0, &Visit<0>, 1}, {2, &Visit<2>, 3}};

  for (const auto& m : modes) {
    SCOPED_TRACE(m.mode);
    Pool pool;
    Sched& s = pool.scheduler;
    const kernel::Kernel* master = &s.MainKernel();

    Visits outside;
    // Outside a run both modes come down to one call on the master's kernel.
    m.visit(s, outside);
    EXPECT_EQ(outside.Total(), 1);
    EXPECT_EQ(outside.perKernel[master], 1);

    Visits inside;
    // The visits are captured by reference, so they have to outlive the workers; StopAndJoin comes
    // before the end of the loop body.
    pool.Register("Visit", [&inside, visit = m.visit](Sched& on) { visit(on, inside); });
    s.Resize(pool.bank, 3);
    pool.RunJob("Visit");
    EXPECT_EQ(inside.Total(), m.inJob);
    EXPECT_EQ(inside.perKernel[master], 1);
    if (m.mode == 2) {
      for (int p = 2; p <= 3; ++p) EXPECT_EQ(inside.perKernel[&s.GetKernel(p)], 1) << p;
    }
    pool.StopAndJoin();
  }
}

TEST(SchedulerTest, GatherVisitsTheElementsOnTheMasterOnly) {
  Pool pool;
  Sched& s = pool.scheduler;
  std::vector<std::pair<const kernel::Kernel*, int>> seen;
  // Appends without a lock, which holds only because the master's call alone reaches it, even
  // inside a job.
  auto record = [&seen](kernel::Kernel& k, int value) { seen.emplace_back(&k, value); };

  s.GatherDataOnMainPublicKernel(std::vector<int>{}, record);
  EXPECT_TRUE(seen.empty());

  s.GatherDataOnMainPublicKernel(std::vector<int>{5, 3, 8}, record);
  const kernel::Kernel* master = &s.MainKernel();
  // The elements must arrive in the order of the vector, neither sorted nor regrouped.
  EXPECT_EQ(seen, (std::vector<std::pair<const kernel::Kernel*, int>>{{master, 5}, {master, 3}, {master, 8}}));

  // Inside a job every process calls it; only the master's call visits anything.
  seen.clear();
  pool.Register("Gather", [&](Sched& on) { on.GatherDataOnMainPublicKernel(std::vector<int>{1, 2}, record); });
  s.Resize(pool.bank, 3);
  pool.RunJob("Gather");
  EXPECT_EQ(seen, (std::vector<std::pair<const kernel::Kernel*, int>>{{master, 1}, {master, 2}}));
  pool.StopAndJoin();

  int publicCalls = 0;
  // Outside a run the public task executes at once, so the count can be checked right after the
  // call.
  s.NewSafePublicTask([&](kernel::Kernel& k) {
    EXPECT_EQ(&k, master);
    ++publicCalls;
  });
  EXPECT_EQ(publicCalls, 1);
}

TEST(SchedulerTest, SendMessageWithValueCarriesOneDouble) {
  Pool pool;
  kernel::SendMessageWithValue(pool.scheduler.MainKernel(), 9001, kernel::Severity::Log, "Progress", 37.0);
  const std::vector<HostMessage> messages = pool.log.Messages();
  // Fatal on purpose: the next line reads the first element, which an empty log would not have.
  ASSERT_EQ(messages.size(), 1u);
  const HostMessage& m = messages[0];
  EXPECT_EQ(m.description, "pid - 1 : Progress");
  EXPECT_EQ(m.code, 9001);
  EXPECT_EQ(m.severity, 0);
  EXPECT_EQ(m.origin, 2);
  EXPECT_EQ(m.doubles, std::vector<double>{37.0});
  EXPECT_TRUE(m.ints.empty());
}

}  // namespace
}  // namespace kyt::test
