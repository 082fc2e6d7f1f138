#pragma once
// OFF surface files (.off) into host meshes, for tools and tests.
#include <stdexcept>
#include <string>
#include <vector>

#include "host/mesh/mesh.h"
#include "host/mesh/mesh_interface.h"

// The contents of an OFF file: the "OFF" (or "NOFF") header, the counts line (vertices,
// faces, edges), the vertices and the faces, polygons of any size kept as they stand.
struct OffPolygons {
  std::vector<double> coordinates;       // x, y, z per vertex
  std::vector<std::vector<int>> faces;   // 0-based vertex indices, in file order
};

// A file that cannot be read as OFF; the text names the file and the line.
class OffMeshError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// A face that is not a triangle, where triangles are asked for.
class OffFaceError : public OffMeshError {
 public:
  using OffMeshError::OffMeshError;
};

// Reads an OFF file. Blank lines, runs of blanks and "#" comments are skipped; every word
// is read whole. The counts (after the keyword on its line, or on the next line) are two
// or three non-negative integers; a vertex line holds exactly three finite numbers (six
// for NOFF, the point then its normal, which is not kept); a face line its count (3 or
// more), that many indices within the vertex count, then optionally a colour (one, three
// or four numbers); after the last face only blank and comment lines may follow. Any other
// line, a file that cannot be opened, and counts above 2^31 - 1 throw OffMeshError naming
// the file and the line. Counts are not trusted for memory: a file claiming more lines
// than it holds fails at its end.
OffPolygons ReadOffPolygons(const std::string& path);

// Adds host vertices 1..n and triangles 1..m (element type 3), ids shifted by one from the
// file's, to `mesh`. `tags` holds one tag for every face, or a single tag for all of them
// (none: 0); another number of tags throws OffMeshError. A face that is not a triangle
// throws OffFaceError, with nothing added.
void AddOffTriangles(const OffPolygons& off, QORMshMesh& mesh, const std::vector<QORMshTag>& tags = {});

// ReadOffPolygons, then AddOffTriangles with tag 0 into a new QORMshMesh, which the caller
// releases: the surface as the mesh import takes it (no topological entity is made).
QORMshMesh* ReadOffMesh(const std::string& path);
