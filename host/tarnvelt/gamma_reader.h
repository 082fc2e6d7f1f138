#pragma once
// A reader of Gamma mesh files, ASCII (.mesh) and binary (.meshb, versions 1 to 4, either
// byte order), for tools and for tests that check what a writer produced. It keeps vertices and
// the seven linear element kinds with their references, and tarnvelt's own keywords: the
// extra vertices of each kind and the subdomains. It rejects, with GammaMeshError,
// anything it cannot read completely: unknown keywords, truncated data, counts beyond the
// file, keyword positions that do not match the data, element vertex ids and extra vertex
// ids outside 1..vertex count, extra vertices of a missing element or with another code
// than their kind's, subdomain seeds that are not a triangle or quadrangle of the file.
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
  const char* extraKeyword;  // extra vertices: ASCII keyword, binary code, extra-vertex code
  int extraCode;
  int extraVertexCode;  // % 1000: the number of extra vertices per element
};
inline constexpr std::array<GammaKindInfo, kGammaKindCount> kGammaKinds = {{
    {"Edges", 5, 2, "ExtraVerticesAtEdges", 1101, 1001},
    {"Triangles", 6, 3, "ExtraVerticesAtTriangles", 1102, 2003},
    {"Quadrilaterals", 7, 4, "ExtraVerticesAtQuadrilaterals", 1103, 3005},
    {"Tetrahedra", 8, 4, "ExtraVerticesAtTetrahedra", 1104, 4006},
    {"Pyramids", 49, 5, "ExtraVerticesAtPyramids", 1105, 7009},
    {"Prisms", 9, 6, "ExtraVerticesAtPrisms", 1106, 6012},
    {"Hexahedra", 10, 8, "ExtraVerticesAtHexahedra", 1107, 5019},
}};
inline constexpr const char* kGammaSubdomainKeyword = "SubDomainsFromMesh";
inline constexpr int kGammaSubdomainCode = 1108;

struct GammaElements {
  std::vector<int> vertices;  // verticesPerElement ids per element, 1-based
  std::vector<int> refs;
  // Elements with extra vertices, in file order: 1-based index, code, then the ids
  // (extraVertexCode % 1000 per element).
  std::vector<int> extraElements;
  std::vector<int> extraCodes;
  std::vector<int> extraVertices;
  int Count() const { return static_cast<int>(refs.size()); }
};

struct GammaSubdomain {
  int tag = 0;
  int seedKind = 0;  // 2000 triangle, 3000 quadrangle, 0 not described
  int seed = 0;
  int side = 0;
  bool operator==(const GammaSubdomain&) const = default;
};

struct GammaMesh {
  bool binary = false;
  int version = 0;
  int dimension = 0;
  bool bigEndian = false;            // binary files only
  std::vector<double> coordinates;   // `dimension` values per vertex
  std::vector<int> vertexRefs;
  std::array<GammaElements, kGammaKindCount> elements;  // absent kinds are empty
  std::vector<GammaSubdomain> subdomains;

  int VertexCount() const { return static_cast<int>(vertexRefs.size()); }
  const GammaElements& Of(GammaKind kind) const { return elements[static_cast<int>(kind)]; }
};

// Reads the file; the form follows the extension (".meshb" binary, ".mesh" ASCII).
GammaMesh ReadGammaFile(const std::string& path);

// Parses file contents held in memory.
GammaMesh ParseGammaFile(std::string_view bytes, bool binary);

}  // namespace tarnvelt_gamma
