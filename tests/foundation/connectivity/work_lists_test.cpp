/*
 * Checks how a KernelWorkLists bundle is created, cleared and freed, and how a vertex mark is
 * compared with the bundle's stamp. Most tests take a bundle through Create, a change of state,
 * then Free, and inspect its fields between the steps. Dirty values written beforehand make a
 * missing reset visible, and injected allocation failures exercise the cleanup inside Create.
 */
#include <gtest/gtest.h>

#include <memory>
#include <new>

#include "foundation/containers/allocator.hpp"
#include "foundation/containers/int_list.hpp"
#include "foundation/containers/key_table.hpp"
#include "foundation/connectivity/work_lists.hpp"
#include "foundation/kernel/single_kernel.hpp"

namespace kyt::kernel {
namespace {

// Builds the array from the bundle's current pointers on each call, so it returns null once Free
// or a failed Create has left the members null. The index must be 0 to 5.
IntList* IntMember(const KernelWorkLists& b, int i) {
  IntList* const lists[] = {b.ballTetras, b.ballVertices, b.firstSeenTetras,
                            b.scratch,    b.complexVertices, b.failedTetras};
  return lists[i];
}

// Fills every field with a recognisable non-zero value.
void Scribble(KernelWorkLists& b) {
  b.vertex = 5;
  b.startTetra = 6;
  b.stampFilter = 7;
  b.tetraLabel = 8;
  b.triangleLabel = 9;
  b.edgeLabel = 10;
  b.tetraStamp = 11;
  b.vertexStamp = 12;
  b.maxTetra = 13;
  b.flags = 0xFF;
}

TEST(KernelWorkLists, CreateSizesEveryMemberAndResetsTheCounters) {
  KernelWorkLists b{};
  // Dirtying the fields before Create shows that it resets them itself and does not rely on a
  // zeroed bundle.
  Scribble(b);
  Kernel* kernel = reinterpret_cast<Kernel*>(0x10);  // stored, never read here
  KernelWorkLists::Create(b, kernel, 111);
  EXPECT_EQ(b.kernel, kernel);
  for (int i = 0; i < 6; ++i) {
    ASSERT_NE(IntMember(b, i), nullptr) << i;
    EXPECT_EQ(IntMember(b, i)->capacity, 111);
    EXPECT_EQ(IntMember(b, i)->count, 0);
  }
  for (DoubleList* d : {b.newVolumes, b.newQualities}) {
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->capacity, 111);
    EXPECT_EQ(d->count, 0);
  }
  EXPECT_EQ(b.triangleSet->bucketCount, 71);
  EXPECT_EQ(b.triangleSet->capacity, 71);
  EXPECT_EQ(b.outerEdges->bucketCount, 111);
  EXPECT_EQ(b.outerEdges->capacity, 111);
  EXPECT_EQ(b.outerFaces->bucketCount, 71);
  EXPECT_EQ(b.outerFaces->capacity, 71);
  EXPECT_EQ(b.vertex, 0);
  EXPECT_EQ(b.startTetra, 0);
  EXPECT_EQ(b.stampFilter, 0);
  // Scribble left 8 + 9 + 10 = 27 here; if only edgeLabel kept its value, the sum would be 10.
  EXPECT_EQ(b.tetraLabel + b.triangleLabel + b.edgeLabel, 0);
  EXPECT_EQ(b.tetraStamp, 0);
  EXPECT_EQ(b.vertexStamp, 0);
  EXPECT_EQ(b.maxTetra, 0);
  EXPECT_EQ(b.flags, 0xF0);  // only the four defined bits are cleared
  KernelWorkLists::Free(b);
  for (int i = 0; i < 6; ++i) EXPECT_EQ(IntMember(b, i), nullptr);
  EXPECT_EQ(b.outerFaces, nullptr);
  KernelWorkLists::Free(b);  // members may be null
}

TEST(KernelWorkLists, ClearEmptiesListsAndKeepsStartTetraStampsAndCallerFlags) {
  KernelWorkLists b{};
  KernelWorkLists::Create(b, nullptr, 4);
  for (int i = 0; i < 6; ++i) IntList::Append(IntMember(b, i), 3);
  DoubleList::Append(b.newVolumes, 1.0);
  DoubleList::Append(b.newQualities, 1.0);
  const int key = 42;
  KeyTable1::FindOrInsert(b.triangleSet, &key);
  // Must follow Create, which would reset these fields. It leaves the member pointers alone, so
  // the filled lists stay reachable.
  Scribble(b);

  KernelWorkLists::Clear(b);
  for (int i = 0; i < 6; ++i) EXPECT_EQ(IntMember(b, i)->count, 0) << i;
  EXPECT_EQ(b.newVolumes->count, 0);
  EXPECT_EQ(b.newQualities->count, 0);
  EXPECT_EQ(b.vertex, 0);
  EXPECT_EQ(b.stampFilter, 0);
  EXPECT_EQ(b.tetraLabel, 0);
  EXPECT_EQ(b.triangleLabel, 0);
  EXPECT_EQ(b.edgeLabel, 0);
  EXPECT_EQ(b.startTetra, 6);
  EXPECT_EQ(b.tetraStamp, 11);
  EXPECT_EQ(b.vertexStamp, 12);
  EXPECT_EQ(b.maxTetra, 13);
  EXPECT_EQ(b.flags, 0xFF & ~(kBallIsOpen | kBallIsComplete));
  EXPECT_EQ(b.triangleSet->count, 1);  // key tables are the operator's to clear
  KernelWorkLists::Free(b);
}

TEST(KernelWorkLists, CreateThrowsBadAllocAndKeepsNothingWhenAnyMemberFails) {
  // 6 int lists (2 allocations each), 2 double lists (2 each), 3 key tables (4 each).
  const int allocations = 6 * 2 + 2 * 2 + 3 * 4;
  // Runs 28 rounds (12 + 4 + 12), each refusing a different allocation on a fresh bundle, so
  // cleanup is checked from every partly built state.
  for (int k = 1; k <= allocations; ++k) {
    SCOPED_TRACE(k);
    KernelWorkLists b{};
    {
      ScopedAllocFailure fail(k);
      EXPECT_THROW(KernelWorkLists::Create(b, nullptr, 20), std::bad_alloc);
    }
    for (int i = 0; i < 6; ++i) EXPECT_EQ(IntMember(b, i), nullptr);
    EXPECT_EQ(b.newVolumes, nullptr);
    EXPECT_EQ(b.newQualities, nullptr);
    EXPECT_EQ(b.triangleSet, nullptr);
    EXPECT_EQ(b.outerEdges, nullptr);
    EXPECT_EQ(b.outerFaces, nullptr);
  }
  {
    // Arming attempt 29 confirms the count: a further allocation in Create would throw here, while
    // fewer than 28 would leave round 28 above without its exception.
    ScopedAllocFailure fail(allocations + 1);
    KernelWorkLists b{};
    EXPECT_NO_THROW(KernelWorkLists::Create(b, nullptr, 20));
    KernelWorkLists::Free(b);
  }
  KernelWorkLists b{};
  EXPECT_THROW(KernelWorkLists::Create(b, nullptr, 0), std::bad_alloc);  // lists need room
}

TEST(KernelWorkLists, IsVertexStampedComparesTheVertexMarkWithTheBundleStamp) {
  auto kernel = std::make_unique<Kernel>();
  MeshStore& mesh = kernel->mesh;
  KernelWorkLists b{};
  KernelWorkLists::Create(b, kernel.get(), 8);
  b.vertexStamp = 3;
  EXPECT_FALSE(KernelMesh::IsVertexStamped(b, 1));  // no marks yet

  int marks[5] = {0, 3, 2, 3, 0};  // by id: vertex v at index v
  // The kernel outlives the local marks array, so its own pointer and capacity are put back before
  // the test ends.
  int* saved = mesh.vertexMarks;
  const int savedCapacity = mesh.vertexCapacity;
  mesh.vertexMarks = marks;
  mesh.vertexCapacity = 4;
  EXPECT_TRUE(KernelMesh::IsVertexStamped(b, 1));
  EXPECT_FALSE(KernelMesh::IsVertexStamped(b, 2));
  EXPECT_TRUE(KernelMesh::IsVertexStamped(b, 3));
  // Id 4 is the last one within the capacity; its mark 0 differs from stamp 3.
  EXPECT_FALSE(KernelMesh::IsVertexStamped(b, 4));
  EXPECT_FALSE(KernelMesh::IsVertexStamped(b, 5));  // past the array
  // Vertex 1 still carries the matching mark 3, so the false answer comes from the null kernel
  // alone.
  b.kernel = nullptr;
  EXPECT_FALSE(KernelMesh::IsVertexStamped(b, 1));
  mesh.vertexMarks = saved;
  mesh.vertexCapacity = savedCapacity;
  KernelWorkLists::Free(b);
}

}  // namespace
}  // namespace kyt::kernel
