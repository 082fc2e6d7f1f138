// The surface-volume optimization context: its defaults from the kernel's parameters, the
// mark pairs, the region marks, its construction under failing allocations, and the
// per-operation reset that hands the settings to the local remesher.
#include <gtest/gtest.h>

#include <cmath>
#include <new>
#include <string>
#include <vector>

#include "foundation/connectivity/work_sets.hpp"
#include "foundation/containers/allocator.hpp"
#include "kernel/operations/location/tetra_lookups.hpp"
#include "kernel/operations/remeshing/local_remesher.hpp"
#include "kernel/operations/remeshing/remesher_fixture.hpp"
#include "kernel/operations/remeshing/remesher_geometry.hpp"
#include "optimization/so/so_context.hpp"
#include "optimization/so/so_fixtures.hpp"
#include "volume/volume_fixtures.hpp"

namespace kyt::test::so {
namespace {

using kernel::LocalRemesher;

// ---- defaults

struct DefaultsCase {
  const char* name;
  double surfaceGradation;  // 0: unset
  double volumeGradation;   // 0: unset
  // Zero cannot stand for unset here as it does for the other inputs, because a sliver of 0 is
  // itself one of the tested values.
  double sliver;            // < 0: unset
  double minEdge;           // 0: unset
  // Natural logarithm of the surface gradation if that is set, else of the volume gradation, else
  // of 1.05.
  double gradationLog;
  // Unset or 0 gives 0.01. A sliver of 50 gives 0.02, which is 1/50, while 2 gives 0.2 rather than
  // 0.5: that equals the second bound, so the four bounds never descend.
  double firstSrfBound;
  double minEdgeLength;  // kernel units: the kernel's scale is 2
};

TEST(SoContext, DefaultsFollowTheKernelParameters) {
  const DefaultsCase cases[] = {
      {"nothing set", 0, 0, -1, 0, std::log(1.05), 0.01, 0.0},
      {"surface gradation", 1.3, 0, -1, 0, std::log(1.3), 0.01, 0.0},
      {"volume gradation only", 0, 1.2, -1, 0, std::log(1.2), 0.01, 0.0},
      {"surface before volume", 1.4, 1.2, -1, 0, std::log(1.4), 0.01, 0.0},
      {"sliver 2", 0, 0, 2, 0, std::log(1.05), 0.2, 0.0},
      {"sliver 50", 0, 0, 50, 0, std::log(1.05), 0.02, 0.0},
      {"sliver 0", 0, 0, 0, 0, std::log(1.05), 0.01, 0.0},
      {"min edge length", 0, 0, -1, 0.25, std::log(1.05), 0.01, 0.5},
  };
  for (const DefaultsCase& t : cases) {
    SCOPED_TRACE(t.name);
    Lattice l(1, 0.0);
    Kernel& k = l.k();
    // A scale other than 1 makes the conversion visible: a minimum edge length of 0.25 must arrive
    // as 0.25 * 2 = 0.5, and its square as 0.25.
    k.mesh.normFactor[0] = 2.0;
    if (t.surfaceGradation > 0) k.params.surfaceGradation.Set(t.surfaceGradation);
    if (t.volumeGradation > 0) k.params.volumeGradation.Set(t.volumeGradation);
    if (t.sliver >= 0) k.params.surfaceOptimizationSliver.Set(t.sliver);
    if (t.minEdge > 0) k.params.surfaceMinEdgeLength.Set(t.minEdge);
    // The parameters have to be in place before this line, since the expectations below read what
    // construction took from them.
    ScopedContext s(k);
    const so_context& c = s.c;
    EXPECT_EQ(c.kernel, &k);
    EXPECT_EQ(c.shellTolerance, 0.1);
    EXPECT_EQ(c.qualityFunction, nullptr);
    EXPECT_EQ(c.minTriangleArea, 0.0);
    EXPECT_EQ(c.minTriangleShape, 0.0);
    EXPECT_EQ(c.flatAngle, 3.0);
    EXPECT_DOUBLE_EQ(c.minEdgeLength, t.minEdgeLength);
    EXPECT_DOUBLE_EQ(c.minEdgeLength2, t.minEdgeLength * t.minEdgeLength);
    EXPECT_EQ(c.maxEdgeLength, 0.0);
    EXPECT_EQ(c.strict + c.switch1 + c.switch2 + c.switch3 + c.switch4 + c.switch5, 0);
    EXPECT_DOUBLE_EQ(c.gradationLog, t.gradationLog);
    const double vol[4] = {0.01, 0.2, 0.5, 1.0};
    const double srf[4] = {t.firstSrfBound, 0.2, 0.5, 1.0};
    for (int i = 0; i < 4; ++i) {
      EXPECT_DOUBLE_EQ(c.statistics.vol.bounds[i], vol[i]) << i;
      EXPECT_DOUBLE_EQ(c.statistics.srf.bounds[i], srf[i]) << i;
      EXPECT_EQ(c.statistics.vol.counts[i] + c.statistics.srf.counts[i], 0);
      EXPECT_EQ(c.statistics.vol.worst[i] + c.statistics.srf.worst[i], 0.0);
    }
    EXPECT_EQ(c.statistics.rebuildTriangleCount, k.mesh.triangleCount);
    EXPECT_EQ(c.statistics.sweep, 0);
    EXPECT_EQ(c.triangleStamp + c.edgeStamp, 0);
    for (int i = 0; i < 3; ++i) ASSERT_NE(c.lists[i], nullptr);
    for (int i = 0; i < 2; ++i) {
      ASSERT_NE(c.shells[i], nullptr);
      ASSERT_NE(c.cavities[i], nullptr);
    }
    ASSERT_NE(c.remesher, nullptr);
  }
}

TEST(SoContext, SetDefaultsForgetsTheSettingsAndTheFixedVertices) {
  Lattice l(1, 0.0);
  ScopedContext s(l.k());
  so_context& c = s.c;
  kernel::so_set_length_threshold(c, 0.5);
  kernel::so_set_flat_angle(c, 10.0);
  kernel::so_set_gradation_log(c, 0.7);
  kernel::so_set_switch5(c, 1);
  c.fixedVertices.insert(3);
  // These three checks prove that the changes took hold; without them the checks after the reset
  // could pass on a context that never changed. The threshold setter also keeps the square in
  // step: 0.5 gives 0.25.
  EXPECT_EQ(c.minEdgeLength2, 0.25);
  EXPECT_TRUE(kernel::so_is_vertex_fixed(c, 3));
  EXPECT_FALSE(kernel::so_is_vertex_fixed(c, 4));
  kernel::so_set_defaults(c);
  EXPECT_EQ(c.minEdgeLength, 0.0);
  EXPECT_EQ(c.flatAngle, 3.0);
  EXPECT_DOUBLE_EQ(c.gradationLog, std::log(1.05));
  EXPECT_EQ(c.switch5, 0);
  EXPECT_FALSE(kernel::so_is_vertex_fixed(c, 3));
}

// ---- marks

TEST(SoContext, MarkPairsComeFromTheByteMarkCounter) {
  struct Case {
    int counter;
    int m;
    bool zeroed;
  };
  // A pair is counter + 1 and counter + 2. From 252 that is 253 and 254; from 253 it would be 254
  // and 255, and there the marks restart at 1 instead. The restart has to clear the array because
  // marks are read with >=: a leftover 253 would count as marked against a mark of 1.
  for (const Case t : {Case{0, 1, false}, Case{252, 253, false}, Case{253, 1, true}, Case{254, 1, true}}) {
    SCOPED_TRACE(t.counter);
    Lattice l(1, 0.0);
    kernel::MeshStore& m = l.k().mesh;
    ASSERT_EQ(KernelMesh::RequestFaceByteMarks(l.k()), 0);
    // A non-zero filler tells a cleared array from an untouched one. The loop starts at 0, so the
    // unused slot 0 is checked too.
    for (int i = 0; i <= m.triangleCount; ++i) TriangleByteMark(m, i) = 7;
    // Set before the context is built, because construction already takes a pair from this
    // counter.
    m.triangleByteMark = static_cast<std::uint8_t>(t.counter);
    ScopedContext s(l.k());
    EXPECT_EQ(s.c.mark, t.m);
    EXPECT_EQ(s.c.markNext, t.m + 1);
    // The counter stops at the second value of the pair, so the next pair starts above both.
    EXPECT_EQ(m.triangleByteMark, t.m + 1);
    for (int i = 0; i <= m.triangleCount; ++i) EXPECT_EQ(TriangleByteMark(m, i), t.zeroed ? 0 : 7) << i;
  }
}

TEST(SoContext, EachSetDefaultsTakesAPairAndNoArrayGivesZeroAndOne) {
  Lattice l(1, 0.0);
  {
    ScopedContext s(l.k());
    EXPECT_EQ(s.c.mark, 0);
    EXPECT_EQ(s.c.markNext, 1);
  }
  ASSERT_EQ(KernelMesh::RequestFaceByteMarks(l.k()), 0);
  const int counter = l.k().mesh.triangleByteMark;
  ScopedContext s(l.k());
  EXPECT_EQ(s.c.mark, counter + 1);
  kernel::so_set_defaults(s.c);
  // Construction took counter + 1 and + 2, so the reset takes + 3 and + 4. Bytes written with the
  // earlier pair now lie below the mark and read as unmarked.
  EXPECT_EQ(s.c.mark, counter + 3);
  EXPECT_EQ(s.c.markNext, counter + 4);
}

TEST(SoContext, MarkTopoFaceMarksExactlyTheTrianglesOfThatFace) {
  Lattice l(1, 0.0);
  Kernel& k = l.k();
  kernel::MeshStore& m = k.mesh;
  ASSERT_EQ(KernelMesh::RequestFaceByteMarks(k), 0);
  const int n = m.triangleCount;
  // The face numbering below relies on this count: eight triangles with a face entry and four
  // without.
  ASSERT_EQ(n, 12);
  // Faces 1, 2, 3 on the first eight triangles; the last four lie beyond the face array.
  for (int t = 1; t <= 8; ++t) KernelMesh::SetTriangleTopoFace(k, t, 1 + t % 3);
  // A deleted triangle of face 2 stays out.
  TriangleFlags(m, 4) |= kernel::kTriangleDeleted;
  // Face 2 falls on triangles 1, 4 and 7, of which 4 is deleted, leaving 1 and 7. Face 0 must find
  // 9 to 12: a triangle without an entry counts as face 0.
  for (const int face : {2, 0}) {
    SCOPED_TRACE(face);
    // A new context for each face takes a higher pair, so the marks of the first round do not show
    // in the second.
    ScopedContext s(k);
    kernel::so_mark_topo_face(s.c, face);
    for (int t = 1; t <= n; ++t) {
      const bool wanted = t != 4 && (t <= 8 ? 1 + t % 3 : 0) == face;
      EXPECT_EQ(TriangleByteMark(m, t) >= s.c.mark, wanted) << t;
    }
  }
}

// ---- construction

TEST(SoContext, EveryFailingAllocationOfInitThrowsAndLeaksNothing) {
  Lattice l(1, 0.0);
  int failures = 0;
  // Each round makes a later allocation fail, until init gets through without meeting the failure.
  // The lattice is built once outside the loop, so only init's allocations are counted and one
  // kernel has to survive all the failed attempts.
  for (int n = 1; n < 5000; ++n) {
    bool threw = false;
    {
      kernel::ScopedAllocFailure fail(n);
      so_context c;
      try {
        kernel::so_context_init(c, l.k());
      } catch (const std::bad_alloc&) {
        threw = true;
      }
      // After a throw init has already released what it had taken, so only a completed context is
      // freed here.
      if (!threw) kernel::so_context_free(c);
      // Freed once more: a freed context is left alone.
      kernel::so_context_free(c);
      EXPECT_EQ(c.remesher, nullptr);
    }
    if (!threw) break;
    ++failures;
  }
  // Guards against an empty run: had no allocation been intercepted, the loop would end in its
  // first round with nothing tested.
  EXPECT_GT(failures, 20);
}

// ---- the operator reset

TEST(SoContext, ResetOperatorHandsOverExactlyTheOperatorSettings) {
  Lattice l(1, 0.0);
  ScopedContext s(l.k());
  so_context& c = s.c;
  // The four numeric settings all differ, so a value copied into the wrong remesher field shows
  // up.
  c.shellTolerance = 0.3;
  c.minTriangleArea = 0.01;
  c.minTriangleShape = 0.02;
  c.flatAngle = 7.0;
  c.strict = 1;
  kernel::so_set_switch1(c, 1);
  kernel::so_set_switch2(c, 1);
  kernel::so_set_switch3(c, 1);
  kernel::so_set_switch4(c, 1);
  kernel::so_set_switch5(c, 1);
  kernel::so_set_gradation_log(c, 0.5);
  c.mark = 9;
  LocalRemesher& r = *c.remesher;
  // A pass's overwrite of the previous call.
  r.minSurfaceQualityRatio = 1.01;
  r.topoFace = 3;
  r.surfaceMode = 1;
  r.checkMetricLength = 1;
  r.recordFlippedTriangles = 1;
  r.minSquaredLength = 0.4;
  // The second call shows that the reset does not depend on a fresh remesher; the assignment at
  // the end of the loop body gives it something to clear again.
  for (int call = 0; call < 2; ++call) {
    SCOPED_TRACE(call);
    kernel::so_reset_operator(c);
    EXPECT_EQ(r.minVolume, 0.3);
    EXPECT_EQ(r.minTriangleArea, 0.01);
    EXPECT_EQ(r.minSurfaceQuality, 0.02);
    EXPECT_EQ(r.ridgeAngle, 7.0);
    EXPECT_EQ(r.noRepair, 1);
    EXPECT_EQ(r.implicitEdgesOnly, 1);
    EXPECT_EQ(r.respectTopoEdges, 1);
    EXPECT_EQ(r.foldLocksEdges, 1);
    EXPECT_EQ(r.triangleLabel, 9);
    // Nothing else: switch 1, switch 5 and the gradation logarithm have no copy, and the
    // pass settings are back to the reset's values.
    EXPECT_EQ(r.minSurfaceQualityRatio, 0.0);
    EXPECT_EQ(r.topoFace + r.surfaceMode + r.checkMetricLength + r.recordFlippedTriangles, 0);
    EXPECT_EQ(r.minSquaredLength + r.maxSquaredLength + r.ballQualityFloor + r.ballQualityFactor, 0.0);
    EXPECT_EQ(r.keepSurfaceComplexes + r.complexSidesOnly + r.keepLayerVertices + r.singleMoveAttempt +
                  r.protectEdge + r.tagFilter + r.edgeLabel + r.tetraLabel + r.recordFailedTetras,
              0);
    // Unlike the flags just summed, this one is on after a reset.
    EXPECT_EQ(r.surfaceCollapse, 1);
    r.minSquaredLength = 0.4;
  }
}

// The region border at the centre a of a flat surface, collapsed onto its neighbour b:
// with a triangle of (a, b) and a triangle of a's fan that shares no edge with it in the
// region, (a, b) lies on the border and a carries four border edges, so the collapse is
// refused; with the whole surface in the region nothing locks it and it is applied.
TEST(SoContext, ResetOperatorLocksTheRegionBorder) {
  for (const bool whole : {false, true}) {
    SCOPED_TRACE(whole ? "the whole surface in the region" : "two separate triangles in the region");
    kernel::remeshtest::PlaneLattice f;
    Kernel& k = f.k;
    const kernel::MeshStore& m = k.mesh;
    ASSERT_EQ(KernelMesh::RequestFaceByteMarks(k), 0);
    // Built after the byte marks exist; without the array the context would get the pair 0 and 1
    // and have no bytes to mark.
    ScopedContext s(k);
    so_context& c = s.c;
    const int a = f.Id(2, 2, f.plane), b = f.Id(3, 2, f.plane);
    const int edge = f.Edge(a, b);
    // With two triangles on the edge, marking just one of them puts the edge on the region's
    // border.
    ASSERT_EQ(KernelMesh::CountEdgeTriangles(k, edge), 2);
    const int first = KernelMesh::GetEdgeTriangle(k, edge, 1);
    if (whole) {
      MarkAll(c);
    } else {
      kernel::so_mark_triangle(c, first);
      // A triangle at a that shares only a with the first one.
      int apart = 0;
      for (int t = 1; t <= m.triangleCount && apart == 0; ++t) {
        const int* tv = TriangleVertices(m, t);
        int shared = 0;
        bool holdsA = false;
        for (int i = 0; i < 3; ++i) {
          holdsA = holdsA || tv[i] == a;
          for (int j = 0; j < 3; ++j) shared += tv[i] == TriangleVertices(m, first)[j] ? 1 : 0;
        }
        // The first triangle holds a, so any triangle at a shares at least that vertex. A count of
        // 3 is the first triangle itself and 2 is a neighbour across an edge; 1 means they meet in
        // a alone.
        if (holdsA && shared == 1) apart = t;
      }
      ASSERT_NE(apart, 0);
      // Each of the two marked triangles has two edges at a and they share none, which makes the
      // four border edges.
      kernel::so_mark_triangle(c, apart);
    }
    // The reset passes the context's mark to the remesher as its triangle label, so the lock is
    // queried after it.
    kernel::so_reset_operator(c);
    EXPECT_EQ(c.remesher->IsLockedEdge(edge), !whole);
    int done = 0;
    // A refused collapse is no error: the call still returns 0, and the refusal shows in the
    // outcome and in done staying 0.
    ASSERT_EQ(kernel::remeshtest::CollapsePair(*c.remesher, a, b, &done), 0);
    EXPECT_EQ(c.remesher->outcome, whole ? kernel::kRemeshApplied : kernel::kRemeshRefused);
    EXPECT_EQ(done, whole ? 1 : 0);
  }
}

}  // namespace
}  // namespace kyt::test::so
