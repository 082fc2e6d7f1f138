// Entity queries: surface entities no tetrahedron carries, imported tags, infinite
// domains, size-locked vertices and the cached tetrahedron quality.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "foundation/mesh/mesh_access.hpp"
#include "foundation/connectivity/edge_face_hashes.hpp"
#include "foundation/connectivity/entity_creation.hpp"
#include "foundation/containers/allocator.hpp"
#include "foundation/containers/int_list.hpp"
#include "foundation/kernel/single_kernel.hpp"
#include "foundation/storage/mesh_storage.hpp"
#include "foundation/queries/entity_queries.hpp"
#include "support/mesh_fixtures.hpp"

namespace kyt::kernel {
namespace {

struct ListDeleter {
  // Lists come from IntList::Create, so they are released by IntList::Free and not by delete.
  void operator()(IntList* l) const { IntList::Free(l); }
};
using ListPtr = std::unique_ptr<IntList, ListDeleter>;
// Copies only the count entries in use, so spare capacity never enters a comparison.
std::vector<int> Read(const IntList* l) { return std::vector<int>(l->data, l->data + l->count); }


// Surface vertices 1..5, a volume vertex 6 and one tetrahedron (1, 2, 3, 4). Hashed
// triangles: (1,2,3) on the tetrahedron, (1,2,5) off it, (1,2,6) with a volume vertex.
// Stored after hashing, unhashed: a duplicate (3,2,1), a degenerate (1,1,2), an edge
// (4,5) with a split vertex, a degenerate edge (3,3) and an edge (5,6).
struct MissingFixture {
  std::unique_ptr<Kernel> k = test::NewKernel();
  int carried, offTetra, withVolumeVertex, duplicate, degenerate;
  int splitEdge, degenerateEdge, volumeEdge;

  // The order matters: entities added before the hash build are hashed, those added after it are
  // stored only. The split tables are requested once the last edge exists and before the split is
  // recorded. faceCache lets the same expectations run with and without the tetra face cache.
  explicit MissingFixture(bool faceCache) {
    Kernel& kr = *k;
    kr.params.debug.Set(false);  // the hash build logs
    kr.params.debugDeep.Set(false);
    const double p[6][3] = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {1, 1, 1}, {2, 2, 2}};
    for (int i = 0; i < 6; ++i) test::AddVertex(kr, p[i][0], p[i][1], p[i][2], i < 5 ? kKindSurface : kKindVolume);
    test::AddTetra(kr, 1, 2, 3, 4);
    carried = test::AddTriangle(kr, 1, 2, 3);
    offTetra = test::AddTriangle(kr, 1, 2, 5);
    withVolumeVertex = test::AddTriangle(kr, 1, 2, 6);
    EXPECT_EQ(KernelMesh::BuildEdgeFaceHashes(kr), 0);
    duplicate = test::AddTriangle(kr, 3, 2, 1);
    degenerate = test::AddTriangle(kr, 1, 1, 2);
    splitEdge = test::AddEdge(kr, 4, 5);
    degenerateEdge = test::AddEdge(kr, 3, 3);
    volumeEdge = test::AddEdge(kr, 5, 6);
    EXPECT_EQ(KernelMesh::RequestEdgeSplitTables(kr), 0);
    EXPECT_EQ(KernelMesh::RecordEdgeSplit(kr, splitEdge, 6), 0);
    if (faceCache) {
      EXPECT_EQ(KernelMesh::RequestTetraFaceCache(kr), 0);
    }
  }
};

TEST(EntityQueries, MissingEntitiesAreTheSurfaceEntitiesNoTetraCarries) {
  for (bool faceCache : {false, true}) {
    MissingFixture f(faceCache);
    Kernel& k = *f.k;
    ListPtr edges(IntList::Create(4)), triangles(IntList::Create(4));
    IntList::Append(edges.get(), 99);  // the lists are appended to, not cleared
    ASSERT_EQ(KernelMesh::CollectMissingEntities(k, edges.get(), triangles.get()), 0);

    // The duplicate (3,2,1) has the vertices of a carried face in another order and (1,1,2)
    // repeats a vertex, so neither is listed. A volume vertex does not exclude a triangle.
    EXPECT_EQ(Read(triangles.get()), (std::vector<int>{f.offTetra, f.withVolumeVertex})) << "cache " << faceCache;

    // Edges between vertices of the tetrahedron are carried; every other stored edge is
    // missing unless it repeats a vertex or has a split vertex.
    std::vector<int> expected = {99};
    // The hash build stores edges of its own, whose ids the fixture does not keep, so the expected
    // list is derived by walking the stored edges in id order.
    for (int e = 1; e <= k.mesh.edgeCount; ++e) {
      const int a = EdgeVertices(k.mesh, e)[0], b = EdgeVertices(k.mesh, e)[1];
      // The tetrahedron joins every pair of vertices 1 to 4, so two ends of at most 4 suffice to
      // call an edge carried.
      if (e == f.splitEdge || e == f.degenerateEdge || (a <= 4 && b <= 4)) continue;
      expected.push_back(e);
    }
    EXPECT_EQ(Read(edges.get()), expected) << "cache " << faceCache;
    EXPECT_NE(std::find(expected.begin(), expected.end(), f.volumeEdge), expected.end());
    // Three missing edges plus the leading 99 make four entries; the bound keeps the derived list
    // from being trivially short.
    EXPECT_GE(expected.size(), 4u) << "(2,5), (1,5) and (5,6) at least";
    // No validator run: the fixture deliberately stores entities outside the hashes.
  }
}

TEST(EntityQueries, MissingEntitiesReportExhaustedMemory) {
  MissingFixture f(false);
  // Both lists are created before any failure is armed, so their own allocations are not counted.
  // Room for one id makes the second missing triangle need a growth.
  ListPtr edges(IntList::Create(1)), triangles(IntList::Create(1));
  EXPECT_EQ(KernelMesh::CollectMissingEntities(*f.k, nullptr, triangles.get()), -1);
  // The guard fails the allocation with the given number and is rebuilt on each pass, so the count
  // starts again. Nothing has been appended when either array fails, which leaves the lists empty
  // for the block below.
  for (int fail = 1; fail <= 2; ++fail) {  // either "seen" array
    ScopedAllocFailure failure(fail);
    EXPECT_EQ(KernelMesh::CollectMissingEntities(*f.k, edges.get(), triangles.get()), -5) << fail;
  }
  {
    ScopedAllocFailure failure(3);  // the second missing triangle outgrows the list
    EXPECT_EQ(KernelMesh::CollectMissingEntities(*f.k, edges.get(), triangles.get()), -5);
  }
}

TEST(EntityQueries, ImportedTagsThroughTopoRecords) {
  auto k = test::NewKernel();
  // The second number of a pair is the tag, and references count from 1. Edge 1 leads to record
  // good, its reference 2 to {600, 66}, hence tag 66; the face's reference 1 gives 55.
  k->importedTags = {{500, 55}, {600, 66}};
  const int none = 0;
  const int good = TopoModel::NewTopoEdgeWithRef(*k, &none, &none, 2);
  // Reference 3 is one past the two-entry table: the record is still created, and looking up its
  // tag yields 0.
  const int pastTable = TopoModel::NewTopoEdgeWithRef(*k, &none, &none, 3);
  const int face = TopoModel::NewTopoFaceWithRef(*k, &none, &none, 1);
  for (int i = 0; i < 4; ++i) KernelMesh::AppendEdge(*k);
  KernelMesh::AppendTriangle(*k);
  KernelMesh::SetEdgeTopoEdge(*k, 1, good);
  KernelMesh::SetEdgeTopoEdge(*k, 2, pastTable);
  // The setter stores the unknown record number as it is; the lookup is what turns it into tag 0.
  KernelMesh::SetEdgeTopoEdge(*k, 3, 7);  // no such record
  // Edge 4 lies past the end of the per-edge vector.
  ASSERT_EQ(k->vectors.topoEdge.size(), 3u);
  KernelMesh::SetTriangleTopoFace(*k, 1, face);

  const std::pair<int, int> edgeCases[] = {{1, 66}, {2, 0}, {3, 0}, {4, 0}};
  for (auto [edge, tag] : edgeCases) EXPECT_EQ(TopoModel::GetEdgeImportedTag(*k, edge), tag) << "edge " << edge;
  EXPECT_EQ(TopoModel::GetTopoEdgeImportedTag(*k, good), 66);
  EXPECT_EQ(TopoModel::GetTriangleImportedTag(*k, 1), 55);
  EXPECT_EQ(TopoModel::GetTopoFaceImportedTag(*k, face), 55);
  EXPECT_TRUE(KernelMesh::IsValidImportedTagIndex(*k, 2));
  EXPECT_FALSE(KernelMesh::IsValidImportedTagIndex(*k, 3));
  EXPECT_FALSE(KernelMesh::IsValidImportedTagIndex(*k, 0));
  EXPECT_TRUE(TopoModel::IsValidTopoFaceIndex(*k, face));
  EXPECT_FALSE(TopoModel::IsValidTopoFaceIndex(*k, face + 1));
}

TEST(EntityQueries, TetraInInfiniteDomainAndMarkedVertices) {
  auto k = test::NewKernel();
  test::BuildCubeFiveTets(*k);
  EXPECT_FALSE(TopoModel::IsTetraInInfiniteDomain(*k, 1)) << "no labels";
  TopoModel::CreateBoxTopology(*k);
  const int parent = TopoModel::NewParentDomain(*k, k->topology.infiniteDomain);
  const int plain = TopoModel::NewTopoDomain(*k, nullptr, nullptr, true, false, false);
  // One label per tetra slot, sized by capacity and not by count, as for the other per-tetra
  // arrays.
  k->mesh.tetraDomains = Allocator::AllocZeroed<int>(k->mesh.tetraCapacity);
  // Infinite are the infinite domain itself and the record made from it by NewParentDomain. Label
  // 0, an ordinary domain and 99, which has no record, are not.
  const int labels[5] = {0, parent, plain, 99, k->topology.infiniteDomain};
  const bool infinite[5] = {false, true, false, false, true};
  for (int t = 1; t <= 5; ++t) {
    k->mesh.tetraDomains[t - 1] = labels[t - 1];
    EXPECT_EQ(TopoModel::IsTetraInInfiniteDomain(*k, t), infinite[t - 1]) << "label " << labels[t - 1];
  }

  const int* tv = k->mesh.tetraVertices;  // tetra 1
  // Three marked vertices out of four must not be enough; the fourth is added only after the first
  // check.
  for (int i = 0; i < 3; ++i) k->mesh.vertexFlags[tv[i] - 1] |= kVertexSizeLocked;
  EXPECT_FALSE(KernelMesh::AreTetraVerticesMarked(*k, 1));
  k->mesh.vertexFlags[tv[3] - 1] |= kVertexSizeLocked;
  EXPECT_TRUE(KernelMesh::AreTetraVerticesMarked(*k, 1));

  const int t = KernelMesh::AppendTriangle(*k);
  std::copy(tv, tv + 3, TriangleVertices(k->mesh, t));
  EXPECT_TRUE(KernelMesh::AreTriangleVerticesMarked(*k, t));
  TriangleVertices(k->mesh, t)[2] = tv[3] == 8 ? 7 : 8;
  // The new third vertex may already carry the flag, so it is cleared to guarantee one unmarked
  // corner whichever of 7 and 8 was chosen.
  k->mesh.vertexFlags[TriangleVertices(k->mesh, t)[2] - 1] &= ~kVertexSizeLocked;
  EXPECT_FALSE(KernelMesh::AreTriangleVerticesMarked(*k, t));

  EXPECT_TRUE(KernelMesh::HasTetrahedra(*k));
  // A first vertex of 0 marks a slot as free. tetraCount stays 5, so the query has to look at the
  // slots and cannot rely on the count.
  for (int i = 1; i <= 5; ++i) TetraVertices(k->mesh, i)[0] = 0;
  EXPECT_FALSE(KernelMesh::HasTetrahedra(*k)) << "only free slots";
}

// At namespace scope because the kernel calls the quality through a plain function, which cannot
// capture a local counter. Each phase of the test resets it.
int qualityCalls = 0;
// Returning a tenth of the volume shows which call produced a value: 0.3 comes from volume 3.0,
// 0.4 from 4.0.
double QualityFromVolume(Kernel&, int, int, int, int, double volume) {
  ++qualityCalls;
  return volume / 10.0;
}

TEST(EntityQueries, CachedTetraQualityComputesOncePerCacheEntry) {
  auto k = test::NewKernel();
  test::BuildCubeFiveTets(*k);
  k->measures.tetraQuality = QualityFromVolume;
  qualityCalls = 0;
  EXPECT_DOUBLE_EQ(KernelMesh::CachedTetraQuality(*k, 2, 3.0), 0.3);
  EXPECT_DOUBLE_EQ(KernelMesh::CachedTetraQuality(*k, 2, 4.0), 0.4);
  EXPECT_EQ(qualityCalls, 2) << "without a cache every call computes";

  ASSERT_EQ(KernelMesh::ResetTetraQualityCache(*k), 0);
  qualityCalls = 0;
  EXPECT_DOUBLE_EQ(KernelMesh::CachedTetraQuality(*k, 2, 3.0), 0.3);
  // The entry filled with volume 3.0 is returned and the new volume 4.0 is ignored. A caller that
  // changes a tetra must therefore also invalidate its entry.
  EXPECT_DOUBLE_EQ(KernelMesh::CachedTetraQuality(*k, 2, 4.0), 0.3);
  EXPECT_EQ(qualityCalls, 1);
  // Tetra ids start at 1, so tetra 2 is stored at index 1.
  EXPECT_DOUBLE_EQ(k->mesh.tetraQualities[1], 0.3);
}

}  // namespace
}  // namespace kyt::kernel
