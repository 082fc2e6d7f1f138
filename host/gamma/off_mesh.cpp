/*
 * Parses an OFF file strictly, line by line, and turns its triangles into host vertices and
 * elements. OffLines hands out the words of each line that holds data and raises errors with the
 * line number; WholeDouble and WholeInteger convert the words. ReadOffPolygons reads header,
 * counts, vertices and faces in that order, and AddOffTriangles works from the finished
 * OffPolygons. The words are views into the current line, so they must be used before the next one
 * is read.
 */
#include "host/gamma/off_mesh.h"

#include <algorithm>
#include <charconv>
#include <climits>
#include <cmath>
#include <cstdint>
#include <fstream>
#include <memory>
#include <string_view>
#include <system_error>
#include <vector>

namespace {

// The blank-separated words of one line.
std::vector<std::string_view> Words(std::string_view line) {
  std::vector<std::string_view> words;
  std::size_t at = 0;
  while (true) {
    at = line.find_first_not_of(" \t\r", at);
    if (at == std::string_view::npos) return words;
    // The last word may have no blank after it: find_first_of then gives npos, and min makes that
    // the end of the line.
    const std::size_t end = std::min(line.find_first_of(" \t\r", at), line.size());
    words.push_back(line.substr(at, end - at));
    at = end;
  }
}

// A whole word as a finite number (an optional '+' first); false for anything else.
bool WholeDouble(std::string_view word, double& value) {
  // from_chars takes no leading '+', so one is dropped. "+-1" keeps its plus and is refused, as is
  // a lone "+".
  if (word.size() > 1 && word[0] == '+' && word[1] != '-') word.remove_prefix(1);
  const char* end = word.data() + word.size();
  const std::from_chars_result r = std::from_chars(word.data(), end, value);
  // Stopping short of the end refuses "1.5x"; isfinite refuses "inf" and "nan", which from_chars
  // accepts.
  return r.ec == std::errc() && r.ptr == end && std::isfinite(value);
}

// A whole word as a decimal integer (an optional '+' first) within [low, high].
bool WholeInteger(std::string_view word, long long low, long long high, long long& value) {
  if (word.size() > 1 && word[0] == '+' && word[1] != '-') word.remove_prefix(1);
  const char* end = word.data() + word.size();
  const std::from_chars_result r = std::from_chars(word.data(), end, value);
  // "3.0" is refused, since parsing stops at the point.
  return r.ec == std::errc() && r.ptr == end && value >= low && value <= high;
}

std::string Quoted(std::string_view word) { return "\"" + std::string(word) + "\""; }

class OffLines {
 public:
  explicit OffLines(const std::string& path) : path_(path), in_(path) {
    if (!in_) Fail("cannot open file");
  }
  // The words of the next line that holds something besides blanks and a comment; none at
  // the end of the file.
  bool Next(std::vector<std::string_view>& words) {
    while (std::getline(in_, line_)) {
      // Blank and comment lines count too, so that an error names the line as an editor numbers
      // it.
      ++number_;
      const std::size_t hash = line_.find('#');
      if (hash != std::string::npos) line_.erase(hash);
      words = Words(line_);
      if (!words.empty()) return true;
    }
    return false;
  }
  std::vector<std::string_view> Next(const char* what) {
    std::vector<std::string_view> words;
    if (!Next(words)) Fail(std::string("file ends before ") + what);
    return words;
  }
  [[noreturn]] void Fail(const std::string& why) const {
    // Before the first line is read, as when the file cannot be opened, number_ is 0 and the text
    // has the path without a line number.
    throw OffMeshError(path_ + (number_ > 0 ? ":" + std::to_string(number_) : std::string()) + ": " + why);
  }

 private:
  std::string path_;
  std::ifstream in_;
  std::string line_;  // the words point into it until the next line is read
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
  std::vector<std::string_view> header = lines.Next("the header");
  // Decided now, since reading the counts from the next line overwrites the text that the header's
  // views point into.
  const bool normals = header[0] == "NOFF";
  if (header[0] != "OFF" && !normals) lines.Fail("the header is not \"OFF\" or \"NOFF\"");
  // The counts may follow the keyword on its line.
  std::vector<std::string_view> counts(header.begin() + 1, header.end());
  if (counts.empty()) counts = lines.Next("the counts");

  // Vertices, faces and edges (the edge count, when given, is not used).
  long long vertexCount = -1, faceCount = -1, edgeCount = 0;
  if ((counts.size() != 2 && counts.size() != 3) || !WholeInteger(counts[0], 0, LLONG_MAX, vertexCount) ||
      !WholeInteger(counts[1], 0, LLONG_MAX, faceCount) ||
      (counts.size() == 3 && !WholeInteger(counts[2], 0, LLONG_MAX, edgeCount))) {
    lines.Fail("bad counts line: not two or three non-negative integers");
  }
  // Ids are kept as int and shifted up by one for the mesh. At the limit the last id is
  // 2147483646, so the shifted one still fits.
  if (vertexCount > INT_MAX || faceCount > INT_MAX) lines.Fail("counts above 2147483647");

  OffPolygons off;
  // The count is only a claim, so space for at most 1048576 vertices, 3145728 doubles, is set
  // aside before any line backs it up.
  off.coordinates.reserve(3 * static_cast<std::size_t>(std::min<long long>(vertexCount, kReserveCap)));
  // A NOFF vertex line holds its normal after the point; the normal is not kept.
  const std::size_t vertexWords = normals ? 6 : 3;
  for (long long v = 0; v < vertexCount; ++v) {
    const std::vector<std::string_view> words = lines.Next("the vertices");
    if (words.size() != vertexWords) {
      lines.Fail("bad vertex line: " + std::to_string(words.size()) + " values, not " + std::to_string(vertexWords));
    }
    double p[6];
    for (std::size_t i = 0; i < vertexWords; ++i) {
      // The normal in a NOFF line must be finite too, though only the first three values are kept.
      if (!WholeDouble(words[i], p[i])) lines.Fail("bad vertex line: " + Quoted(words[i]) + " is not a finite number");
    }
    off.coordinates.insert(off.coordinates.end(), {p[0], p[1], p[2]});
  }
  off.faces.reserve(static_cast<std::size_t>(std::min<long long>(faceCount, kReserveCap)));
  for (long long f = 0; f < faceCount; ++f) {
    const std::vector<std::string_view> words = lines.Next("the faces");
    long long n = 0;
    if (!WholeInteger(words[0], 3, INT_MAX, n)) {
      lines.Fail("bad face line: " + Quoted(words[0]) + " is not a count of 3 or more");
    }
    // After the indices, a face may carry a colour: a colour-map index, or three or four
    // components.
    const auto count = static_cast<std::size_t>(n);
    const std::size_t values = words.size() - 1;
    // For "3 0 1 2 255 0 0" values is 6 and count 3, which leaves 3 colour values. With too few
    // values the unsigned subtraction would wrap, so colour is set to 0 and the next test refuses
    // the line.
    const std::size_t colour = values >= count ? values - count : 0;
    if (values < count || colour == 2 || colour > 4) {
      lines.Fail("bad face line: " + std::to_string(values) + " values after the count " + std::to_string(n));
    }
    std::vector<int> face;
    face.reserve(static_cast<std::size_t>(n));  // backed by the words of the line
    for (long long i = 1; i <= n; ++i) {
      long long id = -1;
      // The full range is allowed here so that an integer such as -1 gets the message about the
      // vertex count, not the one about not being an integer.
      if (!WholeInteger(words[static_cast<std::size_t>(i)], LLONG_MIN, LLONG_MAX, id)) {
        lines.Fail("bad face line: " + Quoted(words[static_cast<std::size_t>(i)]) + " is not an integer");
      }
      if (id < 0 || id >= vertexCount) lines.Fail("face index " + std::to_string(id) + " outside the vertex count");
      face.push_back(static_cast<int>(id));
    }
    for (std::size_t i = static_cast<std::size_t>(n) + 1; i < words.size(); ++i) {
      double component = 0;
      if (!WholeDouble(words[i], component)) {
        lines.Fail("bad face line: " + Quoted(words[i]) + " is not a colour value");
      }
    }
    off.faces.push_back(std::move(face));
  }
  std::vector<std::string_view> rest;
  if (lines.Next(rest)) lines.Fail("a line after the " + std::to_string(faceCount) + " faces the counts declare");
  return off;
}

void AddOffTriangles(const OffPolygons& off, QORMshMesh& mesh, const std::vector<QORMshTag>& tags) {
  const std::size_t faceCount = off.faces.size();
  if (tags.size() > 1 && tags.size() != faceCount) {
    throw OffMeshError("OFF mesh: " + std::to_string(tags.size()) + " tags for " + std::to_string(faceCount) +
                       " faces");
  }
  // All faces are checked before the first vertex is added, so a refused surface leaves the mesh
  // as it was.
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
    // Face 0 1 2 becomes 1 2 3, in step with vertex v being added as v + 1.
    mesh.AddElement(QORMshElementIndex(static_cast<std::int32_t>(f + 1)), kTriangle, tag,
                    {face[0] + 1, face[1] + 1, face[2] + 1});
  }
}

QORMshMesh* ReadOffMesh(const std::string& path) {
  const OffPolygons off = ReadOffPolygons(path);
  // Holds the mesh so that it is released if AddOffTriangles throws, as on a quadrangle; release()
  // then hands it to the caller.
  std::unique_ptr<QORMshMesh, Releaser> mesh(new QORMshMesh);
  AddOffTriangles(off, *mesh);
  return mesh.release();
}
