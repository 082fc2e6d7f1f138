// kyt_mesh_check: checks a tetrahedral mesh written by kyt_run against the OFF surface it
// was made from.
//
//   kyt_mesh_check SURFACE.off
//       Prints the surface's counts, the diagonal of its bounding box and the volume it
//       encloses.
//   kyt_mesh_check MESH.mesh|MESH.meshb
//       Reads a Gamma mesh and prints its counts.
//   kyt_mesh_check SURFACE.off VOLUME.meshb
//       Reads the volume mesh with the Gamma reader, matches every input vertex to the one
//       mesh vertex within 1e-9 of the diagonal of it (each coordinate) and prints how many
//       of them carry the input's coordinates bit for bit ("exact_input_vertices=N/M"),
//       checks that the file holds exactly the input's number of triangles, and checks the
//       tetrahedra with
//       the input triangles as their boundary (tools/volume_mesh_report.hpp): every
//       tetrahedron has a positive volume, every input triangle is a face of exactly one
//       tetrahedron on its inner side, the fill has no hole, and the tetrahedra's volumes
//       add up to the volume the input triangles enclose (divergence theorem) within 1e-9
//       relative. The tetrahedra's references are their domains: each must be a domain's
//       number (not 0); a domain may fill what the triangles leave out (a void inside the
//       part) when the triangles separate it from the material, and the volume of each
//       domain is checked against what its boundary triangles enclose and printed, one line
//       per domain, beside the surface's.
//   kyt_mesh_check VOLUME.meshb --own-boundary
//       The checks above with the file's own triangles as the boundary, each turned by the
//       one tetrahedron that holds it: for a mesh whose surface was changed on purpose (the
//       surface optimization), whose triangles are no longer the input's.
//   kyt_mesh_check MESH.meshb --sizes SIZES.sol triangles|tetrahedra
//       Reads a mesh and the scalar vertex sizes written beside it (one per vertex of the
//       mesh) and prints how many vertices of the triangles (or of the tetrahedra) there
//       are, how many of them have a size that is not a positive number, and the smallest
//       and largest size among them with their ratio.
//   kyt_mesh_check SURFACE.off VOLUME.meshb --mixed
//       Checks a mesh of tetrahedra, pyramids, prisms and hexahedra against the surface,
//       whose faces may be triangles and quadrangles: positive element volumes, every face
//       in at most two elements and a quadrangle never against triangles nor on the
//       boundary unless it is an input face, the input faces as the boundary, and the
//       volume they enclose (CheckMixed).
//   kyt_mesh_check VOLUME.meshb --box L | --cylinder R H | --sphere R
//       Checks a mesh of a primitive body (tools/primitive_bodies.hpp) with the file's own
//       triangles as its boundary, each turned by the one tetrahedron that holds it: the
//       checks above, then a watertight boundary (every side in exactly two triangles)
//       with V - E + F = 2, every boundary vertex on the body's surface within 1e-9, and
//       the tetrahedra's volume within 5 % of the body's exact volume.
//
// Exit status: 0 when every check holds, 1 when one fails or for a usage error, 2 for a
// file that cannot be read.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <exception>
#include <map>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

#include "host/gamma/off_mesh.h"
#include "host/tarnvelt/gamma_reader.h"
#include "tools/primitive_bodies.hpp"
#include "tools/solution_file.hpp"
#include "tools/volume_mesh_report.hpp"

namespace {

using tarnvelt_gamma::GammaKind;
using tarnvelt_gamma::GammaMesh;

struct Surface {
  OffPolygons off;
  double diagonal = 0;
  double volume = 0;  // signed: positive when the triangles face outwards
};

// The OFF surface; its faces are triangles, or with `quadrangles` triangles and
// quadrangles (a quadrangle encloses with the four triangles around its mean).
Surface ReadSurface(const std::string& path, bool quadrangles = false) {
  Surface s{ReadOffPolygons(path)};
  const std::size_t n = s.off.coordinates.size() / 3;
  double lo[3] = {HUGE_VAL, HUGE_VAL, HUGE_VAL}, hi[3] = {-HUGE_VAL, -HUGE_VAL, -HUGE_VAL};
  for (std::size_t v = 0; v < n; ++v) {
    for (int i = 0; i < 3; ++i) {
      lo[i] = std::min(lo[i], s.off.coordinates[3 * v + i]);
      hi[i] = std::max(hi[i], s.off.coordinates[3 * v + i]);
    }
  }
  if (n > 0) s.diagonal = std::hypot(hi[0] - lo[0], hi[1] - lo[1], hi[2] - lo[2]);
  const auto point = [&s](int v) {
    const double* c = &s.off.coordinates[3 * static_cast<std::size_t>(v)];
    return std::array<double, 3>{c[0], c[1], c[2]};
  };
  long double six = 0;
  for (const std::vector<int>& f : s.off.faces) {
    if (f.size() == 3) {
      six += kyt::tools::volume_report_detail::Volume6({0, 0, 0}, point(f[0]), point(f[1]), point(f[2]));
      continue;
    }
    if (f.size() != 4 || !quadrangles) {
      throw OffFaceError(path + (quadrangles ? ": a face is neither a triangle nor a quadrangle" : ": a face is not a triangle"));
    }
    std::array<double, 3> m{0, 0, 0};
    for (const int v : f) {
      for (int j = 0; j < 3; ++j) m[j] += point(v)[j] / 4;
    }
    for (std::size_t i = 0; i < 4; ++i) {
      six += kyt::tools::volume_report_detail::Volume6({0, 0, 0}, point(f[i]), point(f[(i + 1) % 4]), m);
    }
  }
  s.volume = static_cast<double>(six / 6);
  return s;
}

// Vertices of the volume mesh by position, in cells of the matching tolerance, each cell
// found by its exact integer coordinates.
class PositionIndex {
 public:
  PositionIndex(const GammaMesh& mesh, double tolerance) : mesh_(mesh), tolerance_(tolerance) {
    for (int v = 0; v < mesh.VertexCount(); ++v) cells_[Cell(&mesh.coordinates[3 * v])].push_back(v + 1);
  }
  // The vertices within the tolerance of p (each coordinate).
  std::vector<int> Near(const double* p) const {
    std::vector<int> found;
    const std::array<std::int64_t, 3> c = Cell(p);
    for (int dx = -1; dx <= 1; ++dx) {
      for (int dy = -1; dy <= 1; ++dy) {
        for (int dz = -1; dz <= 1; ++dz) {
          const auto it = cells_.find({c[0] + dx, c[1] + dy, c[2] + dz});
          if (it == cells_.end()) continue;
          for (const int v : it->second) {
            const double* q = &mesh_.coordinates[3 * (v - 1)];
            if (std::fabs(q[0] - p[0]) <= tolerance_ && std::fabs(q[1] - p[1]) <= tolerance_ &&
                std::fabs(q[2] - p[2]) <= tolerance_) {
              found.push_back(v);
            }
          }
        }
      }
    }
    return found;
  }

 private:
  std::array<std::int64_t, 3> Cell(const double* p) const {
    return {static_cast<std::int64_t>(std::floor(p[0] / tolerance_)), static_cast<std::int64_t>(std::floor(p[1] / tolerance_)),
            static_cast<std::int64_t>(std::floor(p[2] / tolerance_))};
  }
  struct CellHash {
    std::size_t operator()(const std::array<std::int64_t, 3>& c) const {
      std::uint64_t h = 1469598103934665603ull;
      for (const std::int64_t x : c) h = (h ^ static_cast<std::uint64_t>(x)) * 1099511628211ull;
      return static_cast<std::size_t>(h);
    }
  };

  const GammaMesh& mesh_;
  double tolerance_;
  // Cells keyed by their coordinates: two cells whose hashes collide stay two entries, so
  // that no cell is scanned for another and no vertex is found twice.
  std::unordered_map<std::array<std::int64_t, 3>, std::vector<int>, CellHash> cells_;
};

// The file's vertices and tetrahedra, 0-based, without a boundary.
kyt::tools::VolumeMeshArrays TetrahedraOf(const GammaMesh& mesh) {
  const tarnvelt_gamma::GammaElements& tets = mesh.Of(GammaKind::kTetrahedra);
  kyt::tools::VolumeMeshArrays arrays;
  arrays.points.resize(static_cast<std::size_t>(mesh.VertexCount()));
  for (std::size_t v = 0; v < arrays.points.size(); ++v) {
    for (int i = 0; i < 3; ++i) arrays.points[v][i] = mesh.coordinates[3 * v + i];
  }
  arrays.tetrahedra.resize(static_cast<std::size_t>(tets.Count()));
  for (std::size_t t = 0; t < arrays.tetrahedra.size(); ++t) {
    for (int i = 0; i < 4; ++i) arrays.tetrahedra[t][i] = tets.vertices[4 * t + i] - 1;
  }
  return arrays;
}

// Prints every problem of tools/volume_mesh_report.hpp's checks; their number.
int ReportValidity(const kyt::tools::VolumeMeshArrays& arrays) {
  const kyt::tools::VolumeMeshValidity validity = kyt::tools::CheckVolumeMeshArrays(arrays);
  for (const std::string& line : validity.problems) std::printf("FAIL %s\n", line.c_str());
  if (validity.problemCount > static_cast<int>(validity.problems.size())) {
    std::printf("... and %d more\n", validity.problemCount - static_cast<int>(validity.problems.size()));
  }
  return validity.problemCount;
}

double TetrahedraVolume(const kyt::tools::VolumeMeshArrays& arrays) {
  long double six = 0;
  for (const auto& tv : arrays.tetrahedra) {
    six += kyt::tools::volume_report_detail::Volume6(arrays.points[tv[0]], arrays.points[tv[1]], arrays.points[tv[2]],
                                                     arrays.points[tv[3]]);
  }
  return static_cast<double>(six / 6);
}

// Prints the counts; false, through `fail`, for a mesh that is not three-dimensional or
// holds no tetrahedron.
template <class Fail>
bool ReadableVolume(const GammaMesh& mesh, const Fail& fail) {
  const int tetrahedra = mesh.Of(GammaKind::kTetrahedra).Count();
  std::printf("vertices=%d tetrahedra=%d triangles=%d\n", mesh.VertexCount(), tetrahedra,
              mesh.Of(GammaKind::kTriangles).Count());
  if (mesh.dimension != 3) {
    fail("the volume mesh is not three-dimensional");
    return false;
  }
  if (tetrahedra == 0) {
    fail("no tetrahedron");
    return false;
  }
  return true;
}

// The mesh vertex at each input vertex's position (1-based, 0 when none or several),
// through `fail` for the input vertices without one or with several.
template <class Fail>
std::vector<int> MatchInputVertices(const Surface& s, const GammaMesh& mesh, const Fail& fail) {
  const double tolerance = 1e-9 * s.diagonal;
  const PositionIndex index(mesh, tolerance);
  const std::size_t inputVertices = s.off.coordinates.size() / 3;
  std::vector<int> match(inputVertices, 0);
  long unmatched = 0, ambiguous = 0;
  for (std::size_t v = 0; v < inputVertices; ++v) {
    const std::vector<int> near = index.Near(&s.off.coordinates[3 * v]);
    if (near.empty()) ++unmatched;
    else if (near.size() > 1) ++ambiguous;
    else match[v] = near[0];
  }
  if (unmatched != 0) fail(std::to_string(unmatched) + " input vertices without a mesh vertex at their position");
  if (ambiguous != 0) fail(std::to_string(ambiguous) + " input vertices with several mesh vertices at their position");
  return match;
}

int Check(const Surface& s, const GammaMesh& mesh) {
  int failures = 0;
  const auto fail = [&failures](const std::string& what) {
    std::printf("FAIL %s\n", what.c_str());
    ++failures;
  };
  const int triangleCount = mesh.Of(GammaKind::kTriangles).Count();
  if (!ReadableVolume(mesh, fail)) return failures;

  const std::size_t inputVertices = s.off.coordinates.size() / 3;
  const std::vector<int> match = MatchInputVertices(s, mesh, fail);
  // Matched vertices that carry the input's own doubles, bit for bit.
  long exact = 0;
  for (std::size_t v = 0; v < inputVertices; ++v) {
    if (match[v] == 0) continue;
    const double* p = &s.off.coordinates[3 * v];
    const double* q = &mesh.coordinates[3 * static_cast<std::size_t>(match[v] - 1)];
    exact += std::memcmp(p, q, 3 * sizeof(double)) == 0 ? 1 : 0;
  }
  std::printf("exact_input_vertices=%ld/%zu\n", exact, inputVertices);
  if (triangleCount != static_cast<int>(s.off.faces.size())) {
    fail("the file holds " + std::to_string(triangleCount) + " triangles, the input " +
         std::to_string(s.off.faces.size()));
  }
  if (failures != 0) return failures;

  // The tetrahedra of the file with the input triangles as their boundary, as the input
  // orients them: positive volumes, each input triangle a face of exactly one tetrahedron,
  // no hole, and the volume the triangles enclose.
  kyt::tools::VolumeMeshArrays arrays = TetrahedraOf(mesh);
  for (const std::vector<int>& f : s.off.faces) arrays.boundary.push_back({match[f[0]] - 1, match[f[1]] - 1, match[f[2]] - 1});
  const tarnvelt_gamma::GammaElements& tets = mesh.Of(GammaKind::kTetrahedra);
  // The references are the domains; 0 is no domain's number.
  arrays.tetraDomains = tets.refs;
  const long unassigned = std::count(tets.refs.begin(), tets.refs.end(), 0);
  if (unassigned != 0) fail(std::to_string(unassigned) + " tetrahedra with reference 0, which is no domain's number");
  const kyt::tools::VolumeMeshValidity validity = kyt::tools::CheckVolumeMeshArrays(arrays);
  for (const std::string& line : validity.problems) fail(line);
  if (validity.problemCount > static_cast<int>(validity.problems.size())) {
    std::printf("... and %d more\n", validity.problemCount - static_cast<int>(validity.problems.size()));
    failures += validity.problemCount - static_cast<int>(validity.problems.size());
  }

  // The material: every tetrahedron but those of filled voids.
  long double six = 0;
  for (std::size_t t = 0; t < arrays.tetrahedra.size(); ++t) {
    const auto& tv = arrays.tetrahedra[t];
    const auto domain = std::find_if(validity.domains.begin(), validity.domains.end(),
                                     [&](const kyt::tools::VolumeMeshDomain& d) { return d.number == tets.refs[t]; });
    if (domain != validity.domains.end() && !domain->material) continue;
    six += kyt::tools::volume_report_detail::Volume6(arrays.points[tv[0]], arrays.points[tv[1]], arrays.points[tv[2]],
                                                     arrays.points[tv[3]]);
  }
  const double volume = static_cast<double>(six / 6);
  const double enclosed = std::fabs(s.volume);
  std::printf("volume=%.17g enclosed=%.17g relative_difference=%.3g\n", volume, enclosed,
              enclosed > 0 ? std::fabs(volume - enclosed) / enclosed : HUGE_VAL);
  for (const kyt::tools::VolumeMeshDomain& d : validity.domains) {
    std::printf("domain=%d tetrahedra=%d volume=%.17g enclosed=%.17g %s\n", d.number, d.tetrahedra, d.volume, d.enclosed,
                d.material ? "material" : "void");
  }
  // The quality of the file's tetrahedra, as kyt_run prints it, so that a mesh of any
  // mesher can be compared with ours.
  const kyt::tools::VolumeMeshQuality q = kyt::tools::MeasureVolumeMeshQuality(arrays);
  std::printf("q min/avg/max = %.6f / %.6f / %.6f (%d tetrahedra)\n", q.min, q.mean, q.max, q.count);
  std::printf("min_dihedral_deg=%.6g max_dihedral_deg=%.6g\n", q.minDihedral, q.maxDihedral);
  if (failures == 0) std::printf("mesh check passed\n");
  return failures;
}

// A mixed mesh (tetrahedra, pyramids, prisms, hexahedra) against its input surface of
// triangles and quadrangles: every element has a positive volume (the sum over its faces,
// a quadrangle split into four triangles around its mean, of the tetrahedra they make with
// the element's centroid), every face is shared by at most two elements with the same
// vertex set, no quadrangle meets triangles (neither of its diagonals' triangles is an
// element face) nor lies on the boundary unless it is an input quadrangle, the faces of
// one element only are exactly the input faces, and the elements' volumes add up to the
// volume the input encloses within 1e-9 relative.
int CheckMixed(const Surface& s, const GammaMesh& mesh) {
  int failures = 0;
  const auto fail = [&failures](const std::string& what) {
    std::printf("FAIL %s\n", what.c_str());
    ++failures;
  };
  // Local faces, 1-based, each seen with its element on the side of its right-hand normal.
  struct Shape {
    GammaKind kind;
    int corners;
    std::vector<std::vector<int>> faces;
  };
  const Shape shapes[] = {
      {GammaKind::kTetrahedra, 4, {{2, 4, 3}, {1, 3, 4}, {1, 4, 2}, {1, 2, 3}}},
      {GammaKind::kPyramids, 5, {{1, 2, 3, 4}, {5, 2, 1}, {5, 3, 2}, {5, 4, 3}, {5, 1, 4}}},
      {GammaKind::kPrisms, 6, {{1, 2, 3}, {6, 5, 4}, {1, 4, 5, 2}, {2, 5, 6, 3}, {3, 6, 4, 1}}},
      {GammaKind::kHexahedra, 8,
       {{1, 2, 3, 4}, {2, 6, 7, 3}, {3, 7, 8, 4}, {1, 4, 8, 5}, {5, 6, 2, 1}, {6, 5, 8, 7}}},
  };
  std::printf("vertices=%d tetrahedra=%d pyramids=%d prisms=%d hexahedra=%d\n", mesh.VertexCount(),
              mesh.Of(GammaKind::kTetrahedra).Count(), mesh.Of(GammaKind::kPyramids).Count(),
              mesh.Of(GammaKind::kPrisms).Count(), mesh.Of(GammaKind::kHexahedra).Count());
  if (mesh.dimension != 3) {
    fail("the volume mesh is not three-dimensional");
    return failures;
  }
  const std::vector<int> match = MatchInputVertices(s, mesh, fail);
  if (failures != 0) return failures;
  const auto point = [&mesh](int v) {
    const double* c = &mesh.coordinates[3 * static_cast<std::size_t>(v - 1)];
    return std::array<double, 3>{c[0], c[1], c[2]};
  };
  std::map<std::vector<int>, int> faces;  // sorted vertex ids -> elements holding the face
  long double total = 0;
  long nonPositive = 0;
  for (const Shape& shape : shapes) {
    const tarnvelt_gamma::GammaElements& elements = mesh.Of(shape.kind);
    for (int e = 0; e < elements.Count(); ++e) {
      const int* ev = &elements.vertices[static_cast<std::size_t>(e) * shape.corners];
      std::array<double, 3> g{0, 0, 0};
      for (int i = 0; i < shape.corners; ++i) {
        const std::array<double, 3> p = point(ev[i]);
        for (int j = 0; j < 3; ++j) g[j] += p[j] / shape.corners;
      }
      long double six = 0;
      for (const std::vector<int>& f : shape.faces) {
        std::vector<int> ids;
        for (const int local : f) ids.push_back(ev[local - 1]);
        if (ids.size() == 3) {
          six += kyt::tools::volume_report_detail::Volume6(point(ids[0]), point(ids[1]), point(ids[2]), g);
        } else {
          // Around the quadrangle's mean, so that both elements on a face that is not
          // planar split it alike.
          std::array<double, 3> m{0, 0, 0};
          for (const int v : ids) {
            for (int j = 0; j < 3; ++j) m[j] += point(v)[j] / 4;
          }
          for (std::size_t i = 0; i < 4; ++i) {
            six += kyt::tools::volume_report_detail::Volume6(point(ids[i]), point(ids[(i + 1) % 4]), m, g);
          }
        }
        std::sort(ids.begin(), ids.end());
        ++faces[ids];
      }
      if (!(six > 0)) ++nonPositive;
      total += six / 6;
    }
  }
  if (nonPositive != 0) fail(std::to_string(nonPositive) + " elements without a positive volume");
  std::set<std::vector<int>> input;
  for (const std::vector<int>& f : s.off.faces) {
    std::vector<int> ids;
    for (const int v : f) ids.push_back(match[v]);
    std::sort(ids.begin(), ids.end());
    input.insert(ids);
  }
  std::set<std::vector<int>> boundary;
  long overShared = 0, quadOnTriangles = 0, boundaryQuads = 0;
  for (const auto& [ids, count] : faces) {
    if (count > 2) ++overShared;
    if (count == 1) boundary.insert(ids);
    if (ids.size() != 4) continue;
    if (count == 1 && input.count(ids) == 0) ++boundaryQuads;
    // The two triangles of each diagonal of the quadrangle (its vertex set, any diagonal).
    for (int skip = 0; skip < 4; ++skip) {
      std::vector<int> t;
      for (int i = 0; i < 4; ++i) {
        if (i != skip) t.push_back(ids[i]);
      }
      if (faces.count(t) != 0) ++quadOnTriangles;
    }
  }
  if (overShared != 0) fail(std::to_string(overShared) + " faces held by more than two elements");
  if (quadOnTriangles != 0) fail(std::to_string(quadOnTriangles) + " triangles of a quadrangle held as element faces");
  if (boundaryQuads != 0) fail(std::to_string(boundaryQuads) + " quadrangles on the boundary that are no input face");
  if (boundary != input) {
    fail("the boundary holds " + std::to_string(boundary.size()) + " faces, not the " + std::to_string(input.size()) +
         " input ones");
  }
  const double volume = static_cast<double>(total);
  const double enclosed = std::fabs(s.volume);
  const double difference = enclosed > 0 ? std::fabs(volume - enclosed) / enclosed : HUGE_VAL;
  std::printf("volume=%.17g enclosed=%.17g relative_difference=%.3g\n", volume, enclosed, difference);
  if (!(difference <= 1e-9)) fail("the elements do not fill the volume the input encloses");
  if (failures == 0) std::printf("mixed mesh check passed\n");
  return failures;
}


// The file's tetrahedra with the file's own triangles as their boundary, each turned by
// the one tetrahedron that holds it.
kyt::tools::VolumeMeshArrays OwnBoundaryArrays(const GammaMesh& mesh) {
  kyt::tools::VolumeMeshArrays arrays = TetrahedraOf(mesh);
  const tarnvelt_gamma::GammaElements& triangles = mesh.Of(GammaKind::kTriangles);
  for (int t = 0; t < triangles.Count(); ++t) {
    const int* v = &triangles.vertices[3 * static_cast<std::size_t>(t)];
    arrays.boundary.push_back({v[0] - 1, v[1] - 1, v[2] - 1});
  }
  arrays.orientedBoundary = false;
  return arrays;
}

// A mesh whose surface may differ from its input's: the validity checks against its own
// triangles (see the head comment).
int CheckOwnBoundary(const GammaMesh& mesh) {
  int failures = 0;
  const auto fail = [&failures](const std::string& what) {
    std::printf("FAIL %s\n", what.c_str());
    ++failures;
  };
  if (!ReadableVolume(mesh, fail)) return failures;
  const kyt::tools::VolumeMeshArrays arrays = OwnBoundaryArrays(mesh);
  failures += ReportValidity(arrays);
  std::printf("volume=%.17g\n", TetrahedraVolume(arrays));
  if (failures == 0) std::printf("mesh check passed\n");
  return failures;
}

// A mesh of a primitive body, its boundary the file's triangles (see the head comment).
int CheckBody(const kyt::tools::PrimitiveBody& body, const GammaMesh& mesh) {
  int failures = 0;
  const auto fail = [&failures](const std::string& what) {
    std::printf("FAIL %s\n", what.c_str());
    ++failures;
  };
  if (!ReadableVolume(mesh, fail)) return failures;
  const kyt::tools::VolumeMeshArrays arrays = OwnBoundaryArrays(mesh);
  failures += ReportValidity(arrays);

  // Watertight, of genus 0, on the body's surface.
  std::unordered_map<std::uint64_t, int> sides;
  std::vector<bool> onBoundary(arrays.points.size(), false);
  for (const auto& b : arrays.boundary) {
    for (int i = 0; i < 3; ++i) {
      const auto a = static_cast<std::uint32_t>(std::min(b[i], b[(i + 1) % 3]));
      const auto c = static_cast<std::uint32_t>(std::max(b[i], b[(i + 1) % 3]));
      ++sides[(static_cast<std::uint64_t>(a) << 32) | c];
      onBoundary[static_cast<std::size_t>(b[i])] = true;
    }
  }
  long open = 0;
  for (const auto& [side, n] : sides) open += n != 2;
  if (open != 0) fail(std::to_string(open) + " boundary sides not in exactly two triangles");
  long vertices = 0;
  double farthest = 0.0;
  for (std::size_t v = 0; v < arrays.points.size(); ++v) {
    if (!onBoundary[v]) continue;
    ++vertices;
    farthest = std::max(farthest, body.SurfaceDistance(arrays.points[v]));
  }
  const long euler = vertices - static_cast<long>(sides.size()) + static_cast<long>(arrays.boundary.size());
  if (euler != 2) fail("the boundary has V - E + F = " + std::to_string(euler) + ", not 2");
  if (!(farthest <= 1e-9)) {
    char line[120];
    std::snprintf(line, sizeof line, "a boundary vertex lies %.3g from the %s's surface", farthest, body.Name());
    fail(line);
  }

  const double volume = TetrahedraVolume(arrays);
  const double loss = (body.Volume() - volume) / body.Volume();
  std::printf("surface_distance=%.3g euler=%ld volume=%.17g body_volume=%.17g relative_loss=%.3g\n", farthest, euler,
              volume, body.Volume(), loss);
  if (!(std::fabs(loss) <= 0.05)) fail("the tetrahedra fill more than 5 % beside the body's volume");
  if (failures == 0) std::printf("mesh check passed\n");
  return failures;
}

// The sizes of the vertices of one kind of element; 0 when every one is a positive number.
int CheckSizes(const GammaMesh& mesh, const std::vector<std::vector<double>>& sizes, GammaKind kind) {
  if (static_cast<int>(sizes.size()) != mesh.VertexCount()) {
    std::fprintf(stderr, "kyt_mesh_check: %zu sizes for %d vertices\n", sizes.size(), mesh.VertexCount());
    return 1;
  }
  if (!sizes.empty() && sizes.front().size() != 1) {
    std::fprintf(stderr, "kyt_mesh_check: the sizes are tensors, not scalars\n");
    return 1;
  }
  std::vector<bool> used(sizes.size(), false);
  for (const int v : mesh.elements[static_cast<int>(kind)].vertices) used[static_cast<std::size_t>(v - 1)] = true;
  long count = 0, bad = 0;
  double lo = HUGE_VAL, hi = 0.0;
  for (std::size_t v = 0; v < used.size(); ++v) {
    if (!used[v]) continue;
    ++count;
    const double h = sizes[v][0];
    if (!(h > 0.0) || !std::isfinite(h)) {
      ++bad;
      continue;
    }
    lo = std::min(lo, h);
    hi = std::max(hi, h);
  }
  if (count == bad) lo = hi = 0.0;
  std::printf("sizes vertices=%ld nonpositive=%ld min=%.17g max=%.17g ratio=%.17g\n", count, bad, lo, hi,
              lo > 0.0 ? hi / lo : 0.0);
  return count > 0 && bad == 0 ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string first = argc >= 2 ? argv[1] : "";
  if (argc == 3 && std::string(argv[2]) == "--own-boundary") {
    try {
      return CheckOwnBoundary(tarnvelt_gamma::ReadGammaFile(first)) == 0 ? 0 : 1;
    } catch (const std::exception& e) {
      std::fprintf(stderr, "kyt_mesh_check: %s\n", e.what());
      return 2;
    }
  }
  if (argc == 4 && std::string(argv[3]) == "--mixed") {
    try {
      return CheckMixed(ReadSurface(first, true), tarnvelt_gamma::ReadGammaFile(argv[2])) == 0 ? 0 : 1;
    } catch (const std::exception& e) {
      std::fprintf(stderr, "kyt_mesh_check: %s\n", e.what());
      return 2;
    }
  }
  if (argc >= 3 && std::string(argv[2]) == "--sizes") {
    const std::string of = argc == 5 ? argv[4] : "";
    if (of != "triangles" && of != "tetrahedra") {
      std::fprintf(stderr, "usage: kyt_mesh_check MESH.meshb --sizes SIZES.sol triangles|tetrahedra\n");
      return 1;
    }
    try {
      const GammaMesh mesh = tarnvelt_gamma::ReadGammaFile(first);
      const std::vector<std::vector<double>> sizes = kyt::tools::ReadSolutionFile(argv[3]);
      return CheckSizes(mesh, sizes, of == "triangles" ? GammaKind::kTriangles : GammaKind::kTetrahedra);
    } catch (const std::exception& e) {
      std::fprintf(stderr, "kyt_mesh_check: %s\n", e.what());
      return 2;
    }
  }
  if (argc >= 3 && std::string(argv[2]).rfind("--", 0) == 0) {
    kyt::tools::PrimitiveBody body;
    std::string error;
    int i = 2;
    if (!kyt::tools::ReadPrimitiveBody(argc, argv, i, body, error) || i + 1 != argc) {
      std::fprintf(stderr, "kyt_mesh_check: %s\n", error.empty() ? "one body only" : error.c_str());
      return 1;
    }
    try {
      return CheckBody(body, tarnvelt_gamma::ReadGammaFile(first)) == 0 ? 0 : 1;
    } catch (const std::exception& e) {
      std::fprintf(stderr, "kyt_mesh_check: %s\n", e.what());
      return 2;
    }
  }
  if (argc < 2 || argc > 3) {
    std::fprintf(stderr, "usage: kyt_mesh_check SURFACE.off [VOLUME.meshb]\n"
                         "       kyt_mesh_check MESH.mesh|MESH.meshb\n"
                         "       kyt_mesh_check MESH.meshb --sizes SIZES.sol triangles|tetrahedra\n"
                         "       kyt_mesh_check VOLUME.meshb --box L | --cylinder R H | --sphere R\n"
                         "       kyt_mesh_check VOLUME.meshb --own-boundary\n"
                         "       kyt_mesh_check SURFACE.off VOLUME.meshb --mixed\n");
    return 1;
  }
  if (argc == 2 && first.size() > 4 && first.substr(first.size() - 4) != ".off") {
    try {
      const GammaMesh mesh = tarnvelt_gamma::ReadGammaFile(first);
      std::printf("vertices=%d", mesh.VertexCount());
      for (int kind = 0; kind < tarnvelt_gamma::kGammaKindCount; ++kind) {
        std::printf(" %s=%d", tarnvelt_gamma::kGammaKinds[kind].keyword, mesh.elements[kind].Count());
      }
      std::printf("\n");
      return 0;
    } catch (const std::exception& e) {
      std::fprintf(stderr, "kyt_mesh_check: %s\n", e.what());
      return 2;
    }
  }
  Surface surface;
  try {
    surface = ReadSurface(argv[1]);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "kyt_mesh_check: %s\n", e.what());
    return 2;
  }
  if (argc == 2) {
    std::printf("vertices=%zu triangles=%zu diagonal=%.17g volume=%.17g\n", surface.off.coordinates.size() / 3,
                surface.off.faces.size(), surface.diagonal, surface.volume);
    return 0;
  }
  GammaMesh mesh;
  try {
    mesh = tarnvelt_gamma::ReadGammaFile(argv[2]);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "kyt_mesh_check: %s\n", e.what());
    return 2;
  }
  return Check(surface, mesh) == 0 ? 0 : 1;
}
