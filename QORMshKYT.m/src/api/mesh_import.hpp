#pragma once
// The two passes of the mesh import over a host mesh's containers, with what each reads
// and fills. The driver is QORIMshKYTCore<0>::helper::ImportMeshWork (mesh_import.cpp).
#include <cstdint>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "bridge/bridge.hpp"
#include "host/mesh/mesh_interface.h"

namespace kyt::kernel {

// Input vertex indices, as sets over one mesh.
using VertexIndexSet = std::unordered_set<std::int32_t>;
// Host tag -> topology record of one kind.
using TagRecordMap = std::unordered_map<MeshTagValue, int>;

// Inserts the element's vertex indices from position `start` (0-based) to its last one.
void InsertElementVerticesFrom(VertexIndexSet& set, const QORMshElement& element, int start);

struct MeshVertexImport {
  Bridge& b;
  bool quadratic = false;  // the mesh has quadratic elements: its mid-nodes are skipped
  bool volume = false;     // the mesh has volume elements
  VertexIndexSet midNodes;
  VertexIndexSet volumeOnly;  // vertices of volume elements only: kind 6
  std::unordered_map<std::int32_t, int> vertexMap;  // input vertex index -> kernel vertex
  Handle<int> meshHandle;
  Frame& frame;
  VertexIndexSet volumeVertices;  // vertices of volume elements: each gets a handle
  QORIMshMesh* mesh;
};

struct MeshElementImport {
  Bridge& b;
  const std::unordered_map<std::int32_t, int>& vertexMap;
  const TagRecordMap& edgeTags;
  const TagRecordMap& faceTags;
  const TagRecordMap& domainTags;
  Frame& frame;
  std::unordered_map<std::int32_t, int> elementTriangles;  // triangle element -> kernel triangle
  std::vector<int> tetrahedra;  // the kernel tetrahedra made here, deleted by the driver
  int defaultDomain = 0;        // made at the first untagged tetrahedron
};

// Kernel vertices of the container's records, tagged ones with a topology vertex of their
// own. ImportException "QORIMshMesh vertices are corrupted" for an index met twice;
// BridgeException "Tag not imported" for a tag without a handle.
void ImportMeshVertices(const QORMshVerticesContainer& vertices, MeshVertexImport& in);
// Kernel edges, triangles, quadrangles and tetrahedra of the container's records.
// std::out_of_range for a vertex that the vertex map lacks; ImportException "Element type
// is not supported for import" for any code but 1 to 8.
void ImportMeshElements(const QORMshElementsContainer& elements, MeshElementImport& in);

}  // namespace kyt::kernel
