#pragma once
// Inside tarnvelt: the surface mesher of a session's compute in meshing mode.
#include <vector>

#include "host/tarnvelt/brimsol_query.h"
#include "host/tarnvelt/brimsol_record.h"

namespace tarnvelt_mesher {

struct Options {
  bool tessellateMissingFaces = false;
  double minSize = 0.0;  // bounds on the size maps' answers; 0: none
  double maxSize = 0.0;
  double gradation = 0.0;  // above 1: the largest ratio of neighbouring edge segments
  // A triangle whose aspect ratio exceeds `badAspectRatio` is refined away when set.
  bool removeBadElements = false;
  double badAspectRatio = 0.0;
};

// Meshes every face of `cad` into `mesh` (empty, made by the caller) and returns the
// compute's result:
// - every CAD edge is split once, by its id, into segments no longer than its size, and
//   that split serves every face that the edge bounds (a discrete edge keeps its points);
// - an exact face is triangulated in its (u, v) plane over its boundary, with inner points
//   spaced by its size; a discrete face passes through as its mesh, welded to its edges;
// - a face that cannot be meshed so is tessellated when `tessellateMissingFaces` (its mesh
//   welded to the edge points it meets), else reported with message 8001 (result 1);
// - a wire becomes segments like an edge (a discrete wire keeps its polyline); one that
//   cannot be evaluated is left out.
// Sizes: the smallest answer of the size maps for the entity (edge maps for edges, face
// maps for faces, generated maps sampled over the entity), bounded by the options; with
// none, the largest bound, else the entity's own extent. Progress goes to `send` as
// messages 9001 from 0 to 100.
int MeshCad(const tarnvelt_cad_t& cad, const std::vector<const tarnvelt_sizemap_t*>& sizemaps,
            const Options& options, const tarnvelt_brimsol::MessageSink& send, tarnvelt_mesh_t* mesh);

}  // namespace tarnvelt_mesher
