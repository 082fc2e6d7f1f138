#include "host/gamma/off_mesh.h"

#include <algorithm>
#include <climits>
#include <cstdint>
#include <fstream>
#include <memory>
#include <sstream>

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
    throw OffMeshError(path_ + (number_ > 0 ? ":" + std::to_string(number_) : std::string()) + ": " + why);
  }

 private:
  std::string path_;
  std::ifstream in_;
  int number_ = 0;
};

// Reserves at most this many entries ahead of reading them.
constexpr long kReserveCap = 1L << 20;

struct Releaser {
  void operator()(const QORMshBase* object) const {
    if (object != nullptr) object->Release();
  }
};

}  // namespace

OffPolygons ReadOffPolygons(const std::string& path) {
  OffLines lines(path);
  std::istringstream header = lines.Next("the header");
  std::string keyword;
  header >> keyword;
  if (keyword != "OFF" && keyword != "NOFF") lines.Fail("the header is not \"OFF\" or \"NOFF\"");

  std::istringstream counts = lines.Next("the counts");
  long vertexCount = -1, faceCount = -1;
  if (!(counts >> vertexCount >> faceCount) || vertexCount < 0 || faceCount < 0) lines.Fail("bad counts line");
  if (vertexCount > INT_MAX || faceCount > INT_MAX) lines.Fail("counts above 2147483647");

  OffPolygons off;
  off.coordinates.reserve(3 * static_cast<std::size_t>(std::min(vertexCount, kReserveCap)));
  for (long v = 0; v < vertexCount; ++v) {
    std::istringstream line = lines.Next("the vertices");
    double x, y, z;  // a NOFF normal after the point is not read
    if (!(line >> x >> y >> z)) lines.Fail("bad vertex line");
    off.coordinates.insert(off.coordinates.end(), {x, y, z});
  }
  off.faces.reserve(static_cast<std::size_t>(std::min(faceCount, kReserveCap)));
  for (long f = 0; f < faceCount; ++f) {
    std::istringstream line = lines.Next("the faces");
    int n = 0;
    if (!(line >> n) || n < 3) lines.Fail("bad face line");
    std::vector<int> face;
    for (int i = 0; i < n; ++i) {  // no reservation: n is the file's word
      int id = -1;
      if (!(line >> id)) lines.Fail("bad face line");
      if (id < 0 || id >= vertexCount) lines.Fail("face index outside the vertex count");
      face.push_back(id);
    }
    off.faces.push_back(std::move(face));
  }
  return off;
}

void AddOffTriangles(const OffPolygons& off, QORMshMesh& mesh, const std::vector<QORMshTag>& tags) {
  const std::size_t faceCount = off.faces.size();
  if (tags.size() > 1 && tags.size() != faceCount) {
    throw OffMeshError("OFF mesh: " + std::to_string(tags.size()) + " tags for " + std::to_string(faceCount) +
                       " faces");
  }
  for (std::size_t f = 0; f < faceCount; ++f) {
    if (off.faces[f].size() != 3) {
      throw OffFaceError("OFF mesh: face " + std::to_string(f) + " has " + std::to_string(off.faces[f].size()) +
                         " vertices, not 3");
    }
  }
  constexpr std::int32_t kTriangle = 3;
  const std::size_t vertexCount = off.coordinates.size() / 3;
  for (std::size_t v = 0; v < vertexCount; ++v) {
    const double* p = &off.coordinates[3 * v];
    mesh.AddVertex(QORMshVertexIndex(static_cast<std::int32_t>(v + 1)), p[0], p[1], p[2]);
  }
  for (std::size_t f = 0; f < faceCount; ++f) {
    const std::vector<int>& face = off.faces[f];
    const QORMshTag tag = tags.empty() ? 0 : tags.size() == 1 ? tags[0] : tags[f];
    mesh.AddElement(QORMshElementIndex(static_cast<std::int32_t>(f + 1)), kTriangle, tag,
                    {face[0] + 1, face[1] + 1, face[2] + 1});
  }
}

QORMshMesh* ReadOffMesh(const std::string& path) {
  const OffPolygons off = ReadOffPolygons(path);
  std::unique_ptr<QORMshMesh, Releaser> mesh(new QORMshMesh);
  AddOffTriangles(off, *mesh);
  return mesh.release();
}
