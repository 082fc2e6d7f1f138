// The message sink: host callback first, then the per-kernel debug log file.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <regex>

#include "foundation/diagnostics/log.hpp"
#include "foundation/kernel/process_ids.hpp"
#include "foundation/kernel/single_kernel.hpp"
#include "host/mesh/message.h"
#include "support/message_capture.hpp"

namespace kyt::kernel {
namespace {

namespace fs = std::filesystem;
using test::MessageCapture;
using test::ReadLines;
using test::ScratchDirectory;

// Drives the message sink through a kernel and reads back both outputs: what the host callback
// captured and the log file in a scratch directory. The constructor gives the kernel process id 1
// and attaches the capture; the switches and the file prefix must be set before the first line is
// logged. A message goes to the callback first, then to the file if either switch is on. The file
// is opened by the first such line, dropping old content, and keeps its name from then on.
class LogFileTest : public ::testing::Test {
 protected:
  LogFileTest() : dir("logfile") {
    KernelMesh::PushProcessId(k, 1);
    capture.Attach(k);
  }
  void Debug(bool debug, bool deep) {
    k.params.debug.Set(debug);
    k.params.debugDeep.Set(deep);
    k.params.debugPrefix.Set(dir.Prefix("run"));
  }
  // The ids are joined by hyphens as in the line prefix, so ids 1 and 3 give run_kernel_1-3.log.
  fs::path LogPath(const std::string& ids) const { return dir.path() / ("run_kernel_" + ids + ".log"); }

  Kernel k;
  MessageCapture capture;
  ScratchDirectory dir;
};

// "%H:%M:%S (<seconds with one decimal>s) " at the head of every line.
const std::string kStamp = R"(\d\d:\d\d:\d\d \(\d+\.\ds\) )";

TEST_F(LogFileTest, LinesFollowTheLogFormat) {
  Debug(true, false);
  {
    // The inner scope closes this stream, so the old text is on disk before the sink opens the
    // same file.
    std::ofstream old(LogPath("1"));
    old << "left over from an earlier run\n";
  }
  Log(k, 0, "hello");
  Message(k, 1, "careful");
  Error(k, 0, "no code");
  QORMshMessage attached;
  attached.SetOrigin(2);
  attached.SetCode(9001);
  // Severity 5 is neither warning nor error, so the line is tagged KYT-LOG.
  attached.SetSeverity(5);
  attached.SetDescription("Progress");
  const std::int32_t ints[] = {4, -5};
  const double doubles[] = {2.25, 10.0};
  attached.SetAttachedData(2, ints);
  attached.SetAttachedData(2, doubles);
  // A record handed straight to the kernel gets no process prefix, unlike the lines sent through
  // Log, Message and Error.
  k.Message(attached);

  const auto lines = ReadLines(LogPath("1"));
  ASSERT_EQ(lines.size(), 6u);  // the old content is gone; the attached data adds two lines
  // Origin and code appear only for a nonzero code: "2 1" for the warning and "2 9001" for the
  // record, nothing for the two messages with code 0.
  EXPECT_TRUE(std::regex_match(lines[0], std::regex(kStamp + R"(\[KYT-LOG\] pid - 1 : hello)"))) << lines[0];
  EXPECT_TRUE(std::regex_match(lines[1], std::regex(kStamp + R"(\[KYT-WARNING\] 2 1 pid - 1 : careful)")))
      << lines[1];
  EXPECT_TRUE(std::regex_match(lines[2], std::regex(kStamp + R"(\[KYT-ERROR\] pid - 1 : no code)"))) << lines[2];
  EXPECT_TRUE(std::regex_match(lines[3], std::regex(kStamp + R"(\[KYT-LOG\] 2 9001 Progress)"))) << lines[3];
  EXPECT_EQ(lines[4], "Message I : 2 4 -5 ");
  // Doubles are written with one decimal; 2.25 is an exact tie in binary and rounds to the even
  // digit, 2.2.
  EXPECT_EQ(lines[5], "Message D : 2 2.2 10.0 ");
  EXPECT_EQ(capture.Messages().size(), 4u);
}

TEST_F(LogFileTest, NoFileWithoutDebugButTheHostHearsEverything) {
  Debug(false, false);
  Log(k, 0, "one");
  Message(k, 1, "two");
  EXPECT_TRUE(fs::is_empty(dir.path()));
  EXPECT_EQ(capture.Messages().size(), 2u);
  EXPECT_FALSE(k.logFile.is_open());
}

TEST_F(LogFileTest, DebugDeepAloneWritesTheFile) {
  Debug(false, true);
  Log(k, 0, "deep");
  EXPECT_EQ(ReadLines(LogPath("1")).size(), 1u);
}

TEST_F(LogFileTest, MissingDebugSettingsThrowAfterTheCallback) {
  struct Row {
    std::optional<bool> debug, deep;
    bool prefix;
    const char* text;
  };
  // An unset debug throws even with deep off, and an unset deep throws when debug is off. The
  // prefix is required once either switch is on.
  const Row rows[] = {
      {std::nullopt, false, true, "KYTKernel-Exception : No default for debug"},
      {false, std::nullopt, true, "KYTKernel-Exception : No default for debug deep"},
      {true, false, false, "KYTKernel-Exception : No default for debug prefix"},
      {false, true, false, "KYTKernel-Exception : No default for debug prefix"},
  };
  for (const Row& row : rows) {
    // A new kernel per row keeps settings of earlier rows from filling the gap under test. It has
    // no process id, hence the two spaces in "pid -  : first".
    Kernel fresh;
    MessageCapture heard;
    heard.Attach(fresh);
    if (row.debug) fresh.params.debug.Set(*row.debug);
    if (row.deep) fresh.params.debugDeep.Set(*row.deep);
    if (row.prefix) fresh.params.debugPrefix.Set(dir.Prefix("unused"));
    try {
      Log(fresh, 0, "first");
      ADD_FAILURE() << "expected " << row.text;
    } catch (const KernelException& e) {
      EXPECT_STREQ(e.what(), row.text);
    }
    ASSERT_EQ(heard.Messages().size(), 1u) << row.text;
    EXPECT_EQ(heard.Messages()[0].description, "pid -  : first");
  }
}

TEST_F(LogFileTest, FileNameIsFixedByTheFirstLine) {
  Debug(true, false);
  Log(k, 0, "before");
  // The new id changes the prefix of later lines, but the open file is kept, so both lines land in
  // run_kernel_1.log.
  KernelMesh::PushProcessId(k, 3);
  Log(k, 0, "after");
  EXPECT_EQ(ReadLines(LogPath("1")).size(), 2u);
  EXPECT_FALSE(fs::exists(LogPath("1-3")));
}

TEST_F(LogFileTest, UnopenableFileLosesTheLineAndIsRetried) {
  k.params.debug.Set(true);
  k.params.debugDeep.Set(false);
  const fs::path missing = dir.path() / "not_yet";
  k.params.debugPrefix.Set((missing / "run").string());
  EXPECT_NO_THROW(Log(k, 0, "lost"));
  EXPECT_EQ(capture.Messages().size(), 1u);
  // Once the directory exists the next line opens the file. The failed line was not buffered, so
  // only "kept" is found there.
  fs::create_directories(missing);
  Log(k, 0, "kept");
  const auto lines = ReadLines(missing / "run_kernel_1.log");
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_NE(lines[0].find("pid - 1 : kept"), std::string::npos);
}

}  // namespace
}  // namespace kyt::kernel
