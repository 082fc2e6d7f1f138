// The replay driver: records written by hand for its edge cases, the conversion of the
// recorded arguments, and a whole round trip from a recording mesher to a replaying one
// that then runs a job.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "QORIMshKYTCore.h"
#include "api/helper_block.hpp"
#include "api/mesher_fixture.hpp"
#include "api/replay_fixture.hpp"
#include "api/replay/replay_recorder.hpp"
#include "support/message_capture.hpp"

namespace kyt::test {
namespace {

namespace fs = std::filesystem;
using Core = QORIMshKYTCore<0>;

// Rows that test the header write their own text instead of this one. The instruction rows share
// it so that a failure there cannot come from the header.
constexpr const char* kHeader = "{\"toolkit\":\"QORIMshKYTCore\"}\n";
// Holds no line end: files that use it add one, and the expected "REPLAY " lines use it as it
// stands.
const std::string kInit = Instruction("", "Init");

// Gives the whole expected error stream, first line and closing newline included, so a comparison
// with it also catches additional output.
std::string Failure(const std::string& what) {
  return "An exception has been thrown while replaying .KYTReplay\n" + what + "\n";
}

// What a replaying mesher in a child process (without override variables) reports: the
// status, then what `observe` writes; its replay lines are in `replayLines`.
struct Replayed {
  // After ReplayInChild, child.report holds the first line of the child's output alone; the rest
  // has moved to replayLines.
  ChildResult child;
  std::vector<std::string> replayLines;  // the "REPLAY " messages, without the pid prefix
};

// The child reports in lines: the status and whatever observe adds form the first, and each
// following line is one replay message. An observer must therefore write no newline, or its own
// text would be counted among the replay lines.
Replayed ReplayInChild(const fs::path& directory,
                       const std::function<void(Core&, std::ostream&)>& observe = nullptr) {
  Replayed result;
  result.child = RunInChild({}, "", [&](std::ostream& out) {
    Core mesher;
    HostMessages host;
    host.Install(mesher);
    // No separator follows the status, so observers begin with a space: status 0 and a process
    // count of 3 give "0 3".
    out << mesher.InitWithReplay(directory.string().c_str());
    if (observe) observe(mesher, out);
    out << '\n';
    for (const std::string& d : host.Descriptions()) {
      // rfind with position 0 tests for a prefix. Master("") is the bare message prefix, so its
      // length is what gets cut, and the kept text still starts with "REPLAY ".
      if (d.rfind(Master("REPLAY "), 0) == 0) out << d.substr(Master("").size()) << '\n';
    }
  });
  std::istringstream in(result.child.report);
  std::string line;
  std::getline(in, line);
  const std::string first = line;
  while (std::getline(in, line)) result.replayLines.push_back(line);
  // Cut down to the status line, the report can be compared as one exact string.
  result.child.report = first;
  return result;
}

// An unset parameter becomes -1, which no count set in these tests equals, so "never set" and "set
// to a value" stay apart in the report.
int MaxProcesses(Core& mesher) {
  const auto& p = BlockOf(mesher)->Master().params.maxNumberOfProcesses;
  return p.isSet ? p.value : -1;
}

// Each test gets its own scratch directory with an empty record directory inside it. Files that
// must lie outside the record, such as the target of a link, go directly into the scratch
// directory.
class ReplayDriverTest : public ::testing::Test {
 protected:
  ReplayDriverTest() : scratch("api_replay"), record(scratch.path() / "job_core.KYTReplay") {
    fs::create_directories(record);
  }
  // The text is written as given, so a row decides about line ends and a missing last newline
  // itself.
  void Write(const std::string& file, const std::string& text) const { WriteText(record / file, text); }
  // A record with the standard header and these instruction lines.
  void Instructions(const std::vector<std::string>& lines) const {
    Write("header.json", kHeader);
    std::string text;
    for (const std::string& l : lines) text += l + "\n";
    Write("instructions.json", text);
  }
  // The entry is named without its extension: "mesh_7" is found by the replay as
  // "mesh_7.QORMshMesh".
  void SaveCube(const std::string& entry) const {
    QORMshMesh* cube = ReadTwoDomainCube();
    ASSERT_EQ(QORMshMesh::WriteQORMshMeshBinary(*cube, (record / entry).string().c_str()), 0);
    cube->Release();
  }

  // Must be declared before record, whose initialiser calls scratch.path(); members are
  // initialised in declaration order.
  ScratchDirectory scratch;
  fs::path record;
};

// ---- the edge cases of a record

TEST_F(ReplayDriverTest, HeadersAndInstructionFilesAsTheyMayBeWritten) {
  // One record and what its replay must give. prepare fills the emptied record directory, and
  // replayLines is compared as a whole and in order, so a missing, additional or swapped line
  // fails the row.
  struct Row {
    const char* name;
    std::function<void()> prepare;
    QORMshStatus status;
    int processes;  // MaxNumberOfProcesses afterwards, -1 when unset
    std::vector<std::string> replayLines;
  };
  // Serves as a marker: a count of 3 afterwards proves that the replay got as far as this
  // instruction. In the row that fails on a later unregistered call it also shows that the effects
  // of earlier instructions stay.
  const std::string setThree = Instruction("3", "SetMaxNumberOfProcesses:uint");
  // The two bad counts fail at different places. -1 does not convert to an unsigned number, so the
  // replay stops with QOR_E_FAIL before logging it. 2147483648 is 2^31 and fits 32 unsigned bits,
  // so it is converted and logged, the setter refuses it, and the next instruction still sets 3.
  const std::vector<Row> rows = {
      {"another toolkit",
       [&] {
         // The name is a prefix of the expected one, so a comparison of the beginning would not
         // tell them apart. A foreign record counts as success, but nothing is replayed: no count
         // line appears and the process count stays unset.
         Write("header.json", "{\"toolkit\":\"QORIMshKYT\"}\n");
         Write("instructions.json", setThree + "\n");
       },
       QOR_S_OK, -1, {}},
      {"the toolkit on the second line",
       [&] {
         // A first object without a toolkit does not end the search; the header is read on to the
         // next line.
         Write("header.json", "{\"version\":1}\n{\"toolkit\":\"QORIMshKYTCore\"}\n");
         Write("instructions.json", kInit + "\n" + setThree + "\n");
       },
       QOR_S_OK, 3, {"REPLAY found 2 instructions to be replayed", "REPLAY " + kInit, "REPLAY " + setThree}},
      {"no instructions",
       [&] {
         Write("header.json", kHeader);
         // An empty file differs from a missing one: it is a valid record of zero instructions,
         // and the count is still announced.
         Write("instructions.json", "");
       },
       QOR_S_OK, -1, {"REPLAY found 0 instructions to be replayed"}},
      {"empty lines and CRLF line ends",
       [&] {
         // The toolkit must be found behind an empty line and in front of a carriage return.
         Write("header.json", "\r\n{\"toolkit\":\"QORIMshKYTCore\"}\r\n");
         // Five line ends but two instructions: empty lines are not counted, and the logged texts
         // carry no carriage return.
         Write("instructions.json", "\r\n" + kInit + "\r\n\r\n\n" + setThree + "\r\n");
       },
       QOR_S_OK, 3, {"REPLAY found 2 instructions to be replayed", "REPLAY " + kInit, "REPLAY " + setThree}},
      // An instruction is checked before it is logged: the bad one leaves no line.
      {"an unregistered call after others",
       [&] { Instructions({kInit, setThree, Instruction("", "Mesh")}); },
       QOR_E_FAIL, 3,
       {"REPLAY found 3 instructions to be replayed", "REPLAY " + kInit, "REPLAY " + setThree}},
      {"a negative count of processes",
       [&] { Instructions({kInit, Instruction("-1", "SetMaxNumberOfProcesses:uint")}); },
       QOR_E_FAIL, -1,
       {"REPLAY found 2 instructions to be replayed", "REPLAY " + kInit}},
      // A count the setter refuses is reported by the setter; the replay goes on.
      {"a count of processes above the bound",
       [&] { Instructions({kInit, Instruction("2147483648", "SetMaxNumberOfProcesses:uint"), setThree}); },
       QOR_S_OK, 3,
       {"REPLAY found 3 instructions to be replayed", "REPLAY " + kInit,
        "REPLAY " + Instruction("2147483648", "SetMaxNumberOfProcesses:uint"), "REPLAY " + setThree}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    // The rows share one directory, so what the previous row wrote has to go first.
    fs::remove_all(record);
    fs::create_directories(record);
    row.prepare();
    const Replayed r = ReplayInChild(record, [](Core& mesher, std::ostream& out) { out << ' ' << MaxProcesses(mesher); });
    EXPECT_EQ(r.child.report, std::to_string(row.status) + " " + std::to_string(row.processes));
    EXPECT_EQ(r.replayLines, row.replayLines);
    // Error texts are compared here for successful rows, which must write none; the texts of
    // failures are the subject of the next test.
    if (row.status == QOR_S_OK) {
      EXPECT_EQ(r.child.errorText, "");
    }
  }
}

// Each row breaks one thing in a record and expects QOR_E_FAIL together with the exact error text.
TEST_F(ReplayDriverTest, EveryFailureIsWrittenToTheErrorStream) {
  struct Row {
    const char* name;
    std::function<void()> prepare;
    // Empty when the message is not fixed here; then just the first line of the error text is
    // compared.
    std::string what;
  };
  // Failures of the header, the files or the saved inputs carry their bare message, while those of
  // an instruction start with "Replay instruction N: ", N counted from 1. The header without
  // toolkit comes without an instructions file and still reports the toolkit, so the header is
  // judged first.
  const std::vector<Row> rows = {
      {"no header", [&] { Write("instructions.json", kInit + "\n"); },
       "Failed to extract toolkit name from QORMshReplay"},
      {"a header without toolkit", [&] { Write("header.json", "{\"tool\":\"QORIMshKYTCore\"}\n"); },
       "Failed to extract toolkit name from QORMshReplay"},
      {"no instructions file", [&] { Write("header.json", kHeader); }, "QORMshReplay is corrupted"},
      {"a container index with a letter",
       [&] {
         // std::stoul alone would read 12 and stop at the letter without complaint, so the rest of
         // the index has to be checked too.
         Instructions({kInit});
         Write("container_12a.NVDN", "");
       },
       "Invalid index"},
      {"a container name with a prefix",
       [&] {
         // The name contains a complete valid file name, so this fails just when the match has to
         // begin at the start of the name.
         Instructions({kInit});
         Write("a_container_1.NVDN", "");
       },
       "Invalid file format"},
      {"a container index above 32 bits",
       [&] {
         // 4294967296 is 2^32, one more than 32 bits hold. Where unsigned long has 64 bits
         // std::stoul accepts it, so the range needs a check of its own.
         Instructions({kInit});
         Write("container_4294967296.NVDN", "");
       },
       "stoul argument out of range"},
      {"a container index without digits",
       [&] {
         Instructions({kInit});
         Write("container_.NVDN", "");
       },
       "invalid stoul argument"},
      {"a damaged container",
       [&] {
         // The text breaks off inside the container. What the container's reader says about it is
         // not pinned down, hence the empty text expected below.
         Instructions({kInit});
         Write("container_1.NVDN", "NVDN container 1\nTolerance");
       },
       ""},
      {"a body that was not saved",
       [&] { Instructions({kInit, Instruction("5,1", "helper::ImportBody:uint:uint")}); },
       "Replay instruction 2: invalid map<K, T> key"},
      {"a mesh that was not saved",
       [&] { Instructions({kInit, Instruction("1", "helper::ImportMesh:uint")}); },
       "Replay instruction 2: Could not load corresponding mesh"},
      {"an instruction that is no object", [&] { Instructions({"[1]"}); },
       "Replay instruction 1: [json.exception.type_error.305] cannot use operator[] with a string argument with array"},
      {"args that is no array", [&] { Instructions({"{\"args\":3,\"func\":\"QORIMshKYTCore::Init\"}"}); },
       "Replay instruction 1: [json.exception.type_error.302] type must be array, but is number"},
      {"an argument that is no number",
       [&] { Instructions({Instruction("\"4\"", "SetMaxNumberOfProcesses:uint")}); },
       "Replay instruction 1: [json.exception.type_error.302] type must be number, but is string"},
      {"an argument that is an array",
       [&] { Instructions({kInit, Instruction("[1.2]", "SetSurfaceGradation:double")}); },
       "Replay instruction 2: [json.exception.type_error.302] type must be number, but is array"},
      {"a missing argument", [&] { Instructions({Instruction("", "SetSurfaceGradation:double")}); },
       "Replay instruction 1: takes 1 argument, the record gives 0"},
      {"an argument too many", [&] { Instructions({Instruction("2,3", "SetMaxNumberOfProcesses:uint")}); },
       "Replay instruction 1: takes 1 argument, the record gives 2"},
      {"arguments to a call that takes none", [&] { Instructions({Instruction("[[]]", "Init")}); },
       "Replay instruction 1: takes 0 arguments, the record gives 1"},
      {"an argument nested 100000 levels deep",
       [&] { Instructions({kInit, Instruction(std::string(100000, '[') + std::string(100000, ']'), "Init")}); },
       "Replay instruction 2: nested deeper than 4 levels"},
      {"a member nested deeply beside func and args",
       [&] {
         // func and args are valid here, so the member x alone causes the failure. The message
         // names the depth and not an unknown member, which shows that depth is checked before the
         // members are looked at.
         Instructions({"{\"args\":[],\"func\":\"QORIMshKYTCore::Init\",\"x\":" + std::string(50000, '[') +
                       std::string(50000, ']') + "}"});
       },
       "Replay instruction 1: nested deeper than 4 levels"},
      {"an unknown member", [&] { Instructions({"{\"args\":[],\"func\":\"QORIMshKYTCore::Init\",\"x\":1}"}); },
       "Replay instruction 1: replay file is corrupted: unknown member \"x\""},
      {"a func that is no string", [&] { Instructions({"{\"args\":[],\"func\":[\"Init\"]}"}); },
       "Replay instruction 1: [json.exception.type_error.302] type must be string, but is array"},
      {"an instruction without func", [&] { Instructions({"{\"args\":[]}"}); },
       "Replay instruction 1: replay file is corrupted"},
      {"an unregistered call", [&] { Instructions({kInit, Instruction("", "Mesh")}); },
       "Replay instruction 2: replay file is corrupted"},
      {"a negative count of processes",
       [&] { Instructions({Instruction("-1", "SetMaxNumberOfProcesses:uint")}); },
       "Replay instruction 1: uint argument out of range"},
      // The record's files are read only when they are its own regular files.
      {"instructions that are a link to an endless device",
       [&] {
         // Reading /dev/zero never reaches an end, so the file's type must be checked before any
         // read, or the child would not return.
         Write("header.json", kHeader);
         fs::create_symlink("/dev/zero", record / "instructions.json");
       },
       "Record file instructions.json is not a regular file"},
      {"a header that is a link to an endless device",
       [&] {
         fs::create_symlink("/dev/zero", record / "header.json");
         Write("instructions.json", kInit + "\n");
       },
       "Record file header.json is not a regular file"},
      {"instructions that are a link to a regular file elsewhere",
       [&] {
         Write("header.json", kHeader);
         // The target is a regular file with a valid instruction. A check that follows the link
         // would accept it, so the link itself has to be what is examined.
         WriteText(scratch.path() / "elsewhere.json", kInit + "\n");
         fs::create_symlink(scratch.path() / "elsewhere.json", record / "instructions.json");
       },
       "Record file instructions.json is not a regular file"},
      {"instructions above the size bound",
       [&] {
         Write("header.json", kHeader);
         Write("instructions.json", kInit + "\n");
         // One byte above the bound, with a valid first line, so size is the sole reason to fail.
         // Extending the file writes no data, which keeps the row cheap where the file system
         // supports holes.
         fs::resize_file(record / "instructions.json", api::replay::kMaxRecordFileBytes + 1);  // sparse
       },
       "Record file instructions.json is larger than 256 MiB"},
      {"a container that is a link to an endless device",
       [&] {
         Instructions({kInit});
         fs::create_symlink("/dev/zero", record / "container_1.NVDN");
       },
       "Record entry container_1.NVDN is a symbolic link"},
      {"a mesh entry that is a link",
       [&] {
         Instructions({kInit});
         // The link leads to the directory that contains the record, so following it would lead
         // back into the record itself.
         fs::create_directory_symlink(scratch.path(), record / "mesh_1.QORMshMesh");
       },
       "Record entry mesh_1.QORMshMesh is a symbolic link"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    // remove_all deletes a link and not what it points to, so the rows with links leave their
    // targets alone.
    fs::remove_all(record);
    fs::create_directories(record);
    row.prepare();
    const Replayed r = ReplayInChild(record);
    // Without an observer the report is the bare status.
    EXPECT_EQ(r.child.report, std::to_string(QOR_E_FAIL));
    if (row.what.empty()) {
      EXPECT_EQ(r.child.errorText.rfind("An exception has been thrown while replaying .KYTReplay\n", 0), 0u)
          << r.child.errorText;
    } else {
      EXPECT_EQ(r.child.errorText, Failure(row.what));
    }
  }
}

// The parsers are called directly, without a child process. 4294967295 is 2^32 - 1, the largest
// index accepted.
TEST(ReplayIndexTest, FileNamesGiveTheirIndexOrAClearFailure) {
  EXPECT_EQ(QORMshReplay::ParseContainerIndex("container_3.NVDN"), 3u);
  EXPECT_EQ(QORMshReplay::ParseContainerIndex("container_4294967295.NVDN"), 4294967295u);
  EXPECT_EQ(QORMshReplay::ParseMeshIndex("mesh_7.QORMshMesh"), 7u);
  EXPECT_EQ(ExceptionText([] { QORMshReplay::ParseMeshIndex("mesh_7.NVDN"); }), "Invalid file format");
  // std::stoul accepts a minus sign and wraps the value, so -1 becomes the largest unsigned long.
  // With 64 bits that lies above the 32-bit range, hence "out of range" and not "invalid".
  EXPECT_EQ(ExceptionText([] { QORMshReplay::ParseMeshIndex("mesh_-1.QORMshMesh"); }), "stoul argument out of range");
  EXPECT_EQ(ExceptionText([] { QORMshReplay::ParseMeshIndex("mesh_x.QORMshMesh"); }), "invalid stoul argument");
}

TEST(ReplayArgumentTest, UnsignedArgumentsAreNonNegativeIntegersOfThirtyTwoBits) {
  using nlohmann::json;
  using kyt::api::replay::UnsignedFromJson;
  EXPECT_EQ(UnsignedFromJson(json(0)), 0u);
  EXPECT_EQ(UnsignedFromJson(json(4294967295u)), 4294967295u);
  // Booleans count as numbers for this conversion, giving 1 and 0; the enumerator conversion below
  // refuses them.
  EXPECT_EQ(UnsignedFromJson(json(true)), 1u);
  EXPECT_EQ(UnsignedFromJson(json(false)), 0u);
  EXPECT_EQ(UnsignedFromJson(json(4.0)), 4u);
  // -0.5 would become 0 and 2.5 would become 2 in a plain cast, so fractions must be refused
  // before converting. 1e300 has to be compared as a double, since casting it to an integer type
  // is undefined.
  for (const json& bad : {json(-1), json(4294967296u), json(2.5), json(-0.5), json(1e300)}) {
    EXPECT_EQ(ExceptionText([&] { UnsignedFromJson(bad); }), "uint argument out of range") << bad.dump();
  }
  // A value of the wrong type keeps the JSON library's own message; the range text is for numbers
  // that do not fit.
  EXPECT_EQ(ExceptionText([] { UnsignedFromJson(json(nullptr)); }),
            "[json.exception.type_error.302] type must be number, but is null");
  // Enumerators are signed, so a negative value passes here.
  EXPECT_EQ(kyt::api::replay::EnumeratorFromJson(json(-3)), -3);
  EXPECT_EQ(ExceptionText([] { kyt::api::replay::EnumeratorFromJson(json(1e12)); }),
            "enumerator argument out of range");
  EXPECT_EQ(ExceptionText([] { kyt::api::replay::EnumeratorFromJson(json(true)); }),
            "[json.exception.type_error.302] type must be number, but is boolean");
}

// ---- saved inputs found by their numbers

TEST_F(ReplayDriverTest, ASavedMeshServesTheInstructionOfItsNumber) {
  // The numbers have gaps and are saved out of order, so a lookup by position instead of by number
  // would miss mesh 7 or find the wrong one.
  SaveCube("mesh_7");
  SaveCube("mesh_2");
  Instructions({kInit, Instruction("7", "helper::ImportMesh:uint")});
  const Replayed r = ReplayInChild(record, [](Core& mesher, std::ostream& out) {
    const QORMshReplay& recorder = BlockOf(mesher)->recorder;
    QORMshMesh* seven = recorder.FindLoadedMesh(7);
    // Expected as "0 2 1 1": status 0, both saved meshes loaded, one of them imported, and that
    // one is number 7.
    out << ' ' << recorder.GetNumberOfLoadedMeshes() << ' ' << BlockOf(mesher)->Master().meshRegistry.meshes.size()
        << ' ' << (BlockOf(mesher)->Master().meshRegistry.meshes.at(0) == seven);
  });
  EXPECT_EQ(r.child.report, "0 2 1 1") << r.child.errorText;
  // A multiset, because the order in which a directory lists its entries is unspecified.
  std::multiset<std::string> meshLines;
  for (const std::string& l : r.replayLines) {
    if (l.rfind("REPLAY  Reading mesh : ", 0) == 0) meshLines.insert(l);
  }
  EXPECT_EQ(meshLines, (std::multiset<std::string>{
                           "REPLAY  Reading mesh : \"" + (record / "mesh_2.QORMshMesh").string() + "\"",
                           "REPLAY  Reading mesh : \"" + (record / "mesh_7.QORMshMesh").string() + "\""}));
}

TEST_F(ReplayDriverTest, OfTwoBodiesWithOneTagTheFirstFoundIsImported) {
  // A container of two boxes, edited so that the second body carries the first one's tag.
  QORGeoFactory* factory = QORCreateVDNContainer(0.001);
  const unsigned tag = MakeUnitBox(*factory)->GetPersistentTag();
  const unsigned otherTag = MakeUnitBox(*factory, 2)->GetPersistentTag();
  const fs::path file = record / "container_1.NVDN";
  ASSERT_EQ(QORVDNDebug::Save(factory, file.string().c_str(), 1, 999), 0);
  QORCloseVDNContainer(factory);
  std::string text = FileText(file);
  const std::string bodyCode = std::to_string(static_cast<unsigned>(QORTypeBody));
  // In the saved text a body starts with a line of its type code and its tag. The newlines on both
  // sides make the match a whole line, so a tag of 12 is not found inside 120.
  const std::string from = "\n" + bodyCode + " " + std::to_string(otherTag) + "\n";
  const std::size_t at = text.find(from);
  // Stops here if the saved text has another layout, since replacing at npos would throw; the
  // start of the text is printed to show what changed.
  ASSERT_NE(at, std::string::npos) << text.substr(0, 400);
  text.replace(at, from.size(), "\n" + bodyCode + " " + std::to_string(tag) + "\n");
  WriteText(file, text);
  Instructions({kInit, Instruction(std::to_string(tag) + ",1", "helper::ImportBody:uint:uint")});

  const Replayed r = ReplayInChild(record, [&](Core& mesher, std::ostream& out) {
    const Core::helper& helper = *api::MesherAccess::OwnHelper(mesher);
    // The first body of the loaded container in its walk.
    const QORBody* first = BlockOf(mesher)->recorder.FindLoadedBody(1, tag);
    const QORGeoFactory* loaded = first->GetFactory();
    // Next(nullptr, 1) starts the walk, and the loop below passes over objects that are not
    // bodies.
    const QORObject* walked = loaded->Next(nullptr, 1);
    while (walked != nullptr && !walked->IsA(QORTypeBody)) walked = loaded->Next(walked, 1);
    // Expected as "0 1 1 1": status 0, one body imported although two carry the tag, and it is
    // both the recorder's match and the first body of the walk.
    out << ' ' << helper.GetNumberOfImportedBodies() << ' ' << (helper.GetImportedBody(1) == first) << ' '
        << (walked == first);
  });
  EXPECT_EQ(r.child.report, "0 1 1 1") << r.child.errorText;
  EXPECT_EQ(r.replayLines.at(1), "REPLAY Reading container : container_1.NVDN");
}

// ---- a whole round trip

TEST(ReplayRoundTripTest, ARecordedSessionIsReplayedByAnotherMesherThatThenRunsAJob) {
  ScratchDirectory scratch("api_roundtrip");
  const std::string prefix = scratch.Prefix("job");
  const ChildResult recorded = RunInChild(RecordingEnvironment(prefix), "", [&](std::ostream& out) {
    QORGeoFactory* factory = QORCreateVDNContainer(0.001);
    QORBody* box = MakeUnitBox(*factory);
    QORMshMesh* cube = ReadTwoDomainCube();
    {
      // The inner block ends the mesher before the mesh is released and the container closed, so
      // the imported objects outlive it.
      Core mesher;
      HostMessages host;
      host.Install(mesher);
      Core::helper& helper = *api::MesherAccess::OwnHelper(mesher);
      out << mesher.Init();
      mesher.SetMaxNumberOfProcesses(4);
      mesher.SetVerbose(QORMshKYTVerboseNormal);
      mesher.SetKernelVersion(QORMshKYTKernelVersion5);
      mesher.SetSurfaceGradation(1.2);
      helper.ImportBody(*box);
      helper.ImportMesh(*cube);
      // The box exists in the child process alone, so its tag travels through the report for the
      // comparison after the replay.
      out << ' ' << box->GetPersistentTag();
    }
    cube->Release();
    QORCloseVDNContainer(factory);
  });
  std::istringstream report(recorded.report);
  int init = -1;
  unsigned tag = 0;
  report >> init >> tag;
  ASSERT_EQ(init, 0) << recorded.report << recorded.errorText;

  const fs::path record = RecordOf(prefix);
  const std::vector<std::string> instructions = ReadLines(record / "instructions.json");
  // Init, four setters and two imports make seven; creating the mesher and installing the host
  // record nothing.
  ASSERT_EQ(instructions.size(), 7u);
  const Replayed r = ReplayInChild(record, [&](Core& mesher, std::ostream& out) {
    Core::helper& helper = *api::MesherAccess::OwnHelper(mesher);
    HostMessages run;
    // A fresh capture starts here, so the checks on its messages see the job and not the replay
    // before it.
    run.Install(mesher);
    out << ' ' << mesher.GetKernelVersion() << ' ' << mesher.GetSurfaceGradation() << ' '
        << helper.GetNumberOfImportedBodies() << ' ' << helper.GetImportedBody(1)->GetPersistentTag();
    const auto& meshes = BlockOf(mesher)->Master().meshRegistry.meshes;
    // Anything other than exactly one mesh of this type is reported as -1 counts, so a failure
    // shows in the compared string instead of crashing the child.
    const auto* mesh = meshes.size() == 1 ? dynamic_cast<const QORMshMesh*>(meshes[0]) : nullptr;
    out << ' ' << meshes.size() << ' ' << (mesh ? mesh->VertexCount() : -1) << ' ' << (mesh ? mesh->ElementCount() : -1);
    // These settings are not in the record: a mesher that has finished a replay accepts further
    // calls like any other.
    mesher.SetNumericalResolution(1e-6);
    mesher.SetVolumeMinSize(0.2);
    mesher.SetVolumeMaxSize(0.5);
    // The box body's surface mesh shares its corners with the cube mesh: merged.
    mesher.SetResilientInsertion(true);
    out << ' ' << helper.CreateMesh([&] {
      helper.DispatchCADAlgorithms();
      helper.DispatchVertexAlgorithms();
      helper.DispatchSurfaceAlgorithms();
      helper.DispatchVolumeAlgorithms();
    });
    bool fourth = false;
    // One message with this prefix is taken as the sign that the recorded limit of four processes
    // took effect in the job.
    for (const std::string& d : run.Descriptions()) fourth = fourth || d.rfind("pid - 1-3-4 : ", 0) == 0;
    out << ' ' << (fourth ? "four" : "fewer") << ' ' << run.Has(Master("Running algorithm Cad-CreateHPNMesh ..."))
        << ' ' << run.Has(Master("Trying to import volume ..."));
    // The overlapping surfaces leave entities missing: with ResilientInsertion the
    // finalisation of the unrecovered domains closes the recovery.
    out << ' ' << run.Mentions(" wraps and created ");
  });
  // In order: replay status 0, kernel version 5, gradation 1.2, one body and its tag, one mesh of
  // 12 vertices and 12 elements, job status 0, four processes, and the three messages looked for.
  EXPECT_EQ(r.child.report, "0 5 1.2 1 " + std::to_string(tag) + " 1 12 12 0 four 1 1 1") << r.child.errorText;
  std::vector<std::string> expected = {"REPLAY found 7 instructions to be replayed"};
  // Guards the iterators up to begin() + 3 used from here on.
  ASSERT_GE(r.replayLines.size(), 3u);
  // One container and one mesh, in the listing's order.
  const std::multiset<std::string> reading(r.replayLines.begin() + 1, r.replayLines.begin() + 3);
  EXPECT_EQ(reading, (std::multiset<std::string>{
                         "REPLAY Reading container : container_1.NVDN",
                         "REPLAY  Reading mesh : \"" + (record / "mesh_1.QORMshMesh").string() + "\""}));
  expected.push_back(*reading.begin());
  expected.push_back(*reading.rbegin());
  for (const std::string& i : instructions) expected.push_back("REPLAY " + i);
  std::vector<std::string> replayLines = r.replayLines;
  // The two reading lines may come in either order, so that pair is sorted on both sides.
  // Everything else must match in sequence: the count first, then the inputs, then each
  // instruction exactly as it was recorded.
  std::sort(replayLines.begin() + 1, replayLines.begin() + 3);
  std::sort(expected.begin() + 1, expected.begin() + 3);
  EXPECT_EQ(replayLines, expected);
}

TEST(ReplayRoundTripTest, AReplayWhoseDebugPrefixNamesItsRecordLeavesTheRecordUnchanged) {
  ScratchDirectory scratch("api_selfreplay");
  const std::string prefix = scratch.Prefix("job");
  const ChildResult recorded = RunInChild(RecordingEnvironment(prefix), "", [&](std::ostream& out) {
    QORMshMesh* cube = ReadTwoDomainCube();
    {
      Core mesher;
      out << mesher.Init();
      mesher.SetMaxNumberOfProcesses(2);
      api::MesherAccess::OwnHelper(mesher)->ImportMesh(*cube);
    }
    cube->Release();
  });
  ASSERT_EQ(recorded.report, "0") << recorded.errorText;
  const fs::path record = RecordOf(prefix);
  // Taken after the recording child has ended, so the record is complete.
  const auto before = TreeOf(record);

  // The same environment as for the recording, so this mesher is told to record into the very
  // directory it replays from.
  const ChildResult replayed = RunInChild(RecordingEnvironment(prefix), "", [&](std::ostream& out) {
    Core mesher;
    HostMessages host;
    host.Install(mesher);
    out << mesher.InitWithReplay(record.string().c_str()) << ' '
        << host.Has(Master("Refusing to record into a directory that is not a QORIMshKYTCore record")) << ' '
        << BlockOf(mesher)->Master().meshRegistry.meshes.size() << ' ' << MaxProcesses(mesher);
  });
  // Expected as "0 1 1 2": the replay succeeds, the refusal to record is reported, and the mesh
  // and the process count of 2 still arrive. Refusing to record does not stop the replay.
  EXPECT_EQ(replayed.report, "0 1 1 2") << replayed.errorText;
  EXPECT_EQ(TreeOf(record), before);
}

}  // namespace
}  // namespace kyt::test
