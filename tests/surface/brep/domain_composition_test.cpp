// The domain composition of lattice kernels: components, their boundary sides, volumes,
// neighbours and seen domains; the priority tables and the face-priority merge test.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "foundation/connectivity/surface_lookups.hpp"
#include "foundation/connectivity/tetra_neighbours.hpp"
#include "foundation/kernel/handle.hpp"
#include "foundation/mesh/mesh_constants.hpp"
#include "support/mesh_fixtures.hpp"
#include "surface/brep/component_identification.hpp"
#include "surface/brep/composition_fixture.hpp"
#include "surface/brep/priorities.hpp"

namespace kyt::surface::BrepConsolidation {
namespace {

using testing::ComponentOf;
using testing::LatticeComposition;
using kernel::TopoModel;
namespace KernelMesh = kernel::KernelMesh;

// Copies the set into ascending order, so that comparisons with an expected vector do not depend
// on the order in which the set is iterated.
std::vector<int> Sorted(const OrderedIntSet& s) {
  std::vector<int> v(s.begin(), s.end());
  std::sort(v.begin(), v.end());
  return v;
}

// Messages other than log lines.
int Warnings(const test::MessageCapture& capture) {
  int n = 0;
  for (const test::CapturedMessage& m : capture.Messages()) n += m.severity != 0 ? 1 : 0;
  return n;
}

// What every identification must give, whatever the mesh: component 0 as the outside,
// each live tetrahedron in exactly one component, volumes, boundary sides by the side rule
// agreeing with the triangle components, symmetric neighbours without self-loops.
void ExpectConsistent(const Composition& c, Kernel& k) {
  // Both checks are fatal because the code below reads components[0] and indexes the vector with
  // each id below componentCount. A failure leaves only this helper; the calling test goes on with
  // its own checks.
  ASSERT_EQ(static_cast<int>(c.components.size()), c.componentCount);
  ASSERT_GE(c.componentCount, 1);
  const Component& outside = c.components[0];
  EXPECT_TRUE(outside.resolved);
  EXPECT_EQ(Sorted(outside.domains), std::vector<int>{k.topology.infiniteDomain});
  EXPECT_TRUE(outside.tetrahedra.empty());
  EXPECT_TRUE(outside.boundary.empty());
  // Tetrahedron ids start at 1, so one extra slot is allocated and slot 0 stays unused. Each visit
  // adds one, which exposes a tetrahedron listed twice as well as one that is missing.
  std::vector<int> seen(static_cast<std::size_t>(k.mesh.tetraCount) + 1, 0);
  for (int id = 0; id < c.componentCount; ++id) {
    const Component& comp = c.components[id];
    SCOPED_TRACE("component " + std::to_string(id));
    EXPECT_EQ(comp.id, id);
    EXPECT_TRUE(comp.active);
    EXPECT_FALSE(comp.finalized);
    // Only the outside is resolved at this stage, with the infinite domain as its single domain.
    // Every other component must come out of the identification still undecided.
    if (id > 0) {
      EXPECT_FALSE(comp.resolved);
    }
    EXPECT_FALSE(comp.neighbours.contains(id)) << "no component neighbours itself";
    // Neighbourhood is checked from both ends: if component 2 lists 1, component 1 must list 2.
    // Component 0 takes part like the others.
    for (const int n : comp.neighbours) EXPECT_TRUE(c.components[n].neighbours.contains(id)) << "neighbour " << n;
    double volume = 0.0;
    std::vector<std::pair<int, int>> sides;
    for (const int t : comp.tetrahedra) {
      ++seen[t];
      EXPECT_EQ(c.tetraComponents[t], id);
      volume += test::TetraVolume6(k, t) / 6.0;
      for (int f = 1; f <= 4; ++f) {
        const int T = KernelMesh::GetTetraFaceTriangle(k, t, f);
        // A face without a registered triangle is an inner passage of the component or a bare
        // piece of the hull, so it adds no boundary side.
        if (T == 0) continue;
        const int* tv = kernel::TriangleVertices(k.mesh, T);
        // The side is derived from how the triangle's stored vertex order sits in this
        // tetrahedron. It serves both for the lookup and for the expected pair, so a wrong side
        // convention in the composition shows up in both checks.
        const int s = KernelMesh::TetraLocalPermutation(k, t, tv[0], tv[1], tv[2]);
        EXPECT_EQ(ComponentOnSide(c, T, s), id) << "triangle " << T;
        // A triangle with the component on both sides is reached from two tetrahedra and gives two
        // pairs. Vectors rather than sets keep such entries apart, and a side recorded twice makes
        // the comparison fail.
        sides.emplace_back(T, s);
      }
    }
    // The tolerance is absolute up to a volume of 1 and relative above it: a volume of 11 may
    // differ by 1.1e-11. This absorbs a different order of summation.
    EXPECT_NEAR(comp.volume, volume, 1e-12 * std::max(1.0, std::fabs(volume)));
    std::vector<std::pair<int, int>> boundary;
    for (const BoundarySide& b : comp.boundary) boundary.emplace_back(b.triangle, b.side);
    std::sort(sides.begin(), sides.end());
    std::sort(boundary.begin(), boundary.end());
    EXPECT_EQ(boundary, sides);
  }
  // Closes the partition check: a live tetrahedron must have been counted once over all
  // components, a deleted one not at all.
  for (int t = 1; t <= k.mesh.tetraCount; ++t) EXPECT_EQ(seen[t], kernel::IsLiveTetra(k.mesh, t) ? 1 : 0) << t;
}

TEST(DomainComposition, ComponentsFollowTheSurfaceTrianglesAndTheirLabels) {
  // Regions are given by boxes; neighbours by region number (0 the hull), seen domains
  // by label number (1 and 2: two domains made by the row).
  struct Region {
    test::Box box;
    std::vector<int> neighbours;
    std::vector<int> seen;
  };
  struct Row {
    const char* name;
    int nx, ny;
    std::vector<test::Box> triangles;
    std::vector<std::pair<test::Box, int>> labels;
    enum { kReady, kStaleStamps, kNoNeighbours } before;
    // The outside is included in this count, so two separate regions give 3.
    int components;
    std::vector<Region> regions;
  };
  const test::Box left{0, 0, 0, 1, 1, 1}, right{1, 0, 0, 2, 1, 1}, all{0, 0, 0, 2, 2, 1};
  // A box of zero thickness selects the triangles lying in the plane x = 1, here for y from 0 to
  // 1.
  const test::Box plane{1, 0, 0, 1, 1, 1};
  // In the third row the lattice is two cubes deep in y while the plane covers only y from 0 to 1.
  // The tetrahedra stay connected through y from 1 to 2, so one component lies on both sides of
  // the triangles and the count is 2 with the outside. The last two rows repeat the second row's
  // expectations, because the prepared state must not change the result.
  const Row rows[] = {
      {"bounded by the hull only", 2, 1, {}, {}, Row::kReady, 2, {{{0, 0, 0, 2, 1, 1}, {0}, {}}}},
      {"two labelled regions", 2, 1, {plane}, {{left, 1}, {right, 2}}, Row::kReady, 3,
       {{left, {0, 2}, {1}}, {right, {0, 1}, {2}}}},
      {"a triangle with one component on both sides", 2, 2, {plane}, {{all, 1}}, Row::kReady, 2, {{all, {0}, {1}}}},
      {"a stamp just below the restart", 2, 1, {plane}, {{left, 1}, {right, 2}}, Row::kStaleStamps, 3,
       {{left, {0, 2}, {1}}, {right, {0, 1}, {2}}}},
      {"neighbours not built yet", 2, 1, {plane}, {{left, 1}, {right, 2}}, Row::kNoNeighbours, 3,
       {{left, {0, 2}, {1}}, {right, {0, 1}, {2}}}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    LatticeComposition lc(row.nx, row.ny, 1);
    for (const test::Box& b : row.triangles) ASSERT_FALSE(test::RegisterBoxFaces(*lc, b).empty());
    // Slot 0 keeps the value 0, so the label numbers 1 and 2 of a row index this array directly.
    // Braced initializers are evaluated from left to right, which fixes the order in which the two
    // domains are created.
    const int labels[3] = {0, lc.NewDomain(), lc.NewDomain()};
    std::vector<std::pair<test::Box, int>> regions;
    for (const auto& [box, label] : row.labels) regions.emplace_back(box, labels[label]);
    if (!regions.empty()) lc.Label(regions);
    // Drops the neighbour table after the labelling, so that the identification starts without it
    // and must still reach the same components.
    if (row.before == Row::kNoNeighbours) KernelMesh::FreeTetraNeighbours(*lc);
    if (row.before == Row::kStaleStamps) {
      // Marks left by earlier walks with the small stamps that a restart hands out again.
      ASSERT_EQ(KernelMesh::RequestTetraMarks(*lc), 0);
      // The marks cycle through 2, 3, 1 for the tetrahedra 1, 2, 3. If a walk after the restart
      // took one of them for its own, it would pass over that tetrahedron, and the partition check
      // would notice.
      for (int t = 1; t <= lc->mesh.tetraCount; ++t) kernel::TetraMark(lc->mesh, t) = 1 + t % 3;
      lc->mesh.tetraStamp = kernel::kStampLimit - 1;
    }
    Composition c(*lc);
    IdentifyComponents(c);
    ExpectConsistent(c, *lc);
    EXPECT_EQ(c.componentCount, row.components);
    // The leading 0 stands for the hull, so a region number from the table indexes ids directly.
    // The loop below counts regions from 0 and therefore reads ids[r + 1].
    std::vector<int> ids{0};
    for (const Region& r : row.regions) ids.push_back(ComponentOf(c, *lc, r.box));
    for (std::size_t r = 0; r < row.regions.size(); ++r) {
      SCOPED_TRACE("region " + std::to_string(r + 1));
      std::vector<int> neighbours, seen;
      for (const int n : row.regions[r].neighbours) neighbours.push_back(ids[n]);
      for (const int s : row.regions[r].seen) seen.push_back(labels[s]);
      // Region numbers and component ids need not rise in the same order, so the translated list
      // is sorted again before the comparison.
      std::sort(neighbours.begin(), neighbours.end());
      const Component& comp = c.components[ids[r + 1]];
      EXPECT_EQ(Sorted(comp.neighbours), neighbours);
      EXPECT_EQ(Sorted(comp.seenDomains), seen);
      EXPECT_FALSE(comp.potentialArtifact);
      EXPECT_TRUE(c.components[0].neighbours.contains(comp.id)) << "every region here touches the hull";
    }
  }
}

TEST(DomainComposition, AnArtifactAcrossATriangleHidesItsLabelUnlessTheLabelIsPendingWrap) {
  // Below version 3 every small component is a potential artifact without a query: the
  // slab of one cube (6 tetrahedra) is one, the row of eleven (66) is not.
  for (const bool pendingWrap : {false, true}) {
    SCOPED_TRACE(pendingWrap ? "pending wrap" : "regular");
    LatticeComposition lc(12, 1, 1);
    lc->params.version.Set(2);
    ASSERT_FALSE(test::RegisterBoxFaces(*lc, {11, 0, 0, 11, 1, 1}).empty());
    const int big = lc.NewDomain(), small = lc.NewDomain();
    // Domain ids start at 1 while the records are stored from index 0, hence the subtraction. Only
    // the large region's domain gets the flag.
    if (pendingWrap) lc->topology.topoDomains[big - 1].flags[kernel::kDomainToWrap] = 1;
    lc.Label({{{0, 0, 0, 11, 1, 1}, big}, {{11, 0, 0, 12, 1, 1}, small}});
    Composition c(*lc);
    IdentifyComponents(c);
    const int a = ComponentOf(c, *lc, {0, 0, 0, 11, 1, 1}), b = ComponentOf(c, *lc, {11, 0, 0, 12, 1, 1});
    EXPECT_FALSE(c.components[a].potentialArtifact);
    EXPECT_TRUE(c.components[b].potentialArtifact);
    // The large component meets triangles only at x = 11, where the artifact lies on the other
    // side. With its label hidden there, no other triangle can supply it and the set stays empty;
    // the wrap flag keeps the label visible.
    EXPECT_EQ(Sorted(c.components[a].seenDomains), pendingWrap ? std::vector<int>{big} : std::vector<int>{});
    EXPECT_EQ(Sorted(c.components[b].seenDomains), std::vector<int>{small}) << "the large neighbour is no artifact";
  }
}

// Two slabs across the plane x = 1 (two triangles), domains d1 (handle 11), d2 (12) and
// their parent, faces f1 (21) on the first triangle, f2 (22) on the second and their
// parent.
struct PriorityKernel {
  LatticeComposition lc{2, 1, 1};
  std::vector<int> plane;
  int d1 = 0, d2 = 0, dp = 0, f1 = 0, f2 = 0, fp = 0;
  PriorityKernel() {
    plane = test::RegisterBoxFaces(*lc, {1, 0, 0, 1, 1, 1});
    // A constructor cannot use the fatal gtest assertions, so this one only reports. The lines
    // below rely on both triangles being present.
    EXPECT_EQ(plane.size(), 2u);
    d1 = lc.NewDomain(11);
    d2 = lc.NewDomain(12);
    const int dparts[2] = {d1, d2};
    dp = TopoModel::NewParentDomainOfParts(*lc, dparts, 2);
    f1 = lc.NewFace(21);
    f2 = lc.NewFace(22);
    fp = TopoModel::NewParentTopoFaceOfTwo(*lc, f1, f2);
    // Each triangle is tied to a part, not to the parent face, so the two can be given different
    // priorities. The parent fp carries no triangle of its own.
    KernelMesh::SetTriangleTopoFace(*lc, plane[0], f1);
    KernelMesh::SetTriangleTopoFace(*lc, plane[1], f2);
    lc.Label({{{0, 0, 0, 1, 1, 1}, d1}, {{1, 0, 0, 2, 1, 1}, d2}});
  }
  // Takes the handle, such as 11, and not the domain id d1. Records are appended, so two calls
  // with one handle keep their order, on which the rule that the last one wins depends.
  void DomainPriority(int handle, std::uint32_t p) {
    lc->constraints.domainPriorities[kernel::Handle<int>{handle}].records.push_back(p);
  }
  // The key also has a side component, which these tests leave at 0.
  void FacePriority(int handle, std::uint32_t p) {
    lc->constraints.facePriorities[kernel::SidedHandle{kernel::Handle<int>{handle}, 0}].records.push_back(p);
  }
};

TEST(DomainComposition, PrioritiesRiseThroughThePartTreesAndTheLastConstraintWins) {
  struct Constraint {
    int handle;
    std::uint32_t priority;
  };
  struct Row {
    const char* name;
    std::vector<Constraint> domains, faces;
    std::uint32_t d1, d2, dp, f1, f2, fp;
  };
  // In the third row the parent domain gets the larger of 3 and 5, and the parent face the larger
  // of 7 and 2. In the last row 3 followed by 1 leaves 1, so repeated constraints replace each
  // other while parts are combined by maximum.
  const Row rows[] = {
      {"no constraint", {}, {}, 0, 0, 0, 0, 0, 0},
      {"one part lifts its parent", {{11, 3}}, {{22, 4}}, 3, 0, 3, 0, 4, 4},
      {"the highest part counts", {{11, 3}, {12, 5}}, {{21, 7}, {22, 2}}, 3, 5, 5, 7, 2, 7},
      {"a later constraint for the same record wins", {{11, 3}, {11, 1}}, {{21, 2}, {21, 6}}, 1, 0, 1, 6, 0, 6},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    PriorityKernel pk;
    for (const Constraint& d : row.domains) pk.DomainPriority(d.handle, d.priority);
    for (const Constraint& f : row.faces) pk.FacePriority(f.handle, f.priority);
    Composition c(*pk.lc);
    IdentifyComponents(c);
    EXPECT_EQ(DomainPriority(c, pk.d1), row.d1);
    EXPECT_EQ(DomainPriority(c, pk.d2), row.d2);
    EXPECT_EQ(DomainPriority(c, pk.dp), row.dp);
    EXPECT_EQ(FacePriority(c, pk.f1), row.f1);
    EXPECT_EQ(FacePriority(c, pk.f2), row.f2);
    EXPECT_EQ(FacePriority(c, pk.fp), row.fp);
    EXPECT_EQ(DomainPriority(c, 999), 0u) << "an id outside the records";
    // Seen domains count while unresolved; the decided ones only once resolved.
    const int a = ComponentOf(c, *pk.lc, {0, 0, 0, 1, 1, 1});
    EXPECT_EQ(ComponentSeenDomainPriority(c, a), row.d1);
    EXPECT_EQ(ComponentDomainPriority(c, a), 0u);
    // The component is resolved by hand to switch the query from 0 to the decided domains. Giving
    // it the parent instead of d1 also shows that a risen priority is used: in the second row dp
    // brings the 3 of its part d1.
    c.components[a].resolved = 1;
    c.components[a].domains = {0, pk.dp};
    EXPECT_EQ(ComponentDomainPriority(c, a), row.dp) << "the new-domain id 0 counts for nothing";
    EXPECT_EQ(Warnings(pk.lc.k.capture), 0);
  }
}

TEST(DomainComposition, FacesBetweenTwoComponentsRefuseTheirMergeOnlyWhenTheyOutrankBoth) {
  // Both slabs resolved with a domain of priority 4. -1: the triangle has no topo face.
  struct Row {
    const char* name;
    int face1, face2;
    bool active1, active2;
    bool allowed;
  };
  // Equal rank already refuses: faces of 4 and 4 against domains of 4 give false. One active
  // triangle whose face is below 4, or that has no face, is enough to allow the merge. Inactive
  // triangles are passed over, so 9 and an inactive 3 refuse, and with none active nothing is left
  // to allow it.
  const Row rows[] = {
      {"both faces at the domains' priority", 4, 4, true, true, false},
      {"both faces above it", 9, 5, true, true, false},
      {"one face without priority", 9, 0, true, true, true},
      {"one face below it", 3, 9, true, true, true},
      {"one triangle without topo face", 9, -1, true, true, true},
      {"the low face's triangle no longer active", 9, 3, true, false, false},
      {"no active triangle between them", 3, 3, false, false, false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    PriorityKernel pk;
    pk.DomainPriority(11, 4);
    pk.DomainPriority(12, 4);
    // A value of 0 adds no constraint at all, which differs from -1, where the triangle loses its
    // topo face below.
    if (row.face1 > 0) pk.FacePriority(21, row.face1);
    if (row.face2 > 0) pk.FacePriority(22, row.face2);
    if (row.face2 < 0) KernelMesh::SetTriangleTopoFace(*pk.lc, pk.plane[1], 0);
    Composition c(*pk.lc);
    IdentifyComponents(c);
    const int a = ComponentOf(c, *pk.lc, {0, 0, 0, 1, 1, 1}), b = ComponentOf(c, *pk.lc, {1, 0, 0, 2, 1, 1});
    // The flags are written after the identification, so that the merge test reads the values of
    // the row.
    c.activeTriangles[pk.plane[0]] = row.active1;
    c.activeTriangles[pk.plane[1]] = row.active2;
    // The domain priority of an unresolved component is 0, so both must be resolved before the
    // comparison with 4 means anything.
    for (const int id : {a, b}) {
      c.components[id].resolved = 1;
      c.components[id].domains = c.components[id].seenDomains;
    }
    EXPECT_EQ(ComponentDomainPriority(c, a), 4u);
    EXPECT_EQ(IsMergeAllowedByFacePriorities(c, a, b), row.allowed);
    // The answer must not depend on the order in which the two components are passed.
    EXPECT_EQ(IsMergeAllowedByFacePriorities(c, b, a), row.allowed);
  }
}

TEST(DomainComposition, APriorityOnAnUnknownHandleIsIgnoredWithOneWarning) {
  struct Row {
    bool onFace;
    const char* warning;
  };
  for (const Row row : {Row{true, "Priority constraint on unknown face 999 ignored"},
                        Row{false, "Priority constraint on unknown domain 999 ignored"}}) {
    SCOPED_TRACE(row.warning);
    // Both runs get the same valid constraints, and only one gets the extra record. The kernels
    // are created outside the lambda because their captured messages are read after it returns.
    auto identify = [&](bool withUnknown, PriorityKernel& pk) {
      pk.DomainPriority(11, 3);
      pk.FacePriority(21, 5);
      if (withUnknown) row.onFace ? pk.FacePriority(999, 8) : pk.DomainPriority(999, 8);
      auto c = std::make_unique<Composition>(*pk.lc);
      IdentifyComponents(*c);
      return c;
    };
    PriorityKernel plain, unknown;
    const auto expected = identify(false, plain);
    const auto got = identify(true, unknown);
    // Both kernels come from the same constructor and so number their records alike, which lets
    // the whole tables be compared. An ignored constraint may neither change a value nor add an
    // entry.
    EXPECT_EQ(got->domainPriorities, expected->domainPriorities);
    EXPECT_EQ(got->facePriorities, expected->facePriorities);
    int warnings = 0;
    for (const test::CapturedMessage& m : unknown.lc.k.capture.Messages()) {
      if (m.description.find(row.warning) == std::string::npos) continue;
      ++warnings;
      EXPECT_EQ(m.code, 1);
      EXPECT_EQ(m.severity, 1);
    }
    EXPECT_EQ(warnings, 1);
    // Counting all warnings as well excludes a second one with a different text, which the search
    // above would pass over.
    EXPECT_EQ(Warnings(unknown.lc.k.capture), 1);
    EXPECT_EQ(Warnings(plain.lc.k.capture), 0);
  }
}

}  // namespace
}  // namespace kyt::surface::BrepConsolidation
