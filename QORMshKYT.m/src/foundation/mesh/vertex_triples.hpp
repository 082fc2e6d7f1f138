#pragma once
// Comparison of two triangles given as vertex-id triples, by their cyclic order.
namespace kyt::kernel {

// 1 when b lists a's vertices in the same cyclic order, -1 in the reversed one, 0 when
// the vertex sets differ. Found through a's first vertex in b: with c1, c2 the two
// vertices following it in b (cyclically), a's second and third must be c1, c2 (1) or
// c2, c1 (-1). A triple repeating a vertex gives 0 against any proper triangle.
constexpr int CompareTriangleOrientation(const int* a, const int* b) {
  for (int i = 0; i < 3; ++i) {
    if (b[i] != a[0]) continue;
    const int c1 = b[(i + 1) % 3];
    const int c2 = b[(i + 2) % 3];
    if (a[1] == c1 && a[2] == c2) return 1;
    if (a[1] == c2 && a[2] == c1) return -1;
    return 0;
  }
  return 0;
}

}  // namespace kyt::kernel
