#pragma once
// What the ray-sampling gap steps share: their work lists, the counts of their closing
// log line, the 36 sample points of a face and the ray walk from one of them.
#include <algorithm>
#include <memory>
#include <new>

#include "foundation/containers/int_list.hpp"
#include "foundation/diagnostics/log.hpp"
#include "foundation/kernel/single_kernel.hpp"
#include "kernel/operations/location/point_walks.hpp"
#include "surface/wrapping/gaps/gap_pass_support.hpp"

namespace kyt::kernel::GapRays {

struct ListDeleter {
  void operator()(IntList* list) const { IntList::Free(list); }
};
using OwnedList = std::unique_ptr<IntList, ListDeleter>;

inline OwnedList NewRayList(const Kernel& k) {
  IntList* list = IntList::Create(k.mesh.tetraCount / 10 + 111);
  if (list == nullptr) throw std::bad_alloc();
  return OwnedList(list);
}

struct RayCounts {
  int gap = 0;         // G: assignments
  int degenerate = 0;  // D
  int rejected = 0;    // F: f-events
};

inline void LogRayCounts(Kernel& k, const RayCounts& n) {
  KernelMesh::LogTextIntTextIntTextIntText(k, 1, "  classified ", n.gap, " tetrahedra involved in gaps (", n.degenerate,
                                           " triangles and ", n.rejected, " tetra f-events)");
}

// The 36 sample points of a face: weights 0.1 i and 0.1 j on its first two vertices, the
// rest on the third, for i, j from 1 to 9 with i + j < 10.
template <class Visit>
bool ForEachSamplePoint(const NewWrap::OrientedFace& face, Visit visit) {
  for (int i = 1; i <= 9; ++i) {
    for (int j = 1; j <= 9; ++j) {
      if (i + j >= 10) continue;
      const double wa = std::clamp(i * 0.1, 0.0, 1.0), wb = std::clamp(j * 0.1, 0.0, 1.0);
      const double wc = std::clamp(1.0 - wb - wa, 0.0, 1.0);
      double p[3];
      for (int c = 0; c < 3; ++c) p[c] = wa * face.points[0][c] + wb * face.points[1][c] + wc * face.points[2][c];
      if (!visit(p)) return false;
    }
  }
  return true;
}

struct RayHit {
  int tetra = 0;
  int face = 0;
  double cosine = 0.0;
};

// The walk from p on face f of t along n for `length`, with the domain filter when
// `filter`; the walk's code, the crossed tetrahedra in `crossed`.
inline int ShootRay(Kernel& k, int t, int f, const double* p, const double* n, double length, bool filter,
                    int domain, IntList* crossed, RayHit& hit) {
  double at[3];
  return KernelMesh::WalkTowardPoint(k, t, f, p, n, length, filter ? 1 : 0, filter ? domain : 0, &hit.tetra, &hit.face,
                                     at, &hit.cosine, crossed);
}

}  // namespace kyt::kernel::GapRays
