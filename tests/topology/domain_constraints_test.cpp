// Import of domain constraints: flags on the domain records, side domains of the
// triangles with their precedence, implicit domains, unknown domains, and the dump.
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

#include "foundation/containers/allocator.hpp"
#include "foundation/storage/mesh_storage.hpp"
#include "foundation/topology/topology_fixture.hpp"

namespace kyt::kernel {
namespace {

using Record = DomainConstraintRecord;
using Records = std::vector<DomainConstraintRecord>;

constexpr int kFaceOriginal = 100;  // originalId of the one topo face
// A second name for the same face: a constraint may give either the original id 100 or this
// handle, and the precedence test relies on the two being different numbers.
constexpr int kTagHandle = 500;     // handle of its imported tag
constexpr int kTriangles = 3;

// Domains 1 (original 10) and 2 (original 20), face 1 (original 100, ref 1 -> handle
// 500), three triangles on face 1 with side domains (7, 8) already set.
struct Model {
  testing::CapturedKernel k;
  Model() {
    Kernel& kr = *k;
    // Named locals, because the creation calls take the ids by pointer and a null pointer stands
    // for an absent one.
    const int d1 = 10, d2 = 20, f = kFaceOriginal, tag = 3;
    TopoModel::NewTopoDomain(kr, &d1, &tag, false, false, false);
    TopoModel::NewTopoDomain(kr, &d2, nullptr, false, false, false);
    // The face made next has ref 1, which points to this first entry of the list, counted from 1.
    kr.importedTags.push_back({kTagHandle, 55});
    TopoModel::NewTopoFaceWithRef(kr, &f, nullptr, 1);
    for (int i = 0; i < kTriangles; ++i) KernelMesh::SetTriangleTopoFace(kr, KernelMesh::AppendTriangle(kr), 1);
    for (int side = 0; side < 2; ++side) {
      // A reference to the pointer, so that the allocation lands in the kernel's own array and not
      // in a local copy.
      int*& a = kr.mesh.triangleSideDomains[side];
      a = Allocator::AllocZeroed<int>(kr.mesh.triangleCapacity);
      // Side 0 gets 7 and side 1 gets 8. The model has domains 1 and 2 only, so a 7 or 8 found
      // later means that the import left that side alone.
      for (int t = 0; t < kTriangles; ++t) a[t] = 7 + side;
    }
  }
  // Triangles count from 1 but sides from 0: Side(1, 1) reads entry 0 of the second array, which
  // starts as 8.
  int Side(int t, int side) const { return k.kernel->mesh.triangleSideDomains[side][t - 1]; }
  const TopoRecord& Domain(int d) const { return k.kernel->topology.topoDomains[d - 1]; }
};

// The domain is given by its original id, not by its record number. In a face pair, 1 names the
// side stored in array 0 and -1 the side stored in array 1.
Record Constraint(int domain, std::vector<Record::FaceSide> faces, bool keep = false, bool wrap = false,
                  bool artificial = false) {
  Record r;
  r.domainId = domain;
  r.faces = std::move(faces);
  r.keep = keep;
  r.wrap = wrap;
  r.artificial = artificial;
  return r;
}

// The first constraint carries every flag and both sides of the face, so any part of it that was
// applied would show: in a flag of domain 1, in a side value other than 7 or 8, or in a third
// domain.
TEST(DomainConstraints, UnknownDomainIsSkippedWithOneWarning) {
  Model m;
  m.k.capture.Clear();
  const Records explicitRecords = {Constraint(42, {{kFaceOriginal, 1}, {kFaceOriginal, -1}}, true, true, true),
                                   Constraint(20, {}, false, true)};
  TopoModel::ImportDomainConstraintRecords(*m.k, explicitRecords, {}, {});

  ASSERT_EQ(m.k->topology.topoDomains.size(), 2u);
  EXPECT_FALSE(m.Domain(1).toKeep);
  // The or of both flags is 0 only when neither is set.
  EXPECT_EQ(m.Domain(1).flags[kDomainToWrap] | m.Domain(1).flags[kDomainArtificial], 0);
  EXPECT_EQ(m.Domain(2).flags[kDomainToWrap], 1) << "the constraints after the unknown one still apply";
  EXPECT_FALSE(m.Domain(2).toKeep);
  for (int t = 1; t <= kTriangles; ++t) {
    EXPECT_EQ(m.Side(t, 0), 7);
    EXPECT_EQ(m.Side(t, 1), 8);
  }
  int warnings = 0;
  for (const test::CapturedMessage& msg : m.k.capture.Messages()) {
    // Other severities are passed over, so the import may send further messages without breaking
    // the count of one warning.
    if (msg.severity != 1) continue;
    ++warnings;
    EXPECT_EQ(msg.code, 1);
    EXPECT_NE(msg.description.find("Domain constraint on unknown domain 42 ignored"), std::string::npos)
        << msg.description;
  }
  EXPECT_EQ(warnings, 1);
}

// Flags of repeated explicit constraints add up, but pairs come from the first one alone. The pair
// (100, 1) puts domain 1 on side 0; the later pair (100, -1) is dropped, so side 1 keeps its 8.
TEST(DomainConstraints, SecondConstraintOnADomainAddsFlagsButNoPairs) {
  Model m;
  const Records explicitRecords = {Constraint(10, {{kFaceOriginal, 1}}, true),
                                   Constraint(10, {{kFaceOriginal, -1}}, false, true, true)};
  TopoModel::ImportDomainConstraintRecords(*m.k, explicitRecords, {}, {});
  EXPECT_TRUE(m.Domain(1).toKeep);
  EXPECT_EQ(m.Domain(1).flags[kDomainToWrap], 1);
  EXPECT_EQ(m.Domain(1).flags[kDomainArtificial], 1);
  for (int t = 1; t <= kTriangles; ++t) {
    EXPECT_EQ(m.Side(t, 0), 1);
    EXPECT_EQ(m.Side(t, 1), 8) << "the second constraint's pair is ignored";
  }
}

// Four sources can name the first side of face 100: its original id or its tag handle,
// each among the explicit (A) or the implicit (B) constraints. Weakest to strongest:
// (o) in A, (o) in B, (g) in A, (g) in B.
TEST(DomainConstraints, SideDomainPrecedenceOverEverySourceCombination) {
  // One bit per source, so that a mask from 1 to 15 runs through every non-empty combination; 0 is
  // left out because no source would then name the side.
  enum { kAo = 1, kBo = 2, kAg = 4, kBg = 8 };
  for (int mask = 1; mask < 16; ++mask) {
    Model m;
    Records explicitRecords, implicitRecords;
    // Each source names a domain of its own, so the value found on the side tells which one won.
    // Ids 10 and 20 exist in the model; 30 and 40 are unknown and become implicit domains.
    if (mask & kAo) explicitRecords.push_back(Constraint(10, {{kFaceOriginal, 1}}));
    if (mask & kAg) explicitRecords.push_back(Constraint(20, {{kTagHandle, 1}}));
    if (mask & kBo) implicitRecords.push_back(Constraint(30, {{kFaceOriginal, 1}}));
    if (mask & kBg) implicitRecords.push_back(Constraint(40, {{kTagHandle, 1}}));
    TopoModel::ImportDomainConstraintRecords(*m.k, explicitRecords, implicitRecords, {});

    TopoIdMap ids;
    // Mapped after the import, because domains 30 and 40 exist only when their bit is set and
    // their numbers depend on the mask: 40 is domain 4 with mask 10 but domain 3 with mask 8.
    TopoModel::MapTopoDomainIds(*m.k, ids);
    // Tested from strongest to weakest. For mask 7 the handle among the explicit constraints wins,
    // giving domain 2, although an implicit one names the original id. Only the chosen branch
    // runs, so at() is not called for an id that was never made.
    const int winner = (mask & kBg) ? ids.at(40) : (mask & kAg) ? ids.at(20) : (mask & kBo) ? ids.at(30) : ids.at(10);
    EXPECT_EQ(m.Side(1, 0), winner) << "sources " << mask;
    EXPECT_EQ(m.Side(kTriangles, 0), winner) << "sources " << mask;
    EXPECT_EQ(m.Side(1, 1), 8) << "sources " << mask << ": the other side has no hit";
  }
}

TEST(DomainConstraints, ImplicitRecordsFlagKnownDomainsAndMakeNewOnes) {
  Model m;
  const Records implicitRecords = {Constraint(20, {{kFaceOriginal, 1}}, true),  // known: flags only
                                   Constraint(50, {{kFaceOriginal, -1}}, false, true),
                                   Constraint(50, {{kFaceOriginal, -1}}, true, false, true)};
  TopoModel::ImportDomainConstraintRecords(*m.k, {}, implicitRecords, {});

  EXPECT_TRUE(m.Domain(2).toKeep);
  // The second record of id 50 finds the domain the first one made: one domain, with the
  // flags of both.
  ASSERT_EQ(m.k->topology.topoDomains.size(), 3u);
  EXPECT_EQ(m.Domain(3).originalId, 50);
  EXPECT_EQ(m.Domain(3).flags[kDomainImplicit], 1);
  EXPECT_TRUE(m.Domain(3).toKeep);
  EXPECT_EQ(m.Domain(3).flags[kDomainToWrap], 1);
  EXPECT_EQ(m.Domain(3).flags[kDomainArtificial], 1);
  EXPECT_EQ(m.Side(1, 0), 7) << "a known domain maps no pairs";
  // Side -1 of the face goes to the new domain 3, while side 0 above stays at 7 because its pair
  // came with a domain that was already known.
  EXPECT_EQ(m.Side(1, 1), 3);
  TopoIdMap ids;
  TopoModel::MapTopoDomainIds(*m.k, ids);
  EXPECT_EQ(ids.at(50), 3);
}

TEST(DomainConstraints, ImportReadsTheKernelsConstraintStore) {
  Model m;
  ConstraintSlot<DomainFlags> explicitEntry;
  // Faces and sides are parallel lists: entry i of one belongs to entry i of the other, so both
  // must have the same length.
  explicitEntry.payload.faces = {Handle<int>{kFaceOriginal}};
  explicitEntry.payload.sides = {-1};
  // Each record holds keep, wrap and artificial in that order. The two records of this entry set
  // keep and artificial between them, and domain 1 must end with both.
  explicitEntry.records = {{true, false, false}, {false, false, true}};
  m.k->constraints.explicitDomains[Handle<int>{10}] = explicitEntry;
  ConstraintSlot<DomainFlags> implicitEntry;
  // Names the face by its tag handle here, while the explicit entry uses the original id; both
  // reach the same three triangles, on opposite sides.
  implicitEntry.payload.faces = {Handle<int>{kTagHandle}};
  implicitEntry.payload.sides = {1};
  implicitEntry.records = {{false, true, false}};
  m.k->constraints.implicitDomains[Handle<int>{60}] = implicitEntry;

  TopoModel::ImportDomainConstraints(*m.k);

  EXPECT_TRUE(m.Domain(1).toKeep);
  EXPECT_EQ(m.Domain(1).flags[kDomainArtificial], 1) << "both records of the entry";
  ASSERT_EQ(m.k->topology.topoDomains.size(), 3u);
  EXPECT_EQ(m.Domain(3).originalId, 60);
  EXPECT_EQ(m.Domain(3).flags[kDomainToWrap], 1);
  EXPECT_EQ(m.Side(2, 0), 3);
  EXPECT_EQ(m.Side(2, 1), 1);
}

// --- the walk of one list, as the import runs it for its implicit passes.

struct ListWalk {
  // The map of ids is filled from this model in the constructor, so the model has to exist first;
  // it starts with 10 -> 1 and 20 -> 2.
  Model m;
  TopoIdMap ids;
  FaceSideMap sides;
  ListWalk() { TopoModel::MapTopoDomainIds(*m.k, ids); }
  // The context must refer to the members and not hold copies, since the tests read the new ids
  // and pairs from them after the call.
  TopoModel::DomainConstraintContext Context() { return {*m.k, ids, sides}; }
};

TEST(DomainConstraintList, UnknownKeysMakeImplicitDomainsAndKnownOnesOnlyGainFlags) {
  ListWalk w;
  // Used only before the walk. The walk adds a domain, which may move the records, so the test
  // fetches domain 1 again afterwards.
  TopoRecord& before = w.m.k->topology.topoDomains[0];  // original id 10
  before.toKeep = true;
  before.flags[kDomainToWrap] = 1;
  before.flags[kDomainArtificial] = 1;
  // Key 77 is unknown and becomes domain 3, mapping (5, 1) and (6, -1) to it. Key 10 is known, so
  // its pair (5, -1) must not appear in the map.
  const Records records = {Constraint(77, {{5, 1}, {6, -1}}, false, true), Constraint(10, {{5, -1}})};
  TopoModel::ApplyDomainConstraintList(w.Context(), &TopoModel::WalkDomainConstraintRecords, records);

  ASSERT_EQ(w.m.k->topology.topoDomains.size(), 3u);
  const TopoRecord& made = w.m.Domain(3);
  EXPECT_EQ(made.originalId, 77);
  EXPECT_EQ(made.flags[kDomainImplicit], 1);
  EXPECT_EQ(made.flags[kDomainToWrap], 1);
  EXPECT_FALSE(made.toKeep);
  EXPECT_EQ(made.flags[kDomainArtificial], 0);
  EXPECT_EQ(w.ids.at(77), 3);
  EXPECT_EQ(w.sides, (FaceSideMap{{{5, 1}, 3}, {{6, -1}, 3}})) << "a known key maps no pair";
  const TopoRecord& known = w.m.Domain(1);
  EXPECT_TRUE(known.toKeep);
  EXPECT_EQ(known.flags[kDomainToWrap], 1);
  EXPECT_EQ(known.flags[kDomainArtificial], 1) << "a record without flags clears none";
}

TEST(DomainConstraintList, AnEmptyStoreListCreatesNothing) {
  ListWalk w;
  // Both walks have the same function type, which lets one loop run them. The store is empty, so
  // neither may add a domain, a pair or an id to the two already mapped.
  for (auto walk : {&ConstraintListGenerator::MakeImplicitDomain, &ConstraintListGenerator::MakeAuxDomain}) {
    TopoModel::ApplyDomainConstraintList(w.Context(), walk, *w.m.k);
  }
  EXPECT_EQ(w.m.k->topology.topoDomains.size(), 2u);
  EXPECT_TRUE(w.sides.empty());
  EXPECT_EQ(w.ids.size(), 2u);
}

// The third list of the store is walked after the implicit one: its record under the same
// key flags the domain the implicit pass made.
TEST(DomainConstraintList, TheStoresThirdListFollowsTheImplicitOne) {
  Model m;
  ConstraintSlot<DomainFlags> implicitEntry;
  implicitEntry.payload.faces = {Handle<int>{kFaceOriginal}};
  implicitEntry.payload.sides = {1};
  implicitEntry.records = {{false, true, false}};
  m.k->constraints.implicitDomains[Handle<int>{60}] = implicitEntry;
  // Given flags but no faces, so side 0 of the face can get domain 3 only from the implicit entry
  // above. Walking this list first would leave no such domain to flag.
  m.k->constraints.auxDomains[Handle<int>{60}].records = {{true, false, true}};
  m.k->constraints.auxDomains[Handle<int>{20}].records = {{true, false, false}};
  TopoModel::ImportDomainConstraints(*m.k);

  ASSERT_EQ(m.k->topology.topoDomains.size(), 3u);
  EXPECT_TRUE(m.Domain(3).toKeep);
  EXPECT_EQ(m.Domain(3).flags[kDomainToWrap], 1);
  EXPECT_EQ(m.Domain(3).flags[kDomainArtificial], 1);
  EXPECT_TRUE(m.Domain(2).toKeep);
  EXPECT_EQ(m.Side(1, 0), 3);
}

// Counts the guards alive in coroutine frames. It must be back at 0 after a walk that throws, or a
// generator was left behind.
int framesAlive = 0;
struct FrameGuard {
  FrameGuard() { ++framesAlive; }
  ~FrameGuard() { --framesAlive; }
  // A copy would lower the counter on destruction without having raised it, so copying is ruled
  // out.
  FrameGuard(const FrameGuard&) = delete;
  FrameGuard& operator=(const FrameGuard&) = delete;
};

// Yields the first record, then fails.
Generator<DomainConstraintRecord> FirstThenFail(const Records& records) {
  const FrameGuard guard;
  co_yield records.front();
  // Reached when the caller asks for the next record after the first, so the second record of the
  // list is never handed out.
  throw std::runtime_error("walk failed");
}

TEST(DomainConstraintList, AFailingWalkKeepsWhatWasAppliedAndLeavesNoGenerator) {
  ListWalk w;
  const Records records = {Constraint(77, {{5, 1}}), Constraint(78, {{6, 1}})};
  EXPECT_THROW(TopoModel::ApplyDomainConstraintList(w.Context(), &FirstThenFail, records), std::runtime_error);
  EXPECT_EQ(framesAlive, 0);
  // Key 77 was applied before the failure and stays as the third domain with its pair; key 78
  // leaves no trace. There is no rollback.
  EXPECT_EQ(w.m.k->topology.topoDomains.size(), 3u);
  EXPECT_EQ(w.sides, (FaceSideMap{{{5, 1}, 3}}));
}

TEST(DomainConstraints, DumpWritesOneLinePerDomainAndOnePerPart) {
  Model m;
  const int parts[2] = {1, 2};
  // The parent becomes domain 3 with domains 1 and 2 as parts, so the dump has 3 domain lines and
  // 2 part lines, 5 in all.
  const int parent = TopoModel::NewParentDomainOfParts(*m.k, parts, 2);
  // Set on part 1 after the parent was made. The parent's line still shows inf=1, so the dump
  // works the value out through the parts and does not print a flag copied at creation.
  m.k->topology.topoDomains[0].flags[kDomainInfinite] = 1;
  // Ref 1 leads to the first imported tag, whose value 55 is what the dump prints as tag.
  m.k->topology.topoDomains[0].ref = 1;
  m.k.capture.Clear();
  TopoModel::DumpDomains(*m.k);
  const std::vector<std::string> lines = m.k.capture.Descriptions();
  // The parent's line is followed by one line per part.
  ASSERT_EQ(lines.size(), 5u);
  EXPECT_NE(lines[3].find(" : " + std::string("  parent 1 -> 1")), std::string::npos) << lines[3];
  EXPECT_NE(lines[4].find(" : " + std::string("  parent 2 -> 2")), std::string::npos) << lines[4];
  EXPECT_NE(lines[0].find("topo domain 1 (isrt=0, orig=1, impl=0, art=0, inf=1, toWrp=0, Wrpd=0, toKp=0, tag=55, "
                          "#prts=0)"),
            std::string::npos)
      << lines[0];
  EXPECT_NE(lines[parent - 1].find("topo domain 3 (isrt=0, orig=0, impl=0, art=0, inf=1, toWrp=0, Wrpd=0, toKp=0, "
                                   "tag=0, #prts=2)"),
            std::string::npos)
      << lines[parent - 1];
}

}  // namespace
}  // namespace kyt::kernel
