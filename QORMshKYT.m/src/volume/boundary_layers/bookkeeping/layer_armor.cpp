/*
 * Puts one auxiliary vertex at a distance in front of each live prism base and connects it to the
 * mesh through a cavity. The list walk hands prisms, and the two halves of hexahedral actions, to
 * the same routine, which computes the position, reuses or appends a vertex, grows a cavity from
 * the tetrahedron on the base and stars it. One cavity map and one seed list serve the whole walk,
 * so the routine sets their inputs again for each point. The base corners are read through the
 * records' layer points, so these must be bound first. A point that does not fit is skipped with
 * kOk, while real failures end the walk.
 */
#include "volume/boundary_layers/bookkeeping/layer_armor.hpp"

#include <algorithm>
#include <cmath>
#include <memory>
#include <new>

#include "foundation/containers/owned.hpp"
#include "foundation/connectivity/surface_lookups.hpp"
#include "foundation/containers/int_list.hpp"
#include "foundation/errors/exceptions.hpp"
#include "foundation/errors/result_codes.hpp"
#include "foundation/geometry/orientation.hpp"
#include "foundation/grid/mesh_bucket_grid_ops.hpp"
#include "foundation/kernel/single_kernel.hpp"
#include "foundation/mesh/mesh_access.hpp"
#include "foundation/metric/flagged_size_record.hpp"
#include "foundation/storage/mesh_storage.hpp"
#include "kernel/operations/cavity/cavity_ops.hpp"
#include "kernel/operations/cavity/index_map.hpp"
#include "kernel/operations/location/tetra_lookups.hpp"
#include "vertex/closest_vertex.hpp"
#include "vertex/point_sizes.hpp"
#include "volume/boundary_layers/bookkeeping/layer_predicates.hpp"
#include "volume/boundary_layers/records/layer_options.hpp"

namespace kyt::volume {

using kernel::IntList;
namespace KM = kernel::KernelMesh;

namespace {

// A prism's armor point stands five base edges away: factor 10 on half the edge.
constexpr double kArmorFactor = 10.0;


// Stays squared to save a root; whoever compares it with a length must square that length too.
double Distance2(const double* a, const double* b) {
  double d = 0.0;
  for (int i = 0; i < 3; ++i) d += (a[i] - b[i]) * (a[i] - b[i]);
  return d;
}

// Whether a stored surface triangle on a face of a cavity tetrahedron has its centroid
// within `reach` of p.
bool CavityTouchesSurface(kernel::Kernel& k, const kernel::IndexMap& map, const double* p, double reach) {
  const kernel::MeshStore& m = k.mesh;
  for (int i = 1; i <= map.cavity->count; ++i) {
    const int* tv = kernel::TetraVertices(m, IntList::At(map.cavity, i));
    for (int f = 1; f <= 4; ++f) {
      // The face table counts corners from 1, hence the shift by one into the tetrahedron's vertex
      // array.
      const int face[3] = {tv[kernel::kFaceTableB[f][0] - 1], tv[kernel::kFaceTableB[f][1] - 1],
                           tv[kernel::kFaceTableB[f][2] - 1]};
      if (KM::FindTriangleOfSurfaceVertexArray(k, face) == 0) continue;
      double c[3];
      for (int j = 0; j < 3; ++j) {
        c[j] = (kernel::VertexPoint(m, face[0])[j] + kernel::VertexPoint(m, face[1])[j] +
                kernel::VertexPoint(m, face[2])[j]) / 3.0;
      }
      // Only the centroid is measured, and the limit itself counts as touching: with a reach of 5,
      // a centroid at distance 5 gives true, while a triangle with a near corner but a centroid at
      // 6 does not.
      if (Distance2(c, p) <= reach * reach) return true;
    }
  }
  return false;
}

}  // namespace

int InsertHexaHalfArmorPoint(kernel::Kernel& k, const LayerAction* half, kernel::IndexMap& map, IntList* seeds,
                             double factor, int insideStamp, int* inserted) {
  if (half == nullptr || seeds == nullptr || inserted == nullptr) return kFailed;
  *inserted = 0;
  // Has to precede the lines below, which dereference all three points; binding can leave a slot
  // null.
  if (!ArePrismPointsLive(k, half)) return kOk;
  kernel::MeshStore& m = k.mesh;
  const int a = half->points[0]->base, b = half->points[1]->base, c = half->points[2]->base;
  const double* pa = kernel::VertexPoint(m, a);
  const double* pb = kernel::VertexPoint(m, b);
  const double* pc = kernel::VertexPoint(m, c);
  const double longest = std::sqrt(std::max({Distance2(pa, pb), Distance2(pb, pc), Distance2(pc, pa)}));
  // Coincident corners give no normal and no offset. The negated comparison also turns away a
  // length that is NaN.
  if (!(longest > 0.0)) return kOk;
  int tetra = 0;
  KYT_CHECK(KM::FindTetraWithTriangle(k, a, b, c, 0, &tetra));
  if (tetra == 0) return kOk;
  double n[3];
  kernel::TriangleUnitNormal(pa, pb, pc, n);
  // With a factor of 10 and a longest edge of 2 the offset is 10 x 0.5 x 2 = 10, five edge
  // lengths. The same value serves below as the distance to keep from the surface.
  const double offset = factor * 0.5 * longest;
  double p[3];
  for (int i = 0; i < 3; ++i) p[i] = (pa[i] + pb[i] + pc[i]) / 3.0 + offset * n[i];

  kernel::FlaggedSizeRecord size{};
  // A copy, because the call receives its address; `tetra` must stay the tetrahedron on the base,
  // which seeds the cavity.
  int located = tetra;
  KYT_CHECK(KM::InsertVertexWithSize(k, p, &size, nullptr, 0, &located, m.options.volumeGradationLog));
  int near = 0;
  KYT_CHECK(KM::FindClosestVertex(k, p, &size, &near));
  int v = near;
  if (near != 0) {
    // A vertex already in the mesh would be inserted twice by a cavity of its own.
    if (m.vertexTetra != nullptr && kernel::VertexTetra(m, near) != 0) return kOk;
  } else {
    v = KM::AppendVertex(k, kernel::kKindAuxiliary);
    if (v == 0) return kNoMemory;
    double* x = kernel::VertexPoint(m, v);
    for (int i = 0; i < 3; ++i) x[i] = p[i];
    KM::SetVertexSizeRecord(k, v, &size);
    // The grid files a vertex by its position, so the coordinates are written first. An appended
    // vertex stays in the mesh even if a later step gives the point up, and a following call may
    // then find it as its closest vertex.
    KYT_CHECK(KM::InsertVertexInGrid(k, v));
  }

  map.vertex = v;
  map.startTetra = m.vertexTetra != nullptr ? kernel::VertexTetra(m, a) : 0;
  map.byteTag = static_cast<std::uint8_t>(insideStamp);
  // The list still holds the seed of the previous point, and a leftover seed would start this
  // cavity in the wrong place.
  IntList::Clear(seeds);
  if (IntList::Append(seeds, tetra) == 0) return kNoMemory;
  int ok = 0;
  KYT_CHECK(KM::BuildCavity(k, map, seeds, &LayerCavityOptions, &ok));
  if (ok == 0 || map.cavity == nullptr || map.cavity->count == 0) return kOk;
  // Measured from the vertex actually used, which may be a reused one away from p. The test comes
  // before the starring, while the point can still be dropped without changing the cavity's
  // tetrahedra.
  if (CavityTouchesSurface(k, map, kernel::VertexPoint(m, v), offset)) return kOk;
  int starred = 0;
  KYT_CHECK(KM::StarCavity(k, map, &starred));
  *inserted = starred != 0 ? 1 : 0;
  return kOk;
}

// *count grows as the walk proceeds, so on a failure it holds the points inserted up to then.
int InsertArmorPoints(kernel::Kernel& k, LayerContext* ctx, int insideStamp, int* count) {
  if (ctx == nullptr || count == nullptr) return kFailed;
  *count = 0;
  try {
    kernel::IndexMap map(k, 300);
    const kernel::Owned<IntList> seeds(IntList::Create(10));
    if (seeds == nullptr) return kNoMemory;
    for (int i = 0; i < ctx->actionCount; ++i) {
      const LayerAction* a = ctx->actions[i];
      if (a == nullptr) return kFailed;
      int inserted = 0;
      if (a->kind == kExtrusionPrism) {
        KYT_CHECK(InsertHexaHalfArmorPoint(k, a, map, seeds.get(), kArmorFactor, insideStamp, &inserted));
        *count += inserted;
      } else if (a->kind == kExtrusionHexa) {
        // One half that is not live drops both, so a hexahedral action never gets a point for a
        // single half because of liveness.
        if (!ArePrismPointsLive(k, a->halves[0]) || !ArePrismPointsLive(k, a->halves[1])) continue;
        for (const LayerAction* half : a->halves) {
          KYT_CHECK(InsertHexaHalfArmorPoint(k, half, map, seeds.get(), kArmorFactor, insideStamp, &inserted));
          *count += inserted;
        }
      }
    }
  } catch (const std::bad_alloc&) {
    // Allocation failures that arrive as exceptions, as from building the map, become the same
    // code as a failed list.
    return kNoMemory;
  }
  return kOk;
}

}  // namespace kyt::volume
