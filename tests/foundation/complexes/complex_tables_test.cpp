// Volume and surface complex tables: layout of new elements, local faces and edges,
// attachment and its storage accounting, deletion, back-links, quality and failures.
#include <gtest/gtest.h>

#include <vector>

#include "foundation/mesh/mesh_access.hpp"
#include "foundation/complexes/complex_local_tables.hpp"
#include "foundation/complexes/complex_ops.hpp"
#include "foundation/complexes/surface_complex_ops.hpp"
#include "foundation/containers/allocator.hpp"
#include "foundation/containers/int_list.hpp"
#include "foundation/kernel/single_kernel.hpp"
#include "foundation/mesh/complex_table.hpp"
#include "foundation/storage/mesh_storage.hpp"
#include "support/mesh_fixtures.hpp"
#include "support/mesh_validator.hpp"

namespace kyt::kernel {
namespace {

// Vertex ids of the elements: 11, 12, ... so that a local number cannot pass for an id.
constexpr int kBase = 10;

// A kernel with 20 vertices and `tetras` live tetrahedron slots (all on the positively
// oriented unit corner 1..4; only the slots matter here).
std::unique_ptr<Kernel> KernelWithTetras(int tetras) {
  auto k = test::NewKernel();
  static const double kCorner[4][3] = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
  for (const auto& p : kCorner) test::AddVertex(*k, p[0], p[1], p[2]);
  // Vertices 5 to 20 differ in x, so no two coincide. They give the ids from 11 upwards, which the
  // complexes use, real vertices behind them.
  for (int i = 4; i < 20; ++i) test::AddVertex(*k, i, i % 3, i % 5);
  for (int i = 0; i < tetras; ++i) {
    // Slots are handed out as ids 1 to `tetras`, so the tests below can write tetra ids as plain
    // numbers.
    const int t = KernelMesh::NewTetra(*k);
    for (int j = 0; j < 4; ++j) TetraVertices(k->mesh, t)[j] = j + 1;
  }
  return k;
}

// Consecutive ids: Ids(41, 3) is 41, 42, 43.
std::vector<int> Ids(int first, int n) {
  std::vector<int> v(n);
  for (int i = 0; i < n; ++i) v[i] = first + i;
  return v;
}

// A hexahedron gets the ids 11 to 18. The result is the id of the new complex, or 0 when it is
// refused or memory runs out. The first successful call also creates the table.
int New(Kernel& k, int kind, int n) {
  const std::vector<int> v = Ids(kBase + 1, n);
  return KernelMesh::NewComplex(k, kind, v.data(), n);
}

// Takes a copy, so the same list can be filled again by a later call without changing what was
// read.
std::vector<int> Read(const IntList* list) { return std::vector<int>(list->data, list->data + list->count); }

// Lists made by IntList::Create go back through IntList::Free, also when an ASSERT leaves the test
// early.
struct ListDeleter {
  void operator()(IntList* l) const { IntList::Free(l); }
};
using ListPtr = std::unique_ptr<IntList, ListDeleter>;
// The 8 is only a starting size: a list of 40 tetrahedra is read into one of these below.
ListPtr NewList() { return ListPtr(IntList::Create(8)); }

// Needs an existing table, so it is called after a first New or BuildComplexes; before that the
// pointer is null.
ComplexTable& Volume(Kernel& k) { return *k.mesh.volumeComplexes; }

struct FaceCase {
  int kind;
  int vertices;
  int triple[3];  // local numbers; stored ids are kBase + local
  int expected;   // face number, 0 for none
};

TEST(ComplexTables, FaceIsFoundFromItsVerticesInItsOwnOrientationOnly) {
  // A face matches in its own cyclic order, from any starting vertex. Face 5 of the hexahedron
  // runs 5, 6, 2, 1, so (5, 6, 2) and (2, 1, 5) both find it, while (1, 2, 5) goes round the other
  // way and gives 0. A polyhedron has no local face table, so nothing is found for it.
  const FaceCase cases[] = {
      {kComplexHexahedron, 8, {2, 3, 4}, 1},  {kComplexHexahedron, 8, {4, 3, 2}, 0},
      {kComplexHexahedron, 8, {5, 6, 2}, 5},  {kComplexHexahedron, 8, {2, 1, 5}, 5},  // a rotation of face 5
      {kComplexHexahedron, 8, {1, 2, 5}, 0},  {kComplexHexahedron, 8, {8, 7, 6}, 6},
      {kComplexPyramid, 5, {5, 2, 1}, 2},     {kComplexPyramid, 5, {1, 2, 5}, 0},
      {kComplexPrism, 6, {6, 5, 4}, 2},       {kComplexPrism, 6, {4, 5, 6}, 0},
      {kComplexPrism, 6, {1, 4, 5}, 3},       {kComplexTetra, 4, {2, 4, 3}, 1},
      {kComplexTetra, 4, {2, 3, 4}, 0},       {kComplexPolyhedron, 7, {1, 2, 3}, 0},
  };
  for (const FaceCase& c : cases) {
    auto k = KernelWithTetras(0);
    const int cx = New(*k, c.kind, c.vertices);
    ASSERT_NE(cx, 0);
    const int triple[3] = {kBase + c.triple[0], kBase + c.triple[1], kBase + c.triple[2]};
    ListPtr scratch = NewList();
    // Starts at -1, a value that is neither a face number nor "none", so a call that does not
    // write its result is noticed.
    int face = -1;
    // Finding no face is not an error: the call still returns 0, and the face number 0 carries the
    // answer.
    ASSERT_EQ(KernelMesh::FindComplexFace(*k, cx, triple, scratch.get(), &face), 0);
    EXPECT_EQ(face, c.expected) << "kind " << c.kind << " triple " << c.triple[0] << c.triple[1] << c.triple[2];
    if (c.expected == 0) {
      EXPECT_EQ(scratch->count, 0);
    } else {
      ListPtr vertices = NewList();
      ASSERT_EQ(KernelMesh::GetComplexFaceVertices(*k, cx, face, vertices.get()), 0);
      // On a match the scratch list holds the vertices of the whole face in the order of the
      // table, not in that of the triple asked for.
      EXPECT_EQ(Read(scratch.get()), Read(vertices.get()));
    }
  }
}

TEST(ComplexTables, NewElementsArePackedWithTheirCountsAndLocalTables) {
  auto k = KernelWithTetras(0);
  const int hex = New(*k, kComplexHexahedron, 8);
  ASSERT_EQ(hex, 1);
  ComplexTable& t = Volume(*k);
  // Offsets count from 1, which leaves 0 free to mean "nothing stored", as in the element offset
  // of a complex without tetrahedra.
  EXPECT_EQ(t.vertexOffsets[0], 1);
  EXPECT_EQ(t.vertexStorageUsed, 8);
  EXPECT_EQ(t.references[0], 0);
  EXPECT_EQ(t.elementOffsets[0], 0);

  const int poly = New(*k, kComplexPolyhedron, 7);
  // The hexahedron fills the places 1 to 8, so the polyhedron starts at 9. It takes 1 + 7 ints,
  // one for its count, which brings the used storage to 16.
  EXPECT_EQ(t.vertexOffsets[poly - 1], 9);
  EXPECT_EQ(t.vertexStorage[8], 7) << "the polyhedron's count comes first";
  EXPECT_EQ(t.vertexStorageUsed, 16);
  EXPECT_EQ(KernelMesh::ComplexFaceCount(*k, poly), 0);
  EXPECT_EQ(KernelMesh::ComplexEdgeCount(*k, hex), 12);
  ListPtr list = NewList();
  EXPECT_EQ(KernelMesh::GetComplexVertices(*k, poly, list.get()), 0);
  EXPECT_EQ(Read(list.get()), Ids(kBase + 1, 7));
  EXPECT_EQ(KernelMesh::GetComplexFaceVertices(*k, poly, 1, list.get()), 0);
  EXPECT_EQ(list->count, 0);
  // Starts at -1 twice, so a sum of 0 shows that the call overwrites the pair even though a
  // polyhedron has no local edges.
  int pair[2] = {-1, -1};
  KernelMesh::GetComplexEdge(*k, poly, 1, pair);
  EXPECT_EQ(pair[0] + pair[1], 0);
  KernelMesh::GetComplexEdge(*k, hex, 5, pair);  // (8, 7)
  EXPECT_EQ(pair[0], kBase + 8);
  EXPECT_EQ(pair[1], kBase + 7);
  EXPECT_EQ(KernelMesh::GetComplexVertices(*k, hex, nullptr), -5);

  // A fixed kind given fewer ids than it has vertices, or an unknown kind, is refused:
  // every reader would run past its storage.
  EXPECT_EQ(New(*k, kComplexHexahedron, 3), 0);
  EXPECT_EQ(New(*k, 5, 8), 0);
  // Refused elements leave no entry behind: only the hexahedron and the polyhedron are counted.
  EXPECT_EQ(t.count, 2);

  const int edge[2] = {kBase + 1, kBase + 7};
  EXPECT_TRUE(KernelMesh::ComplexHasEdge(*k, hex, edge));
  // 99 lies beyond the 20 vertices of the mesh; the replacement edits the stored list and does not
  // look the id up.
  KernelMesh::ReplaceComplexVertex(*k, hex, kBase + 7, 99);
  EXPECT_FALSE(KernelMesh::ComplexHasVertex(*k, hex, kBase + 7));
  EXPECT_TRUE(KernelMesh::ComplexHasVertex(*k, hex, 99));
  KernelMesh::SetComplexReference(*k, hex, 3);
  EXPECT_EQ(KernelMesh::GetComplexReference(*k, hex), 3);
}

TEST(ComplexTables, ReattachingFreesTheOldListAndCompactionMovesTheOffsets) {
  auto k = KernelWithTetras(45);
  ASSERT_EQ(KernelMesh::ResetTetraQualityCache(*k), 0);
  const int b = New(*k, kComplexHexahedron, 8);
  const int a = New(*k, kComplexHexahedron, 8);
  const std::vector<int> first = Ids(41, 3), second = Ids(44, 2), many = Ids(1, 40);
  // A list is stored as its count followed by its ids. This one takes 4 ints at offset 1, so the
  // next list starts at 5 and, with its 41 ints, brings the used storage to 45.
  ASSERT_EQ(KernelMesh::SetComplexTetras(*k, b, first.data(), 3), 0);
  ASSERT_EQ(KernelMesh::SetComplexTetras(*k, a, many.data(), 40), 0);
  ComplexTable& t = Volume(*k);
  EXPECT_EQ(t.elementOffsets[a - 1], 5);
  // One tetra of the old list and one of the new get a cached value, to show that a change of
  // owner discards the quality on both sides.
  k->mesh.tetraQualities[41 - 1] = 0.5;
  k->mesh.tetraQualities[44 - 1] = 0.5;

  // The new list goes behind the others with 1 + 2 ints, so the used storage grows from 45 to 48,
  // while the 4 ints of the old list become a hole at the front.
  ASSERT_EQ(KernelMesh::SetComplexTetras(*k, b, second.data(), 2), 0);
  EXPECT_EQ(t.elementStorageFreed, 4) << "the old count and three ids";
  EXPECT_EQ(t.elementStorageUsed, 48) << "4 / 45 freed stays below the 0.1 threshold";
  for (int id : first) EXPECT_EQ(KernelMesh::GetTetraComplex(*k, id), 0);
  for (int id : second) EXPECT_EQ(KernelMesh::GetTetraComplex(*k, id), b);
  EXPECT_EQ(k->mesh.tetraQualities[41 - 1], kQualityNotComputed);
  EXPECT_EQ(k->mesh.tetraQualities[44 - 1], kQualityNotComputed);
  EXPECT_MESH_VALID(*k);

  // Detaching b frees 7 of 48: the storage is compacted and a's list moves down.
  ASSERT_EQ(KernelMesh::SetComplexTetras(*k, b, nullptr, 0), 0);
  // What remains is the count and the 40 ids of `a`. Its offset falls from 5 to 1, so an offset
  // remembered from before an attachment change may no longer be valid.
  EXPECT_EQ(t.elementStorageUsed, 41);
  EXPECT_EQ(t.elementStorageFreed, 0);
  EXPECT_EQ(t.elementOffsets[a - 1], 1);
  EXPECT_EQ(t.elementOffsets[b - 1], 0);
  ListPtr list = NewList();
  ASSERT_EQ(KernelMesh::GetComplexTetras(*k, a, list.get()), 0);
  EXPECT_EQ(Read(list.get()), many);
  EXPECT_EQ(KernelMesh::GetFirstTetraOfComplex(*k, b), 0);
  EXPECT_MESH_VALID(*k);

  // Ids outside the mesh are refused before anything changes.
  const int bad[2] = {3, 46};
  // 46 is one past the last tetra, while 3 is valid. The whole call is refused, and the existing
  // attachment stays.
  EXPECT_EQ(KernelMesh::SetComplexTetras(*k, a, bad, 2), -1);
  EXPECT_EQ(KernelMesh::GetTetraComplex(*k, 1), a);
}

TEST(ComplexTables, ATetraMovedToAnotherComplexKeepsItWhenTheFirstIsDetached) {
  auto k = KernelWithTetras(3);
  const int c1 = New(*k, kComplexPrism, 6), c2 = New(*k, kComplexPrism, 6);
  const int one[2] = {1, 2}, two[2] = {2, 3};
  ASSERT_EQ(KernelMesh::SetComplexTetras(*k, c1, one, 2), 0);
  // Tetra 2 now names c2, but the list of c1 is not touched, so the two sides disagree until c1 is
  // detached or given a new list.
  ASSERT_EQ(KernelMesh::SetComplexTetras(*k, c2, two, 2), 0);
  EXPECT_FALSE(test::ValidateMesh(*k).ok()) << "c1 still lists tetra 2, which names c2";
  // Only back-links that still name c1 may be cleared: tetra 1 goes to 0, while tetra 2 keeps c2.
  ASSERT_EQ(KernelMesh::SetComplexTetras(*k, c1, nullptr, 0), 0);
  EXPECT_EQ(KernelMesh::GetTetraComplex(*k, 1), 0);
  EXPECT_EQ(KernelMesh::GetTetraComplex(*k, 2), c2);
  EXPECT_MESH_VALID(*k);
}

TEST(ComplexTables, DeletionDetachesZeroesStorageAndCountsTheHole) {
  auto k = KernelWithTetras(45);
  const int hex = New(*k, kComplexHexahedron, 8);
  const int other = New(*k, kComplexPyramid, 5);
  const int two[2] = {44, 45};
  const std::vector<int> many = Ids(1, 40);
  // This list takes 3 ints and the next one 41, 44 in all. The hole left by deleting `hex` is then
  // 3 / 44, about 0.07, and stays below the 0.1 at which storage is compacted.
  ASSERT_EQ(KernelMesh::SetComplexTetras(*k, hex, two, 2), 0);
  ASSERT_EQ(KernelMesh::SetComplexTetras(*k, other, many.data(), 40), 0);
  ComplexTable& t = Volume(*k);

  KernelMesh::DeleteComplex(*k, hex);
  EXPECT_EQ(KernelMesh::GetTetraComplex(*k, 44), 0);
  EXPECT_EQ(KernelMesh::GetTetraComplex(*k, 45), 0);
  EXPECT_TRUE(KernelMesh::IsComplexDeleted(*k, hex));
  for (int i = 0; i < 8; ++i) EXPECT_EQ(t.vertexStorage[i], 0);
  EXPECT_EQ(t.vertexStorageFreed, 8);
  EXPECT_EQ(t.elementStorageFreed, 3) << "3 of 44 ints: not yet compacted";
  // A deleted element that is not the last keeps its slot, so the ids behind it stay valid; it is
  // counted in deletedCount instead.
  EXPECT_EQ(t.count, 2);
  EXPECT_EQ(t.deletedCount, 1);
  EXPECT_MESH_VALID(*k);

  KernelMesh::DeleteComplex(*k, hex);  // a second deletion changes nothing
  EXPECT_EQ(t.vertexStorageFreed, 8);
  EXPECT_EQ(t.deletedCount, 1);
  EXPECT_EQ(KernelMesh::SetComplexTetras(*k, hex, two, 2), -1) << "a deleted complex takes no tetrahedra";
  EXPECT_EQ(KernelMesh::GetTetraComplex(*k, 44), 0);

  KernelMesh::DeleteComplex(*k, other);  // the last element leaves the count
  EXPECT_EQ(t.count, 1);
  EXPECT_EQ(t.deletedCount, 1);
  // 8 ids of the hexahedron and 5 of the pyramid. The pyramid was the last element, so it lowers
  // the count and leaves deletedCount at 1.
  EXPECT_EQ(t.vertexStorageFreed, 13);
  for (int id = 1; id <= 45; ++id) EXPECT_EQ(KernelMesh::GetTetraComplex(*k, id), 0);
  EXPECT_MESH_VALID(*k);
}

TEST(ComplexTables, FirstTetraOfAComplexOrTheTetraItself) {
  auto k = KernelWithTetras(4);
  EXPECT_EQ(KernelMesh::GetComplexFirstTetra(*k, 2), 2) << "no table";
  EXPECT_EQ(KernelMesh::GetTetraComplex(*k, 2), 0);
  const int c = New(*k, kComplexPyramid, 5);
  EXPECT_EQ(KernelMesh::GetComplexFirstTetra(*k, 2), 2) << "outside any complex";
  const int ids[2] = {3, 4};
  ASSERT_EQ(KernelMesh::SetComplexTetras(*k, c, ids, 2), 0);
  // Any member leads to the first tetra in the list of its complex: 4 gives 3. A tetra without a
  // complex stands for itself, as 2 did above.
  EXPECT_EQ(KernelMesh::GetComplexFirstTetra(*k, 4), 3);
  int out = 0;
  // This variant returns a status and writes the complex id through the pointer.
  EXPECT_EQ(KernelMesh::GetTetraComplexOut(*k, 4, &out), 0);
  EXPECT_EQ(out, c);
  // A tetra appended after the table was built starts outside every complex, also
  // across a growth of the tetra arrays.
  ASSERT_EQ(KernelMesh::ReserveTetrahedra(*k, k->mesh.tetraCapacity + 10), 0);
  // The back-links are one int per tetra, so they have to grow with the tetra arrays and read 0
  // for slots that were not there before.
  const int fresh = KernelMesh::NewTetra(*k);
  EXPECT_EQ(KernelMesh::GetTetraComplex(*k, fresh), 0);
}

TEST(SurfaceComplexTables, VertexListEditsAndAttachedTriangles) {
  auto k = KernelWithTetras(0);
  for (int i = 0; i < 3; ++i) {
    const int t = KernelMesh::AppendTriangle(*k);
    for (int j = 0; j < 3; ++j) TriangleVertices(k->mesh, t)[j] = j + 1;
  }
  // Building allocates an empty table. The query asks for elements, not for the table itself,
  // hence false here and true after the loop.
  ASSERT_EQ(KernelMesh::BuildSurfaceComplexes(*k), 0);
  EXPECT_FALSE(KernelMesh::HasSurfaceComplexes(*k)) << "a table without elements";

  struct RepeatCase {
    int kind;
    std::vector<int> vertices;
    int repeated;
  };
  // The last case does contain vertex 1 twice and still expects 0: repeats are reported for
  // triangles and quadrangles, but not for polygons.
  const RepeatCase cases[] = {{kSurfaceComplexTriangle, {1, 2, 1}, 1},
                              {kSurfaceComplexQuadrangle, {1, 2, 3, 4}, 0},
                              {kSurfaceComplexQuadrangle, {1, 2, 3, 1}, 1},
                              {kSurfaceComplexPolygon, {1, 2, 3, 1, 5}, 0}};
  for (const RepeatCase& c : cases) {
    const int id = KernelMesh::NewSurfaceComplex(*k, c.kind, c.vertices.data(), static_cast<int>(c.vertices.size()));
    ASSERT_NE(id, 0);
    EXPECT_EQ(KernelMesh::SurfaceComplexHasRepeatedVertex(*k, id), c.repeated) << "kind " << c.kind;
  }
  EXPECT_TRUE(KernelMesh::HasSurfaceComplexes(*k));

  // The ids follow the order of the cases above, so the polygon is 4 and the quadrangle with four
  // different vertices is 2. Reordering the cases would change both.
  const int polygon = 4;
  ListPtr list = NewList();
  KernelMesh::ReverseSurfaceComplex(*k, polygon);
  ASSERT_EQ(KernelMesh::GetSurfaceComplexVertices(*k, polygon, list.get()), 0);
  EXPECT_EQ(Read(list.get()), (std::vector<int>{5, 1, 3, 2, 1}));
  // Indexed by vertex id, with entry 0 as padding, so 5 becomes 50 and 1 becomes 10 wherever it
  // occurs. The map must reach up to the largest id in the list.
  const int map[6] = {0, 10, 20, 30, 40, 50};
  KernelMesh::RenumberSurfaceComplexVertices(*k, polygon, map);
  ASSERT_EQ(KernelMesh::GetSurfaceComplexVertices(*k, polygon, list.get()), 0);
  EXPECT_EQ(Read(list.get()), (std::vector<int>{50, 10, 30, 20, 10}));

  const int quad = 2;
  const int triangles[2] = {2, 3};
  ASSERT_EQ(KernelMesh::SetSurfaceComplexTriangles(*k, quad, triangles, 2), 0);
  EXPECT_EQ(KernelMesh::GetTriangleSurfaceComplex(*k, 3), quad);
  // Triangle 3 leads to 2, the first in the list of the quadrangle; triangle 1 belongs to no
  // complex and stands for itself.
  EXPECT_EQ(KernelMesh::GetSurfaceComplexFirstTriangle(*k, 3), 2);
  EXPECT_EQ(KernelMesh::GetSurfaceComplexFirstTriangle(*k, 1), 1);
  EXPECT_MESH_VALID(*k);
  EXPECT_EQ(KernelMesh::DeleteSurfaceComplex(*k, quad), 0);
  EXPECT_EQ(KernelMesh::GetTriangleSurfaceComplex(*k, 3), 0);
  EXPECT_MESH_VALID(*k);
}

// --- quality

int volumeCalls = 0, qualityCalls = 0, hexCalls = 0;
std::vector<int> hexVertices;
// The result depends on the first vertex alone, which makes the expected numbers easy to follow:
// vertices 2 to 5 give a volume of 12 and, divided by 100 in the quality slot, 0.12.
double Volume6(Kernel&, int a, int, int, int) {
  ++volumeCalls;
  return 6.0 * a;
}
double QualityOfVolume(Kernel&, int, int, int, int, double volume) {
  ++qualityCalls;
  return volume / 100.0;
}
double HexQuality(Kernel&, const int* v) {
  ++hexCalls;
  hexVertices.assign(v, v + 8);
  return 0.25;
}

TEST(ComplexQuality, EvaluatedThroughTheMeasureSetAndCachedOnTheFirstTetra) {
  auto k = KernelWithTetras(3);
  k->measures.volume = Volume6;
  k->measures.tetraQuality = QualityOfVolume;
  k->measures.hexQuality = HexQuality;
  // Globals outlive a test, so the counters start from 0 here.
  volumeCalls = qualityCalls = hexCalls = 0;

  // The quality slot receives the volume slot's result.
  EXPECT_DOUBLE_EQ(KernelMesh::EvaluateTetraQuality(*k, 2, 3, 4, 5), 0.12);
  const int tet = New(*k, kComplexTetra, 4);
  EXPECT_DOUBLE_EQ(KernelMesh::EvaluateComplexQuality(*k, tet), 6.0 * (kBase + 1) / 100.0);

  const int hex = New(*k, kComplexHexahedron, 8);
  EXPECT_DOUBLE_EQ(KernelMesh::GetComplexQuality(*k, hex), 0.25);
  EXPECT_EQ(hexVertices, Ids(kBase + 1, 8));
  EXPECT_DOUBLE_EQ(KernelMesh::GetComplexQuality(*k, hex), 0.25);
  // Both calls had to evaluate: the cached value belongs to the first attached tetra, and this
  // complex has none yet.
  EXPECT_EQ(hexCalls, 2) << "no attached tetra: nothing to cache on";

  ASSERT_EQ(KernelMesh::ResetTetraQualityCache(*k), 0);
  const int ids[2] = {2, 3};
  // The cache is created before the attachment. From here on the value of the complex is kept in
  // the slot of tetra 2, the first id of the list.
  ASSERT_EQ(KernelMesh::SetComplexTetras(*k, hex, ids, 2), 0);
  hexCalls = 0;
  EXPECT_DOUBLE_EQ(KernelMesh::GetComplexQuality(*k, hex), 0.25);
  EXPECT_DOUBLE_EQ(KernelMesh::GetComplexQuality(*k, hex), 0.25);
  EXPECT_EQ(hexCalls, 1);
  EXPECT_DOUBLE_EQ(k->mesh.tetraQualities[2 - 1], 0.25);

  const int prism = New(*k, kComplexPrism, 6);  // no prism slot installed
  EXPECT_EQ(KernelMesh::EvaluateComplexQuality(*k, prism), 0.0);
  // A polyhedron gives 0.0 as well, so this result can mean "no measure available" and not only a
  // degenerate element.
  EXPECT_EQ(KernelMesh::EvaluateComplexQuality(*k, New(*k, kComplexPolyhedron, 9)), 0.0);
}

// --- memory exhaustion

TEST(ComplexTables, FailedBuildLeavesNoTableAndFailedGrowthKeepsTheOldState) {
  // The header, six arrays and the per-tetra ids: every one of the eight may fail.
  for (int fail = 1; fail <= 9; ++fail) {
    auto k = KernelWithTetras(5);
    int code;
    {
      // The inner scope ends the failure injection before the checks, so that it acts on the build
      // alone.
      ScopedAllocFailure failure(fail);
      code = KernelMesh::BuildComplexes(*k);
    }
    EXPECT_EQ(code, fail <= 8 ? -5 : 0) << "allocation " << fail;
    // When any of the eight allocations fails the pointer is still null, so a later call cannot
    // meet a half-built table. The ninth pass does not reach its failing allocation and must
    // succeed.
    EXPECT_EQ(k->mesh.volumeComplexes == nullptr, fail <= 8);
  }

  auto k = KernelWithTetras(5);
  ASSERT_EQ(KernelMesh::BuildComplexes(*k), 0);
  ComplexTable& t = Volume(*k);
  const int capacity = t.capacity;
  while (t.count < capacity) ASSERT_NE(New(*k, kComplexTetra, 4), 0);
  {
    // The table is exactly full at this point, so the next element has to grow it, and the first
    // allocation of that growth fails.
    ScopedAllocFailure failure(1);
    EXPECT_EQ(New(*k, kComplexTetra, 4), 0);
  }
  EXPECT_EQ(t.count, capacity);
  EXPECT_EQ(t.capacity, capacity);
  EXPECT_EQ(New(*k, kComplexTetra, 4), capacity + 1);
  // Growth adds a twentieth, in integer division, plus 111: a capacity of 100 would become 100 + 5
  // + 111 = 216.
  EXPECT_EQ(t.capacity, capacity + capacity / 20 + 111);

  const std::vector<int> ids = Ids(1, 5);
  const int used = t.elementStorageUsed;
  // As many ids as the storage has ints, all of them tetra 1. With the count in front they cannot
  // fit even into empty storage, so growth is certain.
  std::vector<int> lots(t.elementStorageCapacity, 1);  // more than the storage holds
  {
    ScopedAllocFailure failure(1);
    EXPECT_EQ(KernelMesh::SetComplexTetras(*k, 1, lots.data(), static_cast<int>(lots.size())), -5);
  }
  EXPECT_EQ(t.elementStorageUsed, used);
  // The back-links are written only once the storage is secured, so a failed growth leaves tetra 1
  // outside every complex.
  EXPECT_EQ(KernelMesh::GetTetraComplex(*k, 1), 0);
  EXPECT_MESH_VALID(*k);
}

// Replacing a list that needs more storage (and compacts what the old one freed): when
// memory runs out at any step the complex keeps its old list, back-links included.
TEST(ComplexTables, AFailedReplacementKeepsTheOldList) {
  // Moves the failing allocation one step further on each pass until the call succeeds. The loop
  // has no end condition of its own: it leaves on success, and the ASSERT at its end stops it
  // after ten passes.
  for (int fail = 1;; ++fail) {
    SCOPED_TRACE(fail);
    // The replacement uses ids from 4 up to the storage capacity plus 3. The mesh needs that many
    // tetrahedra, or the call would be refused for bad ids with -1 before it allocates anything; a
    // larger initial storage needs a larger number here.
    auto k = KernelWithTetras(200);
    const int c = New(*k, kComplexHexahedron, 8);
    const std::vector<int> old = Ids(1, 3);
    ASSERT_EQ(KernelMesh::SetComplexTetras(*k, c, old.data(), 3), 0);
    ComplexTable& t = Volume(*k);
    const std::vector<int> replacement = Ids(4, t.elementStorageCapacity);  // past the storage
    int code;
    {
      ScopedAllocFailure failure(fail);
      code = KernelMesh::SetComplexTetras(*k, c, replacement.data(), static_cast<int>(replacement.size()));
    }
    // Created after the injection has ended, so that reading the result back cannot fail for lack
    // of memory.
    ListPtr list = NewList();
    ASSERT_EQ(KernelMesh::GetComplexTetras(*k, c, list.get()), 0);
    EXPECT_MESH_VALID(*k);
    if (code == 0) {
      EXPECT_EQ(Read(list.get()), replacement);
      EXPECT_GE(fail, 2) << "the replacement needs at least one allocation";
      break;
    }
    EXPECT_EQ(code, -5);
    EXPECT_EQ(Read(list.get()), old);
    // The old back-links must be in place as well: clearing them before the new storage is secured
    // would leave a list whose tetrahedra no longer name the complex.
    for (int id : old) EXPECT_EQ(KernelMesh::GetTetraComplex(*k, id), c);
    ASSERT_LT(fail, 10);
  }
}

}  // namespace
}  // namespace kyt::kernel
