// The local wrapping of a polygon: hand-built bubbles whose disk is known, the ends of a
// search that finds none (an absent loop edge included), the size limit, the admission
// rules of the fronts, and disks cut out of sphere.off's recovered surface.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <map>
#include <memory>
#include <numbers>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "foundation/containers/key_table.hpp"
#include "foundation/kernel/single_kernel.hpp"
#include "foundation/mesh/mesh_access.hpp"
#include "foundation/storage/mesh_storage.hpp"
#include "kernel/operations/shells/shell_swapper.hpp"
#include "support/mesh_fixtures.hpp"
#include "support/mesh_validator.hpp"
#include "support/message_capture.hpp"
#include "support/recovery_checker.hpp"
#include "support/recovery_setup.hpp"
#include "surface/insertion/context/insertion_enr_context.hpp"
#include "surface/insertion/driver/surface_recovery.hpp"
#include "surface/insertion/polygon/local_wrapping.hpp"
#include "polygon_fixture.hpp"

namespace kyt::surface {
namespace {

using kernel::Kernel;
using Face = std::array<int, 3>;

Face Sorted(Face f) {
  std::sort(f.begin(), f.end());
  return f;
}

std::set<Face> FacesOf(const kernel::KeyTable3* t) {
  std::set<Face> out;
  for (int e = 1; e <= t->count; ++e) out.insert(Sorted({t->keys[3 * e], t->keys[3 * e + 1], t->keys[3 * e + 2]}));
  return out;
}

IdList ListOf(const std::vector<int>& ids) {
  IdList l(4);
  for (const int v : ids) IdList::AppendChecked(l, v);
  return l;
}

std::vector<int> LoopValues(const IdList& loop) {
  std::vector<int> out;
  for (int s = loop.head; s != 0; s = loop.Next(s)) out.push_back(loop.Value(s));
  return out;
}

// A kernel of hand-placed vertices and tetrahedra (no adjacency: the wrap reads vertices
// and tetrahedron corners only), with a wrap object on it; "debug" on and level 2 passed.
struct HandBubble {
  std::unique_ptr<Kernel> k = test::NewKernel();
  kernel::ShellSwapper shell{*k, 11};
  test::MessageCapture messages;
  test::ScratchDirectory dir{"local_wrapping"};
  Polygon2 polygon{*k, shell};
  std::vector<int> tetrahedra;

  HandBubble() {
    k->params.debug.Set(true);
    k->params.debugDeep.Set(false);
    k->params.debugPrefix.Set(dir.Prefix("run"));
    k->params.verbose.Set(2);
    messages.Attach(*k);
  }
  int V(double x, double y, double z) { return test::AddVertex(*k, x, y, z); }
  void T(int a, int b, int c, int d) { tetrahedra.push_back(test::AddTetra(*k, a, b, c, d)); }
  // The loop, its plane and every tetrahedron made so far as the bubble.
  void Load(const std::vector<int>& loop) {
    ASSERT_TRUE(polygon.InitFromLoop(ListOf(loop), 7, 8, 9));
    polygon.FitPlane();
    for (const int t : tetrahedra) kernel::KeyTable1::Insert(polygon.bubble, &t);
  }
  int Lines(const std::string& prefix) const {
    int n = 0;
    for (const std::string& t : messages.Texts()) n += t.rfind(prefix, 0) == 0 ? 1 : 0;
    return n;
  }
  bool Said(const std::string& line) const {
    const std::vector<std::string> texts = messages.Texts();
    return std::find(texts.begin(), texts.end(), line) != texts.end();
  }
};

// The triangle (1 2 3) between two apexes: the loop is a face of both tetrahedra.
void TriangleBubble(HandBubble& b) {
  const int v1 = b.V(0, 0, 0), v2 = b.V(4, 0, 0), v3 = b.V(0, 4, 0);
  const int up = b.V(1, 1, 2), down = b.V(1, 1, -2);
  b.T(v1, v2, v3, up);
  b.T(v1, v2, v3, down);
}

// The kite (1 2 3 4) in z = 0 split by its short diagonal (1, 3), an apex 5 above and 6
// below each half.
void KiteBubble(HandBubble& b) {
  b.V(0, 0, 0), b.V(2, -3, 0), b.V(4, 0, 0), b.V(2, 3, 0), b.V(2, 0, 2), b.V(2, 0, -2);
  b.T(1, 2, 3, 5), b.T(1, 3, 4, 5), b.T(1, 2, 3, 6), b.T(1, 3, 4, 6);
}

// The square (1 2 3 4) in z = 0 fanned from its centre 5, apexes 6 above and 7 below.
void FanBubble(HandBubble& b) {
  b.V(0, 0, 0), b.V(4, 0, 0), b.V(4, 4, 0), b.V(0, 4, 0), b.V(2, 2, 0), b.V(2, 2, 3), b.V(2, 2, -3);
  for (int i = 1; i <= 4; ++i) {
    b.T(i, i % 4 + 1, 5, 6);
    b.T(i, i % 4 + 1, 5, 7);
  }
}

TEST(LocalWrapping, BubblesWithAKnownDiskGiveThatDisk) {
  struct Case {
    const char* name;
    void (*build)(HandBubble&);
    std::vector<int> loop;
    std::set<Face> disk;
    const char* check;
  };
  const std::vector<Case> cases = {
      {"triangle", TriangleBubble, {1, 2, 3}, {{1, 2, 3}}, "\tCheck ok : nbTri = 1 nbHedge = 3 nbFvert = 0"},
      {"kite", KiteBubble, {1, 2, 3, 4}, {{1, 2, 3}, {1, 3, 4}}, "\tCheck ok : nbTri = 2 nbHedge = 4 nbFvert = 0"},
      {"fan", FanBubble, {1, 2, 3, 4}, {{1, 2, 5}, {2, 3, 5}, {3, 4, 5}, {1, 4, 5}},
       "\tCheck ok : nbTri = 4 nbHedge = 4 nbFvert = 1"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    HandBubble b;
    c.build(b);
    b.Load(c.loop);
    EXPECT_EQ(LocalWrap(b.polygon, nullptr, true), WrapEnd::Wrapped);
    EXPECT_EQ(FacesOf(b.polygon.producedTriangles), c.disk);
    EXPECT_EQ(b.polygon.producedTriangles->count, static_cast<int>(c.disk.size()));
    EXPECT_TRUE(b.Said(c.check));
    EXPECT_TRUE(b.Said("W4 Wrapping triangle : 7 8 9 nb border edge = " + std::to_string(c.loop.size())));
    EXPECT_EQ(b.Lines("\tINIT : "), 1);
    EXPECT_EQ(b.Lines("ECHEC"), 0);
  }
}

// A face the front already created, or one the table already holds, counts in the check
// but is not appended (again).
TEST(LocalWrapping, CreatedAndProducedFacesCountButAreNotAppended) {
  HandBubble b;
  FanBubble(b);
  b.Load({1, 2, 3, 4});
  kernel::KeyTable3* created = kernel::KeyTable3::Create(5, 5);
  const int c125[] = {5, 1, 2}, p345[] = {3, 4, 5};
  kernel::KeyTable3::Insert(created, c125);
  kernel::KeyTable3::Insert(b.polygon.producedTriangles, p345);
  EXPECT_TRUE(WrapPolygon(b.polygon, created, true));
  EXPECT_EQ(FacesOf(b.polygon.producedTriangles), (std::set<Face>{{2, 3, 5}, {3, 4, 5}, {1, 4, 5}}));
  EXPECT_EQ(b.polygon.producedTriangles->count, 3);
  EXPECT_TRUE(b.Said("\tCheck ok : nbTri = 4 nbHedge = 4 nbFvert = 1"));
  kernel::KeyTable3::Free(created);
}

// The square (1 2 3 4) with tetrahedra round its side (1, 2) only: n faces (1 2 r) on the
// only loop edge that any face holds, and no disk.
void FanRoundOneSide(HandBubble& b, int n) {
  b.V(0, 0, 0), b.V(4, 0, 0), b.V(4, 4, 0), b.V(0, 4, 0);
  std::vector<int> ring;
  for (int i = 0; i < n; ++i) {
    const double a = 2 * std::numbers::pi * (i + 0.5) / n;
    ring.push_back(b.V(2, 2 * std::cos(a), 2 * std::sin(a)));
  }
  for (int i = 0; i < n; ++i) b.T(1, 2, ring[i], ring[(i + 1) % n]);
}

TEST(LocalWrapping, ASearchWithoutADiskEndsExhaustedOrAfterElevenFailedStarts) {
  struct Case {
    int ring;
    WrapEnd end;
    int starts;
    bool echec;
  };
  for (const Case& c : {Case{6, WrapEnd::Exhausted, 6, true}, Case{12, WrapEnd::TooManyFailures, 11, false}}) {
    SCOPED_TRACE(c.ring);
    HandBubble b;
    FanRoundOneSide(b, c.ring);
    b.Load({1, 2, 3, 4});
    // Three loop edges are held by no bubble face: they offer no start and end nothing.
    EXPECT_EQ(LocalWrap(b.polygon, nullptr, true), c.end);
    EXPECT_EQ(b.polygon.producedTriangles->count, 0);
    EXPECT_EQ(b.Lines("\tINIT : "), c.starts);
    EXPECT_EQ(b.Said("ECHEC local wrapping of polygon 7 8 9"), c.echec);
    if (c.echec) {
      EXPECT_TRUE(b.Said("\tNew border edge : 0 (2 3) nb triangles : " + std::to_string(3 * c.ring)));
      EXPECT_TRUE(b.Said("\tNew border edge : 0 (4 1) nb triangles : " + std::to_string(3 * c.ring)));
    }
  }
  // No bubble at all.
  HandBubble b;
  TriangleBubble(b);
  ASSERT_TRUE(b.polygon.InitFromLoop(ListOf({1, 2, 3}), 7, 8, 9));
  b.polygon.FitPlane();
  EXPECT_EQ(LocalWrap(b.polygon, nullptr, true), WrapEnd::EmptyBubble);
  EXPECT_FALSE(WrapPolygon(b.polygon, nullptr, false));
}

// Tetrahedra far from the loop that add exactly `count` faces: a chain of j tetrahedra
// (3 j + 1 faces) and isolated ones (4 each).
void AddFarFaces(HandBubble& b, int count) {
  int chain = 1;
  while ((count - 3 * chain - 1) % 4 != 0) ++chain;
  std::vector<int> helix;
  for (int i = 0; i < chain + 3; ++i) helix.push_back(b.V(100 + i, std::cos(i), std::sin(i)));
  for (int i = 0; i < chain; ++i) b.T(helix[i], helix[i + 1], helix[i + 2], helix[i + 3]);
  for (int m = 0; m < (count - 3 * chain - 1) / 4; ++m) {
    const double x = 200 + 3 * m;
    b.T(b.V(x, 0, 0), b.V(x + 1, 0, 0), b.V(x, 1, 0), b.V(x, 0, 1));
  }
}

TEST(LocalWrapping, TheSizeLimitStopsBubblesOfMoreThan1500Faces) {
  struct Case {
    int faces;
    bool limit;
    WrapEnd end;
  };
  for (const Case& c : {Case{1500, true, WrapEnd::Wrapped}, Case{1501, true, WrapEnd::TooBig},
                        Case{1501, false, WrapEnd::Wrapped}}) {
    SCOPED_TRACE(testing::Message() << c.faces << " faces, limit " << c.limit);
    HandBubble b;
    TriangleBubble(b);  // 7 faces
    AddFarFaces(b, c.faces - 7);
    b.Load({1, 2, 3});
    PolygonWrapper wrapper(b.polygon, nullptr);
    ASSERT_EQ(wrapper.FaceCount(), c.faces);
    EXPECT_EQ(wrapper.Run(c.limit), c.end);
    EXPECT_EQ(b.Said("Triangle7 8 9 is potentially too big. nbTri in bubble : 1501"), c.end == WrapEnd::TooBig);
  }
}

// The admission of a face against the fronts: component ids, finished vertices (-1) and
// vertices on no front.
TEST(LocalWrapping, FacesAreAdmittedToOneFrontOnlyAndNeverTowardsAFinishedVertex) {
  HandBubble b;
  FanBubble(b);
  b.Load({1, 2, 3, 4});
  PolygonWrapper w(b.polygon, nullptr);
  const auto face = [&w](int a, int c, int d) {
    const int key[3] = {a, c, d};
    const int f = kernel::KeyTable3::Find(&w.faces, key);
    EXPECT_NE(f, 0) << a << " " << c << " " << d;
    return f;
  };
  struct Case {
    const char* name;
    std::map<int, std::set<int>> sets;  // overrides of the index
    Face face;
    bool admitted;
    int component;
  };
  const std::vector<Case> cases = {
      {"two loop vertices and a free one", {}, {1, 2, 5}, true, 1},
      {"a free vertex only touches the loop", {}, {2, 5, 6}, true, 0},
      {"another front", {{5, {2}}}, {1, 2, 5}, false, 0},
      {"a finished vertex towards the front", {{5, {kFinishedVertex}}}, {1, 2, 5}, false, 0},
      {"a finished vertex towards a free one", {{2, {kFinishedVertex}}}, {2, 5, 6}, true, 0},
      {"finished towards finished", {{5, {kFinishedVertex}}, {6, {kFinishedVertex}}}, {2, 5, 6}, false, 0},
      {"fronts that disagree", {{1, {1, 2}}, {2, {1, 2}}, {5, {2}}}, {1, 2, 5}, false, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const ComponentIndex saved = w.index;
    for (const auto& [v, s] : c.sets) w.index.sets[v] = s;
    const PolygonWrapper::Admission a = w.CanAddTriangle(face(c.face[0], c.face[1], c.face[2]));
    EXPECT_EQ(a.admitted, c.admitted);
    if (c.admitted) {
      EXPECT_EQ(a.component, c.component);
    }
    w.index = saved;
  }
  // A selected face is refused, and so is a face on a loop edge that already has one.
  const int f125 = face(1, 2, 5);
  w.AddTriangle(f125, 1);
  EXPECT_FALSE(w.CanAddTriangle(f125).admitted);
  EXPECT_FALSE(w.CanAddTriangle(face(1, 2, 6)).admitted);
  EXPECT_EQ(LoopValues(w.components.at(1).loop), (std::vector<int>{1, 5, 2, 3, 4}));
  EXPECT_TRUE(w.CanAddTriangle(face(2, 3, 5)).admitted);
  // A vertex the search never indexed is an inconsistency.
  w.index.sets.erase(6);
  EXPECT_THROW(w.CanAddTriangle(face(2, 5, 6)), std::out_of_range);
}

// ---------------------------------------------------------------- sphere.off

bool IsLoopEdge(const std::vector<int>& loop, int a, int b) {
  for (std::size_t i = 0; i < loop.size(); ++i) {
    const int x = loop[i], y = loop[(i + 1) % loop.size()];
    if ((x == a && y == b) || (x == b && y == a)) return true;
  }
  return false;
}

// Whether the faces form a manifold disk bounded exactly by the loop with T = h - 2 + 2V:
// every loop edge in one face, every other edge in two, the faces round each vertex one
// fan joined through edges, and every face reached from the first across edges.
::testing::AssertionResult IsDiskOnLoop(const std::set<Face>& faces, const std::vector<int>& loop) {
  std::map<std::pair<int, int>, std::vector<Face>> byEdge;
  std::map<int, std::vector<Face>> byVertex;
  for (const Face& f : faces) {
    for (int i = 0; i < 3; ++i) {
      const int a = f[i], b = f[(i + 1) % 3];
      byEdge[{std::min(a, b), std::max(a, b)}].push_back(f);
      byVertex[f[i]].push_back(f);
    }
  }
  int h = 0;
  for (const auto& [e, on] : byEdge) {
    const bool border = IsLoopEdge(loop, e.first, e.second);
    if (on.size() != (border ? 1u : 2u)) {
      return ::testing::AssertionFailure() << "edge " << e.first << " " << e.second << " in " << on.size();
    }
    h += border ? 1 : 0;
  }
  if (h != static_cast<int>(loop.size())) return ::testing::AssertionFailure() << "loop edges covered: " << h;
  const std::set<int> onLoop(loop.begin(), loop.end());
  int inner = 0;
  for (const auto& [v, around] : byVertex) {
    inner += onLoop.count(v) == 0 ? 1 : 0;
    // The fan of v: faces joined by an edge through v.
    std::set<Face> reached{around.front()};
    for (bool grew = true; grew;) {
      grew = false;
      for (const Face& f : around) {
        if (reached.count(f) != 0) continue;
        for (const Face& g : reached) {
          int shared = 0;
          for (const int x : f) shared += std::count(g.begin(), g.end(), x) != 0 ? 1 : 0;
          if (shared == 2) {
            reached.insert(f);
            grew = true;
            break;
          }
        }
      }
    }
    if (reached.size() != around.size()) return ::testing::AssertionFailure() << "vertex " << v << " is pinched";
  }
  if (static_cast<int>(faces.size()) != h - 2 + 2 * inner) {
    return ::testing::AssertionFailure() << faces.size() << " faces, h " << h << ", V " << inner;
  }
  return ::testing::AssertionSuccess();
}

TEST(LocalWrapping, DisksOfTheSphereSurfaceAreWrappedByDisksOnTheirLoop) {
  const std::unique_ptr<test::RecoveryRun> run = test::SetUpRecovery(test::ReadCgalInput("sphere.off", 1e-6));
  Kernel& k = run->kernel();
  if (!test::FindMissingEntities(k).triangles.empty()) {
    Insertion::Context recovery(k);
    bool recovered = false;
    ASSERT_EQ(Insertion::RecoverSurface(k, recovery, &recovered), 0);
  }
  ASSERT_EQ(test::FindMissingEntities(k).Count(), 0);
  k.params.debug.Set(false);
  k.params.debugDeep.Set(false);
  // The tetrahedra on each face of the mesh.
  std::map<Face, std::vector<int>> onFace;
  const kernel::MeshStore& m = k.mesh;
  for (int t = 1; t <= m.tetraCount; ++t) {
    if (!kernel::IsLiveTetra(m, t)) continue;
    const int* tv = kernel::TetraVertices(m, t);
    for (int i = 0; i < 4; ++i) onFace[Sorted({tv[(i + 1) % 4], tv[(i + 2) % 4], tv[(i + 3) % 4]})].push_back(t);
  }
  InsertionENR::Context context(k);
  Polygon2 polygon(k, context.shell1);
  int disks = 0, wrapped = 0;
  std::map<WrapEnd, int> ends;
  for (unsigned seed = 0; seed < 200; ++seed) {
    const int size = 2 + static_cast<int>(seed % 39);
    std::mt19937 rng(seed + 1000);
    const test_polygon::SurfaceDisk disk = test_polygon::GrowDisk(k, size, rng);
    if (disk.loop.empty()) continue;
    ++disks;
    SCOPED_TRACE(testing::Message() << "disk of " << size << ", seed " << seed);
    ASSERT_TRUE(polygon.InitFromLoop(ListOf(disk.loop), 0, 0, 0));
    polygon.FitPlane();
    std::set<int> bubble;
    for (const int t : disk.triangles) {
      const int* tv = kernel::TriangleVertices(m, t);
      for (const int tet : onFace.at(Sorted({tv[0], tv[1], tv[2]}))) bubble.insert(tet);
    }
    for (const int t : bubble) kernel::KeyTable1::Insert(polygon.bubble, &t);
    const WrapEnd end = LocalWrap(polygon, nullptr, true);
    ++ends[end];
    if (end != WrapEnd::Wrapped) {
      EXPECT_TRUE(end == WrapEnd::Exhausted || end == WrapEnd::TooManyFailures || end == WrapEnd::TooBig);
      EXPECT_EQ(polygon.producedTriangles->count, 0);
      continue;
    }
    ++wrapped;
    const std::set<Face> faces = FacesOf(polygon.producedTriangles);
    EXPECT_EQ(static_cast<int>(faces.size()), polygon.producedTriangles->count);
    for (const Face& f : faces) EXPECT_NE(onFace.count(f), 0u) << "not a mesh face";
    EXPECT_TRUE(IsDiskOnLoop(faces, disk.loop));
  }
  std::printf("local wrapping of sphere disks: %d of %d wrapped (exhausted %d, failed starts %d, too big %d)\n",
              wrapped, disks, ends[WrapEnd::Exhausted], ends[WrapEnd::TooManyFailures], ends[WrapEnd::TooBig]);
  EXPECT_GT(disks, 100);
  EXPECT_GT(wrapped, 0);
  EXPECT_MESH_VALID(k);
}

}  // namespace
}  // namespace kyt::surface
