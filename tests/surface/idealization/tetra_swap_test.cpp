// The handover of selected tetrahedra to the subdomains beyond their triangles: the
// regularizing form on lattice slabs and on a tetrahedron of four triangle faces, the
// keep-surface decisions on the five-tetrahedron cube, and the marked triangle removal.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "foundation/connectivity/edge_face_hashes.hpp"
#include "foundation/connectivity/owner_lists.hpp"
#include "foundation/containers/key_table.hpp"
#include "foundation/errors/exceptions.hpp"
#include "foundation/mesh/mesh_access.hpp"
#include "foundation/mesh/mesh_constants.hpp"
#include "support/mesh_validator.hpp"
#include "support/region_fixtures.hpp"
#include "surface/idealization/swap_fixture.hpp"
#include "surface/idealization/tetra_swap.hpp"

namespace kyt::kernel {
namespace {

using testing::SwapKernel;
using testing::Triple;
using test::Box;

Box Slab(double x0, double x1) { return {x0, 0, 0, x1, 1, 1}; }
Box Plane(double x) { return {x, 0, 0, x, 1, 1}; }

struct Selection {
  KeyTable1* table = KeyTable1::Create(101, 0);
  ~Selection() { KeyTable1::Free(table); }
  void Add(int t) { ASSERT_NE(KeyTable1::FindOrInsert(table, &t), 0); }
  bool Has(int t) const { return KeyTable1::Find(table, &t) != 0; }
};

struct Front {
  KeyTable3* table = KeyTable3::Create(101, 0);
  ~Front() { KeyTable3::Free(table); }
  bool Has(const Triple& f) const { return KeyTable3::Find(table, f.data()) != 0; }
};

// Every interior face carries a triangle exactly when its two sides differ in label.
std::string TrianglesFollowLabels(SwapKernel& r) {
  std::string bad;
  for (int t = 1; t <= r->mesh.tetraCount; ++t) {
    for (int face = 1; face <= 4; ++face) {
      const int n = r.Neighbour(t, face);
      if (n == 0) continue;
      const bool differ = r.Label(t) != r.Label(n);
      if (differ != (r.TriangleOn(t, face) != 0)) {
        bad += "tetra " + std::to_string(t) + " face " + std::to_string(face) + (differ ? " lacks" : " keeps") +
               " a triangle; ";
      }
    }
  }
  return bad;
}

// Tetrahedra of the lattice whose centroid lies in the box.
std::vector<int> Inside(SwapKernel& r, const Box& b) { return test::TetrahedraInside(*r, b); }

// The number of vertices of t at x = value.
int VerticesAtX(SwapKernel& r, int t, double value) {
  int n = 0;
  for (int i = 0; i < 4; ++i) n += VertexPoint(r->mesh, TetraVertices(r->mesh, t)[i])[0] == value ? 1 : 0;
  return n;
}

TEST(TetraSwap, RegularizingHandsAWholeSlabOverWithTrianglesBetweenLabelsOnly) {
  SwapKernel r;
  r.BuildLattice(3, 1, 1, {Plane(1), Plane(2)});
  const int a = r.NewDomain(), b = r.NewDomain(), c = r.NewDomain();
  test::LabelInside(*r, Slab(0, 1), a);
  test::LabelInside(*r, Slab(1, 2), b);
  test::LabelInside(*r, Slab(2, 3), c);
  ASSERT_EQ(TrianglesFollowLabels(r), "");
  Selection s;
  for (const int t : Inside(r, Slab(1, 2))) s.Add(t);

  ASSERT_EQ(KernelMesh::SwapSelectedTetras(*r, 1e-9, s.table, b), 0);
  EXPECT_EQ(s.table->count, 0) << "every selected tetrahedron is reached";
  std::set<int> labels;
  for (const int t : Inside(r, Slab(1, 2))) labels.insert(r.Label(t));
  EXPECT_EQ(labels, (std::set<int>{a, c})) << "the slab goes to both sides";
  EXPECT_EQ(TrianglesFollowLabels(r), "");
  EXPECT_MESH_VALID(*r);
}

TEST(TetraSwap, ASelectedTetrahedronNoFrontReachesStaysSelected) {
  SwapKernel r;
  r.BuildLattice(4, 1, 1, {Plane(1), Plane(3)});
  const int a = r.NewDomain(), b = r.NewDomain(), c = r.NewDomain();
  test::LabelInside(*r, Slab(0, 1), a);
  test::LabelInside(*r, Slab(1, 3), b);
  test::LabelInside(*r, Slab(3, 4), c);
  Selection s;
  for (const int t : Inside(r, Slab(1, 2))) s.Add(t);
  // A tetrahedron of the next cube touching neither of its x sides with a face: its faces
  // carry no triangle and its neighbours are not selected.
  int lone = 0;
  for (const int t : Inside(r, Slab(2, 3))) {
    if (VerticesAtX(r, t, 2) == 2) lone = t;
  }
  ASSERT_NE(lone, 0);
  s.Add(lone);

  ASSERT_EQ(KernelMesh::SwapSelectedTetras(*r, 1e-9, s.table, b), 0);
  ASSERT_EQ(s.table->count, 1);
  EXPECT_EQ(s.table->keys[1], lone);
  EXPECT_EQ(r.Label(lone), b);
  for (const int t : Inside(r, Slab(1, 2))) EXPECT_EQ(r.Label(t), a);
  EXPECT_EQ(TrianglesFollowLabels(r), "");
  EXPECT_MESH_VALID(*r);
}

// The central tetrahedron of the five-tetrahedron cube, selected, its four neighbours the
// corner tetrahedra.
struct Central : SwapKernel {
  int a = 0, b = 0, c = 0;
  Central() {
    BuildFiveTets();
    a = NewDomain();
    b = NewDomain();
    c = NewDomain();
    for (int t = 1; t <= 5; ++t) Label(t) = b;
  }
  int Across(int face) { return Neighbour(1, face); }
};

TEST(TetraSwap, FourTriangleFacesLoseThoseTowardTheNewLabelAndKeepTheOthers) {
  Central r;
  for (int face = 1; face <= 4; ++face) r.MakeTriangle(1, face);
  r.Label(r.Across(1)) = r.a;
  r.Label(r.Across(2)) = r.a;
  r.Label(r.Across(3)) = r.c;
  r.Label(r.Across(4)) = r.c;
  Selection s;
  s.Add(1);
  ASSERT_EQ(KernelMesh::SwapSelectedTetras(*r, 1e-9, s.table, r.b), 0);
  EXPECT_EQ(s.table->count, 0);
  EXPECT_EQ(r.Label(1), r.a) << "the label beyond the first triangle face";
  EXPECT_EQ(r.TriangleOn(1, 1), 0);
  EXPECT_EQ(r.TriangleOn(1, 2), 0);
  EXPECT_NE(r.TriangleOn(1, 3), 0);
  EXPECT_NE(r.TriangleOn(1, 4), 0);
  EXPECT_MESH_VALID(*r);
}

// The keep-surface handover of the central tetrahedron across face 1 (f), faces 2 (g) and
// 3 (h) carrying triangles as the row says, face 4 carrying none unless all four do. The
// triangle count around an edge of two central faces is 2 plus the hull triangles added
// on the cube side that edge is a diagonal of.
struct KeepRow {
  const char* name;
  int faces;                  // triangle faces, f included: 2, 3 or 4
  int extra1, extra2, extra3; // hull triangles around f^g, f^h, g^h
  bool gToLambda, hToLambda;  // the label beyond g (h) is the one beyond f
  bool gKept, hKept;
};

class TetraSwapKeepSurface : public ::testing::TestWithParam<KeepRow> {};

TEST_P(TetraSwapKeepSurface, KeepsOrDropsTheTrianglesTowardTheNewLabel) {
  const KeepRow& row = GetParam();
  Central r;
  r->mesh.options.idealizationRegularizeInternalSurfaces = 0;
  const int faces = row.faces;
  for (int face = 1; face <= faces; ++face) r.MakeTriangle(1, face);
  r.Label(r.Across(1)) = r.a;
  r.Label(r.Across(2)) = row.gToLambda ? r.a : r.c;
  r.Label(r.Across(3)) = row.hToLambda ? r.a : r.c;
  r.Label(r.Across(4)) = r.c;
  const int* v = TetraVertices(r->mesh, 1);
  // Faces i and j of a tetrahedron share the vertices other than i and j.
  const auto addHull = [&](int i, int j, int n) {
    int ends[2], m = 0;
    for (int p = 1; p <= 4; ++p) {
      if (p != i && p != j) ends[m++] = v[p - 1];
    }
    const auto hull = r.HullFacesOn(ends[0], ends[1]);
    ASSERT_GE(static_cast<int>(hull.size()), n);
    for (int q = 0; q < n; ++q) r.MakeTriangle(hull[q][0], hull[q][1]);
  };
  addHull(1, 2, row.extra1);
  addHull(1, 3, row.extra2);
  addHull(2, 3, row.extra3);
  const Triple f = r.FaceOf(1, 1);
  Selection s;
  s.Add(1);
  Front h;

  ASSERT_EQ(KernelMesh::SwapTetraKeepingSurface(*r, f.data(), 1, s.table, h.table), 0);
  EXPECT_EQ(r.Label(1), r.a);
  EXPECT_EQ(r.TriangleOn(1, 1), 0) << "f's triangle goes";
  EXPECT_EQ(r.TriangleOn(1, 2) != 0, row.gKept);
  if (faces >= 3) {
    EXPECT_EQ(r.TriangleOn(1, 3) != 0, row.hKept);
  }
  for (int face = faces + 1; face <= 4; ++face) {
    EXPECT_NE(r.TriangleOn(1, face), 0) << "a bare face gets a triangle, face " << face;
    EXPECT_TRUE(h.Has(r.FaceOf(1, face)));
  }
  if (faces == 4) {
    for (int face = 2; face <= 4; ++face) EXPECT_TRUE(h.Has(r.FaceOf(1, face)));
  } else {
    EXPECT_EQ(h.table->count, 4 - faces) << "only the new triangles join the front";
  }
  EXPECT_MESH_VALID(*r);
}

// The counts of two central faces' shared edge are at least 2, and the far vertex of f^g
// always has f^g and one more side of each of f and g: c4 is at least 4 whenever f and g
// carry triangles, so the row "2, 2, 2, below 4" has no kernel to show it.
INSTANTIATE_TEST_SUITE_P(
    Rows, TetraSwapKeepSurface,
    ::testing::Values(KeepRow{"AllFour", 4, 0, 0, 0, true, true, true, true},
                      KeepRow{"TwoLoneFold", 2, 0, 0, 0, true, false, false, false},
                      KeepRow{"TwoThirdTriangle", 2, 1, 0, 0, true, false, true, false},
                      KeepRow{"TwoOtherLabel", 2, 0, 0, 0, false, false, true, false},
                      KeepRow{"ThreeAllTwosGFirst", 3, 0, 0, 0, true, true, false, true},
                      KeepRow{"ThreeAllTwosOnlyH", 3, 0, 0, 0, false, true, true, false},
                      KeepRow{"ThreeAllTwosNeither", 3, 0, 0, 0, false, false, true, true},
                      KeepRow{"ThreeC3Above", 3, 0, 0, 1, true, true, false, true},
                      KeepRow{"ThreeC2Above", 3, 0, 1, 0, true, true, false, true},
                      KeepRow{"ThreeC1Above", 3, 1, 0, 0, true, true, true, false},
                      KeepRow{"ThreeC1AndC2Above", 3, 1, 1, 0, true, true, true, true}),
    [](const ::testing::TestParamInfo<KeepRow>& info) { return std::string(info.param.name); });

TEST(TetraSwap, KeepSurfaceRemovesAFaceThatEndsInsideOneLabel) {
  Central r;
  r->mesh.options.idealizationRegularizeInternalSurfaces = 0;
  r.MakeTriangle(1, 1);
  r.MakeTriangle(1, 3);
  r.MakeTriangle(1, 4);
  r.Label(r.Across(1)) = r.a;
  r.Label(r.Across(2)) = r.a;  // no triangle between the central one and this
  r.Label(r.Across(3)) = r.c;
  r.Label(r.Across(4)) = r.c;
  Selection s;
  s.Add(1);
  ASSERT_EQ(KernelMesh::SwapSelectedTetras(*r, 1e-9, s.table, r.b), 0);
  EXPECT_EQ(r.Label(1), r.a);
  EXPECT_EQ(r.TriangleOn(1, 2), 0) << "made by the handover, gone at the clean-up";
  EXPECT_NE(r.TriangleOn(1, 3), 0);
  EXPECT_NE(r.TriangleOn(1, 4), 0);
  EXPECT_MESH_VALID(*r);
}

TEST(TetraSwap, MarkedRemovalDropsLoneEdgesAndFreesVerticesLeftWithoutEdge) {
  Central r;
  const int t1 = r.MakeTriangle(1, 1);
  r.MakeTriangle(1, 2);
  ASSERT_EQ(KernelMesh::BuildVertexEdgeLists(*r), 0);
  ASSERT_EQ(KernelMesh::BuildEdgeTriangleLists(*r), 0);
  const Triple f1 = r.FaceOf(1, 1);
  const int lone = TetraVertices(r->mesh, 1)[1];  // on face 1 only (face 1 lacks vertex 1)
  const int shared[2] = {TetraVertices(r->mesh, 1)[2], TetraVertices(r->mesh, 1)[3]};

  KernelMesh::RemoveTriangleWithMarks(*r, t1);
  EXPECT_EQ(KernelMesh::FindTriangle(*r, f1.data()), 0);
  const int loneEdge[2] = {lone, shared[0]};
  EXPECT_EQ(KernelMesh::FindEdge(*r, loneEdge), 0) << "its only triangle went";
  EXPECT_NE(KernelMesh::FindEdge(*r, shared), 0) << "still a side of face 2";
  EXPECT_EQ(VertexKind(r->mesh, lone), kKindFreePoint);
  EXPECT_EQ(VertexKind(r->mesh, shared[0]), kKindSurface);
  EXPECT_MESH_VALID(*r);

  Central bare;
  const int t = bare.MakeTriangle(1, 1);
  KernelMesh::DestroyEdgeTriangleLists(*bare);
  try {
    KernelMesh::RemoveTriangleWithMarks(*bare, t);
    ADD_FAILURE() << "no throw";
  } catch (const KernelException& e) {
    EXPECT_NE(std::string(e.what()).find("A KYT Legacy kernel error occurred"), std::string::npos) << e.what();
  }
}

}  // namespace
}  // namespace kyt::kernel
