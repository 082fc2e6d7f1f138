// Retiring a vertex: the last slot shrinks the vertex count, any other is flagged deleted
// and counted, and an already deleted vertex is left as it is.
#include <gtest/gtest.h>

#include "foundation/storage/mesh_storage.hpp"
#include "support/mesh_fixtures.hpp"

namespace kyt::kernel {
namespace {

TEST(RetireVertexTest, LastSlotShrinksOtherSlotsAreFlaggedDeletedOnesStay) {
  struct Row {
    const char* name;
    int v;             // in a kernel of four vertices, 2 already retired
    int countDelta;
    int deletedDelta;
  };
  for (const Row row : {Row{"last slot", 4, -1, 0}, Row{"middle slot", 3, 0, 1}, Row{"already deleted", 2, 0, 0}}) {
    SCOPED_TRACE(row.name);
    std::unique_ptr<Kernel> k = test::NewKernel();
    for (int i = 0; i < 4; ++i) test::AddVertex(*k, i, 0, 0, 3);
    KernelMesh::RetireVertex(*k, 2);
    ASSERT_TRUE(KernelMesh::IsVertexDeleted(*k, 2));
    const int count = k->mesh.vertexCount;
    const int deleted = k->mesh.deletedVertexCount;
    KernelMesh::RetireVertex(*k, row.v);
    EXPECT_EQ(k->mesh.vertexCount - count, row.countDelta);
    EXPECT_EQ(k->mesh.deletedVertexCount - deleted, row.deletedDelta);
    if (row.v != 4) {
      EXPECT_TRUE(KernelMesh::IsVertexDeleted(*k, row.v));
    }
  }
}

}  // namespace
}  // namespace kyt::kernel
