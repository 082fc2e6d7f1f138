// The resilient edge recovery walk on the recovery harness: strict mode over the missing
// edges of the cube, Schonhardt's polyhedron, the plate and the nested spheres against
// the oracle; a face pierced by the segment that one face swap removes; the T-junction
// and the X-edges in both modes; the intersecting spheres in resilient mode with
// backtracking; the walk's cases (an edge present, a split record, a step whose
// backtracking never gets its vertex in, the null pair, the lines of debug mode); the
// re-route on the L-mesh; and the statistics of debug mode against the final polylines.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "foundation/connectivity/edge_face_hashes.hpp"
#include "foundation/connectivity/entity_creation.hpp"
#include "foundation/connectivity/owner_lists.hpp"
#include "foundation/containers/int_list.hpp"
#include "foundation/kernel/single_kernel.hpp"
#include "foundation/mesh/mesh_access.hpp"
#include "foundation/mesh/mesh_constants.hpp"
#include "foundation/storage/mesh_storage.hpp"
#include "kernel/operations/shell_swap_options.hpp"
#include "kernel/operations/shells/shell_swapper.hpp"
#include "support/insertion_helpers.hpp"
#include "support/per_test_folder.hpp"
#include "support/recovery_checker.hpp"
#include "support/recovery_fixtures.hpp"
#include "support/recovery_setup.hpp"
#include "surface/insertion/backtracking/steiner_backtracking.hpp"
#include "surface/insertion/containers/id_list.hpp"
#include "surface/insertion/context/insertion_enr_context.hpp"
#include "surface/insertion/resilient/edge_recovery.hpp"

namespace kyt::surface {
namespace {

using kernel::Kernel;
using test::RecoveryRun;

using test::Resolve;
using test::ResolvedSetUp;


using test::CountMessages;
using test::CountSplitRecords;

// Live kind-5 vertices without a tetrahedron: a spare vertex that survived a call.
using test::LooseSteinerVertices;

void ExpectFilledAndConnected(const RecoveryRun& run) {
  test::InvariantReport report;
  test::CheckVolumes(run.kernel(), run.boxVolume, report);
  test::CheckNoOrphans(run.kernel(), report);
  EXPECT_TRUE(report.ok()) << report.Text();
}

std::vector<int> PathOf(const InsertionENR::Context& c) {
  const kernel::IntList* path = c.edgeWorkLists[0];
  return std::vector<int>(path->data, path->data + path->count);
}

// The vertices of the pieces that replaced edge e: its split vertices followed from a to
// b (a, v1, ..., b), empty when a piece is missing.
std::vector<int> ChainOf(const Kernel& k, int e) {
  const std::array<int, 2> ab = test::EdgeEnds(k, e);
  std::vector<int> chain = {ab[0]};
  int piece = e;
  for (int guard = 0; guard < 1000; ++guard) {
    const int v = kernel::KernelMesh::GetEdgeSplitVertex(k, piece);
    if (v == 0) break;
    chain.push_back(v);
    piece = kernel::KernelMesh::FindEdgeByIds(k, v, ab[1]);
    if (piece == 0) return {};
  }
  chain.push_back(ab[1]);
  return chain;
}

// Installs a probe for the scope of a test.
struct ScopedProbe {
  ScopedProbe() { InsertionENR::SetEdgeRecoveryProbe(&probe); }
  ~ScopedProbe() { InsertionENR::SetEdgeRecoveryProbe(nullptr); }
  InsertionENR::EdgeRecoveryProbe probe;
};

struct NamedInput {
  const char* name;
  test::RecoveryInput input;
};

// Strict mode never replaces: true exactly when (a, b) is a mesh edge at the end, the
// surface vertices stay the input's, no split record appears, no spare vertex survives.
TEST(ResilientEdgeRecoveryTest, StrictCallsMatchTheOracleOnTheHarnessInputs) {
  const NamedInput inputs[] = {{"cube", test::ReadCgalInput("cube.off", 1e-6)},
                               {"schonhardt", test::ReadCgalInput("schonhardt.off", 1e-6)},
                               {"plate", test::PlateInput()},
                               {"nested", test::NestedSpheresInput()}};
  for (const NamedInput& one : inputs) {
    SCOPED_TRACE(one.name);
    std::unique_ptr<RecoveryRun> run = ResolvedSetUp(one.input);
    Kernel& k = run->kernel();
    test::BuildRecoveryOwnerLists(k);
    InsertionENR::Context c(k);
    const int surface = kernel::KernelMesh::CountVerticesOfKind(k, kernel::kKindSurface);
    const std::vector<int> missing = test::FindMissingEntities(k).edges;
    int recovered = 0;
    for (const int e : missing) {
      const std::array<int, 2> ab = test::EdgeEnds(k, e);
      const bool result = InsertionENR::RecoverEdge(c, ab.data());
      recovered += result ? 1 : 0;
      ASSERT_EQ(result, test::IsMeshEdge(k, ab[0], ab[1])) << e;
      ASSERT_EQ(CountSplitRecords(k), 0) << e;
      ASSERT_EQ(kernel::KernelMesh::CountVerticesOfKind(k, kernel::kKindSurface), surface) << e;
      ASSERT_EQ(LooseSteinerVertices(k), 0) << e;
    }
    ExpectFilledAndConnected(*run);
    std::printf("[ strict ] %s: %d of %zu missing edges recovered\n", one.name, recovered, missing.size());
  }
}

// Takes mesh edge (u, w) out by a shell swap (a 3-2 flip for a shell of three).
bool SwapOutMeshEdge(InsertionENR::Context& c, int u, int w) {
  kernel::ShellSwapper& shell = c.shell1;
  shell.Reset();
  shell.a = u;
  shell.b = w;
  shell.seedTetra = 0;
  int built = 0;
  if (shell.BuildShell(&built) != 0 || built == 0) return false;
  kernel::ShellSwapOptions o{};
  o.volumeFloor = 1e-12;
  o.minRing = 3;
  o.maxRing = 11;
  int swapped = 0;
  return shell.SwapShell(&o, &swapped) == 0 && swapped != 0;
}

// Two tetrahedra (t0, t1, t2, a) and (t0, t1, t2, b) whose shared face the segment (a, b)
// pierces, their union convex: the first step swaps the face back (2-3) and (a, b) is a
// mesh edge without any new vertex.
TEST(ResilientEdgeRecoveryTest, APiercedFaceIsSwappedAwayWithoutANewVertex) {
  test::RecoveryInput in;
  in.name = "2-3 flip";
  in.resolution = 1e-4;
  const int t0 = in.AddVertex(0, 0, 0, kernel::kKindVolume), t1 = in.AddVertex(6, 0, 0, kernel::kKindVolume);
  const int t2 = in.AddVertex(0, 6, 0, kernel::kKindVolume);
  const int a = in.AddVertex(2, 2, 0.5, kernel::kKindVolume), b = in.AddVertex(2, 2, -0.5, kernel::kKindVolume);
  std::unique_ptr<RecoveryRun> run = ResolvedSetUp(in);
  Kernel& k = run->kernel();
  InsertionENR::Context c(k);
  ASSERT_TRUE(test::IsMeshEdge(k, a, b));
  ASSERT_EQ(test::TetrahedraAroundEdge(k, a, b).size(), 3u);
  ASSERT_TRUE(SwapOutMeshEdge(c, a, b));
  ASSERT_FALSE(test::IsMeshEdge(k, a, b));
  ASSERT_EQ(test::MeshEdgesCrossingTriangle(k, t0, t1, t2).size(), 0u);
  const int vertices = k.mesh.vertexCount;
  ScopedProbe scoped;
  const int ab[2] = {a, b};
  EXPECT_TRUE(InsertionENR::RecoverEdge(c, ab));
  EXPECT_TRUE(test::IsMeshEdge(k, a, b));
  EXPECT_EQ(k.mesh.vertexCount, vertices);
  EXPECT_EQ(scoped.probe.swaps, 1);
  EXPECT_EQ(scoped.probe.steinerInserted, 0);
  EXPECT_EQ(PathOf(c), (std::vector<int>{a, b}));
  ExpectFilledAndConnected(*run);
}

// The T-junction (a surface vertex on the edge) and the X-edges (a boundary edge crossed):
// strict mode flags and reports once and returns false; resilient mode replaces the edge
// by a chain of pieces carrying its attributes.
TEST(ResilientEdgeRecoveryTest, IntersectionsAreReportedWhenStrictAndReplacedWhenResilient) {
  struct Case {
    const char* name;
    int report;
    int flaggedEdges;
  };
  const Case cases[] = {{"t-junction", 5621, 1}, {"x-edges", 5622, 2}};
  for (const Case& one : cases) {
    for (const bool resilient : {false, true}) {
      SCOPED_TRACE(std::string(one.name) + (resilient ? " resilient" : " strict"));
      std::unique_ptr<RecoveryRun> owned;
      std::array<int, 2> ab{};
      int crossed = 0;
      if (std::string(one.name) == "t-junction") {
        owned = ResolvedSetUp(test::TJunctionInput());
        ab = test::kTJunctionEdge;
      } else {
        test::XEdges x = test::BuildXEdges();
        owned = std::move(x.run);
        Resolve(*owned);
        ab = x.missing;
        crossed = kernel::KernelMesh::FindEdgeByIds(owned->kernel(), x.present[0], x.present[1]);
      }
      RecoveryRun& run = *owned;
      Kernel& k = run.kernel();
      test::BuildRecoveryOwnerLists(k);
      InsertionENR::Context c(k);
      c.strategy.resilient = resilient ? 1 : 0;
      const int e = kernel::KernelMesh::FindEdgeByIds(k, ab[0], ab[1]);
      ASSERT_NE(e, 0);
      ASSERT_FALSE(test::IsMeshEdge(k, ab[0], ab[1]));
      const int intersecting = k.mesh.intersectingEdgeCount;
      const std::uint8_t flags = k.mesh.edgeFlags[e - 1];
      const int topo = kernel::KernelMesh::GetEdgeTopoEdge(k, e);
      run.messages.Clear();
      const bool result = InsertionENR::RecoverEdge(c, ab.data());
      if (!resilient) {
        EXPECT_FALSE(result);
        EXPECT_EQ(CountMessages(run, one.report), 1);
        EXPECT_NE(k.mesh.edgeFlags[e - 1] & kernel::kEdgeIntersecting, 0);
        if (crossed != 0) {
          EXPECT_NE(k.mesh.edgeFlags[crossed - 1] & kernel::kEdgeIntersecting, 0);
        }
        EXPECT_EQ(k.mesh.intersectingEdgeCount, intersecting + one.flaggedEdges);
        EXPECT_EQ(CountSplitRecords(k), 0);
        // A second call reports again but counts nothing twice.
        InsertionENR::RecoverEdge(c, ab.data());
        EXPECT_EQ(k.mesh.intersectingEdgeCount, intersecting + one.flaggedEdges);
      } else {
        EXPECT_TRUE(result);
        EXPECT_EQ(CountMessages(run, one.report), 0);
        const std::vector<int> chain = ChainOf(k, e);
        ASSERT_GE(chain.size(), 3u);
        const std::vector<int> path = PathOf(c);
        EXPECT_EQ(chain.front(), ab[0]);
        EXPECT_EQ(chain.back(), ab[1]);
        for (std::size_t i = 0; i + 1 < chain.size(); ++i) {
          const int piece = kernel::KernelMesh::FindEdgeByIds(k, chain[i], chain[i + 1]);
          ASSERT_NE(piece, 0) << i;
          EXPECT_EQ(kernel::KernelMesh::GetEdgeTopoEdge(k, piece), topo) << i;
          EXPECT_EQ(k.mesh.edgeFlags[piece - 1], flags) << i;
          EXPECT_EQ(kernel::KernelMesh::VertexKind(k, chain[i + 1]), kernel::kKindSurface) << i;
          if (i > 0 && i + 1 < chain.size() - 1) {
            // the rest of the edge toward b is split at the next vertex
            EXPECT_EQ(kernel::KernelMesh::GetEdgeSplitVertex(k, kernel::KernelMesh::FindEdgeByIds(k, chain[i], ab[1])),
                      chain[i + 1]);
          }
        }
        if (std::string(one.name) == "t-junction") {
          EXPECT_EQ(chain[1], test::kTJunctionMiddle);
        }
        if (crossed != 0) {
          const int v = kernel::KernelMesh::GetEdgeSplitVertex(k, crossed);
          ASSERT_NE(v, 0) << "the crossed edge is split";
          EXPECT_NE(std::find(chain.begin(), chain.end(), v), chain.end()) << "the crossing point is on both chains";
        }
        // e's triangles are listed missing, each once.
        const int n = kernel::KernelMesh::CountEdgeTriangles(k, e);
        for (int i = 1; i <= n; ++i) {
          const int t = kernel::KernelMesh::GetEdgeTriangle(k, e, i);
          int listed = 0;
          for (int j = 0; j < c.missing.triangles.count; ++j) listed += c.missing.triangles.ids[j] == t;
          EXPECT_EQ(listed, 1) << t;
        }
      }
      EXPECT_EQ(LooseSteinerVertices(k), 0);
      ExpectFilledAndConnected(run);
    }
  }
}

// The intersecting spheres in resilient mode with backtracking: every call returns, the
// edges that cross the other sphere end as chains, the mesh stays filled and connected.
TEST(ResilientEdgeRecoveryTest, TheIntersectingSpheresEndAsChainsWithAValidMesh) {
  std::unique_ptr<RecoveryRun> run = ResolvedSetUp(test::ReadCgalInput("spheres_intersecting.off", 1e-6));
  Kernel& k = run->kernel();
  test::BuildRecoveryOwnerLists(k);
  InsertionENR::Context c(k);
  c.strategy.resilient = 1;
  c.strategy.backtrack = 1;
  const std::vector<int> missing = test::FindMissingEntities(k).edges;
  ASSERT_FALSE(missing.empty());
  int chains = 0, recovered = 0;
  for (const int e : missing) {
    const std::array<int, 2> ab = test::EdgeEnds(k, e);
    const bool result = InsertionENR::RecoverEdge(c, ab.data());
    recovered += result ? 1 : 0;
    if (kernel::KernelMesh::GetEdgeSplitVertex(k, e) != 0) {
      ++chains;
      EXPECT_TRUE(result) << e;
      EXPECT_GE(ChainOf(k, e).size(), 3u) << e;
    }
    ASSERT_EQ(LooseSteinerVertices(k), 0) << e;
  }
  EXPECT_GT(chains, 0);
  ExpectFilledAndConnected(*run);
  std::printf("[ resilient ] spheres_intersecting: %d of %zu recovered, %d as chains\n", recovered, missing.size(),
              chains);
}

TEST(ResilientEdgeRecoveryTest, AnEdgePresentOrAlreadySplitIsRecoveredAtOnce) {
  std::unique_ptr<RecoveryRun> run = ResolvedSetUp(test::ReadCgalInput("schonhardt.off", 1e-6));
  Kernel& k = run->kernel();
  InsertionENR::Context c(k);
  int present = 0, missing = 0;
  for (int e = 1; e <= k.mesh.edgeCount; ++e) {
    const std::array<int, 2> ab = test::EdgeEnds(k, e);
    (test::IsMeshEdge(k, ab[0], ab[1]) ? present : missing) = e;
  }
  ASSERT_NE(present, 0);
  ASSERT_NE(missing, 0);
  ScopedProbe scoped;
  {
    SCOPED_TRACE("a mesh edge");
    const std::array<int, 2> ab = test::EdgeEnds(k, present);
    const std::string before = test::DumpKernel(k);
    EXPECT_TRUE(InsertionENR::RecoverEdge(c, ab.data()));
    EXPECT_EQ(PathOf(c), (std::vector<int>{ab[0], ab[1]}));
    EXPECT_EQ(scoped.probe.replacementCalls, 1);
    EXPECT_EQ(test::DumpKernel(k), before);
  }
  {
    SCOPED_TRACE("a split record");
    ASSERT_EQ(kernel::KernelMesh::RecordEdgeSplit(k, missing, test::EdgeEnds(k, present)[0]), 0);
    const std::array<int, 2> ab = test::EdgeEnds(k, missing);
    const std::string before = test::DumpKernel(k);
    EXPECT_TRUE(InsertionENR::RecoverEdge(c, ab.data()));
    EXPECT_EQ(test::DumpKernel(k), before);
    EXPECT_FALSE(test::IsMeshEdge(k, ab[0], ab[1]));
  }
  EXPECT_FALSE(InsertionENR::RecoverEdge(c, nullptr));
}

// A backtracking that only ever inserts auxiliary points (result 1): the step fails on
// its fifth try, the only segment (a, b) is forced and the call gives false without a
// removal pass.
TEST(ResilientEdgeRecoveryTest, AStepWhoseBacktrackingKeepsReturningOneFailsOnItsFifthTry) {
  std::unique_ptr<RecoveryRun> run = ResolvedSetUp(test::ReadCgalInput("schonhardt.off", 1e-6));
  Kernel& k = run->kernel();
  test::BuildRecoveryOwnerLists(k);
  InsertionENR::Context c(k);
  c.strategy.resilient = 1;
  c.strategy.backtrack = 1;
  BacktrackProbe backtrack;
  backtrack.answer = 1;
  SetBacktrackProbe(&backtrack);
  ScopedProbe scoped;
  scoped.probe.refuseInsertions = true;
  const std::vector<int> missing = test::FindMissingEntities(k).edges;
  ASSERT_FALSE(missing.empty());
  const std::array<int, 2> ab = test::EdgeEnds(k, missing.front());
  const bool result = InsertionENR::RecoverEdge(c, ab.data());
  SetBacktrackProbe(nullptr);
  ASSERT_FALSE(scoped.probe.stepTries.empty());
  EXPECT_EQ(scoped.probe.stepTries.front(), 5);
  EXPECT_GE(scoped.probe.forced, 1);
  EXPECT_EQ(scoped.probe.steinerInserted, 0);
  if (PathOf(c).size() == 2) {
    EXPECT_FALSE(result);
    EXPECT_EQ(scoped.probe.replacementCalls, 0);
  }
  EXPECT_EQ(LooseSteinerVertices(k), 0);
  ExpectFilledAndConnected(*run);
}

bool Logged(const RecoveryRun& run, const std::string& text) {
  for (const std::string& d : run.messages.Descriptions()) {
    if (d.find(text) != std::string::npos) return true;
  }
  return false;
}

// A refused insertion without backtracking fails the step at once; its line and the
// forced segment's line are sent in debug mode at maximal verbosity only.
class ResilientEdgeRecoveryDebugTest : public test::PerTestFolder {
 protected:
  ResilientEdgeRecoveryDebugTest() : PerTestFolder("resilient_edge_recovery") {}
};

TEST_F(ResilientEdgeRecoveryDebugTest, TheLinesOfARefusedInsertionAndAForcedSegmentFollowDebugMode) {
  for (const bool debug : {false, true}) {
    SCOPED_TRACE(debug ? "debug" : "no debug");
    std::unique_ptr<RecoveryRun> run = ResolvedSetUp(test::ReadCgalInput("schonhardt.off", 1e-6));
    Kernel& k = run->kernel();
    k.params.debug.Set(debug);
    k.params.debugPrefix.Set(PathOf("run"));
    k.params.verbose.Set(kernel::kVerboseMaximal);
    InsertionENR::Context c(k);
    ScopedProbe scoped;
    scoped.probe.refuseInsertions = true;
    const std::array<int, 2> ab = test::EdgeEnds(k, test::FindMissingEntities(k).edges.front());
    run->messages.Clear();
    InsertionENR::RecoverEdge(c, ab.data());
    ASSERT_GE(scoped.probe.forced, 1);
    EXPECT_EQ(scoped.probe.stepTries.front(), 1) << "no backtracking: the first try fails";
    EXPECT_EQ(Logged(*run, "emssi : 1 "), debug);
    EXPECT_EQ(Logged(*run, "seff ") || Logged(*run, "sefe "), debug);
    EXPECT_EQ(LooseSteinerVertices(k), 0);
  }
}

// The segment that leaves the L-mesh: with the polyline wrapper on the re-route finds no
// path (there is none along the mesh) and the segment is forced; the call returns.
TEST(ResilientEdgeRecoveryTest, TheReRouteOfASegmentLeavingTheMeshEndsWithTheSegmentForced) {
  std::unique_ptr<RecoveryRun> run = test::BuildLMesh();
  Kernel& k = run->kernel();
  const auto find = [&](double x, double y, double z) {
    const double unit = 1048576.0;
    for (int v = 1; v <= run->input.VertexCount(); ++v) {
      const double* p = run->input.coordinates.data() + 3 * (v - 1);
      if (p[0] == x * unit && p[1] == y * unit && p[2] == z * unit) return v;
    }
    return 0;
  };
  const int ab[2] = {find(2, 0, 0), find(1, 2, 1)};
  ASSERT_NE(ab[0], 0);
  ASSERT_NE(ab[1], 0);
  ASSERT_FALSE(test::IsMeshEdge(k, ab[0], ab[1]));
  k.mesh.options.resilientInsertion = 1;
  InsertionENR::Context c(k);
  c.strategy.polylineWrapper = 1;
  ScopedProbe scoped;
  const bool result = InsertionENR::RecoverEdge(c, ab);
  EXPECT_GE(scoped.probe.forced, 1);
  EXPECT_EQ(result, test::IsMeshEdge(k, ab[0], ab[1]));
  EXPECT_EQ(LooseSteinerVertices(k), 0);
  const test::InvariantReport report = test::CheckFilledAndConnected(*run);
  EXPECT_TRUE(report.ok()) << report.Text();
}

// In debug mode the statistics hold the excess of every recovered edge's final polyline
// (resilient mode, so that the crossing edges keep their chains).
TEST(ResilientEdgeRecoveryTest, DebugStatisticsEqualTheExcessOfTheFinalPolylines) {
  std::unique_ptr<RecoveryRun> run = ResolvedSetUp(test::ReadCgalInput("spheres_intersecting.off", 1e-6));
  Kernel& k = run->kernel();
  test::BuildRecoveryOwnerLists(k);
  InsertionENR::Context c(k);
  c.strategy.debug = 1;
  c.strategy.resilient = 1;
  ScopedProbe scoped;
  const auto length = [&](int u, int w) {
    const double* x = VertexPoint(k.mesh, u);
    const double* y = VertexPoint(k.mesh, w);
    return std::sqrt((x[0] - y[0]) * (x[0] - y[0]) + (x[1] - y[1]) * (x[1] - y[1]) + (x[2] - y[2]) * (x[2] - y[2]));
  };
  int counted = 0, single = 0;
  double sum = 0.0, squares = 0.0, largest = 0.0;
  for (const int e : test::FindMissingEntities(k).edges) {
    const std::array<int, 2> ab = test::EdgeEnds(k, e);
    if (!InsertionENR::RecoverEdge(c, ab.data()) || scoped.probe.replacementCalls == 0) continue;
    ++counted;
    std::vector<int> polyline;
    for (int slot = c.edgeChain.head; slot != 0; slot = c.edgeChain.Next(slot)) {
      polyline.push_back(c.edgeChain.Value(slot));
    }
    if (polyline.size() == 2) {
      ++single;
      continue;
    }
    double l = 0.0;
    for (std::size_t i = 1; i < polyline.size(); ++i) l += length(polyline[i - 1], polyline[i]);
    const double delta = l - length(ab[0], ab[1]);
    sum += delta;
    squares += delta * delta;
    largest = std::max(largest, std::fabs(delta));
  }
  ASSERT_GT(counted - single, 0) << "some edge kept a chain";
  const InsertionENR::Statistics& s = c.statistics;
  EXPECT_EQ(s.insertedEdges, counted);
  EXPECT_EQ(s.recoveredEdges, single);
  EXPECT_NEAR(s.edgeLengthDiff[0], sum, 1e-9 * (1.0 + std::fabs(sum)));
  EXPECT_NEAR(s.edgeLengthDiff[1], squares, 1e-9 * (1.0 + squares));
  EXPECT_DOUBLE_EQ(s.maxEdgeLengthDiff, largest);
}

}  // namespace
}  // namespace kyt::surface
