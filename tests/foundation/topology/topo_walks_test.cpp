// The walks over the record trees: the mapping walks of each kind (each pair once, shared
// parts included), the pair walks, and the tracker mapping of tetrahedra with its release.
#include <gtest/gtest.h>

#include <algorithm>
#include <utility>
#include <vector>

#include "foundation/kernel/single_kernel.hpp"
#include "foundation/storage/mesh_storage.hpp"
#include "foundation/kernel/topo_model.hpp"
#include "support/mesh_fixtures.hpp"

namespace kyt::kernel {
namespace {

using Pairs = std::vector<std::pair<int, int>>;

Pairs Sorted(const std::unordered_multimap<int, int>& m) {
  Pairs out(m.begin(), m.end());
  std::sort(out.begin(), out.end());
  return out;
}

// Records 1 (a) with parts 2 (p) and 3 (q), q with part 4 (r); 5 with parts 3 and 4, so
// that 4 lies twice in 5's subtree.
template <class Records>
void FillTree(Records& records) {
  records.resize(5);
  records[0].parts = {2, 3};
  records[2].parts = {4};
  records[4].parts = {3, 4};
}

TEST(TopoWalksTest, MappingWalksAddEachPairOnceInEveryKind) {
  auto k = test::NewKernel();
  TopoModel& t = k->topology;
  FillTree(t.topoDomains);
  FillTree(t.topoFaces);
  FillTree(t.topoEdges);
  FillTree(t.topoVertices);
  const struct {
    void (*walk)(Kernel&, int, int);
    const std::unordered_multimap<int, int>& roots;
  } kinds[] = {{&TopoModel::MapDomainSubtree, t.mapping.domainRoots},
               {&TopoModel::MapTopoFaceSubtree, t.mapping.faceRoots},
               {&TopoModel::MapTopoEdgeSubtree, t.mapping.edgeRoots},
               {&TopoModel::MapTopoVertexSubtree, t.mapping.vertexRoots}};
  for (const auto& kind : kinds) {
    kind.walk(*k, 1, 1);
    kind.walk(*k, 5, 5);
    kind.walk(*k, 5, 5);  // walked again: nothing new
    EXPECT_EQ(Sorted(kind.roots), (Pairs{{1, 1}, {2, 1}, {3, 1}, {3, 5}, {4, 1}, {4, 5}, {5, 5}}));
  }
}

TEST(TopoWalksTest, PairWalksKeepTheKnownRecordsOfASubtree) {
  auto k = test::NewKernel();
  FillTree(k->topology.topoFaces);
  FillTree(k->topology.topoDomains);
  const std::unordered_map<int, int> known = {{1, 0}, {3, 0}, {4, 0}};
  for (auto walk : {&TopoModel::PairTopoFaceSubtree, &TopoModel::PairDomainSubtree}) {
    std::unordered_multimap<int, int> pairs;
    const TopoModel::PairWalk w{known, pairs, *k};
    walk(w, 1, 1);
    walk(w, 5, 5);
    EXPECT_EQ(Sorted(pairs), (Pairs{{1, 1}, {1, 3}, {1, 4}, {5, 3}, {5, 4}}));
  }
}

TEST(TopoWalksTest, TrackerMappingListsLiveTetrahedraAndItsReleaseEmptiesEveryMap) {
  auto k = test::NewKernel();
  k->params.debug.Set(false);
  k->params.debugDeep.Set(false);
  test::BuildCubeFiveTets(*k);
  k->vectors.tetraTracking = {0, 72, -3, 72, 90};
  k->mesh.tetraVertices[4 * 4] = 0;  // tetrahedron 5 is a free slot
  TopoModel::RequestTrackerMapping(*k);
  EXPECT_EQ(k->topology.tracker.tetraByImportIndex, (std::unordered_map<int, int>{{72, 4}}));

  // A map filled while the mapping is not marked done still goes with the release.
  TopoModel::ReleaseTrackerMapping(*k);
  k->topology.tracker.vertexByImportIndex[5] = 1;
  TopoModel::ReleaseTrackerMapping(*k);
  EXPECT_TRUE(k->topology.tracker.vertexByImportIndex.empty());
  k->topology.mapping.faceByOriginalId[5] = 1;
  TopoModel::ReleaseTopologyMapping(*k);
  EXPECT_TRUE(k->topology.mapping.faceByOriginalId.empty());
}

}  // namespace
}  // namespace kyt::kernel
