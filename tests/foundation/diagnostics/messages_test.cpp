// Messages, leveled lines and their verbosity gate, the process prefix and the
// interruption check.
#include <gtest/gtest.h>

#include <optional>

#include "foundation/diagnostics/log.hpp"
#include "foundation/kernel/process_ids.hpp"
#include "foundation/kernel/single_kernel.hpp"
#include "support/message_capture.hpp"

namespace kyt::kernel {
namespace {

using test::MessageCapture;

// A master-like kernel (process id 1), debug off, with a capturing host callback.
class MessagesTest : public ::testing::Test {
 protected:
  MessagesTest() {
    KernelMesh::PushProcessId(k, 1);
    k.params.debug.Set(false);
    k.params.debugDeep.Set(false);
    capture.Attach(k);
  }
  Kernel k;
  MessageCapture capture;
};

TEST_F(MessagesTest, VerbosityGateByLevel) {
  struct Row {
    std::optional<int> verbose;
    bool passes[4];  // levels 0, 1, 2, 3
  };
  const Row rows[] = {
      {std::nullopt, {true, true, false, true}},
      {0, {true, false, false, false}},
      {1, {true, true, false, true}},
      {2, {true, true, true, true}},
      {7, {true, true, true, true}},
  };
  for (const Row& row : rows) {
    k.params.verbose.Unset();
    if (row.verbose) k.params.verbose.Set(*row.verbose);
    for (int level = 0; level < 4; ++level) {
      capture.Clear();
      LogLine(k, level, "line ", level);
      const bool sent = !capture.Messages().empty();
      EXPECT_EQ(sent, row.passes[level]) << "verbose " << (row.verbose ? *row.verbose : -1) << " level " << level;
      EXPECT_EQ(LogLevelPasses(k, level), row.passes[level]);
    }
  }
}

TEST_F(MessagesTest, WarningsAndErrorsIgnoreMinimalVerbosity) {
  k.params.verbose.Set(0);
  Message(k, 1, "a warning");
  Error(k, 7490, "Cannot build a conformal mesh");
  ErrorWithDetailLevel1(k, "failed: ", "detail");
  LogValueText(k, 3, 18446744073709551615ull, " items");
  const auto messages = capture.Messages();
  ASSERT_EQ(messages.size(), 4u);
  EXPECT_EQ(messages[0].severity, 1);
  EXPECT_EQ(messages[0].code, 1);
  EXPECT_EQ(messages[1].severity, 2);
  EXPECT_EQ(messages[1].code, 7490);
  EXPECT_EQ(messages[2].description, "pid - 1 : failed: detail");
  EXPECT_EQ(messages[2].code, 1);
  EXPECT_EQ(messages[3].severity, 1);
  EXPECT_EQ(messages[3].description, "pid - 1 : 18446744073709551615 items");
}

TEST_F(MessagesTest, SendMessageBuildsTheHostRecord) {
  SendMessage(k, 42, Severity::Error, "broken");
  SendMessage(k, 5, static_cast<Severity>(5), "odd severity");
  KernelMesh::PushProcessId(k, 2);
  Log(k, 0, "from a worker");
  const auto messages = capture.Messages();
  ASSERT_EQ(messages.size(), 3u);
  EXPECT_EQ(messages[0].description, "pid - 1 : broken");
  EXPECT_EQ(messages[0].origin, 2);
  EXPECT_EQ(messages[0].code, 42);
  EXPECT_EQ(messages[0].severity, 2);
  EXPECT_EQ(messages[1].severity, 0);  // anything but warning and error goes out as a log line
  EXPECT_EQ(messages[2].description, "pid - 1-2 : from a worker");
  EXPECT_EQ(messages[2].code, 0);
  EXPECT_EQ(messages[2].severity, 0);
}

TEST_F(MessagesTest, PartsAreStreamedWithoutSeparators) {
  const unsigned u = 4000000000u;
  const std::uint64_t z = 12345678901ull;
  LogLine(k, 0, "i=", -3, " u=", u, " z=", z, " b=", true, false);
  LogLine(k, 0, 0.1, " ", 1234567.0, " ", 2.0, " ", 0.0001, " ", 0.00001, " ", 123456.0);
  KernelMesh::LogTextIntTextIntText2(k, 0, "edge : (", 3, " ", 4, ")");
  KernelMesh::LogTopoDomain(k, 0, 7, true, false, true, false, true, false, true, false, 12, 3);
  LogNormal(k, "normal");
  LogVersionLevel(k, -12, "V_LevelA_27012025");
  const auto d = capture.Descriptions();
  ASSERT_EQ(d.size(), 6u);
  EXPECT_EQ(d[0], "pid - 1 : i=-3 u=4000000000 z=12345678901 b=10");
  EXPECT_EQ(d[1], "pid - 1 : 0.1 1.23457e+06 2 0.0001 1e-05 123456");
  EXPECT_EQ(d[2], "pid - 1 : edge : (3 4)");
  EXPECT_EQ(d[3],
            "pid - 1 :   topo domain 7 (isrt=1, orig=0, impl=1, art=0, inf=1, toWrp=0, Wrpd=1, toKp=0, tag=12, "
            "#prts=3)");
  EXPECT_EQ(d[4], "pid - 1 : normal");
  EXPECT_EQ(d[5], "pid - 1 : Version V_LevelA_27012025 corresponds to -12");
}

TEST_F(MessagesTest, ProcessIdString) {
  Kernel fresh;
  EXPECT_EQ(KernelMesh::GetPidString(fresh), "");
  for (std::uint64_t id : {1u, 1u, 2u}) KernelMesh::PushProcessId(fresh, id);
  EXPECT_EQ(KernelMesh::GetPidString(fresh), "1-1-2");
  KernelMesh::PushProcessId(fresh, 18446744073709551615ull);
  EXPECT_EQ(KernelMesh::GetPidString(fresh), "1-1-2-18446744073709551615");
}

// Interrupt callback answering with a preset return value and status.
struct InterruptAnswer {
  QORMshStatus result;
  std::int32_t status;
  int calls = 0;
};

QORMshStatus Answer(std::int32_t& status, void* user) {
  auto* a = static_cast<InterruptAnswer*>(user);
  ++a->calls;
  EXPECT_EQ(status, 0);  // the check starts the status at 0
  status = a->status;
  return a->result;
}

TEST_F(MessagesTest, InterruptionCheck) {
  CheckInterruption(k);  // no callback installed: nothing to ask

  struct Row {
    QORMshStatus result;
    std::int32_t status;
    bool stops;
  };
  const Row rows[] = {
      {0, 0, false}, {0, 3, false}, {0, -1, false}, {0, 1, true},
      {0, 2, true},  {1, 0, true},  {QOR_E_FAIL, 0, true},
  };
  for (const Row& row : rows) {
    InterruptAnswer answer{row.result, row.status};
    k.params.interruptCallback = &Answer;
    k.params.interruptUserData = &answer;
    if (row.stops) {
      try {
        CheckInterruption(k);
        ADD_FAILURE() << "expected a stop for result " << row.result << " status " << row.status;
      } catch (const KernelException& e) {
        EXPECT_STREQ(e.what(), "KYTKernel-Exception : User interruption requested");
      }
    } else {
      EXPECT_NO_THROW(CheckInterruption(k)) << "result " << row.result << " status " << row.status;
    }
    EXPECT_EQ(answer.calls, 1);
  }
}

}  // namespace
}  // namespace kyt::kernel
