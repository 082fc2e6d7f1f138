// The entity reporter: the messages of one report and their order, the once-per-handle
// rule, the bounds of the topological ids, the coordinates in the caller's frame, the
// three senders, the gathering on the master, and reports from several processes at once.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <string>
#include <vector>

#include "foundation/mesh/mesh_access.hpp"
#include "bridge/reporter.hpp"
#include "engine/engine_fixture.hpp"
#include "foundation/connectivity/owner_lists.hpp"
#include "foundation/diagnostics/entity_messages.hpp"
#include "foundation/kernel/process_ids.hpp"
#include "foundation/mesh/mesh_constants.hpp"
#include "foundation/storage/mesh_storage.hpp"
#include "support/mesh_fixtures.hpp"

namespace kyt::test {
namespace {

using kernel::KernelMesh::GetEdgeTriangle;
using kernel::KernelMesh::GetVertexEdge;
using Reporter = kernel::Reporter<Sched>;

// Checks the entity reporter against one small mesh, the star, whose ids and handles are known in
// advance. FillStar builds it in a kernel, the reporter walks from a vertex to its edges and their
// triangles, and SentBy turns the captured messages into `Sent` values that compare as whole
// lists. The reporter remembers handles in sets, so what a report sends depends on the reports
// before it. Clearing the log does not clear those sets; a test that needs an empty memory makes a
// new reporter.
struct Sent {
  int code;
  std::string text;
  std::vector<std::int32_t> ints;
  friend bool operator==(const Sent&, const Sent&) = default;
};

// GoogleTest finds this by argument-dependent lookup and uses it in failure output, which would
// otherwise show the raw bytes of the struct. A value prints as 8521 "Edge 2 can be handled with
// 22" [2 22 ].
void PrintTo(const Sent& s, std::ostream* out) {
  *out << s.code << " \"" << s.text << "\" [";
  for (const std::int32_t i : s.ints) *out << i << ' ';
  *out << ']';
}

// The reports and association messages the capture holds (codes 8500 to 8999, log lines
// of the engine left out), without the "pid - 1 : " prefix.
std::vector<Sent> SentBy(const MessageCapture& log, const std::string& pid = "1") {
  const std::string prefix = "pid - " + pid + " : ";
  std::vector<Sent> out;
  for (const CapturedMessage& m : log.Messages()) {
    // `rfind` from position 0 matches only at the start of the text. The " : " that ends the
    // prefix keeps process 1 from also taking the messages of a process 12.
    if (m.code < 8500 || m.code > 8999 || m.description.rfind(prefix, 0) != 0) continue;
    out.push_back({m.code, m.description.substr(prefix.size()), m.ints});
  }
  return out;
}

// Fills `k` after the process ids are set: surface vertices 1 (1, 1, 1), 2 (3, 1, 1),
// 3 (1, 3, 1), 4 (1, 1, 3), 5 (3, 3, 1), 6 (3, 1, -1); edges 1 (1, 2), 2 (1, 3),
// 3 (1, 4); triangles 1 (1, 2, 5) and 2 (1, 2, 6), both on edge 1 only. Vertex 1 has
// handle 11 and topological vertex 1 (handle 101), vertex 2 handle 12; the edges handles
// 21 to 23, edge 1 topological edge 1 (102); the triangles handles 31 and 32 and
// topological face 1 (103); every handle raised by `base`. The normalisation is stored =
// input * 2 + 1.
void FillStar(kernel::Kernel& k, int base = 0) {
  // These are stored coordinates, and a report undoes the normalisation: vertex 2, stored as (3,
  // 1, 1), is told as ((3 - 1) / 2, 0, 0) = (1, 0, 0).
  const double p[6][3] = {{1, 1, 1}, {3, 1, 1}, {1, 3, 1}, {1, 1, 3}, {3, 3, 1}, {3, 1, -1}};
  for (const auto& q : p) AddVertex(k, q[0], q[1], q[2], kernel::kKindSurface);
  AddEdge(k, 1, 2);
  AddEdge(k, 1, 3);
  AddEdge(k, 1, 4);
  AddTriangle(k, 1, 2, 5);
  AddTriangle(k, 1, 2, 6);
  for (int i = 0; i < 3; ++i) {
    k.mesh.normOffset[i] = 1.0;
    k.mesh.normFactor[i] = 2.0;
  }
  // No hash: the lists are built empty of triangles, which are then given to edge 1 alone.
  ASSERT_EQ(kernel::KernelMesh::BuildVertexEdgeLists(k), 0);
  ASSERT_EQ(kernel::KernelMesh::BuildEdgeTriangleLists(k), 0);
  ASSERT_GT(kernel::KernelMesh::AddEdgeTriangle(k, 1, 1), 0);
  ASSERT_GT(kernel::KernelMesh::AddEdgeTriangle(k, 1, 2), 0);
  kernel::KernelMesh::SetVertexElementIndex(k, 1, base + 11);
  kernel::KernelMesh::SetVertexElementIndex(k, 2, base + 12);
  for (int e = 1; e <= 3; ++e) kernel::KernelMesh::SetEdgeElementIndex(k, e, base + 20 + e);
  kernel::KernelMesh::SetTriangleElementIndex(k, 1, base + 31);
  kernel::KernelMesh::SetTriangleElementIndex(k, 2, base + 32);
  // Topological ids count from 1, so the first record is id 1. This needs the three record lists
  // to be empty before the call.
  k.topology.topoVertices.emplace_back().originalId = base + 101;
  k.topology.topoEdges.emplace_back().originalId = base + 102;
  k.topology.topoFaces.emplace_back().originalId = base + 103;
  // Vertex 2 and edges 2 and 3 are given no topological entity, so their reports have to leave
  // those messages out.
  kernel::KernelMesh::SetVertexTopoVertex(k, 1, 1);
  kernel::KernelMesh::SetEdgeTopoEdge(k, 1, 1);
  kernel::KernelMesh::SetTriangleTopoFace(k, 1, 1);
  kernel::KernelMesh::SetTriangleTopoFace(k, 2, 1);
}

class ReporterTest : public ::testing::Test {
 protected:
  ReporterTest() { FillStar(K()); }
  kernel::Kernel& K() { return pool.scheduler.MainKernel(); }
  std::vector<Sent> Sent1() const { return SentBy(pool.log); }

  // Declared before the reporter, which is built from its scheduler; the reverse order would hand
  // over a scheduler not yet constructed. The constructor body fills the kernel after both exist.
  Pool pool;
  Reporter reporter{pool.scheduler};
};

std::string S(int i) { return std::to_string(i); }

// The messages of the report of edge e of the star, its triangles included.
void ExpectEdgeReport(std::vector<Sent>& out, const kernel::Kernel& k, int e, bool topoFaceNew) {
  // The vertex pairs lie flat while edge ids count from 1: the second vertex of edge e is at 2 * e
  // - 1, so index 1 for edge 1 and index 5 for edge 3.
  const int a = EdgeVertices(k.mesh, e)[0], b = k.mesh.edgeVertices[2 * e - 1];
  out.push_back({8501, "Edge " + S(e) + " corresponds to : " + S(a) + " " + S(b), {e, a, b}});
  out.push_back({8521, "Edge " + S(e) + " can be handled with " + S(20 + e), {e, 20 + e}});
  if (e != 1) return;
  out.push_back({8611, "Edge 1 is corresponding with topo edge 1", {1, 1}});
  out.push_back({8524, "TopoEdge 1 can be handled with 102", {1, 102}});
  for (int i = 1; i <= kernel::KernelMesh::CountEdgeTriangles(k, 1); ++i) {
    const int t = GetEdgeTriangle(k, 1, i);
    const int* v = TriangleVertices(k.mesh, t);
    out.push_back({8720, "Reported edge 1 is connected to triangle " + S(t), {1, t}});
    out.push_back({8502, "Triangle " + S(t) + " corresponds to : " + S(v[0]) + " " + S(v[1]) + " " + S(v[2]),
                   {t, v[0], v[1], v[2]}});
    out.push_back({8522, "Triangle " + S(t) + " can be handled with " + S(30 + t), {t, 30 + t}});
    out.push_back({8612, "Triangle " + S(t) + " is corresponding with topo face 1", {t, 1}});
    if (topoFaceNew) out.push_back({8525, "TopoFace 1 can be handled with 103", {1, 103}});
    // Both triangles lie on topological face 1, whose handle is told once, with the first
    // triangle. The link from triangle to face is still told for each.
    topoFaceNew = false;
  }
}

// The walk is depth first: each connection message is followed at once by the report of the edge
// or triangle it leads to, before the next connection.
TEST_F(ReporterTest, AVertexReportGoesThroughItsEdgesAndTheirTriangles) {
  // The expected messages are built from the kernel's own lists, so the counts are fixed first.
  // With an empty triangle list, expectation and report would shrink together.
  ASSERT_EQ(kernel::KernelMesh::CountVertexEdges(K(), 1), 3);
  ASSERT_EQ(kernel::KernelMesh::CountEdgeTriangles(K(), 1), 2);
  reporter.AddVertexToReport(K(), 1);

  std::vector<Sent> expected = {
      {8500, "Vertex 1 0.000000 0.000000 0.000000", {1}},
      {8520, "Vertex 1 can be handled with 11", {1, 11}},
      {8610, "Vertex 1 is corresponding with topo vertex 1", {1, 1}},
      {8523, "TopoVertex 1 can be handled with 101", {1, 101}},
  };
  for (int i = 1; i <= 3; ++i) {
    const int e = GetVertexEdge(K(), 1, i);
    expected.push_back({8710, "Reported vertex 1 is connected to edge " + S(e), {1, e}});
    ExpectEdgeReport(expected, K(), e, true);
  }
  EXPECT_EQ(Sent1(), expected);
  const std::vector<CapturedMessage> all = pool.log.Messages();
  ASSERT_FALSE(all.empty());
  EXPECT_EQ(all[0].doubles, (std::vector<double>{0.0, 0.0, 0.0}));
  for (const CapturedMessage& m : all) {
    EXPECT_EQ(m.severity, 0);
    EXPECT_EQ(m.origin, 2);
  }

  // Vertex 2 reaches edge 1 again: only the connection is told.
  pool.log.Clear();
  // The reporter still remembers the handle of edge 1, so the edge and its triangles are not
  // described again. Vertex 2 has no topological vertex, which leaves three messages.
  reporter.AddVertexToReport(K(), 2);
  EXPECT_EQ(Sent1(), (std::vector<Sent>{{8500, "Vertex 2 1.000000 0.000000 0.000000", {2}},
                                        {8520, "Vertex 2 can be handled with 12", {2, 12}},
                                        {8710, "Reported vertex 2 is connected to edge 1", {2, 1}}}));
  EXPECT_EQ(reporter.Vertices().size(), 2u);
  EXPECT_EQ(reporter.Edges().size(), 3u);
  EXPECT_EQ(reporter.Triangles().size(), 2u);
}

// The blocks run in order on one fixture and change its kernel, so a block sees the edits of those
// before it.
TEST_F(ReporterTest, EdgeCases) {
  const auto count = [&](int code) {
    int n = 0;
    for (const Sent& s : Sent1()) n += s.code == code ? 1 : 0;
    return n;
  };
  {
    SCOPED_TRACE("an edge with a handle, twice");
    reporter.AddEdgeToReport(K(), 2);
    const std::size_t first = Sent1().size();
    EXPECT_EQ(first, 2u);
    reporter.AddEdgeToReport(K(), 2);
    EXPECT_EQ(Sent1().size(), first);
  }
  {
    SCOPED_TRACE("an edge without handle, twice");
    pool.log.Clear();
    // Handles are stored from index 0, so this clears the one of edge 3. The memory works by
    // handle, and an edge without one is not remembered: its vertices are told on both calls.
    K().vectors.edgeTracking[2] = 0;
    reporter.AddEdgeToReport(K(), 3);
    reporter.AddEdgeToReport(K(), 3);
    EXPECT_EQ(count(8501), 2);
    EXPECT_EQ(count(8521), 0);
  }
  {
    SCOPED_TRACE("a topological edge of 0 or past the records");
    // One record exists, so 1 is the only valid id; 0 lies just below the range and 2 just above
    // it.
    for (const int te : {0, 2}) {
      pool.log.Clear();
      // A new reporter for each id, because edge 1 has a handle and the second pass would
      // otherwise be silent.
      Reporter fresh(pool.scheduler);
      kernel::KernelMesh::SetEdgeTopoEdge(K(), 1, te);
      K().vectors.topoEdge.resize(1);
      K().vectors.topoEdge[0] = te;
      fresh.AddEdgeToReport(K(), 1);
      EXPECT_EQ(count(8501), 1) << te;
      EXPECT_EQ(count(8611), 0) << te;
      EXPECT_EQ(count(8524), 0) << te;
      EXPECT_TRUE(fresh.TopoEdges().empty());
    }
  }
  {
    SCOPED_TRACE("a topological edge record without handle");
    pool.log.Clear();
    // A handle of 0 counts as none: nothing is sent, and nothing enters the set either.
    K().topology.topoEdges[0].originalId = 0;
    reporter.AddTopoEdgeToReport(K(), 1);
    EXPECT_TRUE(Sent1().empty());
    EXPECT_TRUE(reporter.TopoEdges().empty());
  }
  {
    SCOPED_TRACE("a vertex off the offset on one axis only");
    pool.log.Clear();
    Reporter fresh(pool.scheduler);
    fresh.AddVertexToReport(K(), 4);  // stored (1, 1, 3): input (0, 0, 1)
    ASSERT_FALSE(Sent1().empty());
    EXPECT_EQ(Sent1()[0].text, "Vertex 4 0.000000 0.000000 1.000000");
  }
}

TEST_F(ReporterTest, SendersKeepWarningsAndErrorsAndSendAnyOtherSeverityAsLog) {
  std::int32_t id = 7, a = 1, b = 2, c = 3;
  for (const int severity : {0, 1, 2, 3, -1}) {
    pool.log.Clear();
    const auto s = static_cast<kernel::Severity>(severity);
    kernel::SendVertexMessage(K(), 9100, s, "v", id, 0.5, 1.5, 2.5);
    kernel::SendEdgeMessage(K(), 9101, s, "e", id, a, b);
    kernel::SendTriangleMessage(K(), 9102, s, "t", id, a, b, c);
    const std::vector<CapturedMessage> m = pool.log.Messages();
    ASSERT_EQ(m.size(), 3u);
    // Only 1 and 2 pass through unchanged; 0, 3 and -1 all arrive as 0.
    const int expected = severity == 1 || severity == 2 ? severity : 0;
    for (const CapturedMessage& one : m) {
      EXPECT_EQ(one.severity, expected) << severity;
      EXPECT_EQ(one.origin, 2);
    }
    EXPECT_EQ(m[0].description, "pid - 1 : v");
    EXPECT_EQ(m[0].ints, (std::vector<std::int32_t>{7}));
    EXPECT_EQ(m[0].doubles, (std::vector<double>{0.5, 1.5, 2.5}));
    EXPECT_EQ(m[1].ints, (std::vector<std::int32_t>{7, 1, 2}));
    EXPECT_TRUE(m[1].doubles.empty());
    EXPECT_EQ(m[2].ints, (std::vector<std::int32_t>{7, 1, 2, 3}));
  }
}

TEST_F(ReporterTest, GatheringHandsTheKernelHandlesToTheMasterOnly) {
  reporter.AddVertexToReport(K(), 1);
  kernel::Bridge& master = pool.scheduler.MainKernel();

  // On a worker: nothing.
  pool.log.Clear();
  pool.Register("Gather", [&](Sched& s) {
    // Only the process that is not the master calls the gathering here, and the call must return
    // without touching the master's sets.
    if (!s.IsMaster()) reporter.ReportFromAllToMain();
  });
  pool.scheduler.Resize(pool.bank, 2);
  pool.RunJob("Gather");
  pool.StopAndJoin();
  EXPECT_TRUE(master.gatheredVertices.empty());
  EXPECT_TRUE(master.reportedTopoVertices.empty());
  EXPECT_TRUE(SentBy(pool.log).empty());

  // Called from the test's own thread, which counts as the master. What arrives are handles and
  // not kernel ids: vertex 1 comes as 11, edges 1 to 3 as 21 to 23.
  reporter.ReportFromAllToMain();
  using H = kernel::Handle<int>;
  EXPECT_EQ(master.gatheredVertices, (std::unordered_set<H>{H{11}}));
  EXPECT_EQ(master.gatheredEdges, (std::unordered_set<H>{H{21}, H{22}, H{23}}));
  EXPECT_EQ(master.gatheredTriangles, (std::unordered_set<H>{H{31}, H{32}}));
  // Handles that no table of this bridge knows: remembered, nothing sent.
  EXPECT_EQ(master.reportedTopoVertices, (std::unordered_set<H>{H{101}}));
  EXPECT_EQ(master.reportedTopoEdges, (std::unordered_set<H>{H{102}}));
  EXPECT_EQ(master.reportedTopoFaces, (std::unordered_set<H>{H{103}}));
  EXPECT_TRUE(SentBy(pool.log).empty());
}

// The reports recurse while the sets are guarded by the serialising mutex: a report that
// held it across the recursion would never end.
TEST_F(ReporterTest, ARecursiveReportCompletesUnderTheSerialisingMutex) {
  // Runs on a thread of its own so that the wait can have a limit; with a deferred launch
  // `wait_for` would not return ready.
  auto done = std::async(std::launch::async, [&] { reporter.AddVertexToReport(K(), 1); });
  ASSERT_EQ(done.wait_for(std::chrono::seconds(20)), std::future_status::ready);
  done.get();
  EXPECT_EQ(reporter.Triangles().size(), 2u);
}

// The processes share one reporter and so one memory of handles. Distinct handles are what makes
// each report complete: with equal ones, a process would skip the edges and triangles that another
// had already told.
TEST(ReporterProcessesTest, FourProcessesReportIntoOneReporterAtOnce) {
  Pool pool;
  Reporter reporter(pool.scheduler);
  std::atomic<int> filled{0};
  pool.Register("Report", [&](Sched& s) {
    // Each process fills its own kernel (a fork starts with no mesh), with handles of its
    // own, and reports it.
    s.NewTask<2>([&](kernel::Kernel& k) {
      // The atomic counter gives the bases 1000, 2000, 3000 and 4000 in whatever order the
      // processes arrive. Handles reach base + 103, so the ranges cannot meet. The check on the
      // vertex count keeps a kernel from being filled twice.
      if (k.mesh.vertexCount == 0) FillStar(k, 1000 * ++filled);
      reporter.AddVertexToReport(k, 1);
    });
  });
  pool.scheduler.Resize(pool.bank, 4);
  auto run = std::async(std::launch::async, [&] { pool.RunJob("Report"); });
  ASSERT_EQ(run.wait_for(std::chrono::seconds(30)), std::future_status::ready);
  run.get();
  std::vector<std::string> pids;
  for (int p = 1; p <= 4; ++p) pids.push_back(kernel::KernelMesh::GetPidString(pool.scheduler.GetKernel(p)));
  pool.StopAndJoin();

  int total = 0;
  for (const std::string& pid : pids) {
    const std::vector<Sent> sent = SentBy(pool.log, pid);
    total += static_cast<int>(sent.size());
    // Vertex 1 gives 4 messages and 3 connections to edges, edge 1 gives 4 and its triangles 5 and
    // 4, and edges 2 and 3 give 2 each: 4 + 3 + 13 + 4 = 24.
    EXPECT_EQ(sent.size(), 24u) << pid;  // the whole star, as one process reports it
    ASSERT_FALSE(sent.empty()) << pid;
    EXPECT_EQ(sent[0].code, 8500) << pid;
    EXPECT_EQ(sent[0].text, "Vertex 1 0.000000 0.000000 0.000000") << pid;
  }
  EXPECT_EQ(total, 4 * 24);
  EXPECT_EQ(reporter.Vertices().size(), 4u);
  EXPECT_EQ(reporter.Triangles().size(), 8u);
}

}  // namespace
}  // namespace kyt::test
