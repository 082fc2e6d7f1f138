#include "foundation/storage/tetra_faces.hpp"

#include "foundation/mesh/mesh_constants.hpp"

namespace kyt::kernel {

int TetFaceOfTriangle(const int* tetra, const int* triangle) {
  auto onTriangle = [&](int v) { return v == triangle[0] || v == triangle[1] || v == triangle[2]; };
  int p = 0;
  while (p < 4 && onTriangle(tetra[p])) ++p;
  if (p == 4) return 0;
  const int face = p + 1;
  const int f[3] = {tetra[kFaceTableA[face][0] - 1], tetra[kFaceTableA[face][1] - 1],
                    tetra[kFaceTableA[face][2] - 1]};
  // Same orientation: a rotation of (f0, f1, f2); reversed: a rotation of (f0, f2, f1).
  for (int r = 0; r < 3; ++r) {
    const int a = triangle[r], b = triangle[(r + 1) % 3], c = triangle[(r + 2) % 3];
    if (a != f[0]) continue;
    if ((b == f[1] && c == f[2]) || (b == f[2] && c == f[1])) return face;
  }
  return 0;
}

}  // namespace kyt::kernel
