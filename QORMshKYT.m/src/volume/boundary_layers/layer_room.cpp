// The room in front of a layered face: how far a ray from the face travels through the
// tetrahedra, along the face's normal, before it meets another stored triangle. Measured
// once per table for every geometric record, on the record's side; the adaptive first
// heights are a fraction of it.
#include <algorithm>
#include <cmath>

#include "foundation/errors/exceptions.hpp"
#include "foundation/geometry/layer_normal.hpp"
#include "foundation/geometry/triangle_measures.hpp"
#include "foundation/kernel/single_kernel.hpp"
#include "foundation/mesh/mesh_access.hpp"
#include "foundation/mesh/mesh_constants.hpp"
#include "foundation/storage/tetra_faces.hpp"
#include "foundation/topology/layer_series.hpp"
#include "kernel/operations/location/tetra_lookups.hpp"
#include "vertex/surface_proximity_sizes.hpp"
#include "volume/boundary_layers/layer_heights.hpp"

namespace kyt::volume {
namespace {

// From this version on, faces seen at a grazing angle are no walls and the search length
// carries the stack's growth over its last layer.
constexpr int kRoomVersion = 7;
// Hits on faces whose normal makes a smaller cosine with the ray are ignored.
constexpr double kGrazingCosine = 0.3;

// The longest edge of local face f (kFaceTableA) of tetrahedron t, and whether the face
// has a vertex of (a, b, c).
double HitFaceLongestEdge(const kernel::MeshStore& m, int t, int f, const int* abc, bool* touches) {
  const int* tv = kernel::TetraVertices(m, t);
  int face[3];
  for (int j = 0; j < 3; ++j) face[j] = tv[kernel::kFaceTableA[f][j] - 1];
  *touches = std::any_of(face, face + 3, [&](int v) { return v == abc[0] || v == abc[1] || v == abc[2]; });
  double shortest = 0.0, longest = 0.0;
  kernel::TriangleEdgeLengthRange(kernel::VertexPoint(m, face[0]), kernel::VertexPoint(m, face[1]),
                                  kernel::VertexPoint(m, face[2]), &shortest, &longest);
  return longest;
}

}  // namespace

void LayerHeightTable::ComputeRoom(const Records<kernel::BoundaryLayerGeometricRecord>& geometric) {
  const int nt = kernel_.mesh.triangleCount;
  for (Slots& s : rooms_) s.Grow(nt);
  for (Slots& s : firstLayer_) s.Grow(nt);
  for (const auto& r : geometric) MeasureRoom(r.triangle, r.side, r.record);
  roomMeasured_ = true;
}

void LayerHeightTable::MeasureRoom(int t, int side, const kernel::BoundaryLayerGeometricRecord& record) {
  kernel::MeshStore& m = kernel_.mesh;
  if (t < 1 || t > m.triangleCount) return;
  const Side s = SideOfRecord(side);
  const int* tv = kernel::TriangleVertices(m, t);
  const int abc[3] = {tv[0], s == kFront ? tv[1] : tv[2], s == kFront ? tv[2] : tv[1]};
  int tetra = 0;
  kernel::CheckLegacyError(kernel_,
                           kernel::KernelMesh::FindTetraWithTriangle(kernel_, abc[0], abc[1], abc[2], 0, &tetra));
  if (tetra == 0) return;
  const int face = kernel::TetFaceOfTriangle(kernel::TetraVertices(m, tetra), abc);
  double normal[3];
  kernel::TriangleUnitNormalForLayers(kernel::VertexPoint(m, abc[0]), kernel::VertexPoint(m, abc[1]),
                                      kernel::VertexPoint(m, abc[2]), normal);

  const double h0 = record.firstReal, ratio = record.secondReal, q = record.fourthReal;
  const int n = record.firstCount;
  const int version = kernel_.params.GetVersion();
  const double uncapped = m.options.boundaryLayersUncappedOnWideArea;
  // G: how many longest edges the search reaches.
  double growth = 0.0;
  if (version >= kRoomVersion) {
    if (n < 1) return;
    growth = 3.0 * 1.5 * kernel::LayerSeriesSum(ratio, n) / std::pow(ratio, n - 1);
  } else {
    const double stack = 3.0 * kernel::LayerSeriesSum(ratio, n);
    if (uncapped > 0.0) {
      growth = std::max(1.0, stack);
    } else if (q > 0.0) {
      growth = std::max(1.0, std::max(1.0 / h0, stack) / q);
    } else {
      growth = std::max(1.0, stack * h0);
    }
  }
  const double longest = TriangleLongestEdge(kernel_, t);
  const double reach = growth * longest;
  double known = 0.0;
  if (rooms_[s].Get(t, &known) && known >= reach) return;

  int hitTetra = 0, hitFace = 0;
  double room = CastRoomRays(abc[0], abc[1], abc[2], tetra, face, normal, reach,
                             version >= kRoomVersion ? kGrazingCosine : 0.0, &hitTetra, &hitFace);
  if (room > 0.0) {
    // A wall that shares a vertex with the face is its neighbour across an edge or a
    // corner, not the other side of a gap.
    bool touches = false;
    const double hitLongest = HitFaceLongestEdge(m, hitTetra, hitFace, abc, &touches);
    if (touches) room = version >= kRoomVersion ? 0.5 * longest / h0 : std::min(hitLongest, longest);
  } else if (version < kRoomVersion && uncapped <= 0.0) {
    room = reach;
  }
  if (room > 0.0) rooms_[s].Put(t, rooms_[s].Get(t, &known) ? std::min(known, room) : room);
}

double LayerHeightTable::CastRoomRays(int a, int b, int c, int tetra, int face, const double* normal,
                                      double distance, double minAbsCosine, int* hitTetra, int* hitFace) {
  ++roomRayCasts_;
  return kernel::SizeField::ProximitySize(nullptr, kernel_, a, b, c, tetra, face, normal, distance, hitTetra, hitFace,
                                          minAbsCosine);
}

}  // namespace kyt::volume
