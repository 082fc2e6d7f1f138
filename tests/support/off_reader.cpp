#include "support/off_reader.hpp"

namespace kyt::test {

OffMesh ReadOffFile(const std::string& path) {
  return OffMesh{ReadOffPolygons(path)};
}

void FillHostMesh(const OffMesh& off, QORMshMesh& mesh, const std::vector<QORMshTag>& tags) {
  AddOffTriangles(off, mesh, tags);
}

std::unique_ptr<QORMshMesh> ReadOffHostMesh(const std::string& path, const std::vector<QORMshTag>& tags) {
  auto mesh = std::make_unique<QORMshMesh>();
  FillHostMesh(ReadOffFile(path), *mesh, tags);
  return mesh;
}

}  // namespace kyt::test
