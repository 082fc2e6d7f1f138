// Shape and boundary cycle of surface complexes, read from a hand-filled surface table.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "foundation/kernel/single_kernel.hpp"
#include "foundation/mesh/complex_table.hpp"
#include "foundation/quality/surface_complex_measures.hpp"
#include "quality_fixture.hpp"

namespace kyt::kernel::test {
namespace {

// Complexes: 1 triangle (1, 2, 3); 2 the unit square (4, 5, 6, 7); 3 a polygon of five
// vertices (1, 2, 3, 4, 5), stored with its count; 4 a bow tie (4, 6, 5, 7); 5 the
// equilateral triangle (1, 2, 8).
class SurfaceComplexes : public ::testing::Test {
 protected:
  void SetUp() override {
    ek_.Add({{{0, 0, 0}}, {{1, 0, 0}}, {{0, 2, 0}},                   // 1-3
             {{0, 0, 1}}, {{1, 0, 1}}, {{1, 1, 1}}, {{0, 1, 1}},      // 4-7 square at z = 1
             {{0.5, std::sqrt(3.0) / 2, 0}}});                        // 8
    // Ids follow the order of these calls, starting at 1, so reordering them would change what the
    // numeric cases below refer to.
    AddComplex(0, {1, 2, 3});
    AddComplex(1, {4, 5, 6, 7});
    AddComplex(2, {5, 1, 2, 3, 4, 5});
    AddComplex(1, {4, 6, 5, 7});
    AddComplex(0, {1, 2, 8});
    // The table borrows the vectors' buffers, so the pointers are taken only after the last
    // AddComplex; a later push_back could reallocate and leave them dangling.
    table_.kinds = kinds_.data();
    table_.vertexOffsets = offsets_.data();
    table_.vertexStorage = storage_.data();
    table_.count = static_cast<int>(kinds_.size());
    table_.capacity = table_.count;
    table_.vertexStorageUsed = table_.vertexStorageCapacity = static_cast<int>(storage_.size());
    ek_.mesh().surfaceComplexes = &table_;
  }
  // ek_ is declared first and so destroyed last, after table_ and the vectors; clearing the
  // pointer keeps the mesh from holding an address that is already gone.
  void TearDown() override { ek_.mesh().surfaceComplexes = nullptr; }

  void AddComplex(std::uint8_t kind, std::vector<int> stored) {
    kinds_.push_back(kind);
    // Offsets count from 1: the first complex gets 1, the second 4 after three stored ids, the
    // third 8 and, past its count and five ids, the fourth 14.
    offsets_.push_back(static_cast<int>(storage_.size()) + 1);
    storage_.insert(storage_.end(), stored.begin(), stored.end());
  }

  int Orientation(int c, int a, int b) {
    const int pair[2] = {a, b};
    return KernelMesh::SurfaceComplexEdgeOrientation(ek_.k(), c, pair);
  }

  ElementKernel ek_{1};
  ComplexTable table_{};
  std::vector<std::uint8_t> kinds_;
  std::vector<int> offsets_, storage_;
};

TEST_F(SurfaceComplexes, EdgeOrientationAlongTheBoundaryCycle) {
  struct Case {
    int c, a, b, expected;
  };
  // 1 means the pair runs with the cycle, -1 against it, 0 that it is no boundary edge. Pairs (7,
  // 4) and (5, 1) close a cycle; (5, 7) is a diagonal of the square.
  const Case cases[] = {
      {1, 1, 2, 1},  {1, 2, 3, 1},  {1, 3, 1, 1},   {1, 1, 3, -1}, {1, 2, 1, -1}, {1, 2, 4, 0},
      {2, 7, 4, 1},  {2, 4, 7, -1}, {2, 5, 7, 0},   {2, 6, 5, -1},
      {3, 5, 1, 1},  {3, 1, 5, -1}, {3, 4, 5, 1},   {3, 2, 4, 0},  {3, 5, 3, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "complex " << c.c << " pair " << c.a << "," << c.b);
    EXPECT_EQ(Orientation(c.c, c.a, c.b), c.expected);
  }
}

TEST_F(SurfaceComplexes, LocalEdgesAndCounts) {
  struct Case {
    int c, e, a, b;
  };
  // A triangle's edge e lies opposite its vertex e, so edge 1 is (2, 3); a quad's edge e starts at
  // its vertex e, so edge 4 wraps to (7, 4). A polygon or an edge number out of range gives (0,
  // 0), still with return code 0.
  const Case cases[] = {{1, 1, 2, 3}, {1, 2, 3, 1}, {1, 3, 1, 2}, {2, 1, 4, 5}, {2, 3, 6, 7},
                        {2, 4, 7, 4}, {3, 1, 0, 0}, {1, 4, 0, 0}, {2, 0, 0, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "complex " << c.c << " edge " << c.e);
    int pair[2] = {-1, -1};
    EXPECT_EQ(KernelMesh::GetSurfaceComplexEdge(ek_.k(), c.c, c.e, pair), 0);
    EXPECT_EQ(pair[0], c.a);
    EXPECT_EQ(pair[1], c.b);
  }
  EXPECT_EQ(KernelMesh::SurfaceComplexEdgeCount(ek_.k(), 1), 3);
  EXPECT_EQ(KernelMesh::SurfaceComplexEdgeCount(ek_.k(), 2), 4);
  EXPECT_EQ(KernelMesh::SurfaceComplexEdgeCount(ek_.k(), 3), 0);
}

TEST_F(SurfaceComplexes, ShapeByKind) {
  EXPECT_NEAR(KernelMesh::SurfaceComplexShape(ek_.k(), 5), 1.0, 1e-12);  // equilateral
  const double rightTriangle = KernelMesh::SurfaceComplexShape(ek_.k(), 1);
  EXPECT_GT(rightTriangle, 0.0);
  EXPECT_LT(rightTriangle, 1.0);
  EXPECT_NEAR(KernelMesh::SurfaceComplexShape(ek_.k(), 2), 1.0, 1e-12);  // square
  EXPECT_EQ(KernelMesh::SurfaceComplexShape(ek_.k(), 3), 0.0);           // polygon
  // In the order 4, 6, 5, 7 the cross products of the sides are 0, -1, 1 and 0, so the signed area
  // cancels to zero.
  EXPECT_LE(KernelMesh::SurfaceComplexShape(ek_.k(), 4), 0.0);           // bow tie
}

}  // namespace
}  // namespace kyt::kernel::test
