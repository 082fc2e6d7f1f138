#pragma once
// OFF surface files for tests, through the tools' reader of host/gamma/off_mesh.h: the
// "OFF" (or "NOFF") header, the counts line (vertices, faces, edges), the vertices and the
// faces, polygons of any size kept as they stand. Blank lines and "#" comments are
// skipped; every word is read whole (a NOFF vertex normal and face colours are read and
// dropped). Malformed files, and face indices outside the vertex count, throw
// std::runtime_error (OffMeshError) naming the file and the line.
#include <cstdint>
#include <memory>
#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "host/gamma/off_mesh.h"
#include "host/mesh/mesh.h"

namespace kyt::test {

// The file's vertices and polygons, with the measures tests ask of them.
struct OffMesh : OffPolygons {
  int VertexCount() const { return static_cast<int>(coordinates.size() / 3); }
  int FaceCount() const { return static_cast<int>(faces.size()); }
  // The vertices' bounding box.
  void Box(double lo[3], double hi[3]) const {
    for (int i = 0; i < 3; ++i) lo[i] = HUGE_VAL, hi[i] = -HUGE_VAL;
    for (int v = 0; v < VertexCount(); ++v) {
      for (int i = 0; i < 3; ++i) {
        lo[i] = std::min(lo[i], coordinates[3 * v + i]);
        hi[i] = std::max(hi[i], coordinates[3 * v + i]);
      }
    }
  }
  // The length of the diagonal of the vertices' bounding box.
  double Diagonal() const {
    double lo[3], hi[3];
    Box(lo, hi);
    return std::hypot(hi[0] - lo[0], hi[1] - lo[1], hi[2] - lo[2]);
  }
};

OffMesh ReadOffFile(const std::string& path);

// Host vertices 1..n and triangles 1..m (element type 3), ids shifted by one from the
// file's (AddOffTriangles). `tags` holds one tag for every face, or a single tag for all of
// them (none: 0). A face that is not a triangle throws std::runtime_error, unless
// `keepQuadrangles` is set: quadrangles are then host quadrangles (type 5, after the
// triangles), which the import turns into two triangles and a surface complex each.
void FillHostMesh(const OffMesh& off, QORMshMesh& mesh, const std::vector<QORMshTag>& tags = {},
                  bool keepQuadrangles = false);

// ReadOffFile, then FillHostMesh into a new mesh.
std::unique_ptr<QORMshMesh> ReadOffHostMesh(const std::string& path, const std::vector<QORMshTag>& tags = {});

}  // namespace kyt::test
