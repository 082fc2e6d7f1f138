// The working copy of a kernel (SingleKernel::FillWorkingData): fandisk's master kernel
// after the vertex and surface steps, with a size constraint recorded, copied and compared
// field by field; the copy's independence, its rebuilt arrays, and copies under every
// allocation failure a clean copy meets.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "api/mesher_run.hpp"
#include "foundation/connectivity/tetra_neighbours.hpp"
#include "foundation/containers/allocator.hpp"
#include "foundation/kernel/single_kernel.hpp"
#include "foundation/kernel/topo_model.hpp"
#include "foundation/kernel/user_constraints.hpp"
#include "foundation/mesh/mesh_access.hpp"
#include "foundation/storage/mesh_storage.hpp"
#include "support/mesh_fixtures.hpp"
#include "support/mesh_validator.hpp"
#include "support/operation_fixtures.hpp"

namespace kyt::kernel {
namespace {

// Compares the bytes of the first n entries, n counting entries and not bytes. For doubles this is
// stricter than ==: 0.0 and -0.0 differ, while equal NaN patterns match.
template <class T>
bool SamePrefix(const T* a, const T* b, long n) {
  // Nothing to compare counts as equal whatever the pointers are, so a caller that cares whether
  // an array exists has to test that separately.
  if (n < 1) return true;
  // Two missing arrays are equal, one missing array is a difference; memcmp never gets a null
  // pointer.
  if (a == nullptr || b == nullptr) return a == b;
  return std::memcmp(a, b, static_cast<std::size_t>(n) * sizeof(T)) == 0;
}

bool SameRecord(const TopoRecord& a, const TopoRecord& b) {
  return a.originalId == b.originalId && a.ref == b.ref && a.inserted == b.inserted && a.toKeep == b.toKeep &&
         a.parts == b.parts && a.tag == b.tag && std::memcmp(a.flags, b.flags, sizeof a.flags) == 0;
}
bool SameRecords(const std::vector<TopoRecord>& a, const std::vector<TopoRecord>& b) {
  if (a.size() != b.size()) return false;
  // The position in the vector gives the id, so the records must match in order and not just as a
  // set.
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (!SameRecord(a[i], b[i])) return false;
  }
  return true;
}

// Everything the copy shares with its source: the same ids and the same values.
void ExpectSameContents(const Kernel& s, const Kernel& w) {
  const MeshStore& a = s.mesh;
  const MeshStore& b = w.mesh;
  // The counts are asserted because the array checks below read both sides up to the source's
  // count; a smaller copy would be read past its end. A failed assertion leaves only this
  // function, and the calling test goes on.
  ASSERT_EQ(b.vertexCount, a.vertexCount);
  ASSERT_EQ(b.edgeCount, a.edgeCount);
  ASSERT_EQ(b.triangleCount, a.triangleCount);
  ASSERT_EQ(b.tetraCount, a.tetraCount);
  EXPECT_EQ(b.vertexCapacity, a.vertexCapacity);
  EXPECT_EQ(b.tetraCapacity, a.tetraCapacity);
  EXPECT_EQ(b.domainMode, a.domainMode);
  EXPECT_TRUE(SamePrefix(b.coordinates, a.coordinates, 3L * a.vertexCount));
  EXPECT_TRUE(SamePrefix(b.vertexFlags, a.vertexFlags, a.vertexCount));
  // A metric size of 0 still means one value per vertex. With size 6 and 100 vertices, 600 values
  // are compared.
  const long ms = a.options.metricSize > 0 ? a.options.metricSize : 1;
  EXPECT_TRUE(SamePrefix(b.metric, a.metric, ms * a.vertexCount));
  EXPECT_TRUE(SamePrefix(b.edgeVertices, a.edgeVertices, 2L * a.edgeCount));
  EXPECT_TRUE(SamePrefix(b.edgeFlags, a.edgeFlags, a.edgeCount));
  EXPECT_TRUE(SamePrefix(b.triangleVertices, a.triangleVertices, 3L * a.triangleCount));
  EXPECT_TRUE(SamePrefix(b.triangleFlags, a.triangleFlags, a.triangleCount));
  for (int side = 0; side < 2; ++side) {
    EXPECT_TRUE(SamePrefix(b.triangleSideDomains[side], a.triangleSideDomains[side], a.triangleCount));
  }
  EXPECT_TRUE(SamePrefix(b.tetraVertices, a.tetraVertices, 4L * a.tetraCount));
  EXPECT_TRUE(SamePrefix(b.tetraDomains, a.tetraDomains, a.tetraCount));
  EXPECT_TRUE(SamePrefix(b.tetraFlags, a.tetraFlags, a.tetraCount));
  // Tested apart from the contents: with no tetrahedra SamePrefix accepts any pointers, and the
  // copy must have this array exactly when the source has it.
  EXPECT_EQ(b.tetraNeighbours == nullptr, a.tetraNeighbours == nullptr);
  EXPECT_TRUE(SamePrefix(b.tetraNeighbours, a.tetraNeighbours, 4L * a.tetraCount));

  const TopoModel& t = s.topology;
  const TopoModel& u = w.topology;
  EXPECT_TRUE(SameRecords(u.topoDomains, t.topoDomains));
  EXPECT_TRUE(SameRecords(u.topoFaces, t.topoFaces));
  EXPECT_TRUE(SameRecords(u.topoEdges, t.topoEdges));
  // Topo vertices and volumes are compared by number only, unlike the three kinds above.
  EXPECT_EQ(u.topoVertices.size(), t.topoVertices.size());
  EXPECT_EQ(u.topoVolumes.size(), t.topoVolumes.size());
  EXPECT_EQ(u.infiniteDomain, t.infiniteDomain);
  EXPECT_EQ(u.boxImplicitFace, t.boxImplicitFace);
  EXPECT_EQ(u.boxArtificialFace, t.boxArtificialFace);
  EXPECT_EQ(u.boxEdge, t.boxEdge);
  EXPECT_EQ(w.vectors.topoVertex, s.vectors.topoVertex);
  EXPECT_EQ(w.vectors.topoEdge, s.vectors.topoEdge);
  EXPECT_EQ(w.vectors.topoFace, s.vectors.topoFace);
  EXPECT_EQ(w.importedTags, s.importedTags);
  EXPECT_EQ(w.importedTagIndex, s.importedTagIndex);
  // Compares only whether such constraints exist, not their values.
  EXPECT_EQ(w.constraints.HasShapeSizeConstraints(), s.constraints.HasShapeSizeConstraints());
}

// The settings the copy takes from its source, each exactly.
void ExpectSameSettings(const Kernel& s, const Kernel& w) {
  const KernelOptions& a = s.mesh.options;
  const KernelOptions& b = w.mesh.options;
  const struct {
    const char* name;
    // Integer and flag settings are widened to double so that one table holds all; an int fits a
    // double exactly, so nothing is lost.
    double source, copy;
  } values[] = {
      {"metric size", double(a.metricSize), double(b.metricSize)},
      {"metric propagation", double(a.metricPropagation), double(b.metricPropagation)},
      {"volume gradation", a.volumeGradation, b.volumeGradation},
      {"its log", a.volumeGradationLog, b.volumeGradationLog},
      {"surface gradation", a.surfaceGradation, b.surfaceGradation},
      {"its log", a.surfaceGradationLog, b.surfaceGradationLog},
      {"numerical resolution", a.numericalResolution, b.numericalResolution},
      {"enforce resolution", double(a.enforceNumericalResolution), double(b.enforceNumericalResolution)},
      {"volume max edge", a.volumeMaxEdgeLength, b.volumeMaxEdgeLength},
      {"its square", a.volumeMaxEdgeLength2, b.volumeMaxEdgeLength2},
      {"volume min edge", a.volumeMinEdgeLength, b.volumeMinEdgeLength},
      {"its square", a.volumeMinEdgeLength2, b.volumeMinEdgeLength2},
      {"surface max edge", a.surfaceMaxEdgeLength, b.surfaceMaxEdgeLength},
      {"its square", a.surfaceMaxEdgeLength2, b.surfaceMaxEdgeLength2},
      {"surface min edge", a.surfaceMinEdgeLength, b.surfaceMinEdgeLength},
      {"its square", a.surfaceMinEdgeLength2, b.surfaceMinEdgeLength2},
      {"global min size", a.globalMinSize, b.globalMinSize},
      {"global max size", a.globalMaxSize, b.globalMaxSize},
      {"ridge angle", a.surfaceRidgeAngle, b.surfaceRidgeAngle},
      {"removal effort", double(a.internalPointsRemovalEffort), double(b.internalPointsRemovalEffort)},
      {"optimization level", double(a.optimizationLevel), double(b.optimizationLevel)},
      {"insertion variant", double(a.internalLevel), double(b.internalLevel)},
      {"mixed elements", double(a.mixedElements), double(b.mixedElements)},
  };
  // Exact comparison without tolerance, since the values are to be taken over and not computed
  // again. The name tells which row failed.
  for (const auto& v : values) EXPECT_EQ(v.copy, v.source) << v.name;
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(w.mesh.normOffset[i], s.mesh.normOffset[i]);
    EXPECT_EQ(w.mesh.normFactor[i], s.mesh.normFactor[i]);
    EXPECT_EQ(w.mesh.inputBoxOrigin[i], s.mesh.inputBoxOrigin[i]);
    EXPECT_EQ(w.mesh.inputBoxSize[i], s.mesh.inputBoxSize[i]);
    EXPECT_EQ(w.mesh.boxMin[i], s.mesh.boxMin[i]);
    EXPECT_EQ(w.mesh.boxMax[i], s.mesh.boxMax[i]);
  }
  EXPECT_EQ(w.measures.volume, s.measures.volume);
  EXPECT_EQ(w.measures.tetraQuality, s.measures.tetraQuality);
}

// fandisk after the vertex and surface steps, with a sphere size constraint recorded and
// the measure caches of the source filled with values the copy must not take.
class WorkingData : public ::testing::Test {
 protected:
  void SetUp() override {
    const double d = run.Import("fandisk.off");
    // Points into run, which keeps the kernel; it is usable as long as the fixture lives.
    bridge = &run.MasterKernel();
    // Recorded before the mesh is made and scaled by the value the import returned, so it follows
    // the size of the model.
    UserConstraints::AddSphereSizeConstraint_Isotropic(*bridge, {0, 0, 0}, d / 10, d / 50);
    ASSERT_EQ(run.Helper().CreateMesh([&] {
      run.Helper().DispatchVertexAlgorithms();
      run.Helper().DispatchSurfaceAlgorithms();
    }),
              QOR_S_OK);
    MeshStore& m = bridge->mesh;
    // Without tetrahedra the loops over them, here and in the tests, would pass without testing
    // anything. A fatal failure in SetUp also keeps the test body from running.
    ASSERT_GT(m.tetraCount, 0);
    // The caches must be there before values can be written through TetraVolume and TetraQuality,
    // which give access to the entries themselves.
    ASSERT_EQ(KernelMesh::ResetTetraVolumeCache(*bridge), 0);
    ASSERT_EQ(KernelMesh::ResetTetraQualityCache(*bridge), 0);
    for (int t = 1; t <= m.tetraCount; ++t) {
      TetraVolume(m, t) = 1.0;
      TetraQuality(m, t) = 0.5;
    }
  }
  Kernel& Source() { return *bridge; }

  test::MesherRun run;
  Bridge* bridge = nullptr;
};

TEST_F(WorkingData, CopyHoldsTheSourceUnderTheSameIds) {
  Kernel& s = Source();
  // Makes sure there is a constraint to copy; otherwise two kernels without one would compare
  // equal.
  ASSERT_TRUE(s.constraints.HasShapeSizeConstraints());
  const std::unique_ptr<Kernel> w = Kernel::FillWorkingData(s);
  ASSERT_NE(w, nullptr);
  ExpectSameContents(s, *w);
  ExpectSameSettings(s, *w);
  EXPECT_MESH_VALID(*w);
  EXPECT_TRUE(run.host.Mentions("Filling workingData ..."));
  // The scaled sizes of volume and surface are the fork's, not the source's.
  const std::unique_ptr<Kernel> fork = s.Fork();
  EXPECT_EQ(w->mesh.options.volumeMinSize, fork->mesh.options.volumeMinSize);
  EXPECT_EQ(w->mesh.options.volumeMaxSize, fork->mesh.options.volumeMaxSize);
  EXPECT_EQ(w->mesh.options.surfaceMinSize, fork->mesh.options.surfaceMinSize);
  EXPECT_EQ(w->mesh.options.surfaceMaxSize, fork->mesh.options.surfaceMaxSize);
  // If the sizes of source and fork were equal, the checks above could not tell which of the two
  // the copy had used.
  ASSERT_NE(s.mesh.options.volumeMaxSize, fork->mesh.options.volumeMaxSize) << "the run left the sizes unscaled";
  // Rebuilt caches hold the unset values.
  ASSERT_NE(w->mesh.tetraVolumes, nullptr);
  ASSERT_NE(w->mesh.tetraQualities, nullptr);
  // SetUp wrote 1.0 and 0.5 into every entry of the source, so a cache that was copied instead of
  // rebuilt shows up at the first tetrahedron.
  for (int t = 1; t <= w->mesh.tetraCount; ++t) {
    ASSERT_EQ(TetraVolume(w->mesh, t), kVolumeNotComputed) << t;
    ASSERT_EQ(TetraQuality(w->mesh, t), kQualityNotComputed) << t;
  }
}

TEST_F(WorkingData, ChangingTheCopyLeavesTheSourceAsItWas) {
  Kernel& s = Source();
  const std::unique_ptr<Kernel> w = Kernel::FillWorkingData(s);
  // Saved by value before the copy is changed; a pointer into the source would change along with
  // it if the two shared memory.
  const std::vector<double> point(s.mesh.coordinates, s.mesh.coordinates + 3);
  // The label array may be absent; then 0 stands in and the label checks below are skipped.
  const int label = s.mesh.tetraDomains != nullptr ? TetraDomain(s.mesh, 1) : 0;
  const std::size_t domains = s.topology.topoDomains.size();
  VertexPoint(w->mesh, 1)[0] += 1.0;
  // Adding 7 makes the new label differ from the old one whatever that was.
  if (w->mesh.tetraDomains != nullptr) TetraDomain(w->mesh, 1) = label + 7;
  TopoModel::NewEmptyTopoDomain(*w);
  w->importedTags.push_back({1, 2});
  // Appending changes the count and may make the arrays grow, which must happen in the copy alone.
  // The new vertex gets the last id, equal to the new count.
  const int added = KernelMesh::AppendVertex(*w, kKindVolume);
  ASSERT_EQ(added, w->mesh.vertexCount);
  EXPECT_EQ(std::vector<double>(s.mesh.coordinates, s.mesh.coordinates + 3), point);
  if (s.mesh.tetraDomains != nullptr) {
    EXPECT_EQ(TetraDomain(s.mesh, 1), label);
  }
  EXPECT_EQ(s.topology.topoDomains.size(), domains);
  EXPECT_EQ(s.mesh.vertexCount + 1, w->mesh.vertexCount);
  EXPECT_NE(s.importedTags, w->importedTags);
}

TEST_F(WorkingData, EveryAllocationFailureGivesAnEqualCopyOrBadAlloc) {
  Kernel& s = Source();
  // A failure number far beyond reach: nothing fails, but the injector counts the allocations of
  // one clean copy, and that count bounds the loop below.
  AllocFailureInjector::Arm(1 << 30);
  { const std::unique_ptr<Kernel> clean = Kernel::FillWorkingData(s); }
  // Read while the injector is still armed, after the clean copy has been made and destroyed.
  const int attempts = AllocFailureInjector::Attempts();
  AllocFailureInjector::Disarm();
  // A small count would mean that the injector hardly sees the copy, and the loop would prove
  // little.
  ASSERT_GT(attempts, 10);
  int thrown = 0;
  for (int k = 1; k <= attempts; ++k) {
    SCOPED_TRACE("allocation " + std::to_string(k));
    // Declared outside the try block so that it can still be examined after an exception; the
    // overload with an output argument is used for the same reason.
    std::unique_ptr<Kernel> w;
    try {
      // Lives inside the try block, so the injection has ended before the handler or the
      // comparisons allocate anything.
      const ScopedAllocFailure failure(k);
      Kernel::FillWorkingData(s, w);
    } catch (const std::bad_alloc&) {
      ++thrown;
      // A failed copy must not hand out a half-filled kernel.
      EXPECT_EQ(w, nullptr);
      continue;
    }
    // Reached when the failing allocation did not end in an exception. The copy then has to be
    // complete, with nothing silently left out.
    ASSERT_NE(w, nullptr);
    ExpectSameContents(s, *w);
  }
  // If every failure were absorbed, the branch for bad_alloc would never have been tested.
  EXPECT_GT(thrown, 0);
}

TEST(WorkingDataLattice, NeighboursAreRebuiltOnlyWhenTheSourceHasThem) {
  const std::unique_ptr<Kernel> s = test::NewQuietKernel();
  test::BuildLatticeBox(*s, 2, 2, 1);
  std::unique_ptr<Kernel> w = Kernel::FillWorkingData(*s);
  // The fresh lattice has no neighbours, and the copy must not build them of its own accord.
  EXPECT_EQ(w->mesh.tetraNeighbours, nullptr);
  ExpectSameContents(*s, *w);
  ASSERT_EQ(KernelMesh::BuildTetraNeighbours(*s), 0);
  // Assigning the new copy destroys the first one. Source and copy now both have neighbours, and
  // the comparison below covers their entries, four per tetrahedron.
  w = Kernel::FillWorkingData(*s);
  ASSERT_NE(w->mesh.tetraNeighbours, nullptr);
  ExpectSameContents(*s, *w);
  EXPECT_MESH_VALID(*w);
}

}  // namespace
}  // namespace kyt::kernel
