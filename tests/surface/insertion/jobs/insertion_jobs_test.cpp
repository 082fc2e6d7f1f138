// The kernel-side bodies of the "Surface-Insertion" jobs: what the preparation leaves in
// the kernel, what the clean-up frees and compacts, and the debug export in both domain
// modes.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>

#include "engine/step_preparation.hpp"
#include "foundation/errors/exceptions.hpp"
#include "foundation/diagnostics/log.hpp"
#include "foundation/kernel/single_kernel.hpp"
#include "foundation/mesh/mesh_constants.hpp"
#include "foundation/storage/mesh_storage.hpp"
#include "foundation/quality/measure_set_ops.hpp"
#include "foundation/quality/element_quality_functions.hpp"
#include "foundation/kernel/topo_model.hpp"
#include "host/tarnvelt/gamma_reader.h"
#include "surface/insertion/context/insertion_context.hpp"
#include "surface/insertion/jobs/insertion_jobs.hpp"
#include "surface/insertion/driver/surface_recovery.hpp"
#include "support/message_capture.hpp"
#include "support/recovery_setup.hpp"
#include "vertex/scaling_normalize.hpp"

namespace kyt::test {
namespace {

using kernel::Kernel;
namespace KernelMesh = kernel::KernelMesh;
namespace Insertion = surface::Insertion;

// cube.off brought to the point where the surface step starts: the vertices inserted,
// the surface step's common start run, nothing of the recovery's own start.
std::unique_ptr<RecoveryRun> BeforeTheStart() {
  std::unique_ptr<RecoveryRun> run = NewRecoveryRun();
  const RecoveryInput in = ReadCgalInput("cube.off", 1e-6);
  Kernel& k = run->kernel();
  // The same resolution is stored in the kernel's parameters and handed to Normalize below, so
  // both work from the value the input was read with.
  k.params.numericalResolution.Set(in.resolution);
  LoadRecoveryInput(*run, in);
  // Order matters here: the coordinates must be loaded before they can be normalised, the box is
  // built round the normalised points, and the input vertices are then inserted into that box
  // mesh.
  vertex::Scaling::Normalize(k, in.resolution);
  BuildBoxMesh(*run);
  InsertInputVertices(*run);
  surface::CommonStart(k);
  return run;
}

// tetraCount includes the deleted slots, so the live number is the difference. Once the array is
// compacted, deletedTetraCount is 0 and the two numbers agree.
int LiveTetras(const Kernel& k) { return k.mesh.tetraCount - k.mesh.deletedTetraCount; }

// One more tetrahedron slot, free (first vertex 0).
void AddFreeTetraSlot(Kernel& k) {
  // Tetrahedron ids start at 1 and 0 is no id. A failed ASSERT leaves just this helper, not the
  // calling test.
  const int t = KernelMesh::NewTetra(k);
  ASSERT_GT(t, 0);
  // Slot t owns four entries from 4 * (t - 1), so t = 3 clears entries 8 to 11. The deleted count
  // is raised by hand to match, which leaves LiveTetras unchanged.
  for (int i = 0; i < 4; ++i) k.mesh.tetraVertices[4 * (t - 1) + i] = 0;
  ++k.mesh.deletedTetraCount;
}

TEST(SurfaceInsertionJobs, ThePreparationLeavesWhatTheRecoveryNeeds) {
  const std::unique_ptr<RecoveryRun> run = BeforeTheStart();
  Kernel& k = run->kernel();
  kernel::MeshStore& m = k.mesh;
  // All six mark arrays are allocated first. Otherwise the null checks after the preparation would
  // also pass on arrays that had never existed.
  for (int (*request)(Kernel&) : {KernelMesh::RequestFaceMarks, KernelMesh::RequestEdgeMarks,
                                  KernelMesh::RequestTetraByteStamps, KernelMesh::RequestFaceByteMarks,
                                  KernelMesh::RequestEdgeByteMarks, KernelMesh::RequestTetraByteMarks}) {
    ASSERT_EQ(request(k), 0);
  }
  // The live count is taken before the free slot is added. The slot raises tetraCount and
  // deletedTetraCount by one each, so the count must not move, and the preparation has something
  // to compact.
  const int live = LiveTetras(k);
  AddFreeTetraSlot(k);
  ASSERT_EQ(LiveTetras(k), live);
  ASSERT_GT(m.deletedTetraCount, 0);

  Insertion::PrepareKernel(k);
  EXPECT_EQ(m.triangleMarks, nullptr);
  EXPECT_EQ(m.edgeMarks, nullptr);
  EXPECT_EQ(m.tetraByteStamps, nullptr);
  EXPECT_EQ(m.triangleByteMarks, nullptr);
  EXPECT_EQ(m.edgeByteMarks, nullptr);
  EXPECT_EQ(m.tetraByteMarks, nullptr);
  // Unlike the six arrays above, the vertex marks must still be allocated when the preparation
  // returns.
  EXPECT_NE(m.vertexMarks, nullptr);
  // The vertex set is looked at through its one-key table type. The null check is an ASSERT
  // because the next line dereferences the pointer.
  for (const auto* set : {static_cast<const kernel::KeyTableData<1>*>(m.workSets.vertices)}) {
    ASSERT_NE(set, nullptr);
    EXPECT_EQ(set->bucketCount, 422);
  }
  ASSERT_NE(m.workSets.edges, nullptr);
  ASSERT_NE(m.workSets.triangles, nullptr);
  EXPECT_EQ(m.workSets.edges->bucketCount, 422);
  EXPECT_EQ(m.workSets.triangles->bucketCount, 422);
  // The volume measure is a replaceable function pointer, so the test compares addresses instead
  // of computing a volume.
  EXPECT_EQ(k.measures.volume, &KernelMesh::CheckedTetraVolume);
  EXPECT_NE(m.edgeSplitVertex, nullptr);
  EXPECT_NE(m.edgeSplitUseCount, nullptr);
  EXPECT_NE(m.triangleLabels, nullptr);
  EXPECT_EQ(m.deletedTetraCount, 0);
  // Together with the zero deleted count, this shows that the planted slot was squeezed out and
  // that no live tetrahedron went with it.
  EXPECT_EQ(m.tetraCount, live);
  // ResilientInsertion off: the domain mode is left alone.
  EXPECT_NE(m.domainMode, kernel::kDomainModeBrep);
}

TEST(SurfaceInsertionJobs, WithResilientInsertionThePreparationSwitchesToBrepDomains) {
  const std::unique_ptr<RecoveryRun> run = BeforeTheStart();
  Kernel& k = run->kernel();
  // The three values are the resilient insertion, the enforcement of the numerical resolution and
  // the effort, in that order. The leading 1 is what turns on the switch tested here.
  Insertion::WriteKernelCopies(k, {1, 0, 2});
  Insertion::PrepareKernel(k);
  EXPECT_EQ(k.mesh.domainMode, kernel::kDomainModeBrep);
  EXPECT_NE(k.mesh.triangleSideDomains, nullptr);
}

TEST(SurfaceInsertionJobs, TheTestHookWritesTheKernelCopiesAtThePreparation) {
  const std::unique_ptr<RecoveryRun> run = BeforeTheStart();
  Kernel& k = run->kernel();
  Insertion::SetKernelCopiesForTesting(Insertion::KernelCopies{0, 1, 4});
  Insertion::PrepareKernel(k);
  // The hook is set without naming a kernel, so it is not tied to this run. It has to be reset
  // here or it would also apply to later preparations.
  Insertion::SetKernelCopiesForTesting(std::nullopt);
  EXPECT_EQ(k.mesh.options.resilientInsertion, 0);
  EXPECT_EQ(k.mesh.options.enforceNumericalResolution, 1);
  EXPECT_EQ(k.mesh.options.surfaceInsertionEffort, 4);
  // The value 2 differs from the hook's 4, so a hook that was still active would show up as a 4
  // after the second preparation.
  k.mesh.options.surfaceInsertionEffort = 2;
  Insertion::PrepareKernel(k);  // the hook is reset: nothing written
  EXPECT_EQ(k.mesh.options.surfaceInsertionEffort, 2);
}

TEST(SurfaceInsertionJobs, TheCleanUpCompactsTheFourArraysAndFreesTheTables) {
  const std::unique_ptr<RecoveryRun> run = SetUpRecovery(ReadCgalInput("cube.off", 1e-6));
  Kernel& k = run->kernel();
  kernel::MeshStore& m = k.mesh;
  AddFreeTetraSlot(k);
  // Flag and counter are changed together, as nothing here derives one from the other. One edge
  // and one triangle are marked deleted this way; no vertex is.
  m.edgeFlags[0] |= kernel::kEdgeDeleted;
  ++m.deletedEdgeCount;
  m.triangleFlags[0] |= kernel::kTriangleDeleted;
  ++m.deletedTriangleCount;
  // The counts are read after the planting and still include the flagged entries, so compaction
  // must lower each by exactly one.
  const int edges = m.edgeCount, triangles = m.triangleCount;
  Insertion::FinishKernel(k);
  EXPECT_EQ(m.deletedTetraCount, 0);
  EXPECT_EQ(m.deletedEdgeCount, 0);
  EXPECT_EQ(m.deletedTriangleCount, 0);
  EXPECT_EQ(m.deletedVertexCount, 0);
  EXPECT_EQ(m.edgeCount, edges - 1);
  EXPECT_EQ(m.triangleCount, triangles - 1);
  // The set-up has allocated both tables, so a null pointer here means that the clean-up released
  // them.
  EXPECT_EQ(m.edgeSplitVertex, nullptr);
  EXPECT_EQ(m.triangleLabels, nullptr);
}

TEST(SurfaceInsertionJobs, WithDebugOnTheCleanUpExportsTheMeshInEitherDomainMode) {
  for (const bool brep : {false, true}) {
    SCOPED_TRACE(brep ? "BREP" : "plain");
    // Each mode gets a fresh run, because the clean-up frees tables that the recovery needs.
    const std::unique_ptr<RecoveryRun> run = SetUpRecovery(ReadCgalInput("cube.off", 1e-6));
    Kernel& k = run->kernel();
    {
      // The inner block destroys the context before the domain switch and the clean-up change the
      // kernel it was built on.
      Insertion::Context context(k);
      bool recovered = false;
      ASSERT_EQ(Insertion::RecoverSurface(k, context, &recovered), 0);
      ASSERT_TRUE(recovered);
    }
    // The switch comes after the recovery, so both passes recover the surface in the same way and
    // differ only in what is exported.
    if (brep) kernel::TopoModel::SwitchToDomainBrepMode(k);
    ScratchDirectory dir("surface_insertion_jobs");
    const std::string prefix = dir.Prefix("run");
    k.params.debug.Set(true);
    // Debug mode needs a prefix: with debug on and none set, the clean-up throws, as the last test
    // shows. The export adds its own suffix to this prefix.
    k.params.debugPrefix.Set(prefix);
    Insertion::FinishKernel(k);
    k.params.debug.Set(false);
    const std::string file = prefix + "_after_surface_insertion.meshb";
    bool announced = false;
    for (const std::string& d : run->messages.Descriptions()) {
      announced = announced || d.find("Exporting volume : " + file) != std::string::npos;
    }
    EXPECT_TRUE(announced);
    // This is an ASSERT so that the reader below is not run on a file that was never written.
    ASSERT_TRUE(std::filesystem::exists(file));
    const tarnvelt_gamma::GammaMesh read = tarnvelt_gamma::ReadGammaFile(file);
    const int tetras = read.Of(tarnvelt_gamma::GammaKind::kTetrahedra).Count();
    if (brep) {
      // The volume topology: the tetrahedra on each side of the triangles.
      EXPECT_GT(tetras, 0);
      EXPECT_EQ(read.Of(tarnvelt_gamma::GammaKind::kTriangles).Count(), 12);
    } else {
      // In plain mode the file mirrors the compacted kernel, with one record for each live
      // tetrahedron and each vertex.
      EXPECT_EQ(tetras, LiveTetras(k));
      EXPECT_EQ(read.VertexCount(), k.mesh.vertexCount);
    }
  }
}

TEST(SurfaceInsertionJobs, AnUnsetDebugPrefixThrowsAfterTheCompressions) {
  const std::unique_ptr<RecoveryRun> run = SetUpRecovery(ReadCgalInput("cube.off", 1e-6));
  Kernel& k = run->kernel();
  AddFreeTetraSlot(k);
  // The kernel's log file is open already (a debug line needs it), the prefix unset.
  ScratchDirectory dir("surface_insertion_prefix");
  k.params.debug.Set(true);
  // The prefix is set just long enough for the log line to open the file. After Unset the
  // exception can then come from the export and not from the first debug message.
  k.params.debugPrefix.Set(dir.Prefix("run"));
  kernel::Log(k, 1, "the log file is open");
  k.params.debugPrefix.Unset();
  try {
    Insertion::FinishKernel(k);
    // This is reached only if FinishKernel returns normally, which would mean that the missing
    // prefix went unnoticed.
    ADD_FAILURE() << "no exception";
  } catch (const kernel::KernelException& e) {
    EXPECT_NE(std::string(e.what()).find("No default for debug prefix"), std::string::npos) << e.what();
  }
  k.params.debug.Set(false);
  // The slot added at the start is gone although the call ended in an exception, so the tetrahedra
  // are compacted before the prefix is asked for.
  EXPECT_EQ(k.mesh.deletedTetraCount, 0);
}

}  // namespace
}  // namespace kyt::test
