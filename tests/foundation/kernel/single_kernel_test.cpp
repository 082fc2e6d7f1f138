// Construction, release and fork of the per-process kernel.
#include <gtest/gtest.h>

#include <filesystem>
#include <thread>

#include "foundation/containers/allocator.hpp"
#include "foundation/containers/int_list.hpp"
#include "foundation/diagnostics/log.hpp"
#include "foundation/kernel/process_ids.hpp"
#include "foundation/kernel/single_kernel.hpp"
#include "foundation/process/mesh_release.hpp"
#include "foundation/storage/mesh_storage.hpp"
#include "support/message_capture.hpp"

namespace kyt::kernel {
namespace {

namespace fs = std::filesystem;
using test::MessageCapture;
using test::ReadLines;
using test::ScratchDirectory;

TEST(SingleKernelTest, NewKernelHoldsTheConstructionDefaults) {
  Kernel k;
  EXPECT_EQ(KernelMesh::GetPidString(k), "");
  // The log file is opened by the first line written to it, not by construction.
  EXPECT_FALSE(k.logFile.is_open());
  // These parameters record whether they were ever set, apart from any value they hold.
  EXPECT_FALSE(k.params.verbose.isSet);
  EXPECT_FALSE(k.params.debug.isSet);
  EXPECT_EQ(k.params.messageCallback, nullptr);
  EXPECT_EQ(k.params.interruptCallback, nullptr);
  EXPECT_EQ(k.forkCounter, 0u);
  EXPECT_FALSE(k.versionedKernelInitialized);
  EXPECT_EQ(k.tarnveltContext, nullptr);

  const MeshStore& m = k.mesh;
  EXPECT_EQ(m.domainMode, kDomainModeNone);
  EXPECT_EQ(m.options.metricSize, 0);
  EXPECT_EQ(m.vertexCount, 0);
  EXPECT_EQ(m.coordinates, nullptr);
  EXPECT_EQ(m.options.rngState, 0u);
  for (double f : m.normFactor) EXPECT_EQ(f, 1.0);
  // A fatal check, because the next lines dereference the pointer.
  ASSERT_NE(m.scratchList, nullptr);
  EXPECT_EQ(m.scratchList->capacity, 111);
  EXPECT_EQ(m.scratchList->count, 0);
  EXPECT_EQ(m.faceSwapRatioA, 0.5);
  EXPECT_EQ(m.faceSwapRatioB, 0.25);
  EXPECT_EQ(m.faceSwapIterations, 11);

  const KernelOptions& o = m.options;
  EXPECT_EQ(o.stateSwitch, 1);
  EXPECT_EQ(o.resilientInsertionSecond, 1);
  EXPECT_EQ(o.idealizationProcessExternalDomain, 1);
  EXPECT_EQ(o.idealizationRegularizeInternalSurfaces, 1);
  // Exact comparison works because the same decimal literal rounds to the same double on both
  // sides.
  EXPECT_EQ(o.wrapGapHitAngleCos, -0.707);
  EXPECT_EQ(o.wrapAvoidExternalSurfacesEffort, 1.0);
  EXPECT_EQ(o.wrapCostFactorForBoundarySurfaceFace, 0.01);
  EXPECT_EQ(o.wrapAvoidExternalSurfaces, 1);
  EXPECT_EQ(o.wrapEnforceGapFilling, 1);
  EXPECT_EQ(o.wrapPreserveSurfaceGenus, 1);
  EXPECT_EQ(o.wrapOptimizationEffort, 1.0);
  EXPECT_EQ(o.wrapSmoothSurfaceAngle, 45.0);
  EXPECT_EQ(o.wrapSmoothSurfaceEffort, 1.0);
  EXPECT_EQ(o.optimizationLevel, 0);  // only the initialisation writes the unset default 4
}

TEST(SingleKernelTest, ConstructionFailsCleanlyWhenTheScratchListCannotBeMade) {
  // With k = 1 the first allocation fails; with k = 2 the second does, when construction already
  // holds one block that has to be given back.
  for (int k = 1; k <= 2; ++k) {
    // The guard lives for one pass, so the failure is lifted before the kernel after the loop is
    // built.
    ScopedAllocFailure failure(k);
    EXPECT_THROW(Kernel kernel, std::bad_alloc) << "allocation " << k;
  }
  Kernel ok;  // and a later construction is unaffected
  EXPECT_NE(ok.mesh.scratchList, nullptr);
}

TEST(SingleKernelTest, ReleaseFreesEveryArrayOfAFilledStore) {
  // The leak checker of the sanitizer build fails the run if anything is left behind.
  Kernel k;
  // The reserve and request calls report success as 0. These are fatal checks, since a store that
  // is not filled would make the release below prove little.
  ASSERT_EQ(KernelMesh::ReserveVertices(k, 20), 0);
  ASSERT_EQ(KernelMesh::ReserveEdges(k, 20), 0);
  ASSERT_EQ(KernelMesh::ReserveFaces(k, 20), 0);
  ASSERT_EQ(KernelMesh::ReserveTetrahedra(k, 20), 0);
  // A new kernel has metricSize 0. Size 1 stands for one isotropic size per point, where a full
  // tensor takes 6 values.
  k.mesh.options.metricSize = 1;
  // The braced list compiles because all the requests share one signature; one with different
  // parameters would break the deduction of the element type.
  for (auto request : {&KernelMesh::RequestVertexMarks, &KernelMesh::RequestEdgeMarks, &KernelMesh::RequestFaceMarks,
                       &KernelMesh::RequestTetraMarks, &KernelMesh::RequestEdgeByteMarks,
                       &KernelMesh::RequestFaceByteMarks, &KernelMesh::RequestTetraByteMarks,
                       &KernelMesh::RequestTetraByteStamps, &KernelMesh::RequestEdgeSplitTables,
                       &KernelMesh::RequestTriangleLabels, &KernelMesh::RequestTetraFlags,
                       &KernelMesh::RequestTetraFaceCache, &KernelMesh::ResetTetraVolumeCache,
                       &KernelMesh::ResetTetraQualityCache, &KernelMesh::RequestVertexSizes,
                       &KernelMesh::RequestVertexLayerTags, &KernelMesh::RequestVertexLayerOrigins,
                       &KernelMesh::RequestVertexMetric}) {
    ASSERT_EQ(request(k), 0);
  }
  // The destructor still runs on this kernel when the test ends, so the release has to leave null
  // pointers behind, or the same arrays would be freed twice.
  KernelMesh::FreeAll(k);
  EXPECT_EQ(k.mesh.coordinates, nullptr);
  EXPECT_EQ(k.mesh.tetraMarks, nullptr);
  EXPECT_EQ(k.mesh.metric, nullptr);
  EXPECT_EQ(k.mesh.scratchList, nullptr);
  EXPECT_GE(k.mesh.tetraCapacity, 20);  // bookkeeping stays for the caller to decide

  Kernel filled;  // released by the destructor alone, meshing-library objects included
  ASSERT_EQ(KernelMesh::ReserveTetrahedra(filled, 5), 0);
  ASSERT_EQ(KernelMesh::RequestTetraFaceCache(filled), 0);
  // The context comes first because the CAD object is created from it.
  filled.tarnveltContext = tarnvelt_context_new();
  ASSERT_NE(filled.tarnveltContext, nullptr);
  filled.tarnveltCad = tarnvelt_cad_new(filled.tarnveltContext);
  ASSERT_NE(filled.tarnveltCad, nullptr);
}

// Gives each test a parent kernel with process number 1, so its forks are named 1-1, 1-2 and so
// on. Debug output starts off, and tests that need log files turn it on. Forks made in a test body
// are locals and go before the fixture's members, so the callback they copied does not outlive the
// capture.
class ForkTest : public ::testing::Test {
 protected:
  ForkTest() : dir("fork") {
    KernelMesh::PushProcessId(master, 1);
    master.params.debug.Set(false);
    master.params.debugDeep.Set(false);
    // Attached before any fork is made: a fork copies the parent's callback at that moment, which
    // is how its own lines reach the same capture.
    capture.Attach(master);
  }
  Kernel master;
  MessageCapture capture;
  ScratchDirectory dir;
};

TEST_F(ForkTest, ForksExtendTheProcessIdsAndCountOnTheParent) {
  // The values set up to the fork all differ from the defaults, so a copied member can be told
  // from a newly built one.
  master.params.debugPrefix.Set(dir.Prefix("copied"));
  master.params.volumeMaxSize.Set(3.5);
  master.mesh.options.rngState = 777;
  ASSERT_EQ(KernelMesh::ReserveVertices(master, 4), 0);
  master.importedVolumeElements.push_back({{1, 2, 3, 4}, 1});

  const auto first = master.Fork();
  const auto second = master.Fork();
  // The parent's counter supplies the last part of the child's number: it goes to 1 for the first
  // fork and 2 for the second. A child starts its own count at 0, so its first fork becomes 1-1-1.
  EXPECT_EQ(KernelMesh::GetPidString(*first), "1-1");
  EXPECT_EQ(KernelMesh::GetPidString(*second), "1-2");
  EXPECT_EQ(master.forkCounter, 2u);
  EXPECT_EQ(first->forkCounter, 0u);

  // Callbacks, parameters and random state come along; nothing else does.
  EXPECT_EQ(first->params.messageCallback, master.params.messageCallback);
  EXPECT_EQ(first->params.messageUserData, master.params.messageUserData);
  EXPECT_EQ(first->params.debugPrefix.Get("debug prefix"), dir.Prefix("copied"));
  EXPECT_EQ(first->params.volumeMaxSize.Get("VolumeMaxSize"), 3.5);
  EXPECT_EQ(first->mesh.options.rngState, 777u);
  EXPECT_EQ(first->mesh.vertexCapacity, 0);
  EXPECT_TRUE(first->importedVolumeElements.empty());
  // Each kernel frees its own scratch list, so sharing one would release it twice.
  EXPECT_NE(first->mesh.scratchList, master.mesh.scratchList);

  // Read before the grandchild is forked, as that fork would send two more lines. The parent
  // announces the fork under its own number, then the child reports under the new one.
  const auto d = capture.Descriptions();
  const std::vector<std::string> expected = {"pid - 1 : Forking single kernel", "pid - 1-1 : Forked",
                                             "pid - 1 : Forking single kernel", "pid - 1-2 : Forked"};
  EXPECT_EQ(d, expected);

  const auto grandchild = first->Fork();
  EXPECT_EQ(KernelMesh::GetPidString(*grandchild), "1-1-1");
}

TEST_F(ForkTest, FailedForkLeavesTheParentAsItWas) {
  master.params.verbose.Set(0);
  {
    // The inner scope ends the forced failure before the fork that has to succeed.
    ScopedAllocFailure failure(1);
    EXPECT_THROW(master.Fork(), std::bad_alloc);
  }
  // The failed attempt uses up no number, so the next fork is 1-1 rather than 1-2.
  EXPECT_EQ(master.forkCounter, 0u);
  EXPECT_EQ(KernelMesh::GetPidString(*master.Fork()), "1-1");
}

TEST_F(ForkTest, MinimalVerbosityForksSilently) {
  master.params.verbose.Set(0);
  const auto child = master.Fork();
  EXPECT_TRUE(capture.Messages().empty());
  // Numbering goes on even when no line is sent.
  EXPECT_EQ(KernelMesh::GetPidString(*child), "1-1");
}

TEST_F(ForkTest, WorkerLogFileIsNamedByTheForkedLine) {
  master.params.debug.Set(true);
  master.params.debugPrefix.Set(dir.Prefix("run"));
  // The "Forked" line opens the file before the worker appends its process number.
  auto worker = master.Fork();
  // The file is already open under the name 1-1, so the added number changes the prefix of later
  // lines but not the file name.
  KernelMesh::PushProcessId(*worker, 2);
  Log(*worker, 0, "Waiting for job ...");
  const auto lines = ReadLines(dir.path() / "run_kernel_1-1.log");
  // The two lines are "Forked" and the waiting message; the size is checked first because lines[1]
  // is read next.
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_NE(lines[1].find("pid - 1-1-2 : Waiting for job ..."), std::string::npos);

  // Under minimal verbosity "Forked" is dropped and the first line names the file.
  master.params.verbose.Set(0);
  // This is the parent's second fork, hence 1-2, and 1-2-3 after the push.
  auto quiet = master.Fork();
  KernelMesh::PushProcessId(*quiet, 3);
  Log(*quiet, 0, "Waiting for job ...");
  EXPECT_EQ(ReadLines(dir.path() / "run_kernel_1-2-3.log").size(), 1u);
  EXPECT_FALSE(fs::exists(dir.path() / "run_kernel_1-2.log"));
}

TEST_F(ForkTest, TwoForksSendFromTwoThreadsThroughTheirOwnPrefixAndFile) {
  master.params.debug.Set(true);
  master.params.debugPrefix.Set(dir.Prefix("run"));
  master.params.verbose.Set(0);  // keep the fork lines out of the files
  auto a = master.Fork();
  auto b = master.Fork();
  constexpr int kLines = 200;
  // The lambda needs no capture, as kLines is a compile-time constant. It takes a raw pointer,
  // which stays valid because both forks outlive the joined threads.
  auto send = [](Kernel* kernel, const char* who) {
    for (int i = 0; i < kLines; ++i) LogLine(*kernel, 0, who, " line ", i);
  };
  std::thread ta(send, a.get(), "a");
  std::thread tb(send, b.get(), "b");
  // Both threads must have ended before the messages and files are read, or the counts could still
  // be growing.
  ta.join();
  tb.join();

  int fromA = 0;
  int fromB = 0;
  for (const std::string& d : capture.Descriptions()) {
    // rfind with position 0 tests for a prefix: it can match at the start of the string and
    // nowhere else.
    if (d.rfind("pid - 1-1 : a line ", 0) == 0) ++fromA;
    if (d.rfind("pid - 1-2 : b line ", 0) == 0) ++fromB;
  }
  EXPECT_EQ(fromA, kLines);
  EXPECT_EQ(fromB, kLines);

  for (const auto& [ids, who] : {std::pair{"1-1", " a line "}, std::pair{"1-2", " b line "}}) {
    // Both forks are still alive here, so their lines must have reached the file without waiting
    // for the kernel to close it.
    const auto lines = ReadLines(dir.path() / ("run_kernel_" + std::string(ids) + ".log"));
    // Exactly 200 lines means that none was lost and none came over from the other thread.
    ASSERT_EQ(lines.size(), static_cast<std::size_t>(kLines)) << ids;
    for (const std::string& line : lines) {
      EXPECT_NE(line.find(std::string("pid - ") + ids + " :" + who), std::string::npos) << line;
    }
  }
  // At verbosity 0 the parent's fork lines are dropped, so it writes nothing and its file is never
  // created.
  EXPECT_FALSE(fs::exists(dir.path() / "run_kernel_1.log"));
}

}  // namespace
}  // namespace kyt::kernel
