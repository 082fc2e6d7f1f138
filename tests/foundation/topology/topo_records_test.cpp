// Topology records: adders, recursive predicates over record trees, id maps, box topology
// and invalidation.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "foundation/kernel/single_kernel.hpp"
#include "foundation/queries/entity_queries.hpp"
#include "foundation/topology/topology_fixture.hpp"

namespace kyt::kernel {
namespace {

using Records = std::vector<TopoRecord>;

// Record ids are 1-based while the tables are 0-based, so id 1 is element 0. Nothing is checked
// here: id 0 would index before the table. The reference points into a vector, so use it at once
// and take a new one after any call that appends a record.
TopoRecord& D(Kernel& k, int d) { return k.topology.topoDomains[d - 1]; }
TopoRecord& F(Kernel& k, int f) { return k.topology.topoFaces[f - 1]; }

// Makes a domain with neither original id nor tag (both null) and returns its id. The flag byte is
// written straight into the record, so a case can set exactly one flag; the default -1 sets none,
// which leaves 0 usable as a flag index.
int Leaf(Kernel& k, int flag = -1) {
  const int d = TopoModel::NewTopoDomain(k, nullptr, nullptr, false, false, false);
  if (flag >= 0) D(k, d).flags[flag] = 1;
  return d;
}
// A braced list is evaluated left to right and before the call, so parts get lower ids than their
// parent: Parent(k, {Leaf(k), Leaf(k)}) on an empty kernel makes leaves 1 and 2 and returns 3.
int Parent(Kernel& k, std::initializer_list<int> parts) {
  return TopoModel::NewParentDomainOfParts(k, parts.begin(), static_cast<int>(parts.size()));
}

// Each case builds a small tree and asks one question of the record it returns.
struct TreeCase {
  const char* name;
  // Returns the id of the tree's root, which is then handed to ask on the same kernel.
  std::function<int(Kernel&)> build;
  std::function<bool(const Kernel&, int)> ask;
  bool expected;
};

TEST(TopoRecords, RecursivePredicatesOverRecordTrees) {
  const TreeCase cases[] = {
      {"parent over an infinite domain is infinite",
       [](Kernel& k) { return TopoModel::NewParentDomain(k, Leaf(k, kDomainInfinite)); }, TopoModel::IsDomainInfinite, true},
      {"grandparent over an implicit domain is implicit",
       [](Kernel& k) { return Parent(k, {Leaf(k), Parent(k, {Leaf(k, kDomainImplicit)})}); }, TopoModel::IsDomainImplicit,
       true},
      {"wrapped answers the parent's own flag only",
       [](Kernel& k) { return TopoModel::NewParentDomain(k, Leaf(k, kDomainWrapped)); }, TopoModel::IsDomainWrapped, false},
      {"gap-fill flag reads the own byte only",
       [](Kernel& k) { return TopoModel::NewParentDomain(k, Leaf(k, kDomainGapFill)); }, TopoModel::GetDomainGapFillFlag,
       false},
      {"gap-fill test is recursive",
       [](Kernel& k) { return TopoModel::NewParentDomain(k, Leaf(k, kDomainGapFill)); }, TopoModel::IsDomainGapFill, true},
      {"to-wrap through a part", [](Kernel& k) { return Parent(k, {Leaf(k), Leaf(k, kDomainToWrap)}); },
       TopoModel::IsDomainToWrap, true},
      {"none of the parts artificial", [](Kernel& k) { return Parent(k, {Leaf(k), Leaf(k)}); },
       TopoModel::IsDomainArtificial, false},
      {"to-keep answered by a part although the parent's flag is clear",
       [](Kernel& k) {
         // The flag is set on the part alone, before the parent is made, so a true answer for the
         // parent can only have come from below it.
         const int d = Leaf(k);
         D(k, d).toKeep = true;
         return TopoModel::NewParentDomain(k, d);
       },
       TopoModel::IsDomainToKeep, true},
      {"original through a part",
       [](Kernel& k) {
         const int id = 12;
         return TopoModel::NewParentDomain(k, TopoModel::NewTopoDomain(k, &id, nullptr, false, false, false));
       },
       TopoModel::IsDomainOriginal, true},
      {"all-artificial: own flag set but one part not artificial",
       [](Kernel& k) {
         // Leaves 1 and 2 under parent 3. The parent's byte is set by hand afterwards, and leaf 2
         // still makes the answer false: the leaves decide, not the record's own flag.
         const int p = Parent(k, {Leaf(k, kDomainArtificial), Leaf(k)});
         D(k, p).flags[kDomainArtificial] = 1;
         return p;
       },
       TopoModel::IsDomainAllArtificial, false},
      {"all-artificial: own flag clear, every leaf artificial",
       [](Kernel& k) {
         // The opposite of the case before: neither parent carries the flag, but the three leaves
         // at two depths do, and that is enough.
         return Parent(k, {Leaf(k, kDomainArtificial), Parent(k, {Leaf(k, kDomainArtificial), Leaf(k, kDomainArtificial)})});
       },
       TopoModel::IsDomainAllArtificial, true},
      {"tag of a grandchild",
       [](Kernel& k) {
         // The tagged leaf is made first and gets id 1, the untagged one 2, the middle parent 3
         // and the root 4. The tag is reached by the path 4, 3, 1, so looking at direct parts
         // alone would miss it.
         const int tag = 77;
         const int leaf = TopoModel::NewTopoDomain(k, nullptr, &tag, false, false, false);
         return Parent(k, {Leaf(k), TopoModel::NewParentDomain(k, leaf)});
       },
       [](const Kernel& k, int d) {
         // A separate variable from the one used in build, so the match has to be on the number 77
         // and not on the address passed.
         const int tag = 77;
         return TopoModel::DomainHasTag(k, d, &tag);
       },
       true},
      {"a tag no record carries",
       [](Kernel& k) { return Parent(k, {Leaf(k), Leaf(k)}); },
       [](const Kernel& k, int d) {
         const int tag = 5;
         return TopoModel::DomainHasTag(k, d, &tag);
       },
       false},
      {"face: single part over two parts is composite",
       [](Kernel& k) {
         // Faces 1 and 2 go under 3, and 3 alone under 4. The root has a single part, so the
         // answer has to come from following it down to record 3, which has two.
         const int a = TopoModel::NewEmptyTopoFace(k), b = TopoModel::NewEmptyTopoFace(k);
         return TopoModel::NewParentTopoFace(k, TopoModel::NewParentTopoFaceOfTwo(k, a, b));
       },
       TopoModel::IsTopoFaceComposite, true},
      {"face: chain of single parts ending in a leaf is not composite",
       [](Kernel& k) {
         // The chain is 3, 2, 1 with one part at each step, so no record on the way down has
         // several parts.
         const int a = TopoModel::NewEmptyTopoFace(k);
         return TopoModel::NewParentTopoFace(k, TopoModel::NewParentTopoFace(k, a));
       },
       TopoModel::IsTopoFaceComposite, false},
      {"edge: artificial through the box edge part",
       [](Kernel& k) {
         // The box records must exist first, since boxEdge holds the id of the edge made here.
         TopoModel::CreateBoxTopology(k);
         return TopoModel::NewParentTopoEdge(k, k.topology.boxEdge);
       },
       TopoModel::IsTopoEdgeInfinite, true},
      {"edge: a plain edge is not artificial",
       [](Kernel& k) {
         const int id = 3;
         return TopoModel::NewTopoEdge(k, &id, nullptr);
       },
       TopoModel::IsTopoEdgeArtificial, false},
  };
  for (const TreeCase& c : cases) {
    // A new kernel for each case restarts the ids at 1 and keeps records of earlier cases out of
    // the answer.
    auto k = test::NewKernel();
    const int root = c.build(*k);
    EXPECT_EQ(c.ask(*k, root), c.expected) << c.name;
  }
}

TEST(TopoRecords, PartCountsContainmentAndSharedParts) {
  auto k = test::NewKernel();
  // Ids in order of creation: c = 1, b = 2, a = 3 with part 1, d = 4 with parts 3 and 2.
  const int c = Leaf(*k), b = Leaf(*k);
  const int a = Parent(*k, {c});
  const int d = Parent(*k, {a, b});
  EXPECT_EQ(TopoModel::CountDomainParts(*k, d), 3);  // a, c below a, b
  EXPECT_EQ(TopoModel::CountDomainParts(*k, c), 0);
  EXPECT_TRUE(TopoModel::DomainContains(*k, d, c));
  // A record contains itself, although the part count above leaves the record itself out.
  EXPECT_TRUE(TopoModel::DomainContains(*k, d, d));
  EXPECT_FALSE(TopoModel::DomainContains(*k, a, b));

  const int e = Parent(*k, {b, Leaf(*k)});
  EXPECT_TRUE(TopoModel::DomainsSharePart(*k, d, e));  // both hold b directly
  EXPECT_FALSE(TopoModel::DomainsSharePart(*k, e, a));
  // The parts lists are what is compared: c lies below d, but its own list is empty, so nothing
  // can be shared.
  EXPECT_FALSE(TopoModel::DomainsSharePart(*k, c, d));  // c has no parts
}

TEST(TopoRecords, AddersSetTheirFieldsAndReturnTheNewSize) {
  auto k = test::NewKernel();
  const int id = 9, tag = 4;
  // Adders return the size of the table after the append, which is also the id of the new record.
  // The first one is therefore 1.
  const int d1 = TopoModel::NewTopoDomainWithRef(*k, &id, &tag, 3, true, true);
  EXPECT_EQ(d1, 1);
  EXPECT_EQ(D(*k, 1).ref, 3);
  EXPECT_EQ(D(*k, 1).flags[kDomainToWrap], 1);
  EXPECT_EQ(D(*k, 1).flags[kDomainImplicit], 0);

  const int d2 = TopoModel::NewImplicitTopoDomain(*k, &id, false, false, true);
  EXPECT_EQ(d2, 2);
  EXPECT_EQ(D(*k, 2).flags[kDomainImplicit], 1);
  EXPECT_EQ(D(*k, 2).flags[kDomainArtificial], 1);
  // This adder takes no tag, and a record without one holds 0.
  EXPECT_EQ(D(*k, 2).tag, 0);

  const int e = TopoModel::NewEmptyTopoDomain(*k);
  EXPECT_TRUE(D(*k, e).toKeep);
  EXPECT_EQ(D(*k, e).flags[kDomainImplicit], 1);

  // One part: as NewParentDomain (ref of the part); several: ref 0. toKeep starts clear.
  const int one = TopoModel::NewParentDomainOfParts(*k, &d1, 1);
  EXPECT_EQ(D(*k, one).ref, 3);
  EXPECT_FALSE(D(*k, one).toKeep);
  const int pair[2] = {d1, d2};
  const int two = TopoModel::NewParentDomainOfParts(*k, pair, 2);
  // The parts' refs are not merged: d1 has ref 3, yet the parent of two gets 0. The parts keep the
  // order in which they were passed.
  EXPECT_EQ(D(*k, two).ref, 0);
  EXPECT_EQ(D(*k, two).parts, (std::vector<int>{d1, d2}));

  // Parent faces start with toKeep set and take a single part's ref.
  const int f = TopoModel::NewTopoFaceWithRef(*k, &id, &tag, 6);
  const int pf = TopoModel::NewParentTopoFace(*k, f);
  EXPECT_EQ(F(*k, pf).ref, 6);
  EXPECT_TRUE(F(*k, pf).toKeep);
  EXPECT_FALSE(F(*k, pf).inserted);
  // Each kind of record is numbered in its own table, so the first volume is 1 although domains
  // and faces already exist.
  EXPECT_EQ(TopoModel::NewTopoVolume(*k, &id), 1);
  EXPECT_TRUE(k->topology.topoVolumes[0].toKeep);
}

TEST(TopoRecords, IdMapsKeepTheFirstRecordOfAnOriginalId) {
  auto k = test::NewKernel();
  // Original id 0 counts as having none, so records made with it must not appear in a map.
  const int seven = 7, zero = 0;
  TopoModel::NewTopoFace(*k, &seven, nullptr);
  TopoModel::NewTopoFace(*k, &zero, nullptr);
  TopoModel::NewTopoFace(*k, &seven, nullptr);
  TopoIdMap map{{99, 99}};  // cleared first
  TopoModel::MapTopoFaceIds(*k, map);
  // Faces 1 and 3 both carry original id 7; the first one wins, and face 2 with id 0 is left out.
  EXPECT_EQ(map, (TopoIdMap{{7, 1}}));

  TopoModel::NewTopoDomain(*k, &zero, nullptr, false, false, false);
  TopoModel::NewTopoDomain(*k, &seven, nullptr, false, false, false);
  TopoModel::NewTopoDomain(*k, &seven, nullptr, false, false, false);
  // The map still holds the face entry {7, 1}. It has to be dropped, or keeping the first entry
  // would hide the right answer: domain 1 has id 0, so 7 belongs to domain 2.
  TopoModel::MapTopoDomainIds(*k, map);
  EXPECT_EQ(map, (TopoIdMap{{7, 2}}));
}

// Id 0 is "none" (a triangle without a domain on one side, an unset face id): every
// predicate answers false for it, and for negative or past-the-table ids, without reading.
TEST(TopoRecords, PredicatesAnswerFalseForIdsOutsideTheTables) {
  // Domains and faces each get a leaf 1 and a parent 2, edges and vertices one record. The tables
  // must not be empty, or a false answer would say nothing about the range check.
  auto k = test::NewKernel();
  const int leaf = Leaf(*k, kDomainInfinite);
  Parent(*k, {leaf});
  const int f = TopoModel::NewEmptyTopoFace(*k);
  TopoModel::NewParentTopoFace(*k, f);
  const int id = 3;
  TopoModel::NewTopoEdge(*k, &id, nullptr);
  TopoModel::NewEmptyTopoVertex(*k);
  // Static, so that the lambdas below can take its address without a capture; a capturing lambda
  // would not convert to the plain function pointer Ask. Its value 0 equals the tag of an untagged
  // record, so reading such a record would give a match.
  static const int tag = 0;
  using Ask = bool (*)(const Kernel&, int);
  const std::pair<const char*, Ask> asks[] = {
      {"IsDomainInfinite", TopoModel::IsDomainInfinite},
      {"IsDomainImplicit", TopoModel::IsDomainImplicit},
      {"IsDomainArtificial", TopoModel::IsDomainArtificial},
      {"IsDomainGapFill", TopoModel::IsDomainGapFill},
      {"IsDomainToKeep", TopoModel::IsDomainToKeep},
      {"IsDomainToWrap", TopoModel::IsDomainToWrap},
      {"IsDomainOriginal", TopoModel::IsDomainOriginal},
      {"IsDomainWrapped", TopoModel::IsDomainWrapped},
      {"GetDomainGapFillFlag", TopoModel::GetDomainGapFillFlag},
      {"IsDomainAllArtificial", TopoModel::IsDomainAllArtificial},
      {"IsTopoFaceIncomplete", TopoModel::IsTopoFaceIncomplete},
      {"IsTopoFaceImplicit", TopoModel::IsTopoFaceImplicit},
      {"IsTopoFaceArtificial", TopoModel::IsTopoFaceArtificial},
      {"IsTopoFaceOriginal", TopoModel::IsTopoFaceOriginal},
      {"IsTopoEdgeArtificial", TopoModel::IsTopoEdgeArtificial},
      {"IsTopoEdgeOriginal", TopoModel::IsTopoEdgeOriginal},
      {"IsTopoVertexOriginal", TopoModel::IsTopoVertexOriginal},
      {"IsTopoFaceComposite", TopoModel::IsTopoFaceComposite},
      {"IsTopoEdgeComposite", TopoModel::IsTopoEdgeComposite},
      {"IsTopoVertexComposite", TopoModel::IsTopoVertexComposite},
      {"DomainHasTag", [](const Kernel& kk, int d) { return TopoModel::DomainHasTag(kk, d, &tag); }},
      {"TopoFaceHasTag", [](const Kernel& kk, int d) { return TopoModel::TopoFaceHasTag(kk, d, &tag); }},
      {"DomainContains", [](const Kernel& kk, int d) { return TopoModel::DomainContains(kk, d, d); }},
      {"TopoFaceContains", [](const Kernel& kk, int d) { return TopoModel::TopoFaceContains(kk, d, d); }},
      {"DomainsSharePart a", [](const Kernel& kk, int d) { return TopoModel::DomainsSharePart(kk, d, 2); }},
      {"DomainsSharePart b", [](const Kernel& kk, int d) { return TopoModel::DomainsSharePart(kk, 2, d); }},
  };
  // One id for each way out of range: 0 is none, -1 is negative, and 5 is past the largest id made
  // here, which is 2.
  for (int bad : {0, -1, 5}) {
    for (auto [name, ask] : asks) EXPECT_FALSE(ask(*k, bad)) << name << " " << bad;
    EXPECT_EQ(TopoModel::CountDomainParts(*k, bad), 0) << bad;
  }
  // The tables themselves still answer.
  EXPECT_TRUE(TopoModel::IsDomainInfinite(*k, 2));
  EXPECT_FALSE(TopoModel::IsTopoFaceComposite(*k, 2));
}

TEST(TopoRecords, IndexChecksAcceptExactlyTheRecordIds) {
  auto k = test::NewKernel();
  TopoModel::NewEmptyTopoEdge(*k);
  TopoModel::NewEmptyTopoEdge(*k);
  // With two edges the valid ids are 1 and 2; 0 and 3 are the nearest values on either side, where
  // an off-by-one would show.
  const std::pair<int, bool> cases[] = {{-1, false}, {0, false}, {1, true}, {2, true}, {3, false}};
  for (auto [id, valid] : cases) {
    EXPECT_EQ(TopoModel::IsValidTopoEdgeIndex(*k, id), valid) << id;
    // No domain was made, so even 1 and 2 are refused: a check must look at the table of its own
    // kind, not at the edges.
    EXPECT_FALSE(TopoModel::IsValidTopoDomainIndex(*k, id)) << id;
    EXPECT_FALSE(KernelMesh::IsTopoDomainIndex(*k, id)) << id;
  }
}

TEST(TopoRecords, BoxTopologyIsMadeOnce) {
  auto k = test::NewKernel();
  TopoModel::CreateBoxTopology(*k);
  // The box records exist by now, so this call must not add a second set; the sizes below would
  // show it.
  TopoModel::CreateDefaultTopoRecords(*k);
  const TopoModel& t = k->topology;
  ASSERT_EQ(t.topoDomains.size(), 1u);
  ASSERT_EQ(t.topoFaces.size(), 2u);
  ASSERT_EQ(t.topoEdges.size(), 1u);
  EXPECT_TRUE(t.boxTopologyCreated);
  EXPECT_TRUE(TopoModel::IsDomainInfinite(*k, t.infiniteDomain));
  EXPECT_TRUE(TopoModel::IsTopoFaceImplicit(*k, t.boxImplicitFace));
  EXPECT_FALSE(TopoModel::IsTopoFaceArtificial(*k, t.boxImplicitFace));
  EXPECT_TRUE(TopoModel::IsTopoFaceArtificial(*k, t.boxArtificialFace));
  EXPECT_TRUE(TopoModel::IsTopoEdgeArtificial(*k, t.boxEdge));
}

TEST(TopoRecords, InvalidationLogsOnlyWhenTheStateWasValid) {
  testing::CapturedKernel k;
  // Both states are marked valid by hand, so that the first invalidation of each has something to
  // change. The to-keep state is left as the new kernel has it.
  k->mesh.domainsValid = 1;
  k->topology.surfaceTopologyValid = true;
  TopoModel::InvalidateDomains(*k);
  // The first call already cleared the state, so this one must send no message. Four calls in all
  // give two lines.
  TopoModel::InvalidateDomains(*k);
  TopoModel::InvalidateSurfaceTopology(*k);
  TopoModel::InvalidateToKeepTopology(*k);  // was not valid: silent
  EXPECT_EQ(k->mesh.domainsValid, 0);
  EXPECT_FALSE(k->topology.surfaceTopologyValid);
  const std::vector<std::string> lines = k.capture.Descriptions();
  // An assertion that stops the test, because lines[0] and lines[1] are read next.
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_NE(lines[0].find("Invalidating domains"), std::string::npos);
  EXPECT_NE(lines[1].find("Invalidating surface topology"), std::string::npos);
}

}  // namespace
}  // namespace kyt::kernel
