// Messages, leveled lines and their verbosity gate, the process prefix and the
// interruption check.
#include <gtest/gtest.h>

#include <optional>
#include <sstream>
#include <string>
#include <vector>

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
  // With both debug switches set to false no log file is written and no file prefix is needed, so
  // the tests see the callback side alone.
  MessagesTest() {
    KernelMesh::PushProcessId(k, 1);
    k.params.debug.Set(false);
    k.params.debugDeep.Set(false);
    capture.Attach(k);
  }
  Kernel k;
  MessageCapture capture;
};

// An unset verbosity behaves like 1. The gate is not a plain comparison: at verbosity 1 level 3
// passes while level 2 is held back, and at 0 only level 0 gets through.
TEST_F(MessagesTest, VerbosityGateByLevel) {
  struct Row {
    // Left empty, the parameter stays unset, which is a case of its own and not the same as 0.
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
    // Clears the value of the row before, so the empty row tests an unset parameter wherever it
    // stands in the table.
    k.params.verbose.Unset();
    if (row.verbose) k.params.verbose.Set(*row.verbose);
    for (int level = 0; level < 4; ++level) {
      capture.Clear();
      LogLine(k, level, "line ", level);
      const bool sent = !capture.Messages().empty();
      EXPECT_EQ(sent, row.passes[level]) << "verbose " << (row.verbose ? *row.verbose : -1) << " level " << level;
      // The predicate and the sender must agree for each pair of verbosity and level.
      EXPECT_EQ(LogLevelPasses(k, level), row.passes[level]);
    }
  }
}

// At verbosity 0 a level 1 line would be dropped, yet all four of these senders must reach the
// host.
TEST_F(MessagesTest, WarningsAndErrorsIgnoreMinimalVerbosity) {
  k.params.verbose.Set(0);
  Message(k, 1, "a warning");
  Error(k, 7490, "Cannot build a conformal mesh");
  // The two texts are joined without a separator, and the message goes out with code 1.
  ErrorWithDetailLevel1(k, "failed: ", "detail");
  // The value is 2^64 - 1, the largest 64-bit unsigned number; a signed conversion on the way
  // would print -1.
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
  // The prefix is built when a message is sent: the first message keeps "pid - 1", and the one
  // after this push reads "pid - 1-2".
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
  // 4000000000 is above the signed 32-bit limit of 2147483647, and the next value does not fit 32
  // bits at all, so a narrowed argument would change the text.
  const unsigned u = 4000000000u;
  const std::uint64_t z = 12345678901ull;
  // Booleans print as digits and nothing is put between parts, so true followed by false reads
  // "10".
  LogLine(k, 0, "i=", -3, " u=", u, " z=", z, " b=", true, false);
  // Doubles use the default stream format with six significant digits: 1234567.0 becomes
  // 1.23457e+06, 123456.0 stays whole, and 0.00001 turns to exponent form while 0.0001 does not.
  LogLine(k, 0, 0.1, " ", 1234567.0, " ", 2.0, " ", 0.0001, " ", 0.00001, " ", 123456.0);
  KernelMesh::LogTextIntTextIntText2(k, 0, "edge : (", 3, " ", 4, ")");
  // The eight flags alternate, so two neighbours swapped in the output would show. 12 and 3 follow
  // as the tag and the #prts count.
  KernelMesh::LogTopoDomain(k, 0, 7, true, false, true, false, true, false, true, false, 12, 3);
  LogNormal(k, "normal");
  // The number is passed first but printed last, after the version text.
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

TEST_F(MessagesTest, FixedPieceFormsGoThroughTheLeveledLine) {
  const char* text = "not printed as text";
  const void* address = text;
  // The text of a pointer depends on the standard library, so the expected form is made by
  // streaming the same address. It is held as const void* because a const char* would print its
  // characters.
  std::ostringstream pointer;
  pointer << address;
  const std::string p = pointer.str();

  LogTextTextTextBool(k, 0, " -> ", "SurfaceFrozen", " : ", true);
  LogTextTextTextDouble(k, 0, " -> ", "a", " : ", 0.1);
  LogTextTextTextDouble(k, 0, " -> ", "b", " : ", 1.05);
  LogTextTextTextDouble(k, 0, " -> ", "c", " : ", 0.0000001);
  LogTextTextTextInt(k, 0, " -> ", "n", " : ", -7);
  LogTextTextTextText(k, 0, " -> ", "Metric", " : ", "Isotropic");
  LogTextPointerTextInt(k, 0, "Registering QORBody <", text, "> : ", 3);
  LogTextPointerTextPointerText(k, 0, "Registering QOREdge <", text, "> in QORFace <", text, ">");
  // A 16-bit value must come out as the number -1, not as a character or as 65535.
  LogTextPointerTextPointerTextShortText(k, 0, "Registering QORFace <", text, "> in QORVolume <", text,
                                         "> (inside=", std::int16_t{-1}, ")");
  LogTextUIntTextInt(k, 0, "Registering QORMshTag <", 4000000000u, "> : ", 9);
  LogTextUIntTextIntTextInt(k, 0, "Registering QORMshTopoDomainIndex <", 2u, ",", 5, "> : ", 11);
  EXPECT_EQ(capture.Descriptions(),
            (std::vector<std::string>{
                "pid - 1 :  -> SurfaceFrozen : 1",
                "pid - 1 :  -> a : 0.1",
                "pid - 1 :  -> b : 1.05",
                "pid - 1 :  -> c : 1e-07",
                "pid - 1 :  -> n : -7",
                "pid - 1 :  -> Metric : Isotropic",
                "pid - 1 : Registering QORBody <" + p + "> : 3",
                "pid - 1 : Registering QOREdge <" + p + "> in QORFace <" + p + ">",
                "pid - 1 : Registering QORFace <" + p + "> in QORVolume <" + p + "> (inside=-1)",
                "pid - 1 : Registering QORMshTag <4000000000> : 9",
                "pid - 1 : Registering QORMshTopoDomainIndex <2,5> : 11",
            }));

  // They pass the same verbosity gate as every leveled line.
  capture.Clear();
  k.params.verbose.Set(0);
  LogTextTextTextBool(k, 1, " -> ", "SurfaceFrozen", " : ", true);
  LogTextPointerTextInt(k, 1, "Registering QORBody <", text, "> : ", 3);
  EXPECT_TRUE(capture.Messages().empty());
}

// The integers arrive as a separate array in argument order and are not written into the text. The
// loop repeats the same three sends at verbosity 0, 1 and 2 to show that the gate plays no part.
TEST_F(MessagesTest, AttachedIntegersGoOutUnfilteredInArgumentOrder) {
  KernelMesh::PushProcessId(k, 3);
  for (int verbose : {0, 1, 2}) {
    k.params.verbose.Set(verbose);
    capture.Clear();
    // A Handle goes out as its plain integer, here 34, and the unlisted severity 5 is sent as 0.
    SendPidMessageInts2(k, 8500, static_cast<Severity>(5), "missing vertex", 12, Handle<int>{34});
    SendAttachedInts3(k, 8910, Severity::Warning, "as given", Handle<int>{7}, -2, 9);
    SendPidMessageInts3(k, 8911, Severity::Error, "body", 1, 2, 3);
    const auto m = capture.Messages();
    ASSERT_EQ(m.size(), 3u) << "verbose " << verbose;
    EXPECT_EQ(m[0].description, "pid - 1-3 : missing vertex");
    EXPECT_EQ(m[0].code, 8500);
    EXPECT_EQ(m[0].severity, 0);
    EXPECT_EQ(m[0].origin, 2);
    EXPECT_EQ(m[0].ints, (std::vector<std::int32_t>{12, 34}));
    EXPECT_TRUE(m[0].doubles.empty());
    EXPECT_EQ(m[1].description, "as given");  // no prefix
    EXPECT_EQ(m[1].severity, 1);
    EXPECT_EQ(m[1].ints, (std::vector<std::int32_t>{7, -2, 9}));
    EXPECT_TRUE(m[1].doubles.empty());
    EXPECT_EQ(m[2].description, "pid - 1-3 : body");
    EXPECT_EQ(m[2].severity, 2);
    EXPECT_EQ(m[2].ints, (std::vector<std::int32_t>{1, 2, 3}));
  }
}

TEST_F(MessagesTest, ProcessIdString) {
  // The fixture's kernel already holds id 1, so the empty string needs a kernel of its own.
  Kernel fresh;
  EXPECT_EQ(KernelMesh::GetPidString(fresh), "");
  // Ids are kept in push order and duplicates stay, so 1, 1, 2 gives "1-1-2".
  for (std::uint64_t id : {1u, 1u, 2u}) KernelMesh::PushProcessId(fresh, id);
  EXPECT_EQ(KernelMesh::GetPidString(fresh), "1-1-2");
  KernelMesh::PushProcessId(fresh, 18446744073709551615ull);
  EXPECT_EQ(KernelMesh::GetPidString(fresh), "1-1-2-18446744073709551615");
}

// Interrupt callback answering with a preset return value and status.
struct InterruptAnswer {
  QORMshStatus result;
  std::int32_t status;
  // Counts the calls, so that the test can tell one question per check from none or several.
  int calls = 0;
};

// Reads its preset answer through the user pointer, which must point to an InterruptAnswer. The
// status is passed by reference and the return value is a second, separate channel; either one can
// stop the kernel.
QORMshStatus Answer(std::int32_t& status, void* user) {
  auto* a = static_cast<InterruptAnswer*>(user);
  ++a->calls;
  EXPECT_EQ(status, 0);  // the check starts the status at 0
  status = a->status;
  return a->result;
}

// A nonzero result stops whatever the status, as in the row {1, 0}. With result 0 only the
// statuses 1 and 2 stop; 3 and -1 let the run go on.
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
    // The kernel holds the address of an answer that lives for one pass of the loop, so callback
    // and user data are set again before each check.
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
    // Holds on the throwing path too: the callback is asked once and not again after it requests a
    // stop.
    EXPECT_EQ(answer.calls, 1);
  }
}

}  // namespace
}  // namespace kyt::kernel
