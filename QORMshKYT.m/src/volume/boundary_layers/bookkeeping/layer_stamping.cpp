/*
 * Prepares the tetrahedra around the layers before each insertion. Stamping sorts the live
 * tetrahedra into those a layer may change and those it must leave alone. The clean-up then walks
 * the vertices twice, first rebuilding cavities around auxiliary points, then collapsing free and
 * provisional points or optimising their balls. Both passes hand the inside stamp to the kernel
 * operators, so stamping has to come first.
 */
#include "volume/boundary_layers/bookkeeping/layer_stamping.hpp"

#include <new>

#include "foundation/complexes/complex_ops.hpp"
#include "foundation/connectivity/work_lists.hpp"
#include "foundation/containers/int_list.hpp"
#include "foundation/errors/exceptions.hpp"
#include "foundation/errors/result_codes.hpp"
#include "foundation/kernel/single_kernel.hpp"
#include "foundation/mesh/mesh_access.hpp"
#include "kernel/operations/balls/ball_move_ops.hpp"
#include "kernel/operations/balls/ball_ops.hpp"
#include "kernel/operations/cavity/cavity_ops.hpp"
#include "kernel/operations/cavity/index_map.hpp"
#include "volume/boundary_layers/records/layer_options.hpp"

namespace kyt::volume {

namespace KM = kernel::KernelMesh;

void StampLayerTetras(kernel::Kernel& k, const LayerContext* ctx, int insideStamp, int outsideStamp) {
  (void)ctx;
  kernel::MeshStore& m = k.mesh;
  if (m.tetraByteStamps == nullptr) return;
  for (int t = 1; t <= m.tetraCount; ++t) {
    if (kernel::IsTetraDeleted(m, t)) continue;
    int stamp = insideStamp;
    // Without a domain array the domain counts as 0. The validity test then runs before the
    // infinite test, so an unusable index is never asked about.
    const int d = m.tetraDomains != nullptr ? kernel::TetraDomain(m, t) : 0;
    if (kernel::TopoModel::IsValidTopoDomainIndex(k, d) && kernel::TopoModel::IsDomainInfinite(k, d)) {
      stamp = outsideStamp;
    } else if (KM::GetTetraComplex(k, t) != 0) {
      stamp = outsideStamp;
    }
    kernel::TetraByteStamp(m, t) = static_cast<std::uint8_t>(stamp);
  }
}

namespace {

bool IsConnected(const kernel::MeshStore& m, int v) {
  return !kernel::IsVertexDeleted(m, v) && m.vertexTetra != nullptr && kernel::VertexTetra(m, v) != 0;
}

int Restar(kernel::Kernel& k, kernel::IndexMap& map, int insideStamp, CleanUpCounts* counts) {
  const kernel::MeshStore& m = k.mesh;
  for (int v = 1; v <= m.vertexCount; ++v) {
    // Vertices without a tetrahedron are passed over, since the cavity starts from the vertex's
    // own tetrahedron.
    if (!IsConnected(m, v) || kernel::VertexKind(m, v) != kernel::kKindAuxiliary) continue;
    ++counts->armor;
    map.vertex = v;
    map.byteTag = static_cast<std::uint8_t>(insideStamp);
    map.startTetra = kernel::VertexTetra(m, v);
    int ok = 0;
    KYT_CHECK(KM::BuildCavityDefault(k, map, &LayerCavityOptions, &ok));
    // A cavity that cannot be built is no error: the point stays as it is, counted in armor but
    // not in restar.
    if (ok == 0 || map.cavity == nullptr || map.cavity->count == 0) continue;
    int starred = 0;
    KYT_CHECK(KM::StarCavity(k, map, &starred));
    if (starred != 0) ++counts->restar;
  }
  return kOk;
}

int Collapse(kernel::Kernel& k, kernel::KernelWorkLists& ball, int insideStamp, CleanUpCounts* counts) {
  const kernel::MeshStore& m = k.mesh;
  for (int v = 1; v <= m.vertexCount; ++v) {
    if (!IsConnected(m, v)) continue;
    const int kind = kernel::VertexKind(m, v);
    if (kind != kernel::kKindFreePoint && kind != kernel::kKindProvisional) continue;
    // Points are counted by kind before any attempt, so steiner + temp minus collapse is the
    // number of points that stayed.
    ++(kind == kernel::kKindFreePoint ? counts->steiner : counts->temp);
    // One set of work lists serves all vertices, so the previous ball must be emptied first.
    kernel::KernelWorkLists::Clear(ball);
    ball.vertex = v;
    ball.stampFilter = insideStamp;
    int built = 0;
    KYT_CHECK(KM::BuildBall(ball, &LayerBallOptions, &built));
    if (built == 0 || ball.ballTetras == nullptr || ball.ballTetras->count == 0) continue;
    int kept = 0;
    KYT_CHECK(KM::CollapseBallDefault(ball, &LayerBallOptions, &kept));
    // After a successful collapse the ball no longer describes the mesh around a living point, so
    // the optimisation is skipped. It is the fallback for a point that could not be removed, and
    // its outcome is not counted.
    if (kept != 0) {
      ++counts->collapse;
      continue;
    }
    int optimized = 0;
    KYT_CHECK(KM::OptimizeBallDefault(ball, &LayerBallOptions, &optimized));
  }
  return kOk;
}

}  // namespace

int RestarAndCollapsePoints(kernel::Kernel& k, const LayerContext* ctx, int insideStamp, CleanUpCounts* counts) {
  (void)ctx;
  if (counts == nullptr) return kFailed;
  *counts = CleanUpCounts{};
  // Both work objects are made once and reused over all vertices. Their destructors release them
  // on each way out, including an early return from either pass.
  try {
    kernel::IndexMap map(k, 300);
    kernel::OwnedWorkLists ball(k, 100);
    KYT_CHECK(Restar(k, map, insideStamp, counts));
    return Collapse(k, ball.lists, insideStamp, counts);
  } catch (const std::bad_alloc&) {
    return kNoMemory;
  }
}

}  // namespace kyt::volume
