// The merge of two components with its face tracking, and the finalization that writes
// the decided domains, composed faces and removals into the kernel.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <string>
#include <unordered_set>
#include <vector>

#include "foundation/connectivity/edge_face_hashes.hpp"
#include "foundation/kernel/handle.hpp"
#include "foundation/mesh/mesh_constants.hpp"
#include "support/message_capture.hpp"
#include "surface/brep/component_identification.hpp"
#include "surface/brep/component_merge.hpp"
#include "surface/brep/composition_fixture.hpp"

namespace kyt::surface::BrepConsolidation {
namespace {

using testing::ComponentOf;
using testing::LatticeComposition;
using kernel::TopoModel;
namespace KernelMesh = kernel::KernelMesh;

const char* const kPrefix = "pid -  : ";

// A tetrahedron inside `box` with triangle T among its faces.
int TetraOn(LatticeComposition& lc, const test::Box& box, int T) {
  const int* tv = kernel::TriangleVertices(lc->mesh, T);
  for (const int t : test::TetrahedraInside(*lc, box)) {
    const int* v = kernel::TetraVertices(lc->mesh, t);
    // Three of the four vertices in common make T a face of t, whatever the vertex order. An inner
    // triangle has a tetrahedron on both sides; the box picks the one wanted.
    if (std::all_of(tv, tv + 3, [&](int x) { return std::find(v, v + 4, x) != v + 4; })) return t;
  }
  ADD_FAILURE() << "no tetrahedron of the box on triangle " << T;
  // ADD_FAILURE does not stop the test, so a value must be returned; ids start at 1, so 0 names no
  // tetrahedron.
  return 0;
}

void Debug(LatticeComposition& lc, test::ScratchDirectory& dir) {
  lc->params.debug.Set(true);
  lc->params.debugDeep.Set(false);
  // Debug mode gets a prefix in the scratch directory, so `dir` has to outlive the run.
  lc->params.debugPrefix.Set(dir.Prefix("run"));
  lc->params.verbose.Set(2);
}

// Runs the same merge on both sides of the limit: 144 faces give one tracked set each, while 145
// collapse into a single untracked set. The plane x = 1 has 24 grid faces of two triangles, hence
// 48. The opposite side has 48 more, the two long sides 96 and the two ends 4, together 148.
TEST(ComponentMerge, TrackingKeepsOneSetPerFaceUpTo144Faces) {
  // The left slab of a 2 x 24 row, bounded on all six sides: 48 triangles shared with the
  // right slab across x = 1 and 148 others, spread over `faces` topo faces.
  for (const int faceCount : {144, 145}) {
    SCOPED_TRACE(std::to_string(faceCount) + " faces");
    test::ScratchDirectory dir("merge");
    LatticeComposition lc(2, 24, 1);
    Debug(lc, dir);
    const std::vector<int> triangles = test::RegisterBoxFaces(*lc, {0, 0, 0, 1, 24, 1});
    const std::vector<int> plane = test::TrianglesInside(*lc, {1, 0, 0, 1, 24, 1});
    ASSERT_EQ(plane.size(), 48u);
    std::vector<int> faces;
    for (int i = 0; i < faceCount; ++i) faces.push_back(lc.NewFace(100 + i));
    std::vector<int> others;
    for (const int T : triangles) {
      if (std::find(plane.begin(), plane.end(), T) != plane.end()) continue;
      // The size of `others` before the push is the index of T, so faces are dealt out in turn.
      // With 144 faces the first four get two triangles and the rest one; with 145 the first three
      // get two. The plane's triangles get no face here.
      KernelMesh::SetTriangleTopoFace(*lc, T, faces[others.size() % faces.size()]);
      others.push_back(T);
    }
    ASSERT_EQ(others.size(), 148u);
    Composition c(*lc);
    IdentifyComponents(c);
    const int s = ComponentOf(c, *lc, {0, 0, 0, 1, 24, 1}), t = ComponentOf(c, *lc, {1, 0, 0, 2, 24, 1});
    // Copied, because the merge empties the list of s; the volume sum is taken beforehand for the
    // same reason.
    const std::vector<int> tetrahedra = c.components[s].tetrahedra;
    const double volume = c.components[s].volume + c.components[t].volume;
    MergeComponents(c, s, t);

    const std::unordered_set<int> shared(plane.begin(), plane.end());
    // Tracked sets must split the 148 other triangles by topological face, while the whole shared
    // plane is repeated in each of them.
    if (faceCount == 144) {
      ASSERT_EQ(c.trackingSets.size(), 144u);
      std::unordered_set<int> remaining, setFaces;
      for (const TrackingSet& set : c.trackingSets) {
        EXPECT_TRUE(set.tracked);
        EXPECT_EQ(set.shared, shared);
        // Must hold before the first element is read on the next line.
        ASSERT_FALSE(set.remaining.empty());
        const int face = KernelMesh::GetTriangleTopoFace(*lc, *set.remaining.begin());
        EXPECT_TRUE(setFaces.insert(face).second) << "face " << face << " in two sets";
        for (const int T : set.remaining) {
          EXPECT_EQ(KernelMesh::GetTriangleTopoFace(*lc, T), face) << "one face per set";
          EXPECT_TRUE(remaining.insert(T).second) << "triangle " << T << " in two sets";
        }
      }
      // With the failed-insert checks above, these equalities show that each face has exactly one
      // set and each triangle lies in exactly one.
      EXPECT_EQ(setFaces, std::unordered_set<int>(faces.begin(), faces.end()));
      EXPECT_EQ(remaining, std::unordered_set<int>(others.begin(), others.end()));
      EXPECT_EQ(lc.k.capture.Count(std::string(kPrefix) +
                                   "  component merge deactivated 48 triangles of a boundary with 48 triangles in "
                                   "144 sets"),
                1);
    } else {
      // Past the limit the distinction by face is given up: one set holds all the other triangles,
      // whatever their face, and is marked untracked.
      ASSERT_EQ(c.trackingSets.size(), 1u);
      EXPECT_FALSE(c.trackingSets[0].tracked);
      EXPECT_EQ(c.trackingSets[0].shared, shared);
      EXPECT_EQ(c.trackingSets[0].remaining, std::unordered_set<int>(others.begin(), others.end()));
      EXPECT_EQ(lc.k.capture.Count(std::string(kPrefix) +
                                   "  component merge performed with limited associativity tracking (48 triangles "
                                   "into 148 triangles - representing 145 sets)"),
                1);
    }
    EXPECT_EQ(lc.k.capture.Count(std::string(kPrefix) +
                                 "  Merge of components of 196 triangles into 48 triangles (external)"),
              1);

    // t took everything of s; the shared triangles (no face priority) no longer separate.
    EXPECT_FALSE(c.components[s].active);
    EXPECT_TRUE(c.components[s].tetrahedra.empty());
    EXPECT_TRUE(c.components[s].boundary.empty());
    // The two boundary lists are joined without dropping anything, so the shared triangles appear
    // twice: 196 + 48 = 244. Whether a triangle still separates is told by IsTriangleActive, not
    // by this list.
    EXPECT_EQ(c.components[t].boundary.size(), 196u + 48u);
    EXPECT_DOUBLE_EQ(c.components[t].volume, volume);
    for (const int u : tetrahedra) EXPECT_EQ(c.tetraComponents[u], t);
    for (const int T : plane) {
      EXPECT_FALSE(IsTriangleActive(c, T));
      EXPECT_EQ(ComponentOnSide(c, T, 1), t);
      EXPECT_EQ(ComponentOnSide(c, T, -1), t);
    }
    for (const int T : others) EXPECT_TRUE(IsTriangleActive(c, T));
    // Component 0 must now name t where s used to border it, and t must list neither the emptied s
    // nor itself.
    EXPECT_FALSE(c.components[0].neighbours.contains(s));
    EXPECT_TRUE(c.components[0].neighbours.contains(t));
    EXPECT_FALSE(c.components[t].neighbours.contains(s));
    EXPECT_FALSE(c.components[t].neighbours.contains(t));

    // The finalization composes one face per tracked set and removes the shared triangles.
    FinalizeComposition(c);
    // Only tracked sets lead to composed faces, so the run with 145 faces expects none.
    const std::string composed = faceCount == 144 ? "148 triangles in 144" : "0 triangles in 0";
    EXPECT_EQ(lc.k.capture.Count(std::string(kPrefix) + "Domain composition merged 48 triangles and composed " +
                                 composed + " topological faces"),
              1);
    for (const int T : plane) EXPECT_FALSE(kernel::IsLiveTriangle(lc->mesh, T));
    for (std::size_t i = 0; i < others.size(); ++i) {
      const int T = others[i];
      ASSERT_TRUE(kernel::IsLiveTriangle(lc->mesh, T));
      const int f = KernelMesh::GetTriangleTopoFace(*lc, T);
      // Repeats the dealing from above: `others` kept its order, so entry i was given face i
      // modulo the face count.
      const int old = faces[i % faces.size()];
      if (faceCount == 145) {
        // Without tracking the surviving triangles simply keep the face they had.
        EXPECT_EQ(f, old);
        continue;
      }
      ASSERT_TRUE(TopoModel::IsValidTopoFaceIndex(*lc, f));
      // The triangle moves to a new face record whose only part is its old face. Face ids start at
      // 1 and the records at 0, hence f - 1.
      EXPECT_EQ(lc->topology.topoFaces[f - 1].parts, std::vector<int>{old});
    }
  }
}

// Two slabs across x = 1 (two triangles on faces f1, handle 21, and f2, 22), resolved
// with d1 (11) and d2 (12), both of priority 4.
TEST(ComponentMerge, AFacePriorityAtLeastBothDomainPrioritiesKeepsTheSharedTriangle) {
  struct Row {
    std::uint32_t facePriority;  // of f1; f2 has none
    bool kept;
  };
  // Both domains have priority 4, so the rows cover above, equal and below; the equal case keeps
  // the triangle too.
  for (const Row row : {Row{5, true}, Row{4, true}, Row{3, false}}) {
    SCOPED_TRACE("face priority " + std::to_string(row.facePriority));
    LatticeComposition lc(2, 1, 1);
    lc->params.verbose.Set(2);
    const std::vector<int> plane = test::RegisterBoxFaces(*lc, {1, 0, 0, 1, 1, 1});
    ASSERT_EQ(plane.size(), 2u);
    const int d1 = lc.NewDomain(11), d2 = lc.NewDomain(12);
    KernelMesh::SetTriangleTopoFace(*lc, plane[0], lc.NewFace(21));
    KernelMesh::SetTriangleTopoFace(*lc, plane[1], lc.NewFace(22));
    lc.Label({{{0, 0, 0, 1, 1, 1}, d1}, {{1, 0, 0, 2, 1, 1}, d2}});
    // Priorities are looked up by the handles 11, 12 and 21 given at creation, not by the ids that
    // NewDomain and NewFace return.
    lc->constraints.domainPriorities[kernel::Handle<int>{11}].records.push_back(4);
    lc->constraints.domainPriorities[kernel::Handle<int>{12}].records.push_back(4);
    lc->constraints.facePriorities[kernel::SidedHandle{kernel::Handle<int>{21}, 0}].records.push_back(
        row.facePriority);
    lc->params.debug.Set(false);
    lc->params.debugDeep.Set(false);
    Composition c(*lc);
    IdentifyComponents(c);
    const int s = ComponentOf(c, *lc, {0, 0, 0, 1, 1, 1}), t = ComponentOf(c, *lc, {1, 0, 0, 2, 1, 1});
    for (const int id : {s, t}) {
      // Resolves both components by hand with the domains seen in them, so that only the merge and
      // the finalization are under test.
      c.components[id].resolved = 1;
      c.components[id].domains = c.components[id].seenDomains;
    }
    MergeComponents(c, s, t);
    EXPECT_EQ(IsTriangleActive(c, plane[0]), row.kept);
    EXPECT_FALSE(IsTriangleActive(c, plane[1])) << "a face without priority protects nothing";
    FinalizeComposition(c);
    EXPECT_EQ(kernel::IsLiveTriangle(lc->mesh, plane[0]), row.kept);
    EXPECT_FALSE(kernel::IsLiveTriangle(lc->mesh, plane[1]));
    // The triangle on f2 is merged in every row; the one on f1 adds to the count only when its
    // priority is 3.
    const std::string merged = row.kept ? "1" : "2";
    EXPECT_EQ(lc.k.capture.Count(std::string(kPrefix) + "Domain composition merged " + merged +
                                 " triangles and composed 0 triangles in 0 topological faces"),
              1);
    EXPECT_EQ(lc.k.capture.Count(std::string(kPrefix) + "Domain composition removed 0 triangles"), 1);
  }
}

// Five slabs across x = 1 ... 4: A {d}, B {0} (a cavity), C {d}, D {p} with p pending
// wrap, E unresolved. D's and E's first triangle of each plane carries a regular domain r
// on their side, the second one an artificial domain a.
TEST(ComponentMerge, FinalizationWritesTheDecidedDomainsOnTheSides) {
  LatticeComposition lc(5, 1, 1);
  lc->params.verbose.Set(2);
  // Five entries for four planes: index 0 stays empty so that planes[x] is the plane at x.
  std::vector<std::vector<int>> planes(5);
  for (int x = 1; x <= 4; ++x) {
    planes[x] = test::RegisterBoxFaces(*lc, {double(x), 0, 0, double(x), 1, 1});
    ASSERT_EQ(planes[x].size(), 2u);
  }
  const int d = lc.NewDomain(11), r = lc.NewDomain(12);
  const int p = TopoModel::NewTopoDomain(*lc, nullptr, nullptr, true, true, false);
  const int a = TopoModel::NewTopoDomain(*lc, nullptr, nullptr, true, false, true);
  auto slab = [](int i) { return test::Box{double(i), 0, 0, double(i + 1), 1, 1}; };
  lc.Label({{slab(0), d}, {slab(1), r}, {slab(2), d}, {slab(3), p}, {slab(4), r}});
  // A side is addressed through the tetrahedron lying on it, so naming slab 3 or slab 4 chooses
  // which side of the plane is overridden. The overrides follow Label, which labels whole slabs.
  lc.SideLabel(TetraOn(lc, slab(3), planes[3][0]), planes[3][0]) = r;
  lc.SideLabel(TetraOn(lc, slab(3), planes[3][1]), planes[3][1]) = a;
  lc.SideLabel(TetraOn(lc, slab(4), planes[4][0]), planes[4][0]) = r;
  lc.SideLabel(TetraOn(lc, slab(4), planes[4][1]), planes[4][1]) = a;
  // Marked as inserted up front, so that the false expected for r at the end shows that the
  // finalization cleared it.
  lc->topology.topoDomains[r - 1].inserted = true;
  Composition c(*lc);
  IdentifyComponents(c);
  int ids[5];
  for (int i = 0; i < 5; ++i) ids[i] = ComponentOf(c, *lc, slab(i));
  const OrderedIntSet sets[4] = {{d}, {0}, {d}, {p}};
  // Stops at four: E is left unresolved on purpose.
  for (int i = 0; i < 4; ++i) {
    c.components[ids[i]].resolved = 1;
    c.components[ids[i]].domains = sets[i];
  }
  const int records = static_cast<int>(lc->topology.topoDomains.size());
  FinalizeComposition(c);

  // The records made: the new empty domain of B, then the parent of d for C.
  ASSERT_EQ(static_cast<int>(lc->topology.topoDomains.size()), records + 2);
  // Ids are positions in the record list counted from 1, so the two new records are the old count
  // plus 1 and plus 2.
  const int fresh = records + 1, parent = records + 2;
  EXPECT_TRUE(lc->topology.topoDomains[fresh - 1].parts.empty());
  EXPECT_TRUE(TopoModel::IsDomainImplicit(*lc, fresh));
  // A has already taken d itself, so C, a separate component with the same set, gets a parent
  // record with d as its part.
  EXPECT_EQ(lc->topology.topoDomains[parent - 1].parts, std::vector<int>{d});
  auto side = [&](int slabIndex, int T) { return lc.SideLabel(TetraOn(lc, slab(slabIndex), T), T); };
  struct Expected {
    int slab, plane, triangle, label;
  };
  // A keeps d, B gets the fresh domain and C the parent. On plane 3 the regular r on D's side is
  // reset to 0 and the artificial a stays, while D's sides on plane 4 carry p. The unresolved E
  // follows the same rule: r becomes 0 and a stays.
  const Expected expected[] = {
      {0, 1, 0, d},      {0, 1, 1, d},      {1, 1, 0, fresh}, {1, 2, 1, fresh}, {2, 2, 0, parent},
      {2, 3, 1, parent}, {3, 3, 0, 0},      {3, 3, 1, a},     {3, 4, 0, p},     {3, 4, 1, p},
      {4, 4, 0, 0},      {4, 4, 1, a},
  };
  for (const Expected& e : expected) {
    EXPECT_EQ(side(e.slab, planes[e.plane][e.triangle]), e.label)
        << "slab " << e.slab << ", plane " << e.plane << ", triangle " << e.triangle;
  }
  const std::vector<std::pair<int, bool>> inserted = {{fresh, true}, {d, true}, {parent, true},
                                                      {p, false},    {r, false}, {a, false}};
  for (const auto& [domain, flag] : inserted) EXPECT_EQ(lc->topology.topoDomains[domain - 1].inserted, flag) << domain;
  // Starts at 1 to leave out component 0; the unresolved E must be finalized as well.
  for (int id = 1; id < c.componentCount; ++id) EXPECT_TRUE(c.components[id].finalized) << id;
  EXPECT_EQ(lc.k.capture.Count(std::string(kPrefix) +
                               "Domain composition finalized 4 domains for 5 components (including 1 components to "
                               "wrap and 1 artificial)"),
            1);
  EXPECT_EQ(lc.k.capture.Count(std::string(kPrefix) + "Domain composition removed 0 triangles"), 1)
      << "no triangle lies inside one component";
}

// Checks that a surface piece with the same component on both sides is deleted with its edges when
// that component is an ordinary domain, and left untouched when it is infinite or pending wrap.
TEST(ComponentMerge, InteriorTrianglesGoUnlessTheirComponentIsOutsideOrToWrap) {
  // A piece of plane inside the only component of a 2 x 2 lattice; its side edges are
  // made explicit, so that only the flagging before the removal lets them go.
  enum Set { kDomain, kInfinite, kPendingWrap };
  struct Row {
    const char* name;
    Set set;
    bool removed;
  };
  const Row rows[] = {
      {"a domain", kDomain, true},
      {"the infinite domain", kInfinite, false},
      {"a domain pending wrap", kPendingWrap, false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    LatticeComposition lc(2, 2, 1);
    const std::vector<int> plane = test::RegisterBoxFaces(*lc, {1, 0, 0, 1, 1, 1});
    ASSERT_EQ(plane.size(), 2u);
    std::vector<std::array<int, 2>> sides;
    std::vector<int> vertices;
    for (const int T : plane) {
      const int* tv = kernel::TriangleVertices(lc->mesh, T);
      for (int i = 0; i < 3; ++i) {
        // The diagonal is met from both triangles and the corners repeat, so `sides` and
        // `vertices` hold duplicates; the checks below only read, so this does no harm.
        const std::array<int, 2> pair{tv[i], tv[(i + 1) % 3]};
        const int e = KernelMesh::FindEdge(*lc, pair.data());
        // FindEdge gives 0 for no edge; stopping here keeps the flag write below off a slot that
        // belongs to none.
        ASSERT_NE(e, 0);
        kernel::EdgeFlags(lc->mesh, e) &= static_cast<std::uint8_t>(~kernel::kEdgeImplicit);
        sides.push_back(pair);
        vertices.push_back(tv[i]);
      }
    }
    const int d = row.set == kInfinite    ? lc->topology.infiniteDomain
                  : row.set == kDomain    ? lc.NewDomain(11)
                                          : TopoModel::NewTopoDomain(*lc, nullptr, nullptr, true, true, false);
    Composition c(*lc);
    IdentifyComponents(c);
    // Component 0 plus the one that fills the lattice: the piece covers half of the cross-section,
    // so the two halves stay connected around it.
    ASSERT_EQ(c.componentCount, 2);
    ASSERT_EQ(ComponentOnSide(c, plane[0], 1), ComponentOnSide(c, plane[0], -1));
    c.components[1].resolved = 1;
    c.components[1].domains = {d};
    FinalizeComposition(c);
    for (const int T : plane) EXPECT_EQ(kernel::IsLiveTriangle(lc->mesh, T), !row.removed);
    // Looked up again by vertex pair, since an edge id taken before the finalization could not
    // show whether the edge is gone.
    for (const auto& pair : sides) EXPECT_EQ(KernelMesh::FindEdge(*lc, pair.data()) == 0, row.removed);
    for (const int v : vertices) {
      // With their last triangle gone the vertices fall back to free points; otherwise they remain
      // surface vertices.
      EXPECT_EQ(kernel::VertexKind(lc->mesh, v), row.removed ? kernel::kKindFreePoint : kernel::kKindSurface);
    }
    EXPECT_EQ(lc.k.capture.Count(std::string(kPrefix) + "Domain composition removed " +
                                 (row.removed ? "2" : "0") + " triangles"),
              1);
  }
}

}  // namespace
}  // namespace kyt::surface::BrepConsolidation
