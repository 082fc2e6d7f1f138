#pragma once
// Inner layout of tarnvelt's objects, shared by its translation units only.
#include <array>
#include <cstddef>
#include <memory>
#include <vector>

#include "host/tarnvelt/tarnvelt.h"

namespace tarnvelt_detail {

// Settings of a context that its meshes keep reading after the context is gone.
struct ContextSettings {
  std::size_t meshMemoryLimit = 0;  // bytes per mesh, 0 = unlimited
};

enum ElementKind { kEdge, kTriangle, kQuadrangle, kTetrahedron, kPyramid, kPrism, kHexahedron, kKindCount };

struct ElementKindInfo {
  int verticesPerElement;
  const char* asciiKeyword;
  int binaryCode;
};

// Indexed by ElementKind; also the order in which kinds are written.
inline constexpr std::array<ElementKindInfo, kKindCount> kElementKinds = {{
    {2, "Edges", 5},
    {3, "Triangles", 6},
    {4, "Quadrilaterals", 7},
    {4, "Tetrahedra", 8},
    {5, "Pyramids", 49},
    {6, "Prisms", 9},
    {8, "Hexahedra", 10},
}};

struct ElementBlock {
  int count = 0;
  std::vector<int> vertices;  // verticesPerElement ids per element, 0 = unset
  std::vector<int> tags;
};

}  // namespace tarnvelt_detail

struct tarnvelt_context_t {
  std::shared_ptr<tarnvelt_detail::ContextSettings> settings;
};

struct tarnvelt_cad_t {
  std::shared_ptr<tarnvelt_detail::ContextSettings> settings;
};

struct tarnvelt_mesh_t {
  std::shared_ptr<tarnvelt_detail::ContextSettings> settings;
  int vertexCount = 0;
  std::vector<double> coordinates;  // x, y, z per vertex
  std::vector<int> vertexTags;
  std::array<tarnvelt_detail::ElementBlock, tarnvelt_detail::kKindCount> elements;
};

namespace tarnvelt_detail {

// Writes the file whose form the extension of `path` selects; returns a tarnvelt status.
int WriteGammaMesh(const tarnvelt_mesh_t& mesh, const char* path);

}  // namespace tarnvelt_detail
