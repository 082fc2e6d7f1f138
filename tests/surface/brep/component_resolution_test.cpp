// The resolution of one component from the domains around it, and the choice of the
// neighbour an undecided component is folded into.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "foundation/kernel/handle.hpp"
#include "support/message_capture.hpp"
#include "surface/brep/component_identification.hpp"
#include "surface/brep/component_resolution.hpp"
#include "surface/brep/composition_fixture.hpp"
#include "surface/brep/priorities.hpp"

namespace kyt::surface::BrepConsolidation {
namespace {

using testing::ComponentOf;
using testing::LatticeComposition;
using kernel::TopoModel;

// Gives an ascending copy, so two sets compare by content whatever order their iterators follow.
// The expected ids have to be sorted as well before the comparison.
std::vector<int> Sorted(const OrderedIntSet& s) {
  std::vector<int> v(s.begin(), s.end());
  std::sort(v.begin(), v.end());
  return v;
}

// Counts messages, not occurrences: a message that holds the text twice still adds 1.
int CountContaining(const test::MessageCapture& capture, const std::string& text) {
  int n = 0;
  for (const std::string& d : capture.Descriptions()) n += d.find(text) != std::string::npos ? 1 : 0;
  return n;
}

// The key is the original handle (11 to 14 here), not the record id that NewDomain returns.
// Records are appended, so a call adds to what the handle already has. Call it before the
// composition is resolved.
void SetDomainPriority(Kernel& k, int handle, std::uint32_t p) {
  k.constraints.domainPriorities[kernel::Handle<int>{handle}].records.push_back(p);
}

// The domains of the resolution rows, by name.
enum Name { kNew, kReg1, kReg2, kArt, kPend, kInf };

// Two slabs across x = 1 in a box of volume 1000 (a global volume of 10): the left slab
// is the component under test, the right one its possible neighbour. Domains with
// handles 11 ... 14: two regular, one artificial, one to wrap; the infinite domain of the
// box topology.
struct ResolutionKernel {
  LatticeComposition lc{2, 1, 1};
  // Indexed by Name. The kNew slot is never assigned and stays 0, which is the value a component
  // resolved as a new domain carries in its domains.
  int ids[6] = {};
  ResolutionKernel() {
    // The square at x = 1 consists of two triangles. They are the wall that makes the two unit
    // cubes separate components.
    EXPECT_EQ(test::RegisterBoxFaces(*lc, {1, 0, 0, 1, 1, 1}).size(), 2u);
    // The box limits are overwritten while the vertices stay where they are, so the slab still
    // measures 1. Against the global volume of 10, the rows use 9.0 as below and 10.5 or 20.0 as
    // above.
    for (int i = 0; i < 3; ++i) {
      lc->mesh.boxMin[i] = 0.0;
      lc->mesh.boxMax[i] = 10.0;
    }
    ids[kReg1] = lc.NewDomain(11);
    ids[kReg2] = lc.NewDomain(12);
    // Handles are passed by address, hence the named variables; a null pointer means a record
    // without handle.
    const int art = 13, pend = 14;
    // The last two arguments tell these records apart: the final one marks an artificial domain,
    // the one before it a domain still to be wrapped.
    ids[kArt] = TopoModel::NewTopoDomain(*lc, &art, nullptr, true, false, true);
    ids[kPend] = TopoModel::NewTopoDomain(*lc, &pend, nullptr, true, true, false);
    ids[kInf] = lc->topology.infiniteDomain;
    EXPECT_TRUE(TopoModel::IsDomainInfinite(*lc, ids[kInf]));
  }
  // Translates names into record ids. An empty list gives an empty set, which stands for a
  // component that sees no domain at all.
  OrderedIntSet Set(const std::vector<Name>& names) const {
    OrderedIntSet s;
    for (const Name n : names) s.insert(ids[n]);
    return s;
  }
};

// Identification runs for real on the two slabs, then the facts the rules read are overwritten
// with the row's values. A row can therefore describe a situation the small lattice could not
// produce, such as a volume of 1e9, and ResolveComponent is tested apart from the identification.
TEST(ComponentResolution, EachRuleDecidesItsComponent) {
  struct Row {
    const char* name;
    std::vector<Name> seen;
    bool outside;               // the component touches the hull
    // When false, the right slab is resolved with kReg2 instead. That alone gives the left slab
    // nothing: the row "1b no extraction" has such a neighbour and stays unresolved.
    bool artificialNeighbour;   // the right slab is resolved with the artificial domain
    bool artifact;
    double volume;
    bool extract, filter;
    // A domain without an entry ranks as 0. In "3 one of two at priority 1" handle 12 has 1 and
    // handle 11 has none, so kReg2 wins alone; with no entries the two tie at 0 and the component
    // stays unresolved.
    std::vector<std::pair<int, std::uint32_t>> priorities;  // handle, priority
    // Resolved is not the same as having a domain: several rows, such as "6 pending wrap only",
    // end resolved with an empty set. When this is false, the domains of the row are not compared.
    bool resolved;
    std::vector<Name> domains;
    const char* line;  // a log line expected once (with the component id after it), or null
  };
  // The number in a name is the rule that decides, and "2 -> 6" passes from one to another.
  // Artificial domains compete by rank: with 2 against 2 both are kept, with 2 against 1 only the
  // regular one is. A domain to wrap is left out of the ranking, so its priority 9 does not beat
  // kReg1. Rows that differ in a single setting, such as 10.5 against 9.0, show which setting
  // turns the result.
  const Row rows[] = {
      {"1a outside: the infinite domain whatever the volume", {}, true, false, false, 1e9, true, true, {}, true,
       {kInf}, nullptr},
      {"1b a cavity with extraction at threshold 0", {}, false, false, false, 0.5, true, false, {}, true, {kNew},
       "  Extracting component "},
      {"1b no extraction: unresolved", {}, false, false, false, 0.5, false, false, {}, false, {}, nullptr},
      {"1c a potential artifact above the global volume", {}, false, false, true, 10.5, true, true, {}, true,
       {kNew}, "  Extracting potential artifact component "},
      {"1d a potential artifact below the global volume", {}, false, false, true, 9.0, true, true, {}, false, {},
       nullptr},
      {"2 -> 6 an artificial neighbour", {}, false, true, false, 1.0, true, false, {}, true, {}, nullptr},
      {"2 -> 6 an artificial neighbour of a potential artifact", {}, false, true, true, 1.0, true, false, {}, false,
       {}, nullptr},
      {"3 one chosen domain", {kReg1}, false, false, false, 1.0, false, false, {}, true, {kReg1}, nullptr},
      {"3 two domains at priority 0", {kReg1, kReg2}, false, false, false, 1.0, false, false, {}, false, {}, nullptr},
      {"3 one of two at priority 1", {kReg1, kReg2}, false, false, false, 1.0, false, false, {{12, 1}}, true, {kReg2},
       nullptr},
      {"3 an artificial domain ranked as high joins", {kReg1, kArt}, false, false, false, 1.0, false, false,
       {{11, 2}, {13, 2}}, true, {kReg1, kArt}, nullptr},
      {"3 an artificial domain ranked lower is left", {kReg1, kArt}, false, false, false, 1.0, false, false,
       {{11, 2}, {13, 1}}, true, {kReg1}, nullptr},
      {"3 pending wrap does not compete", {kReg1, kPend}, false, false, false, 1.0, false, false, {{14, 9}}, true,
       {kReg1}, nullptr},
      {"3a a potential artifact stays", {kReg1}, false, false, true, 1.0, true, true, {}, false, {}, nullptr},
      {"3a a large potential artifact goes on", {kReg1}, false, false, true, 20.0, true, true, {}, true, {kReg1},
       nullptr},
      {"4 leak to the outside", {kReg1}, true, false, false, 1.0, false, false, {}, false, {},
       " Potential leak detected from regular domain(s) to outside in component "},
      {"4 leak to wrap and outside", {kReg1, kPend}, true, false, false, 1.0, false, false, {}, true, {},
       " Potential leak detected from regular domain(s) to wrap and outside in component "},
      {"5a artificial domains only", {kArt}, true, false, false, 1.0, false, false, {}, true, {kArt}, nullptr},
      {"5a a potential artifact stays", {kArt}, false, false, true, 1.0, false, false, {}, false, {}, nullptr},
      {"5b a potential artifact seeing only the infinite domain", {kInf}, false, false, true, 1.0, false, false, {},
       true, {}, nullptr},
      {"6 pending wrap only", {kPend}, true, false, false, 1.0, false, false, {}, true, {}, nullptr},
      {"6 pending wrap only, a potential artifact", {kPend}, false, false, true, 1.0, false, false, {}, false, {},
       nullptr},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    // A new kernel for each row, since priorities and captured messages accumulate and would
    // otherwise reach the next row.
    ResolutionKernel rk;
    Kernel& k = *rk.lc;
    k.params.verbose.Set(2);
    k.mesh.options.nruExtractCavities = row.extract ? 1 : 0;
    k.mesh.options.nruExtractCavitiesVolumeThreshold = 0.0;
    k.mesh.options.filterArtifactsByVolumeRatio = row.filter ? 1 : 0;
    for (const auto& [handle, p] : row.priorities) SetDomainPriority(k, handle, p);
    Composition c(k);
    IdentifyComponents(c);
    // ComponentOf reads the component of the tetrahedra, so it can be called only after
    // IdentifyComponents. Ids are looked up by position and not assumed.
    const int id = ComponentOf(c, k, {0, 0, 0, 1, 1, 1}), other = ComponentOf(c, k, {1, 0, 0, 2, 1, 1});
    // A reference, so the checks after ResolveComponent see its result and not an earlier copy.
    Component& comp = c.components[id];
    comp.seenDomains = rk.Set(row.seen);
    // Component 0 is the outside. The assignment replaces what identification found, because both
    // slabs really lie on the hull and a row needs to be able to describe an enclosed one.
    comp.neighbours = row.outside ? OrderedIntSet{0, other} : OrderedIntSet{other};
    comp.potentialArtifact = row.artifact ? 1 : 0;
    comp.volume = row.volume;
    // The neighbour is resolved beforehand, since its domains matter to the left slab only as a
    // finished result.
    c.components[other].resolved = 1;
    c.components[other].domains = row.artificialNeighbour ? rk.Set({kArt}) : rk.Set({kReg2});
    ResolveComponent(c, id);
    EXPECT_EQ(bool(comp.resolved), row.resolved);
    if (comp.resolved) {
      std::vector<int> expected;
      // kNew maps to 0 here, through the slot that was never assigned.
      for (const Name n : row.domains) expected.push_back(rk.ids[n]);
      std::sort(expected.begin(), expected.end());
      EXPECT_EQ(Sorted(comp.domains), expected);
    }
    // Both families of lines are counted together, so a row without a line also proves that
    // neither an extraction nor a leak was reported, and a row with one proves that nothing came
    // with it.
    const int lines = CountContaining(rk.lc.k.capture, "Extracting") + CountContaining(rk.lc.k.capture, "leak");
    EXPECT_EQ(lines, row.line != nullptr ? 1 : 0);
    if (row.line != nullptr) {
      EXPECT_EQ(CountContaining(rk.lc.k.capture, row.line + std::to_string(id)), 1);
    }
  }
}

// Unlike in the table, the volume is left as identification measured it: one unit cube of six
// tetrahedra, hence "volume 1(6 tetra)". It lies above the threshold of 0.5, so the slab is
// extracted.
TEST(ComponentResolution, TheCavityLineGivesVolumeAndTetrahedra) {
  ResolutionKernel rk;
  Kernel& k = *rk.lc;
  k.params.verbose.Set(2);
  k.mesh.options.nruExtractCavities = 1;
  k.mesh.options.nruExtractCavitiesVolumeThreshold = 0.5;
  Composition c(k);
  IdentifyComponents(c);
  const int id = ComponentOf(c, k, {0, 0, 0, 1, 1, 1});
  c.components[id].seenDomains.clear();
  // The slab lies on the hull. With 0 still among its neighbours it would get the infinite domain,
  // as in row 1a, and no cavity would be reported.
  c.components[id].neighbours = {};
  ResolveComponent(c, id);
  EXPECT_EQ(rk.lc.k.capture.Count("pid -  :   Extracting component " + std::to_string(id) +
                                  " as cavity of volume 1(6 tetra)"),
            1);
  // Domain 0 marks a component that is to become a new domain.
  EXPECT_EQ(Sorted(c.components[id].domains), std::vector<int>{0});
}

// A cube c = [1, 2] x [0, 1] cut off from its three neighbours L (x < 1), R (x > 2) and
// T (the cube above it), which are cut off from each other; all touch the hull.
struct ReductionKernel {
  LatticeComposition lc{3, 2, 1};
  test::ScratchDirectory dir{"reduction"};
  int d1 = 0, d2 = 0, dw = 0;
  ReductionKernel() {
    EXPECT_FALSE(test::RegisterBoxFaces(*lc, {1, 0, 0, 2, 1, 1}).empty());
    // These two walls above c separate T from L and from R. Without them the three would be a
    // single component around c, and the rows need three neighbours.
    EXPECT_FALSE(test::RegisterBoxFaces(*lc, {1, 1, 0, 1, 2, 1}).empty());
    EXPECT_FALSE(test::RegisterBoxFaces(*lc, {2, 1, 0, 2, 2, 1}).empty());
    d1 = lc.NewDomain(11);
    d2 = lc.NewDomain(12);
    dw = lc.NewDomain(13);
    // Record ids start at 1 and the vector at 0, hence the - 1. The record is created as a plain
    // domain and becomes a wrapped one through this flag.
    lc->topology.topoDomains[dw - 1].flags[kernel::kDomainWrapped] = 1;
    // The "reducing" lines are looked for in debug mode at verbosity 2. Debug mode has no default
    // prefix, so one is set in the scratch directory.
    lc->params.debug.Set(true);
    lc->params.debugDeep.Set(false);
    lc->params.debugPrefix.Set(dir.Prefix("run"));
    lc->params.verbose.Set(2);
  }
};

// For each row the strict search runs first and the relaxed one second on the same composition.
// That is possible because the search only proposes a target and leaves c unresolved.
TEST(ComponentResolution, TheReductionTargetFollowsTheCandidatesAndTheRelaxedPasses) {
  // Neighbour settings in the order c meets its neighbours.
  struct Neighbour {
    bool resolved;
    std::vector<int> domains;  // 1: d1, 2: d2, 3: the wrapped domain
    // An enclosed neighbour is made by taking the outside, 0, out of its neighbours.
    bool enclosed, artifact;
  };
  struct Row {
    const char* name;
    std::vector<int> seen;
    bool artifact;
    std::vector<Neighbour> neighbours;
    // 0 adds no priority record at all.
    std::uint32_t d2Priority;
    int strictTarget, relaxedTarget;  // position in c's neighbours, -1: none
    const char* line;                 // the line of the relaxed search
  };
  const Neighbour u{false, {}, false, false};
  // In "the less frequent set is erased" {d1} occurs twice and {d2} once, so position 0 drops out
  // and position 1 is the first left. With priority 3 on d2 the single {d2} at position 2 wins
  // over two {d1}: priority goes before frequency. The first two rows have the same neighbours,
  // and only the potential artifact may be folded into an unresolved one. The numbered "reducing"
  // rows fail the strict search and succeed in the relaxed one.
  const Row rows[] = {
      {"all unresolved: only relaxed, c a potential artifact", {}, true, {u, u, u}, 0, -1, 0, "    reducing "},
      {"all unresolved, the hull keeps them out", {}, false, {u, u, u}, 0, -1, -1, nullptr},
      {"the less frequent set is erased", {1, 2}, false,
       {{true, {2}, false, false}, {true, {1}, false, false}, {true, {1}, false, false}}, 0, 1, 1, "    reducing "},
      {"the priority filter keeps the highest", {1, 2}, false,
       {{true, {1}, false, false}, {true, {1}, false, false}, {true, {2}, false, false}}, 3, 2, 2, "    reducing "},
      {"a neighbour with a wrapped domain is skipped", {1, 3}, false,
       {{true, {3}, false, false}, {true, {1}, false, false}, {true, {2}, false, false}}, 0, 1, 1, "    reducing "},
      {"reducing2: an enclosed potential artifact", {2}, false,
       {u, {true, {1}, true, true}, {true, {1}, false, false}}, 0, -1, 1, "    reducing2 "},
      {"reducing3: a blind component takes a resolved neighbour on the hull", {}, false,
       {u, {true, {1}, false, false}, {true, {2}, false, false}}, 0, -1, 1, "    reducing3 "},
      {"reducing4: a blind component takes an empty one", {}, false,
       {u, {true, {}, false, false}, {true, {3}, false, false}}, 0, -1, 1, "    reducing4 "},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    ReductionKernel rk;
    Kernel& k = *rk.lc;
    if (row.d2Priority != 0) SetDomainPriority(k, 12, row.d2Priority);
    Composition c(k);
    IdentifyComponents(c);
    const int id = ComponentOf(c, k, {1, 0, 0, 2, 1, 1});
    Component& comp = c.components[id];
    std::vector<int> order;
    // The outside is skipped but the iteration order is kept, because the targets of the rows are
    // positions in this list.
    for (const int n : comp.neighbours) {
      if (n != 0) order.push_back(n);
    }
    ASSERT_EQ(order.size(), 3u);
    // Slot 0 is a filler, so that the row values 1 to 3 can be used as indices directly.
    const int domains[4] = {0, rk.d1, rk.d2, rk.dw};
    comp.seenDomains.clear();
    for (const int s : row.seen) comp.seenDomains.insert(domains[s]);
    comp.potentialArtifact = row.artifact ? 1 : 0;
    for (std::size_t i = 0; i < order.size(); ++i) {
      const Neighbour& nb = i < row.neighbours.size() ? row.neighbours[i] : u;
      Component& other = c.components[order[i]];
      // The neighbour has to start on the hull; otherwise the rows that do not ask for an enclosed
      // one would test something else.
      ASSERT_TRUE(other.neighbours.contains(0));
      other.resolved = nb.resolved ? 1 : 0;
      other.domains.clear();
      for (const int d : nb.domains) other.domains.insert(domains[d]);
      other.seenDomains = other.domains;
      other.potentialArtifact = nb.artifact ? 1 : 0;
      if (nb.enclosed) other.neighbours.erase(0);
    }
    // -7 is no component id. The check for 0 after a failed search therefore proves that the
    // search itself writes the target.
    int target = -7;
    EXPECT_EQ(FindReductionTarget(c, id, false, target), row.strictTarget >= 0);
    EXPECT_EQ(target, row.strictTarget >= 0 ? order[row.strictTarget] : 0);
    // The strict search above ran on the same capture, so the relaxed one is judged by the
    // difference in counts.
    const int before = CountContaining(rk.lc.k.capture, "    reducing");
    // The condition also guards the index: a row without a line has relaxedTarget -1, which must
    // not reach order.
    const std::string line = row.line == nullptr ? "" : "pid -  : " + std::string(row.line) + std::to_string(id) +
                                                            " with " + std::to_string(order[row.relaxedTarget]);
    const int lineBefore = row.line == nullptr ? 0 : rk.lc.k.capture.Count(line);
    EXPECT_EQ(FindReductionTarget(c, id, true, target), row.relaxedTarget >= 0);
    EXPECT_EQ(target, row.relaxedTarget >= 0 ? order[row.relaxedTarget] : 0);
    // The text matches the numbered variants too, so exactly one line of any kind may appear; the
    // full line below tells which.
    EXPECT_EQ(CountContaining(rk.lc.k.capture, "    reducing") - before, row.line != nullptr ? 1 : 0);
    if (row.line != nullptr) {
      EXPECT_EQ(rk.lc.k.capture.Count(line) - lineBefore, 1) << line;
    }
    EXPECT_FALSE(comp.resolved) << "the search decides nothing";
  }
}

// The function returns how many candidates it erased and leaves the others in their order.
TEST(ComponentResolution, KeepMostFrequentDomainSetsErasesTheRest) {
  ReductionKernel rk;
  Composition c(*rk.lc);
  IdentifyComponents(c);
  const int id = ComponentOf(c, *rk.lc, {1, 0, 0, 2, 1, 1});
  std::vector<int> order;
  for (const int n : c.components[id].neighbours) {
    if (n != 0) order.push_back(n);
  }
  ASSERT_EQ(order.size(), 3u);
  c.components[order[0]].resolved = 1;
  // The same two domains as in the next component, inserted the other way round.
  c.components[order[0]].domains = {rk.d2, rk.d1};
  c.components[order[1]].resolved = 1;
  c.components[order[1]].domains = {rk.d1, rk.d2};
  // The third candidate is unresolved and its set is not counted below, so it is the one to go.
  c.components[order[2]].resolved = 0;
  OrderedIntSet candidates{order[0], order[1], order[2]};
  DomainSetCounts counts;
  // Both increments have to reach the same key, giving one entry of 2. If the key depended on
  // insertion order there would be two entries of 1.
  ++counts[DomainSetKeyOf(c.components[order[0]].domains)];
  ++counts[DomainSetKeyOf(c.components[order[1]].domains)];
  EXPECT_EQ(KeepMostFrequentDomainSets(c, candidates, counts), 1) << "sets compare by content";
  EXPECT_EQ(std::vector<int>(candidates.begin(), candidates.end()), (std::vector<int>{order[0], order[1]}));
  EXPECT_EQ(KeepMostFrequentDomainSets(c, candidates, {}), 0) << "no count, nothing erased";
  EXPECT_EQ(candidates.size(), 2u);
}

}  // namespace
}  // namespace kyt::surface::BrepConsolidation
