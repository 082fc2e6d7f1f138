// The wrap engines' contexts: the class arrays and their growth, the parameters a mode
// run copies, the gap-boundary optimizer's room, and the job context's progress.
#include <gtest/gtest.h>

#include <new>
#include <string>
#include <vector>

#include "foundation/containers/allocator.hpp"
#include "foundation/mesh/mesh_access.hpp"
#include "support/mesh_fixtures.hpp"
#include "support/mesh_validator.hpp"
#include "support/wrap_fixtures.hpp"
#include "surface/wrapping/model/gap_boundary_context.hpp"
#include "surface/wrapping/model/job_context.hpp"
#include "surface/wrapping/model/wrap_context.hpp"

namespace kyt::test {
namespace {

using kernel::Kernel;
using kernel::NewWrapMode;
using kernel::NewWrap::GapBoundaryContext;
using kernel::NewWrap::JobContext;
using kernel::NewWrap::WrapContext;
namespace WrapTetraClass = kernel::WrapTetraClass;
namespace WrapTriangleClass = kernel::WrapTriangleClass;

// Also compared with the entries of the triangle arrays, so these tests rely on tetrahedra and
// triangles sharing one number for the unclassified state.
constexpr int kUnclassified = WrapTetraClass::Unclassified;

// Entries 0..count of an array.
std::vector<int> Entries(const int* classes, int count) { return std::vector<int>(classes, classes + count + 1); }

void ExpectAllUnclassified(const int* classes, int count, const std::string& what) {
  // Stops the helper before a null array is read. A fatal failure leaves only this helper, so the
  // calling test goes on with its next statement.
  ASSERT_NE(classes, nullptr) << what;
  // The arrays are indexed by element number from 1 and have an unused entry 0, hence count + 1
  // entries. Entry 0 must be set as well.
  EXPECT_EQ(Entries(classes, count), std::vector<int>(count + 1, kUnclassified)) << what;
}

// A 3 x 3 x 3 grid (162 tetrahedra) around a closed box of its middle cell (12 triangles).
std::unique_ptr<Kernel> BoxModel() {
  // 27 cells of 6 tetrahedra make the 162, and 6 sides of 2 triangles make the 12 that the tests
  // below use as array lengths.
  auto k = NewWrapGrid(3, 3, 3);
  const int face = AddWrapTopoFace(*k, 1);
  AddClosedBox(*k, {1, 1, 1, 2, 2, 2}, face, 2, 1);
  return k;
}

TEST(WrapContexts, JobGrowClassesSetsExactlyTheNewEntriesUnclassified) {
  auto k = NewWrapGrid(1, 1, 1);
  JobContext job(*k, {});
  // A new job context holds no class array; the first GrowClasses creates it.
  EXPECT_EQ(job.jobClassCount, 0);
  EXPECT_EQ(job.jobClasses, nullptr);
  EXPECT_EQ(job.createdTriangleTotal, 0);

  ASSERT_EQ(job.GrowClasses(), 0);
  ASSERT_EQ(job.jobClassCount, 6);
  ExpectAllUnclassified(job.jobClasses, 6, "first growth, entry 0 included");

  // Classes set by a run stay; the two tetrahedra added since get Unclassified.
  for (int t = 0; t <= 6; ++t) job.jobClasses[t] = 2 + t % 6;
  // A copy of the values, since growing may move the array and leave an old pointer dangling.
  const std::vector<int> before = Entries(job.jobClasses, 6);
  // The single cell has 6 tetrahedra, so these two become numbers 7 and 8 and the growth has to
  // add exactly two entries.
  AddTetra(*k, 1, 2, 3, 5);
  AddTetra(*k, 2, 3, 5, 8);
  ASSERT_EQ(job.GrowClasses(), 0);
  ASSERT_EQ(job.jobClassCount, 8);
  std::vector<int> expected = before;
  expected.push_back(kUnclassified);
  expected.push_back(kUnclassified);
  EXPECT_EQ(Entries(job.jobClasses, 8), expected);
  // The accessor checks the number against the count, so asking for a tetrahedron newer than the
  // last growth gives Unclassified and reads nothing beyond the array.
  EXPECT_EQ(job.JobClass(9), kUnclassified) << "past the count";

  // Nothing new: nothing moves. An allocation that fails leaves count and entries alone.
  const int* array = job.jobClasses;
  // The unchanged pointer shows that a call without new tetrahedra allocates nothing.
  ASSERT_EQ(job.GrowClasses(), 0);
  EXPECT_EQ(job.jobClasses, array);
  // A ninth tetrahedron forces the next growth to allocate, which gives the simulated failure
  // something to hit.
  AddTetra(*k, 1, 4, 6, 7);
  {
    // The failure is limited to this block, so the vectors built by the checks after it can
    // allocate again.
    kernel::ScopedAllocFailure fail(1);
    EXPECT_THROW(job.GrowClasses(), std::bad_alloc);
  }
  // GrowClasses must therefore get its new memory before it changes the count or gives up the old
  // array. Otherwise a failed call would leave a count of 9 over 8 entries.
  EXPECT_EQ(job.jobClassCount, 8);
  EXPECT_EQ(Entries(job.jobClasses, 8), expected);
}

TEST(WrapContexts, InitAndGrowOfTheWrapContextArrays) {
  auto k = BoxModel();
  // The constructor copies parameters but makes no arrays; those come from the two Init calls, and
  // until then the accessors have to cope with null.
  WrapContext w(*k, NewWrapMode::External, 0, true, {});
  EXPECT_EQ(w.tetraClasses, nullptr);
  EXPECT_EQ(w.triangleClasses, nullptr);
  EXPECT_EQ(w.TetraClass(3), kUnclassified) << "an absent array reads Unclassified";

  ASSERT_EQ(kernel::NewWrap::InitTetraClasses(w), 0);
  ASSERT_EQ(w.tetraClassCount, 162);
  ExpectAllUnclassified(w.tetraClasses, 162, "tetrahedra");

  // Twice: three fresh arrays, whatever the first ones held.
  ASSERT_EQ(kernel::NewWrap::InitTriangleClasses(w), 0);
  ASSERT_EQ(w.triangleClassCount, 12);
  // Each array gets a different class, so an array that was kept or mixed up with another would
  // show after the second Init.
  for (int f = 0; f <= 12; ++f) {
    w.triangleClasses[f] = WrapTriangleClass::Gap;
    w.firstSideClasses[f] = WrapTriangleClass::OptimizedGap;
    w.secondSideClasses[f] = WrapTriangleClass::NotGap;
  }
  ASSERT_EQ(kernel::NewWrap::InitTriangleClasses(w), 0);
  ASSERT_EQ(w.triangleClassCount, 12);
  ExpectAllUnclassified(w.triangleClasses, 12, "whole triangles");
  ExpectAllUnclassified(w.firstSideClasses, 12, "first sides");
  ExpectAllUnclassified(w.secondSideClasses, 12, "second sides");

  // Growth after the kernel gained a triangle and a tetrahedron: the old entries stay.
  w.tetraClasses[162] = WrapTetraClass::Domain;
  // Entry 12 is the last old one and 13 the first new one, and likewise 162 and 163 for
  // tetrahedra, so an error of one in the copied range is caught.
  w.firstSideClasses[12] = WrapTriangleClass::Gap;
  AddTriangle(*k, 1, 2, 4);
  AddTetra(*k, 1, 2, 4, 10);
  // One call brings the tetrahedron array and all three triangle arrays up to the mesh. The
  // triangle arrays share one count, so they must grow together.
  ASSERT_EQ(w.GrowClasses(), 0);
  EXPECT_EQ(w.tetraClassCount, 163);
  EXPECT_EQ(w.triangleClassCount, 13);
  EXPECT_EQ(w.TetraClass(162), WrapTetraClass::Domain);
  EXPECT_EQ(w.TetraClass(163), kUnclassified);
  EXPECT_EQ(w.FirstSideClass(12), WrapTriangleClass::Gap);
  EXPECT_EQ(w.FirstSideClass(13), kUnclassified);
  EXPECT_EQ(w.SecondSideClass(13), kUnclassified);
  EXPECT_EQ(w.TriangleClass(13), kUnclassified);
  EXPECT_EQ(w.TriangleClass(14), kUnclassified) << "past the count";
}

TEST(WrapContexts, AMeshWithoutLiveTetrahedronLeavesEveryArrayUnclassified) {
  auto k = BoxModel();
  // The mesh is checked while still whole, because the next step marks its tetrahedra deleted by
  // hand without repairing anything else.
  EXPECT_MESH_VALID(*k);
  // A first vertex of 0 marks a tetrahedron as deleted. The slots remain and tetraCount is
  // unchanged, so deletedTetraCount has to be set to match.
  for (int t = 1; t <= k->mesh.tetraCount; ++t) kernel::TetraVertices(k->mesh, t)[0] = 0;
  k->mesh.deletedTetraCount = k->mesh.tetraCount;

  JobContext job(*k, {});
  ASSERT_EQ(job.GrowClasses(), 0);
  // The length comes from the context itself, so this pins down what the entries hold and not how
  // many there are.
  ExpectAllUnclassified(job.jobClasses, job.jobClassCount, "job classes");
  WrapContext w(*k, NewWrapMode::InternalExplicit, 2, false, {});
  ASSERT_EQ(kernel::NewWrap::InitTetraClasses(w), 0);
  ASSERT_EQ(kernel::NewWrap::InitTriangleClasses(w), 0);
  // Growing straight after Init finds nothing new and must leave the fresh entries as they are.
  ASSERT_EQ(w.GrowClasses(), 0);
  ExpectAllUnclassified(w.tetraClasses, w.tetraClassCount, "tetrahedra");
  ExpectAllUnclassified(w.triangleClasses, w.triangleClassCount, "whole triangles");
  ExpectAllUnclassified(w.firstSideClasses, w.triangleClassCount, "first sides");
  ExpectAllUnclassified(w.secondSideClasses, w.triangleClassCount, "second sides");
}

TEST(WrapContexts, AModeRunCopiesTheParametersOfItsMode) {
  auto k = NewWrapGrid(1, 1, 1);
  kernel::KernelOptions& o = k->mesh.options;
  // The numeric options all differ, so a parameter copied from the wrong option fails its check.
  // The values are copied and not computed, which makes exact comparison of doubles sound.
  o.wrapVoxelSize = 0.5;
  o.holeSize = 2.0;
  o.wrapPenetrationDepth = 0.25;
  o.wrapMinimumPenetrationDepth = 0.125;
  o.externalGapSize = 3.0;
  o.internalGapSize = 4.0;
  o.wrapGapHitAngleCos = -0.5;
  o.wrapAvoidExternalSurfacesEffort = 0.75;
  o.wrapCostFactorForBoundarySurfaceFace = 0.02;
  o.wrapAvoidExternalSurfaces = 1;
  o.wrapEnforceGapFilling = 1;
  o.wrapPreserveSurfaceGenus = 1;
  o.wrapOptimizationEffort = 1.5;

  // The two external modes run with domain 0 whatever is passed in (5 becomes 0), use the external
  // gap size and keep the avoidance of external surfaces. The other three keep the given domain,
  // use the internal gap size and turn the avoidance off with effort 0, although the option is on.
  const struct {
    NewWrapMode mode;
    int domain;
    bool createEntities;
    int enforceCavity;
    int expectedDomain;
    double gapSize;
    bool avoid;
    double avoidEffort;
  } rows[] = {
      {NewWrapMode::External, 5, true, 1, 0, 3.0, true, 0.75},
      {NewWrapMode::IdealizeExternal, 0, false, 0, 0, 3.0, true, 0.75},
      {NewWrapMode::InternalImplicit, 5, true, 1, 5, 4.0, false, 0.0},
      {NewWrapMode::InternalExplicit, 6, false, 1, 6, 4.0, false, 0.0},
      {NewWrapMode::NoGapWork, 7, true, 0, 7, 4.0, false, 0.0},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE("mode " + std::to_string(static_cast<unsigned>(row.mode)));
    // The option is written before the context is built, because the context takes its value at
    // construction.
    o.wrapEnforceCavityExtraction = row.enforceCavity;
    WrapContext w(*k, row.mode, row.domain, row.createEntities, {});
    EXPECT_EQ(w.mode, row.mode);
    EXPECT_EQ(w.domain, row.expectedDomain);
    EXPECT_EQ(w.gapSize, row.gapSize);
    EXPECT_EQ(w.avoidExternalSurfaces, row.avoid);
    EXPECT_EQ(w.avoidExternalSurfacesEffort, row.avoidEffort);
    EXPECT_EQ(w.createSurfaceEntities, row.createEntities ? 1 : 0);
    EXPECT_EQ(w.skipArtificialTriangles, 1);
    EXPECT_EQ(w.skipDomainFaces, 1);
    EXPECT_EQ(w.enforceCavityExtraction, row.enforceCavity);
    // The same in every mode.
    EXPECT_EQ(w.voxelSize, 0.5);
    EXPECT_EQ(w.holeSize, 2.0);
    EXPECT_EQ(w.penetrationDepth, 0.25);
    EXPECT_EQ(w.minimumPenetrationDepth, 0.125);
    EXPECT_EQ(w.gapHitAngleCos, -0.5);
    EXPECT_EQ(w.boundaryFaceCostFactor, 0.02);
    EXPECT_TRUE(w.enforceGapFilling);
    EXPECT_TRUE(w.preserveSurfaceGenus);
    EXPECT_EQ(w.optimizationEffort, 1.5);
    EXPECT_EQ(w.createdTriangleCount, 0);
    EXPECT_TRUE(w.domainFaces.empty() && w.domainSeeds.empty() && w.nonDomainSeeds.empty());
    // The context and its operators point at the caller's kernel and do not own it, so the kernel
    // must outlive them.
    EXPECT_EQ(w.kernelRef.kernel, k.get());
    EXPECT_EQ(w.operators.kernel, k.get());
  }

  // The job context takes both gap sizes and the switches as they are.
  o.wrapAvoidExternalSurfaces = 0;
  JobContext job(*k, {});
  EXPECT_EQ(job.externalGapSize, 3.0);
  EXPECT_EQ(job.internalGapSize, 4.0);
  EXPECT_EQ(job.avoidExternalSurfaces, 0);
  EXPECT_EQ(job.avoidExternalSurfacesEffort, 0.75);
  EXPECT_EQ(job.voxelSize, 0.5);
  EXPECT_EQ(job.holeSize, 2.0);
  EXPECT_EQ(job.penetrationDepth, 0.25);
  EXPECT_EQ(job.minimumPenetrationDepth, 0.125);
  EXPECT_EQ(job.gapHitAngleCos, -0.5);
  EXPECT_EQ(job.boundaryFaceCostFactor, 0.02);
  EXPECT_EQ(job.enforceGapFilling, 1);
  EXPECT_EQ(job.preserveSurfaceGenus, 1);
  EXPECT_EQ(job.optimizationEffort, 1.5);
  EXPECT_EQ(job.kernelRef.kernel, k.get());
}

TEST(WrapContexts, GapBoundaryRoomAndEdgeBits) {
  const struct {
    int count;
    int capacity;
  } rows[] = {{0, 11}, {19, 30}, {20, 32}, {1000, 1061}};
  for (const auto& row : rows) EXPECT_EQ(GapBoundaryContext::CapacityFor(row.count), row.capacity) << row.count;

  // Edges 32 and 33 lie on either side of a word boundary.
  std::vector<std::uint32_t> bits(GapBoundaryContext::EdgeBitWords(33), 0u);
  // Edges count from 1, so edge 32 still fits in the first 32-bit word and edge 33 needs a second.
  ASSERT_EQ(bits.size(), 2u);
  EXPECT_EQ(GapBoundaryContext::EdgeBitWords(32), 1u);
  for (const int e : {1, 32, 33}) GapBoundaryContext::SetEdgeBit(bits, e, true);
  // Edges 1 and 32 share a word, so the checks below also show that clearing one bit leaves its
  // neighbours set.
  GapBoundaryContext::SetEdgeBit(bits, 1, false);
  EXPECT_FALSE(GapBoundaryContext::HasEdgeBit(bits, 1));
  EXPECT_TRUE(GapBoundaryContext::HasEdgeBit(bits, 32));
  EXPECT_TRUE(GapBoundaryContext::HasEdgeBit(bits, 33));
  EXPECT_FALSE(GapBoundaryContext::HasEdgeBit(bits, 31));
  // Two words hold edges 1 to 64. A number beyond them, like the edge number 0, reads as not set
  // and touches no memory outside the vector.
  EXPECT_FALSE(GapBoundaryContext::HasEdgeBit(bits, 65)) << "past the set";
  EXPECT_FALSE(GapBoundaryContext::HasEdgeBit(bits, 0));
}

TEST(WrapContexts, TheProgressOfBothContextsReachesTheCallback) {
  auto k = NewWrapGrid(1, 1, 1);
  std::vector<double> seen;
  JobContext job(*k, [&seen](double p) { seen.push_back(p); });
  job.ReportProgress(3.0);
  // Both callbacks append to one vector, and the sign tells the contexts apart: positive from the
  // job, negative from the mode run. The vector is captured by reference and must outlive both
  // contexts.
  WrapContext w(*k, NewWrapMode::InternalImplicit, 1, true, [&seen](double p) { seen.push_back(-p); });
  w.ReportProgress(66.0);
  EXPECT_EQ(seen, (std::vector<double>{3.0, -66.0}));
  JobContext silent(*k, {});
  silent.ReportProgress(100.0);  // without a callback: nothing
}

}  // namespace
}  // namespace kyt::test
