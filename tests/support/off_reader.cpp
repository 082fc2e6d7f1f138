#include "support/off_reader.hpp"

#include <fstream>
#include <sstream>
#include <stdexcept>

namespace kyt::test {

namespace {

class OffLines {
 public:
  explicit OffLines(const std::string& path) : path_(path), in_(path) {
    if (!in_) Fail("cannot open file");
  }
  // The next line that holds something besides blanks and a comment.
  std::istringstream Next(const char* what) {
    std::string line;
    while (std::getline(in_, line)) {
      ++number_;
      const std::size_t hash = line.find('#');
      if (hash != std::string::npos) line.erase(hash);
      if (line.find_first_not_of(" \t\r") != std::string::npos) return std::istringstream(line);
    }
    Fail(std::string("file ends before ") + what);
  }
  [[noreturn]] void Fail(const std::string& why) const {
    throw std::runtime_error(path_ + (number_ > 0 ? ":" + std::to_string(number_) : std::string()) + ": " + why);
  }

 private:
  std::string path_;
  std::ifstream in_;
  int number_ = 0;
};

}  // namespace

OffMesh ReadOffFile(const std::string& path) {
  OffLines lines(path);
  std::istringstream header = lines.Next("the header");
  std::string keyword;
  header >> keyword;
  if (keyword != "OFF" && keyword != "NOFF") lines.Fail("the header is not \"OFF\" or \"NOFF\"");

  std::istringstream counts = lines.Next("the counts");
  long vertexCount = -1, faceCount = -1;
  if (!(counts >> vertexCount >> faceCount) || vertexCount < 0 || faceCount < 0) lines.Fail("bad counts line");

  OffMesh off;
  off.coordinates.reserve(3 * static_cast<std::size_t>(vertexCount));
  for (long v = 0; v < vertexCount; ++v) {
    std::istringstream line = lines.Next("the vertices");
    double x, y, z;  // a NOFF normal after the point is not read
    if (!(line >> x >> y >> z)) lines.Fail("bad vertex line");
    off.coordinates.insert(off.coordinates.end(), {x, y, z});
  }
  off.faces.reserve(static_cast<std::size_t>(faceCount));
  for (long f = 0; f < faceCount; ++f) {
    std::istringstream line = lines.Next("the faces");
    int n = 0;
    if (!(line >> n) || n < 3) lines.Fail("bad face line");
    std::vector<int> face(static_cast<std::size_t>(n));
    for (int& id : face) {
      if (!(line >> id)) lines.Fail("bad face line");
      if (id < 0 || id >= vertexCount) lines.Fail("face index outside the vertex count");
    }
    off.faces.push_back(std::move(face));
  }
  return off;
}

void FillHostMesh(const OffMesh& off, QORMshMesh& mesh, const std::vector<QORMshTag>& tags) {
  if (tags.size() > 1 && static_cast<int>(tags.size()) != off.FaceCount()) {
    throw std::runtime_error("OFF mesh: " + std::to_string(tags.size()) + " tags for " +
                             std::to_string(off.FaceCount()) + " faces");
  }
  constexpr std::int32_t kTriangle = 3;
  for (int v = 0; v < off.VertexCount(); ++v) {
    const double* p = &off.coordinates[3 * static_cast<std::size_t>(v)];
    mesh.AddVertex(QORMshVertexIndex(v + 1), p[0], p[1], p[2]);
  }
  for (int f = 0; f < off.FaceCount(); ++f) {
    const std::vector<int>& face = off.faces[static_cast<std::size_t>(f)];
    if (face.size() != 3) throw std::runtime_error("OFF mesh: face " + std::to_string(f) + " is not a triangle");
    const QORMshTag tag = tags.empty() ? 0 : tags.size() == 1 ? tags[0] : tags[static_cast<std::size_t>(f)];
    mesh.AddElement(QORMshElementIndex(f + 1), kTriangle, tag, {face[0] + 1, face[1] + 1, face[2] + 1});
  }
}

std::unique_ptr<QORMshMesh> ReadOffHostMesh(const std::string& path, const std::vector<QORMshTag>& tags) {
  auto mesh = std::make_unique<QORMshMesh>();
  FillHostMesh(ReadOffFile(path), *mesh, tags);
  return mesh;
}

}  // namespace kyt::test
