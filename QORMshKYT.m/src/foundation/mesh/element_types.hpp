#pragma once
// The element type codes of host mesh records, as the mesh import reads them and the
// output meshes write them: 1, 2 edge; 3, 4 triangle; 5, 6 quadrangle; 7, 8 tetrahedron;
// 9, 10 hexahedron; 11, 12 prism; 13, 14 pyramid. Even codes are quadratic: their vertices
// after the corners are mid-nodes. 0 is a polygon or polyhedron without a fixed count.
#include <cstdint>

#include "host/mesh/records.h"

namespace kyt::kernel {

namespace element_types_detail {
inline constexpr int kVertexCounts[15] = {0, 2, 3, 3, 6, 4, 9, 4, 10, 8, 27, 6, 18, 5, 14};
inline constexpr int kCornerCounts[15] = {0, 2, 2, 3, 3, 4, 4, 4, 4, 8, 8, 6, 6, 5, 5};
}  // namespace element_types_detail

// Vertex ids of an element of the code, corners first; 0 for any code outside 0..14.
constexpr int ElementVertexCount(std::int32_t code) {
  return code >= 0 && code <= 14 ? element_types_detail::kVertexCounts[code] : 0;
}
// Corners of the code (of the linear element under a quadratic one); 0 outside 0..14.
constexpr int ElementCornerCount(std::int32_t code) {
  return code >= 0 && code <= 14 ? element_types_detail::kCornerCounts[code] : 0;
}

constexpr bool IsEdgeElementType(std::int32_t code) { return code == 1 || code == 2; }
constexpr bool IsFaceElementType(std::int32_t code) { return code >= 3 && code <= 6; }
constexpr bool IsVolumeElementType(std::int32_t code) { return code >= 7 && code <= 14; }
constexpr bool IsQuadraticElementType(std::int32_t code) { return code >= 2 && code <= 14 && code % 2 == 0; }

// Just past the last vertex id an element record uses, by its code: walks a host
// element's vertices as [record.vertices, ElementVerticesEnd(record)). A record whose
// code needs more ids than it can hold is cut at its capacity.
inline const std::int32_t* ElementVerticesEnd(const QORMshElement& record) {
  const int n = ElementVertexCount(record.type);
  return record.vertices + (n < QORMshElement::kMaxVertices ? n : QORMshElement::kMaxVertices);
}

}  // namespace kyt::kernel
