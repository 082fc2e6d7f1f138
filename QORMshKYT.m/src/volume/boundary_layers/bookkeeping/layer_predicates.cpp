/*
 * Answers whether an action can still grow and how its insertion went, and prepares actions for
 * the next layer. Liveness builds up from a single vertex with a tetrahedron, through a point and
 * a prism, to a whole action; a hexahedral action is judged through its two prism halves. The
 * reset compares tetrahedron stamps with the outside stamp, so the mesh must be stamped before it
 * runs. Apart from the reset and the census, which write to actions and points, the functions
 * leave the records unchanged.
 */
#include "volume/boundary_layers/bookkeeping/layer_predicates.hpp"

#include <cmath>

#include "foundation/errors/result_codes.hpp"
#include "foundation/kernel/single_kernel.hpp"
#include "foundation/mesh/mesh_access.hpp"

namespace kyt::volume {

namespace {

bool IsConnectedVertex(const kernel::MeshStore& m, int v) {
  // The range test comes first because a bottom of 0 is possible and must not be used as an index.
  return v >= 1 && v <= m.vertexCount && m.vertexTetra != nullptr && kernel::VertexTetra(m, v) != 0;
}

bool PrismPointsInserted(const LayerAction* prism) {
  if (prism == nullptr) return false;
  for (int i = 0; i < 3; ++i) {
    if (prism->points[i] == nullptr || prism->points[i]->status != kPointInserted) return false;
  }
  return true;
}

// The caller passes n because a half is read with its three prism points whatever its kind field
// says.
bool AnyRejected(const LayerAction* a, int n) {
  for (int i = 0; a != nullptr && i < n; ++i) {
    if (a->points[i] != nullptr && a->points[i]->status == kPointRejected) return true;
  }
  return false;
}

void ResetPrism(const kernel::Kernel& k, LayerAction* prism, int outsideStamp) {
  const kernel::MeshStore& m = k.mesh;
  prism->keptTetra = 0;
  prism->keptFace = 0;
  // The recorded tetrahedra and the exit face are read here before the lines below clear them. The
  // stamp test uses the state left by StampLayerTetras, where the outside stamp covers tetrahedra
  // of a volume complex; any other candidate leaves keptTetra at 0.
  const int t = prism->recordedTetras[2];
  if (t >= 1 && t <= m.tetraCount && !kernel::IsTetraDeleted(m, t) && m.tetraByteStamps != nullptr &&
      kernel::TetraByteStamp(m, t) == outsideStamp) {
    prism->keptTetra = t;
    prism->keptFace = prism->exitFace;
  }
  for (int& r : prism->recordedTetras) r = 0;
  prism->exitFace = 0;
}

}  // namespace

int ActionPointCount(const LayerAction* action) {
  if (action == nullptr) return 0;
  switch (action->kind) {
    case kExtrusionPrism: return 3;
    case kExtrusionHexa: return 4;
    case kImprintEdge: return 1;
    case kImprintQuad: return 2;
    default: return 0;
  }
}

bool StandsOnMesh(const kernel::Kernel& k, const LayerPoint* p) {
  // A point still at its base passes without a look at the mesh; once it has moved up, its bottom
  // must be a connected vertex.
  return p != nullptr && (p->bottom == p->base || IsConnectedVertex(k.mesh, p->bottom));
}

bool ArePrismPointsLive(const kernel::Kernel& k, const LayerAction* prism) {
  if (prism == nullptr) return false;
  for (int i = 0; i < 3; ++i) {
    if (!StandsOnMesh(k, prism->points[i])) return false;
  }
  // Two points with the same bottom would give a triangle without area, so such a prism is not
  // live. The loop above has already ruled out null points.
  const int a = prism->points[0]->bottom, b = prism->points[1]->bottom, c = prism->points[2]->bottom;
  return a != b && b != c && a != c;
}

bool IsActionLive(const kernel::Kernel& k, const LayerAction* action) {
  const int n = ActionPointCount(action);
  if (n == 0) return false;
  for (int i = 0; i < n; ++i) {
    if (!StandsOnMesh(k, action->points[i])) return false;
  }
  if (action->kind == kExtrusionPrism) return ArePrismPointsLive(k, action);
  if (action->kind == kExtrusionHexa) {
    // The four points of the action alone are not enough: each half must also exist and have three
    // different bottoms.
    return ArePrismPointsLive(k, action->halves[0]) && ArePrismPointsLive(k, action->halves[1]);
  }
  return true;
}

bool AllPointsInserted(const kernel::Kernel& k, const LayerAction* action) {
  (void)k;
  if (action == nullptr) return false;
  if (action->kind == kExtrusionHexa) return PrismPointsInserted(action->halves[0]) && PrismPointsInserted(action->halves[1]);
  const int n = ActionPointCount(action);
  for (int i = 0; i < n; ++i) {
    if (action->points[i] == nullptr || action->points[i]->status != kPointInserted) return false;
  }
  // An action of an unknown kind has no points, and this keeps the empty loop from reporting
  // success.
  return n > 0;
}

bool AnyPointRejected(const kernel::Kernel& k, const LayerAction* action) {
  (void)k;
  if (action == nullptr) return false;
  if (AnyRejected(action, ActionPointCount(action))) return true;
  return action->kind == kExtrusionHexa && (AnyRejected(action->halves[0], 3) || AnyRejected(action->halves[1], 3));
}

int LayerPointTarget(const kernel::Kernel& k, const LayerPoint* point, double height, double* out) {
  if (point == nullptr || out == nullptr) return kFailed;
  const kernel::MeshStore& m = k.mesh;
  const double* d = point->direction;
  const double length = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
  // A zero or NaN length returns success with out untouched, so the caller must have put a usable
  // value there. This test precedes the one on the bottom, so the result is kOk even when the
  // bottom is no vertex.
  if (!(length > 0.0)) return kOk;
  if (point->bottom < 1 || point->bottom > m.vertexCount) return kFailed;
  const double* x = kernel::VertexPoint(m, point->bottom);
  // Example: bottom z 1, direction (0, 0, 2), height 0.5 and factor 1.5 give z = 1 + 1 x 0.5 x 1.5
  // = 1.75.
  for (int i = 0; i < 3; ++i) out[i] = x[i] + d[i] / length * height * point->factor;
  return kOk;
}

void ResetLayerAction(const kernel::Kernel& k, LayerAction* action, int outsideStamp) {
  if (action == nullptr) return;
  if (action->kind == kExtrusionPrism) {
    ResetPrism(k, action, outsideStamp);
  } else if (action->kind == kExtrusionHexa) {
    for (LayerAction* half : action->halves) {
      if (half != nullptr) ResetPrism(k, half, outsideStamp);
    }
  }
  // Clearing the extracted mark here makes the driver's extraction count cover a single layer.
  action->marks &= static_cast<std::uint8_t>(~(kActionProtected | kActionExtracted));
  action->complexId = 0;
}

void CountHexaPointStates(const kernel::Kernel& k, const LayerAction* action, PointStateCounts* counts) {
  (void)k;
  if (action == nullptr || counts == nullptr) return;
  for (const LayerAction* half : action->halves) {
    if (half == nullptr) continue;
    for (LayerPoint* p : half->points) {
      // The mark is shared with InsertionCensus, so a point used by both halves, or already met
      // through another action, adds to the counts once.
      if (p == nullptr || (p->marks & kPointCounted) != 0) continue;
      p->marks |= kPointCounted;
      switch (p->status) {
        case kPointUnused: ++counts->unused; break;
        case kPointInserted: ++counts->inserted; break;
        case kPointRejected: ++counts->rejected; break;
        default: ++counts->uninserted; break;
      }
      if ((p->marks & kPointWarning) != 0) ++counts->warning;
      if ((p->marks & kPointImportant) != 0) ++counts->important;
      if ((p->marks & kPointMandatory) != 0) ++counts->mandatory;
    }
  }
}

}  // namespace kyt::volume
