#pragma once
// Which local face of a tetrahedron a triangle is.

namespace kyt::kernel {

// The local face (1..4, numbered as kFaceTableA) of the tetrahedron with the four
// vertex ids `tetra` whose three vertices are those of `triangle`, in either orientation
// and any rotation; 0 when the triangle is not a face of the tetrahedron.
int TetFaceOfTriangle(const int* tetra, const int* triangle);

}  // namespace kyt::kernel
