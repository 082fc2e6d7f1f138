// The graded sizes around the front, the far size, the optimisation of the mesh and the
// renumbering of the new front vertices by its compressions, on the closed crack's slab.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <set>
#include <vector>

#include "foundation/connectivity/edge_face_hashes.hpp"
#include "foundation/connectivity/owner_lists.hpp"
#include "foundation/containers/int_list.hpp"
#include "foundation/mesh/mesh_access.hpp"
#include "foundation/mesh/mesh_constants.hpp"
#include "foundation/storage/mesh_storage.hpp"
#include "kernel/operations/remeshing/local_remesher.hpp"
#include "support/mesh_validator.hpp"
#include "volume/morphing/front/front_probe.hpp"
#include "volume/morphing/front/front_test_support.hpp"
#include "volume/morphing/morph_mesh.hpp"
#include "volume/morphing/relaxation/relax_support.hpp"

namespace kyt::test {
namespace {

using kernel::IntList;
using volume::CrackFrontContext;
namespace KernelMesh = kernel::KernelMesh;
namespace MorphMesh = volume::MorphMesh;

// The closed crack with a morphing constraint on every front vertex (`count` of them, all
// when negative): the seeds of the grading.
struct SizeSetup : FrontSetup {
  // Seeds are taken from the start of the front's lattice order, each with its own current
  // position and a number counted from 1. With count = 1 only the first front vertex gets one,
  // which is the setup for the refusal test.
  explicit SizeSetup(int count = -1) : FrontSetup(ClosedCrackSpec()) {
    const std::vector<int>& f = slab.fronts[0];
    const std::size_t n = count < 0 ? f.size() : static_cast<std::size_t>(count);
    for (std::size_t i = 0; i < n; ++i) AddMorphRequest(k(), f[i], static_cast<int>(i) + 1, Position(k(), f[i]));
  }
  // A brute-force minimum over the whole front, used as the reference for the distances the
  // context computes. It ignores the constructor's count, so it matches the context only when
  // every front vertex is a seed.
  double SeedDistance(int v) {
    double best = 1e300;
    for (const int s : slab.fronts[0]) best = std::min(best, Distance(kernel::VertexPoint(k().mesh, v), Position(k(), s)));
    return best;
  }
  // The body is the box [1, 7] x [1, 7] x [1, 3] with its faces included, so a vertex exactly on a
  // face counts as inside.
  bool InBody(int v) {
    const double* x = kernel::VertexPoint(k().mesh, v);
    return x[0] >= 1 && x[0] <= 7 && x[1] >= 1 && x[1] <= 7 && x[2] >= 1 && x[2] <= 3;
  }
};

// Owns the four lists and the distance array that g refers to. g.distances points into the vector,
// so g is usable only while this object lives and the vector is not resized.
struct RegionLists {
  explicit RegionLists(const kernel::Kernel& k) {
    g.seeds = IntList::Create(k.mesh.vertexCount + 1);
    g.inner = IntList::Create(k.mesh.vertexCount + 1);
    g.outer = IntList::Create(k.mesh.vertexCount + 1);
    g.tetras = IntList::Create(k.mesh.tetraCount + 1);
    // Indexed directly by vertex id. Ids start at 1, so slot 0 stays unused and the last id needs
    // the extra element.
    distances.assign(static_cast<std::size_t>(k.mesh.vertexCount) + 1, 0.0);
    g.distances = distances.data();
  }
  ~RegionLists() {
    IntList::Free(g.seeds);
    IntList::Free(g.inner);
    IntList::Free(g.outer);
    IntList::Free(g.tetras);
  }
  // List positions run from 1 to count. The set makes the checks independent of the order in which
  // the region was grown.
  static std::set<int> Items(const IntList* l) {
    std::set<int> out;
    for (int i = 1; i <= l->count; ++i) out.insert(IntList::At(l, i));
    return out;
  }
  CrackFrontContext::GradedRegion g;
  std::vector<double> distances;
};

TEST(CrackFrontSizes, TheRegionGradesVerticesByTheirDistanceToTheSeeds) {
  SizeSetup s;
  // Set by hand because GrowGradedRegion is called directly here; in the tests below
  // GradeSizesAroundFront derives both radii itself.
  s.context.innerRadius = 1.0;
  s.context.outerRadius = 2.0;
  RegionLists lists(s.k());
  ASSERT_EQ(s.context.GrowGradedRegion(lists.g), 0);
  const std::set<int> inner = RegionLists::Items(lists.g.inner), outer = RegionLists::Items(lists.g.outer);
  for (const int v : inner) EXPECT_LT(s.SeedDistance(v), 1.0);
  for (const int v : outer) {
    EXPECT_GE(s.SeedDistance(v), 1.0);
    EXPECT_LT(s.SeedDistance(v), 2.0);
    // The region keeps squared distances, hence the product: a vertex sqrt 2 away from its nearest
    // seed is stored as 2.
    EXPECT_NEAR(lists.g.distances[v], s.SeedDistance(v) * s.SeedDistance(v), 1e-12);
  }
  for (const int v : s.slab.fronts[0]) EXPECT_TRUE(inner.count(v)) << v;
  // Exactly at the inner radius: outer; exactly at the outer radius: neither.
  EXPECT_TRUE(outer.count(s.slab.CrackVertex(4, 6)));
  // (4, 6) is 1 away from the front vertex (4, 5) and (4, 7) is 2 away. Both intervals are
  // therefore closed below and open above: [0, 1) is inner, [1, 2) is outer.
  EXPECT_FALSE(inner.count(s.slab.CrackVertex(4, 7)) || outer.count(s.slab.CrackVertex(4, 7)));
  EXPECT_MESH_VALID(s.k());
  // One seed is not a front.
  SizeSetup one(1);
  RegionLists few(one.k());
  EXPECT_EQ(one.context.GrowGradedRegion(few.g), -1);
}

TEST(CrackFrontSizes, GradedSizesRunFromTheFrontSizeToTheFarSize) {
  SizeSetup s;
  s.context.frontSize = 0.5;
  s.context.fineLayers = 2;
  s.context.farSize = 1.5;
  std::vector<int> triangles;
  ASSERT_EQ(s.context.GradeSizesAroundFront(triangles), 0);
  // The inner radius is the number of fine layers times the front size, 2 * 0.5 = 1. The outer
  // radius on the next line is 3.5 * 2 + 1 = 8.
  EXPECT_DOUBLE_EQ(s.context.innerRadius, 1.0);
  EXPECT_DOUBLE_EQ(s.context.outerRadius, 3.5 * (1.5 + 0.5) + 2 * 0.5);
  for (int v = 1; v <= s.k().mesh.vertexCount; ++v) {
    if (!s.InBody(v)) continue;
    const double d = s.SeedDistance(v);
    // Constant up to the inner radius, then linear: 0.5 at d = 1, 1.0 at d = 4.5, 1.5 at d = 8. No
    // upper clamp is needed, as no point of the body is farther than sqrt 26, about 5.1, from the
    // front vertex (4, 5, 2).
    const double expected = d < 1.0 ? 0.5 : (d - 1.0) / (8.0 - 1.0) * (1.5 - 0.5) + 0.5;
    EXPECT_NEAR(MorphMesh::VertexSize(s.k(), v), expected, 1e-12) << v;
  }
  int live = 0;
  // Deleted triangles can still occupy ids up to triangleCount, so the live ones are counted one
  // by one.
  for (int t = 1; t <= s.k().mesh.triangleCount; ++t) live += kernel::IsLiveTriangle(s.k().mesh, t) ? 1 : 0;
  EXPECT_EQ(static_cast<int>(triangles.size()), live);
  EXPECT_MESH_VALID(s.k());
}

TEST(CrackFrontSizes, TheFarSizeIsMeasuredOutsideTheRegion) {
  {
    SCOPED_TRACE("default layers, a small front size");
    SizeSetup s;
    // Neither fineLayers nor farSize is set: the first keeps its default of 5 and the second has
    // to be measured from the mesh.
    s.context.frontSize = 0.1;
    std::vector<int> triangles;
    ASSERT_EQ(s.context.GradeSizesAroundFront(triangles), 0);
    // The lattice's edges outside the region: h, h sqrt 2 or h sqrt 3 long.
    EXPECT_GE(s.context.farSize, 1.0 - 1e-12);
    EXPECT_LE(s.context.farSize, std::sqrt(3.0) + 1e-12);
    // With five layers of 0.1, a far size of 1 gives 1.1 * 3.5 + 0.5 = 4.35. The measured value is
    // used because it depends on which edges lie outside.
    EXPECT_DOUBLE_EQ(s.context.outerRadius, (s.context.farSize + 0.1) * 7 * 0.5 + 5 * 0.1);
  }
  {
    SCOPED_TRACE("a region over the whole body");
    SizeSetup s;
    // Five layers of size 10 reach 50, far beyond the body. No edge is left outside to measure,
    // and the far size falls back to the front size.
    s.context.frontSize = 10.0;
    std::vector<int> triangles;
    ASSERT_EQ(s.context.GradeSizesAroundFront(triangles), 0);
    EXPECT_DOUBLE_EQ(s.context.farSize, 10.0);
  }
}

TEST(CrackFrontSizes, OptimizationPassesFollowTheSettings) {
  struct Case {
    const char* name;
    bool density;
    bool taggedInnerEdge;
  };
  const Case cases[] = {{"defaults", false, false}, {"density", true, false}, {"tagged inner edge", false, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SizeSetup s;
    kernel::Kernel& k = s.k();
    s.context.densityAdjust = c.density ? 1 : 0;
    if (c.taggedInnerEdge) {
      const int e = KernelMesh::FindEdgeByIds(k, s.slab.CrackVertex(3, 3), s.slab.CrackVertex(4, 3));
      ASSERT_NE(e, 0);
      // The crack edge (3, 3)-(4, 3) gets the front's topological edge and loses its implicit
      // flag, with the other flag bits kept. This is the only difference from the default case, so
      // switchesSet must follow from it.
      KernelMesh::SetEdgeTopoEdge(k, e, s.slab.frontTopoEdge);
      kernel::EdgeFlags(k.mesh, e) &= static_cast<std::uint8_t>(~kernel::kEdgeImplicit);
    }
    volume::FrontOptimizationProbe probe;
    volume::SetFrontOptimizationProbe(&probe);
    std::vector<int> triangles;
    for (int t = 1; t <= k.mesh.triangleCount; ++t) triangles.push_back(t);
    // The result is stored and the probe unregistered before anything is checked. An assertion
    // that returned early would otherwise leave a registered pointer to a local that no longer
    // exists.
    const int code = s.context.OptimizeMesh(triangles);
    volume::SetFrontOptimizationProbe(nullptr);
    EXPECT_EQ(code, 0);
    EXPECT_EQ(probe.densityAdjusted, c.density);
    EXPECT_EQ(probe.switchesSet, c.taggedInnerEdge);
    EXPECT_TRUE(probe.qualityEnhanced);
    EXPECT_FALSE(KernelMesh::HasVertexEdgeLists(k));
    EXPECT_MESH_VALID(k);
  }
  SizeSetup s;
  volume::FrontOptimizationProbe probe;
  // The forced failure must return -5 before the quality pass runs, and the connectivity lists
  // must be gone on this path too. An empty triangle list is enough for that.
  probe.failContextInit = true;
  volume::SetFrontOptimizationProbe(&probe);
  const int code = s.context.OptimizeMesh({});
  volume::SetFrontOptimizationProbe(nullptr);
  EXPECT_EQ(code, -5);
  EXPECT_FALSE(probe.qualityEnhanced);
  EXPECT_FALSE(KernelMesh::HasVertexEdgeLists(s.k()));
  EXPECT_FALSE(KernelMesh::HasEdgeTriangleLists(s.k()));
}

// The region's tetrahedra by their corner positions.
std::set<std::array<double, 12>> RegionByPositions(CrackFrontContext& c) {
  kernel::Kernel& k = *c.kernel;
  IntList* out = IntList::Create(k.mesh.tetraCount + 1);
  std::set<std::array<double, 12>> region;
  // ASSERT macros return void and cannot be used in a function that returns a set. ADD_FAILURE
  // records the error and lets the function go on to free the list.
  if (c.CollectShortEdgeRegion(out) != 0) ADD_FAILURE() << "region";
  for (int i = 1; i <= out->count; ++i) {
    const int* tv = kernel::TetraVertices(k.mesh, IntList::At(out, i));
    std::array<std::array<double, 3>, 4> corners;
    for (int j = 0; j < 4; ++j) corners[j] = Position(k, tv[j]);
    // Sorting the corners makes the key independent of vertex ids and corner order, both of which
    // a compression may change.
    std::sort(corners.begin(), corners.end());
    std::array<double, 12> key;
    // Flattens four corners of three coordinates: j = 7 is corner 2, coordinate 1. Exact
    // comparison of doubles works because renumbering does not alter coordinates.
    for (int j = 0; j < 12; ++j) key[j] = corners[j / 3][j % 3];
    region.insert(key);
  }
  IntList::Free(out);
  return region;
}

TEST(CrackFrontSizes, CompressionRenumbersTheNewFrontVertices) {
  SizeSetup s;
  kernel::Kernel& k = s.k();
  kernel::LocalRemesher r(k);
  // Three unconnected vertices, a new front vertex made after them, then the three
  // deleted.
  std::vector<int> loose;
  // These ids are taken before the new front vertex is made, so deleting them later leaves gaps
  // below it that the compression has to close.
  for (int i = 0; i < 3; ++i) {
    loose.push_back(KernelMesh::AppendVertex(k, kernel::kKindSurface));
    ASSERT_NE(loose.back(), 0);
  }
  const int a = s.slab.CrackVertex(6, 3), b = s.slab.CrackVertex(7, 3);
  const double p[3] = {6.5, 3.0, 2.0};
  int made = 0;
  ASSERT_EQ(volume::relax::InsertVertexOnEdge(k, r, a, b, p, 1e-12, 0.5, "", made), 0);
  ASSERT_NE(made, 0);
  for (const int v : loose) r.DeleteVertex(v);
  s.context.newFrontVertices = {static_cast<std::uint32_t>(s.Front(0)), static_cast<std::uint32_t>(made)};
  // Positions identify the two vertices across the compression, since their ids may not survive
  // it.
  const std::vector<P3> positions = {Position(k, s.Front(0)), Position(k, made)};
  s.context.innerRadius = 1.0;
  s.context.outerRadius = 2.0;
  s.context.farSize = 2.0;
  const auto before = RegionByPositions(s.context);
  ASSERT_EQ(s.context.CompressMesh(), 0);
  ASSERT_EQ(s.context.newFrontVertices.size(), 2u);
  // The first entry may keep its id, but the second must move down. Only a smaller id is required,
  // not a shift by exactly three.
  EXPECT_LT(static_cast<int>(s.context.newFrontVertices[1]), made);
  for (std::size_t i = 0; i < 2; ++i) {
    const int v = static_cast<int>(s.context.newFrontVertices[i]);
    ASSERT_TRUE(kernel::IsLiveVertex(k.mesh, v));
    EXPECT_LT(Distance(kernel::VertexPoint(k.mesh, v), positions[i]), 1e-15);
  }
  EXPECT_EQ(RegionByPositions(s.context), before);
  EXPECT_MESH_VALID(k);
}

// A volume vertex beside the closed crack's front moved to 0.3 h from the front vertex
// next to it: the one short edge of the region goes, onto the front vertex.
TEST(CrackFrontSizes, AShortEdgeNearTheFrontCollapsesOntoTheSurface) {
  SizeSetup s;
  kernel::Kernel& k = s.k();
  kernel::MeshStore& m = k.mesh;
  const int inside = s.slab.CrackVertex(4, 6), front = s.slab.CrackVertex(4, 5);
  ASSERT_FALSE(kernel::IsSurfaceVertex(m, inside));
  // Written straight into the mesh, y goes from 6 to 5.3 while the front vertex stays at y = 5.
  // MakeRemeshable then runs again before a remesher is created on the changed geometry.
  kernel::VertexPoint(m, inside)[1] = 5.3;
  MakeRemeshable(s.slab);
  EXPECT_MESH_VALID(k);
  // Equal front and far sizes make the wanted size 1 at any distance, so the radii do not affect
  // which edge is short.
  s.context.frontSize = 1.0;
  s.context.farSize = 1.0;
  s.context.innerRadius = 2.0;
  s.context.outerRadius = 4.0;
  // Sorted positions compare the surface without relying on ids. A vector keeps coincident
  // vertices as separate entries, which a set would merge.
  auto surfaceVertices = [&] {
    std::vector<P3> out;
    for (int v = 1; v <= m.vertexCount; ++v) {
      if (kernel::IsLiveVertex(m, v) && kernel::IsSurfaceVertex(m, v)) out.push_back(Position(k, v));
    }
    std::sort(out.begin(), out.end());
    return out;
  };
  const std::vector<P3> surface = surfaceVertices();
  const int vertices = s.LiveVertices();
  kernel::LocalRemesher r(k);
  ASSERT_EQ(s.context.CollapseShortEdges(r), 0);
  EXPECT_MESH_VALID(k);
  EXPECT_FALSE(kernel::IsLiveVertex(m, inside));
  EXPECT_EQ(s.LiveVertices(), vertices - 1);
  EXPECT_EQ(surfaceVertices(), surface);
  EXPECT_TRUE(kernel::IsLiveVertex(m, front));
  // The front is the same loop of free edges.
  const std::vector<int>& f = s.slab.fronts[0];
  for (std::size_t i = 0; i < f.size(); ++i) {
    // The modulo closes the loop by pairing the last front vertex with the first. A front edge is
    // free when exactly one crack triangle uses it.
    const int e = KernelMesh::FindEdgeByIds(k, f[i], f[(i + 1) % f.size()]);
    ASSERT_NE(e, 0) << i;
    EXPECT_EQ(KernelMesh::CountEdgeTriangles(k, e), 1) << i;
  }
  // A second call finds nothing short: nothing changes.
  ASSERT_EQ(s.context.CollapseShortEdges(r), 0);
  EXPECT_EQ(s.LiveVertices(), vertices - 1);
}

// Sizes three times the lattice's edge: every volume edge of the body is short. The
// collapses take the volume vertices away; the surface, the crack and its front stay as
// they are, though the balls the collapses build write over the kernel's vertex stamps.
TEST(CrackFrontSizes, EveryShortVolumeEdgeGoesAndTheSurfaceStays) {
  SizeSetup s;
  kernel::Kernel& k = s.k();
  kernel::MeshStore& m = k.mesh;
  s.context.frontSize = 3.0;
  s.context.farSize = 3.0;
  s.context.innerRadius = 2.0;
  s.context.outerRadius = 4.0;
  // Counts only vertices in the body and resets both outputs, so one call before and one after the
  // collapses can be compared directly.
  auto census = [&](std::vector<P3>& surface, int& volume) {
    surface.clear();
    volume = 0;
    for (int v = 1; v <= m.vertexCount; ++v) {
      if (!kernel::IsLiveVertex(m, v) || !s.InBody(v)) continue;
      if (kernel::IsSurfaceVertex(m, v)) {
        surface.push_back(Position(k, v));
      } else {
        ++volume;
      }
    }
    std::sort(surface.begin(), surface.end());
  };
  std::vector<P3> surfaceBefore, surfaceAfter;
  int volumeBefore = 0, volumeAfter = 0;
  census(surfaceBefore, volumeBefore);
  // Without a volume vertex at the start, such as (4, 6, 2), the final count of zero would prove
  // nothing.
  ASSERT_GT(volumeBefore, 0);
  kernel::LocalRemesher r(k);
  ASSERT_EQ(s.context.CollapseShortEdges(r), 0);
  EXPECT_MESH_VALID(k);
  census(surfaceAfter, volumeAfter);
  EXPECT_EQ(surfaceAfter, surfaceBefore);
  EXPECT_EQ(volumeAfter, 0);
  const std::vector<int>& f = s.slab.fronts[0];
  for (std::size_t i = 0; i < f.size(); ++i) {
    const int e = KernelMesh::FindEdgeByIds(k, f[i], f[(i + 1) % f.size()]);
    ASSERT_NE(e, 0) << i;
    EXPECT_EQ(KernelMesh::CountEdgeTriangles(k, e), 1) << i;
  }
}

}  // namespace
}  // namespace kyt::test
