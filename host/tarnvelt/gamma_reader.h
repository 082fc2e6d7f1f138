#pragma once
// A reader of Gamma mesh files, ASCII (.mesh) and binary (.meshb, versions 1 to 4, either
// byte order), for tools and for tests that check what a writer produced. It keeps vertices and
// the seven linear element kinds with their references; it rejects, with GammaMeshError,
// anything it cannot read completely: unknown keywords, truncated data, counts beyond the
// file, keyword positions that do not match the data, element vertex ids outside
// 1..vertex count.
#include <array>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace tarnvelt_gamma {

class GammaMeshError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

enum class GammaKind { kEdges, kTriangles, kQuadrilaterals, kTetrahedra, kPyramids, kPrisms, kHexahedra };
inline constexpr int kGammaKindCount = 7;

struct GammaKindInfo {
  const char* keyword;  // ASCII keyword
  int code;             // binary keyword code
  int verticesPerElement;
};
inline constexpr std::array<GammaKindInfo, kGammaKindCount> kGammaKinds = {{
    {"Edges", 5, 2},
    {"Triangles", 6, 3},
    {"Quadrilaterals", 7, 4},
    {"Tetrahedra", 8, 4},
    {"Pyramids", 49, 5},
    {"Prisms", 9, 6},
    {"Hexahedra", 10, 8},
}};

struct GammaElements {
  std::vector<int> vertices;  // verticesPerElement ids per element, 1-based
  std::vector<int> refs;
  int Count() const { return static_cast<int>(refs.size()); }
};

struct GammaMesh {
  bool binary = false;
  int version = 0;
  int dimension = 0;
  bool bigEndian = false;            // binary files only
  std::vector<double> coordinates;   // `dimension` values per vertex
  std::vector<int> vertexRefs;
  std::array<GammaElements, kGammaKindCount> elements;  // absent kinds are empty

  int VertexCount() const { return static_cast<int>(vertexRefs.size()); }
  const GammaElements& Of(GammaKind kind) const { return elements[static_cast<int>(kind)]; }
};

// Reads the file; the form follows the extension (".meshb" binary, ".mesh" ASCII).
GammaMesh ReadGammaFile(const std::string& path);

// Parses file contents held in memory.
GammaMesh ParseGammaFile(std::string_view bytes, bool binary);

}  // namespace tarnvelt_gamma
