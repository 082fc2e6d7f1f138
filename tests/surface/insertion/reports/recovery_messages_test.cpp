// The coded messages of the surface recovery and its named log lines: what the caller's
// callback receives (description, severity, attached arrays) and what the verbosity gate
// lets through, without formatting a dropped line.
#include <gtest/gtest.h>

#include <limits>
#include <ostream>
#include <string>
#include <vector>

#include "foundation/errors/exceptions.hpp"
#include "foundation/diagnostics/recovery_messages.hpp"
#include "foundation/kernel/process_ids.hpp"
#include "foundation/kernel/single_kernel.hpp"
#include "support/message_capture.hpp"
#include "surface/insertion/reports/recovery_log_lines.hpp"
#include "surface/insertion/reports/surface_messages.hpp"

namespace kyt::surface {
namespace {

using kernel::Severity;
using test::CapturedMessage;
using test::MessageCapture;

// The fixture turns both debug switches off before it attaches the capture, so the tests start
// from the same kernel settings. The capture is declared after the kernel and is therefore
// destroyed before it.
class SurfaceMessagesTest : public ::testing::Test {
 protected:
  SurfaceMessagesTest() {
    k.params.debug.Set(false);
    k.params.debugDeep.Set(false);
    capture.Attach(k);
  }
  // Meant for tests that expect one message. A wrong count fails the test without stopping it, and
  // with no message an empty one is returned, because front() on an empty vector is undefined.
  CapturedMessage Only() {
    const std::vector<CapturedMessage> all = capture.Messages();
    EXPECT_EQ(all.size(), 1u);
    return all.empty() ? CapturedMessage{} : all.front();
  }
  kernel::Kernel k;
  MessageCapture capture;
};

TEST_F(SurfaceMessagesTest, MissingEdgeCarriesPrefixIdAndCoordinatesInOrder) {
  struct Row {
    std::vector<std::uint64_t> pids;
    const char* prefix;
  };
  // The process ids are joined by a dash in the order they were pushed, so 2 and then 3 give
  // "2-3".
  for (const Row& row : {Row{{2}, "pid - 2 : "}, Row{{2, 3}, "pid - 2-3 : "}}) {
    // Each row needs its own kernel, since pushed ids add up: on a shared one the second row would
    // start with the id of the first.
    kernel::Kernel pk;
    pk.params.debug.Set(false);
    pk.params.debugDeep.Set(false);
    MessageCapture cap;
    cap.Attach(pk);
    for (const std::uint64_t id : row.pids) kernel::KernelMesh::PushProcessId(pk, id);
    // Six different values, so that an exchange of two coordinates or of the two ends would show
    // in the comparison below.
    RaiseMessageWithPidMissingEdge(pk, kMissingEdgeCode, Severity::Error, "Missing edge 17(4 9)", 17, 0.5, -1.0,
                                   2.0, 1e-3, 3.25, -7.5);
    const std::vector<CapturedMessage> got = cap.Messages();
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].description, std::string(row.prefix) + "Missing edge 17(4 9)");
    EXPECT_EQ(got[0].code, 8511);
    EXPECT_EQ(got[0].origin, 2);
    EXPECT_EQ(got[0].severity, 2);
    // The integer array holds the edge id alone; the vertices 4 and 9 appear just in the text.
    EXPECT_EQ(got[0].ints, std::vector<std::int32_t>{17});
    EXPECT_EQ(got[0].doubles, (std::vector<double>{0.5, -1.0, 2.0, 1e-3, 3.25, -7.5}));
  }
}

TEST_F(SurfaceMessagesTest, EachRaiserAttachesItsOwnArraysAndOnlyWithPidPrefixes) {
  // The id is pushed for every row, so a missing prefix comes from the raiser itself and not from
  // an empty list of ids.
  kernel::KernelMesh::PushProcessId(k, 1);
  struct Row {
    const char* name;
    // The lambdas capture nothing and so convert to plain function pointers, which lets raisers
    // with different parameters share one table.
    void (*raise)(kernel::Kernel&);
    const char* description;
    std::vector<std::int32_t> ints;
    std::vector<double> doubles;
  };
  const Row rows[] = {
      {"RaiseMessage", [](kernel::Kernel& kk) { RaiseMessage(kk, 5501, Severity::Error, "text", 3); }, "text",
       {3}, {}},
      {"RaiseMessageIntersection",
       [](kernel::Kernel& kk) { RaiseMessageIntersection(kk, 5623, Severity::Error, "t", 1, 2, 3, 4, 5); }, "t",
       {1, 2, 3, 4, 5}, {}},
      {"RaiseMessageMissingEdge",
       [](kernel::Kernel& kk) { RaiseMessageMissingEdge(kk, 8511, Severity::Error, "e", 6, 1, 2, 3, 4, 5, 6); },
       "e", {6}, {1, 2, 3, 4, 5, 6}},
      {"RaiseMessageMissingTriangle",
       [](kernel::Kernel& kk) {
         // The id 8 also occurs among the coordinates, but it goes to the integer array and the
         // nine values go to the doubles.
         RaiseMessageMissingTriangle(kk, 8512, Severity::Error, "t", 8, 1, 2, 3, 4, 5, 6, 7, 8, 9);
       },
       "t", {8}, {1, 2, 3, 4, 5, 6, 7, 8, 9}},
      {"RaiseMessageWithPid", [](kernel::Kernel& kk) { RaiseMessageWithPid(kk, 5501, Severity::Error, "x", 4); },
       "pid - 1 : x", {4}, {}},
      {"RaiseMessageWithPidIntersection",
       [](kernel::Kernel& kk) {
         // The raiser attaches the five ids but does not write them into the text, so the expected
         // description ends with the blank of the constant. Descriptions that name the ids, as the
         // intersection reports send, have them put in by the caller.
         RaiseMessageWithPidIntersection(kk, 5623, Severity::Error, kEdgeFaceIntersectionText, 1, 2, 3, 4, 5);
       },
       "pid - 1 : Intersection between an edge and a face ", {1, 2, 3, 4, 5}, {}},
      {"RaiseMessageWithPidMissingTriangle",
       [](kernel::Kernel& kk) {
         RaiseMessageWithPidMissingTriangle(kk, 8512, Severity::Error, "Missing triangle 8(1 2 3)", 8, 1, 2, 3,
                                            4, 5, 6, 7, 8, 9);
       },
       "pid - 1 : Missing triangle 8(1 2 3)", {8}, {1, 2, 3, 4, 5, 6, 7, 8, 9}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    capture.Clear();
    row.raise(k);
    // The capture was cleared just before the raise, so exactly one message must be there.
    const CapturedMessage m = Only();
    EXPECT_EQ(m.description, row.description);
    EXPECT_EQ(m.ints, row.ints);
    EXPECT_TRUE(m.intsAttached);
    EXPECT_EQ(m.doubles, row.doubles);
    // A receiver may tell a missing array from an empty one, so comparing the values is not
    // enough: both would read as empty here.
    EXPECT_EQ(m.doublesAttached, !row.doubles.empty()) << "no double array, not an empty one";
  }
}

TEST_F(SurfaceMessagesTest, SeveritiesOtherThanWarningAndErrorGoOutAsLog) {
  kernel::KernelMesh::PushProcessId(k, 1);
  k.params.verbose.Set(kernel::kVerboseMinimal);  // raisers are never filtered
  // Each pair is the severity asked for and the one sent: 1 and 2 pass unchanged, while 3, 0 and
  // -1 go out as 0. The first pair names its type so that the element type of the list can be
  // deduced.
  for (const auto& [requested, sent] : {std::pair{3, 0}, {0, 0}, {-1, 0}, {1, 1}, {2, 2}}) {
    SCOPED_TRACE(requested);
    capture.Clear();
    RaiseMessageWithPidMissingEdge(k, 8511, static_cast<Severity>(requested), "e", 1, 0, 0, 0, 0, 0, 0);
    EXPECT_EQ(Only().severity, sent);
    capture.Clear();
    // The raiser without a prefix must map the severity the same way, so it is checked with the
    // same value.
    RaiseMessage(k, 1, static_cast<Severity>(requested), "e", 1);
    EXPECT_EQ(Only().severity, sent);
  }
}

TEST_F(SurfaceMessagesTest, MissingEntitiesMessageCarriesTheCountAsGiven) {
  kernel::KernelMesh::PushProcessId(k, 1);
  struct Row {
    const char* text;
    Severity severity;
  };
  for (const Row row : {Row{kMissingEntitiesText, Severity::Error}, Row{kSomeEntitiesMissingText, Severity::Warning}}) {
    SCOPED_TRACE(row.text);
    capture.Clear();
    // The count 12 travels in the integer array only; the text is sent as given, with nothing but
    // the prefix added.
    RaiseMessageWithPid(k, kMissingEntitiesCode, row.severity, row.text, 12);
    const CapturedMessage m = Only();
    EXPECT_EQ(m.code, 5501);
    EXPECT_EQ(m.description, std::string("pid - 1 : ") + row.text);
    EXPECT_EQ(m.severity, static_cast<int>(row.severity));
    EXPECT_EQ(m.ints, std::vector<std::int32_t>{12});
    EXPECT_FALSE(m.doublesAttached);
  }
  // The rows above compare the messages with the constants themselves, so a changed wording would
  // pass there. These two lines pin the words.
  EXPECT_STREQ(kMissingEntitiesText, "Missing intersecting surface entities");
  EXPECT_STREQ(kSomeEntitiesMissingText, "Some intersecting surface entities are missing");
}

TEST(SurfaceExceptionTest, WhatIsTheTagAndTheTextOnly) {
  // The exception puts its tag before the text and adds no process id, unlike the raised messages.
  const SurfaceException e(kCannotInsertSurfaceText);
  EXPECT_STREQ(e.what(), "KYTSurface-Exception : Cannot insert all surface elements");
}

// An item that counts how often it is written.
struct CountingItem {
  // The counter lives in the test and is reached through a pointer, so writes through a const
  // reference or a copy of the item still reach it.
  mutable int* writes;
};
// Counting happens at the moment of formatting, which is how a test can tell a line that was never
// built from one that was built and then thrown away.
std::ostream& operator<<(std::ostream& out, const CountingItem& item) {
  ++*item.writes;
  return out << "#";
}

class RecoveryLogLinesTest : public SurfaceMessagesTest {
 protected:
  // The base constructor has attached the capture by then; the id 1 pushed here is the one by
  // which Lines() picks its texts.
  RecoveryLogLinesTest() { kernel::KernelMesh::PushProcessId(k, 1); }
  // Every line that reaches the sink: its text after the prefix.
  std::vector<std::string> Lines() const { return capture.TextsOf("1"); }
  // Sends four lines in a fixed order, the first at level 1 and the other three at level 2. The
  // number after the kernel is the level that the verbosity is compared with.
  void WriteSamples() {
    LogRecoveryRatio(k, 1, "recovery ratio :", 0.5, " n = ", 1, " nr = ", 2, " n_max = ", 3, " n_min = ", 4,
                     " missing edge = ", 5);
    LogEdgeNonCompatibility(k, 2, "sefe ", 0.25, " ", 0.5, " ", 3, " ", 4);
    LogEmssi(k, 2, "emssi : ", 7, " ", 0.125);
    LogGeneralisedInsertion(k, 2, "triangle generalised insertion : ", 1, " ", 2, " ", 3, " : ", true,
                            "  inserted area: ", 0.5, " / ", 1.0, "  uninserted boundary edges : ", 0,
                            "  operations : ", 1, " + ", 2, " + ", 3, " + ", 4, " + ", 0,
                            "  boundary non-conformity : ", 0, "  created and reused triangles : ", 3, " (", 1,
                            " + ", 2, " )");
  }
};

TEST_F(RecoveryLogLinesTest, VerbosityDecidesWhichLevelsPass) {
  struct Row {
    const char* name;
    bool set;
    int verbosity;
    // The beginnings of the lines expected to pass, in the order WriteSamples sends them; an empty
    // list means silence.
    std::vector<std::string> starts;
  };
  const Row rows[] = {
      {"unset", false, 0, {"recovery ratio :"}},
      {"minimal", true, kernel::kVerboseMinimal, {}},
      {"normal", true, kernel::kVerboseNormal, {"recovery ratio :"}},
      {"maximal", true, kernel::kVerboseMaximal,
       {"recovery ratio :", "sefe ", "emssi : ", "triangle generalised insertion : "}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    capture.Clear();
    if (row.set) {
      k.params.verbose.Set(row.verbosity);
    } else {
      // Unset is a state of its own, not the value 0: level 1 passes and level 2 does not, the
      // same result as at normal verbosity.
      k.params.verbose.Unset();
    }
    WriteSamples();
    const std::vector<std::string> lines = Lines();
    // The sizes must match before the loop, which indexes both lists with the same i.
    ASSERT_EQ(lines.size(), row.starts.size());
    // Searching backwards from position 0 can match at the very start only, so a result of 0 means
    // that the line begins with the text.
    for (std::size_t i = 0; i < lines.size(); ++i) EXPECT_EQ(lines[i].rfind(row.starts[i], 0), 0u) << lines[i];
  }
  // The capture is cleared at the start of a row and not at its end, so these checks read the four
  // lines of the last row. The maximal row must therefore stay last.
  EXPECT_EQ(Lines()[0], "recovery ratio :0.5 n = 1 nr = 2 n_max = 3 n_min = 4 missing edge = 5");
  // The items are written one after the other without added blanks; true comes out as 1 and the
  // double 1.0 also as 1.
  EXPECT_EQ(Lines()[3], "triangle generalised insertion : 1 2 3 : 1  inserted area: 0.5 / 1  uninserted boundary "
                        "edges : 0  operations : 1 + 2 + 3 + 4 + 0  boundary non-conformity : 0  created and "
                        "reused triangles : 3 (1 + 2 )");
  // Log lines share the callback with the coded messages and are marked by code 0 and severity 0.
  for (const CapturedMessage& m : capture.Messages()) {
    EXPECT_EQ(m.code, 0);
    EXPECT_EQ(m.severity, 0);
  }
}

TEST_F(RecoveryLogLinesTest, ADroppedLineFormatsNothing) {
  int writes = 0;
  const CountingItem item{&writes};
  // Normal verbosity drops the two lines of level 2, and the minimal setting further down drops
  // one of level 1 as well, so both ways of being dropped are covered.
  k.params.verbose.Set(kernel::kVerboseNormal);
  LogEdgeRecoverySummary(k, 2, "sespl ", item);
  LogTextDoubleTextDouble(k, 2, "moving vertex : ", item);
  k.params.verbose.Set(kernel::kVerboseMinimal);
  LogDomainProperties(k, 1, "domain ", item);
  // Empty output alone would not prove the point, as a line could be formatted and then discarded.
  // The counter shows that the item was not written at all.
  EXPECT_EQ(writes, 0);
  EXPECT_TRUE(Lines().empty());
  k.params.verbose.Set(kernel::kVerboseMaximal);
  LogEdgeRecoverySummary(k, 2, "sespl ", item);
  // The same call as before now passes, and its item is written exactly once. This also proves
  // that the counter works, so the zero above means something.
  EXPECT_EQ(writes, 1);
  EXPECT_EQ(Lines(), std::vector<std::string>{"sespl #"});
}

TEST_F(RecoveryLogLinesTest, DoublesHaveSixSignificantDigitsAndBooleansAreDigits) {
  k.params.verbose.Set(kernel::kVerboseMaximal);
  // Six significant digits round 0.000123456789 to 0.000123457. The leading zeros do not count as
  // digits, and the number is still large enough for the fixed notation.
  LogShortEdge(k, 2, "shorte : ", 1, " ", 2, " ", 0.000123456789);
  // 1234567 has seven digits before the point, more than the six allowed, so it switches to the
  // exponent form 1.23457e+06.
  LogGlobalMaxEdgeStat(k, 1, "\t\tGlobal max length diff to original edges : ", 1234567.0, " (edge : ", 4, " ", 9,
                       ")");
  // Tabs and line breaks within the items are kept, so the whole domain arrives as one message
  // with several lines of text.
  LogDomainProperties(k, 1, "domain ", 3, " properties : ", "\n\t Inf : ", true, "\n\t Implicit : ", false,
                      "\n\t toWrap : ", false, "\n\t Artificial : ", true, "\n\t PurelyArtificial : ", false,
                      "\n\t ToKeep : ", true, "\n\t FromOriginal : ", false, "\n\t Original : ", true);
  EXPECT_EQ(Lines(), (std::vector<std::string>{
                         "shorte : 1 2 0.000123457",
                         "\t\tGlobal max length diff to original edges : 1.23457e+06 (edge : 4 9)",
                         "domain 3 properties : \n\t Inf : 1\n\t Implicit : 0\n\t toWrap : 0\n\t Artificial : "
                         "1\n\t PurelyArtificial : 0\n\t ToKeep : 1\n\t FromOriginal : 0\n\t Original : 1"}));
}

}  // namespace
}  // namespace kyt::surface
