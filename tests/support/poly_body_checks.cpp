/*
 * Checks a polyhedral body from the bottom up: each face's mesh with the edge lines on it, then
 * each volume as a shell of its faces. Within a face, sides are compared by vertex index; across
 * faces, by rounded position, because the meshes share no numbering. Findings go into one
 * PolyBodyReport and the checks carry on after a problem. EnclosedVolume stands apart and measures
 * a shell by the same orientations.
 */
#include "support/poly_body_checks.hpp"

#include <array>
#include <cmath>
#include <map>
#include <sstream>
#include <utility>

namespace kyt::test {
namespace {

using Key = std::array<long long, 3>;
using Side = std::pair<Key, Key>;

// Positions compared at 1e-9: the faces of a volume each have their own mesh.
Key KeyOf(const double xyz[3]) {
  Key key;
  // For example, 0.25 becomes 250000000, so keys compare as exact integers and can order a map.
  for (int a = 0; a < 3; ++a) key[static_cast<std::size_t>(a)] = std::llround(xyz[a] * 1e9);
  return key;
}

Key VertexKey(const QORPolyMesh& mesh, int v) {
  double xyz[3] = {};
  mesh.GetPosition(v, xyz);
  return KeyOf(xyz);
}

std::string Name(const char* kind, unsigned tag) {
  std::ostringstream out;
  out << kind << " " << tag;
  return out.str();
}

// Directed mesh sides (by vertex index) with their counts.
std::map<std::pair<int, int>, int> DirectedSides(const QORPolyMesh& mesh) {
  // Triangle (1, 2, 3) adds the sides 1-2, 2-3 and 3-1. A well-ordered neighbour across 1-2 adds
  // 2-1, which is a separate entry.
  std::map<std::pair<int, int>, int> sides;
  for (int t = 1; t <= mesh.GetNbTriangles(); ++t) {
    int v[3];
    mesh.GetTriangle(t, v);
    for (int i = 0; i < 3; ++i) ++sides[{v[i], v[(i + 1) % 3]}];
  }
  return sides;
}

int Count(const std::map<std::pair<int, int>, int>& sides, int a, int b) {
  // A side that no triangle has counts as 0.
  const auto it = sides.find({a, b});
  return it == sides.end() ? 0 : it->second;
}

void CheckFace(const QORPolyFace& face, PolyBodyReport& report) {
  const std::string name = Name("face", face.GetCellTag());
  const QORPolyMesh* mesh = face.GetMesh();
  if (mesh == nullptr) {
    report.problems.push_back(name + ": no mesh");
    return;
  }
  const auto sides = DirectedSides(*mesh);
  std::vector<bool> used(static_cast<std::size_t>(mesh->GetNbVertices()) + 1, false);
  for (const auto& [side, n] : sides) {
    // Marking the first vertex is enough, since each corner of a triangle starts one of its three
    // sides.
    used[static_cast<std::size_t>(side.first)] = true;
    // This catches neighbours turned against each other and also three or more triangles on a
    // side, as two of them must then run the same way.
    if (n > 1) report.problems.push_back(name + ": a side runs the same way in " + std::to_string(n) + " triangles");
  }
  const std::vector<double>& normals = mesh->GetNormals();
  // The size is tested first because the loop below reads three numbers for each vertex.
  if (normals.size() != 3 * static_cast<std::size_t>(mesh->GetNbVertices())) {
    report.problems.push_back(name + ": no vertex normals");
  } else {
    for (int v = 1; v <= mesh->GetNbVertices(); ++v) {
      const double* n = &normals[3 * static_cast<std::size_t>(v - 1)];
      // Mesh vertices in no triangle are exempt from the unit length test.
      if (used[static_cast<std::size_t>(v)] && std::abs(std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]) - 1) > 1e-9) {
        report.problems.push_back(name + ": vertex " + std::to_string(v) + " has a normal not of unit length");
      }
    }
  }
  for (const QORPolyOrbit* orbit = face.GetFirstOrbit(); orbit != nullptr; orbit = orbit->GetNext()) {
    for (const QORPolyOrbit::EdgeUse& use : orbit->GetUses()) {
      const std::string edge = name + " " + Name("edge", use.edge->GetCellTag());
      const int n = use.line->GetNbVertices();
      if (n < 2) {
        report.problems.push_back(edge + ": a line of fewer than 2 vertices");
        continue;
      }
      // A seam added as inner has triangles of this face on both sides, a border edge on one.
      const int wanted = use.qualifier == Poly::Inner ? 2 : 1;
      for (int i = 1; i < n; ++i) {
        const int a = use.line->GetVertex(i), b = use.line->GetVertex(i + 1);
        // Both directions are added, as the line may run with or against the triangles beside it.
        const int around = Count(sides, a, b) + Count(sides, b, a);
        if (around != wanted) {
          report.problems.push_back(edge + ": line side " + std::to_string(a) + "-" + std::to_string(b) + " lies on " +
                                    std::to_string(around) + " triangles, not " + std::to_string(wanted));
        }
      }
      const QORPolyVertex* start = use.edge->GetStartVertex();
      const QORPolyVertex* end = use.edge->GetEndVertex();
      if (!start->HasPoint() || !end->HasPoint()) {
        report.problems.push_back(edge + ": an end vertex without a point");
        continue;
      }
      double s[3], e[3];
      start->GetPoint().GetCoordinates(s);
      end->GetPoint().GetCoordinates(e);
      const Key first = VertexKey(*mesh, use.line->GetVertex(1)), last = VertexKey(*mesh, use.line->GetVertex(n));
      // Either direction will do. On a closed edge both ends share one position, so both tests
      // hold together.
      const bool along = first == KeyOf(s) && last == KeyOf(e);
      const bool against = first == KeyOf(e) && last == KeyOf(s);
      if (!along && !against) report.problems.push_back(edge + ": the line does not end at the edge's vertices");
    }
  }
}

void CheckVolume(const QORPolyVolume& volume, PolyBodyReport& report) {
  std::map<Side, int> sides;
  for (const QORPolyVolume::FaceUse& use : volume.GetFaces()) {
    if (use.qualifier == Poly::Inner) continue;
    const QORPolyMesh* mesh = use.face->GetMesh();
    // A face without a mesh adds no sides, so the borders of the faces around it come out as open.
    if (mesh == nullptr) continue;
    for (int t = 1; t <= mesh->GetNbTriangles(); ++t) {
      int v[3];
      mesh->GetTriangle(t, v);
      for (int i = 0; i < 3; ++i) {
        Key a = VertexKey(*mesh, v[i]), b = VertexKey(*mesh, v[(i + 1) % 3]);
        // A face used in reverse has its sides turned round, so that neighbouring faces of the
        // shell still run against each other.
        if (use.orientation < 0) std::swap(a, b);
        ++sides[{a, b}];
      }
    }
  }
  int open = 0;
  for (const auto& [side, n] : sides) {
    const auto back = sides.find({side.second, side.first});
    // The counts must agree, not just exist: a side used twice each way passes. A closed shell
    // that lacks one triangle gives 3 open sides.
    if (back == sides.end() || back->second != n) ++open;
  }
  if (open > 0) {
    report.problems.push_back(Name("volume", volume.GetCellTag()) + ": " + std::to_string(open) +
                              " sides not matched by one running the other way");
  }
}

}  // namespace

std::string PolyBodyReport::Text() const {
  std::string out;
  for (const std::string& p : problems) out += p + "\n";
  return out;
}

PolyBodyReport CheckPolyBody(const QORPolyBody& body) {
  PolyBodyReport report;
  for (int i = 1; i <= body.GetNbFaces(); ++i) CheckFace(*body.GetFace(i), report);
  for (int i = 1; i <= body.GetNbVolumes(); ++i) CheckVolume(*body.GetVolume(i), report);
  return report;
}

double EnclosedVolume(const QORPolyVolume& volume) {
  // Sums signed tetrahedra from the origin to each triangle. For a closed shell the parts outside
  // cancel, so the origin may lie anywhere. The triangle (1,0,0), (0,1,0), (0,0,1) has determinant
  // 1 and adds 1/6, or -1/6 when its face is reversed.
  double sum = 0;
  for (const QORPolyVolume::FaceUse& use : volume.GetFaces()) {
    const QORPolyMesh* mesh = use.face->GetMesh();
    if (mesh == nullptr || use.qualifier == Poly::Inner) continue;
    for (int t = 1; t <= mesh->GetNbTriangles(); ++t) {
      int v[3];
      mesh->GetTriangle(t, v);
      double p[3][3];
      for (int i = 0; i < 3; ++i) mesh->GetPosition(v[i], p[i]);
      const double det = p[0][0] * (p[1][1] * p[2][2] - p[1][2] * p[2][1]) -
                         p[0][1] * (p[1][0] * p[2][2] - p[1][2] * p[2][0]) +
                         p[0][2] * (p[1][0] * p[2][1] - p[1][1] * p[2][0]);
      sum += use.orientation * det / 6;
    }
  }
  return sum;
}

}  // namespace kyt::test
