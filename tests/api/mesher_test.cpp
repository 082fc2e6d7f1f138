// The mesher objects: environment overrides read at construction and applied by Init, a
// mesher whose construction failed, the defaults of Init, the callback trampolines and
// setters, the GetMesh slots, the marker export and the flag read at load.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <functional>
#include <map>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "QORIMshKYT.h"
#include "QORIMshKYTCore.h"
#include "api/helper_block.hpp"
#include "api/mesher_fixture.hpp"
#include "foundation/errors/exceptions.hpp"
#include "foundation/kernel/load_time_flags.hpp"
#include "host/mesh/message.h"
#include "host/system/collections.h"
#include "support/message_capture.hpp"

namespace {

// When the program is started again by ExecSelf to look at the flag read at load, it
// answers by its exit code before any test runs: 3 for true, 4 for false.
const bool kLoadFlagProbe = [] {
  // Only the presence of the variable counts, not its value. The lambda runs while this file's
  // constants are initialised, so an ordinary run passes through here too and must leave the
  // variable unset. _exit ends the process at once, without running exit handlers or destructors.
  if (std::getenv("KYT_API_LOAD_FLAG_PROBE") != nullptr) {
    ::_exit(kyt::kernel::PreciseWrapGapRefinementOn() ? 3 : 4);
  }
  return false;
}();

}  // namespace

namespace kyt::test {
namespace {

using Core = QORIMshKYTCore<0>;

// The overrides are read when a mesher is constructed, so they must be gone before a test body
// builds one in this process. Tests that need an override set it through RunInChild instead, which
// keeps it out of the tests that follow.
class MesherTest : public ::testing::Test {
 protected:
  void SetUp() override { ClearOverrideEnvironment(); }
};

// ---- environment overrides, each in a child process

struct OverrideCase {
  const char* name;
  // An empty value still counts as set: the "debug empty" case expects debug to be on.
  std::vector<EnvChange> env;
  // What the child reports after Init, line by line.
  std::vector<std::string> expected;
};

// After Init: the debug flags, the verbosity (or "unset"), the internal and public
// versions, and which of the lines about enforced settings were sent.
void ReportAfterInit(std::ostream& out) {
  Core mesher;
  HostMessages host;
  // The log has to be in place before Init, because the lines about enforced settings are sent
  // while Init runs and are looked up in this log below.
  host.Install(mesher);
  out << "init " << mesher.Init() << '\n';
  const kernel::UserParams& p = BlockOf(mesher)->Master().params;
  out << "debug " << p.debug.Get("debug") << " deep " << p.debugDeep.Get("debug deep") << '\n';
  // The fields are read directly because Get throws on a parameter that has neither a value nor a
  // default, and verbose has neither unless it is forced.
  out << "verbose " << (p.verbose.isSet ? std::to_string(p.verbose.value) : "unset") << '\n';
  // The internal number is one above the public one: 5 is reported as 4, and 6 as 5.
  out << "version " << p.version.Get("version") << " public " << mesher.GetKernelVersion() << '\n';
  // The lines are written in this fixed order, not in the order they were sent, so the expected
  // lists must follow it. No case lists the third line; if Init sent it, the comparison would
  // fail.
  for (const char* line : {"SetVerbose was enforced", "KernelVersion was enforced",
                           "SetKernelVersion ignored : kernelVersion is enforced"}) {
    if (host.Has(Master(line))) out << line << '\n';
  }
}

TEST_F(MesherTest, EnvironmentOverridesAreAppliedByInit) {
  ScratchDirectory dir("api_overrides");
  // For the two debug variables presence alone decides: an empty string and "no" both switch the
  // flag on. The verbosity must match exactly, so "Normal" with a capital leaves it unset while
  // "normal" gives 1. The version is parsed as a number, and the blank in " 9" is skipped.
  const std::vector<OverrideCase> cases = {
      {"none", {}, {"init 0", "debug 0 deep 0", "verbose unset", "version 5 public 4"}},
      {"debug empty", {{"QORMshKYTCoreForceDebug", ""}}, {"init 0", "debug 1 deep 0", "verbose unset", "version 5 public 4"}},
      {"deep", {{"QORMshKYTCoreForceDebugDeep", "no"}}, {"init 0", "debug 0 deep 1", "verbose unset", "version 5 public 4"}},
      {"verbose Normal", {{"QORMshKYTCoreForceVerbose", "Normal"}}, {"init 0", "debug 0 deep 0", "verbose unset", "version 5 public 4"}},
      {"verbose minimal",
       {{"QORMshKYTCoreForceVerbose", "minimal"}},
       {"init 0", "debug 0 deep 0", "verbose 0", "version 5 public 4", "SetVerbose was enforced"}},
      {"verbose normal",
       {{"QORMshKYTCoreForceVerbose", "normal"}},
       {"init 0", "debug 0 deep 0", "verbose 1", "version 5 public 4", "SetVerbose was enforced"}},
      {"verbose maximal",
       {{"QORMshKYTCoreForceVerbose", "maximal"}},
       {"init 0", "debug 0 deep 0", "verbose 2", "version 5 public 4", "SetVerbose was enforced"}},
      {"version 6",
       {{"QORMshKYTCoreForceKernelVersion", "6"}},
       {"init 0", "debug 0 deep 0", "verbose unset", "version 6 public 5", "KernelVersion was enforced"}},
      // Stored unchecked: the getter reports the number it cannot map and answers 0.
      {"version 9",
       {{"QORMshKYTCoreForceKernelVersion", " 9"}},
       {"init 0", "debug 0 deep 0", "verbose unset", "version 9 public 0", "KernelVersion was enforced"}},
  };
  for (const OverrideCase& c : cases) {
    SCOPED_TRACE(c.name);
    // Every case gets its own child, so an override from one row cannot leak into the next, and
    // the environment of the test process stays as it is.
    const ChildResult r = RunInChild(c.env, dir.path().string(), ReportAfterInit);
    EXPECT_EQ(r.exitCode, 0) << r.report;
    std::vector<std::string> lines;
    std::istringstream in(r.report);
    // The newline that ends the report yields no extra empty line, so the expected lists need no
    // trailing entry.
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    EXPECT_EQ(lines, c.expected);
    // Applying an override writes nothing to the error stream. This also holds for version 9,
    // whose unmappable number is reported by another route.
    EXPECT_EQ(r.errorText, "");
  }
}

TEST_F(MesherTest, ForcedPrefixAndNewWrapReachTheBlock) {
  ScratchDirectory dir("api_prefix");
  const std::string prefix = dir.Prefix("forced");
  const ChildResult r = RunInChild({{"QORMshKYTCoreForceDebugPrefix", prefix}, {"QORMshKYTCoreNewWrap", "0"}}, "",
                                   [](std::ostream& out) {
                                     Core mesher;
                                     HostMessages host;
                                     host.Install(mesher);
                                     // The chain depends on << evaluating its operands from left
                                     // to right, as C++17 guarantees: Init must have run before
                                     // the prefix, the parameter and the log are read. If this is
                                     // split into statements, Init has to stay first.
                                     out << mesher.Init() << ' ' << api::MesherAccess::OwnHelper(mesher)->GetDebugPrefix() << ' '
                                         << BlockOf(mesher)->Master().params.newWrap.Get("NewWrap") << ' '
                                         << host.Has(Master("DebugPrefix was enforced")) << ' '
                                         << host.Has(Master("NewWrap mode was enforced"));
                                   });
  // The fields are the Init status 0, the prefix, NewWrap, and one flag for each of the two
  // messages. NewWrap reads 1 although the variable holds "0", so here too it is the presence that
  // switches it on.
  EXPECT_EQ(r.report, "0 " + prefix + " 1 1 1");
}

// ---- a mesher whose construction failed

// Each entry point of a mesher without helper block, and what it gave: its result, or the
// text of the exception it threw.
void ReportEntryPoints(std::ostream& out) {
  Core mesher;
  // The helper is built directly on the mesher because there is no block that could own one. Its
  // calls must therefore cope with the missing block themselves.
  Core::helper h(mesher);
  // This line has no " = ", so the reader in the test picks it out by its "block " prefix.
  out << "block " << (BlockOf(mesher) == nullptr ? "none" : "present") << '\n';
  // The reader splits at the first " = " and stores the rows in a map. A name must therefore be
  // unique, or a later row would hide an earlier one, and it must not contain " = " itself.
  const auto row = [&](const char* name, const std::function<std::string()>& call) {
    out << name << " = " << OutcomeOf(call) << '\n';
  };
  const auto str = [](auto v) { return std::to_string(v); };
  // Only null or not null is reported, since an address would differ from run to run and could not
  // be compared.
  const auto ptr = [](const void* p) { return std::string(p == nullptr ? "null" : "pointer"); };
  // Gives calls without a result a text of their own. It is reached only if the call comes back;
  // if it throws, OutcomeOf reports the exception instead.
  const auto done = [](const std::function<void()>& f) {
    f();
    return std::string("returns");
  };
  QORMshMessage message;
  row("Init", [&] { return str(mesher.Init()); });
  row("InitWithReplay", [&] { return str(mesher.InitWithReplay("somewhere")); });
  row("SetMessageCallback", [&] { return str(mesher.SetMessageCallback(&HostMessages::Receive, nullptr)); });
  row("SetInterruptCallback", [&] {
    return str(mesher.SetInterruptCallback([](std::int32_t&, void*) -> QORMshStatus { return 0; }, nullptr));
  });
  row("GetMesh 8", [&] { return ptr(mesher.GetMesh(nullptr, 1u, QORMshElement::kAsStored)); });
  row("GetMesh 9", [&] { return ptr(mesher.GetMesh(nullptr)); });
  row("GetMesh 10", [&] { return ptr(mesher.GetMesh(nullptr, 1u)); });
  row("Reset", [&] { return str(mesher.Reset()); });
  row("Sleep", [&] { return done([&] { mesher.Sleep(); }); });
  row("SetKernelVersion", [&] { return done([&] { mesher.SetKernelVersion(QORMshKYTKernelVersion2); }); });
  row("GetKernelVersion", [&] { return str(mesher.GetKernelVersion()); });
  row("ConvertKernelVersionToUniqueID", [&] { return str(mesher.ConvertKernelVersionToUniqueID(QORMshKYTKernelVersion1)); });
  row("ConvertUniqueIDToKernelVersion", [&] { return str(mesher.ConvertUniqueIDToKernelVersion(3)); });
  row("CreateMesh", [&] { return str(h.CreateMesh([] {})); });
  row("DebugDisableVolume", [&] { return done([&] { h.DebugDisableVolume(true); }); });
  row("ExecuteCodeAt", [&] { return str(h.ExecuteCodeAt(QORMshKYTKernelVersion4)); });
  row("ExecuteCodeFrom", [&] { return str(h.ExecuteCodeFrom(QORMshKYTKernelVersion4)); });
  row("ExecuteCodeStrictlyFrom", [&] { return str(h.ExecuteCodeStrictlyFrom(QORMshKYTKernelVersion4)); });
  row("ExecuteCodeBetween", [&] { return str(h.ExecuteCodeBetween(QORMshKYTKernelVersion0, QORMshKYTKernelVersion7)); });
  row("Info", [&] { return done([&] { h.Info("i"); }); });
  row("Warning", [&] { return done([&] { h.Warning("w"); }); });
  row("Error", [&] { return done([&] { h.Error("e"); }); });
  row("Message", [&] { return done([&] { h.Message(message); }); });
  row("IsDebug", [&] { return str(h.IsDebug()); });
  row("IsDebugDeep", [&] { return str(h.IsDebugDeep()); });
  row("GetDebugPrefix", [&] { return std::string(h.GetDebugPrefix()); });
  row("Export", [&] { return ptr(h.Export()); });
  row("Export edge", [&] { return ptr(h.Export(static_cast<QOREdge*>(nullptr))); });
  row("ExportPolyBody", [&] { return ptr(h.ExportPolyBody(nullptr)); });
  row("IsFromGapFill", [&] { return str(h.IsFromGapFill(nullptr)); });
  row("Track vertex", [&] { return str(mesher.Track(nullptr, QORMshVertexIndex(1)).Value()); });
  row("Track element", [&] { return str(mesher.Track(nullptr, QORMshElementIndex(1)).Value()); });
  // Read after the Info, Warning, Error and Message rows on purpose: a count of 0 shows that those
  // calls dropped their messages and did not hand them to the host base.
  row("received", [&] { return str(mesher.ReceivedMessageCount()); });

  // Constructed only now, so its construction error comes after the two Init errors of the first
  // mesher. The error text expected by the test relies on this order.
  QORIMshKYT<0> cad;
  row("CAD Init", [&] { return str(cad.Init()); });
  row("CAD GetMesh body", [&] { return ptr(cad.GetMesh(static_cast<QORBody*>(nullptr))); });
  row("CAD received", [&] { return str(cad.ReceivedMessageCount()); });
}

TEST_F(MesherTest, AForcedVersionThatIsNoNumberLeavesAMesherWithoutHelperBlock) {
  const std::string failed = std::to_string(QOR_E_FAIL);
  const std::string notInitialized = "throws KYTCore-Exception : QORIMshKYTCore is not initialized";
  // The pattern to keep when adding an entry point: calls that return a status give QOR_E_FAIL,
  // mesh getters and exports give null, and message calls return silently. Most queries about
  // version or debug state throw, as do Reset and Sleep, whereas SetKernelVersion returns quietly.
  const std::map<std::string, std::string> expected = {
      {"block", "none"},
      {"Init", failed},
      {"InitWithReplay", failed},
      {"SetMessageCallback", failed},
      {"SetInterruptCallback", failed},
      {"GetMesh 8", "null"},
      {"GetMesh 9", "null"},
      {"GetMesh 10", "null"},
      {"Reset", notInitialized},
      {"Sleep", notInitialized},
      {"SetKernelVersion", "returns"},
      {"GetKernelVersion", notInitialized},
      {"ConvertKernelVersionToUniqueID", notInitialized},
      {"ConvertUniqueIDToKernelVersion", notInitialized},
      {"CreateMesh", failed},
      {"DebugDisableVolume", "returns"},
      {"ExecuteCodeAt", notInitialized},
      {"ExecuteCodeFrom", notInitialized},
      {"ExecuteCodeStrictlyFrom", notInitialized},
      {"ExecuteCodeBetween", notInitialized},
      {"Info", "returns"},
      {"Warning", "returns"},
      {"Error", "returns"},
      {"Message", "returns"},
      {"IsDebug", notInitialized},
      {"IsDebugDeep", notInitialized},
      {"GetDebugPrefix", notInitialized},
      {"Export", "null"},
      {"Export edge", "null"},
      {"ExportPolyBody", "null"},
      {"IsFromGapFill", "0"},
      {"Track vertex", "0"},
      {"Track element", "0"},
      {"received", "0"},
      {"CAD Init", failed},
      {"CAD GetMesh body", "null"},
      {"CAD received", "0"},
  };
  // "abc" cannot be parsed as a number. The constructor reports that and still completes, so the
  // child goes on to call the entry points on an object without a block.
  const ChildResult r = RunInChild({{"QORMshKYTCoreForceKernelVersion", "abc"}}, "", ReportEntryPoints);
  // The child returned normally, so the meshers were destroyed without harm.
  EXPECT_EQ(r.exitCode, 0) << r.report;
  std::map<std::string, std::string> seen;
  std::istringstream in(r.report);
  for (std::string line; std::getline(in, line);) {
    const std::size_t eq = line.find(" = ");
    // The 3 skips the separator: in "IsFromGapFill = 0" it is found at index 13, so the key is the
    // first 13 characters and the value "0" starts at 16.
    if (eq != std::string::npos) seen[line.substr(0, eq)] = line.substr(eq + 3);
    if (line.rfind("block ", 0) == 0) seen["block"] = line.substr(6);
  }
  // Comparing whole maps fails on a missing row and on an unexpected one, so a row added to
  // ReportEntryPoints needs an entry in the expected map as well.
  EXPECT_EQ(seen, expected);
  // Both meshers report their construction, and each Init its missing block.
  EXPECT_EQ(r.errorText,
            "QORIMshKYTCore fatal error : invalid stoi argument\n"
            "QORIMshKYTCore init fatal error\n"
            "QORIMshKYTCore init fatal error\n"
            "QORIMshKYTCore fatal error : invalid stoi argument\n"
            "QORIMshKYTCore init fatal error\n");
}

TEST_F(MesherTest, AForcedVersionOutOfTheIntRangeIsReportedWithItsOwnText) {
  // 99999999999 consists of digits only but exceeds the largest 32-bit int, 2147483647, so the
  // conversion fails by range and not by syntax. Init is not called, which is why the error stream
  // holds a single line.
  const ChildResult r = RunInChild({{"QORMshKYTCoreForceKernelVersion", "99999999999"}}, "", [](std::ostream& out) {
    Core mesher;
    out << (BlockOf(mesher) == nullptr ? "none" : "present");
  });
  EXPECT_EQ(r.report, "none");
  EXPECT_EQ(r.errorText, "QORIMshKYTCore fatal error : stoi argument out of range\n");
}

// ---- Init without overrides

TEST_F(MesherTest, InitSetsTheDefaultsAndReplacesAnEarlierVersion) {
  Core mesher;
  Core::helper h(mesher);
  // The block exists as soon as construction succeeds, but its parameters get their defaults only
  // in Init. Until then a query throws and names the parameter.
  EXPECT_EQ(ExceptionText([&] { h.IsDebug(); }), "KYTKernel-Exception : No default for debug");
  EXPECT_EQ(ExceptionText([&] { mesher.GetKernelVersion(); }), "KYTKernel-Exception : No default for version");
  // Set before Init to show that it does not survive: afterwards the version is public 4, internal
  // 5, and not 7.
  mesher.SetKernelVersion(QORMshKYTKernelVersion7);

  EXPECT_EQ(mesher.Init(), QOR_S_OK);
  const kernel::UserParams& p = BlockOf(mesher)->Master().params;
  EXPECT_FALSE(p.debug.Get("debug"));
  EXPECT_FALSE(p.debugDeep.Get("debug deep"));
  EXPECT_STREQ(h.GetDebugPrefix(), "undefined");
  EXPECT_FALSE(h.IsDebug());
  EXPECT_FALSE(h.IsDebugDeep());
  EXPECT_EQ(p.version.Get("version"), 5);
  EXPECT_EQ(mesher.GetKernelVersion(), QORMshKYTKernelVersion4);
  // Unlike the debug flags, these two are left without a value by Init, so the test looks at isSet
  // and does not call Get.
  EXPECT_FALSE(p.verbose.isSet);
  EXPECT_FALSE(p.newWrap.isSet);
  // A second Init applies the same again.
  mesher.SetKernelVersion(QORMshKYTKernelVersion2);
  EXPECT_EQ(mesher.Init(), QOR_S_OK);
  EXPECT_EQ(mesher.GetKernelVersion(), QORMshKYTKernelVersion4);
}

TEST_F(MesherTest, ReplayOfADirectoryWithoutRecordIsReportedOnTheErrorStream) {
  ScratchDirectory dir("api_replay");
  const ChildResult r = RunInChild({}, "", [&](std::ostream& out) {
    Core mesher;
    // The replay has to run before the flag is read, and the left-to-right order of << ensures
    // that. Before the defaults are set, reading debug would throw.
    out << mesher.InitWithReplay(dir.path().c_str()) << ' '
        << BlockOf(mesher)->Master().params.debug.Get("debug");
  });
  // The 0 after the failure status shows that the defaults were applied even though the replay
  // itself failed.
  EXPECT_EQ(r.report, std::to_string(QOR_E_FAIL) + " 0");
  // rfind with position 0 tests for a prefix, so whatever follows the first line of the error text
  // is left open.
  EXPECT_EQ(r.errorText.rfind("An exception has been thrown while replaying .KYTReplay\n", 0), 0u) << r.errorText;
}

// ---- callbacks

// A host mesher that drops every message and asks to stop with status 2.
class DemandingMesher : public Core {
 public:
  std::int32_t MessageCallback(const QORMshMessage&) const override {
    ++dropped;
    // The failure is returned so that the test can tell whether the trampoline passes it on; it
    // does not, and answers QOR_S_OK.
    return QOR_E_FAIL;
  }
  std::int32_t InterruptCallback() const override { return 2; }
  // Mutable because the overridden callback is const yet has to count its calls.
  mutable int dropped = 0;
};

TEST_F(MesherTest, KernelMessagesReachTheHostBaseUntilACallbackIsSet) {
  Core mesher;
  Core::helper h(mesher);
  // Messages already reach the base before Init, so the connection is made during construction.
  h.Warning("before Init");
  ASSERT_EQ(mesher.ReceivedMessageCount(), 1);
  EXPECT_EQ(mesher.LastReceivedMessages().back().GetDescription(), Master("before Init"));
  EXPECT_EQ(mesher.LastReceivedMessages().back().GetSeverity(), 1);

  // A null function is refused and the callback in place stays, so the next error is still counted
  // by the base, which brings the count to 2.
  EXPECT_EQ(mesher.SetMessageCallback(nullptr, &mesher), QOR_E_FAIL);
  h.Error("still the base");
  EXPECT_EQ(mesher.ReceivedMessageCount(), 2);

  HostMessages host;
  host.Install(mesher);
  h.Error("now the host");
  // The installed callback replaces the base and does not add to it: the base count stays at 2 and
  // the host holds just the one new message.
  EXPECT_EQ(mesher.ReceivedMessageCount(), 2);
  EXPECT_EQ(host.Descriptions(), std::vector<std::string>{Master("now the host")});
}

TEST_F(MesherTest, TrampolinesForwardToTheMesherAndRefuseNullArguments) {
  DemandingMesher mesher;
  QORMshMessage message;
  message.SetDescription("hello");
  EXPECT_EQ(Core::MessageTrampoline(&message, &mesher), QOR_S_OK);  // whatever the base did with it
  EXPECT_EQ(mesher.dropped, 1);
  EXPECT_EQ(Core::MessageTrampoline(nullptr, &mesher), QOR_E_FAIL);
  EXPECT_EQ(Core::MessageTrampoline(&message, nullptr), QOR_E_FAIL);
  // The count is unchanged, so neither refused call got as far as the mesher.
  EXPECT_EQ(mesher.dropped, 1);

  // 7 is an arbitrary start value that exposes a write: the refused call must leave it alone, and
  // the accepted one must replace it with the 2 from InterruptCallback.
  std::int32_t status = 7;
  EXPECT_EQ(Core::InterruptTrampoline(status, nullptr), QOR_E_FAIL);
  EXPECT_EQ(status, 7);
  EXPECT_EQ(Core::InterruptTrampoline(status, &mesher), QOR_S_OK);
  EXPECT_EQ(status, 2);

  // The kernel reaches the overridden slots through the trampolines.
  EXPECT_EQ(mesher.Init(), QOR_S_OK);
  Core::helper(mesher).Warning("to the host");
  // The count was 1 before Init and the warning adds one, so this also shows that Init sent no
  // message of its own.
  EXPECT_EQ(mesher.dropped, 2);
  // CheckInterruption asks the current interrupt callback and turns the 2 it reports into an
  // exception.
  EXPECT_EQ(ExceptionText([&] { kernel::CheckInterruption(BlockOf(mesher)->Master()); }),
            "KYTKernel-Exception : User interruption requested");
  // As with the message callback, null is refused without disconnecting the old one, so the check
  // that follows must still throw.
  EXPECT_EQ(mesher.SetInterruptCallback(nullptr, nullptr), QOR_E_FAIL);
  EXPECT_EQ(ExceptionText([&] { kernel::CheckInterruption(BlockOf(mesher)->Master()); }),
            "KYTKernel-Exception : User interruption requested");
  // This callback leaves the status untouched and returns 0, which lets the check pass. It thereby
  // replaces the mesher's own demand to stop.
  EXPECT_EQ(mesher.SetInterruptCallback([](std::int32_t&, void*) -> QORMshStatus { return 0; }, nullptr), QOR_S_OK);
  EXPECT_EQ(ExceptionText([&] { kernel::CheckInterruption(BlockOf(mesher)->Master()); }), "no exception");
}

// ---- GetMesh slots

TEST_F(MesherTest, GetMeshSlotsPointToTheExports) {
  QORIMshKYT<0> mesher;
  HostMessages host;
  host.Install(mesher);
  ASSERT_EQ(mesher.Init(), QOR_S_OK);
  host.Clear();
  // This overload returns null without a message, in contrast to the slots listed below, which log
  // an error.
  EXPECT_EQ(mesher.GetMesh(nullptr, 3u, QORMshElement::kAsStored), nullptr);
  EXPECT_TRUE(host.Messages().empty());

  // The list types of the two last slots are only named by the interface; the slots never
  // look at their arguments.
  alignas(8) unsigned char opaque[64] = {};
  const auto& tags = *reinterpret_cast<const QORListValQORMshTag*>(opaque);
  const auto& orientations = *reinterpret_cast<const QORListValQORMshOrientation*>(opaque);
  QORListPtrQORFace faces;
  QORRawCollint sides;
  QORIMshKYT<0>& m = mesher;
  // The casts select the overload, since a bare nullptr would fit several of the pointer types
  // equally well.
  const std::vector<std::function<QORIMshMesh*()>> slots = {
      [&] { return m.GetMesh(static_cast<QORIMshMesh*>(nullptr)); },
      [&] { return m.GetMesh(nullptr, 3u); },
      [&] { return m.GetMesh(static_cast<QORBody*>(nullptr)); },
      [&] { return m.GetMesh(static_cast<QORVolume*>(nullptr)); },
      [&] { return m.GetMesh(static_cast<QORFace*>(nullptr)); },
      [&] { return m.GetMesh(static_cast<QOREdge*>(nullptr)); },
      [&] { return m.GetMesh(static_cast<QORVertex*>(nullptr)); },
      [&] { return m.GetMesh(nullptr, QORMshTopoDomainIndex(1)); },
      [&] { return m.GetMesh(nullptr, QORMshTopoFaceIndex(1)); },
      [&] { return m.GetMesh(nullptr, QORMshTopoEdgeIndex(1)); },
      [&] { return m.GetMesh(nullptr, QORMshTopoVertexIndex(1)); },
      [&] { return m.GetMesh(tags, orientations); },
      [&] { return m.GetMesh(faces, sides); },
  };
  for (std::size_t i = 0; i < slots.size(); ++i) {
    // The slots have no names, so a failure is identified by its position in the list, counted
    // from 0: trace 5 is the QOREdge overload.
    SCOPED_TRACE(i);
    // Cleared for every slot so that the count of one message below belongs to this call alone.
    host.Clear();
    EXPECT_EQ(slots[i](), nullptr);
    const std::vector<HostMessage> sent = host.Messages();
    // This has to be an ASSERT because sent[0] is read next and would not exist in an empty list.
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].description, Master("Inconsistent KYT-Toolkits linkage"));
    // Severity 2 marks an error; a helper's Warning arrives with severity 1.
    EXPECT_EQ(sent[0].code, 1);
    EXPECT_EQ(sent[0].severity, 2);
  }
}

// ---- marker export and the flag read at load

TEST_F(MesherTest, MarkerExportAnswersOne) { EXPECT_EQ(MERIDANT_OKRAVENT_ROQ2_INTERNAL_QORMshKYT(), 1); }

// The flag is fixed when the program loads, so changing the environment of the running process
// would not show its effect. The program is started afresh for each setting and answers through
// the exit code of the probe at the top. An empty value still means on, giving 3, and the absent
// variable gives 4.
TEST_F(MesherTest, LoadTimeFlagFollowsTheEnvironmentOfTheProcess) {
  EXPECT_FALSE(kLoadFlagProbe);
  EXPECT_EQ(ExecSelf({{"KYT_API_LOAD_FLAG_PROBE", "1"}, {"PreciseWrapGapRefinement", ""}}), 3);
  EXPECT_EQ(ExecSelf({{"KYT_API_LOAD_FLAG_PROBE", "1"}, {"PreciseWrapGapRefinement", std::nullopt}}), 4);
}

}  // namespace
}  // namespace kyt::test
