// Lazy walks over the constraint store: full walks copy the key and its payload once per
// record, lookup walks find one key, and a walk ends or is dropped without leaking.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "foundation/kernel/constraint_generators.hpp"
#include "foundation/kernel/single_kernel.hpp"

namespace kyt::kernel {
namespace {

// Takes over the walk and runs it to its end, copying each value out before the next resume moves
// the walk on. A walk over two records is resumed three times: twice to reach a value and once to
// find the end.
template <class T>
std::vector<T> Drain(Generator<T> g) {
  std::vector<T> out;
  // A new walk has not run yet and still reports done() as false, so without this first resume the
  // loop would read a value that does not exist.
  g.resume();
  while (!g.done()) {
    out.push_back(g.value());
    g.resume();
  }
  return out;
}

// A box on face 10 with edges 11 and 12, recorded twice as the face recorder stores it.
void BoxOnFaceTwice(Kernel& k) {
  // The second pass reaches the same entries again. The face payload is assigned, so it stays {11,
  // 12}, while the record lists grow: the face and both edges end with two records each.
  for (int call = 0; call < 2; ++call) {
    for (int edge : {11, 12}) k.constraints.boxByEdge[Handle<int>{edge}].records.push_back({});
    auto& slot = k.constraints.boxByFace[SidedHandle{Handle<int>{10}, 0}];
    slot.payload.edges = {Handle<int>{11}, Handle<int>{12}};
    slot.records.push_back({});
  }
}

TEST(ConstraintGeneratorsTest, EmptyListsEndOnTheFirstResume) {
  Kernel k;
  // The type is spelled out here to pin what a full walk yields: the key type together with the
  // record type.
  Generator<ConstraintEntry<DomainKey, DomainFlags>> g = ConstraintListGenerator::MakeExplicitDomain(k);
  EXPECT_FALSE(g.done());  // created, nothing run
  g.resume();
  EXPECT_TRUE(g.done());
  EXPECT_TRUE(Drain(ConstraintListGenerator::MakeD(k)).empty());
  EXPECT_TRUE(Drain(TopoGenerator::Make1(k)).empty());
  EXPECT_TRUE(Drain(ConstraintListGenerator::MakeFaceBox(k, FaceKey{{Handle<int>{1}, 0}, {}})).empty());
  // A default-constructed generator holds no walk, so it counts as done without being resumed.
  EXPECT_TRUE(Generator<int>().done());
}

TEST(ConstraintGeneratorsTest, BoxLookupsByFaceAndByEachEdge) {
  Kernel k;
  BoxOnFaceTwice(k);
  // The key is built with an empty payload although the stored one lists edges 11 and 12, so the
  // match rests on the handle and side alone.
  EXPECT_EQ(Drain(ConstraintListGenerator::MakeFaceBox(k, FaceKey{{Handle<int>{10}, 0}, {}})).size(), 2u);
  // Only side 0 is recorded; a key built from the edge handle alone finds the edge.
  EXPECT_TRUE(Drain(ConstraintListGenerator::MakeFaceBox(k, FaceKey{{Handle<int>{10}, 1}, {}})).empty());
  // Side -1 is neither a wildcard nor another way to write side 0.
  EXPECT_TRUE(Drain(ConstraintListGenerator::MakeFaceBox(k, FaceKey{{Handle<int>{10}, -1}, {}})).empty());
  EXPECT_EQ(Drain(ConstraintListGenerator::MakeEdgeBox(k, EdgeKey{Handle<int>{11}, {}})).size(), 2u);
  EXPECT_EQ(Drain(ConstraintListGenerator::MakeEdgeBox(k, EdgeKey{Handle<int>{12}, {}})).size(), 2u);
  // 10 is recorded as a face. Faces and edges are held in separate lists, so the same number used
  // as an edge handle finds nothing.
  EXPECT_TRUE(Drain(ConstraintListGenerator::MakeEdgeBox(k, EdgeKey{Handle<int>{10}, {}})).empty());
}

TEST(ConstraintGeneratorsTest, SurfaceGeometricWalksCopyKeysPayloadsAndRecordsInOrder) {
  Kernel k;
  // The reference is kept because the payload is compared with the copies later on, and the
  // records are cleared through it at the end.
  auto& face = k.constraints.surfaceGeometricByFace[SidedHandle{Handle<int>{4}, 0}];
  face.payload.edges = {Handle<int>{5}};
  // The reals run from 1 to 8 over the two records, so a swapped record or a shifted field shows
  // up as a wrong number.
  face.records.push_back({false, 1, 2, 3, 4});
  face.records.push_back({false, 5, 6, 7, 8});
  k.constraints.surfaceGeometricByEdge[Handle<int>{5}].records.push_back({false, 9, 10, 11, 12});

  const auto faces = Drain(TopoGenerator::Make2(k));
  ASSERT_EQ(faces.size(), 2u);
  for (const auto& v : faces) {
    // The extra parentheses are needed: the preprocessor does not treat braces as grouping, so the
    // commas in the initialiser would split the macro's arguments.
    EXPECT_EQ(v.key.key, (SidedHandle{Handle<int>{4}, 0}));
    EXPECT_EQ(v.key.payload.edges, face.payload.edges);
  }
  EXPECT_EQ(faces[0].record.firstReal, 1);
  EXPECT_EQ(faces[1].record.fourthReal, 8);
  const auto edges = Drain(TopoGenerator::Make1(k));
  ASSERT_EQ(edges.size(), 1u);
  EXPECT_EQ(edges[0].key.key, Handle<int>{5});
  EXPECT_EQ(edges[0].record.thirdReal, 11);

  // A lookup yields the bare record, since the caller already has the key; the full walks above
  // wrap it with its key.
  const auto looked = Drain(ConstraintListGenerator::MakeFaceSurfaceGeometric(k, FaceKey{{Handle<int>{4}, 0}, {}}));
  ASSERT_EQ(looked.size(), 2u);
  EXPECT_EQ(looked[1].firstReal, 5);
  EXPECT_TRUE(Drain(ConstraintListGenerator::MakeFaceSurfaceGeometric(k, FaceKey{{Handle<int>{4}, 1}, {}})).empty());
  EXPECT_EQ(Drain(ConstraintListGenerator::MakeEdgeSurfaceGeometric(k, EdgeKey{Handle<int>{5}, {}})).size(), 1u);

  // Values are copies: they outlive a change of the list once the walk is done.
  face.records.clear();
  EXPECT_EQ(faces[1].record.secondReal, 6);
}

TEST(ConstraintGeneratorsTest, FullWalksYieldOneValuePerRecordWithItsKey) {
  Kernel k;
  k.constraints.vertexSizesIso[Handle<int>{3}].records = {{true, 0.0, 0.5}, {false, 1.0, 0.25}};
  // Indexing alone creates the entry for handle 9, with an empty record list.
  k.constraints.vertexSizesIso[Handle<int>{9}];  // an entry with no record yields nothing
  const auto sizes = Drain(ConstraintListGenerator::MakeD(k));
  ASSERT_EQ(sizes.size(), 2u);
  EXPECT_EQ(sizes[0].key, sizes[1].key);
  // 0.5 and 0.25 are exact in binary and are only copied, so they can be compared without a
  // tolerance.
  EXPECT_EQ(sizes[0].record.sizeValue, 0.5);
  EXPECT_EQ(sizes[1].record.sizeValue, 0.25);

  auto& sphere = k.constraints.sphereSizesIso[Handle<int>{20}];
  sphere.payload.points = {1, 2, 3};
  sphere.payload.radius = 4;
  sphere.records.push_back({false, 0.0, 0.1});
  // Copies the whole entry, payload and record included, to a second handle.
  k.constraints.sphereSizesIso[Handle<int>{21}] = sphere;
  const auto spheres = Drain(ConstraintListGenerator::MakeB3(k));
  ASSERT_EQ(spheres.size(), 2u);
  // Which sphere comes first is left open. The payload checks below hold in either order because
  // both entries carry the same points and radius.
  EXPECT_NE(spheres[0].key.key, spheres[1].key.key);
  EXPECT_EQ(spheres[0].key.payload.radius, 4);
  EXPECT_EQ(spheres[1].key.payload.points, (std::vector<double>{1, 2, 3}));

  // Each walk reads its own list only.
  k.constraints.cubeSizesAniso[Handle<int>{22}].records.push_back({false, {4, 0, 1, 0, 0, 0.25}});
  k.constraints.vertexMorphings[Handle<int>{3}].records.push_back({{1, 2, 3}});
  k.constraints.facePriorities[SidedHandle{Handle<int>{6}, 0}].records = {7u, 8u};
  k.constraints.domainPriorities[Handle<int>{7}].records = {1u};
  EXPECT_EQ(Drain(ConstraintListGenerator::MakeA1(k)).size(), 1u);
  // The vertex, sphere, morphing and priority lists all hold records by now, so an empty result
  // shows that the walk takes nothing from them.
  EXPECT_TRUE(Drain(ConstraintListGenerator::MakeA2(k)).empty());
  EXPECT_TRUE(Drain(ConstraintListGenerator::MakeA3(k)).empty());
  EXPECT_TRUE(Drain(ConstraintListGenerator::MakeB1(k)).empty());
  EXPECT_TRUE(Drain(ConstraintListGenerator::MakeB2(k)).empty());
  EXPECT_TRUE(Drain(ConstraintListGenerator::MakeC(k)).empty());
  // at(0) throws on an empty result and fails the test, where plain indexing would be undefined
  // behaviour without a size check first.
  EXPECT_EQ(Drain(ConstraintListGenerator::MakeE(k)).at(0).record.point[2], 3);
  const auto priorities = Drain(ConstraintListGenerator::MakeFacePriority(k));
  ASSERT_EQ(priorities.size(), 2u);
  EXPECT_EQ(priorities[1].record, 8u);
  EXPECT_EQ(Drain(ConstraintListGenerator::MakeDomainPriority(k)).at(0).key.key, Handle<int>{7});
}

TEST(ConstraintGeneratorsTest, DomainWalksAndHasDomainConstraints) {
  Kernel k;
  EXPECT_FALSE(UserConstraints::HasDomainConstraints(k));
  k.constraints.explicitDomains[Handle<int>{2}];  // no record: not a constraint
  EXPECT_FALSE(UserConstraints::HasDomainConstraints(k));

  auto& implicit = k.constraints.implicitDomains[Handle<int>{5}];
  implicit.payload.faces = {Handle<int>{1}, Handle<int>{2}};
  implicit.payload.sides = {1, -1};
  implicit.records.push_back({true, true, false});
  // One record in one of the domain lists is enough; the explicit entry made above is still
  // without any.
  EXPECT_TRUE(UserConstraints::HasDomainConstraints(k));
  const auto domains = Drain(ConstraintListGenerator::MakeImplicitDomain(k));
  ASSERT_EQ(domains.size(), 1u);
  EXPECT_EQ(domains[0].key.payload.sides, (std::vector<std::int32_t>{1, -1}));
  EXPECT_TRUE(domains[0].record.flagA);
  EXPECT_TRUE(Drain(ConstraintListGenerator::MakeExplicitDomain(k)).empty());

  // A new kernel leaves the auxiliary list as the sole source of the answer. Its record has all
  // flags false, so it is the record's presence that counts, not its content.
  Kernel aux;
  aux.constraints.auxDomains[Handle<int>{8}].records.push_back({false, false, false});
  EXPECT_TRUE(UserConstraints::HasDomainConstraints(aux));
  EXPECT_EQ(Drain(ConstraintListGenerator::MakeAuxDomain(aux)).size(), 1u);
}

TEST(ConstraintGeneratorsTest, DroppedWalksReleaseTheirState) {
  Kernel k;
  BoxOnFaceTwice(k);
  k.constraints.vertexSizesIso[Handle<int>{3}].records = {{true, 0.0, 0.5}, {false, 1.0, 0.25}};
  {
    // The key carries a non-empty vector, so a dropped walk that failed to give its key back would
    // show up as a leak.
    ConstraintPayload edges;
    edges.edges = {Handle<int>{1}};
    auto never = ConstraintListGenerator::MakeFaceBox(k, FaceKey{{Handle<int>{10}, 0}, edges});
    auto unstarted = ConstraintListGenerator::MakeD(k);
  }
  {
    auto once = ConstraintListGenerator::MakeD(k);
    // One resume stops at the first of the two records, so this walk is dropped halfway, unlike
    // the two above that never ran.
    once.resume();
    ASSERT_FALSE(once.done());
    // Moving passes the walk on at its current position: the source becomes empty and the target
    // still stands on the first record, which leaves one owner to release it.
    auto moved = std::move(once);
    EXPECT_FALSE(once);
    EXPECT_FALSE(moved.done());
  }
  SUCCEED();  // the sanitizers report any state left behind
}

}  // namespace
}  // namespace kyt::kernel
