// The exact Delaunay test of every interior face.
#include "foundation/geometry/exact_predicates.hpp"
#include "foundation/mesh/mesh_access.hpp"
#include "foundation/mesh/mesh_store.hpp"
#include "support/mesh_validator.hpp"

#include <sstream>

namespace kyt::test {

void CheckDelaunayFaces(const kernel::Kernel& k, ValidationReport& r) {
  const kernel::MeshStore& m = k.mesh;
  if (m.tetraNeighbours == nullptr) {
    r.problems.push_back("the Delaunay check needs the tetrahedron neighbours");
    return;
  }
  auto point = [&](int v) { return VertexPoint(m, v); };
  long failures = 0;
  for (int t = 1; t <= m.tetraCount; ++t) {
    const int* tv = TetraVertices(m, t);
    if (tv[0] == 0) continue;
    for (int f = 0; f < 4; ++f) {
      const int n = TetraNeighbours(m, t)[f];
      if (n <= t) continue;  // each interior face once (and none on the hull)
      const int* nv = TetraVertices(m, n);
      // The vertex of n off the shared face.
      int opposite = 0;
      for (int i = 0; i < 4 && opposite == 0; ++i) {
        if (nv[i] != tv[0] && nv[i] != tv[1] && nv[i] != tv[2] && nv[i] != tv[3]) opposite = nv[i];
      }
      if (opposite == 0) continue;  // the orientation and connectivity checks report this
      if (kernel::InSphereSign(point(tv[0]), point(tv[1]), point(tv[2]), point(tv[3]), point(opposite)) > 0) {
        if (++failures <= 10) {
          std::ostringstream line;
          line << "face " << f + 1 << " of tetra " << t << " is not Delaunay: vertex " << opposite
               << " of tetra " << n << " lies inside its circumsphere";
          r.problems.push_back(line.str());
        }
      }
    }
  }
  if (failures > 10) r.problems.push_back(std::to_string(failures) + " faces in all are not Delaunay");
}

}  // namespace kyt::test
