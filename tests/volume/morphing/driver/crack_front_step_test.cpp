// The crack-front run on the cracked slabs as a kernel routine: the lines it logs, the
// steps it takes or skips, its failures, and the volume steps' common stop task.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <new>
#include <stdexcept>
#include <string>
#include <vector>

#include "foundation/connectivity/owner_lists.hpp"
#include "foundation/connectivity/edge_face_hashes.hpp"
#include "foundation/containers/allocator.hpp"
#include "foundation/errors/exceptions.hpp"
#include "foundation/mesh/mesh_access.hpp"
#include "foundation/storage/mesh_storage.hpp"
#include "support/crack_fixtures.hpp"
#include "support/mesh_validator.hpp"
#include "support/message_capture.hpp"
#include "kernel/operations/location/tetra_lookups.hpp"
#include "kernel/operations/remeshing/local_remesher.hpp"
#include "volume/morphing/crack_front_context.hpp"
#include "volume/morphing/driver/crack_front_jobs.hpp"
#include "volume/morphing/driver/crack_front_probe.hpp"
#include "volume/volume_stop_task.hpp"

namespace kyt::test {
namespace {

using kernel::Kernel;
using volume::CrackFrontContext;
using volume::CrackFrontRunStep;
namespace KernelMesh = kernel::KernelMesh;

using P3 = std::array<double, 3>;

// A slab whose first crack's front vertices each get a target `outward` lattice units
// away from the crack's centre line along x and y (in the crack plane), and one size
// constraint of size h / 2 and radius 5 h / 2 (five fine layers).
struct RunSetup {
  RunSetup(const CrackedSlabSpec& spec, double outward, bool size = true, int requests = -1)
      : slab(BuildRemeshableSlab(spec)) {
    Kernel& k = *slab.kernel;
    capture.Attach(k);
    const CrackRectangle& c = spec.cracks.front();
    const double h = spec.h;
    int handle = 0;
    for (const int v : slab.fronts[0]) {
      if (requests >= 0 && handle >= requests) break;
      const double* x = kernel::VertexPoint(k.mesh, v);
      P3 t = {x[0], x[1], x[2]};
      if (x[0] <= c.x0 * h + 1e-9 && c.x0 != 1) t[0] -= outward * h;
      if (x[0] >= c.x1 * h - 1e-9) t[0] += outward * h;
      if (x[1] <= c.y0 * h + 1e-9) t[1] -= outward * h;
      if (x[1] >= c.y1 * h - 1e-9) t[1] += outward * h;
      AddMorphRequest(k, v, ++handle, t);
      targets.push_back(t);
    }
    if (size) AddSizeRequest(k, 1, 0.5 * h, 2.5 * h);
  }
  Kernel& k() { return *slab.kernel; }
  bool Logged(const std::string& text) const {
    for (const std::string& d : capture.Descriptions()) {
      const std::size_t at = d.find(" : ");
      if (at != std::string::npos && d.substr(at + 3) == text) return true;
    }
    return false;
  }
  bool LoggedStart(const std::string& text) const {
    for (const std::string& d : capture.Descriptions()) {
      const std::size_t at = d.find(" : ");
      if (at != std::string::npos && d.compare(at + 3, text.size(), text) == 0) return true;
    }
    return false;
  }
  CrackedSlab slab;
  MessageCapture capture;
  std::vector<P3> targets;
};

// Installs a hook for one scope and records the steps it was called before.
struct ScopedHook {
  explicit ScopedHook(volume::CrackFrontRunHook act = nullptr) {
    volume::SetCrackFrontRunHook([this, act](CrackFrontRunStep s) {
      steps.push_back(s);
      if (act) act(s);
    });
  }
  ~ScopedHook() { volume::SetCrackFrontRunHook(nullptr); }
  bool Saw(CrackFrontRunStep s) const { return std::find(steps.begin(), steps.end(), s) != steps.end(); }
  std::vector<CrackFrontRunStep> steps;
};

// Runs and gives the failure text, "" when the run returned.
std::string RunOnce(CrackFrontContext& c) {
  try {
    c.Run();
  } catch (const std::runtime_error& e) {
    return e.what();
  }
  return "";
}

int FreeEdgeCount(Kernel& k) {
  int n = 0;
  for (int e = 1; e <= k.mesh.edgeCount; ++e) {
    if (kernel::IsLiveEdge(k.mesh, e) && KernelMesh::CountEdgeTriangles(k, e) == 1) ++n;
  }
  return n;
}

TEST(CrackFrontStep, AClosedFrontRunsEveryStepButTheEnds) {
  RunSetup s(ClosedCrackSpec(), 0.5);
  ScopedHook hook;
  CrackFrontContext c(s.k());
  ASSERT_EQ(RunOnce(c), "") << s.capture.Descriptions().back();
  for (const char* line :
       {"Applying mesh morphing Version 9.3, November 18, 2025", "Average crack front length: 1\n",
        "Creating thin layer near crack front ...\n", "Morphing crack front nodes ...\n",
        "Morphing nodes to previous crack locations ...\n", "Optimizing mesh ...\n", "Mesh morphing completed...\n"}) {
    EXPECT_TRUE(s.Logged(line)) << line;
  }
  EXPECT_EQ(c.closedFront, 1);
  // No end to treat, nothing reaches the body's face: no engine run.
  EXPECT_FALSE(hook.Saw(CrackFrontRunStep::FrontEnds));
  EXPECT_FALSE(hook.Saw(CrackFrontRunStep::Engine));
  EXPECT_FALSE(s.LoggedStart("Intersecting subset"));
  EXPECT_TRUE(c.frontRequests.empty());
  // Every vertex reached its target: step 10 logs only its first line.
  EXPECT_TRUE(c.failedVertices.empty());
  EXPECT_FALSE(s.LoggedStart("Failed to morph "));
  EXPECT_MESH_VALID(s.k());
  // The crack still ends in one loop of free edges.
  EXPECT_GT(FreeEdgeCount(s.k()), 0);
}

TEST(CrackFrontStep, AFailedThinLayerIsReportedAndTheRunGoesOn) {
  RunSetup s(ClosedCrackSpec(), 0.5);
  // The layer records are the first allocation of the layer step.
  ScopedHook hook([](CrackFrontRunStep step) {
    if (step == CrackFrontRunStep::ThinLayer) kernel::AllocFailureInjector::Arm(1);
  });
  CrackFrontContext c(s.k());
  const std::string failure = RunOnce(c);
  kernel::AllocFailureInjector::Disarm();
  EXPECT_EQ(failure, "");
  EXPECT_TRUE(s.Logged("Failed to create a complete layer behind the crack front!\n"));
  EXPECT_TRUE(s.Logged("Mesh morphing completed...\n"));
  EXPECT_MESH_VALID(s.k());
}

TEST(CrackFrontStep, OutOfMemoryInAMorpherFailsTheRun) {
  for (const CrackFrontRunStep at : {CrackFrontRunStep::FrontMove, CrackFrontRunStep::MoveBack}) {
    SCOPED_TRACE(static_cast<int>(at));
    RunSetup s(ClosedCrackSpec(), 0.5);
    // The morpher's remesher is its first allocation.
    ScopedHook hook([at](CrackFrontRunStep step) {
      if (step == at) kernel::AllocFailureInjector::Arm(1);
    });
    CrackFrontContext c(s.k());
    EXPECT_THROW(c.Run(), std::bad_alloc);
    kernel::AllocFailureInjector::Disarm();
    EXPECT_TRUE(hook.Saw(at));
    EXPECT_FALSE(s.Logged("Mesh morphing completed...\n"));
  }
}

TEST(CrackFrontStep, BadFrontsFailTheRun) {
  struct Case {
    const char* name;
    CrackedSlabSpec spec;
    int requests;       // front vertices requested (-1: all)
    bool size;
    const char* line;   // logged before the failure, "" for none
  };
  CrackedSlabSpec branched = ClosedCrackSpec();
  branched.branch = true;
  const Case cases[] = {
      {"a branching crack", branched, -1, true, "Failed to get vertex constraints\n"},
      {"no size constraint", ClosedCrackSpec(), -1, false, "Failed to get vertex constraints\n"},
      {"one requested vertex", ClosedCrackSpec(), 1, true, ""},
  };
  for (const Case& cs : cases) {
    SCOPED_TRACE(cs.name);
    RunSetup s(cs.spec, 0.5, cs.size, cs.requests);
    CrackFrontContext c(s.k());
    EXPECT_EQ(RunOnce(c), "ERROR while morphing mesh");
    if (*cs.line != '\0') {
      EXPECT_TRUE(s.Logged(cs.line)) << cs.line;
    }
    EXPECT_FALSE(s.Logged("Mesh morphing completed...\n"));
    if (cs.spec.branch) {
      EXPECT_TRUE(s.LoggedStart("FAILED-1"));
    }
  }
}

// The open crack's side y = 2 h asked past the body's face y = h: the engine runs there.
// When it fails (out of memory at its first allocation), the run fails.
TEST(CrackFrontStep, AFailedEngineFailsTheRun) {
  for (const bool fail : {false, true}) {
    SCOPED_TRACE(fail ? "the engine fails" : "the engine runs");
    RunSetup s(OpenCrackSpec(), 0.0);
    Kernel& k = s.k();
    int handle = 0;
    for (const int v : s.slab.fronts[0]) {
      ++handle;
      const double* x = kernel::VertexPoint(k.mesh, v);
      if (x[1] > 2.0 + 1e-9 || x[0] > 4.0 + 1e-9) continue;
      k.constraints.vertexMorphings.at(kernel::Handle<int>{handle}).records.front() =
          kernel::MorphTarget{{x[0], x[1] - 1.5, x[2]}};
    }
    ScopedHook hook([fail](CrackFrontRunStep step) {
      if (fail && step == CrackFrontRunStep::Engine) kernel::AllocFailureInjector::Arm(1);
    });
    CrackFrontContext c(k);
    const std::string failure = RunOnce(c);
    kernel::AllocFailureInjector::Disarm();
    EXPECT_TRUE(hook.Saw(CrackFrontRunStep::FrontEnds));
    EXPECT_TRUE(hook.Saw(CrackFrontRunStep::Engine));
    EXPECT_TRUE(s.Logged("Intersecting subset of crack front with exterior faces...\n"));
    EXPECT_EQ(failure, fail ? "ERROR while morphing mesh" : "");
    EXPECT_EQ(s.Logged("Failed to split part boundaries\n"), fail);
    EXPECT_EQ(s.Logged("Mesh morphing completed...\n"), !fail);
    EXPECT_MESH_VALID(k);
  }
}

TEST(CrackFrontStep, TheStartTaskPreparesTheKernel) {
  CrackedSlab s = BuildRemeshableSlab(ClosedCrackSpec());
  Kernel& k = *s.kernel;
  MessageCapture capture;
  capture.Attach(k);
  KernelMesh::DestroyVertexEdgeLists(k);
  KernelMesh::DestroyEdgeTriangleLists(k);
  k.topology.tracker.done = true;
  volume::CrackFrontJobs::StartJobTask(k);
  // The run renumbers vertices, edges and triangles: the tracker mapping goes first.
  EXPECT_FALSE(k.topology.tracker.done);
  EXPECT_EQ(capture.Count("pid -  : Release tracker mapping"), 1) << ::testing::PrintToString(capture.Descriptions());
  EXPECT_TRUE(KernelMesh::HasVertexEdgeLists(k));
  EXPECT_TRUE(KernelMesh::HasEdgeTriangleLists(k));
  EXPECT_NE(k.mesh.triangleByteMarks, nullptr);
  EXPECT_NE(k.mesh.edgeByteMarks, nullptr);
  EXPECT_NE(k.mesh.tetraByteMarks, nullptr);
  EXPECT_MESH_VALID(k);
}

// The open crack's end refined (a swap and a split: triangles and edges removed) and every
// volume vertex collapsed away (tetrahedra and vertices removed): deleted slots of every
// kind.
CrackedSlab SlabWithHoles() {
  CrackedSlab s = BuildRemeshableSlab(OpenCrackSpec());
  Kernel& k = *s.kernel;
  CrackFrontContext c(k);
  kernel::LocalRemesher r(k);
  const std::vector<int>& f = s.fronts[0];
  for (const auto& [a, b] : {std::array<int, 2>{f[1], f[0]}, {f[f.size() - 2], f.back()}}) {
    if (c.RefineFrontEnd(r, a, b) != 0) ADD_FAILURE() << "refine";
  }
  c.frontSize = c.farSize = 3.0;
  c.innerRadius = 2.0;
  c.outerRadius = 4.0;
  if (c.CollapseShortEdges(r) != 0) ADD_FAILURE() << "collapse";
  return s;
}

TEST(CrackFrontStep, TheStopTaskLeavesNoDeletedSlot) {
  CrackedSlab s = SlabWithHoles();
  Kernel& k = *s.kernel;
  const kernel::MeshStore& m = k.mesh;
  ASSERT_GT(m.deletedTetraCount, 0);
  ASSERT_GT(m.deletedTriangleCount, 0);
  ASSERT_GT(m.deletedEdgeCount, 0);
  ASSERT_GT(m.deletedVertexCount, 0);
  ASSERT_EQ(KernelMesh::RequestFaceByteMarks(k), 0);
  volume::VolumeStopTask(k);
  EXPECT_EQ(m.deletedTetraCount, 0);
  EXPECT_EQ(m.deletedTriangleCount, 0);
  EXPECT_EQ(m.deletedEdgeCount, 0);
  EXPECT_EQ(m.deletedVertexCount, 0);
  EXPECT_EQ(m.triangleByteMarks, nullptr);
  EXPECT_MESH_VALID(k);
}

TEST(CrackFrontStep, TheStopTaskThrowsTheLegacyMapping) {
  {
    SCOPED_TRACE("out of memory");
    CrackedSlab s = SlabWithHoles();
    kernel::ScopedAllocFailure fail(1);
    EXPECT_THROW(volume::VolumeStopTask(*s.kernel), std::bad_alloc);
  }
  {
    SCOPED_TRACE("another code: the compressions' debug parameter unset");
    CrackedSlab s = SlabWithHoles();
    s.kernel->params.debug.Unset();
    try {
      volume::VolumeStopTask(*s.kernel);
      ADD_FAILURE() << "no exception";
    } catch (const kernel::KernelException& e) {
      EXPECT_NE(std::string(e.what()).find("A KYT Legacy kernel error occurred"), std::string::npos) << e.what();
    }
  }
}

}  // namespace
}  // namespace kyt::test
