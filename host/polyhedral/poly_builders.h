#pragma once
// Small polyhedral bodies for tests, made with the body's own making operations. Each
// face lies on a mesh of its own; its loop runs counterclockwise seen from outside its
// volume; each edge runs from the vertex made first to the one made later.
#include "host/polyhedral/poly_body.h"

namespace QORPolyBuilders {

// The tetrahedron (0,0,0), (1,0,0), (0,1,0), (0,0,1): 4 vertices, 6 edges whose
// polylines have only their two ends, 4 one-triangle faces, one volume. With
// `danglingFace`, a fifth face on the edge of vertices 2 and 3 and a fifth vertex
// (1, 1, -1), in no volume.
QORPolyBody* MakeTetrahedron(bool danglingFace = false);

// The first tetrahedron and a second one on its face of vertices 2, 3, 4, with the fifth
// vertex (1, 1, 1): the shared face is in the first volume with orientation 1 and in the
// second with -1.
QORPolyBody* MakeTwoTetrahedra();

struct CubeOptions {
  // The second vertex takes the first one's tag.
  bool sharedVertexTag = false;
  // The first face's layer reports its middle surface vertex (5) without a cell but with
  // the index 7.
  bool vertexWithoutCell = false;
};

// The unit cube: 8 vertices (vertex 1 + i is the corner of bits x, y, z of i), 12 edges
// whose polylines have one inner point (their middle), 6 faces on 3 x 3 grid meshes
// (surface vertex 1 + a + 3 b at a/2 and b/2 along the face's first two sides, so 5 is
// the middle), one volume. Tags are the body's, 1 to 27 in the order vertices, edges,
// faces, volume.
QORPolyBody* MakeCube(const CubeOptions& options = {});

}  // namespace QORPolyBuilders
