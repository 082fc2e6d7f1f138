// Growth, appending, optional arrays, stamps and per-entity vectors of the kernel mesh.
#include <gtest/gtest.h>

#include <memory>

#include "foundation/mesh/mesh_access.hpp"
#include "foundation/compression/compression_ops.hpp"
#include "foundation/containers/allocator.hpp"
#include "foundation/kernel/single_kernel.hpp"
#include "foundation/storage/mesh_storage.hpp"
#include "foundation/metric/vertex_size_record.hpp"
#include "support/mesh_fixtures.hpp"
#include "support/mesh_validator.hpp"
#include "support/message_capture.hpp"

namespace kyt::kernel {
namespace {

// A bare kernel: no parameters are set and no capacity is reserved, so the growth tests start from
// empty arrays.
std::unique_ptr<Kernel> NewKernel() { return std::make_unique<Kernel>(); }

// ---------------------------------------------------------------- growth rule

struct GrowthCase {
  const char* name;
  int kind;         // 0 vertices, 1 edges, 2 triangles, 3 tetrahedra
  int capacity;     // set up first (0: untouched)
  // Live entities appended before the reservation; at most capacity, or the appends themselves
  // would grow the arrays.
  int count;
  // Room asked for beyond count, not a total: count 10 with reserve 5 needs 15 slots.
  int reserve;
  int expected;
};

int Reserve(Kernel& k, int kind, int n) {
  switch (kind) {
    case 0: return KernelMesh::ReserveVertices(k, n);
    case 1: return KernelMesh::ReserveEdges(k, n);
    case 2: return KernelMesh::ReserveFaces(k, n);
    default: return KernelMesh::ReserveTetrahedra(k, n);
  }
}
// Returns a reference so that tests can also set the count directly, which pretends that slots are
// used or frees the last ones.
int& Count(Kernel& k, int kind) {
  MeshStore& m = k.mesh;
  return kind == 0 ? m.vertexCount : kind == 1 ? m.edgeCount : kind == 2 ? m.triangleCount : m.tetraCount;
}
int Capacity(const Kernel& k, int kind) {
  const MeshStore& m = k.mesh;
  return kind == 0 ? m.vertexCapacity : kind == 1 ? m.edgeCapacity : kind == 2 ? m.triangleCapacity : m.tetraCapacity;
}
// Appends one live entity of the kind on vertices of its own at the unit corner
// (0,0,0), (1,0,0), (0,1,0), (0,0,1): a positive tetrahedron, a triangle, an edge.
int AppendOne(Kernel& k, int kind) {
  // A vertex needs no others. For the remaining kinds the vertices are appended as well, so the
  // vertex count and possibly its capacity change along with the kind under test.
  if (kind == 0) return KernelMesh::AppendVertex(k, 6);
  static const double kCorner[4][3] = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
  const int n = kind == 1 ? 2 : kind == 2 ? 3 : 4;
  int ids[4];
  for (int i = 0; i < n; ++i) {
    ids[i] = KernelMesh::AppendVertex(k, 6);
    // Zero is the failed-append result and is passed on, so callers only have to compare with 0.
    if (ids[i] == 0) return 0;
    for (int c = 0; c < 3; ++c) VertexPoint(k.mesh, ids[i])[c] = kCorner[i][c];
  }
  const int id = kind == 1 ? KernelMesh::AppendEdge(k) : kind == 2 ? KernelMesh::AppendTriangle(k) : KernelMesh::NewTetra(k);
  if (id == 0) return 0;
  // The slot address is taken after the last append, because an append may reallocate the array.
  // For a tetra, writing the ids also turns the slot from free (first vertex 0) into a live one.
  int* slot = kind == 1 ? EdgeVertices(k.mesh, id)
              : kind == 2 ? TriangleVertices(k.mesh, id) : TetraVertices(k.mesh, id);
  for (int i = 0; i < n; ++i) slot[i] = ids[i];
  return id;
}

// Only the chosen kind gets a size; the other three are passed as 0. The ASSERT needs a void
// function and on failure leaves only this helper, so the caller would run on.
void SetCapacity(Kernel& k, int kind, int n) {
  int sizes[4] = {0, 0, 0, 0};
  sizes[kind] = n;
  ASSERT_EQ(KernelMesh::ReallocEntities(k, sizes[0], sizes[1], sizes[2], sizes[3]), 0);
}

TEST(MeshGrowth, ReservationSizes) {
  // An empty kind starts at its own minimum, 11000, 100, 300 or 7000, unless the request is
  // larger, as with 20000. Later growth takes the larger of ten percent and the exact need: 1000 +
  // 1 gives 1100, but 10 + 5 gives 15 because ten percent would reach only 11. A request that fits
  // (40 + 10 in 50) or is zero changes nothing.
  const GrowthCase cases[] = {
      {"first vertex", 0, 0, 0, 1, 11000},      {"first edge", 1, 0, 0, 1, 100},
      {"first triangle", 2, 0, 0, 1, 300},      {"first tetra", 3, 0, 0, 1, 7000},
      {"first large vertex", 0, 0, 0, 20000, 20000},
      {"ten percent", 0, 1000, 1000, 1, 1100},  {"need beats ten percent", 0, 10, 10, 5, 15},
      {"tetra ten percent", 3, 1000, 1000, 1, 1100},
      {"room left", 1, 50, 40, 10, 50},         {"zero request", 2, 0, 0, 0, 0},
  };
  for (const GrowthCase& c : cases) {
    SCOPED_TRACE(c.name);
    auto k = NewKernel();
    if (c.capacity > 0) SetCapacity(*k, c.kind, c.capacity);
    if (c.count > 0) {
      // Live slots must hold valid data for the validator.
      for (int i = 0; i < c.count; ++i) ASSERT_NE(AppendOne(*k, c.kind), 0);
      // If the appends had already grown the array, the reservation would be measured from the
      // wrong starting capacity.
      ASSERT_EQ(Capacity(*k, c.kind), c.capacity);
    }
    EXPECT_EQ(Reserve(*k, c.kind, c.reserve), 0);
    EXPECT_EQ(Capacity(*k, c.kind), c.expected);
    EXPECT_MESH_VALID(*k);
  }
}

TEST(MeshGrowth, OneFailureIsAbsorbedByTheExactRetry) {
  for (int kind = 0; kind < 4; ++kind) {
    SCOPED_TRACE(kind);
    auto k = NewKernel();
    SetCapacity(*k, kind, 1000);
    Count(*k, kind) = 0;
    {
      ScopedAllocFailure fail(1);  // the first reallocation of the 10 % growth
      // The count is only claimed, no slot has been filled; that is why the validator is not run
      // here and the count returns to 0 before the kernel is destroyed.
      Count(*k, kind) = 1000;
      EXPECT_EQ(Reserve(*k, kind, 7), 0);
    }
    // Ten percent would have given 1100. That attempt fails once, and the retry asks for exactly
    // 1000 + 7.
    EXPECT_EQ(Capacity(*k, kind), 1007);
    EXPECT_EQ(Count(*k, kind), 1000);
    Count(*k, kind) = 0;
  }
}

TEST(MeshGrowth, FailureOnBothAttemptsLeavesCountsAndCapacities) {
  // Fail at every position of the reallocation sequence in turn: whatever arrays were
  // already grown, the kind's count and capacity stay, and the next call succeeds.
  for (int kind = 0; kind < 4; ++kind) {
    int positions = 0;
    // Each pass builds a fresh kernel and moves the first failing allocation one further, until
    // the reservation no longer meets a failure. The loop has no bound of its own and relies on
    // that success to end.
    for (int first = 1;; ++first) {
      SCOPED_TRACE(testing::Message() << "kind " << kind << " failure at " << first);
      auto k = NewKernel();
      // The marks are optional arrays; requesting them up front lets them take part in the
      // reallocation sequence being failed.
      ASSERT_EQ(KernelMesh::RequestVertexMarks(*k), 0);
      ASSERT_EQ(KernelMesh::RequestTetraMarks(*k), 0);
      SetCapacity(*k, kind, 100);
      for (int i = 0; i < 100; ++i) ASSERT_NE(AppendOne(*k, kind), 0);
      ASSERT_EQ(Capacity(*k, kind), 100);
      int rc;
      {
        // From position `first` on, 1000 allocations in a row fail, so the exact retry for 101
        // slots fails as well as the ten percent attempt for 110. The scope ends before the
        // checks, which need working allocations.
        ScopedAllocFailure fail(first, 1000);
        rc = Reserve(*k, kind, 1);
      }
      if (rc == 0) {  // `first` lies past the last reallocation: every position is covered
        EXPECT_EQ(Capacity(*k, kind), 110);
        break;
      }
      ++positions;
      EXPECT_EQ(rc, -5);
      EXPECT_EQ(Count(*k, kind), 100);
      // Some arrays may already be longer than this. The capacity is the length that every array
      // of the kind is known to have, so it may rise only when all of them have grown.
      EXPECT_EQ(Capacity(*k, kind), 100);
      EXPECT_MESH_VALID(*k);
      // The repeated call has to cope with arrays of mixed length and still reach 100 plus ten
      // percent.
      EXPECT_EQ(Reserve(*k, kind, 1), 0);
      EXPECT_EQ(Capacity(*k, kind), 110);
      EXPECT_MESH_VALID(*k);
    }
    // Guards against an empty proof: a reservation that succeeded on the first pass would leave
    // positions at 0 and skip the failure checks.
    EXPECT_GE(positions, 2) << "kind " << kind;
  }
}

// A negative size, or one below the count (which would drop live entities), is a bad
// argument: -1 with every array and capacity left as it was.
TEST(MeshGrowth, SizesBelowTheCountAreRefused) {
  for (int kind = 0; kind < 4; ++kind) {
    SCOPED_TRACE(kind);
    auto k = NewKernel();
    SetCapacity(*k, kind, 10);
    for (int i = 0; i < 5; ++i) ASSERT_NE(AppendOne(*k, kind), 0);
    // With five live entities, 4 is the largest size that would drop one; -1 covers the negative
    // case.
    for (int size : {-1, 4}) {
      SCOPED_TRACE(size);
      int sizes[4] = {0, 0, 0, 0};
      sizes[kind] = size;
      EXPECT_EQ(KernelMesh::ReallocEntities(*k, sizes[0], sizes[1], sizes[2], sizes[3]), -1);
      EXPECT_EQ(Capacity(*k, kind), 10);
      EXPECT_MESH_VALID(*k);
    }
  }
}

TEST(MeshGrowth, FailedAppendReturnsZeroAndChangesNothing) {
  auto k = NewKernel();
  // Armed after the kernel exists and kept until the end of the test, so all four appends meet the
  // failure.
  ScopedAllocFailure fail(1, 1000);
  EXPECT_EQ(KernelMesh::AppendVertex(*k, 3), 0);
  EXPECT_EQ(KernelMesh::AppendEdge(*k), 0);
  EXPECT_EQ(KernelMesh::AppendTriangle(*k), 0);
  EXPECT_EQ(KernelMesh::NewTetra(*k), 0);
  // Counts are not negative, so a sum of 0 means that each of them is 0; the same holds for the
  // capacities below.
  EXPECT_EQ(k->mesh.vertexCount + k->mesh.edgeCount + k->mesh.triangleCount + k->mesh.tetraCount, 0);
  EXPECT_EQ(k->mesh.vertexCapacity + k->mesh.edgeCapacity + k->mesh.triangleCapacity + k->mesh.tetraCapacity, 0);
}

TEST(MeshGrowth, OptionalArraysFollowTheirKind) {
  auto k = NewKernel();
  // One live entity of each kind comes first, so the optional arrays are created for capacities of
  // 7000, 100 and 300 and then have to follow the growth.
  ASSERT_NE(AppendOne(*k, 3), 0);
  ASSERT_NE(AppendOne(*k, 1), 0);
  ASSERT_NE(AppendOne(*k, 2), 0);
  ASSERT_EQ(KernelMesh::RequestTetraMarks(*k), 0);
  ASSERT_EQ(KernelMesh::RequestTetraByteStamps(*k), 0);
  ASSERT_EQ(KernelMesh::ResetTetraQualityCache(*k), 0);
  ASSERT_EQ(KernelMesh::RequestTetraFlags(*k), 0);
  ASSERT_EQ(KernelMesh::RequestEdgeMarks(*k), 0);
  ASSERT_EQ(KernelMesh::RequestEdgeSplitTables(*k), 0);
  ASSERT_EQ(KernelMesh::RequestTriangleLabels(*k), 0);
  ASSERT_EQ(KernelMesh::RequestFaceByteMarks(*k), 0);
  // Each request is well above the present capacity of its kind, so all three calls really
  // reallocate.
  EXPECT_EQ(KernelMesh::ReserveTetrahedra(*k, 20000), 0);
  EXPECT_EQ(KernelMesh::ReserveEdges(*k, 5000), 0);
  EXPECT_EQ(KernelMesh::ReserveFaces(*k, 5000), 0);
  // The validator checks every existing array against the new capacities.
  EXPECT_MESH_VALID(*k);
}

// ---------------------------------------------------------------- appending

TEST(MeshAppend, NewSlotsAreCleared) {
  auto k = NewKernel();
  MeshStore& m = k->mesh;
  ASSERT_EQ(KernelMesh::RequestVertexMarks(*k), 0);
  ASSERT_EQ(KernelMesh::RequestVertexLayerTags(*k), 0);
  const int v = KernelMesh::AppendVertex(*k, 5);
  ASSERT_EQ(v, 1);
  EXPECT_EQ(m.vertexFlags[0], 5);
  // Marks are indexed by the vertex id itself, flags, layer tags and sizes by id - 1: vertex 1 has
  // its mark at index 1 and its flags at index 0.
  EXPECT_EQ(m.vertexMarks[1], 0);
  EXPECT_EQ(m.vertexLayerTags[0], 0);
  EXPECT_EQ(m.vertexSizes[0], 0.0);

  // A reused last slot: the flags of its previous life must not survive.
  m.vertexFlags[0] = 0xFF;
  // Lowering the count frees the last slot without touching its contents, so the next append has
  // to overwrite them.
  m.vertexCount = 0;
  EXPECT_EQ(KernelMesh::AppendVertex(*k, 3), 1);
  EXPECT_EQ(m.vertexFlags[0], 3);

  const int e = KernelMesh::AppendEdge(*k);
  m.edgeFlags[e - 1] = 0x3E;
  m.edgeCount = 0;
  EXPECT_EQ(KernelMesh::AppendEdge(*k), 1);
  // Only the bits set above are checked; the append may set others.
  EXPECT_EQ(m.edgeFlags[0] & 0x3E, 0);

  ASSERT_EQ(KernelMesh::ResetTetraQualityCache(*k), 0);
  ASSERT_EQ(KernelMesh::ResetTetraVolumeCache(*k), 0);
  const int t = KernelMesh::NewTetra(*k);
  // A new tetra stays a free slot until its vertices are written, so the caller has to fill them
  // in.
  EXPECT_EQ(TetraVertices(m, t)[0], 0);
  // The caches must hold the not-computed values, or a reader would take a former tetra's quality
  // or volume for the new one's.
  EXPECT_EQ(m.tetraQualities[t - 1], kQualityNotComputed);
  EXPECT_EQ(m.tetraVolumes[t - 1], kVolumeNotComputed);
}

// The last slot of a kind is freed by lowering the count: whatever its former occupant
// carried in the per-entity vectors must not reach the next entity appended there.
TEST(MeshAppend, ReusedLastSlotsDropTheFormerLabels) {
  auto k = NewKernel();
  MeshStore& m = k->mesh;
  for (int i = 0; i < 2; ++i) ASSERT_NE(KernelMesh::AppendEdge(*k), 0);
  for (int i = 0; i < 2; ++i) ASSERT_NE(KernelMesh::AppendTriangle(*k), 0);
  for (int i = 0; i < 2; ++i) ASSERT_NE(KernelMesh::NewTetra(*k), 0);
  KernelMesh::SetEdgeAuxLabel(*k, 2, 5);
  KernelMesh::SetTriangleAuxLabel(*k, 2, 6);
  KernelMesh::SetTriangleFlagBit(*k, 2, true);
  // Both entries get the same index, so the checks can tell clearing slot 2 alone from clearing
  // the whole vector.
  k->vectors.tetraElementIndices.assign(2, 7);
  // Frees slot 2 of all three kinds at once and leaves its labels in the vectors.
  m.edgeCount = m.triangleCount = m.tetraCount = 1;

  EXPECT_EQ(KernelMesh::AppendEdge(*k), 2);
  EXPECT_EQ(KernelMesh::GetEdgeAuxLabel(*k, 2), 0);
  EXPECT_EQ(KernelMesh::AppendTriangle(*k), 2);
  EXPECT_EQ(KernelMesh::GetTriangleAuxLabel(*k, 2), 0);
  EXPECT_FALSE(KernelMesh::GetTriangleFlagBit(*k, 2));
  EXPECT_EQ(KernelMesh::NewTetra(*k), 2);
  EXPECT_EQ(k->vectors.tetraElementIndices[1], 0);
  EXPECT_EQ(k->vectors.tetraElementIndices[0], 7);  // the live tetra keeps its index
}

TEST(MeshAppend, QualityCacheResetCoversEveryLiveTetra) {
  auto k = NewKernel();
  for (int i = 0; i < 50; ++i) ASSERT_NE(KernelMesh::NewTetra(*k), 0);
  ASSERT_EQ(KernelMesh::ResetTetraQualityCache(*k), 0);
  for (int i = 0; i < 50; ++i) k->mesh.tetraQualities[i] = 0.5;
  // The first reset creates the cache; this one has to overwrite values already present, across
  // all 50 tetrahedra.
  ASSERT_EQ(KernelMesh::ResetTetraQualityCache(*k), 0);
  // The literal pins the stored value itself, so changing the constant would show up here.
  for (int i = 0; i < 50; ++i) EXPECT_EQ(k->mesh.tetraQualities[i], -2.0);
}

TEST(MeshKinds, CountAndRelabelSkipDeletedVertices) {
  auto k = NewKernel();
  MeshStore& m = k->mesh;
  const int kinds[] = {3, 3, 7, 7, 6, 3};
  for (int kind : kinds) ASSERT_NE(KernelMesh::AppendVertex(*k, kind), 0);
  // The flag is added by |=, so the kind bits survive deletion; a count by kind therefore has to
  // test the deleted flag too.
  m.vertexFlags[1] |= kVertexDeleted;  // a deleted kind 3
  m.vertexFlags[3] |= kVertexDeleted;  // a deleted kind 7
  // Kept in step with the two flags set by hand, as the validator runs at the end.
  m.deletedVertexCount = 2;
  // Vertices 1, 2 and 6 have kind 3 and vertex 2 is deleted, which leaves 2.
  EXPECT_EQ(KernelMesh::CountVerticesOfKind(*k, 3), 2);
  KernelMesh::RelabelKind7Vertices(*k, 6);
  EXPECT_EQ(m.vertexFlags[2] & kVertexKindMask, 6);
  EXPECT_EQ(m.vertexFlags[3] & kVertexKindMask, 7);
  // Vertex 5 had kind 6 from the start and vertex 3 was relabelled; the deleted vertex 4 keeps its
  // 7.
  EXPECT_EQ(KernelMesh::CountVerticesOfKind(*k, 6), 2);
  EXPECT_MESH_VALID(*k);
}

// ---------------------------------------------------------------- stamps

TEST(MeshStamps, RestartPastTheLimitClearsTheMarks) {
  auto k = NewKernel();
  MeshStore& m = k->mesh;
  for (int i = 0; i < 10; ++i) ASSERT_NE(KernelMesh::AppendVertex(*k, 3), 0);
  for (int i = 0; i < 10; ++i) ASSERT_NE(KernelMesh::NewTetra(*k), 0);
  ASSERT_EQ(KernelMesh::RequestVertexMarks(*k), 0);
  ASSERT_EQ(KernelMesh::RequestTetraMarks(*k), 0);
  EXPECT_EQ(m.vertexStamp, 1);
  EXPECT_EQ(m.tetraStamp, 1);

  // An entity counts as marked when its mark equals the current stamp. Restarting at 1 without
  // clearing would let marks of earlier rounds match again, so both must happen together.
  m.vertexStamp = kStampLimit + 1;
  m.vertexMarks[4] = kStampLimit + 1;
  EXPECT_EQ(KernelMesh::NewVertexStamp(*k), 1);
  EXPECT_EQ(m.vertexMarks[4], 0);

  m.tetraStamp = kStampLimit + 1;
  m.tetraMarks[7] = kStampLimit;
  EXPECT_EQ(KernelMesh::NewTetraStamp(*k), 1);
  EXPECT_EQ(m.tetraMarks[7], 0);

  // A run of stamps that would pass the limit restarts first: returns 1, leaves n.
  m.tetraStamp = kStampLimit - 2;
  m.tetraMarks[3] = kStampLimit - 2;
  EXPECT_EQ(KernelMesh::SetTetraStamp(*k, 5), 1);
  EXPECT_EQ(m.tetraStamp, 5);
  EXPECT_EQ(m.tetraMarks[3], 0);
  EXPECT_EQ(KernelMesh::SetTetraStamp(*k, 3), 6);
  EXPECT_EQ(m.tetraStamp, 8);
}

// Edge and triangle marks advance only through their requests: past the limit these
// must restart (clearing the marks) as the stamp calls do, not run on to overflow.
TEST(MeshStamps, RequestsOfPresentMarksRestartPastTheLimit) {
  auto k = NewKernel();
  MeshStore& m = k->mesh;
  for (int i = 0; i < 4; ++i) ASSERT_NE(KernelMesh::AppendEdge(*k), 0);
  for (int i = 0; i < 4; ++i) ASSERT_NE(KernelMesh::AppendTriangle(*k), 0);
  ASSERT_EQ(KernelMesh::RequestEdgeMarks(*k), 0);
  ASSERT_EQ(KernelMesh::RequestFaceMarks(*k), 0);
  m.edgeStamp = kStampLimit + 1;
  m.edgeMarks[2] = kStampLimit + 1;
  m.triangleStamp = kStampLimit + 1;
  // The restarted stamp is 1 too, so without clearing this triangle would look marked straight
  // away.
  m.triangleMarks[4] = 1;  // a mark of the first round must not match after the restart
  // A request for marks that already exist keeps the array and only advances the stamp; here it
  // has to restart instead.
  ASSERT_EQ(KernelMesh::RequestEdgeMarks(*k), 0);
  ASSERT_EQ(KernelMesh::RequestFaceMarks(*k), 0);
  EXPECT_EQ(m.edgeStamp, 1);
  EXPECT_EQ(m.edgeMarks[2], 0);
  EXPECT_EQ(m.triangleStamp, 1);
  EXPECT_EQ(m.triangleMarks[4], 0);
}

TEST(MeshStamps, StampsWithoutMarksReturnZero) {
  auto k = NewKernel();
  // Valid stamps start at 1, so 0 tells the caller that there are no marks to compare with.
  EXPECT_EQ(KernelMesh::NewVertexStamp(*k), 0);
  EXPECT_EQ(KernelMesh::NewTetraStamp(*k), 0);
  EXPECT_EQ(KernelMesh::SetTetraStamp(*k, 3), 0);
}

// ---------------------------------------------------------------- per-entity vectors

TEST(MeshVectors, SettersGrowOnlyForMeaningfulValues) {
  auto k = NewKernel();
  for (int i = 0; i < 12; ++i) ASSERT_NE(KernelMesh::AppendTriangle(*k), 0);
  for (int i = 0; i < 12; ++i) ASSERT_NE(KernelMesh::AppendEdge(*k), 0);
  // A default value that would only be read back as the default is not stored, so the vector stays
  // empty.
  KernelMesh::SetTriangleTopoFace(*k, 9, 0);
  EXPECT_TRUE(k->vectors.topoFace.empty());
  KernelMesh::SetTriangleTopoFace(*k, 9, 7);
  // Growth stops at the id: nine entries for triangle 9 although twelve triangles exist. The
  // entries before it read as 0, and an id past the end reads as the default.
  ASSERT_EQ(k->vectors.topoFace.size(), 9u);
  EXPECT_EQ(KernelMesh::GetTriangleTopoFace(*k, 8), 0);
  EXPECT_EQ(KernelMesh::GetTriangleTopoFace(*k, 9), 7);

  // For element indices the value that stores nothing is -1, not 0.
  KernelMesh::SetEdgeElementIndex(*k, 5, -1);
  EXPECT_TRUE(k->vectors.edgeTracking.empty());
  // An id past the count (a caller's bad index) must not grow a vector.
  KernelMesh::SetEdgeElementIndex(*k, 1 << 28, 4);
  EXPECT_TRUE(k->vectors.edgeTracking.empty());

  KernelMesh::SetEdgeAuxLabel(*k, 6, 0);
  EXPECT_TRUE(k->vectors.edgeAuxLabels.empty());
  KernelMesh::SetEdgeAuxLabel(*k, 6, 4);
  EXPECT_EQ(k->vectors.edgeAuxLabels.size(), 6u);
  EXPECT_EQ(KernelMesh::GetEdgeAuxLabel(*k, 5), 0);

  KernelMesh::SetTriangleFlagBit(*k, 40, false);
  EXPECT_EQ(k->vectors.triangleBitCount, 0);
  // The bits are not bounded by the triangle count: 40 is accepted with only twelve triangles,
  // unlike the element index above.
  KernelMesh::SetTriangleFlagBit(*k, 40, true);
  EXPECT_TRUE(KernelMesh::GetTriangleFlagBit(*k, 40));
  EXPECT_FALSE(KernelMesh::GetTriangleFlagBit(*k, 39));
}

TEST(MeshVectors, TriangleCopyCarriesAttributesButNotTheCadBit) {
  auto k = NewKernel();
  for (int i = 0; i < 3; ++i) ASSERT_NE(KernelMesh::AppendTriangle(*k), 0);
  MeshStore& m = k->mesh;
  m.triangleFlags[0] = kTriangleFrozen | kTriangleFromCad;
  KernelMesh::SetTriangleTopoFace(*k, 1, 4);
  KernelMesh::SetTriangleAuxLabel(*k, 1, 9);
  KernelMesh::SetTriangleFlagBit(*k, 1, true);
  // Element indices live in the tracking vector, which the copy has to grow to reach triangle 3.
  KernelMesh::SetTriangleElementIndex(*k, 1, 12);
  ASSERT_EQ(KernelMesh::CopyTriangleAttributes(*k, 1, 3), 0);
  // The frozen flag is carried over while the CAD bit is masked out, so a copy does not claim to
  // come from CAD.
  EXPECT_EQ(m.triangleFlags[2], kTriangleFrozen);
  EXPECT_EQ(KernelMesh::GetTriangleTopoFace(*k, 3), 4);
  EXPECT_EQ(KernelMesh::GetTriangleAuxLabel(*k, 3), 9);
  EXPECT_TRUE(KernelMesh::GetTriangleFlagBit(*k, 3));
  EXPECT_EQ(k->vectors.triangleTracking[2], 12);
}

// Ids outside 1..count are a caller's fault: -1, and nothing is written anywhere.
TEST(MeshVectors, AttributeCallsRefuseIdsOutsideTheCount) {
  auto k = NewKernel();
  for (int i = 0; i < 3; ++i) ASSERT_NE(KernelMesh::AppendTriangle(*k), 0);
  for (int i = 0; i < 3; ++i) ASSERT_NE(KernelMesh::AppendEdge(*k), 0);
  // A recognisable value on edge 1: it is the source or the target of the refused copies below and
  // must come through unchanged.
  k->mesh.edgeFlags[0] = kEdgeFrozen;
  // 0 and -1 lie below the range, 4 is the first id past the three entities, and 1 << 20 would be
  // far outside any array.
  const int bad[] = {0, -1, 4, 1 << 20};
  for (int id : bad) {
    SCOPED_TRACE(id);
    EXPECT_EQ(KernelMesh::SetTriangleLabel(*k, id, 5), -1);
    // The bad id is tried both as target and as source, as each side needs its own check.
    EXPECT_EQ(KernelMesh::CopyEdgeAttributes(*k, 1, id), -1);
    EXPECT_EQ(KernelMesh::CopyEdgeAttributes(*k, id, 1), -1);
    EXPECT_EQ(KernelMesh::CopyTriangleAttributes(*k, 1, id), -1);
    EXPECT_EQ(KernelMesh::CopyTriangleAttributes(*k, id, 1), -1);
  }
  EXPECT_EQ(k->mesh.edgeFlags[0], kEdgeFrozen);
  // The aux labels grow a vector: a bad id must not make it reach that id.
  KernelMesh::SetEdgeAuxLabel(*k, 1 << 28, 4);
  KernelMesh::SetTriangleAuxLabel(*k, 1 << 28, 4);
  KernelMesh::SetEdgeAuxLabel(*k, 0, 4);
  EXPECT_TRUE(k->vectors.edgeAuxLabels.empty());
  EXPECT_TRUE(k->vectors.triangleAuxLabels.empty());
  // Id 3 equals the count and is the last valid one, so the refusal must not start a step too
  // early.
  EXPECT_EQ(KernelMesh::SetTriangleLabel(*k, 3, 5), 0);
  EXPECT_EQ(k->mesh.triangleLabels[2], 5);
  EXPECT_EQ(KernelMesh::CopyEdgeAttributes(*k, 1, 3), 0);
  EXPECT_EQ(k->mesh.edgeFlags[2], kEdgeFrozen);
}

}  // namespace
}  // namespace kyt::kernel

namespace kyt::test {
namespace {

TEST(MeshFixtures, GeneratedMeshesArePositiveAndFillTheirBox) {
  struct Case {
    const char* name;
    // The captureless lambdas convert to this one signature, which hides the differing parameters
    // of the builders.
    void (*build)(kernel::Kernel&);
    double volume;
  };
  const Case cases[] = {
      {"cube in five", [](kernel::Kernel& k) { BuildCubeFiveTets(k); }, 1.0},
      {"lattice 3", [](kernel::Kernel& k) { BuildLatticeMesh(k, 3); }, 27.0},
      {"perturbed lattice 4", [](kernel::Kernel& k) { BuildLatticeMesh(k, 4, 0.2); }, 64.0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto k = NewKernel();
    c.build(*k);
    double total = 0;
    for (int t = 1; t <= k->mesh.tetraCount; ++t) {
      // Six times the signed volume, so a positive value also proves the vertex order. It is
      // divided by 6 only for the sum.
      const double v6 = TetraVolume6(*k, t);
      EXPECT_GT(v6, 0.0) << "tetra " << t;
      total += v6 / 6.0;
    }
    // Together with the positive volumes the sum detects gaps and overlaps. The boxes measure 1, 3
    // cubed and 4 cubed; moving the lattice points by 0.2 must leave the outer boundary in place,
    // or 64 would no longer hold.
    EXPECT_NEAR(total, c.volume, 1e-9 * c.volume);
    EXPECT_MESH_VALID(*k);
  }
}

}  // namespace
}  // namespace kyt::test

// ---------------------------------------------------------------- log lines of the store

namespace kyt::test {
namespace {

// A kernel as Init leaves it: debug settings set (off), messages captured.
std::unique_ptr<kernel::Kernel> NewLoggingKernel(MessageCapture& capture) {
  // Callers declare the capture before the kernel, so it is destroyed after it and outlives the
  // kernel it is attached to.
  auto k = NewKernel();
  k->params.debug.Set(false);
  k->params.debugDeep.Set(false);
  capture.Attach(*k);
  return k;
}

bool EndsWith(const std::string& s, const std::string& tail) {
  // Only the tail is compared, so a line may carry a prefix. The size test comes first because the
  // unsigned subtraction would wrap for a line shorter than the tail.
  return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}

TEST(MeshLog, ReallocationLineOnlyAtMaximalVerbosity) {
  struct Case {
    int verbose;  // -1 unset
    bool logged;
  };
  const Case cases[] = {{-1, false}, {0, false}, {1, false}, {2, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.verbose);
    MessageCapture capture;
    auto k = NewLoggingKernel(capture);
    // -1 leaves the parameter untouched, which checks that an unset verbosity stays as quiet as 0
    // and 1.
    if (c.verbose >= 0) k->params.verbose.Set(c.verbose);
    ASSERT_EQ(kernel::KernelMesh::ReserveTetrahedra(*k, 10), 0);
    ASSERT_EQ(kernel::KernelMesh::ReserveVertices(*k, 1), 0);
    const auto lines = capture.Descriptions();
    if (!c.logged) {
      EXPECT_TRUE(lines.empty());
      continue;
    }
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_TRUE(EndsWith(lines[0], "Reallocating memory for 0 vertices 0 edges 0 faces and 7000 tetrahedra (0 0 0)"))
        << lines[0];
    EXPECT_TRUE(EndsWith(lines[1], "Reallocating memory for 11000 vertices 0 edges 0 faces and 0 tetrahedra (0 0 7000)"))
        << lines[1];
  }
}

TEST(MeshLog, OperationCountsPrintDoneOverTried) {
  MessageCapture capture;
  auto k = NewLoggingKernel(capture);
  kernel::OperationCounters& c = k->mesh.counters;
  // Tried and done differ in each pair, so a line printing them in the wrong order would fail.
  c.shellBuildTried = 10, c.shellBuildDone = 9;
  c.ballBuildTried = 7, c.ballBuildDone = 3;  // stored done first
  c.ballCollapseTried = 2, c.ballCollapseDone = 1;
  kernel::KernelMesh::PrintOperationCounts(*k, 1);
  const auto lines = capture.Descriptions();
  // One heading and nine operations, so index 9 below is the last line.
  ASSERT_EQ(lines.size(), 10u);
  EXPECT_TRUE(EndsWith(lines[0], "elementary operations counts :"));
  EXPECT_TRUE(EndsWith(lines[1], "  shell build : 9 / 10"));
  EXPECT_TRUE(EndsWith(lines[6], "  ball build : 3 / 7"));
  EXPECT_TRUE(EndsWith(lines[9], "  ball collapsed : 1 / 2"));
  // Level 2 is dropped under the default (normal) verbosity.
  capture.Clear();
  kernel::KernelMesh::PrintOperationCounts(*k, 2);
  EXPECT_TRUE(capture.Descriptions().empty());
}

}  // namespace
}  // namespace kyt::test

namespace kyt::test {
namespace {

TEST(MeshMetric, EnrichedRecordsAndBackSizesFollowTheMetric) {
  MessageCapture capture;
  auto k = NewLoggingKernel(capture);
  kernel::MeshStore& m = k->mesh;
  // Six doubles per vertex, so vertex v starts at 6 * (v - 1). It has to be set before the metric
  // is requested, since the array is sized by it.
  m.options.metricSize = 6;
  for (int i = 0; i < 3; ++i) AddVertex(*k, i, 0, 0, kernel::kKindSurface);
  ASSERT_EQ(kernel::KernelMesh::RequestVertexMetric(*k), 0);
  for (int v = 0; v < 3; ++v) {
    // The first entry is 1, 2 and 3 for the three vertices, so a record filled from the wrong
    // vertex is noticed.
    const double t[6] = {1.0 + v, 0.1, 2.0, 0.0, 0.2, 3.0};
    for (int i = 0; i < 6; ++i) m.metric[6 * v + i] = t[i];
  }
  ASSERT_EQ(kernel::KernelMesh::RequestEnrichedMetric(*k), 0);
  ASSERT_NE(m.sizeRecords, nullptr);
  EXPECT_EQ(m.sizeRecords[1].tensor[0], 2.0);

  // A record's tensor wins over the metric doubles when read through GetVertexMetric.
  m.sizeRecords[2].tensor[5] = 9.0;
  double* tensor = nullptr;
  ASSERT_EQ(kernel::KernelMesh::GetVertexMetric(*k, 3, &tensor), 0);
  EXPECT_EQ(tensor[5], 9.0);

  // Writes the record tensors back into the metric and then drops the records, so later changes go
  // to the metric directly.
  ASSERT_EQ(kernel::KernelMesh::SyncMetricFromSizeRecords(*k), 0);
  EXPECT_EQ(m.sizeRecords, nullptr);
  EXPECT_EQ(m.metric[6 * 2 + 5], 9.0);

  // Background sizes: only vertices whose size is not locked follow the metric.
  ASSERT_EQ(kernel::KernelMesh::RequestMetricCopy(*k), 0);
  m.vertexFlags[0] |= kernel::kVertexSizeLocked;
  m.metric[0] = 50.0;
  m.metric[6] = 60.0;
  // The requests above may have logged; clearing leaves the line of the update as the only one.
  capture.Clear();
  ASSERT_EQ(kernel::KernelMesh::UpdateBackSizes(*k), 0);
  EXPECT_EQ(m.backSizes[0], 1.0);
  EXPECT_EQ(m.backSizes[6], 60.0);
  ASSERT_EQ(capture.Descriptions().size(), 1u);
  // The count is of vertices that are not locked, not of values that changed: vertex 3 is included
  // although its metric is as it was when copied.
  EXPECT_TRUE(EndsWith(capture.Descriptions()[0], "2 / 3 vertices updated in backSizes"));
  EXPECT_MESH_VALID(*k);
}

}  // namespace
}  // namespace kyt::test

namespace kyt::kernel {
namespace {

// Before initialisation the metric size is 0 and the metric (and its copy) hold one
// double per vertex: growth, appending and compression must treat them as width 1.
TEST(MeshMetric, AccessOutsideTheVerticesIsRefused) {
  auto k = std::make_unique<Kernel>();
  k->params.debug.Set(false);  // the enriched-metric request logs
  k->params.debugDeep.Set(false);
  MeshStore& m = k->mesh;
  // A full tensor width, so a wrong id would be off by six doubles a vertex.
  m.options.metricSize = 6;
  for (int i = 0; i < 3; ++i) ASSERT_NE(KernelMesh::AppendVertex(*k, kKindSurface), 0);
  ASSERT_EQ(KernelMesh::RequestVertexMetric(*k), 0);
  ASSERT_EQ(KernelMesh::RequestEnrichedMetric(*k), 0);
  // 4 is the first id past the three vertices; 0 and -2 would index before the arrays.
  for (int v : {0, -2, 4, 1 << 24}) {
    SCOPED_TRACE(v);
    double* tensor = nullptr;
    VertexSizeRecord* record = nullptr;
    EXPECT_EQ(KernelMesh::GetVertexMetric(*k, v, &tensor), -1);
    EXPECT_EQ(KernelMesh::GetVertexSizeRecord(*k, v, &record), -1);
  }
  double* tensor = nullptr;
  EXPECT_EQ(KernelMesh::GetVertexMetric(*k, 3, &tensor), 0);
  // Vertex 3 starts at 6 * 2 = 12. The pointer goes into the metric array even while size records
  // exist, so a tensor held in a record has to be copied there before it is returned.
  EXPECT_EQ(tensor, m.metric + 12);
}

TEST(MeshMetric, ScalarMetricBeforeInitialisationFollowsTheVertices) {
  auto k = std::make_unique<Kernel>();
  k->params.debug.Set(false);  // the compression workers need the debug parameters
  k->params.debugDeep.Set(false);
  MeshStore& m = k->mesh;
  ASSERT_EQ(m.options.metricSize, 0);
  // Exactly four slots, so the four vertices fill the capacity and the appends further down are
  // bound to reallocate.
  ASSERT_EQ(KernelMesh::ReallocEntities(*k, 4, 0, 0, 0), 0);
  for (int i = 0; i < 4; ++i) ASSERT_NE(KernelMesh::AppendVertex(*k, kKindSurface), 0);
  ASSERT_EQ(KernelMesh::RequestVertexMetric(*k), 0);
  // Sizes 1 to 4 name their vertices, which lets the checks after the compression tell who moved
  // where. The copy requested next takes the same values.
  for (int i = 0; i < 4; ++i) m.metric[i] = 1.0 + i;
  ASSERT_EQ(KernelMesh::RequestMetricCopy(*k), 0);

  // Past the capacity: the metric must grow with the coordinates.
  for (int i = 0; i < 20; ++i) ASSERT_NE(KernelMesh::AppendVertex(*k, kKindSurface), 0);
  EXPECT_MESH_VALID(*k);
  double* size = nullptr;
  // The pointer refers to the metric itself, so writing 24.0 through it sets the size of vertex
  // 24.
  ASSERT_EQ(KernelMesh::GetVertexMetric(*k, 24, &size), 0);
  EXPECT_EQ(*size, 0.0);  // a new vertex starts without a size
  *size = 24.0;

  // Removing vertex 2 moves the later ones down: their sizes go with them.
  m.vertexFlags[1] |= kVertexDeleted;
  // The number of deleted vertices is kept by hand here and has to agree with the flag before the
  // compression starts.
  m.deletedVertexCount = 1;
  ASSERT_EQ(KernelMesh::CompressVertices(*k), 0);
  ASSERT_EQ(m.vertexCount, 23);
  EXPECT_EQ(m.metric[0], 1.0);
  // Index 1 held vertex 2 and now holds vertex 3 with size 3.0; vertex 24 ends at index 22. The
  // background copy must move in the same way, or sizes would belong to the wrong vertices.
  EXPECT_EQ(m.metric[1], 3.0);
  EXPECT_EQ(m.metric[22], 24.0);
  EXPECT_EQ(m.backSizes[1], 3.0);
  EXPECT_MESH_VALID(*k);
}

}  // namespace
}  // namespace kyt::kernel
