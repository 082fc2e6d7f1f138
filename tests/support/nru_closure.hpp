#pragma once
// The two rules that close a domain the NRU finalisation rebuilt, read from the kernel and
// the tetrahedra the domain's wrap found interior: every face between an interior
// tetrahedron and a non-interior one (or the hull) carries a triangle, and no triangle
// keeps the domain on the side of a tetrahedron outside it.
#include <string>
#include <vector>

#include "foundation/kernel/kernel_fwd.hpp"

namespace kyt::test {

// The domain on tetrahedron t's side of the triangle on its face f (1-4) and the one
// across; zeros without a triangle.
struct FaceDomains {
  int triangle = 0, mine = 0, across = 0;
};
FaceDomains FaceDomainsOf(kernel::Kernel& k, int t, int f);

struct NruClosure {
  std::vector<std::string> faults;  // one line per broken rule
  std::vector<int> hullTriangles;   // the triangles on hull faces of interior tetrahedra
  int boundaryFaces = 0;            // faces between interior and the rest, the hull included
};
NruClosure CheckNruClosure(kernel::Kernel& k, int domain, const std::vector<int>& interior);

}  // namespace kyt::test
