// The vertex-constraint sizes and the surface size smoothing of the surface optimization.
#include "surface/optimization/so_surface_sizes.hpp"

#include <vector>

#include "foundation/connectivity/edge_face_hashes.hpp"
#include "foundation/connectivity/work_lists.hpp"
#include "foundation/containers/int_list.hpp"
#include "foundation/errors/exceptions.hpp"
#include "foundation/kernel/single_kernel.hpp"
#include "foundation/mesh/mesh_access.hpp"
#include "foundation/metric/metric_ops.hpp"
#include "foundation/storage/mesh_storage.hpp"
#include "kernel/operations/balls/ball_ops.hpp"
#include "optimization/so/so_pass_support.hpp"
#include "vertex/size_zones.hpp"

namespace kyt::kernel {

namespace {

constexpr int kSmoothingSweeps = 10;

enum MeanKind { kHarmonic, kArithmetic };

// The set absorbs repeats, so a vertex reported by more than one constraint, or already fixed,
// needs no check.
void FixUpdated(so_context& c, const std::vector<int>& updated) {
  c.fixedVertices.insert(updated.begin(), updated.end());
}

// The size of v when valid (a positive size; a metric of positive trace), else null.
const double* ValidSize(Kernel& k, int v, bool aniso) {
  double* s = nullptr;
  CheckLegacyError(k, KernelMesh::GetVertexMetric(k, v, &s));
  if (s == nullptr) return nullptr;
  // The six entries hold a symmetric 3x3 matrix as a packed triangle, with its diagonal at 0, 2
  // and 5, so this sum is the trace. The isotropic test also keeps zero out of the reciprocal
  // taken by the harmonic mean.
  const bool valid = aniso ? s[0] + s[2] + s[5] > 0.0 : s[0] > 0.0;
  return valid ? s : nullptr;
}

void SmoothingSweep(so_context& c, MeanKind mean) {
  Kernel& k = *c.kernel;
  MeshStore& m = k.mesh;
  const bool aniso = so_is_anisotropic(k);
  const int width = aniso ? 6 : 1;
  KernelWorkLists& ball = c.bundles[2];
  for (int v = 1; v <= m.vertexCount; ++v) {
    if (!IsLiveVertex(m, v) || VertexTetra(m, v) <= 0 || !IsSurfaceVertex(m, v) || so_is_vertex_fixed(c, v)) {
      continue;
    }
    KernelWorkLists::Clear(ball);
    ball.vertex = v;
    ball.startTetra = 0;
    int built = 0;
    CheckLegacyError(k, KernelMesh::BuildBall(ball, nullptr, &built));
    if (!built || ball.ballVertices == nullptr || ball.ballVertices->count == 0) continue;
    double sum[6] = {0.0, 0.0, 0.0, 0.0, 0.0, 0.0};
    int n = 0;
    auto collect = [&](const double* s) {
      if (s == nullptr) return;
      ++n;
      // Harmonic sums gather reciprocals: sizes 1 and 3 give 4/3, and n / sum makes 1.5 of it,
      // where the arithmetic mean would be 2. Small sizes therefore weigh more. A metric ignores
      // `mean` and is averaged entry by entry.
      for (int i = 0; i < width; ++i) sum[i] += aniso || mean == kArithmetic ? s[i] : 1.0 / s[i];
    };
    collect(ValidSize(k, v, aniso));
    for (int i = 0; i < ball.ballVertices->count; ++i) {
      const int w = ball.ballVertices->data[i];
      // The ball also holds vertices inside the volume, and surface vertices that share no
      // registered edge with v; neither may influence the size.
      if (!IsSurfaceVertex(m, w) || KernelMesh::FindEdgeByIds(k, v, w) == 0) continue;
      collect(ValidSize(k, w, aniso));
    }
    // Without one valid size there is nothing to average, and the division below would be by zero;
    // v keeps what it has.
    if (n == 0) continue;
    double size[6];
    for (int i = 0; i < width; ++i) {
      size[i] = aniso || mean == kArithmetic ? sum[i] / n : n / sum[i];
    }
    CheckLegacyError(k, KernelMesh::SetVertexMetric(k, v, size));
  }
}

}  // namespace

void so_update_sizes_at_vertex_constraints_iso(Kernel& k, so_context& c) {
  std::vector<int> updated;
  SizeField::ApplyIsoVertexConstraints(k, nullptr, &updated);
  FixUpdated(c, updated);
}

void so_update_sizes_at_vertex_constraints_aniso(Kernel& k, so_context& c) {
  std::vector<int> updated;
  SizeField::ApplyAnisoVertexConstraints(k, nullptr, &updated);
  FixUpdated(c, updated);
}

// The constraint updates have to come first, because the sweeps spare only vertices already in the
// fixed set; fixed sizes are still read as neighbours and so spread outwards.
void so_smooth_surface_sizes(so_context& c) {
  for (int sweep = 0; sweep < kSmoothingSweeps; ++sweep) SmoothingSweep(c, kHarmonic);
  if (!so_is_anisotropic(*c.kernel)) SmoothingSweep(c, kArithmetic);
}

}  // namespace kyt::kernel
