// Implicit domains: one handle per multiset of (face, side) pairs, whatever the order of
// the list; lookup and create modes; the oriented descriptions and their checks.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "bridge/implicit_domains.hpp"
#include "bridge_fixture.hpp"

namespace kyt::kernel::test {
namespace {

using Sides = std::vector<std::int16_t>;

// Gives each test four registered faces with handles 1 to 4, which makes the domain keys easy to
// work out by hand.
class ImplicitDomainsTest : public BridgeFixture {
 protected:
  ImplicitDomainsTest() {
    // Bound by reference so that the new face is stored in the array. Four calls to Next() mean
    // that the first domain a test creates gets handle 5.
    for (QORFace*& f : faces) {
      f = factory.Make<QORFace>();
      b.cad.RegisterFace(f, Next());  // handles 1 .. 4
    }
  }
  // With `create` true a list that is not known gets a new domain; with false the call only looks
  // up and throws when nothing matches.
  Handle<int> Resolve(const std::vector<QORFace*>& list, const Sides& sides, bool create = true) {
    return ResolveFaces(b, list, sides, create);
  }
  QORFace* faces[4] = {};
};

TEST_F(ImplicitDomainsTest, OneHandlePerMultisetOfPairs) {
  QORFace *f1 = faces[0], *f2 = faces[1], *f3 = faces[2];
  const Handle<int> domain = Resolve({f1, f2, f3}, {1, -1, 1});
  EXPECT_EQ(domain, Handle<int>{5});
  // Each side moves along with its face: f2 keeps -1 although it is now last.
  EXPECT_EQ(Resolve({f3, f1, f2}, {1, 1, -1}), domain);  // another order, same pairs
  EXPECT_EQ(Resolve({f2, f3, f1}, {-1, 1, 1}, false), domain);

  struct Row {
    const char* name;
    std::vector<QORFace*> list;
    Sides sides;
  };
  // The key is the sum of the face handles and ignores sides, so the first two rows share key 1 +
  // 2 + 3 = 6 with the original and only the comparison of pairs tells them apart. The others have
  // keys 7 and 3.
  const Row others[] = {
      {"one side changed", {f1, f2, f3}, {1, 1, 1}},
      {"sides swapped between faces", {f1, f2, f3}, {-1, 1, 1}},
      {"a face named twice", {f1, f1, f2, f3}, {1, 1, -1, 1}},
      {"a face left out", {f1, f2}, {1, -1}},
  };
  // Each new handle is checked against all those before it, so the rows must differ from one
  // another and not just from the first domain.
  std::vector<Handle<int>> seen = {domain};
  for (const Row& row : others) {
    const Handle<int> h = Resolve(row.list, row.sides);
    EXPECT_EQ(std::count(seen.begin(), seen.end(), h), 0) << row.name;
    seen.push_back(h);
    EXPECT_EQ(Resolve(row.list, row.sides, false), h) << row.name;
  }
  // A face named twice differs from it named once, with the same side.
  EXPECT_NE(Resolve({f1, f1}, {1, 1}), Resolve({f1}, {1}));
  // One original, four rows and the two domains of the line above make 7; the lookups and the
  // reordered list added none.
  EXPECT_EQ(b.faceDomains.size(), 7u);
}

TEST_F(ImplicitDomainsTest, LookupModeFindsOnlyWhatACreateMade) {
  const std::vector<QORFace*> list = {faces[0], faces[3]};
  // Kept to show that a failed lookup takes no handle; the table is checked for the same reason,
  // so that a lookup leaves no half-made entry behind.
  const int before = b.handleCounter;
  ExpectThrows<KernelException>([&] { Resolve(list, {1, -1}, false); }, "Implicit domain not found");
  EXPECT_EQ(b.handleCounter, before);
  EXPECT_TRUE(b.faceDomains.empty());
  const Handle<int> created = Resolve(list, {1, -1});
  EXPECT_EQ(Resolve({faces[3], faces[0]}, {-1, 1}, false), created);
}

TEST_F(ImplicitDomainsTest, EqualKeysStillNameDistinctDomains) {
  // Handles 1 + 4 and 2 + 3 share the key 5.
  const Handle<int> outer = Resolve({faces[0], faces[3]}, {1, 1});
  const Handle<int> inner = Resolve({faces[1], faces[2]}, {1, 1});
  EXPECT_NE(outer, inner);
  // Both entries stay under one key, so a lookup has to compare the pairs of each entry there.
  // Taking the first match by key would return the wrong domain for one of the two lists.
  EXPECT_EQ(b.faceDomains.count(5u), 2u);
  EXPECT_EQ(Resolve({faces[2], faces[1]}, {1, 1}, false), inner);
  EXPECT_EQ(Resolve({faces[3], faces[0]}, {1, 1}, false), outer);
}

TEST_F(ImplicitDomainsTest, EmptyListsNameOneDomainUnderKeyZero) {
  ExpectThrows<KernelException>([&] { Resolve({}, {}, false); }, "Implicit domain not found");
  // A sum over no faces is 0, which gives the empty list its key. It must be created like any
  // other list, as the failed lookup above shows, and is then found again.
  const Handle<int> empty = Resolve({}, {});
  EXPECT_EQ(Resolve({}, {}), empty);
  EXPECT_EQ(Resolve({}, {}, false), empty);
  ASSERT_EQ(b.faceDomains.count(0u), 1u);
  EXPECT_EQ(b.faceDomains.find(0u)->second.handle, empty);
}

TEST_F(ImplicitDomainsTest, EntriesKeepTheCallersList) {
  const Handle<int> h = Resolve({faces[2], faces[0]}, {-1, 1});
  ASSERT_EQ(b.faceDomains.size(), 1u);
  const auto& entry = b.faceDomains.begin()->second;
  // Handles 3 and 1 add up to 4; the side -1 plays no part in the key.
  EXPECT_EQ(entry.key, 4u);
  EXPECT_EQ(entry.handle, h);
  // The stored pairs are in the order of the call, not sorted. Matching ignores the order, so a
  // later call with another order finds this entry and does not rewrite it.
  EXPECT_EQ(entry.items, (std::vector<std::pair<QORFace*, std::int16_t>>{{faces[2], -1}, {faces[0], 1}}));
}

TEST_F(ImplicitDomainsTest, RefusalsLeaveTheTablesAndTheCounter) {
  // Made but not registered, so it is a valid pointer without a handle. In the same way only
  // polyhedral face 1 and tag 8 are registered below.
  QORFace* stranger = factory.Make<QORFace>();
  QORPolyBody* poly = Tetrahedron();
  b.poly.RegisterPolyFace(poly->GetFace(1), Next());
  b.meshRegistry.RegisterTag(8u, Next());
  // Read after the last Next(), so that the set-up is not counted as a change.
  const int before = b.handleCounter;
  struct Row {
    std::function<void()> call;
    const char* text;
    bool bridge;  // a bridge exception, else a kernel exception
  };
  // Most rows are create calls. They must check their whole list before taking a handle or adding
  // an entry: in {8, 9} the first tag is good and only the second is refused, yet nothing may
  // remain.
  const Row rows[] = {
      {[&] { Resolve({faces[0]}, {1, 1}); }, "QORFace and side sizes mismatch", false},
      {[&] { Resolve({faces[0], nullptr}, {1, 1}); }, "Unknown face", true},
      {[&] { Resolve({faces[0], stranger}, {1, 1}); }, "QORFace not imported", true},
      {[&] { ResolvePolyFaces(b, {poly->GetFace(1)}, {}, true); }, "QORPolyFace and side sizes mismatch", false},
      {[&] { ResolvePolyFaces(b, {nullptr}, {1}, true); }, "Unknown PolyFace", true},
      {[&] { ResolvePolyFaces(b, {poly->GetFace(2)}, {1}, true); }, "PolyFace not imported", true},
      {[&] { ResolvePolyFaces(b, {poly->GetFace(1)}, {1}, false); }, "Implicit domain not found", false},
      {[&] { ResolveTags(b, {8u, 8u}, {1u}, true); }, "QORMshTag and orientation sizes mismatch", false},
      {[&] { ResolveTags(b, {8u, 9u}, {1u, 2u}, true); }, "Tag not imported", true},
      {[&] { ResolveTags(b, {8u}, {2u}, false); }, "Implicit domain not found", false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.text);
    // Null or unregistered input is a bridge exception; lists of different length and a lookup
    // without a match are kernel exceptions.
    if (row.bridge) {
      ExpectThrows<BridgeException>(row.call, row.text);
    } else {
      ExpectThrows<KernelException>(row.call, row.text);
    }
  }
  EXPECT_EQ(b.handleCounter, before);
  EXPECT_TRUE(b.faceDomains.empty());
  EXPECT_TRUE(b.polyFaceDomains.empty());
  EXPECT_TRUE(b.tagDomains.empty());
}

TEST_F(ImplicitDomainsTest, PolyhedralFacesAndTagsFollowTheSameRules) {
  QORPolyBody* poly = Tetrahedron();
  QORPolyFace* p1 = poly->GetFace(1);
  QORPolyFace* p2 = poly->GetFace(2);
  b.poly.RegisterPolyFace(p1, Next());
  b.poly.RegisterPolyFace(p2, Next());
  const Handle<int> polyDomain = ResolvePolyFaces(b, {p1, p2}, {1, -1}, true);
  EXPECT_EQ(ResolvePolyFaces(b, {p2, p1}, {-1, 1}, false), polyDomain);
  // The sides have changed places: p1 now has -1 and p2 has 1, so this is a second domain over the
  // same two faces.
  EXPECT_NE(ResolvePolyFaces(b, {p2, p1}, {1, -1}, true), polyDomain);

  b.meshRegistry.RegisterTag(21u, Next());
  b.meshRegistry.RegisterTag(22u, Next());
  // Tags take orientations 1 and 2 where faces take sides 1 and -1.
  const Handle<int> tagDomain = ResolveTags(b, {21u, 22u}, {1u, 2u}, true);
  EXPECT_EQ(ResolveTags(b, {22u, 21u}, {2u, 1u}, false), tagDomain);
  // Naming tag 22 twice with the same orientation makes another multiset, so a second domain.
  EXPECT_NE(ResolveTags(b, {21u, 22u, 22u}, {1u, 2u, 2u}, true), tagDomain);
  // The three tables are apart: a face domain is not found among the others.
  EXPECT_TRUE(b.faceDomains.empty());
  // Each table holds the first domain and the one made by its unequal call; the lookups added
  // nothing.
  EXPECT_EQ(b.polyFaceDomains.size(), 2u);
  EXPECT_EQ(b.tagDomains.size(), 2u);
}

TEST_F(ImplicitDomainsTest, OrientedDescriptionsKeepTheCallersOrder) {
  QORPolyBody* poly = Tetrahedron();
  // Handles chosen far from the tag numbers and list positions, so that a mix-up between them
  // would show in the expected pairs.
  b.poly.RegisterPolyFace(poly->GetFace(3), Handle<int>{40});
  b.meshRegistry.RegisterTag(5u, Handle<int>{50});
  b.meshRegistry.RegisterTag(6u, Handle<int>{60});

  // The domain handle is passed in and returned in the description. Each face is replaced by its
  // own handle, so faces[2] with side -1 becomes {3, -1}, still first as in the call.
  const DomainDescription faceList = b.cad.ResolveOrientedFaces({faces[2], faces[0]}, {-1, 1}, Handle<int>{9});
  EXPECT_EQ(faceList.handle, Handle<int>{9});
  EXPECT_EQ(faceList.faces, (std::vector<SidedHandle>{{Handle<int>{3}, -1}, {Handle<int>{1}, 1}}));
  const DomainDescription polyList = b.poly.ResolveOrientedPolyFaces({poly->GetFace(3)}, {1}, Handle<int>{10});
  EXPECT_EQ(polyList.faces, (std::vector<SidedHandle>{{Handle<int>{40}, 1}}));
  // Tag 6 appears with both sides and both entries are kept, in their places: repeats are neither
  // merged nor cancelled out.
  const DomainDescription tagList = b.meshRegistry.ResolveOrientedTags({6u, 5u, 6u}, {1, -1, -1}, Handle<int>{11});
  EXPECT_EQ(tagList.handle, Handle<int>{11});
  EXPECT_EQ(tagList.faces,
            (std::vector<SidedHandle>{{Handle<int>{60}, 1}, {Handle<int>{50}, -1}, {Handle<int>{60}, -1}}));
}

TEST_F(ImplicitDomainsTest, OrientedDescriptionsRefuseWhatDoesNotBoundAVolume) {
  QORPolyBody* poly = Tetrahedron();
  struct Row {
    std::function<void()> call;
    const char* text;
    bool bridge;  // a bridge exception, else a user-constraint exception
  };
  // A side must be 1 or -1: 0 and 2 are both refused. Lists of different length give "Internal
  // error" here, not the size mismatch text of the resolving calls. MakeOrientedDomain takes
  // handles directly, so its rows test these checks without any registry.
  const Row rows[] = {
      {[&] { b.cad.ResolveOrientedFaces({faces[0], factory.Make<QORFace>()}, {1, 1}, Handle<int>{9}); },
       "QORFace not imported", true},
      {[&] { b.poly.ResolveOrientedPolyFaces({poly->GetFace(1)}, {1}, Handle<int>{9}); }, "Polyface not imported",
       true},
      {[&] { b.meshRegistry.ResolveOrientedTags({3u}, {1}, Handle<int>{9}); }, "QORMshTag not imported", true},
      {[&] { b.cad.ResolveOrientedFaces({faces[0]}, {1, -1}, Handle<int>{9}); }, "Internal error", false},
      {[&] { b.cad.ResolveOrientedFaces({faces[0], faces[1]}, {1, 0}, Handle<int>{9}); },
       "Orientation does not describe an implicit volume", false},
      {[&] { MakeOrientedDomain(Handle<int>{9}, {Handle<int>{1}}, {2}); },
       "Orientation does not describe an implicit volume", false},
      {[&] { MakeOrientedDomain(Handle<int>{9}, {Handle<int>{1}, Handle<int>{2}}, {-1}); }, "Internal error", false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.text);
    // Missing registrations are bridge exceptions, as in the resolving calls, while bad sides and
    // lengths are user-constraint exceptions, so the type is checked along with the text.
    if (row.bridge) {
      ExpectThrows<BridgeException>(row.call, row.text);
    } else {
      ExpectThrows<UserConstraintsException>(row.call, row.text);
    }
  }
}

}  // namespace
}  // namespace kyt::kernel::test
