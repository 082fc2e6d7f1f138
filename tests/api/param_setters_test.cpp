// The setter kinds of the parameter block and the interface's no-throw sender. The master
// kernel here has never been through Init ("debug" unset), as the setters may be called
// before it: every message must still reach the host and no setter may throw.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "api/api_message.hpp"
#include "api/param_setters.hpp"
#include "bridge/bridge.hpp"
#include "foundation/kernel/process_ids.hpp"
#include "host/mesh/message.h"
#include "support/message_capture.hpp"

namespace kyt::kernel {
namespace {

using test::CapturedMessage;
using test::MessageCapture;

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

// The full text of a refusal, compared character for character. The "pid - 1" prefix comes from
// the process id the fixture pushes, and `name` is the text given to the setter, so
// Rejection("HoleSize") has "HoleSize" after "KYTKernelUserParams-Exception : ".
std::string Rejection(const std::string& name) {
  return "pid - 1 : An error occurred while setting parameter.\nKYTKernelUserParams-Exception : " + name +
         "\nOverwriting parameter with default value.";
}

// Each test gets its own master, with process id 1 on its stack and the capture attached as the
// host. The capture is declared after the master, so it is destroyed first.
class ParamSettersTest : public ::testing::Test {
 protected:
  ParamSettersTest() {
    KernelMesh::PushProcessId(master, 1);
    capture.Attach(master);
  }
  UserParams& p() { return master.params; }
  Bridge master;
  MessageCapture capture;
};

TEST_F(ParamSettersTest, ValidatingSetterStoresOrRejectsByItsRule) {
  using Field = OptionalValue<double> UserParams::*;
  // A pointer to member lets one table drive many fields of type double; the field is chosen by
  // this pointer, and the name beside it serves only the message.
  struct Row {
    Field field;
    const char* name;
    ParamRule rule;
    // The value held before the call. Rows with one show that a refusal keeps it, rows without one
    // that a refusal leaves the field unset.
    std::optional<double> earlier;
    double value;
    bool accepted;
  };
  // The rows sit on the edges of the rules: GreaterThanOne refuses 1.0 and takes 1.0000001,
  // AtLeastZero takes 0.0, GreaterThanZero refuses it, and MinusOneToOne includes both of its
  // ends.
  const Row rows[] = {
      {&UserParams::surfaceGradation, "SurfaceGradation", ParamRule::GreaterThanOne, std::nullopt, 1.0, false},
      {&UserParams::surfaceGradation, "SurfaceGradation", ParamRule::GreaterThanOne, 1.2, 1.0, false},
      {&UserParams::surfaceGradation, "SurfaceGradation", ParamRule::GreaterThanOne, 1.2, 1.0000001, true},
      {&UserParams::surfaceMaxEdgeLength, "SurfaceMaxEdgeLenth", ParamRule::AtLeastZero, std::nullopt, -1.0, false},
      {&UserParams::externalGapSize, "ExternalGapSize", ParamRule::AtLeastZero, std::nullopt, 0.0, true},
      {&UserParams::chordalError, "ChordalError", ParamRule::GreaterThanZero, std::nullopt, 0.0, false},
      {&UserParams::chordalError, "ChordalError", ParamRule::GreaterThanZero, 0.5, -0.1, false},
      {&UserParams::gapHitAngleCos, "GapHitAngleCos", ParamRule::MinusOneToOne, std::nullopt, -1.0, true},
      {&UserParams::gapHitAngleCos, "GapHitAngleCos", ParamRule::MinusOneToOne, std::nullopt, 1.0, true},
      {&UserParams::gapHitAngleCos, "GapHitAngleCos", ParamRule::MinusOneToOne, 0.5, -1.0000001, false},
      {&UserParams::gapHitAngleCos, "GapHitAngleCos", ParamRule::MinusOneToOne, std::nullopt, 1.0000001, false},
      // What is not a finite number is refused by every rule, as a value the rule rejects.
      {&UserParams::surfaceGradation, "SurfaceGradation", ParamRule::GreaterThanOne, 1.2, kNaN, false},
      {&UserParams::surfaceGradation, "SurfaceGradation", ParamRule::GreaterThanOne, 1.2, kInf, false},
      {&UserParams::chordalError, "ChordalError", ParamRule::GreaterThanZero, std::nullopt, kNaN, false},
      {&UserParams::chordalError, "ChordalError", ParamRule::GreaterThanZero, 0.5, kInf, false},
      {&UserParams::holeSize, "HoleSize", ParamRule::AtLeastZero, std::nullopt, kNaN, false},
      {&UserParams::holeSize, "HoleSize", ParamRule::AtLeastZero, 0.1, -kInf, false},
      {&UserParams::gapHitAngleCos, "GapHitAngleCos", ParamRule::MinusOneToOne, std::nullopt, kNaN, false},
      {&UserParams::volumeSizeShock, "VolumeSizeShock", ParamRule::Finite, 2.0, kNaN, false},
      {&UserParams::volumeSizeShock, "VolumeSizeShock", ParamRule::Finite, std::nullopt, -3.5, true},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(std::string(row.name) + " " + std::to_string(row.value));
    OptionalValue<double>& field = p().*row.field;
    // The rows share one master and several use the same field, so the state is rebuilt for each.
    // Otherwise the 1.0000001 accepted by the third row would still be there for a later one.
    field.Unset();
    if (row.earlier) field.Set(*row.earlier);
    capture.Clear();

    EXPECT_NO_THROW(SetValidatedParam(master, field, row.name, row.value, row.rule));

    const auto messages = capture.Messages();
    if (row.accepted) {
      EXPECT_TRUE(messages.empty());
      ASSERT_TRUE(field.isSet);
      // Exact equality: an accepted value is stored as given, neither rounded nor clamped.
      EXPECT_EQ(field.value, row.value);
      continue;
    }
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].description, Rejection(row.name));
    EXPECT_EQ(messages[0].code, 1);
    EXPECT_EQ(messages[0].severity, 2);
    // A refusal changes nothing: a field that held 1.2 still holds 1.2, and one that was unset is
    // still unset.
    EXPECT_EQ(field.isSet, row.earlier.has_value());
    if (row.earlier) {
      EXPECT_EQ(field.value, *row.earlier);
    }
  }
}

// The same setter on integer fields. Zero separates the two rules: NotZero refuses it for the
// process count, while AtLeastZero takes it for the layers and refuses -1.
TEST_F(ParamSettersTest, IntegerRules) {
  SetValidatedParam(master, p().maxNumberOfProcesses, "MaxNumberOfProcesses", 0, ParamRule::NotZero);
  SetValidatedParam(master, p().surfaceProximityLayers, "SurfaceProximityLayers", -1, ParamRule::AtLeastZero);
  EXPECT_FALSE(p().maxNumberOfProcesses.isSet);
  EXPECT_FALSE(p().surfaceProximityLayers.isSet);
  EXPECT_EQ(capture.Descriptions(),
            (std::vector<std::string>{Rejection("MaxNumberOfProcesses"), Rejection("SurfaceProximityLayers")}));

  capture.Clear();
  // The value's type may differ from the field's: an unsigned 4 is read back as the int 4.
  const unsigned four = 4u;
  SetValidatedParam(master, p().maxNumberOfProcesses, "MaxNumberOfProcesses", four, ParamRule::NotZero);
  SetValidatedParam(master, p().surfaceProximityLayers, "SurfaceProximityLayers", 0, ParamRule::AtLeastZero);
  EXPECT_EQ(p().maxNumberOfProcesses.Get("MaxNumberOfProcesses"), 4);
  EXPECT_EQ(p().surfaceProximityLayers.Get("SurfaceProximityLayers"), 0);
  EXPECT_TRUE(capture.Messages().empty());
}

// An exception thrown by the rule itself is caught in the setter and reported with a different
// first line. The text "rule failed" does not reach the host, the middle line of the message is
// empty, and the earlier 1.3 stays.
TEST_F(ParamSettersTest, AFailingRuleIsAnUnknownError) {
  p().volumeGradation.Set(1.3);
  const auto throwing = [](double) -> bool { throw std::runtime_error("rule failed"); };
  EXPECT_NO_THROW(SetValidatedParam(master, p().volumeGradation, "VolumeGradation", 2.0, throwing));
  const auto messages = capture.Messages();
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_EQ(messages[0].description,
            "pid - 1 : An unknown error occurred while setting parameter.\n\nOverwriting parameter with default value.");
  EXPECT_EQ(messages[0].code, 1);
  EXPECT_EQ(messages[0].severity, 2);
  EXPECT_EQ(p().volumeGradation.Get("VolumeGradation"), 1.3);

  // A predicate rule rejects through the same message as the table's rules.
  capture.Clear();
  // A predicate answers true to refuse: 2.0 > 1.5 holds, so 2.0 is rejected and 1.3 stays. A
  // predicate written as "is valid" would turn the result round.
  SetValidatedParam(master, p().volumeGradation, "VolumeGradation", 2.0, [](double v) { return v > 1.5; });
  EXPECT_EQ(capture.Descriptions(), std::vector<std::string>{Rejection("VolumeGradation")});
  EXPECT_EQ(p().volumeGradation.Get("VolumeGradation"), 1.3);
}

// The field holds the enumerator's integer, so Cartesian is read back as 2. Acceptance goes by the
// list passed in, not by the type, which is why plain integers with a list work as well.
TEST_F(ParamSettersTest, EnumeratedSetterStoresOnlyAcceptedEnumerators) {
  enum class Generation { Regular = 0, Orthogonal = 1, Cartesian = 2 };
  const auto accepted = {Generation::Regular, Generation::Orthogonal, Generation::Cartesian};
  SetEnumeratedParam(master, p().elementGeneration, Generation::Cartesian, accepted);
  EXPECT_EQ(p().elementGeneration.Get("ElementGeneration"), 2);
  EXPECT_TRUE(capture.Messages().empty());

  // A scoped enum has int beneath it, so 3 is a value it can hold although no enumerator has it.
  // This is how a caller's bad cast reaches the setter.
  SetEnumeratedParam(master, p().elementGeneration, static_cast<Generation>(3), accepted);
  SetEnumeratedParam(master, p().verbose, 3, {0, 1, 2});
  EXPECT_EQ(p().elementGeneration.Get("ElementGeneration"), 2);
  EXPECT_FALSE(p().verbose.isSet);
  const auto messages = capture.Messages();
  ASSERT_EQ(messages.size(), 2u);
  for (const CapturedMessage& m : messages) {
    // Unlike a rule's refusal, this message does not name the parameter, so the two refusals read
    // the same and only their number tells them apart.
    EXPECT_EQ(m.description, "pid - 1 : internal error");
    EXPECT_EQ(m.code, 1);
    EXPECT_EQ(m.severity, 2);
  }
}

// A flag is true for any double that does not compare equal to zero. NaN compares unequal to
// everything and gives true; -0.0 equals 0.0 and gives false.
TEST_F(ParamSettersTest, FlagFromDoubleAndPlainSetters) {
  SetFlagFromDouble(p().legacySpikes, 0.5);
  EXPECT_TRUE(p().legacySpikes.Get("LegacySpikes"));
  SetFlagFromDouble(p().legacySpikes, 0.0);
  // 0.0 stores an explicit false, which is not the same as leaving the flag unset, so isSet is
  // checked apart from the value.
  EXPECT_TRUE(p().legacySpikes.isSet);
  EXPECT_FALSE(p().legacySpikes.value);
  SetFlagFromDouble(p().preserveSurfaceGenus, kNaN);
  EXPECT_TRUE(p().preserveSurfaceGenus.Get("PreserveSurfaceGenus"));
  SetFlagFromDouble(p().preserveSurfaceGenus, -0.0);
  EXPECT_FALSE(p().preserveSurfaceGenus.value);

  SetPlainParam(p().volumeSizeShock, -3.5);  // no rule: any value
  SetPlainParam(p().surfaceFrozen, true);
  SetPlainParam(p().numberOfSubdomains, 0);
  EXPECT_EQ(p().volumeSizeShock.Get("VolumeSizeShock"), -3.5);
  EXPECT_TRUE(p().surfaceFrozen.Get("SurfaceFrozen"));
  EXPECT_EQ(p().numberOfSubdomains.Get("NumberOfSubdomains"), 0);
  EXPECT_TRUE(capture.Messages().empty());
}

TEST_F(ParamSettersTest, EnforcedSetterOnlyLogsItsLine) {
  // The work is passed as a callable so that the enforced setter can decide whether to run it at
  // all.
  const auto setVerbose = [&](bool enforced, int value) {
    SetEnforcedParam(master, enforced, "SetVerbose", "verbose",
                     [&] { SetEnumeratedParam(master, p().verbose, value, {0, 1, 2}); });
  };
  // 0 is on the accepted list, so a field still unset afterwards shows that the callable was
  // skipped, not that the value was refused.
  setVerbose(true, 0);
  EXPECT_FALSE(p().verbose.isSet);
  auto messages = capture.Messages();
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_EQ(messages[0].description, "pid - 1 : SetVerbose ignored : verbose is enforced");
  EXPECT_EQ(messages[0].code, 0);
  EXPECT_EQ(messages[0].severity, 0);

  // Under minimal verbosity the line is dropped, and the value is still left alone.
  capture.Clear();
  // The verbosity being set is also the one that filters the log line: with 0 stored, the
  // "ignored" line is no longer sent.
  p().verbose.Set(0);
  setVerbose(true, 2);
  EXPECT_TRUE(capture.Messages().empty());
  EXPECT_EQ(p().verbose.value, 0);

  // Not enforced: the setter runs.
  setVerbose(false, 2);
  EXPECT_EQ(p().verbose.value, 2);
  // verbose is 2 by now, so the line is written again. It is the only one captured since the last
  // Clear, which also shows that the setter that ran just before sent nothing.
  SetEnforcedParam(master, true, "SetNewWrap", "newWrap", [&] { SetPlainParam(p().newWrap, true); });
  EXPECT_FALSE(p().newWrap.isSet);
  EXPECT_EQ(capture.Descriptions(), std::vector<std::string>{"pid - 1 : SetNewWrap ignored : newWrap is enforced"});
}

TEST_F(ParamSettersTest, RecordedSetterRunsItsWork) {
  QORMshReplay idle("QORIMshKYTCore");  // not recording: the setter runs alone
  // The value is given twice, once for the record and once inside the work. 1.0 is refused by the
  // rule, so the rejection message proves that the work ran.
  RunRecordedSetter(idle, "QORIMshKYTCore::SetSurfaceGradation", 1.0, [&] {
    SetValidatedParam(master, p().surfaceGradation, "SurfaceGradation", 1.0, ParamRule::GreaterThanOne);
  });
  EXPECT_FALSE(p().surfaceGradation.isSet);
  EXPECT_EQ(capture.Descriptions(), std::vector<std::string>{Rejection("SurfaceGradation")});
}

TEST_F(ParamSettersTest, WorkersForkedAfterTheSettersReadWhatTheMasterReads) {
  p().debug.Set(false);
  p().debugDeep.Set(false);
  p().debugPrefix.Set("run");
  SetValidatedParam(master, p().volumeGradation, "VolumeGradation", 1.2, ParamRule::GreaterThanOne);
  // Refused, so surfaceGradation stays unset in the master and in each worker forked from it.
  // GetSurfaceGradation then falls back on the volume gradation, which is why 1.2 is expected
  // below.
  SetValidatedParam(master, p().surfaceGradation, "SurfaceGradation", 1.0, ParamRule::GreaterThanOne);

  // The master and three workers, as a pool of four processes is built.
  std::vector<std::unique_ptr<Kernel>> workers;
  for (int i = 0; i < 3; ++i) workers.push_back(master.Fork());
  // Changed after the forks on purpose: a worker has its own copy of the parameters from the
  // moment of the fork and must still read "run".
  p().debugPrefix.Set("changed");

  for (const auto& w : workers) {
    const UserParams& q = w->params;
    EXPECT_EQ(q.volumeGradation.Get("VolumeGradation"), p().volumeGradation.value);
    EXPECT_FALSE(q.surfaceGradation.isSet);
    EXPECT_EQ(q.GetSurfaceGradation(), p().GetSurfaceGradation());
    EXPECT_EQ(q.GetSurfaceGradation(), 1.2);
    EXPECT_EQ(q.GetDebugPrefix(), "run");
    // The workers carry the master's callback, so their messages go to the same host.
    EXPECT_EQ(q.messageCallback, p().messageCallback);
  }
  EXPECT_EQ(p().GetDebugPrefix(), "changed");
}

// Compares the kernel's own sink, which throws while "debug" is unset, with the interface's
// senders, which deliver the same way but let nothing out.
TEST_F(ParamSettersTest, NoThrowSenderDeliversBeforeInit) {
  // The sink itself hands the message over, then refuses to go on without "debug".
  QORMshMessage direct;
  direct.SetDescription("direct");
  try {
    master.Message(direct);
    ADD_FAILURE() << "expected the sink to throw";
  } catch (const KernelException& e) {
    EXPECT_STREQ(e.what(), "KYTKernel-Exception : No default for debug");
  }
  // The message arrived although the call threw, so delivery comes before the look at "debug". It
  // has no "pid - 1" prefix either: that is added by the senders below, not by the sink.
  EXPECT_EQ(capture.Descriptions(), std::vector<std::string>{"direct"});

  capture.Clear();
  SendMessageNoThrow(master, 7, Severity::Warning, "through the interface");
  // verbose is unset here, and the default lets a line of level 1 through and drops one of level
  // 2, so two messages are expected from three calls.
  LogNoThrow(master, 1, "a line");
  LogNoThrow(master, 2, "dropped under normal verbosity");
  const auto messages = capture.Messages();
  ASSERT_EQ(messages.size(), 2u);
  EXPECT_EQ(messages[0].description, "pid - 1 : through the interface");
  EXPECT_EQ(messages[0].code, 7);
  EXPECT_EQ(messages[0].severity, 1);
  EXPECT_EQ(messages[0].origin, 2);
  EXPECT_EQ(messages[1].description, "pid - 1 : a line");
  EXPECT_EQ(messages[1].severity, 0);

  // Without a host callback too.
  Bridge silent;
  EXPECT_NO_THROW(SendMessageNoThrow(silent, 1, Severity::Error, "nobody listens"));
}

}  // namespace
}  // namespace kyt::kernel
