// Allocation failures inside the edge split, the swap, the triangle split and the segment
// recovery, on a kernel whose storage is exactly full
// (a move works in the context's own workspaces and never allocates):
// every failing allocation of a successful run gives -5 or is absorbed (0), never another
// code or a crash; an absorbed failure still leaves a valid mesh.
#include <functional>
#include <new>
#include <string>

#include "foundation/mesh/mesh_access.hpp"
#include "foundation/connectivity/owner_lists.hpp"
#include "foundation/containers/allocator.hpp"
#include "foundation/storage/mesh_storage.hpp"
#include "local_ops_fixture.hpp"

namespace kyt::kernel::localops {
namespace {

// Storage exactly full, so that every new entity has to grow its arrays.
void Tighten(Kernel& k) {
  const MeshStore& m = k.mesh;
  ASSERT_EQ(KernelMesh::ReallocEntities(k, m.vertexCount, m.edgeCount, m.triangleCount, m.tetraCount), 0);
}

// Prepares a fresh kernel and context, and returns the call to run under the failure.
using Scenario = std::function<std::function<int(int*)>(PlaneLattice&, LocalRemesher&)>;

struct MemoryCase {
  std::string name;
  Scenario scenario;
};

TEST(LocalOperatorsUnderAllocationFailure, EveryFailingAllocationGivesMinusFive) {
  const std::vector<MemoryCase> cases = {
      {"split of a surface edge",
       [](PlaneLattice& f, LocalRemesher& r) {
         const int a = f.Id(2, 2, f.plane), b = f.Id(3, 2, f.plane);
         const int p = test::AddVertex(f.k, 2.5, 2.0, f.plane, kKindSurface);
         const int t = TetraOfPair(f.k, a, b);
         const int k = LocalEdge(f.k, t, a, b);
         return std::function<int(int*)>([&r, p, t, k](int* done) { return r.Insert(p, t, k, done); });
       }},
      {"swap of a diagonal",
       [](PlaneLattice& f, LocalRemesher& r) {
         const auto [a, b] = PlaneDiagonals(f, 1, 1).first;
         const int t = TetraOfPair(f.k, a, b);
         const int k = LocalEdge(f.k, t, a, b);
         return std::function<int(int*)>([&r, t, k](int* done) { return r.Swap(t, k, done); });
       }},
      {"split of a surface triangle",
       [](PlaneLattice& f, LocalRemesher& r) {
         const auto [a, b] = PlaneDiagonals(f, 1, 1).first;
         const int tri = KernelMesh::GetEdgeTriangle(f.k, f.Edge(a, b), 1);
         const int* tv = TriangleVertices(f.k.mesh, tri);
         const int x = tv[0], y = tv[1], z = tv[2];
         double c[3] = {0, 0, 0};
         for (int v : {x, y, z}) {
           for (int i = 0; i < 3; ++i) c[i] += P(f.k, v)[i] / 3.0;
         }
         const int p = test::AddVertex(f.k, c[0], c[1], c[2], kKindSurface);
         int t = 0, local = 0;
         EXPECT_EQ(KernelMesh::FindTetraWithVertices(f.k, x, y, z, 0, &t), 0);
         for (int j = 0; j < 4; ++j) {
           if (TV(f.k, t)[j] != x && TV(f.k, t)[j] != y && TV(f.k, t)[j] != z) local = j + 1;
         }
         return std::function<int(int*)>(
             [&r, p, t, local](int* done) { return r.SplitSurfaceTriangle(p, t, local, done); });
       }},
      {"recovery of a missing diagonal",
       [](PlaneLattice& f, LocalRemesher& r) {
         const auto [c, d] = PlaneDiagonals(f, 1, 1).second;
         return std::function<int(int*)>([&r, c, d](int* done) {
           try {
             return r.ShellEdgeOperator(c, d, done);
           } catch (const std::bad_alloc&) {
             return -5;  // the pair table of the call could not be made
           }
         });
       }},
  };
  for (const MemoryCase& c : cases) {
    SCOPED_TRACE(c.name);
    int allocations = 0;
    {
      PlaneLattice f;
      LocalRemesher r(f.k);
      r.minVolume = 1e-12;
      auto call = c.scenario(f, r);
      Tighten(f.k);
      int done = 0;
      AllocFailureInjector::Arm(1 << 30);  // counts without failing
      ASSERT_EQ(call(&done), 0);
      allocations = AllocFailureInjector::Attempts();
      AllocFailureInjector::Disarm();
      ASSERT_EQ(done, 1);
    }
    ASSERT_GT(allocations, 0);
    for (int k = 1; k <= allocations; ++k) {
      SCOPED_TRACE(testing::Message() << "allocation " << k << " of " << allocations);
      PlaneLattice f;
      LocalRemesher r(f.k);
      r.minVolume = 1e-12;
      auto call = c.scenario(f, r);
      Tighten(f.k);
      int done = 0;
      int code = 0;
      {
        // Two in a row, so that a growth that retries with the exact size fails as well.
        ScopedAllocFailure fail(k, 2);
        code = call(&done);
      }
      EXPECT_TRUE(code == 0 || code == -5) << code;
      if (code == 0) EXPECT_MESH_VALID(f.k);
    }
  }
}

}  // namespace
}  // namespace kyt::kernel::localops
