#include "bridge/library_mesh_conversion.hpp"

#include <cstddef>
#include <new>
#include <utility>

#include "bridge/host_release.hpp"
#include "foundation/errors/exceptions.hpp"
#include "host/geometry/topology.h"
#include "host/polyhedral/poly_mesh.h"

namespace kyt::kernel {
namespace {

// A refused library call or a missing host object.
void FailUnless(bool condition) {
  if (!condition) throw BaseException();
}

}  // namespace

void PolyMeshToLibraryMesh(const QORPolySurface* source, tarnvelt_mesh_t* target, FaceVertexMap* vertices,
                           bool reverse) {
  FailUnless(source != nullptr && target != nullptr && vertices != nullptr);
  vertices->clear();
  const int vertexCount = source->GetNbVertices();
  const int triangleCount = source->GetNbTriangles();
  FailUnless(vertexCount != 0 && triangleCount != 0);
  FailUnless(tarnvelt_mesh_set_vertex_count(target, vertexCount) == 0);
  FailUnless(tarnvelt_mesh_set_triangle_count(target, triangleCount) == 0);

  Released<QORPolyVertexIterator> vertexIt(source->NewVertexIterator());
  FailUnless(vertexIt != nullptr);
  FailUnless(vertexIt->Begin() >= 0);
  Released<QORPolyPositionLayer> positions(source->NewPositionLayer());
  FailUnless(positions != nullptr);
  int k = 1;
  for (; !vertexIt->End(); vertexIt->Next(), ++k) {
    const int index = vertexIt->GetIndex();
    double xyz[3];
    FailUnless(positions->GetPosition(index, xyz) == 0);
    if (k <= vertexCount) FailUnless(tarnvelt_mesh_set_vertex_coordinates(target, k, xyz) == 0);
    vertices->emplace(index, k);  // keeps the first number of an index met twice
  }

  Released<QORPolyTriangleIterator> triangleIt(source->NewTriangleIterator());
  if (triangleIt == nullptr) return;
  int t = 1;
  for (triangleIt->Begin(); !triangleIt->End(); triangleIt->Next(), ++t) {
    int corners[3];
    triangleIt->GetVertices(corners);
    int numbers[3];
    for (int i = 0; i < 3; ++i) {
      const auto found = vertices->find(corners[i]);
      FailUnless(found != vertices->end());
      numbers[reverse ? 2 - i : i] = found->second;
    }
    FailUnless(tarnvelt_mesh_set_triangle_vertices(target, t, numbers) == 0);
  }
}

void PolylineToLibraryMesh(const QORPolyline* polyline, tarnvelt_mesh_t* target) {
  FailUnless(polyline != nullptr && target != nullptr);
  Released<QORPolyVertexIterator> pointIt(polyline->NewVertexIterator());
  Released<QORPolyPositionLayer> positions(polyline->NewPositionLayer());
  FailUnless(pointIt != nullptr && positions != nullptr);
  const int n = polyline->GetNbPoints();
  FailUnless(n >= 2);
  tarnvelt_mesh_set_vertex_count(target, n);
  tarnvelt_mesh_set_edge_count(target, n - 1);
  int k = 0;
  for (pointIt->Begin(); !pointIt->End() && k < n; pointIt->Next()) {
    double xyz[3];
    positions->GetPosition(pointIt->GetIndex(), xyz);
    tarnvelt_mesh_set_vertex_coordinates(target, ++k, xyz);
  }
  FailUnless(k == n && pointIt->End());
  for (int e = 1; e < n; ++e) {
    const int ends[2] = {e, e + 1};
    tarnvelt_mesh_set_edge_vertices(target, e, ends);
  }
}

void PolylineToFaceVertexNumbers(const QORPolyline* polyline, const QOREdge* edge, const FaceVertexMap& vertices,
                                 int& count, std::unique_ptr<int[]>& numbers) {
  FailUnless(polyline != nullptr && edge != nullptr);
  const int n = polyline->GetNbPoints();
  FailUnless(n > 0);
  std::unique_ptr<int[]> list(new int[static_cast<std::size_t>(n)]);
  const bool along = edge->GetOrientationOnPolyline(polyline) == 1;
  for (int i = 1; i <= n; ++i) {
    const auto found = vertices.find(polyline->GetVertexIndex(i));
    if (found == vertices.end()) throw std::bad_alloc();
    list[static_cast<std::size_t>(along ? i - 1 : n - i)] = found->second;
  }
  count = n;
  numbers = std::move(list);
}

}  // namespace kyt::kernel
