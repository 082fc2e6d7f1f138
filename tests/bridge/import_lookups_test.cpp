// The lookups the imports use: handles of polyhedral cells and cell tags, registered mesh
// tags, and the imported-tag table.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "bridge/bridge.hpp"
#include "bridge/bridge_fixture.hpp"
#include "foundation/errors/exceptions.hpp"
#include "foundation/queries/entity_queries.hpp"

namespace kyt::kernel::test {
namespace {

// Adds nothing to the bridge fixture but gives these tests a suite name of their own; the bridge
// `b`, the handle source Next() and Tetrahedron() come from the fixture.
class ImportLookupsTest : public BridgeFixture {};

// Runs one script over five kinds of key: look up before registering, register under a fresh
// handle, look up again.
TEST_F(ImportLookupsTest, PolyCellHandlesAreFoundOnceRegisteredAndNamedWhenMissing) {
  QORPolyBody* body = Tetrahedron();
  struct Case {
    std::function<void(Handle<int>)> enter;
    std::function<Handle<int>()> find;
    const char* missing;
  };
  // The lambdas capture by reference and run in the loop below, so `body` has to stay valid until
  // the loop ends.
  const std::vector<Case> cases = {
      {[&](Handle<int> h) { b.poly.RegisterPolyVertex(body->GetVertex(1), h); },
       [&] { return b.poly.HandleOfPolyVertex(body->GetVertex(1)); }, "PolyVertex not imported"},
      {[&](Handle<int> h) { b.poly.RegisterPolyEdge(body->GetEdge(1), h); },
       [&] { return b.poly.HandleOfPolyEdge(body->GetEdge(1)); }, "PolyEdge not imported"},
      {[&](Handle<int> h) { b.poly.RegisterPolyFace(body->GetFace(1), h); },
       [&] { return b.poly.HandleOfPolyFace(body->GetFace(1)); }, "PolyFace not imported"},
      {[&](Handle<int> h) { b.poly.RegisterPolyVolume(body->GetVolume(1), h); },
       [&] { return b.poly.HandleOfPolyVolume(body->GetVolume(1)); }, "PolyVolume not imported"},
      {[&](Handle<int> h) { b.poly.RegisterPolyTag(42, h); }, [&] { return b.poly.HandleOfPolyTag(42); },
       "Poly-Tag not imported"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.missing);
    // The failing lookup runs before the registration, so it also shows that a miss leaves nothing
    // behind that would spoil the entry made next.
    ExpectThrows<BridgeException>([&] { c.find(); }, c.missing);
    const Handle<int> h = Next();
    c.enter(h);
    EXPECT_EQ(c.find(), h);
  }
}

TEST_F(ImportLookupsTest, MeshTagsAreRegisteredOnceGivenAHandle) {
  // Asking about a tag must not register it: the same question turns true only after RegisterTag.
  EXPECT_FALSE(b.meshRegistry.IsTagRegistered(7));
  b.meshRegistry.RegisterTag(7, Next());
  EXPECT_TRUE(b.meshRegistry.IsTagRegistered(7));
  EXPECT_FALSE(b.meshRegistry.IsTagRegistered(8));
}

TEST_F(ImportLookupsTest, ImportedTagRecordsAreNumberedFromOneAndFoundByHandle) {
  int index = 0;
  // The second argument is a running count that the call raises and also returns, so two calls
  // give 1 and 2.
  EXPECT_EQ(KernelMesh::AddImportedTag(b, index, 11, 300), 1);
  EXPECT_EQ(index, 1);
  EXPECT_EQ(KernelMesh::AddImportedTag(b, index, 12, 301), 2);
  EXPECT_EQ(index, 2);
  // Record numbers start at one and the vector at zero: record 2 sits at position 1.
  EXPECT_EQ(b.importedTags[1], (std::pair<int, int>{12, 301}));
  EXPECT_EQ(b.FindImportedTagIndex(11), 1);
  EXPECT_EQ(b.FindImportedTagIndex(12), 2);
  // Zero means that no record exists, which cannot be confused with a record number.
  EXPECT_EQ(b.FindImportedTagIndex(13), 0);
  EXPECT_TRUE(KernelMesh::IsValidImportedTagIndex(b, 2));
  // With two records, 2 is the last valid number and 3 is one past the end.
  EXPECT_FALSE(KernelMesh::IsValidImportedTagIndex(b, 3));
}

}  // namespace
}  // namespace kyt::kernel::test
