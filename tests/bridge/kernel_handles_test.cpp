// Handles of kernel vertices and elements and of the vertices and elements of imported
// meshes: given on first request, shared between the two ways of asking, and never put on
// an entity they do not name.
#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <vector>

#include "bridge_fixture.hpp"
#include "foundation/storage/mesh_storage.hpp"

namespace kyt::kernel::test {
namespace {

// A kernel of 10 vertices, 3 edges, 2 triangles and 1 tetrahedron (element numbers 1-3
// edges, 4-5 triangles, 6 the tetrahedron), and one registered host mesh.
class KernelHandlesTest : public BridgeFixture {
 protected:
  // Uses EXPECT and not ASSERT because a constructor cannot hold gtest's fatal assertions.
  // Registering the mesh draws handle 1, so the first entity handle in these tests is 2; the
  // expected numbers below depend on this.
  KernelHandlesTest() {
    for (int i = 0; i < 10; ++i) EXPECT_GT(KernelMesh::AppendVertex(b, 2), 0);
    for (int i = 0; i < 3; ++i) EXPECT_GT(KernelMesh::AppendEdge(b), 0);
    for (int i = 0; i < 2; ++i) EXPECT_GT(KernelMesh::AppendTriangle(b), 0);
    EXPECT_GT(KernelMesh::NewTetra(b), 0);
    b.meshRegistry.RegisterMesh(mesh, Next());  // handle 1
  }
  QORMshMesh meshObject;
  // The registries and frames are keyed by this interface pointer, so the tests pass the same
  // pointer throughout.
  QORIMshMesh* mesh = &meshObject;
};

// The tracking vector stays empty until the first request and then reaches up to the vertex asked
// for. Vertex 10 draws handle 2 into slot 9; vertex 3 then draws handle 3 into slot 2, which
// already exists.
TEST_F(KernelHandlesTest, KernelVertexGetsOneHandleOnFirstRequest) {
  ASSERT_TRUE(b.vectors.vertexTracking.empty());
  const int h = b.GetVertexHandle(10);
  EXPECT_EQ(h, 2);
  // A zero slot means that the vertex has no handle yet.
  EXPECT_EQ(b.vectors.vertexTracking, (std::vector<int>{0, 0, 0, 0, 0, 0, 0, 0, 0, 2}));
  // The repeated request reads slot 9 and draws nothing, which is why vertex 3 receives handle 3
  // and not 4.
  EXPECT_EQ(b.GetVertexHandle(10), h);
  EXPECT_EQ(b.GetVertexHandle(3), 3);
  EXPECT_EQ(b.handleCounter, 3);
}

// The range check has to come before the draw and before the vector grows. Otherwise a refused id
// would use up a handle, or leave a slot that a vertex appended later would inherit.
TEST_F(KernelHandlesTest, VertexIdOutsideTheKernelIsRefusedWithoutDrawing) {
  const int before = b.handleCounter;
  // Covers both neighbours of the valid range 1 to 10 and the two extremes of int, where adding or
  // subtracting one would overflow.
  for (int v : {0, -1, 11, INT_MAX, INT_MIN}) {
    SCOPED_TRACE(v);
    ExpectThrows<KernelException>([&] { b.GetVertexHandle(v); }, "Invalid kernel vertex index");
  }
  EXPECT_EQ(b.handleCounter, before);
  EXPECT_TRUE(b.vectors.vertexTracking.empty());
  // The next vertex appended starts without a handle.
  const int next = KernelMesh::AppendVertex(b, 2);
  EXPECT_EQ(next, 11);
  EXPECT_EQ(b.GetVertexHandle(next), before + 1);
}

// An element number is split by subtracting the counts of the kinds before it. Number 4 less 3
// edges is triangle 1, in slot 0; number 6 less 3 edges and 2 triangles is tetrahedron 1, also in
// slot 0 but of another vector.
TEST_F(KernelHandlesTest, ElementNumbersRunOverEdgesTrianglesTetrahedra) {
  const int before = b.handleCounter;
  // Unlike a bad vertex id, an element number outside 1 to 6 gives 0 instead of an exception, and
  // draws no handle.
  for (int e : {0, -1, 7, INT_MAX}) EXPECT_EQ(b.GetElementHandle(e), 0) << e;
  EXPECT_EQ(b.handleCounter, before);

  const int triangle = b.GetElementHandle(4);
  EXPECT_EQ(b.vectors.triangleTracking, (std::vector<int>{triangle}));
  const int tetrahedron = b.GetElementHandle(6);
  EXPECT_EQ(b.vectors.tetraTracking, (std::vector<int>{tetrahedron}));
  const int edge = b.GetElementHandle(3);
  EXPECT_EQ(b.vectors.edgeTracking, (std::vector<int>{0, 0, edge}));
  EXPECT_EQ(b.GetElementHandle(4), triangle);
  // Three elements were named, so three handles were drawn; the second request for element 4 added
  // none.
  EXPECT_EQ(b.handleCounter, before + 3);
}

// A frame maps a host index to a kernel id counted within its kind. Whichever way an entity is
// asked for first, by host index or by kernel number, the other way must return the same handle.
TEST_F(KernelHandlesTest, InputEntitiesShareTheirKernelEntitysHandle) {
  Frame& frame = b.meshFrames[mesh];
  frame.vertices[7] = 4;
  frame.edges[20] = 3;
  frame.triangles[21] = 1;

  const int vertex = b.GetVertexIndexHandle(mesh, QORMshVertexIndex{7});
  EXPECT_EQ(b.GetVertexHandle(4), vertex);
  const int triangle = b.GetElementIndexHandle(mesh, QORMshElementIndex{21});
  // The frame stores triangle 1, but GetElementHandle expects the number over all kinds, so the 3
  // edges are added: 3 + 1 = 4.
  EXPECT_EQ(b.GetElementHandle(3 + 1), triangle);
  const int edge = b.GetElementIndexHandle(mesh, QORMshElementIndex{20});
  EXPECT_EQ(b.GetElementHandle(3), edge);
  EXPECT_EQ(b.GetElementIndexHandle(mesh, QORMshElementIndex{21}), triangle);
  EXPECT_EQ(b.GetVertexIndexHandle(mesh, QORMshVertexIndex{7}), vertex);
  // Handle 1 is the mesh, and vertex, triangle and edge took 2 to 4. None of the repeated requests
  // drew another.
  EXPECT_EQ(b.handleCounter, 4);

  // The registry keeps both directions, index to handle and handle to index, and they have to
  // agree. The key contains the mesh because the same index can occur in several meshes.
  const ElementIndexKey key{QORMshElementIndex{21}, mesh};
  EXPECT_EQ(b.meshRegistry.elementIndexHandles.at(key), Handle<int>{triangle});
  EXPECT_EQ(b.meshRegistry.handleElementIndices.at(Handle<int>{triangle}), key);
  EXPECT_EQ(b.meshRegistry.handleVertexIndices.at(Handle<int>{vertex}),
            (VertexIndexKey{QORMshVertexIndex{7}, mesh}));
}

// The handle is drawn and recorded before the frame is searched, so the first request throws but
// the second returns the recorded handle. The element holds 2 and the vertex 3, after the mesh's
// 1.
TEST_F(KernelHandlesTest, UnmappedIndexFailsButKeepsItsHandle) {
  // Indexing creates an empty frame. Without it the requests would fail earlier, for want of a
  // frame.
  b.meshFrames[mesh];
  // An index that the frame holds under no kind is reported with the tetrahedron's message,
  // whatever the element was meant to be.
  ExpectThrows<KernelException>([&] { b.GetElementIndexHandle(mesh, QORMshElementIndex{5}); },
                                "Tetrahedron does not belong to frame");
  ExpectThrows<KernelException>([&] { b.GetVertexIndexHandle(mesh, QORMshVertexIndex{5}); },
                                "Vertex does not belong to frame");
  EXPECT_EQ(b.handleCounter, 3);
  EXPECT_EQ(b.GetElementIndexHandle(mesh, QORMshElementIndex{5}), 2);
  EXPECT_EQ(b.GetVertexIndexHandle(mesh, QORMshVertexIndex{5}), 3);
  EXPECT_EQ(b.handleCounter, 3);
  // The failed requests leave the kernel tracking untouched: no kernel entity is given a handle
  // for an index that maps to none.
  EXPECT_TRUE(b.vectors.vertexTracking.empty());
  EXPECT_TRUE(b.vectors.tetraTracking.empty());
}

// The mesh is registered and has a handle, but no frame was made for it. Registration and frame
// are separate conditions.
TEST_F(KernelHandlesTest, MeshWithoutFrameFails) {
  ExpectThrows<KernelException>([&] { b.GetVertexIndexHandle(mesh, QORMshVertexIndex{1}); },
                                "Mesh is not associated to an existing frame");
  ExpectThrows<KernelException>([&] { b.GetElementIndexHandle(mesh, QORMshElementIndex{1}); },
                                "Mesh is not associated to an existing frame");
  ExpectThrows<KernelException>([&] { b.FrameOfMesh(mesh); }, "Mesh is not associated to an existing frame");
}

TEST_F(KernelHandlesTest, InputTetrahedronHandleStaysOffTheKernelTetrahedra) {
  // The frame gives the position of the element's imported-tetrahedron record, here 1,
  // which is also the id of an unrelated kernel tetrahedron.
  b.meshFrames[mesh].tetrahedra[30] = 1;
  const int h = b.GetElementIndexHandle(mesh, QORMshElementIndex{30});
  EXPECT_EQ(b.meshRegistry.elementIndexHandles.at(ElementIndexKey{QORMshElementIndex{30}, mesh}), Handle<int>{h});
  // Had the frame's 1 been taken as a kernel id, the handle would now sit in slot 0 of this
  // vector.
  EXPECT_TRUE(b.vectors.tetraTracking.empty());
  // Element 6 is kernel tetrahedron 1 (6 - 3 - 2), the id that coincides with the record position.
  // It must draw a handle of its own.
  const int tetrahedron = b.GetElementHandle(6);
  EXPECT_NE(tetrahedron, h);
  EXPECT_EQ(b.GetElementIndexHandle(mesh, QORMshElementIndex{30}), h);
}

// A line is written when an index first receives a handle. In "<7,1> : 2" the index is 7, the
// mesh's handle 1 and the new handle 2.
TEST_F(KernelHandlesTest, DebugDeepLogsTheNewIndexHandles) {
  Frame& frame = b.meshFrames[mesh];
  frame.vertices[7] = 4;
  frame.triangles[21] = 1;
  DebugDeepOn();
  b.GetVertexIndexHandle(mesh, QORMshVertexIndex{7});
  b.GetElementIndexHandle(mesh, QORMshElementIndex{21});
  b.GetVertexIndexHandle(mesh, QORMshVertexIndex{7});  // known: no line
  EXPECT_EQ(Lines(), (std::vector<std::string>{"Registering QORMshVertexIndex <7,1> : 2",
                                               "Registering QORMshElementIndex <21,1> : 3"}));

  // The line names the mesh's handle: an unregistered mesh fails before anything is kept.
  QORMshMesh stranger;
  // This mesh has a frame but was not registered, the reverse of the mesh without a frame, so the
  // failure comes from looking up its handle for the log line.
  b.meshFrames[&stranger].vertices[1] = 1;
  ExpectThrows<BridgeException>([&] { b.GetVertexIndexHandle(&stranger, QORMshVertexIndex{1}); },
                                "Mesh not imported");
  // Here nothing is recorded, in contrast to an unmapped index, which keeps its handle although
  // the request fails.
  EXPECT_FALSE(b.meshRegistry.vertexIndexHandles.contains(VertexIndexKey{QORMshVertexIndex{1}, &stranger}));

  // Level 2: dropped at normal verbosity.
  b.params.verbose.Set(kVerboseNormal);
  // Drops the lines checked above, so that what remains can only come from the next request. That
  // request uses a new index, as a known one would log nothing at any level.
  capture.Clear();
  frame.triangles[22] = 2;
  b.GetElementIndexHandle(mesh, QORMshElementIndex{22});
  EXPECT_TRUE(Lines().empty());
}

}  // namespace
}  // namespace kyt::kernel::test
