// Kernel versions: the mapping between the public and the internal numbers, the stable
// identifiers, the version tests of the helper, and the CAD-level Init that chooses the
// version from a host software configuration.
#include <gtest/gtest.h>

#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "QORIMshKYT.h"
#include "QORIMshKYTCore.h"
#include "api/helper_block.hpp"
#include "api/mesher_fixture.hpp"
#include "host/geometry/geometry.h"
#include "support/message_capture.hpp"

namespace kyt::test {
namespace {

using Core = QORIMshKYTCore<0>;

// Each test starts from an initialised mesher and an empty message list, so a test's checks on
// messages concern its own calls alone. Tests read the version at two levels: through the mesher,
// which speaks in public numbers, and through Params(), which holds the internal number.
class KernelVersionTest : public ::testing::Test {
 protected:
  // The order matters: the environment is cleared before the mesher exists, the host is installed
  // before Init so that it receives Init's messages, and Clear then drops them.
  KernelVersionTest() {
    ClearOverrideEnvironment();
    mesher.emplace();
    host.Install(*mesher);
    EXPECT_EQ(mesher->Init(), QOR_S_OK);
    host.Clear();
  }
  kernel::UserParams& Params() { return BlockOf(*mesher)->Master().params; }

  // Optional because members are constructed before the constructor's body runs: a plain member
  // would come into being before ClearOverrideEnvironment.
  std::optional<Core> mesher;
  HostMessages host;
};

TEST_F(KernelVersionTest, EveryPublicVersionStoresItsInternalNumberAndReadsBack) {
  // Indexed by public version. Versions 0 to 3 keep their number, 4, 5 and 6 move up by one, and 7
  // takes the free 4. Internal numbers therefore do not follow the public order: public 7 is
  // stored as 4, below the 5 stored for public 4.
  const int internal[8] = {0, 1, 2, 3, 5, 6, 7, 4};
  for (int v = 0; v < 8; ++v) {
    SCOPED_TRACE(v);
    mesher->SetKernelVersion(static_cast<QORMshKYTKernelVersion>(v));
    EXPECT_EQ(Params().version.Get("version"), internal[v]);
    EXPECT_EQ(mesher->GetKernelVersion(), v);
  }
  EXPECT_TRUE(host.Messages().empty());
}

TEST_F(KernelVersionTest, VersionsOutsideTheTablesAreReportedAndChangeNothing) {
  // Version 7 is set first because its internal number 4 differs from the 5 that Init leaves.
  // Finding 4 after the refused call shows that the call neither wrote a value nor restored the
  // default.
  mesher->SetKernelVersion(QORMshKYTKernelVersion7);
  mesher->SetKernelVersion(static_cast<QORMshKYTKernelVersion>(8));
  EXPECT_EQ(Params().version.Get("version"), 4);
  ASSERT_EQ(host.Messages().size(), 1u);
  EXPECT_EQ(host.Messages()[0].description,
            Master("A KYT API Exception has been thrown while setting kernel version\n"
                   "KYTCore-Exception : no match for QORMshKYTKernelVersion"));
  EXPECT_EQ(host.Messages()[0].code, 1);
  EXPECT_EQ(host.Messages()[0].severity, 2);

  // An internal number without a public version, as the environment may force it.
  host.Clear();
  // Writes the parameter directly, past the public mapping, since SetKernelVersion cannot produce
  // 9. The getter then reports the failure and falls back to version 0.
  Params().version.Set(9);
  EXPECT_EQ(mesher->GetKernelVersion(), QORMshKYTKernelVersion0);
  EXPECT_EQ(host.Descriptions(), std::vector<std::string>{Master(
                                     "A KYT API Exception has been thrown while getting kernel version\n"
                                     "KYTCore-Exception : no match for kyt::kernel::Version")});
}

TEST_F(KernelVersionTest, UniqueIdentifiersBothWays) {
  // A third numbering, distinct from the internal one: public 1 is stored as 1 but has identifier
  // 7, and public 6 is stored as 7 but has identifier 8. The identifiers fill 1 to 8 without a
  // gap, so 0 and 9 below are the nearest unknown values on either side.
  const unsigned int ids[8] = {1, 7, 2, 3, 5, 6, 8, 4};
  for (int v = 0; v < 8; ++v) {
    SCOPED_TRACE(v);
    EXPECT_EQ(mesher->ConvertKernelVersionToUniqueID(static_cast<QORMshKYTKernelVersion>(v)), ids[v]);
    EXPECT_EQ(mesher->ConvertUniqueIDToKernelVersion(ids[v]), v);
  }
  EXPECT_TRUE(host.Messages().empty());

  // The fallback 1 is also the identifier of version 0, so the returned value alone does not
  // reveal a failed conversion; the message does.
  EXPECT_EQ(mesher->ConvertKernelVersionToUniqueID(static_cast<QORMshKYTKernelVersion>(9)), 1u);
  EXPECT_EQ(host.Descriptions(),
            std::vector<std::string>{Master("An unknown error occurred while converting kernel version to unique ID")});
  host.Clear();
  for (const unsigned int unknown : {0u, 9u}) {
    EXPECT_EQ(mesher->ConvertUniqueIDToKernelVersion(unknown), QORMshKYTKernelVersion0);
  }
  // Two equal messages, one for each unknown identifier: a repeated failure is reported again.
  EXPECT_EQ(host.Descriptions(),
            std::vector<std::string>(2, Master("An unknown error occurred while converting unique ID to kernel version")));
}

TEST_F(KernelVersionTest, VersionTestsCompareWithTheCurrentPublicVersion) {
  Core::helper h(*mesher);
  ASSERT_EQ(mesher->GetKernelVersion(), QORMshKYTKernelVersion4);
  for (int a = 0; a < 8; ++a) {
    SCOPED_TRACE(a);
    const auto v = static_cast<QORMshKYTKernelVersion>(a);
    // With version 4 current, a = 4 passes ExecuteCodeAt and ExecuteCodeFrom but not
    // ExecuteCodeStrictlyFrom. ExecuteCodeBetween includes its lower bound and excludes its upper
    // one: (4, 5) holds, (5, 5) does not, and (v, v) is an empty range even when v is current.
    EXPECT_EQ(h.ExecuteCodeAt(v), a == 4);
    EXPECT_EQ(h.ExecuteCodeFrom(v), 4 >= a);
    EXPECT_EQ(h.ExecuteCodeStrictlyFrom(v), 4 > a);
    EXPECT_FALSE(h.ExecuteCodeBetween(v, v));
    EXPECT_EQ(h.ExecuteCodeBetween(v, QORMshKYTKernelVersion5), a <= 4);
  }
  // The same helper is used after the version changes. At a = 7 the current version equals both
  // bounds, and the range must still be empty.
  mesher->SetKernelVersion(QORMshKYTKernelVersion7);
  for (int a = 0; a < 8; ++a) EXPECT_FALSE(h.ExecuteCodeBetween(static_cast<QORMshKYTKernelVersion>(a),
                                                                static_cast<QORMshKYTKernelVersion>(a)));
}

// ---- the CAD-level Init

class CadInitTest : public ::testing::Test {
 protected:
  CadInitTest() { ClearOverrideEnvironment(); }
  // The modeler level outlives a test's mesher, so it is put back to level D here, even when a
  // failed ASSERT leaves the test early. Tests that do not set the level rely on D.
  ~CadInitTest() override { SetWQBVDNLevel(QORVDNVersionLevel_QORMshKYT_LevelD); }
};

struct LevelCase {
  short configuration;
  short modeler;
  // The public number, as GetKernelVersion returns it.
  int version;
  const char* lastLine;
};

// The lower of the two levels decides, and it is rounded down to the nearest release level: A
// gives 2, B 3, C 4 and D 5. For example, D on P takes P, which is treated as B and gives 3. A
// level below A is redirected to A, and D + 1 on modeler D is held at D.
TEST_F(CadInitTest, TheVersionFollowsTheOlderOfConfigurationAndModeler) {
  const short A = QORVDNVersionLevel_QORMshKYT_LevelA;
  const short B = QORVDNVersionLevel_QORMshKYT_LevelB;
  const short P = QORVDNVersionLevel_PolyCavityExtract_InternalGapSizeReady_V1;
  const short C = QORVDNVersionLevel_QORMshKYT_LevelC;
  const short D = QORVDNVersionLevel_QORMshKYT_LevelD;
  const std::vector<LevelCase> cases = {
      {static_cast<short>(A - 1), D, 2, "Redirecting to first V_LevelA_27012025"},
      {A, D, 2, "QORSoftwareConfiguration to V_LevelA_27012025"},
      {B, D, 3, "QORSoftwareConfiguration to V_LevelB_05032025"},
      {P, D, 3, "QORSoftwareConfiguration to V_LevelB_05032025"},
      {C, D, 4, "QORSoftwareConfiguration to V_LevelC_24092025"},
      {D, C, 4, "QORSoftwareConfiguration to V_LevelC_24092025"},
      {D, P, 3, "QORSoftwareConfiguration to V_LevelB_05032025"},
      {D, D, 5, "QORSoftwareConfiguration to V_LevelD_25092025"},
      {static_cast<short>(D + 1), D, 5, "QORSoftwareConfiguration to V_LevelD_25092025"},
      {D, static_cast<short>(A - 1), 2, "Redirecting to first V_LevelA_27012025"},
  };
  for (const LevelCase& c : cases) {
    SCOPED_TRACE(std::to_string(c.configuration) + " on " + std::to_string(c.modeler));
    // Set before Init, which reads the modeler level when it makes its choice.
    SetWQBVDNLevel(c.modeler);
    QORSoftwareConfiguration* configuration = QORSoftwareConfiguration::New(c.configuration);
    {
      // The inner block ends the mesher's life, and with it the mesher's reference to the
      // configuration, before the loop releases its own.
      QORIMshKYT<0> mesher;
      HostMessages host;
      host.Install(mesher);
      EXPECT_EQ(mesher.Init(configuration), QOR_S_OK);
      EXPECT_EQ(mesher.GetKernelVersion(), c.version);
      EXPECT_EQ(mesher.GetCadRecord()->configurationLevel, c.configuration);
      EXPECT_EQ(mesher.GetCadRecord()->modelerLevel, c.modeler);
      const std::vector<std::string> lines = host.Descriptions();
      ASSERT_FALSE(lines.empty());
      // The line naming the choice must be the last that Init sends; the three lines on the inputs
      // come earlier and directly follow one another.
      EXPECT_EQ(lines.back(), Master(c.lastLine));
      const int provided = host.IndexOf(Master("QORSoftware configuration provided"));
      ASSERT_GE(provided, 0);
      EXPECT_EQ(host.IndexOf(Master("ConfigLevel : " + std::to_string(c.configuration))), provided + 1);
      EXPECT_EQ(host.IndexOf(Master("WQBLevel : " + std::to_string(c.modeler))), provided + 2);
      // Outside debug mode the release levels are not listed.
      for (const std::string& line : lines) EXPECT_EQ(line.find("corresponds to"), std::string::npos) << line;
    }
    configuration->Release();
  }
}

TEST_F(CadInitTest, WithoutConfigurationTheMeshLevelDefaultStays) {
  QORIMshKYT<0> mesher;
  HostMessages host;
  host.Install(mesher);
  // Set before Init to show that Init overwrites an earlier choice: 2 becomes the default 4.
  mesher.SetKernelVersion(QORMshKYTKernelVersion2);
  EXPECT_EQ(mesher.Init(), QOR_S_OK);
  EXPECT_EQ(mesher.GetKernelVersion(), QORMshKYTKernelVersion4);
  EXPECT_FALSE(host.Has(Master("QORSoftware configuration provided")));
  // A null configuration counts as none, so the default stays here too.
  EXPECT_EQ(mesher.Init(nullptr), QOR_S_OK);
  EXPECT_EQ(mesher.GetKernelVersion(), QORMshKYTKernelVersion4);
}

TEST_F(CadInitTest, AKeptConfigurationChoosesAgainAndReferencesBalance) {
  QORSoftwareConfiguration* older = QORSoftwareConfiguration::New(QORVDNVersionLevel_QORMshKYT_LevelB);
  QORSoftwareConfiguration* newer = QORSoftwareConfiguration::New(QORVDNVersionLevel_QORMshKYT_LevelD);
  {
    QORIMshKYT<0> mesher;
    EXPECT_EQ(mesher.Init(older), QOR_S_OK);
    // One reference comes from New, the second is the mesher's own.
    EXPECT_EQ(older->GetRefCount(), 2);
    EXPECT_EQ(mesher.GetKernelVersion(), QORMshKYTKernelVersion3);
    // Init alone resets the version to 4, then chooses again from the kept configuration.
    EXPECT_EQ(mesher.Init(), QOR_S_OK);
    EXPECT_EQ(mesher.GetKernelVersion(), QORMshKYTKernelVersion3);

    EXPECT_EQ(mesher.Init(newer), QOR_S_OK);
    // Taking a new configuration gives back the reference to the one it replaces.
    EXPECT_EQ(older->GetRefCount(), 1);
    EXPECT_EQ(newer->GetRefCount(), 2);
    EXPECT_EQ(mesher.GetKernelVersion(), QORMshKYTKernelVersion5);
    // The configuration held, given again, keeps one reference.
    EXPECT_EQ(mesher.Init(newer), QOR_S_OK);
    EXPECT_EQ(newer->GetRefCount(), 2);
  }
  // Destroying the mesher returned its last reference, leaving only those from New, which the two
  // calls below release.
  EXPECT_EQ(older->GetRefCount(), 1);
  EXPECT_EQ(newer->GetRefCount(), 1);
  older->Release();
  newer->Release();
}

TEST_F(CadInitTest, AnEnforcedVersionWinsOverTheConfiguration) {
  // The forced number is an internal one: 7 is stored as it stands, whereas public version 7 would
  // be stored as 4. The child writes its findings as text, which the parent compares in one go.
  const ChildResult r = RunInChild({{"QORMshKYTCoreForceKernelVersion", "7"}}, "", [](std::ostream& out) {
    QORSoftwareConfiguration* configuration = QORSoftwareConfiguration::New(QORVDNVersionLevel_QORMshKYT_LevelA);
    {
      QORIMshKYT<0> mesher;
      HostMessages host;
      host.Install(mesher);
      out << mesher.Init(configuration) << ' ' << BlockOf(mesher)->Master().params.version.Get("version") << ' '
          << host.Has(Master("QORSoftwareConfiguration to V_LevelA_27012025")) << ' '
          << host.Has(Master("SetKernelVersion ignored : kernelVersion is enforced")) << ' ';
      mesher.SetKernelVersion(QORMshKYTKernelVersion1);
      out << BlockOf(mesher)->Master().params.version.Get("version");
    }
    configuration->Release();
  });
  // In order: Init's status 0, the stored 7, the line for the configuration's choice present, the
  // line saying it was ignored present, and still 7 after the explicit SetKernelVersion.
  EXPECT_EQ(r.report, "0 7 1 1 7");
}

TEST_F(CadInitTest, DebugModeListsTheReleaseLevelsBeforeTheChoice) {
  ScratchDirectory dir("api_cad_debug");
  const ChildResult r = RunInChild({{"QORMshKYTCoreForceDebug", "1"}}, dir.path().string(), [](std::ostream& out) {
    QORSoftwareConfiguration* configuration = QORSoftwareConfiguration::New(QORVDNVersionLevel_QORMshKYT_LevelC);
    {
      QORIMshKYT<0> mesher;
      HostMessages host;
      host.Install(mesher);
      out << mesher.Init(configuration) << '\n';
      const std::vector<std::string> lines = host.Descriptions();
      const int provided = host.IndexOf(Master("QORSoftware configuration provided"));
      // Messages sent before the configuration lines are left out. Were the index negative, the
      // cast would make it huge, the loop would write nothing and the comparison of the reports
      // would fail.
      for (std::size_t i = static_cast<std::size_t>(provided); i < lines.size(); ++i) out << lines[i] << '\n';
    }
    configuration->Release();
  });
  const auto version = [](const char* name, short level) {
    return Master(std::string("Version ") + name + " corresponds to " + std::to_string(level));
  };
  // The release levels run from newest to oldest, between the two input levels and the choice. The
  // modeler level is D because this test leaves it alone, so configuration level C, the lower,
  // decides.
  std::ostringstream expected;
  expected << "0\n"
           << Master("QORSoftware configuration provided") << '\n'
           << Master("ConfigLevel : " + std::to_string(QORVDNVersionLevel_QORMshKYT_LevelC)) << '\n'
           << Master("WQBLevel : " + std::to_string(QORVDNVersionLevel_QORMshKYT_LevelD)) << '\n'
           << version("V_LevelD_25092025", QORVDNVersionLevel_QORMshKYT_LevelD) << '\n'
           << version("V_LevelC_24092025", QORVDNVersionLevel_QORMshKYT_LevelC) << '\n'
           << version("V_LevelB_05032025", QORVDNVersionLevel_QORMshKYT_LevelB) << '\n'
           << version("V_LevelA_27012025", QORVDNVersionLevel_QORMshKYT_LevelA) << '\n'
           << Master("QORSoftwareConfiguration to V_LevelC_24092025") << '\n';
  EXPECT_EQ(r.exitCode, 0);
  EXPECT_EQ(r.report, expected.str());
}

}  // namespace
}  // namespace kyt::test
