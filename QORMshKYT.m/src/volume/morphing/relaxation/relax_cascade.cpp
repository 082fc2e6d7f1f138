// The relaxation cascade of a vertex whose move was blocked, and the surface swap cleanup
// after a full move of a sliding vertex.
#include <cmath>

#include "foundation/connectivity/owner_lists.hpp"
#include "foundation/diagnostics/log.hpp"
#include "foundation/geometry/mesh_geometry_ops.hpp"
#include "foundation/geometry/vector3.hpp"
#include "foundation/kernel/single_kernel.hpp"
#include "foundation/mesh/mesh_access.hpp"
#include "kernel/operations/remeshing/local_remesher.hpp"
#include "volume/morphing/relaxation/relax_probe.hpp"
#include "volume/morphing/relaxation/relax_support.hpp"
#include "volume/morphing/vertex_morph_context.hpp"

namespace kyt::volume {

using kernel::Kernel;
using kernel::LocalRemesher;
namespace KernelMesh = kernel::KernelMesh;

namespace {

// A vertex closer than this to its target has nothing to relax.
constexpr double kAtTarget = 1e-8;
// The short-edge collapses of the cascade: (ratio to the longest edge, direction cosine).
struct ShortEdge {
  double ratio, cosine;
};
// The cosine 0.0349 admits edges up to about 88 degrees off the direction and 0.5 up to 60
// degrees, so the second try takes longer edges but only better aligned ones.
constexpr ShortEdge kFirstShortEdge{0.05, 0.0349};
constexpr ShortEdge kSecondShortEdge{0.2, 0.5};
constexpr ShortEdge kLateShortEdge{0.5, 0.0349};
// The share of the remaining move by which the push step moves the blocking vertices.
constexpr double kPushShare = 0.667;

}  // namespace

// Runs the operators below in order and stops at the first that fails or changes the mesh, so one
// call makes at most one reported step. vertexOut is the vertex to go on with: v itself, the
// vertex it was collapsed onto, or 0 after a free-edge collapse.
int VertexMorphContext::Relax(LocalRemesher& r, int v, int attempt, bool& did, int& vertexOut) {
  did = false;
  vertexOut = v;
  if (RelaxProbe* probe = CurrentRelaxProbe()) {
    probe->operators.clear();
    probe->changed.clear();
  }
  Kernel& k = *kernel;
  const kernel::MeshStore& m = k.mesh;
  if (m.coordinates == nullptr || !kernel::IsLiveVertex(m, v)) return kFailed;

  // The working data, from what the failed move left in the remesher.
  std::vector<int> blockingTriangles, blockingTetras;
  // Both lists are copied out first, because the operators below work with the same remesher and
  // its lists need not survive them.
  for (int i = 1; i <= r.SecondListSize(); ++i) blockingTriangles.push_back(r.SecondListItem(i));
  const int recorded = r.ListSize();
  for (int i = 1; i <= recorded; ++i) {
    const int t = r.ListItem(i);
    // recorded still counts the dead entries dropped here, so the steps guarded by it can run with
    // an empty blockingTetras.
    if (kernel::IsLiveTetra(m, t)) blockingTetras.push_back(t);
  }
  double d[3];
  kernel::Sub3(target, kernel::VertexPoint(m, v), d);
  const double length = std::sqrt(kernel::SquaredNorm3(d));
  bool extra = false;
  int code = kOk;

  // One operator of the cascade: false when the cascade stops (an error or a change).
  auto run = [&](const char* name, auto&& op) {
    bool changed = false;
    code = op(changed);
    relax::Record(name, changed);
    if (code != kOk) return false;
    if (changed) {
      did = true;
      return false;
    }
    return true;
  };
  auto withExtra = [&](auto&& op) {
    // op is captured by value because the wrapper outlives the lambda passed in; extra gathers
    // side changes that do not stop the cascade and count only at the end.
    return [&, op](bool& changed) {
      bool e = false;
      const int c = op(changed, e);
      extra = extra || e;
      return c;
    };
  };

  // The bound also keeps the division below away from zero; at the target only the final check for
  // dead tetrahedra is left to do.
  if (length >= kAtTarget) {
    const double dir[3] = {d[0] / length, d[1] / length, d[2] / length};
    const bool collapses = edgeCollapses != 0;
    auto shortEdge = [&](const ShortEdge& s) {
      return [&, s](bool& changed) {
        return CollapseShortEdgeInDirection(r, v, dir, s.ratio, s.cosine, changed, vertexOut);
      };
    };
    auto swapEdgeAhead = withExtra([&](bool& changed, bool& e) { return SwapEdgeAhead(r, v, dir, changed, e); });
    auto narrowestSwap = [&](bool& changed) { return SwapAtNarrowestCorner(r, v, changed); };
    auto sharpestCollapse = [&](bool& changed) { return CollapseAtSharpestCorner(r, v, changed, vertexOut); };
    auto worstBallCollapse = withExtra(
        [&](bool& changed, bool& e) { return CollapseAtWorstBallTetra(r, v, changed, e, vertexOut); });
    auto frontPush = [&](bool& changed) { return PushAtFrontEdges(v, changed); };
    auto pushStep = [&](bool& changed) {
      const double* x = kernel::VertexPoint(m, v);
      // A remaining move of (0.3, 0, 0) gives a push of (0.2001, 0, 0). It is computed once, so
      // each vertex is handed the same vector, and a vertex shared by two blocking tetrahedra is
      // handed it twice.
      const double push[3] = {kPushShare * (target[0] - x[0]), kPushShare * (target[1] - x[1]),
                              kPushShare * (target[2] - x[2])};
      int last = kOk;
      for (const int t : blockingTetras) {
        if (!kernel::IsLiveTetra(m, t)) continue;
        for (int i = 0; i < 4; ++i) {
          const int u = kernel::TetraVertices(m, t)[i];
          if (u == v || kernel::IsSurfaceVertex(m, u)) continue;
          bool moved = false;
          last = PushVertex(u, push, moved);
          if (last == kNoMemory) return last;
          changed = changed || moved;
        }
      }
      return last;
    };

    // Steps 2 to 8; each returns as soon as an operator failed or changed the mesh.
    [&] {
      // A zero edgeCollapses skips the steps guarded by it without ending the cascade. The
      // collapse over the blocking tetrahedra's edges and the free-edge collapse do not depend on
      // it.
      if (collapses && !run("CollapseShortEdgeInDirection", shortEdge(kFirstShortEdge))) return;
      if (!blockingTriangles.empty()) {
        if (collapses && !run("CollapseThinEdges", [&](bool& changed) {
              return CollapseThinEdges(r, blockingTriangles, v, changed, vertexOut);
            })) {
          return;
        }
        bool swapped = false;
        if (!run("SwapTowardsTarget", [&](bool& changed) {
              const int c = SwapTowardsTarget(r, blockingTriangles, v, dir, changed);
              swapped = changed;
              return c;
            })) {
          return;
        }
        if (!swapped && !run("SwapFlatTriangleEdge", [&](bool& changed) {
              return SwapFlatTriangleEdge(r, blockingTriangles, v, changed);
            })) {
          return;
        }
      }
      if (!run("SwapAtSharpCorners",
               [&](bool& changed) { return SwapAtSharpCorners(r, blockingTriangles, v, dir, changed); })) {
        return;
      }
      if (collapses && !run("CollapseShortEdgeInDirection", shortEdge(kSecondShortEdge))) return;
      if (recorded > 0) {
        if (!run("CollapseEdgesOfBlockingTetras", withExtra([&](bool& changed, bool& e) {
                   return CollapseEdgesOfBlockingTetras(r, blockingTetras, v, changed, e, vertexOut);
                 }))) {
          return;
        }
        if (!run("SwapEdgesOfBlockingTetras",
                 [&](bool& changed) { return SwapEdgesOfBlockingTetras(blockingTetras, v, changed); })) {
          return;
        }
      }
      // Odd attempts begin with the swap ahead of v, even ones with the sharpest-corner collapse
      // when collapses are on, so repeated attempts at the same vertex put different operators
      // first. PushStep belongs to the odd order only.
      if (attempt % 2 != 0) {
        if (!run("SwapEdgeAhead", swapEdgeAhead)) return;
        if (collapses && !run("CollapseShortEdgeInDirection", shortEdge(kLateShortEdge))) return;
        if (!run("SwapAtNarrowestCorner", narrowestSwap)) return;
        if (collapses && !run("CollapseAtSharpestCorner", sharpestCollapse)) return;
        if (collapses && !run("CollapseAtWorstBallTetra", worstBallCollapse)) return;
        if (recorded > 0 && !run("PushStep", pushStep)) return;
        if (!run("PushAtFrontEdges", frontPush)) return;
      } else {
        if (collapses && !run("CollapseAtSharpestCorner", sharpestCollapse)) return;
        if (!run("SwapAtNarrowestCorner", narrowestSwap)) return;
        if (collapses && !run("CollapseAtWorstBallTetra", worstBallCollapse)) return;
        if (!run("PushAtFrontEdges", frontPush)) return;
        if (!run("SwapEdgeAhead", swapEdgeAhead)) return;
        if (collapses && !run("CollapseShortEdgeInDirection", shortEdge(kLateShortEdge))) return;
      }
      // The last resort gives up a piece of the free boundary, so it needs both flags and comes
      // after the other steps have reported no change. Nothing follows it, so run's answer can be
      // ignored: code and did already hold the outcome.
      if (freeEdgeCollapses && relaxed) {
        bool collapsed = false;
        run("CollapseFreeEdgeAtVertex", [&](bool& changed) {
          const int c = CollapseFreeEdgeAtVertex(r, v, changed, vertexOut);
          collapsed = changed;
          return c;
        });
        if (collapsed) kernel::Log(k, 1, "WARNING: free edge was collapsed");
      }
    }();
  }

  // Step 9: a tetrahedron of the recorded ball that died, or one changed on the way, counts
  // as a change too.
  if (!did) {
    // These were live when collected, so a deleted one shows that an operator altered the mesh
    // although it reported no change.
    for (const int t : blockingTetras) did = did || kernel::IsTetraDeleted(m, t);
    did = did || extra;
  }
  return code;
}

// Each pass takes the longest two-triangle edge at v whose dihedral angle exceeds theta, swaps it,
// and when the swap is refused tries a collapse in the sharper of its two triangles instead.
int VertexMorphContext::SwapSurfaceAround(LocalRemesher& r, int v, double theta, bool& did) {
  did = false;
  Kernel& k = *kernel;
  // Fixed before the loop, the edge count bounds the work although swaps and collapses alter v's
  // edge list meanwhile.
  const int passes = KernelMesh::CountVertexEdges(k, v);
  int code = kOk;
  for (int pass = 0; pass < passes; ++pass) {
    int chosen = 0, other = 0;
    double longest = -1.0;
    for (const int e : relax::VertexEdges(k, v)) {
      if (KernelMesh::CountEdgeTriangles(k, e) != 2) continue;
      const double angle =
          KernelMesh::TriangleDihedralAngle(k, KernelMesh::GetEdgeTriangle(k, e, 1), KernelMesh::GetEdgeTriangle(k, e, 2));
      const int o = relax::OtherEnd(k, e, v);
      // A remembered pair is not swapped again, which keeps the loop from flipping one edge back
      // and forth; a successful CollapseEdge clears the memory.
      if (!(angle > theta) || IsSwapRemembered(v, o)) continue;
      const double l2 = kernel::SquaredDistance3(kernel::VertexPoint(k.mesh, v), kernel::VertexPoint(k.mesh, o));
      if (l2 > longest) {
        longest = l2;
        chosen = e;
        other = o;
      }
    }
    if (chosen == 0) break;
    const int* tv = kernel::TriangleVertices(k.mesh, KernelMesh::GetEdgeTriangle(k, chosen, 1));
    // The remesher addresses an edge by a tetrahedron and a local edge number. Triangle 1 contains
    // v and other, so a tetrahedron on it has the edge too.
    int tetra = 0;
    code = relax::FirstTetraOf(k, tv[0], tv[1], tv[2], tetra);
    if (code != kOk || tetra == 0) continue;
    const int edge = relax::LocalEdge(k, tetra, v, other);
    if (edge == 0) continue;
    relax::PrepareRemesher(r, tolerance, 0.0, false);
    int done = 0;
    code = r.Swap(tetra, edge, &done);
    if (code != kOk) return code;
    if (done != 0) {
      RememberSwap(v, other);
      did = true;
      continue;
    }
    bool collapsed = false;
    code = CollapseAtSharperTriangle(r, v, chosen, collapsed);
    if (code != kOk) return code;
    did = did || collapsed;
  }
  return code;
}

}  // namespace kyt::volume
