// Host polyhedral meshes and polylines turned into library meshes and vertex-number lists.
#include <gtest/gtest.h>

#include <memory>
#include <new>
#include <vector>

#include "bridge/host_release.hpp"
#include "bridge/library_mesh_conversion.hpp"
#include "foundation/debug/tarnvelt_export.hpp"
#include "foundation/errors/exceptions.hpp"
#include "host/geometry/geometry.h"
#include "host/polyhedral/poly_mesh.h"

namespace kyt::kernel {
namespace {

// A mesh whose vertex count leaves out its last `hidden` vertices, which its vertex
// iterator still yields.
class ShortCountMesh : public QORPolyMesh {
 public:
  // Fills the base class's arrays directly: three coordinates for a vertex, and three vertex
  // numbers counted from one for a triangle. This allows a triangle to name a vertex that the
  // reported count leaves out.
  ShortCountMesh(std::vector<double> xyz, std::vector<int> triangles, int hidden) : hidden_(hidden) {
    xyz_ = std::move(xyz);
    triangles_ = std::move(triangles);
  }
  int GetNbVertices() const override { return QORPolyMesh::GetNbVertices() - hidden_; }

 private:
  int hidden_;
};

// A function that returns a value cannot use ASSERT, so a failed read is reported and the
// zero-filled triple returned, which matches no real triangle.
std::vector<int> Triangle(tarnvelt_mesh_t* m, int t) {
  int v[3] = {};
  EXPECT_EQ(tarnvelt_mesh_get_triangle_vertices(m, t, v), 0);
  return {v[0], v[1], v[2]};
}

// Converts a square of two triangles in both orientations. Reversal affects the order inside a
// triangle, while vertex numbers, coordinates and the order of the triangles stay the same.
TEST(PolyMeshToLibraryMesh, KeepsOrReversesTheTrianglesOnVerticesInIterationOrder) {
  Released<QORPolyMeshImpl> square(QORPolyMeshImpl::New(Poly::Double, 0, 0));
  int index = 0;
  for (const auto& p : {std::vector<double>{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}}) {
    square->AddVertex(p[0], p[1], p[2], index);
  }
  square->AddTriangle(1, 2, 3, index);
  square->AddTriangle(1, 3, 4, index);
  for (const bool reverse : {false, true}) {
    TarnveltExport target;
    // The stale entry for 99 shows that the map is emptied before it is filled; left in place it
    // would break the comparison below.
    FaceVertexMap map{{99, 1}};
    PolyMeshToLibraryMesh(square.get(), target.Mesh(), &map, reverse);
    EXPECT_EQ(map, (FaceVertexMap{{1, 1}, {2, 2}, {3, 3}, {4, 4}}));
    // A reversed triangle is listed back to front, so 1, 2, 3 becomes 3, 2, 1 and 1, 3, 4 becomes
    // 4, 3, 1, which turns its normal round.
    const std::vector<int> first = reverse ? std::vector<int>{3, 2, 1} : std::vector<int>{1, 2, 3};
    const std::vector<int> second = reverse ? std::vector<int>{4, 3, 1} : std::vector<int>{1, 3, 4};
    EXPECT_EQ(Triangle(target.Mesh(), 1), first);
    EXPECT_EQ(Triangle(target.Mesh(), 2), second);
    double xyz[3];
    ASSERT_EQ(tarnvelt_mesh_get_vertex_coordinates(target.Mesh(), 3, xyz), 0);
    EXPECT_EQ(std::vector<double>(xyz, xyz + 3), (std::vector<double>{1, 1, 0}));
  }
}

// Four vertices are stored and one is hidden, so the count says 3 while the iterator yields 4. The
// map follows the iterator and the library mesh follows the count.
TEST(PolyMeshToLibraryMesh, VerticesPastTheCountAreNumberedWithoutCoordinates) {
  const std::vector<double> xyz = {0, 0, 0, 1, 0, 0, 0, 1, 0, 1, 1, 0};
  // Inside the count: the extra vertex is only numbered.
  Released<ShortCountMesh> inside(new ShortCountMesh(xyz, {1, 2, 3}, 1));
  TarnveltExport first;
  FaceVertexMap map;
  PolyMeshToLibraryMesh(inside.get(), first.Mesh(), &map, false);
  // The map is therefore no proof that a library vertex exists: it holds number 4 although the
  // mesh ends at 3.
  EXPECT_EQ(map.at(4), 4);
  int nv = 0;
  tarnvelt_mesh_get_vertex_count(first.Mesh(), &nv);
  EXPECT_EQ(nv, 3);
  // A triangle naming it is refused by the library: an empty BaseException.
  Released<ShortCountMesh> naming(new ShortCountMesh(xyz, {1, 2, 3, 2, 4, 3}, 1));
  TarnveltExport second;
  // The try block is written out because the test must also check that the message is empty, which
  // EXPECT_THROW cannot do.
  try {
    PolyMeshToLibraryMesh(naming.get(), second.Mesh(), &map, false);
    ADD_FAILURE() << "no exception";
  } catch (const BaseException& e) {
    EXPECT_STREQ(e.what(), "");
  }
}

// Leaves out the source, the target and the map in turn, then passes a mesh without vertices and
// one without triangles. All five end in a BaseException.
TEST(PolyMeshToLibraryMesh, RefusesMissingArgumentsAndEmptyMeshes) {
  Released<QORPolyMeshImpl> empty(QORPolyMeshImpl::New(Poly::Double, 0, 0));
  TarnveltExport target;
  FaceVertexMap map;
  EXPECT_THROW(PolyMeshToLibraryMesh(nullptr, target.Mesh(), &map, false), BaseException);
  EXPECT_THROW(PolyMeshToLibraryMesh(empty.get(), nullptr, &map, false), BaseException);
  EXPECT_THROW(PolyMeshToLibraryMesh(empty.get(), target.Mesh(), nullptr, false), BaseException);
  EXPECT_THROW(PolyMeshToLibraryMesh(empty.get(), target.Mesh(), &map, false), BaseException);
  int index = 0;
  empty->AddVertex(0, 0, 0, index);  // vertices but no triangle
  EXPECT_THROW(PolyMeshToLibraryMesh(empty.get(), target.Mesh(), &map, false), BaseException);
}

// Point i lies at (i, 0.5 i, 0) and carries vertex number 10 + i, so a point's position in the
// line and its vertex number cannot be mistaken for each other.
Released<QORPolyline> Polyline(int points) {
  Released<QORPolyline> p(QORPolyline::New());
  for (int i = 0; i < points; ++i) p->AppendPoint(i, 0.5 * i, 0, 10 + i);
  return p;
}

// A line of n points gives n vertices and n - 1 edges, edge e running from vertex e to e + 1. With
// n = 4 the edges are 1-2, 2-3 and 3-4, and the last point is (3, 1.5, 0).
TEST(PolylineToLibraryMesh, ChainsThePointsAndRefusesFewerThanTwo) {
  for (const int n : {2, 4}) {
    TarnveltExport target;
    // The temporary polyline lives until the end of the full statement, so the raw pointer is
    // valid for the whole call but not after it.
    PolylineToLibraryMesh(Polyline(n).get(), target.Mesh());
    int nv = 0, ne = 0;
    tarnvelt_mesh_get_vertex_count(target.Mesh(), &nv);
    tarnvelt_mesh_get_edge_count(target.Mesh(), &ne);
    EXPECT_EQ(nv, n);
    ASSERT_EQ(ne, n - 1);
    for (int e = 1; e < n; ++e) {
      int ends[2];
      tarnvelt_mesh_get_edge_vertices(target.Mesh(), e, ends);
      EXPECT_EQ(ends[0], e);
      EXPECT_EQ(ends[1], e + 1);
    }
    double xyz[3];
    tarnvelt_mesh_get_vertex_coordinates(target.Mesh(), n, xyz);
    EXPECT_EQ(std::vector<double>(xyz, xyz + 3), (std::vector<double>{n - 1.0, 0.5 * (n - 1), 0}));
  }
  TarnveltExport target;
  EXPECT_THROW(PolylineToLibraryMesh(Polyline(1).get(), target.Mesh()), BaseException);
  EXPECT_THROW(PolylineToLibraryMesh(nullptr, target.Mesh()), BaseException);
  EXPECT_THROW(PolylineToLibraryMesh(Polyline(3).get(), nullptr), BaseException);
}

// The result follows the direction of the edge and not the order in which the polyline stores its
// points.
TEST(PolylineToFaceVertexNumbers, ListsTheNumbersAlongTheEdge) {
  QORGeoFactory factory;
  Released<QORPolyline> polyline = Polyline(3);  // (0,0,0) .. (2,1,0) on vertices 10, 11, 12
  const double a[3] = {0, 0, 0}, c[3] = {2, 1, 0};
  auto* start = factory.Make<QORVertex>();
  auto* end = factory.Make<QORVertex>();
  start->SetGeometry(factory.Make<QORCartesianPoint>(a));
  end->SetGeometry(factory.Make<QORCartesianPoint>(c));
  // Both edges use the same two vertices, placed on the polyline's end points, and differ only in
  // which one is the start.
  auto* along = factory.Make<QOREdge>();
  along->SetVertices(start, end);
  auto* against = factory.Make<QOREdge>();
  against->SetVertices(end, start);
  // The numbers are deliberately not ascending, so a result that was sorted or merely counted up
  // would be noticed.
  const FaceVertexMap map{{10, 4}, {11, 7}, {12, 2}};

  int count = 0;
  std::unique_ptr<int[]> numbers;
  PolylineToFaceVertexNumbers(polyline.get(), along, map, count, numbers);
  ASSERT_EQ(count, 3);
  // Points 10, 11, 12 translate to 4, 7, 2; the opposite edge gives the same numbers from the
  // back, 2, 7, 4.
  EXPECT_EQ(std::vector<int>(numbers.get(), numbers.get() + 3), (std::vector<int>{4, 7, 2}));
  PolylineToFaceVertexNumbers(polyline.get(), against, map, count, numbers);
  EXPECT_EQ(std::vector<int>(numbers.get(), numbers.get() + 3), (std::vector<int>{2, 7, 4}));

  // Vertices 11 and 12 are not in this map. Such a gap surfaces as std::bad_alloc, not as the
  // BaseException used for an empty or missing polyline, so a caller catching BaseException alone
  // would not see it.
  EXPECT_THROW(PolylineToFaceVertexNumbers(polyline.get(), along, FaceVertexMap{{10, 1}}, count, numbers),
               std::bad_alloc);
  EXPECT_THROW(PolylineToFaceVertexNumbers(Polyline(0).get(), along, map, count, numbers), BaseException);
  EXPECT_THROW(PolylineToFaceVertexNumbers(nullptr, along, map, count, numbers), BaseException);
}

}  // namespace
}  // namespace kyt::kernel
