// The exact walk and the scan behind it.
#include "kernel/operations/location/exact_location.hpp"

#include <cstdint>

#include "foundation/errors/result_codes.hpp"
#include "foundation/geometry/exact_predicates.hpp"
#include "foundation/mesh/mesh_access.hpp"
#include "kernel/operations/location/location_support.hpp"

namespace kyt::kernel {

namespace {

// Sign of the orientation of t with q in place of local vertex f (1..4): negative when
// q lies strictly beyond the face opposite vertex f.
int FaceSign(const MeshStore& m, const int* tv, int f, const double* q) {
  const double* p[4];
  for (int i = 0; i < 4; ++i) p[i] = i == f - 1 ? q : VertexPoint(m, tv[i]);
  return OrientationSign(p[0], p[1], p[2], p[3]);
}

bool Holds(const MeshStore& m, int t, const double* q) {
  const int* tv = TetraVertices(m, t);
  for (int f = 1; f <= 4; ++f) {
    if (FaceSign(m, tv, f, q) < 0) return false;
  }
  return true;
}

}  // namespace

int KernelMesh::LocatePointExactly(Kernel& k, const double* q, int start, int maxSteps, int* outTetra) {
  if (q == nullptr || outTetra == nullptr) return kFailed;
  const MeshStore& m = k.mesh;
  if (m.tetraNeighbours == nullptr) return kFailed;
  *outTetra = 0;
  int t = IsLiveTetra(m, start) ? start : location::LastLiveTetra(m);
  if (t == 0) return 0;
  // A small generator of its own picks the first face tested at each step.
  std::uint32_t state = 0x9e3779b9u;
  int previous = 0;
  for (int step = 0; step < maxSteps; ++step) {
    const int* tv = TetraVertices(m, t);
    state = state * 1664525u + 1013904223u;
    const int first = static_cast<int>(state >> 30);
    int next = -1;
    for (int j = 0; j < 4; ++j) {
      const int f = (first + j) % 4 + 1;
      const int n = TetraNeighbours(m, t)[f - 1];
      if (n == previous && n != 0) continue;  // q lies on the side it came from
      if (FaceSign(m, tv, f, q) < 0) {
        next = n;
        break;
      }
    }
    if (next < 0) {
      *outTetra = t;
      return 0;
    }
    if (next == 0) break;  // q lies beyond the hull face of t
    previous = t;
    t = next;
  }
  // Out of steps, or at the hull: look at every tetrahedron.
  for (int s = 1; s <= m.tetraCount; ++s) {
    if (!IsTetraDeleted(m, s) && Holds(m, s, q)) {
      *outTetra = s;
      return 0;
    }
  }
  return 0;
}

}  // namespace kyt::kernel
