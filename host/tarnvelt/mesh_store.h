#pragma once
// Inner layout of tarnvelt's objects, shared by its translation units only.
#include <array>
#include <cstddef>
#include <memory>
#include <vector>

#include "host/tarnvelt/cad_query.h"
#include "host/tarnvelt/tarnvelt.h"

namespace tarnvelt_brimsol {
struct Recorder;
}

namespace tarnvelt_detail {

// Settings of a context that its meshes keep reading after the context is gone.
struct ContextSettings {
  std::size_t meshMemoryLimit = 0;  // bytes per mesh, 0 = unlimited
  bool banner = false;              // whether a surface-mesher session prints its banner
  // Set: the context's sessions, size maps and creators record their calls instead of
  // meshing (brimsol_query.h).
  std::shared_ptr<tarnvelt_brimsol::Recorder> recorder;
};

enum ElementKind { kEdge, kTriangle, kQuadrangle, kTetrahedron, kPyramid, kPrism, kHexahedron, kKindCount };

struct ElementKindInfo {
  int verticesPerElement;
  const char* asciiKeyword;
  int binaryCode;
  int extraCode;                // the one extra-vertex code the kind accepts
  const char* extraAsciiKeyword;
  int extraBinaryCode;
  int ExtraVertexCount() const { return extraCode % 1000; }
};

// Indexed by ElementKind; also the order in which kinds are written. An extra-vertex code
// is the kind's digit times 1000 plus the number of extra vertices per element.
inline constexpr std::array<ElementKindInfo, kKindCount> kElementKinds = {{
    {2, "Edges", 5, 1001, "ExtraVerticesAtEdges", 1101},
    {3, "Triangles", 6, 2003, "ExtraVerticesAtTriangles", 1102},
    {4, "Quadrilaterals", 7, 3005, "ExtraVerticesAtQuadrilaterals", 1103},
    {4, "Tetrahedra", 8, 4006, "ExtraVerticesAtTetrahedra", 1104},
    {5, "Pyramids", 49, 7009, "ExtraVerticesAtPyramids", 1105},
    {6, "Prisms", 9, 6012, "ExtraVerticesAtPrisms", 1106},
    {8, "Hexahedra", 10, 5019, "ExtraVerticesAtHexahedra", 1107},
}};

inline constexpr const char* kSubdomainAsciiKeyword = "SubDomainsFromMesh";
inline constexpr int kSubdomainBinaryCode = 1108;
inline constexpr int kSeedTriangle = 2000;
inline constexpr int kSeedQuadrangle = 3000;

struct ElementBlock {
  int count = 0;
  std::vector<int> vertices;  // verticesPerElement ids per element, 0 = unset
  std::vector<int> tags;
  // Empty until the first extra vertices of the kind are set, then ExtraVertexCount() ids
  // per element; an element whose ids are 0 has none.
  std::vector<int> extra;
};

// A subdomain is described by a seed element (a triangle or a quadrangle) and the side
// of it that the subdomain lies on; seedKind 0 means not described.
struct Subdomain {
  int tag = 0;
  int seedKind = 0;  // kSeedTriangle, kSeedQuadrangle or 0
  int seed = 0;      // 1-based index among the triangles or the quadrangles
  int side = 0;      // 1 or -1
};

}  // namespace tarnvelt_detail

struct tarnvelt_context_t {
  std::shared_ptr<tarnvelt_detail::ContextSettings> settings;
};

struct tarnvelt_mesh_t {
  std::shared_ptr<tarnvelt_detail::ContextSettings> settings;
  int vertexCount = 0;
  std::vector<double> coordinates;  // x, y, z per vertex
  std::vector<int> vertexTags;
  std::array<tarnvelt_detail::ElementBlock, tarnvelt_detail::kKindCount> elements;
  std::vector<tarnvelt_detail::Subdomain> subdomains;
};

namespace tarnvelt_detail {

// Writes the file whose form the extension of `path` selects; returns a tarnvelt status.
int WriteGammaMesh(const tarnvelt_mesh_t& mesh, const char* path);

// Every element vertex id and extra vertex id names an existing vertex (an element left
// unset fails), and every subdomain seed an existing triangle or quadrangle: what a count
// lowered after the entities were set can break.
bool IsConsistent(const tarnvelt_mesh_t& mesh);

// A copy that lives under `settings`; null when memory ran out.
tarnvelt_mesh_t* CopyMesh(const tarnvelt_mesh_t& mesh, std::shared_ptr<ContextSettings> settings);

}  // namespace tarnvelt_detail
