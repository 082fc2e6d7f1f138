/*
 * Turns polygons read from an OFF file into host elements, either through AddOffTriangles alone
 * or, when quadrangles are kept, with the triangles first and the quadrangles numbered after them.
 */
#include "support/off_reader.hpp"

namespace kyt::test {

OffMesh ReadOffFile(const std::string& path) {
  return OffMesh{ReadOffPolygons(path)};
}

void FillHostMesh(const OffMesh& off, QORMshMesh& mesh, const std::vector<QORMshTag>& tags, bool keepQuadrangles) {
  if (!keepQuadrangles) {
    AddOffTriangles(off, mesh, tags);
    return;
  }
  // Triangles and quadrangles as host elements of types 3 and 5; the rest as above.
  OffMesh triangles;
  triangles.coordinates = off.coordinates;
  std::vector<QORMshTag> triangleTags;
  std::vector<std::size_t> quads;
  for (std::size_t f = 0; f < off.faces.size(); ++f) {
    const QORMshTag tag = tags.empty() ? 0 : tags.size() == 1 ? tags[0] : tags.at(f);
    // Larger polygons go with the triangles, so that AddOffTriangles refuses them.
    if (off.faces[f].size() == 4) {
      quads.push_back(f);
    } else {
      triangles.faces.push_back(off.faces[f]);
      triangleTags.push_back(tag);
    }
  }
  // With a tag per face, the triangles need their own filtered list; a single tag or none passes
  // through unchanged.
  AddOffTriangles(triangles, mesh, tags.size() > 1 ? triangleTags : tags);
  constexpr std::int32_t kQuadrangle = 5;
  // Numbering continues after the triangles: with 10 of them, the first quadrangle is element 11.
  std::int32_t index = static_cast<std::int32_t>(triangles.faces.size());
  for (std::size_t f : quads) {
    const std::vector<int>& q = off.faces[f];
    const QORMshTag tag = tags.empty() ? 0 : tags.size() == 1 ? tags[0] : tags[f];
    mesh.AddElement(QORMshElementIndex(++index), kQuadrangle, tag, {q[0] + 1, q[1] + 1, q[2] + 1, q[3] + 1});
  }
}

std::unique_ptr<QORMshMesh> ReadOffHostMesh(const std::string& path, const std::vector<QORMshTag>& tags) {
  auto mesh = std::make_unique<QORMshMesh>();
  FillHostMesh(ReadOffFile(path), *mesh, tags);
  return mesh;
}

}  // namespace kyt::test
