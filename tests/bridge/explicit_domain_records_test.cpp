// Explicit-domain records: the key is the domain's handle, the payload its faces with
// their sides, and the three options are stored second, third, first.
#include <gtest/gtest.h>

#include <vector>

#include "bridge_fixture.hpp"

namespace kyt::kernel::test {
namespace {

using ExplicitDomainRecordsTest = BridgeFixture;

// Compares field by field, so the expected flags can be written in stored order A, B, C.
bool SameFlags(const DomainFlags& a, const DomainFlags& b) {
  return a.flagA == b.flagA && a.flagB == b.flagB && a.flagC == b.flagC;
}

TEST_F(ExplicitDomainRecordsTest, VolumesOfABodyAreRecordedWithTheirFacesAndOptions) {
  QORBody* body = factory.Make<QORBody>();
  QORVolume* volumes[2] = {factory.Make<QORVolume>(), factory.Make<QORVolume>()};
  QORFace* face = factory.Make<QORFace>();
  // Handles are given by hand, so the keys expected below can be written as plain numbers.
  b.cad.RegisterBody(body, Handle<int>{1});
  b.cad.RegisterVolume(volumes[0], Handle<int>{2});
  b.cad.RegisterVolume(volumes[1], Handle<int>{3});
  b.cad.RegisterFace(face, Handle<int>{4});
  b.cad.bodyVolumes.emplace(body, volumes[0]);
  b.cad.bodyVolumes.emplace(body, volumes[1]);
  // The two volumes share one face from opposite sides, so the payloads must hold the same handle
  // 4 but sides 1 and -1.
  b.cad.RegisterFaceInVolume(face, 1, volumes[0]);
  b.cad.RegisterFaceInVolume(face, -1, volumes[1]);

  // The volume is recorded directly first and then again through its body. Both calls use key 2,
  // so that entry ends with two records while its payload still lists the face once; volume 3 has
  // only the body's record.
  UserConstraints::AddExplicitDomainConstraint_Volume(b, volumes[0], true, false, false);
  UserConstraints::AddExplicitDomainConstraint_Body(b, body, false, true, true);

  const auto& list = b.constraints.explicitDomains;
  ASSERT_EQ(list.size(), 2u);
  const auto& first = list.at(Handle<int>{2});
  EXPECT_EQ(first.payload.faces, std::vector<Handle<int>>{Handle<int>{4}});
  EXPECT_EQ(first.payload.sides, std::vector<std::int32_t>{1});
  ASSERT_EQ(first.records.size(), 2u);
  EXPECT_TRUE(SameFlags(first.records[0], DomainFlags{false, false, true}));
  // The body call passed (false, true, true): the second goes to flagA, the third to flagB and the
  // first to flagC, giving {true, true, false}.
  EXPECT_TRUE(SameFlags(first.records[1], DomainFlags{true, true, false}));
  const auto& second = list.at(Handle<int>{3});
  EXPECT_EQ(second.payload.sides, std::vector<std::int32_t>{-1});
  ASSERT_EQ(second.records.size(), 1u);
}

TEST_F(ExplicitDomainRecordsTest, MeshDomainsAndRefusals) {
  QORMshMesh mesh;
  b.meshRegistry.RegisterMesh(&mesh, Handle<int>{1});
  // Domain indices and handles run in opposite orders, so a lookup that mixed up index and handle
  // would not pass unnoticed.
  b.meshRegistry.RegisterTopoDomainIndex(&mesh, QORMshTopoDomainIndex{5}, Handle<int>{2});
  b.meshRegistry.RegisterTopoDomainIndex(&mesh, QORMshTopoDomainIndex{3}, Handle<int>{3});

  ExpectThrows<KernelException>(
      [&] { UserConstraints::AddExplicitDomainConstraint_MeshDomain(b, &mesh, QORMshTopoDomainIndex{0}, 1, 0, 0); },
      "Empty QORMshTopoDomainIndex");
  // Index 4 lies between the registered 3 and 5, so being in their range is not enough: it must
  // have been registered.
  ExpectThrows<BridgeException>(
      [&] { UserConstraints::AddExplicitDomainConstraint_MeshDomain(b, &mesh, QORMshTopoDomainIndex{4}, 1, 0, 0); },
      "DomainIndex not imported");
  ExpectThrows<BridgeException>(
      [&] { UserConstraints::AddExplicitDomainConstraint_Volume(b, factory.Make<QORVolume>(), 0, 0, 0); },
      "QORVolume not imported");
  // The lookup has to come before the list is touched; otherwise a refused call would leave an
  // entry without records.
  EXPECT_TRUE(b.constraints.explicitDomains.empty());

  UserConstraints::AddExplicitDomainConstraint_MeshDomain(b, &mesh, QORMshTopoDomainIndex{3}, false, false, true);
  // The mesh call adds a record to each registered domain of the mesh, so handle 3 now has two and
  // handle 2 its first.
  UserConstraints::AddExplicitDomainConstraint_Mesh(b, &mesh, true, false, false);
  const auto& list = b.constraints.explicitDomains;
  ASSERT_EQ(list.size(), 2u);
  EXPECT_EQ(list.at(Handle<int>{3}).records.size(), 2u);
  EXPECT_TRUE(SameFlags(list.at(Handle<int>{3}).records[0], DomainFlags{false, true, false}));
  ASSERT_EQ(list.at(Handle<int>{2}).records.size(), 1u);
  EXPECT_TRUE(SameFlags(list.at(Handle<int>{2}).records[0], DomainFlags{false, false, true}));
}

}  // namespace
}  // namespace kyt::kernel::test
