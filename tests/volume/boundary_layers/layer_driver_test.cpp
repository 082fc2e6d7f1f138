// The layer driver on the layer set-up: a run without a layered face, a compression of
// the tetrahedra between two layers, the orphan vertices of the finish, and imprinting
// switched off.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <map>
#include <string>
#include <vector>

#include "foundation/mesh/mesh_access.hpp"
#include "foundation/storage/mesh_storage.hpp"
#include "support/mesh_validator.hpp"
#include "volume/boundary_layers/driver/layer_driver.hpp"
#include "support/layer_setup.hpp"

namespace kyt::test {
namespace {

using volume::LayerAction;
using volume::LayerContext;

// The master kernel's lines, without their process prefix.
std::vector<std::string> MasterLines(const LayerSetup& setup) {
  // Collects the lines that start with what Master("") returns and cuts that start off, so the
  // tests compare plain message text. The order of the descriptions is kept, which the test on
  // line order relies on.
  std::vector<std::string> out;
  const std::string prefix = Master("");
  for (const std::string& d : const_cast<LayerSetup&>(setup).Run().host.Descriptions()) {
    if (d.rfind(prefix, 0) == 0) out.push_back(d.substr(prefix.size()));
  }
  return out;
}

// Counts by the start of a line, not by the whole line: "Inserting layer 1" would also count
// "Inserting layer 10", and "Inserting layer " counts every layer.
int CountPrefixed(const std::vector<std::string>& lines, const std::string& start) {
  return static_cast<int>(
      std::count_if(lines.begin(), lines.end(), [&](const std::string& l) { return l.rfind(start, 0) == 0; }));
}

// The hooks of the driver, cleared when the test ends.
struct HookScope {
  // The hooks outlive a test while their lambdas hold references to its locals, so they must be
  // emptied even when a failed ASSERT leaves the test early.
  ~HookScope() { volume::LayerDriverTestHooks() = {}; }
};

// Clears the host's descriptions first, so that the lines counted afterwards come from the driver
// and not from the meshing before it. The set-up must already be meshed, because the three stamps
// are read from its mesh store.
int RunDriver(LayerSetup& setup) {
  kernel::Bridge& k = setup.K();
  setup.Run().host.Clear();
  const kernel::MeshStore& m = k.mesh;
  return volume::BoundaryLayerDriver(k, m.insideStamp, m.middleStamp, m.outsideStamp);
}

TEST(LayerDriverRuns, WithoutALayeredFaceOneLayerIsTried) {
  LayerSetup setup("cube.off");
  for (QORMshTag tag = 1; tag <= 6; ++tag) setup.AddNull(tag, kReversed);
  setup.Mesh();
  ASSERT_EQ(RunDriver(setup), 0);
  const std::vector<std::string> lines = MasterLines(setup);
  EXPECT_EQ(CountPrefixed(lines, "Inserting layer "), 1);
  // Together with the count above, this shows that the single layer started is layer 1 and that no
  // second one follows.
  EXPECT_EQ(CountPrefixed(lines, "Inserting layer 1"), 1);
  EXPECT_EQ(CountPrefixed(lines, "armor points inserted "), 1);
  EXPECT_EQ(CountPrefixed(lines, "  total     0 action extracted"), 1);
  EXPECT_EQ(CountPrefixed(lines, "  total     0 action protected 0 %"), 1);
  EXPECT_EQ(CountPrefixed(lines, "TOTAL     0 complex extracted"), 1);
  EXPECT_EQ(CountPrefixed(lines, "TOTAL     0 complex uninserted"), 1);
  // The finish follows the one recovery pass.
  const auto layer = std::find(lines.begin(), lines.end(), "Inserting layer 1");
  const auto total = std::find(lines.begin(), lines.end(), "TOTAL     0 warnings");
  EXPECT_LT(layer, total);
  EXPECT_MESH_VALID(setup.K());
}

// The plate with both faces layered toward its interior, three layers of 0.004 (the two
// sides meet in the middle).
LayerSetup& PlateBothFaces(LayerSetup& setup) {
  // Each face is found by its normal, so the test does not depend on the tag numbers of the plate.
  // Three layers of 0.004 ask for 0.012 of depth from each side.
  const double up[3] = {0, 0, 1}, down[3] = {0, 0, -1};
  setup.AddUniform(TagOfNormal(setup.Off(), up), kReversed, 0.004, 3, false);
  setup.AddUniform(TagOfNormal(setup.Off(), down), kReversed, 0.004, 3, false);
  setup.Mesh();
  return setup;
}

TEST(LayerDriverRuns, ArmorAndOutsideLinesOnlyAtLayerOne) {
  LayerSetup setup(PlateOff());
  PlateBothFaces(setup);
  ASSERT_EQ(RunDriver(setup), 0);
  const std::vector<std::string> lines = MasterLines(setup);
  // At least two layers must start, or the counts of exactly one below could not tell "only at
  // layer one" from "once per layer".
  EXPECT_GE(CountPrefixed(lines, "Inserting layer "), 2);
  EXPECT_EQ(CountPrefixed(lines, "armor points inserted "), 1);
  int outside = 0;
  for (const std::string& l : lines) outside += l.find(" outside (") != std::string::npos ? 1 : 0;
  EXPECT_EQ(outside, 1);
  EXPECT_EQ(CountPrefixed(lines, "  (action)    imprint_edge 0"), 1);
  EXPECT_EQ(CountPrefixed(lines, "  (action)    imprint_quad 0"), 1);
  EXPECT_EQ(CountPrefixed(lines, "SO"), 0);
  EXPECT_MESH_VALID(setup.K());
}

TEST(LayerDriverRuns, AForcedCompressionKeepsTheKeptTetrahedra) {
  // Declared before the other locals, so it is destroyed last and the hooks stay set for as long
  // as those locals exist.
  HookScope scope;
  LayerSetup setup(PlateOff());
  PlateBothFaces(setup);
  kernel::Bridge& k = setup.K();
  // The four vertices of every kept tetrahedron of the live prism records just before the
  // compression of layer 2, and after it.
  std::map<const LayerAction*, std::array<int, 4>> before;
  // Calls f for each unstopped prism action that has a kept tetrahedron. Empty slots are skipped,
  // and a keptTetra of 0 means there is none.
  auto keptOf = [&](LayerContext& ctx, const std::function<void(const LayerAction*, int)>& f) {
    for (int i = 0; i < ctx.actionCount; ++i) {
      const LayerAction* a = ctx.actions[i];
      if (a == nullptr || a->kind != volume::kExtrusionPrism || (a->marks & volume::kActionStopped) != 0) continue;
      if (a->keptTetra != 0) f(a, a->keptTetra);
    }
  };
  // The compression hook receives only a layer number, so the state hook below leaves the context
  // here for it. Until the first state has run this is null and no compression is forced.
  LayerContext* seen = nullptr;
  // The kept ids are set by the layer start, just before the compression: the compression
  // hook records them.
  volume::LayerDriverTestHooks().forceTetraCompression = [&](int layer) {
    if (layer != 2 || seen == nullptr) return false;
    keptOf(*seen, [&](const LayerAction* a, int t) {
      const int* tv = kernel::TetraVertices(k.mesh, t);
      std::array<int, 4> v{tv[0], tv[1], tv[2], tv[3]};
      // Sorted, so that a different corner order after the compression does not count as a change.
      // The vertex numbers themselves must stay the same.
      std::sort(v.begin(), v.end());
      before[a] = v;

    });
    return true;
  };
  int checked = 0;
  volume::LayerDriverTestHooks().beforeState = [&](kernel::Kernel& kk, LayerContext& ctx, int state) {
    seen = &ctx;
    if (state != volume::kLayerInsertion || ctx.layer != 2) return;
    keptOf(ctx, [&](const LayerAction* a, int t) {
      const auto it = before.find(a);
      if (it == before.end()) return;
      // The id is read again from the action, so it must already name the tetrahedron's place
      // after the compression. This ASSERT leaves only the lambda, not the test.
      ASSERT_FALSE(kernel::IsTetraDeleted(kk.mesh, t));
      const int* tv = kernel::TetraVertices(kk.mesh, t);
      std::array<int, 4> v{tv[0], tv[1], tv[2], tv[3]};
      std::sort(v.begin(), v.end());
      EXPECT_EQ(v, it->second);
      ++checked;
    });
  };
  ASSERT_EQ(RunDriver(setup), 0);
  EXPECT_GT(checked, 0);
  // Actions without a record are passed over above, so this equality is what shows that no
  // recorded action was lost or stopped in between.
  EXPECT_EQ(checked, static_cast<int>(before.size()));
  EXPECT_MESH_VALID(k);
}

TEST(LayerDriverRuns, OrphansOtherThanSurfaceAndVolumeVerticesGo) {
  HookScope scope;
  LayerSetup setup("cube.off");
  for (QORMshTag tag = 1; tag <= 6; ++tag) setup.AddNull(tag, kReversed);
  setup.Mesh();
  kernel::Bridge& k = setup.K();
  int armor = 0, surface = 0, volume = 0, last = 0;
  volume::LayerDriverTestHooks().beforeState = [&](kernel::Kernel& kk, LayerContext&, int state) {
    if (state != volume::kLayerFinish) return;
    namespace KM = kernel::KernelMesh;
    armor = KM::AppendVertex(kk, kernel::kKindAuxiliary);
    surface = KM::AppendVertex(kk, kernel::kKindSurface);
    volume = KM::AppendVertex(kk, kernel::kKindVolume);
    last = KM::AppendVertex(kk, kernel::kKindAuxiliary);
    // With no tetrahedron attached the four become orphans, differing only in kind and in their
    // place in the table.
    for (int v : {armor, surface, volume, last}) kernel::VertexTetra(kk.mesh, v) = 0;
  };
  const int deleted = k.mesh.deletedVertexCount;
  ASSERT_EQ(RunDriver(setup), 0);
  // Still 0 if the finish hook never ran, in which case the checks below would mean nothing.
  ASSERT_GT(armor, 0);
  EXPECT_TRUE(kernel::IsVertexDeleted(k.mesh, armor));
  EXPECT_FALSE(kernel::IsVertexDeleted(k.mesh, surface));
  EXPECT_FALSE(kernel::IsVertexDeleted(k.mesh, volume));
  // The two auxiliary orphans go in different ways. The one at the end of the table shortens it:
  // if last is 104, the count ends at 103. The one before the kept vertices stays as a deleted
  // entry, so the deleted count rises by one, not two.
  EXPECT_EQ(k.mesh.vertexCount, last - 1);
  EXPECT_EQ(k.mesh.deletedVertexCount, deleted + 1);
}

}  // namespace
}  // namespace kyt::test
