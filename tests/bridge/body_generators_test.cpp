// The bodies an entity belongs to, walked over the registry's parent relations, and the
// lookups of a body from its handle.
#include <gtest/gtest.h>

#include <vector>

#include "bridge/bridge.hpp"
#include "bridge/registries.hpp"
#include "bridge_fixture.hpp"
#include "foundation/errors/exceptions.hpp"

namespace kyt::kernel::test {
namespace {

using BodyGeneratorsTest = BridgeFixture;

// The first resume has to come before done() or value() is read, since it runs the walk up to its
// first body. Order and repeats are kept, so callers can check the exact path sequence. An
// exception from resume leaves through here and the bodies gathered so far are lost.
std::vector<QORBody*> Drain(Generator<QORBody*> g) {
  std::vector<QORBody*> out;
  for (g.resume(); !g.done(); g.resume()) out.push_back(g.value());
  return out;
}

TEST_F(BodyGeneratorsTest, WalksEdgeFaceVolumeBody) {
  QORBody* bodies[2] = {factory.Make<QORBody>(), factory.Make<QORBody>()};
  QORVolume* volume = factory.Make<QORVolume>();
  QORFace* shared[2] = {factory.Make<QORFace>(), factory.Make<QORFace>()};
  QORFace* free = factory.Make<QORFace>();
  QORFace* lonely = factory.Make<QORFace>();
  QOREdge* edge = factory.Make<QOREdge>();
  QOREdge* loose = factory.Make<QOREdge>();
  // Each relation is keyed by the child and holds its parent; one child may have several entries,
  // as the edge below has three faces.
  b.cad.volumeBodies.emplace(volume, bodies[0]);
  b.cad.faceVolumes.emplace(shared[0], volume);
  b.cad.faceVolumes.emplace(shared[1], volume);
  b.cad.faceBodies.emplace(free, bodies[1]);
  // The expected list for this edge follows the order of these three insertions.
  b.cad.edgeFaces.emplace(edge, shared[0]);
  b.cad.edgeFaces.emplace(edge, shared[1]);
  b.cad.edgeFaces.emplace(edge, free);

  // An entity with no parent entry gives an empty walk, not an error.
  EXPECT_TRUE(Drain(b.BodiesOfEdge(loose)).empty());
  EXPECT_TRUE(Drain(b.BodiesOfFace(lonely)).empty());
  EXPECT_EQ(Drain(b.BodiesOfFace(free)), std::vector<QORBody*>{bodies[1]});
  EXPECT_EQ(Drain(b.BodiesOfVolume(volume)), std::vector<QORBody*>{bodies[0]});
  // Once per path: two faces of the volume, then the free face's body.
  EXPECT_EQ(Drain(b.BodiesOfEdge(edge)), (std::vector<QORBody*>{bodies[0], bodies[0], bodies[1]}));
  // The edge has three paths to a body, yet NoBodies yields nothing for it, and it accepts null as
  // well.
  EXPECT_TRUE(Drain(Bridge::NoBodies(edge)).empty());
  EXPECT_TRUE(Drain(Bridge::NoBodies(nullptr)).empty());

  // A face held by the volume and, outside it, by the second body yields both in order.
  b.cad.faceBodies.emplace(shared[0], bodies[1]);
  // The body reached through the volume comes before the one attached directly. The entry is added
  // this late so that the edge walk above is checked without the extra path.
  EXPECT_EQ(Drain(b.BodiesOfFace(shared[0])), (std::vector<QORBody*>{bodies[0], bodies[1]}));
}

TEST_F(BodyGeneratorsTest, NullParentFailsAtTheResumeThatMeetsIt) {
  QORBody* body = factory.Make<QORBody>();
  QORVolume* volume = factory.Make<QORVolume>();
  QORFace* face = factory.Make<QORFace>();
  QOREdge* edge = factory.Make<QOREdge>();
  b.cad.volumeBodies.emplace(volume, body);
  b.cad.faceVolumes.emplace(face, volume);
  // Both null parents are entered after a valid one, so the first resume can still deliver a body.
  b.cad.faceVolumes.emplace(face, nullptr);
  b.cad.edgeFaces.emplace(edge, face);
  b.cad.edgeFaces.emplace(edge, nullptr);

  // Creating the generator reports nothing; the error surfaces only from a resume.
  Generator<QORBody*> g = b.BodiesOfEdge(edge);
  g.resume();
  ASSERT_FALSE(g.done());
  EXPECT_EQ(g.value(), body);  // what came before the null parent
  ExpectThrows<BridgeException>([&] { g.resume(); }, "corrupted bridge");
  // The exception also finishes the generator, so a loop testing done() would stop.
  EXPECT_TRUE(g.done());

  // Dropping a generator mid-walk is fine.
  Generator<QORBody*> dropped = b.BodiesOfFace(face);
  dropped.resume();
  EXPECT_EQ(dropped.value(), body);
}

TEST_F(BodyGeneratorsTest, BodyLookupsByHandle) {
  QORBody* body = factory.Make<QORBody>();
  b.cad.RegisterBody(body, Handle<int>{4});
  EXPECT_EQ(b.GetBodyOfHandle(Handle<int>{4}), body);
  ExpectThrows<BridgeException>([&] { b.GetBodyOfHandle(Handle<int>{5}); }, "Handle not imported as QORBody");
  // Writing the map directly gives a handle that is present but holds null; the lookup reports it
  // just like the absent handle 5.
  b.cad.handleBodies[Handle<int>{6}] = nullptr;
  ExpectThrows<BridgeException>([&] { b.GetBodyOfHandle(Handle<int>{6}); }, "Handle not imported as QORBody");

  QORPolyBody* poly = Tetrahedron();
  b.poly.RegisterPolyBody(poly, Handle<int>{7});
  EXPECT_EQ(b.GetPolyBodyOfHandle(Handle<int>{7}), poly);
  // Handle 4 is registered, but for a QORBody: the two kinds are looked up separately.
  ExpectThrows<BridgeException>([&] { b.GetPolyBodyOfHandle(Handle<int>{4}); },
                                "Handle not imported as QORPolyBody");
}

}  // namespace
}  // namespace kyt::kernel::test
