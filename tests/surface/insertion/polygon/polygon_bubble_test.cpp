// The bubble of a polygon on Delaunay meshes of the recovery set-up: hand-built loops whose
// bubble is known, the failures of the collection and the limit of the greedy search, and
// loops round disks of sphere.off's surface checked by brute force.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <map>
#include <memory>
#include <random>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "foundation/kernel/single_kernel.hpp"
#include "foundation/mesh/mesh_access.hpp"
#include "foundation/storage/mesh_storage.hpp"
#include "support/mesh_validator.hpp"
#include "support/message_capture.hpp"
#include "support/operation_fixtures.hpp"
#include "support/recovery_checker.hpp"
#include "support/recovery_fixtures.hpp"
#include "support/recovery_setup.hpp"
#include "polygon_fixture.hpp"
#include "surface/insertion/context/insertion_enr_context.hpp"
#include "surface/insertion/driver/surface_recovery.hpp"
#include "surface/insertion/polygon/polygon2.hpp"

namespace kyt::surface {
namespace {

using kernel::Kernel;
using test::RecoveryInput;
using test::RecoveryRun;

void Require(bool claim, const std::string& what) {
  if (!claim) throw std::logic_error("polygon fixture: " + what);
}

std::vector<int> Sorted(std::vector<int> v) {
  std::sort(v.begin(), v.end());
  return v;
}

std::vector<int> BubbleOf(const Polygon2& p) {
  std::vector<int> out;
  for (int e = 1; e <= p.bubble->count; ++e) out.push_back(p.bubble->keys[e]);
  return out;
}

bool HasPair(const kernel::KeyTable2* t, int a, int b) {
  const int key[2] = {a, b};
  return kernel::KeyTable2::Find(t, key) != 0;
}

bool Mentions(const RecoveryRun& run, const std::string& text) {
  for (const std::string& d : run.messages.Descriptions()) {
    if (d.find(text) != std::string::npos) return true;
  }
  return false;
}

// "debug" on, its files under a scratch directory, and the level-2 lines passed.
struct DebugOn {
  test::ScratchDirectory dir{"polygon_bubble"};
  explicit DebugOn(Kernel& k) {
    k.params.debug.Set(true);
    k.params.debugPrefix.Set(dir.Prefix("run"));
    k.params.verbose.Set(2);
  }
};

IdList ListOf(const std::vector<int>& ids) {
  IdList l(4);
  for (const int v : ids) IdList::AppendChecked(l, v);
  return l;
}

// The square 1 2 3 4 of side 4 in z = 0 and the edge (u, w) through its centre, short
// enough that the four tetrahedra (u, w, i, i + 1) are Delaunay: the square's diagonals
// are no mesh edges and (u, w) is the only edge through it. `cloud` more vertices at
// least 8 from the square's centre and 0.5 off its plane (fixed seed), and `far` (when
// set) one more vertex in the square's plane.
struct PiercedSquare {
  std::unique_ptr<RecoveryRun> run;
  int u = 0, w = 0, far = 0;
  std::vector<int> shell;  // the four tetrahedra around (u, w)
};

PiercedSquare BuildPiercedSquare(int cloud = 0, const std::array<double, 3>* far = nullptr) {
  RecoveryInput in;
  in.name = "pierced square";
  in.resolution = 1e-4;
  for (const auto& p : {std::array<double, 2>{0, 0}, {4, 0}, {4, 4}, {0, 4}}) in.AddVertex(p[0], p[1], 0);
  PiercedSquare out;
  out.u = in.AddVertex(2, 2, 1.6, kernel::kKindVolume);
  out.w = in.AddVertex(2, 2, -1.6, kernel::kKindVolume);
  in.AddTriangle(1, 2, 3);
  in.AddTriangle(1, 3, 4);
  if (far != nullptr) out.far = in.AddVertex((*far)[0], (*far)[1], (*far)[2], kernel::kKindVolume);
  std::mt19937 rng(2718);
  std::uniform_real_distribution<double> x(-28, 12), y(-8, 32), z(-30, 30);
  while (cloud > 0) {
    const double p[3] = {x(rng), y(rng), z(rng)};
    if (std::hypot(p[0] - 2, p[1] - 2, p[2]) < 8 || std::fabs(p[2]) < 0.5) continue;
    in.AddVertex(p[0], p[1], p[2], kernel::kKindVolume);
    --cloud;
  }
  out.run = test::SetUpRecovery(in);
  const Kernel& k = out.run->kernel();
  Require(out.run->refused.empty(), "every vertex must be inserted");
  out.shell = test::TetrahedraAroundEdge(k, out.u, out.w);
  std::set<int> ring;
  for (const int t : out.shell) {
    for (int j = 0; j < 4; ++j) ring.insert(kernel::TetraVertices(k.mesh, t)[j]);
  }
  Require(out.shell.size() == 4 && ring == std::set<int>{1, 2, 3, 4, out.u, out.w},
          "the shell of (u, w) must be the four tetrahedra over the square's sides");
  Require(!test::IsMeshEdge(k, 1, 3) && !test::IsMeshEdge(k, 2, 4), "the diagonals must be missing");
  Require(test::MeshEdgesCrossingTriangle(k, 1, 2, 3).size() + test::MeshEdgesCrossingTriangle(k, 1, 3, 4).size() <= 2,
          "only (u, w) may pass through the square");
  return out;
}

// A wrap object on the first shell swapper of a resilient context, with fresh stamps.
struct Wrap {
  InsertionENR::Context context;
  Polygon2 polygon;
  explicit Wrap(Kernel& k) : context(k), polygon(k, context.shell1) {
    if (k.mesh.tetraByteStamps == nullptr && kernel::KernelMesh::RequestTetraByteStamps(k) != 0) {
      throw std::bad_alloc();
    }
  }
  bool Collect(const std::vector<int>& loop, int a = 0, int b = 0, int c = 0) {
    if (!polygon.InitFromLoop(ListOf(loop), a, b, c)) return false;
    return polygon.CollectBubble();
  }
};

TEST(Polygon2Bubble, ASquarePiercedByOneEdgeCollectsTheShellOfThatEdge) {
  PiercedSquare square = BuildPiercedSquare();
  Kernel& k = square.run->kernel();
  Wrap wrap(k);
  Polygon2& p = wrap.polygon;
  ASSERT_TRUE(wrap.Collect({1, 2, 3, 4}, 1, 2, 3));
  EXPECT_EQ(Sorted(BubbleOf(p)), Sorted(square.shell));
  EXPECT_EQ(p.borderEdges->count, 4);
  for (int i = 1; i <= 4; ++i) EXPECT_TRUE(HasPair(p.borderEdges, i, i % 4 + 1)) << i;
  ASSERT_GE(p.crossingEdges->count, 1);
  EXPECT_TRUE(HasPair(p.crossingEdges, square.u, square.w));
  // Each collected tetrahedron holds a side of the square: stamp 2 of this collection.
  for (const int t : square.shell) EXPECT_EQ(kernel::TetraByteStamp(k.mesh, t), p.stamp2) << t;
  EXPECT_FALSE(Mentions(*square.run, "Greedy"));

  // A second collection takes new stamps and finds the same bubble again.
  const int before = p.stamp2;
  ASSERT_TRUE(wrap.Collect({4, 3, 2, 1}));
  EXPECT_GT(p.stamp1, before);
  EXPECT_EQ(Sorted(BubbleOf(p)), Sorted(square.shell));
  EXPECT_MESH_VALID(k);
}

// The loop (1, 2, u) is a face of the tetrahedron (u, w, 1, 2): the shell of (1, 2) holds
// its other two sides, and the bubble is the two tetrahedra on the face.
TEST(Polygon2Bubble, ALoopOnOneShellIsCompleteAfterTheShellWalk) {
  PiercedSquare square = BuildPiercedSquare();
  Kernel& k = square.run->kernel();
  const DebugOn debug(k);
  Wrap wrap(k);
  ASSERT_TRUE(wrap.Collect({1, 2, square.u}));
  const std::vector<int> bubble = BubbleOf(wrap.polygon);
  ASSERT_EQ(bubble.size(), 2u);
  for (const int t : bubble) {
    const int* tv = kernel::TetraVertices(k.mesh, t);
    for (const int v : {1, 2, square.u}) EXPECT_NE(std::find(tv, tv + 4, v), tv + 4) << t;
    EXPECT_EQ(kernel::TetraByteStamp(k.mesh, t), wrap.polygon.stamp2);
  }
  EXPECT_EQ(wrap.polygon.borderEdges->count, 3);
  EXPECT_FALSE(Mentions(*square.run, "Greedy"));
  EXPECT_FALSE(Mentions(*square.run, "has not be fully wrapped"));
}

TEST(Polygon2Bubble, ALoopThatEnclosesNothingOrIsNoChainOfEdgesCollectsNothing) {
  PiercedSquare square = BuildPiercedSquare();
  Kernel& k = square.run->kernel();
  const DebugOn debug(k);
  Wrap wrap(k);
  // (1, 2) and back: no edge crosses it and no shell holds a second border edge.
  EXPECT_FALSE(wrap.Collect({1, 2}));
  EXPECT_EQ(wrap.polygon.bubble->count, 0);
  EXPECT_EQ(wrap.polygon.crossingEdges->count, 0);
  EXPECT_EQ(wrap.polygon.borderEdges->count, 1);
  // (1, 3) is no mesh edge: its shell cannot be built.
  EXPECT_FALSE(wrap.Collect({1, 3, square.u}));
  EXPECT_EQ(wrap.polygon.bubble->count, 0);
  EXPECT_FALSE(Mentions(*square.run, "Greedy"));
}

// The quadrilateral (1, 2, 3, far) with `far` out in the square's plane among a cloud of
// vertices: its sides (3, far) and (far, 1) are no mesh edges, so no collection finds
// them and the greedy search must stop at its limit of 50 per missing edge.
TEST(Polygon2Bubble, TheGreedySearchStopsOnceItsLimitIsPassed) {
  const std::array<double, 3> far = {-20, 24, 0};
  PiercedSquare square = BuildPiercedSquare(400, &far);
  Kernel& k = square.run->kernel();
  ASSERT_FALSE(test::IsMeshEdge(k, 3, square.far));
  ASSERT_FALSE(test::IsMeshEdge(k, square.far, 1));
  const DebugOn debug(k);
  Wrap wrap(k);
  Polygon2& p = wrap.polygon;
  ASSERT_TRUE(p.InitFromLoop(ListOf({1, 2, 3, square.far}), 1, 2, 3));
  p.FitPlane();
  ASSERT_FALSE(p.CollectBubbleByShells());
  ASSERT_GT(p.bubble->count, 0);
  EXPECT_TRUE(Mentions(*square.run, "Triangle : 1 - 2 - 3 has not be fully wrapped. Greedy algorithm is needed"));
  const int initial = p.bubble->count;
  const int limit = (4 - p.borderEdges->count) * Polygon2::kGreedyPerMissingEdge;
  EXPECT_FALSE(p.GreedySearch());
  const int added = p.bubble->count - initial;
  EXPECT_GT(added, limit);
  EXPECT_LE(added, limit + 4);  // the neighbours of the tetrahedron walked last
  EXPECT_LT(p.bubble->count, test::LiveTetraCount(k));
  EXPECT_TRUE(Mentions(*square.run, "Greedy Search couldn't find the remaining tetra..."));
  EXPECT_TRUE(Mentions(*square.run, "count = " + std::to_string(added) + " initial = " + std::to_string(initial) +
                                        " NbTetraMax = " + std::to_string(limit) +
                                        " final = " + std::to_string(p.bubble->count)));
  // The whole collection ends the same way.
  ASSERT_TRUE(p.InitFromLoop(ListOf({1, 2, 3, square.far}), 1, 2, 3));
  EXPECT_FALSE(p.CollectBubble());
}

// ---------------------------------------------------------------- sphere.off

// Whether the line through a and b, projected along `axis`, passes over the projected
// polygon: not all of its vertices lie strictly on one side.
bool ProjectedLineMeetsPolygon(const double* a, const double* b, const std::vector<const double*>& polygon,
                               int axis) {
  const int u = axis == 0 ? 1 : 0, v = axis == 2 ? 1 : 2;
  int above = 0, below = 0;
  for (const double* p : polygon) {
    const long double d = static_cast<long double>(b[u] - a[u]) * (p[v] - a[v]) -
                          static_cast<long double>(b[v] - a[v]) * (p[u] - a[u]);
    above += d > 0;
    below += d < 0;
  }
  return above == 0 || below == 0 ? above + below < static_cast<int>(polygon.size()) : true;
}

// The signed distance of x to the fitted mean plane.
double PlaneDistance(const Polygon2& p, const double* x) {
  double d = 0;
  for (int i = 0; i < 3; ++i) d += (x[i] - p.centre[i]) * p.normal[i];
  return d;
}

TEST(Polygon2Bubble, LoopsRoundDisksOfTheSphereSurfaceGiveSoundBubbles) {
  const std::unique_ptr<RecoveryRun> run = test::SetUpRecovery(test::ReadCgalInput("sphere.off", 1e-6));
  Kernel& k = run->kernel();
  if (!test::FindMissingEntities(k).triangles.empty()) {
    Insertion::Context recovery(k);
    bool recovered = false;
    ASSERT_EQ(Insertion::RecoverSurface(k, recovery, &recovered), 0);
  }
  ASSERT_EQ(test::FindMissingEntities(k).Count(), 0);
  Wrap wrap(k);
  Polygon2& p = wrap.polygon;
  int complete = 0, loops = 0, crossings = 0;
  for (int size = 2; size <= 20; ++size) {
    for (const unsigned seed : {11u, 12u, 13u}) {
      std::mt19937 rng(seed * 100 + static_cast<unsigned>(size));
      const std::vector<int> loop = test_polygon::GrowDisk(k, size, rng).loop;
      if (loop.empty()) continue;
      ++loops;
      SCOPED_TRACE(testing::Message() << "disk of " << size << ", seed " << seed);
      if (!wrap.Collect(loop)) continue;
      ++complete;
      EXPECT_EQ(p.borderEdges->count, static_cast<int>(loop.size()));
      for (std::size_t i = 0; i < loop.size(); ++i) {
        EXPECT_TRUE(HasPair(p.borderEdges, loop[i], loop[(i + 1) % loop.size()])) << i;
      }
      const std::vector<int> bubble = BubbleOf(p);
      EXPECT_EQ(std::set<int>(bubble.begin(), bubble.end()).size(), bubble.size());
      for (const int t : bubble) EXPECT_TRUE(kernel::IsLiveTetra(k.mesh, t)) << t;
      std::vector<const double*> polygon;
      for (const int v : loop) polygon.push_back(kernel::VertexPoint(k.mesh, v));
      for (int e = 1; e <= p.crossingEdges->count; ++e) {
        const int a = p.crossingEdges->keys[2 * e], b = p.crossingEdges->keys[2 * e + 1];
        if (p.OnLoop(a) && p.OnLoop(b)) continue;
        EXPECT_TRUE(test::IsMeshEdge(k, a, b));
        EXPECT_FALSE(p.OnLoop(a) || p.OnLoop(b)) << a << " " << b;
        // A crossing edge reaches the slab of the loop's plane and its line passes over the
        // loop seen along the dominant axis. (Its segment need not reach the mean plane: an
        // end inside the slab is enough, as the loop is not planar.)
        const double* pa = kernel::VertexPoint(k.mesh, a);
        const double* pb = kernel::VertexPoint(k.mesh, b);
        const double t = p.planeTolerance + PolygonGeometry::kCrossingMargin;
        const double da = PlaneDistance(p, pa), db = PlaneDistance(p, pb);
        EXPECT_FALSE((da > t && db > t) || (da < -t && db < -t)) << a << " " << b;
        EXPECT_TRUE(ProjectedLineMeetsPolygon(pa, pb, polygon, p.dominantAxis)) << a << " " << b;
        ++crossings;
      }
    }
  }
  EXPECT_GT(loops, 40);
  EXPECT_GT(complete, loops / 2);
  EXPECT_GT(crossings, 0);
  EXPECT_MESH_VALID(k);
}

}  // namespace
}  // namespace kyt::surface
