// The replay recorder on a real mesher in debug mode (each case in a child process whose
// environment forces debug mode and a prefix in a scratch directory): the record format,
// the saving of containers and meshes under the record's own numbers, the refusal to
// record into a directory that is not a record, and write failures reported as failures.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <filesystem>
#include <fstream>
#include <functional>
#include <limits>
#include <stdexcept>
#include <string>
#include <vector>

#include "QORIMshKYTCore.h"
#include "api/helper_block.hpp"
#include "api/mesher_fixture.hpp"
#include "api/replay_fixture.hpp"
#include "api/replay/replay_recorder.hpp"
#include "foundation/errors/exceptions.hpp"
#include "support/message_capture.hpp"

namespace kyt::test {
namespace {

namespace fs = std::filesystem;
using Core = QORIMshKYTCore<0>;

constexpr const char* kRefusal = "Refusing to record into a directory that is not a QORIMshKYTCore record";
constexpr const char* kResetWarning = "Recording continues after Reset; this record cannot be replayed as one run";

class ReplayRecordTest : public ::testing::Test {
 protected:
  ReplayRecordTest() : scratch("api_record"), prefix(scratch.Prefix("job")), record(RecordOf(prefix)) {}

  // Runs `body` on a mesher built in a child process that records under `prefix`.
  ChildResult Recording(const std::function<void(Core&, Core::helper&, HostMessages&, std::ostream&)>& body,
                        std::vector<EnvChange> extra = {}) {
    std::vector<EnvChange> env = RecordingEnvironment(prefix);
    env.insert(env.end(), extra.begin(), extra.end());
    return RunInChild(env, "", [&](std::ostream& out) {
      Core mesher;
      HostMessages host;
      host.Install(mesher);
      body(mesher, *api::MesherAccess::OwnHelper(mesher), host, out);
    });
  }
  std::vector<std::string> Instructions() const { return ReadLines(record / "instructions.json"); }

  ScratchDirectory scratch;
  std::string prefix;
  fs::path record;
};

// The text of the KYTCoreException that `f` throws, or "no exception".
std::string CoreFailure(const std::function<void()>& f) {
  try {
    f();
  } catch (const KYTCoreException& e) {
    return e.what();
  }
  return "no exception";
}

// ---- the record format

TEST_F(ReplayRecordTest, InitWritesTheHeaderAndEachRecordedCallOneLineAsPassed) {
  const ChildResult r = Recording([&](Core& mesher, Core::helper&, HostMessages&, std::ostream& out) {
    mesher.SetMaxNumberOfProcesses(3);  // before Init: no record yet
    out << (fs::exists(record) ? "record" : "none") << ' ' << mesher.Init() << '\n';
    mesher.SetMaxNumberOfProcesses(4);
    mesher.SetSurfaceGradation(2);
    mesher.SetSurfaceGradation(1.2);
    mesher.SetMaxNumberOfProcesses(0);  // rejected, still recorded
    mesher.SetKernelVersion(static_cast<QORMshKYTKernelVersion>(9));
    mesher.SetVerbose(QORMshKYTVerboseMaximal);
  });
  EXPECT_EQ(r.report, "none 0\n") << r.errorText;
  EXPECT_EQ(FileText(record / "header.json"), "{\"toolkit\":\"QORIMshKYTCore\"}\n");
  EXPECT_EQ(Instructions(), (std::vector<std::string>{
                                Instruction("", "Init"),
                                Instruction("4", "SetMaxNumberOfProcesses:uint"),
                                Instruction("2.0", "SetSurfaceGradation:double"),
                                Instruction("1.2", "SetSurfaceGradation:double"),
                                Instruction("0", "SetMaxNumberOfProcesses:uint"),
                                Instruction("9", "SetKernelVersion:QORMshKYTKernelVersion"),
                                Instruction("2", "SetVerbose:QORMshKYTVerbose"),
                            }));
}

TEST_F(ReplayRecordTest, AValueNoReplayCouldReadBackIsLeftOutWithAWarning) {
  const ChildResult r = Recording([&](Core& mesher, Core::helper&, HostMessages& host, std::ostream& out) {
    out << mesher.Init();
    for (const double bad : {std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity(),
                             -std::numeric_limits<double>::infinity()}) {
      mesher.SetSurfaceGradation(bad);
    }
    mesher.SetSurfaceGradation(1.5);
    const std::vector<std::string> all = host.Descriptions();
    out << ' '
        << std::count(all.begin(), all.end(),
                      Master("QORIMshKYTCore::SetSurfaceGradation is not recorded: its argument is not a finite number"));
  });
  EXPECT_EQ(r.report, "0 3") << r.errorText;
  // What is written replays: no null stands in for the values left out.
  EXPECT_EQ(Instructions(), (std::vector<std::string>{Instruction("", "Init"),
                                                      Instruction("1.5", "SetSurfaceGradation:double")}));
}

TEST_F(ReplayRecordTest, AnEnforcedKernelVersionIsRecordedAsPassed) {
  const ChildResult r = Recording(
      [&](Core& mesher, Core::helper&, HostMessages&, std::ostream& out) {
        out << mesher.Init();
        mesher.SetKernelVersion(QORMshKYTKernelVersion2);
      },
      {{"QORMshKYTCoreForceKernelVersion", "6"}});
  EXPECT_EQ(r.report, "0") << r.errorText;
  EXPECT_EQ(Instructions(), (std::vector<std::string>{Instruction("", "Init"),
                                                      Instruction("2", "SetKernelVersion:QORMshKYTKernelVersion")}));
}

TEST_F(ReplayRecordTest, CallsMadeInsideARecordedCallAreNotRecorded) {
  const ChildResult r = Recording([&](Core& mesher, Core::helper& helper, HostMessages&, std::ostream& out) {
    out << mesher.Init();
    QORMshReplay& recorder = BlockOf(mesher)->recorder;
    QORMshMesh* cube = ReadTwoDomainCube();
    {
      // As if an outer recorded call were running: it holds the guard.
      const QORMshReplay::CallGuard outer(recorder);
      mesher.SetMaxNumberOfProcesses(2);
      helper.ImportMesh(*cube);
      out << ' ' << recorder.IsBusy();
    }
    out << ' ' << recorder.IsBusy();
    cube->Release();
  });
  EXPECT_EQ(r.report, "0 1 0") << r.errorText;
  EXPECT_EQ(Instructions(), std::vector<std::string>{Instruction("", "Init")});
}

// ---- saving the inputs

TEST_F(ReplayRecordTest, OneContainerFileServesTheBodiesOfOneFactoryAndEachMeshGetsItsOwnEntry) {
  const ChildResult r = Recording([&](Core& mesher, Core::helper& helper, HostMessages&, std::ostream& out) {
    out << mesher.Init();
    QORGeoFactory* factory = QORCreateVDNContainer(0.001);
    QORBody* first = MakeUnitBox(*factory);
    QORBody* second = MakeUnitBox(*factory, 2);
    helper.ImportBody(*first);
    helper.ImportBody(*second);
    QORMshMesh* cube = ReadTwoDomainCube();
    QORMshMesh* other = ReadTwoDomainCube();
    helper.ImportMesh(*cube);
    helper.ImportMesh(*other);
    out << ' ' << first->GetPersistentTag() << ' ' << second->GetPersistentTag();
    cube->Release();
    other->Release();
    QORCloseVDNContainer(factory);
  });
  std::istringstream report(r.report);
  int init = -1;
  unsigned firstTag = 0, secondTag = 0;
  report >> init >> firstTag >> secondTag;
  ASSERT_EQ(init, 0) << r.report << r.errorText;
  EXPECT_EQ(EntriesOf(record), (std::set<std::string>{"container_1.NVDN", "header.json", "instructions.json",
                                                      "mesh_1.QORMshMesh", "mesh_2.QORMshMesh"}));
  EXPECT_EQ(Instructions(),
            (std::vector<std::string>{
                Instruction("", "Init"),
                Instruction(std::to_string(firstTag) + ",1", "helper::ImportBody:uint:uint"),
                Instruction(std::to_string(secondTag) + ",1", "helper::ImportBody:uint:uint"),
                Instruction("1", "helper::ImportMesh:uint"),
                Instruction("2", "helper::ImportMesh:uint"),
            }));
  // The saved mesh reads back as the fixture.
  const QORMshMesh saved((record / "mesh_2.QORMshMesh").string().c_str());
  EXPECT_EQ(saved.VertexCount(), 12);
  EXPECT_EQ(saved.ElementCount(), 12);
}

TEST_F(ReplayRecordTest, ContainersAreNumberedInFirstSeenOrderWhateverTheirAddresses) {
  const ChildResult r = Recording([&](Core& mesher, Core::helper& helper, HostMessages&, std::ostream& out) {
    out << mesher.Init();
    // Two factories whose address order is known: the second is met first.
    std::array<QORGeoFactory, 2> factories;
    QORBody* high = MakeUnitBox(factories[1]);
    QORBody* low = QORGeoBuilders::MakeTwoBoxes(factories[0]);
    helper.ImportBody(*high);
    helper.ImportBody(*low);
    // The bridge's own index of the first factory has moved.
    out << ' ' << helper.GetIndex(&factories[1]) << ' ' << high->GetPersistentTag() << ' '
        << low->GetPersistentTag() << ' ' << factories[1].GetNbObjects() << ' ' << factories[0].GetNbObjects();
  });
  std::istringstream report(r.report);
  int init = -1;
  unsigned bridgeIndex = 0, highTag = 0, lowTag = 0;
  int highObjects = 0, lowObjects = 0;
  report >> init >> bridgeIndex >> highTag >> lowTag >> highObjects >> lowObjects;
  ASSERT_EQ(init, 0) << r.report << r.errorText;
  EXPECT_EQ(bridgeIndex, 2u);
  EXPECT_EQ(Instructions(), (std::vector<std::string>{
                                Instruction("", "Init"),
                                Instruction(std::to_string(highTag) + ",1", "helper::ImportBody:uint:uint"),
                                Instruction(std::to_string(lowTag) + ",2", "helper::ImportBody:uint:uint"),
                            }));
  // Each file holds the factory of the body its instruction names.
  for (const auto& [file, objects] : {std::pair{"container_1.NVDN", highObjects}, std::pair{"container_2.NVDN", lowObjects}}) {
    std::ifstream in(record / file, std::ios::binary);
    QORGeoFactory* loaded = QORLoadVDNContainer(in);
    ASSERT_NE(loaded, nullptr) << file;
    EXPECT_EQ(loaded->GetNbObjects(), objects) << file;
    loaded->Release();
  }
}

TEST_F(ReplayRecordTest, ASecondInitEmptiesTheRecordAndSavesTheContainersAgain) {
  const ChildResult r = Recording([&](Core& mesher, Core::helper& helper, HostMessages&, std::ostream& out) {
    QORGeoFactory* factory = QORCreateVDNContainer(0.001);
    QORBody* first = MakeUnitBox(*factory);
    QORBody* second = MakeUnitBox(*factory, 2);
    out << mesher.Init();
    helper.ImportBody(*first);
    out << ' ' << mesher.Init() << ' ' << EntriesOf(record).size();
    helper.ImportBody(*second);
    out << ' ' << second->GetPersistentTag();
    QORCloseVDNContainer(factory);
  });
  std::istringstream report(r.report);
  int init = -1, again = -1;
  std::size_t entries = 0;
  unsigned tag = 0;
  report >> init >> again >> entries >> tag;
  ASSERT_EQ(init, 0) << r.report << r.errorText;
  EXPECT_EQ(again, 0);
  EXPECT_EQ(entries, 2u);  // header and the second Init's line
  EXPECT_EQ(EntriesOf(record), (std::set<std::string>{"container_1.NVDN", "header.json", "instructions.json"}));
  EXPECT_EQ(Instructions(), (std::vector<std::string>{
                                Instruction("", "Init"),
                                Instruction(std::to_string(tag) + ",1", "helper::ImportBody:uint:uint"),
                            }));
}

TEST_F(ReplayRecordTest, AfterResetANewMeshEntryIsSavedBesideTheOldOneAndTheRecordWarnsOnce) {
  const ChildResult r = Recording([&](Core& mesher, Core::helper& helper, HostMessages& host, std::ostream& out) {
    out << mesher.Init();
    QORMshMesh* cube = ReadTwoDomainCube();
    out << ' ' << helper.ImportMesh(*cube);
    mesher.Reset();
    out << ' ' << helper.ImportMesh(*cube);  // position 1 again
    mesher.SetMaxNumberOfProcesses(2);
    for (const HostMessage& m : host.Messages()) {
      if (m.description == Master(kResetWarning)) out << " warning " << m.severity << ' ' << m.code;
    }
    cube->Release();
  });
  EXPECT_EQ(r.report, "0 1 1 warning 1 1") << r.errorText;
  EXPECT_EQ(EntriesOf(record), (std::set<std::string>{"header.json", "instructions.json", "mesh_1.QORMshMesh",
                                                      "mesh_2.QORMshMesh"}));
  EXPECT_EQ(Instructions(), (std::vector<std::string>{
                                Instruction("", "Init"),
                                Instruction("1", "helper::ImportMesh:uint"),
                                Instruction("2", "helper::ImportMesh:uint"),
                                Instruction("2", "SetMaxNumberOfProcesses:uint"),
                            }));
}

// ---- where a record may be written

TEST_F(ReplayRecordTest, OnlyAnEmptyDirectoryOrAnEarlierRecordIsRecordedInto) {
  struct Row {
    const char* name;
    std::function<void()> prepare;  // builds what is at the record's path
    bool accepted;
  };
  const fs::path elsewhere = scratch.path() / "elsewhere";
  const auto userFiles = [&] {
    fs::create_directories(record);
    WriteText(record / "thesis.txt", "mine");
    WriteText(record / "instructions.json", "my own\n");
  };
  const std::vector<Row> rows = {
      {"symlink to a directory",
       [&] {
         fs::create_directories(elsewhere);
         WriteText(elsewhere / "instructions.json", "keep\n");
         fs::create_directory_symlink(elsewhere, record);
       },
       false},
      {"directory of user files", userFiles, false},
      {"record of another toolkit",
       [&] {
         userFiles();
         WriteText(record / "header.json", "{\"toolkit\":\"SomeoneElse\"}\n");
       },
       false},
      {"a file", [&] { WriteText(record, "a file"); }, false},
      {"empty directory", [&] { fs::create_directories(record); }, true},
      {"earlier record with an extra file",
       [&] {
         fs::create_directories(record / "mesh_2.QORMshMesh");
         WriteText(record / "mesh_2.QORMshMesh" / "mesh.bin", "old");
         WriteText(record / "header.json", "{\"toolkit\":\"QORIMshKYTCore\"}\r\n");
         WriteText(record / "instructions.json", "{\"args\":[],\"func\":\"QORIMshKYTCore::Init\"}\n");
         WriteText(record / "container_3.NVDN", "old");
         WriteText(record / "notes.txt", "mine");
         fs::create_directories(elsewhere);
         WriteText(elsewhere / "target.txt", "kept");
         fs::create_symlink(elsewhere / "target.txt", record / "container_9.NVDN");
       },
       true},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    fs::remove_all(record);
    fs::remove_all(elsewhere);
    row.prepare();
    const auto before = fs::is_directory(record) ? TreeOf(record) : decltype(TreeOf(record)){};
    const ChildResult r = Recording([&](Core& mesher, Core::helper&, HostMessages& host, std::ostream& out) {
      out << mesher.Init() << (host.Has(Master(kRefusal)) ? " refused" : "");
      mesher.SetMaxNumberOfProcesses(2);  // nothing is recorded after a refusal
    });
    if (row.accepted) {
      EXPECT_EQ(r.report, "0") << r.errorText;
      const std::set<std::string> expected =
          std::string(row.name) == "empty directory"
              ? std::set<std::string>{"header.json", "instructions.json"}
              : std::set<std::string>{"header.json", "instructions.json", "notes.txt"};
      EXPECT_EQ(EntriesOf(record), expected);
      EXPECT_EQ(Instructions(), (std::vector<std::string>{Instruction("", "Init"),
                                                          Instruction("2", "SetMaxNumberOfProcesses:uint")}));
    } else {
      EXPECT_EQ(r.report, std::to_string(QOR_E_FAIL) + " refused") << r.errorText;
      if (fs::is_directory(record)) {
        EXPECT_EQ(TreeOf(record), before);
      }
    }
    if (fs::exists(elsewhere)) {
      EXPECT_EQ(EntriesOf(elsewhere).size(), 1u);
    }
  }
  EXPECT_EQ(FileText(elsewhere / "target.txt"), "kept");  // the symlinked entry went, not its target
}

// ---- write failures

// The write-failure cases run as an unprivileged user when the tests run as root, so that
// a directory without write permission cannot be written into.
void DropPrivileges() {
  if (::geteuid() == 0 && ::setuid(65534) != 0) throw std::runtime_error("cannot drop privileges");
}

TEST_F(ReplayRecordTest, AHeaderThatCannotBeWrittenFailsInit) {
  fs::permissions(scratch.path(), fs::perms::all);
  const ChildResult r = RunInChild(RecordingEnvironment(prefix), "", [&](std::ostream& out) {
    DropPrivileges();
    fs::create_directories(record);
    fs::permissions(record, fs::perms::owner_read | fs::perms::owner_exec);
    Core mesher;
    HostMessages host;
    host.Install(mesher);
    out << mesher.Init() << (host.Has(Master("Cannot open header file")) ? " reported" : "");
    mesher.SetMaxNumberOfProcesses(2);  // no record: nothing to write, nothing thrown
    out << " set";
  });
  EXPECT_EQ(r.report, std::to_string(QOR_E_FAIL) + " reported set") << r.errorText;
  EXPECT_TRUE(EntriesOf(record).empty());
}

TEST_F(ReplayRecordTest, InputsThatCannotBeSavedFailTheirImportsUntilWritingWorksAgain) {
  fs::permissions(scratch.path(), fs::perms::all);
  const ChildResult r = RunInChild(RecordingEnvironment(prefix), "", [&](std::ostream& out) {
    QORMshMesh* cube = ReadTwoDomainCube();  // read while the data folder can still be read
    DropPrivileges();
    QORGeoFactory* factory = QORCreateVDNContainer(0.001);
    QORBody* first = MakeUnitBox(*factory);
    QORBody* second = MakeUnitBox(*factory, 2);
    {
      Core mesher;
      HostMessages host;
      host.Install(mesher);
      Core::helper& helper = *api::MesherAccess::OwnHelper(mesher);
      out << mesher.Init() << '\n';
      fs::permissions(record, fs::perms::owner_read | fs::perms::owner_exec);
      out << CoreFailure([&] { helper.ImportMesh(*cube); }) << '\n';
      out << CoreFailure([&] { helper.ImportBody(*first); }) << '\n';
      out << host.Has(Master("An unknown exception has been throw while importing the QORIMshMesh\nCannot save mesh"))
          << host.Has(Master("An unknwon exception has been thrown while importing the QORBody\nCannot save container"))
          << '\n';
      fs::permissions(record, fs::perms::owner_all);
      out << CoreFailure([&] { helper.ImportBody(*second); }) << ' ' << second->GetPersistentTag() << '\n';
    }
    QORCloseVDNContainer(factory);
    cube->Release();
  });
  std::istringstream report(r.report);
  std::vector<std::string> lines;
  for (std::string line; std::getline(report, line);) lines.push_back(line);
  ASSERT_EQ(lines.size(), 5u) << r.report << r.errorText;
  EXPECT_EQ(lines[0], "0");
  EXPECT_EQ(lines[1], "KYTCore-Exception : Could not import QORIMshMesh");
  EXPECT_EQ(lines[2], "KYTCore-Exception : Could not import QORBody");
  EXPECT_EQ(lines[3], "11");  // both failures sent with their causes
  const std::string tag = lines[4].substr(lines[4].rfind(' ') + 1);
  EXPECT_EQ(lines[4], "no exception " + tag);
  EXPECT_EQ(EntriesOf(record), (std::set<std::string>{"container_1.NVDN", "header.json", "instructions.json"}));
  EXPECT_EQ(Instructions(), (std::vector<std::string>{Instruction("", "Init"),
                                                      Instruction(tag + ",1", "helper::ImportBody:uint:uint")}));
}

// ---- the registry

TEST(ReplayRegistryTest, SignaturesAreRegisteredOnceAndRecordedOnlyWhenRegistered) {
  ScratchDirectory scratch("api_registry");
  QORMshReplay record("QORIMshKYTCore");
  int calls = 0;
  record.Register("Tool::Run", [&](unsigned int, double) { ++calls; });
  EXPECT_TRUE(record.IsRegistered("Tool::Run:uint:double"));
  EXPECT_EQ(ExceptionText([&] { record.Register("Tool::Run", [](unsigned int, double) {}); }),
            "signature already registered");
  // Another parameter list is another signature.
  record.Register("Tool::Run", [](QORMshKYTVerbose) {});
  EXPECT_TRUE(record.IsRegistered("Tool::Run:QORMshKYTVerbose"));

  record.StartRecording(scratch.Prefix("reg"), ".KYTReplay");
  const QORMshReplay::CallGuard guard(record);
  EXPECT_EQ(ExceptionText([&] { record.Record(guard, "Tool::Run", 1u); }), "could not find signature");
  EXPECT_FALSE(fs::exists(record.GetDirectory() / "instructions.json"));
  record.Record(guard, "Tool::Run", 1u, 0.5);
  EXPECT_EQ(ReadLines(record.GetDirectory() / "instructions.json"),
            std::vector<std::string>{"{\"args\":[1,0.5],\"func\":\"Tool::Run:uint:double\"}"});
  EXPECT_EQ(calls, 0);
}

}  // namespace
}  // namespace kyt::test
