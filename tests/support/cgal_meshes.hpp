#pragma once
// The OFF surfaces of data/meshes/cgal/ with the counts and properties of their README
// table: one row per file, paths relative to that folder.
#include <string>
#include <vector>

namespace kyt::test {

struct CgalMesh {
  const char* file;
  int vertices;
  int faces;
  bool closed;            // no boundary edge and no non-manifold edge
  bool selfIntersecting;  // some pair of triangles meets other than at a shared vertex or edge
};

inline std::string CgalMeshPath(const std::string& file) { return std::string(KYT_DATA_DIR) + "/meshes/cgal/" + file; }

inline const std::vector<CgalMesh>& CgalMeshes() {
  static const std::vector<CgalMesh> rows = {
      {"cube.off", 8, 12, true, false},
      {"small_cube.off", 8, 12, true, false},
      {"cube_quad.off", 8, 6, true, false},
      {"regular_tetrahedron.off", 4, 4, true, false},
      {"icosahedron.off", 12, 20, true, false},
      {"sphere.off", 162, 320, true, false},
      {"star.off", 14, 24, true, false},
      {"eight.off", 315, 634, true, false},
      {"cylinder.off", 1200, 2262, false, false},
      {"schonhardt.off", 6, 8, true, false},
      {"tetrahedron_flat.off", 4, 4, true, false},
      {"open_cube.off", 8, 10, false, false},
      {"non_manifold_face_graph.off", 24, 11, false, false},
      {"cubes.off", 14, 24, false, false},
      {"degeneracies/caps_and_needles.off", 9, 3, false, false},
      {"degeneracies/degtri_single.off", 3, 1, false, false},
      {"degeneracies/degtri_three.off", 5, 3, false, false},
      {"degeneracies/degtri_four.off", 5, 4, false, false},
      {"degeneracies/degtri_four-2.off", 6, 4, false, false},
      {"degeneracies/degtri_nullface.off", 6, 7, false, false},
      {"degtri_sliding.off", 8, 8, false, false},
      {"degeneracies/all_degen.off", 7, 7, false, false},
      {"degeneracies/trihole.off", 7, 7, false, false},
      {"degeneracies/fused_vertices.off", 40, 45, false, false},
      {"tetra_intersected_by_triangle.off", 7, 5, false, true},
      {"spheres_intersecting.off", 324, 640, true, true},
      {"polyhedral_complex_of_spheres/Sphere1.off", 2351, 4265, false, false},
      {"polyhedral_complex_of_spheres/Sphere2.off", 2454, 4727, false, false},
      {"polyhedral_complex_of_spheres/Sphere3.off", 2329, 4398, false, false},
      {"polyhedral_complex_of_spheres/Intersection12.off", 336, 491, false, false},
      {"polyhedral_complex_of_spheres/Intersection13.off", 619, 978, false, false},
      {"couplingdown.off", 1841, 3714, true, false},
      {"fandisk.off", 6475, 12946, true, false},
      {"anchor.off", 519, 1050, true, false},
      {"pinion_small.off", 650, 1300, true, false},
      {"anc101.off", 3970, 7956, true, false},
      {"mech-holes-shark.off", 5246, 10192, false, false},
      {"elephant.off", 2775, 5558, true, false},
  };
  return rows;
}

// The row of `file`; null when the table has none.
inline const CgalMesh* FindCgalMesh(const std::string& file) {
  for (const CgalMesh& row : CgalMeshes()) {
    if (file == row.file) return &row;
  }
  return nullptr;
}

}  // namespace kyt::test
