#pragma once
// Host polyhedral data handed to the meshing library: a triangle mesh as a library mesh,
// a polyline as a library mesh of edges, and a polyline on a discrete face as vertex
// numbers of that face's library mesh. Failures throw an empty BaseException (or
// std::bad_alloc where noted); the library mesh may then be partly filled.
#include <map>
#include <memory>

#include "host/tarnvelt/tarnvelt.h"

class QOREdge;
class QORPolySurface;
class QORPolyline;

namespace kyt::kernel {

// Host polyhedral vertex index -> 1-based vertex number in the library mesh of one
// discrete face.
using FaceVertexMap = std::map<int, int>;

// Fills `target` with the vertices of `source` numbered 1, 2, ... in the order its vertex
// iterator yields them, and its triangles in iteration order, each reversed (third,
// second, first) when `reverse` is set. `vertices` is cleared and then maps every
// vertex index met to its number. A vertex yielded past the source's vertex count is
// numbered but given no coordinates, so a triangle naming it is refused by the library.
void PolyMeshToLibraryMesh(const QORPolySurface* source, tarnvelt_mesh_t* target, FaceVertexMap* vertices,
                           bool reverse);

// Fills `target` with the n >= 2 points of `polyline` and the n - 1 edges (k, k + 1)
// between them. The statuses of the count and coordinate setters are not checked: a
// mesh they left incomplete is refused when the library copies it.
void PolylineToLibraryMesh(const QORPolyline* polyline, tarnvelt_mesh_t* target);

// The vertex numbers, through `vertices`, of the points of a discrete edge's polyline,
// listed in the direction of `edge` (last point first when the polyline runs against
// it). An empty polyline is an empty BaseException; a point whose vertex index is not in
// the map throws std::bad_alloc.
void PolylineToFaceVertexNumbers(const QORPolyline* polyline, const QOREdge* edge, const FaceVertexMap& vertices,
                                 int& count, std::unique_ptr<int[]>& numbers);

}  // namespace kyt::kernel
