// Removal of undesired wrap components on the wrap grid with hand-classified components:
// bubbles, small domain pieces of an internal wrap, openings wider than the allowed hole in
// the external wrap, the older engine's rules and its component flood.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "foundation/connectivity/regions.hpp"
#include "foundation/containers/int_list.hpp"
#include "foundation/errors/exceptions.hpp"
#include "foundation/kernel/load_time_flags.hpp"
#include "foundation/mesh/mesh_access.hpp"
#include "foundation/quality/measure_set_ops.hpp"
#include "support/exec_self.hpp"
#include "support/message_capture.hpp"
#include "support/per_test_folder.hpp"
#include "support/region_fixtures.hpp"
#include "support/wrap_run_fixtures.hpp"
#include "surface/wrapping/components.hpp"
#include "surface/wrapping/wrap_surface_fixtures.hpp"

namespace kyt::test {
namespace {

// The fixture passes a folder name to PerTestFolder, and the tests that switch on wrap debug hand
// its `dir_` to EnableWrapDebug. The two tests about the refinement variable need no folder and
// are plain TESTs.
class WrapComponentRemoval : public PerTestFolder {
 protected:
  WrapComponentRemoval() : PerTestFolder("wrap_component_removal") {}
};

using kernel::IntList;
using kernel::Kernel;
using kernel::NewWrapMode;
using kernel::OldWrapMode;
namespace KernelMesh = kernel::KernelMesh;
namespace NewWrap = kernel::NewWrap;
namespace VSWWrap = kernel::VSWWrap;
namespace TC = kernel::WrapTetraClass;

constexpr int kDomain = 2;  // the run's domain (the first record after the box's)

// The first n tetrahedra met breadth-first from `start` through faces without a live
// triangle: a component the floods find again when its classes differ from its surround.
std::vector<int> GrowSet(Kernel& k, int start, int n) {
  // The set doubles as the breadth-first queue. It is walked by index because push_back may
  // reallocate it and would invalidate iterators.
  std::vector<int> set{start};
  for (std::size_t i = 0; i < set.size() && static_cast<int>(set.size()) < n; ++i) {
    // The size is tested in both loops, so the set stops at exactly n in the middle of a
    // tetrahedron's faces. The rows for 20 and 21 tetrahedra depend on this exact count.
    for (int face = 1; face <= 4 && static_cast<int>(set.size()) < n; ++face) {
      const int nb = kernel::TetraNeighbours(k.mesh, set[i])[face - 1];
      // Skips neighbours that are not live and those already taken. The linear search is cheap
      // enough for the 25 tetrahedra at most that the tests ask for.
      if (!kernel::IsLiveTetra(k.mesh, nb) || std::find(set.begin(), set.end(), nb) != set.end()) continue;
      if (KernelMesh::IsTetraFaceOpen(k, set[i], face, false)) set.push_back(nb);
    }
  }
  // An EXPECT, since the fatal ASSERT macros cannot be used in a function that returns a value. It
  // fails when the growth runs out of reachable tetrahedra before n.
  EXPECT_EQ(static_cast<int>(set.size()), n);
  return set;
}

double Volume(Kernel& k, const std::vector<int>& set) {
  double v = 0.0;
  for (const int t : set) v += KernelMesh::TetraMeasure(k, t);
  return v;
}

// Sets the stored box so that `volume` is `fraction` of its volume (x stretched).
void SetBoxFraction(Kernel& k, double volume, double fraction) {
  // The x length is solved from volume = fraction * x * yz. With yz = 16, a volume of 2 and a
  // fraction of 0.05, the box becomes 2 / 0.05 / 16 = 2.5 long. Only the stored upper x changes;
  // no vertex moves, so the volume of the piece stays as measured.
  const double yz = (k.mesh.boxMax[1] - k.mesh.boxMin[1]) * (k.mesh.boxMax[2] - k.mesh.boxMin[2]);
  k.mesh.boxMax[0] = k.mesh.boxMin[0] + volume / fraction / yz;
}

std::vector<int> ClassesOf(const WrapRun& run, const std::vector<int>& set) {
  // The result follows the order of `set`, so a test can compare it with a vector holding one
  // repeated class, and a failure prints the position of each odd entry.
  std::vector<int> out;
  for (const int t : set) out.push_back(run.w().tetraClasses[t]);
  return out;
}

void SetClasses(const WrapRun& run, const std::vector<int>& set, int c) {
  for (const int t : set) run.w().tetraClasses[t] = c;
}

std::string TotalLine(const char* name, int deleted, int involved) {
  // CountLine compares whole lines, so this text must match the engine's message character for
  // character, including the wording for a total of zero.
  return std::string("--> ") + name + " deleted " + std::to_string(deleted) + " small bubbles with a total of " +
         std::to_string(involved) + " tetras involved";
}

int CountLine(const std::vector<std::string>& lines, const std::string& line) {
  return static_cast<int>(std::count(lines.begin(), lines.end(), line));
}

// A 4 x 4 x 4 grid with a plate of 8 triangles at z = 2 over [1, 3]^2 (topological face
// `plate`); every tetrahedron NonDomainDefinitely.
struct PlateGrid {
  WrapRun run;
  int plate = 0;
  // A tetrahedron above the plate with a face on it.
  int OnPlate() const {
    // Two tetrahedra share each plate triangle, one on either side. The centroid test picks the
    // upper one, and 0 means that no face with a triangle was found, as on a grid built without
    // the plate.
    Kernel& k = run.k();
    for (int t = 1; t <= k.mesh.tetraCount; ++t) {
      for (int face = 1; face <= 4; ++face) {
        if (KernelMesh::IsTetraFaceOpen(k, t, face, false)) continue;
        if (TetraCentroid(k, t)[2] > 2.0) return t;
      }
    }
    return 0;
  }
};

PlateGrid NewPlateGrid(NewWrapMode mode, bool withPlate) {
  PlateGrid g;
  // The set-up lambda writes the face id into `g.plate` by reference, while the returned run is
  // stored in the same `g`.
  g.run = NewWrapRun(4, 4, 4, mode, kDomain, [&](Kernel& k) {
    // The mode run above is given kDomain as its domain, so the record made here must get just
    // that number. If the fixture numbered domains differently, the run would refer to another
    // record.
    EXPECT_EQ(AddWrapDomain(k, {}), kDomain);
    // The topological face is made even without the plate; it then has no triangles and `plate` is
    // still a valid id.
    g.plate = AddWrapTopoFace(k, 1);
    const double above[3] = {2, 2, 3};
    if (withPlate) AddWrapSurface(k, {1, 1, 2, 3, 3, 2}, above, g.plate, kDomain, 0);
    k.params.version.Set(6);
  });
  // Every test starts from one definite class and overwrites just the tetrahedra it cares about,
  // so that a component is set off by its class alone.
  g.run.SetAllClasses(TC::NonDomainDefinitely);
  return g;
}

TEST_F(WrapComponentRemoval, SmallDomainPiecesOfAnInternalWrap) {
  struct Row {
    const char* name;
    int n;
    double fraction;  // of the box volume
    bool lid;
    int expected;
  };
  // Each later row changes one thing from the first. Together they place the count limit between
  // 20 and 21 tetrahedra and the volume limit between 5 % and 7 % of the box, and show that a lid
  // face protects a piece that meets both limits.
  const Row rows[] = {
      {"20 tetrahedra, 5 %, no lid", 20, 0.05, false, TC::NonDomain},
      {"21 tetrahedra stay", 21, 0.05, false, TC::Domain},
      {"7 % stays", 20, 0.07, false, TC::Domain},
      {"touching a lid face stays", 20, 0.05, true, TC::Domain},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    // A new grid for each row, since the call rewrites classes and the row stretches the stored
    // box.
    PlateGrid g = NewPlateGrid(NewWrapMode::InternalExplicit, true);
    Kernel& k = g.run.k();
    // Growing from a tetrahedron on the plate gives the piece a face with a triangle, so it is no
    // bubble in the sense of the next test and the small-piece rule has to decide.
    const std::vector<int> piece = GrowSet(k, g.OnPlate(), row.n);
    SetClasses(g.run, piece, TC::Domain);
    // The fraction refers to the piece's own volume, so the box can be set only after the piece is
    // known.
    SetBoxFraction(k, Volume(k, piece), row.fraction);
    // Naming the plate's topological face in `domainFaces` is what makes it a lid for this run.
    if (row.lid) g.run.w().domainFaces = {g.plate};
    ASSERT_EQ(NewWrap::RemoveUndesiredDomainComponents(g.run.w()), 0);
    EXPECT_EQ(ClassesOf(g.run, piece), std::vector<int>(piece.size(), row.expected));
  }
}

TEST_F(WrapComponentRemoval, BubblesWithoutATriangleFace) {
  struct Row {
    const char* name;
    int bubble, surround;
    int definite;  // a definite class given to one bubble tetrahedron, 0 for none
    int expected;
  };
  // A bubble takes the indefinite class of its surround, even where the surround is definite. One
  // tetrahedron with the definite class of the bubble's own side keeps the whole bubble, which
  // also shows that the definite and indefinite classes of one side are flooded as one component.
  const Row rows[] = {
      {"domain bubble", TC::Domain, TC::NonDomainDefinitely, 0, TC::NonDomain},
      {"domain bubble holding a DomainDefinitely tetrahedron", TC::Domain, TC::NonDomainDefinitely,
       TC::DomainDefinitely, TC::Domain},
      {"non-domain bubble", TC::NonDomain, TC::DomainDefinitely, 0, TC::Domain},
      {"non-domain bubble holding a NonDomainDefinitely tetrahedron", TC::NonDomain, TC::DomainDefinitely,
       TC::NonDomainDefinitely, TC::NonDomain},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    PlateGrid g = NewPlateGrid(NewWrapMode::InternalExplicit, false);
    Kernel& k = g.run.k();
    // Replaces the class that NewPlateGrid gave the grid. It must come before the bubble is
    // classified, or it would wipe the bubble out.
    g.run.SetAllClasses(row.surround);
    // 25 tetrahedra: above the small-piece limit.
    const std::vector<int> bubble = GrowSet(k, g.run.k().mesh.tetraCount / 2, 25);
    SetClasses(g.run, bubble, row.bubble);
    if (row.definite != 0) g.run.w().tetraClasses[bubble.back()] = row.definite;
    ASSERT_EQ(NewWrap::RemoveUndesiredDomainComponents(g.run.w()), 0);
    // The definite tetrahedron is the last of the bubble and keeps its own class, so it is left
    // out of the comparison: 24 of the 25 are compared in those rows, all 25 in the others.
    std::vector<int> rest(bubble.begin(), bubble.end() - (row.definite != 0 ? 1 : 0));
    EXPECT_EQ(ClassesOf(g.run, rest), std::vector<int>(rest.size(), row.expected));
  }
}

// An 11 x 1 x 2 grid: the lower layer NonDomain, the upper DomainDefinitely, and the
// plane z = 1 between them covered by triangles except over the `holes` first cells (none
// at all with `holes` < 0). Side faces of the lattice are no faces of a neighbour, so the
// lower layer's original area is that of its triangles and its closure area that of the
// holes.
struct Layers {
  WrapRun run;
  std::vector<int> lower;
};

Layers NewLayers(int holes, int version, NewWrapMode mode = NewWrapMode::External) {
  Layers l;
  // The external mode runs with domain 0, the internal modes with the domain added in the set-up.
  l.run = NewWrapRun(11, 1, 2, mode, mode == NewWrapMode::External ? 0 : kDomain, [&](Kernel& k) {
    EXPECT_EQ(AddWrapDomain(k, {}), kDomain);
    const int face = AddWrapTopoFace(k, 1);
    const double above[3] = {0.5, 0.5, 2};
    // With `holes` = 2 the cells 2 to 10 are covered, which makes 9 cells and 18 triangles. A
    // negative count fails the condition at once, so the loop never starts at a negative cell.
    for (int i = holes; holes >= 0 && i < 11; ++i) {
      AddWrapSurface(k, {static_cast<double>(i), 0, 1, i + 1.0, 1, 1}, above, face, kDomain, 0);
    }
    k.params.version.Set(version);
  });
  // The whole grid is classified first and the lower layer after it; in the other order the lower
  // layer would be lost.
  l.run.SetAllClasses(TC::DomainDefinitely);
  l.lower = TetrahedraInside(l.run.k(), {0, 0, 0, 11, 1, 1});
  l.run.SetClassInside({0, 0, 0, 11, 1, 1}, TC::NonDomain);
  return l;
}

TEST_F(WrapComponentRemoval, OpeningsWiderThanTheAllowedHole) {
  struct Row {
    const char* name;
    int holes;  // cells of two triangles each
    int version;
    int expected;
    int deleted;  // components counted in the final line
  };
  // One hole leaves 10 covered cells: closure 1 against original 10 is exactly 0.1 and stays, so
  // the comparison is strict. Two holes give 2 / 9 = 0.22 and the layer is turned into domain, but
  // only from version 6 on. Without triangles the original area is zero, and the bubble rule and
  // the hole rule both report the same layer.
  const Row rows[] = {
      {"closure exactly 0.1 x original stays", 1, 6, TC::NonDomain, 0},
      {"closure above 0.1 x original", 2, 6, TC::Domain, 1},
      {"version 5: no hole rule", 2, 5, TC::NonDomain, 0},
      {"no original surface: a bubble and a hole, counted twice", -1, 6, TC::Domain, 2},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    Layers l = NewLayers(row.holes, row.version);
    Kernel& k = l.run.k();
    EnableWrapDebug(k, dir_.string());
    MessageCapture messages;
    // The capture has to be attached before the call, since the checks below read the lines that
    // the call sends.
    messages.Attach(k);
    ASSERT_EQ(NewWrap::RemoveUndesiredDomainComponents(l.run.w()), 0);
    EXPECT_EQ(ClassesOf(l.run, l.lower), std::vector<int>(l.lower.size(), row.expected));
    const std::vector<std::string> lines = messages.Texts();
    const int n = static_cast<int>(l.lower.size());
    // The closing line is expected exactly once, even when nothing was deleted. Its tetrahedron
    // total grows with each deletion, so a layer reported by two rules adds its size twice.
    EXPECT_EQ(CountLine(lines, TotalLine("RemoveUndesiredDomainComponents", row.deleted, row.deleted * n)), 1);
    if (row.holes == 2 && row.version == 6) {
      // Closure 2 x 1.0 over an original surface of 18 x 0.5.
      EXPECT_EQ(CountLine(lines, " deleting domain found by max-hole-size with area of closure faces > 0.1 * area of "
                                 "original bounding faces:0.222222"),
                1);
    }
    // One line from each of the two rules, which accounts for the count of 2 in the total.
    if (row.holes < 0) {
      EXPECT_EQ(CountLine(lines, " deleting domain surrounded by wrap faces"), 1);
      EXPECT_EQ(CountLine(lines, " deleting domain found by max-hole-size explicit area = 0. "), 1);
    }
  }
}

TEST_F(WrapComponentRemoval, FailuresOfTheNewerEngine) {
  {
    SCOPED_TRACE("an unset version throws");
    Layers l = NewLayers(1, 6);
    // Clears the version that the set-up had stored. The hole rule depends on the version, so the
    // removal has to ask for it and ends in an exception, not in a return code.
    l.run.k().params.version = {};
    try {
      NewWrap::RemoveUndesiredDomainComponents(l.run.w());
      ADD_FAILURE() << "no exception";
    } catch (const kernel::KernelException& e) {
      EXPECT_NE(std::string(e.what()).find("No default for version"), std::string::npos) << e.what();
    }
  }
  {
    SCOPED_TRACE("classes that do not cover the tetrahedra");
    Layers l = NewLayers(1, 6);
    // Only the stored count is lowered by one; the array keeps its length. The mismatch with the
    // mesh is reported as -1, without an exception.
    l.run.w().tetraClassCount = l.run.k().mesh.tetraCount - 1;
    EXPECT_EQ(NewWrap::RemoveUndesiredDomainComponents(l.run.w()), -1);
  }
}

TEST_F(WrapComponentRemoval, OlderEngineRemovesDomainsWithoutADefiniteTetrahedron) {
  struct Row {
    const char* name;
    OldWrapMode mode;
    bool definite;  // one DomainDefinitely tetrahedron in the domain layer
    int expected;
  };
  // The older rule looks for a definite tetrahedron in the domain component and acts in internal
  // mode only. In external mode the same layer stays as it is.
  const Row rows[] = {
      {"internal mode", OldWrapMode::Internal, false, TC::NonDomain},
      {"internal mode, one definite tetrahedron", OldWrapMode::Internal, true, TC::Domain},
      {"external mode", OldWrapMode::External, false, TC::Domain},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    Layers l = NewLayers(1, 6, NewWrapMode::InternalImplicit);
    Kernel& k = l.run.k();
    const std::vector<int> upper = TetrahedraInside(k, {0, 0, 1, 11, 1, 2});
    // NewLayers leaves the upper layer DomainDefinitely, which would protect it in every row, so
    // it is set back to the plain class before one tetrahedron may be made definite again.
    l.run.SetClassInside({0, 0, 1, 11, 1, 2}, TC::Domain);
    if (row.definite) l.run.w().tetraClasses[upper.front()] = TC::DomainDefinitely;
    EnableWrapDebug(k, dir_.string());
    MessageCapture messages;
    messages.Attach(k);
    // The older engine takes the kernel, the class array, its length and its own mode, not the
    // wrap context. The mode given to NewLayers therefore only shapes the fixture.
    ASSERT_EQ(VSWWrap::remove_volumes_enclosed_by_created_faces(k, l.run.w().tetraClasses,
                                                                l.run.w().tetraClassCount, row.mode),
              0);
    // The first tetrahedron is the one that may be definite. Dropping it in every row lets one
    // expected class serve for the rest.
    const std::vector<int> rest(upper.begin() + 1, upper.end());
    EXPECT_EQ(ClassesOf(l.run, rest), std::vector<int>(rest.size(), row.expected));
    EXPECT_EQ(ClassesOf(l.run, l.lower), std::vector<int>(l.lower.size(), TC::NonDomain)) << "it has triangle faces";
    const bool removed = row.expected == TC::NonDomain;
    const std::vector<std::string> lines = messages.Texts();
    EXPECT_EQ(CountLine(lines, " deleting domain that has no definitely-domain tetra"), removed ? 1 : 0);
    // The total still counts the whole upper layer, including the tetrahedron dropped from the
    // class comparison.
    EXPECT_EQ(CountLine(lines, TotalLine("remove_volumes_enclosed_by_created_faces", removed ? 1 : 0,
                                         removed ? static_cast<int>(upper.size()) : 0)),
              1);
  }
}

// The older flood from the centre tetrahedron of an all-NonDomain grid, two of its
// neighbours GapAdjacent and InGap.
struct GapFlood {
  PlateGrid g = NewPlateGrid(NewWrapMode::External, false);
  int start = 0, gapAdjacent = 0, inGap = 0;

  GapFlood() {
    Kernel& k = g.run.k();
    g.run.SetAllClasses(TC::NonDomain);
    // Takes the lowest-numbered tetrahedron with a neighbour across all four faces, so that the
    // entries 0 and 1 read below are real tetrahedra and not the outside.
    for (int t = 1; start == 0 && t <= k.mesh.tetraCount; ++t) {
      const int* n = kernel::TetraNeighbours(k.mesh, t);
      if (n[0] != 0 && n[1] != 0 && n[2] != 0 && n[3] != 0) start = t;
    }
    gapAdjacent = kernel::TetraNeighbours(k.mesh, start)[0];
    inGap = kernel::TetraNeighbours(k.mesh, start)[1];
    g.run.w().tetraClasses[gapAdjacent] = TC::GapAdjacent;
    g.run.w().tetraClasses[inGap] = TC::InGap;
  }
  std::vector<int> Flood(bool excludeGap, int c1 = 0, int c2 = 0, int c3 = 0) {
    // The list is both input and output: it holds the seed on entry, and the flood appends what it
    // reaches. The entries are copied out before the list is freed. Classes of 0 for c1 to c3 set
    // no restriction.
    IntList* list = IntList::Create(11);
    IntList::Append(list, start);
    EXPECT_EQ(VSWWrap::FloodTetraComponent(g.run.k(), list, nullptr, g.run.w().tetraClasses, c1, c2, c3, excludeGap,
                                           true),
              0);
    std::vector<int> out(list->data, list->data + list->count);
    IntList::Free(list);
    return out;
  }
  static bool Holds(const std::vector<int>& v, int t) { return std::find(v.begin(), v.end(), t) != v.end(); }
};

TEST_F(WrapComponentRemoval, OlderFloodClassesAndGapExclusion) {
  // The variable changes whether InGap is entered under the exclusion, so these rows hold only
  // with it unset; the child run below covers the other case.
  if (kernel::PreciseWrapGapRefinementOn()) GTEST_SKIP() << "rows for PreciseWrapGapRefinement unset";
  GapFlood f;
  Kernel& k = f.g.run.k();
  const std::vector<int> all = f.Flood(false);
  EXPECT_EQ(static_cast<int>(all.size()), k.mesh.tetraCount) << "no triangle: the whole grid";
  const std::vector<int> excluded = f.Flood(true);
  EXPECT_FALSE(GapFlood::Holds(excluded, f.gapAdjacent)) << "GapAdjacent never entered under the exclusion";
  EXPECT_TRUE(GapFlood::Holds(excluded, f.inGap)) << "InGap entered without PreciseWrapGapRefinement";
  // With class codes given, only neighbours of those classes are entered. The start is NonDomain
  // and still in the result, since a seed is not tested against the codes.
  const std::vector<int> codes = f.Flood(false, TC::GapAdjacent, TC::InGap, 0);
  EXPECT_EQ(codes.size(), 3u) << "the start and the two gap neighbours only";
  {
    SCOPED_TRACE("a region bounds the flood");
    IntList* region = IntList::Create(11);
    IntList::Append(region, f.inGap);
    IntList* list = IntList::Create(11);
    IntList::Append(list, f.start);
    EXPECT_EQ(VSWWrap::FloodTetraComponent(k, list, region, nullptr, 0, 0, 0, false, true), 0);
    // The region also limits just the tetrahedra that are added: the start is not in it and stays
    // as first entry, while the GapAdjacent neighbour is left out. No class array is needed here.
    EXPECT_EQ(std::vector<int>(list->data, list->data + list->count), (std::vector<int>{f.start, f.inGap}));
    IntList::Free(list);
    IntList::Free(region);
  }
  {
    SCOPED_TRACE("no list, an empty list");
    // A missing list is an error, -1, while an empty one is a flood with nothing to do: it returns
    // 0 and stays empty.
    EXPECT_EQ(VSWWrap::FloodTetraComponent(k, nullptr, nullptr, nullptr, 0, 0, 0, false, true), -1);
    IntList* list = IntList::Create(11);
    EXPECT_EQ(VSWWrap::FloodTetraComponent(k, list, nullptr, nullptr, 0, 0, 0, false, true), 0);
    EXPECT_EQ(list->count, 0);
    IntList::Free(list);
  }
}

TEST(WrapComponentRemovalFlags, TheRefinementRowRunsWithTheVariableSet) {
  if (kernel::PreciseWrapGapRefinementOn()) GTEST_SKIP() << "already the child run";
  // The flag is tested in a second process of this same program, started with the variable in its
  // environment. The filter limits that process to the suite below, and the skip above keeps a run
  // that already has the variable from starting another.
  EXPECT_EQ(ExecSelf({{"PreciseWrapGapRefinement", ""}, {"GTEST_FILTER", "WrapGapRefinementOn.*"}}), 0);
}

TEST(WrapGapRefinementOn, OlderFloodExcludesInGapTetrahedra) {
  // In an ordinary run this test skips; it does its work in the child process started above.
  if (!kernel::PreciseWrapGapRefinementOn()) GTEST_SKIP() << "runs with PreciseWrapGapRefinement set";
  GapFlood f;
  const std::vector<int> excluded = f.Flood(true);
  EXPECT_FALSE(GapFlood::Holds(excluded, f.gapAdjacent));
  EXPECT_FALSE(GapFlood::Holds(excluded, f.inGap));
  // The variable affects the exclusion alone: a flood that does not exclude the gap still enters
  // InGap.
  EXPECT_TRUE(GapFlood::Holds(f.Flood(false), f.inGap)) << "only under the exclusion";
}

}  // namespace
}  // namespace kyt::test
