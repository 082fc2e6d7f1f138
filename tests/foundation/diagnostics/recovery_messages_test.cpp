// The senders shared by the boundary recovery and the vertex insertion: their lines pass
// the verbosity gate, and the coded message carries its prefix, severity and one int.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "foundation/diagnostics/recovery_messages.hpp"
#include "foundation/kernel/process_ids.hpp"
#include "foundation/kernel/single_kernel.hpp"
#include "support/message_capture.hpp"

namespace kyt::kernel {
namespace {

using test::CapturedMessage;
using test::MessageCapture;

// Sends lines and one coded message through the recovery senders and inspects what the host
// callback captured. The constructor sets process id 1, which gives the "pid - 1 : " prefix, turns
// both debug switches off and starts at normal verbosity. The first test moves the verbosity to
// show that LogEmssi and LogRecoveryIteration obey the gate; the second sets it to minimal and
// shows that RaiseMessageWithPid does not.
class RecoveryMessagesTest : public ::testing::Test {
 protected:
  RecoveryMessagesTest() {
    KernelMesh::PushProcessId(k, 1);
    k.params.debug.Set(false);
    k.params.debugDeep.Set(false);
    k.params.verbose.Set(kVerboseNormal);
    capture.Attach(k);
  }
  Kernel k;
  MessageCapture capture;
};

TEST_F(RecoveryMessagesTest, LinesAreThePartsInOrderUnderTheGate) {
  surface::LogEmssi(k, 1, "Merged ", 2, " vertices with max distance = ", 0.5);
  surface::LogRecoveryIteration(k, 1, "Partial surface vertices insertion ", 1, " : ", 40, " - ", 2, " : ", 3,
                                " remaining (", 45, ")");
  EXPECT_EQ(capture.Descriptions(), (std::vector<std::string>{
                                        "pid - 1 : Merged 2 vertices with max distance = 0.5",
                                        "pid - 1 : Partial surface vertices insertion 1 : 40 - 2 : 3 remaining (45)"}));
  for (const CapturedMessage& m : capture.Messages()) {
    EXPECT_EQ(m.code, 0);
    EXPECT_EQ(m.severity, 0);
    EXPECT_TRUE(m.ints.empty());
  }

  // Starts the gate cases afresh. Level 2 is dropped under normal verbosity and passes under
  // maximal; level 1 is dropped under minimal. The differing numbers 3 and 4 tell which call
  // produced the one line left at the end.
  capture.Clear();
  surface::LogRecoveryIteration(k, 2, "a", 1, "b", 2, "c", 3, "d", 4, "e", 5, "f");
  surface::LogEmssi(k, 2, "emssi : ", 3, " ", 0.25);
  EXPECT_TRUE(capture.Messages().empty()) << "level 2 is filtered under normal verbosity";
  k.params.verbose.Set(kVerboseMaximal);
  surface::LogEmssi(k, 2, "emssi : ", 3, " ", 0.25);
  k.params.verbose.Set(kVerboseMinimal);
  surface::LogEmssi(k, 1, "emssi : ", 4, " ", 0.25);
  EXPECT_EQ(capture.Descriptions(), std::vector<std::string>{"pid - 1 : emssi : 3 0.25"});
}

TEST_F(RecoveryMessagesTest, RaisedMessageCarriesCodeSeverityPrefixAndOneInt) {
  k.params.verbose.Set(kVerboseMinimal);  // never filtered
  KernelMesh::PushProcessId(k, 3);
  struct Row {
    int requested;
    int sent;
  };
  // Severities 0, 1 and 2 go out unchanged and a value outside that range becomes 0, tried on both
  // sides with 3 and -1.
  for (const Row row : {Row{2, 2}, Row{1, 1}, Row{0, 0}, Row{3, 0}, Row{-1, 0}}) {
    SCOPED_TRACE(row.requested);
    capture.Clear();
    surface::RaiseMessageWithPid(k, 5500, static_cast<Severity>(row.requested), "Cannot insert all vertices", 7);
    const std::vector<CapturedMessage> got = capture.Messages();
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].code, 5500);
    EXPECT_EQ(got[0].severity, row.sent);
    EXPECT_EQ(got[0].origin, 2);
    EXPECT_EQ(got[0].description, "pid - 1-3 : Cannot insert all vertices");
    // The integer travels beside the text, so the description above must not contain the 7.
    EXPECT_EQ(got[0].ints, std::vector<std::int32_t>{7});
    EXPECT_FALSE(got[0].doublesAttached);
  }
}

}  // namespace
}  // namespace kyt::kernel
