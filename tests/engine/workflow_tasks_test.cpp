// The per-kernel sleep and reset tasks of the workflow.
#include <gtest/gtest.h>

#include <string>

#include "engine/scheduler.hpp"
#include "engine/workflow.hpp"
#include "foundation/containers/allocator.hpp"
#include "foundation/containers/key_table.hpp"
#include "foundation/storage/mesh_storage.hpp"
#include "foundation/kernel/topo_model.hpp"
#include "support/mesh_validator.hpp"

namespace kyt::kernel {
namespace {

using Flow = Workflow<MainScheduler>;

// Four vertices, one tetrahedron, one edge and one triangle, with every array the sleep
// task releases requested.
class WorkflowTasksTest : public ::testing::Test {
 protected:
  // The checks here are EXPECT rather than ASSERT, because gtest's fatal assertions return from
  // the function and so cannot be used in a constructor.
  WorkflowTasksTest() {
    k.mesh.options.metricSize = 1;
    // Ids start at 1, so the first append returns 1. The arrays start at 0, and the data of id v
    // sits at slot v - 1.
    for (int i = 0; i < 4; ++i) EXPECT_EQ(KernelMesh::AppendVertex(k, kKindSurface), i + 1);
    // The unit corner tetrahedron, positively oriented as (1, 2, 3, 4).
    const double corner[12] = {0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 1};
    // Three doubles per vertex in id order: vertex 2 takes coordinates[3] to [5], which become (1,
    // 0, 0).
    std::copy(corner, corner + 12, k.mesh.coordinates);
    EXPECT_EQ(KernelMesh::AppendEdge(k), 1);
    EXPECT_EQ(KernelMesh::AppendTriangle(k), 1);
    EXPECT_EQ(KernelMesh::NewTetra(k), 1);
    const int tetra[4] = {1, 2, 3, 4};
    std::copy(tetra, tetra + 4, k.mesh.tetraVertices);
    const int edge[2] = {1, 2};
    std::copy(edge, edge + 2, k.mesh.edgeVertices);
    const int triangle[3] = {1, 2, 3};
    std::copy(triangle, triangle + 3, k.mesh.triangleVertices);
    // The requests share one signature, so a single loop can call them all. Each must return 0,
    // otherwise the sleep test would find a null pointer that had been null from the start.
    for (auto request : {&KernelMesh::BuildTetraCircumsphereCache, &KernelMesh::ResetTetraVolumeCache,
                         &KernelMesh::ResetTetraQualityCache, &KernelMesh::RequestVertexMarks,
                         &KernelMesh::RequestTetraMarks, &KernelMesh::RequestFaceMarks, &KernelMesh::RequestEdgeMarks,
                         &KernelMesh::RequestEdgeByteMarks, &KernelMesh::RequestFaceByteMarks,
                         &KernelMesh::RequestTetraByteMarks, &KernelMesh::RequestTetraByteStamps,
                         &KernelMesh::RequestTetraFaceCache, &KernelMesh::RequestVertexMetric}) {
      EXPECT_EQ(request(k), 0);
    }
    // These two arrays, the key tables and the owner lists are filled in by hand. The arrays come
    // from Allocator, and vertexCapacity entries are taken rather than just the four in use.
    k.mesh.vertexTetra = static_cast<int*>(Allocator::Calloc(k.mesh.vertexCapacity, sizeof(int)));
    k.mesh.incidentTetraCounts = static_cast<int*>(Allocator::Calloc(k.mesh.vertexCapacity, sizeof(int)));
    k.mesh.workSets.vertices = KeyTable1::Create(8, 8);
    k.mesh.workSets.edges = KeyTable2::Create(8, 8);
    k.mesh.workSets.triangles = KeyTable3::Create(8, 8);
    // The capacity must agree with the three arrays: 8 entries are allocated for each and 8 is
    // recorded.
    for (OwnerLists* lists : {&k.mesh.vertexEdges, &k.mesh.edgeTriangles}) {
      lists->heads = static_cast<int*>(Allocator::Calloc(8, sizeof(int)));
      lists->values = static_cast<int*>(Allocator::Calloc(8, sizeof(int)));
      lists->next = static_cast<int*>(Allocator::Calloc(8, sizeof(int)));
      lists->capacity = 8;
    }
    // Stamps other than zero, so that a counter kept through the sleep differs from one that was
    // reset.
    k.mesh.vertexStamp = 17;
    k.mesh.tetraByteStamp = 3;
  }
  Kernel k;
};

TEST_F(WorkflowTasksTest, SleepFreesTheRebuildableArraysAndKeepsCounts) {
  // Read before the task runs, since the capacity has to survive although arrays of that size are
  // freed.
  const int capacity = k.mesh.tetraCapacity;
  Flow::SleepTask(k);
  const MeshStore& m = k.mesh;
  // The casts give pointers of different types one common type, which the braced list of the loop
  // needs.
  for (const void* p : {static_cast<const void*>(m.circumcentres), static_cast<const void*>(m.circumradii2),
                        static_cast<const void*>(m.tetraVolumes), static_cast<const void*>(m.tetraQualities),
                        static_cast<const void*>(m.vertexTetra), static_cast<const void*>(m.vertexMarks),
                        static_cast<const void*>(m.tetraMarks), static_cast<const void*>(m.triangleMarks),
                        static_cast<const void*>(m.edgeMarks), static_cast<const void*>(m.edgeByteMarks),
                        static_cast<const void*>(m.triangleByteMarks), static_cast<const void*>(m.tetraByteMarks),
                        static_cast<const void*>(m.tetraByteStamps), static_cast<const void*>(m.workSets.vertices),
                        static_cast<const void*>(m.workSets.edges), static_cast<const void*>(m.workSets.triangles),
                        static_cast<const void*>(m.tetraFaceTriangles),
                        static_cast<const void*>(m.incidentTetraCounts), static_cast<const void*>(m.vertexEdges.heads),
                        static_cast<const void*>(m.edgeTriangles.heads)}) {
    EXPECT_EQ(p, nullptr);
  }
  EXPECT_NE(m.metric, nullptr);  // sizes are not rebuildable
  EXPECT_EQ(m.vertexCount, 4);
  EXPECT_EQ(m.tetraCount, 1);
  EXPECT_EQ(m.tetraCapacity, capacity);
  EXPECT_EQ(m.vertexStamp, 17);
  EXPECT_EQ(m.tetraByteStamp, 3);
  EXPECT_MESH_VALID(k);

  Flow::SleepTask(k);  // a second sleep finds nothing to free
  EXPECT_MESH_VALID(k);
}

TEST(WorkflowSleepTest, OnAKernelWithoutWorkDataSleepOnlyReleasesTheMappings) {
  Kernel k;
  k.params.debug.Set(false);  // the releases log a line each
  k.params.debugDeep.Set(false);
  // Only the flags are set and no mapping is built, so their return to false shows that the
  // release ran.
  k.topology.tracker.done = true;
  k.topology.mapping.done = true;
  AllocFailureInjector::Arm(1 << 30);  // counts the allocations without failing one
  Flow::SleepTask(k);
  // Read straight after the task, so that the count covers the sleep and not the set-up of the
  // kernel.
  const int allocations = AllocFailureInjector::Attempts();
  AllocFailureInjector::Disarm();
  EXPECT_FALSE(k.topology.tracker.done);
  EXPECT_FALSE(k.topology.mapping.done);
  EXPECT_EQ(allocations, 0);
  EXPECT_EQ(k.mesh.vertexTetra, nullptr);
  EXPECT_EQ(k.mesh.tetraFaceTriangles, nullptr);
}

TEST_F(WorkflowTasksTest, ResetLocksEverySizeAndClearsTheItemVector) {
  // Three items give the vector storage of its own. clear() alone would leave that capacity in
  // place, so the capacity of 0 expected below means that the memory was given back too.
  k.importedVolumeElements.assign(3, ImportedVolumeElement{{1, 2, 3, 4}, 2});
  // Slot 1 belongs to vertex 2. The extra bit tells a lock that is or-ed into the flags from one
  // that overwrites them.
  k.mesh.vertexFlags[1] |= kVertexFrozen;
  Flow::ResetTask(k);
  EXPECT_TRUE(k.importedVolumeElements.empty());
  EXPECT_EQ(k.importedVolumeElements.capacity(), 0u);
  for (int v = 1; v <= 4; ++v) EXPECT_NE(k.mesh.vertexFlags[v - 1] & kVertexSizeLocked, 0) << v;
  EXPECT_NE(k.mesh.vertexFlags[1] & kVertexFrozen, 0);  // other bits stay
  EXPECT_EQ(KernelMesh::VertexKind(k, 1), kKindSurface);
}

// Both tasks release the topology and tracker mappings.
TEST_F(WorkflowTasksTest, SleepAndResetReleaseBothMappings) {
  k.params.debug.Set(false);
  k.params.debugDeep.Set(false);
  // One tracked entry and one domain are set up, so that the mappings have input and the empty()
  // checks below mean something.
  k.vectors.vertexTracking = {7};
  const int original = 9;
  TopoModel::NewTopoDomain(k, &original, nullptr, false, false, false);
  for (void (*task)(Kernel&) : {&WorkflowKernelTasks::Sleep, &WorkflowKernelTasks::Reset}) {
    // Built again on every pass, because the task of the previous pass has released both mappings.
    // The ASSERT then makes sure there is something to release.
    TopoModel::ComputeTopologyMapping(k);
    TopoModel::RequestTrackerMapping(k);
    ASSERT_TRUE(k.topology.mapping.done && k.topology.tracker.done);
    task(k);
    EXPECT_FALSE(k.topology.mapping.done);
    EXPECT_TRUE(k.topology.mapping.domainByOriginalId.empty());
    EXPECT_FALSE(k.topology.tracker.done);
    EXPECT_TRUE(k.topology.tracker.vertexByImportIndex.empty());
  }
}

}  // namespace
}  // namespace kyt::kernel
