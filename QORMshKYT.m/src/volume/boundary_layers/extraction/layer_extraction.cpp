/*
 * Decides which planned layer elements become complexes, once their points have been inserted.
 * ExtractLayerElements walks the actions twice: the first pass tests each element by kind and
 * either records a complex or marks the action stopped, the second takes back the complexes that
 * touch a failed element. Prisms, hexahedra and quadrangles are judged on shape, growth and edge
 * ratio, while an edge imprint may first collapse wire vertices to obtain its edge. The marks on
 * the actions carry the outcome from one pass to the next.
 */
#include "volume/boundary_layers/extraction/layer_extraction.hpp"

#include <algorithm>
#include <cmath>
#include <new>

#include "foundation/complexes/complex_ops.hpp"
#include "foundation/complexes/surface_complex_ops.hpp"
#include "foundation/connectivity/work_lists.hpp"
#include "foundation/containers/int_list.hpp"
#include "foundation/errors/exceptions.hpp"
#include "foundation/errors/result_codes.hpp"
#include "foundation/mesh/complex_table.hpp"
#include "foundation/mesh/mesh_access.hpp"
#include "foundation/storage/mesh_storage.hpp"
#include "kernel/operations/balls/ball_ops.hpp"
#include "kernel/operations/location/tetra_lookups.hpp"
#include "kernel/operations/remeshing/local_remesher.hpp"
#include "kernel/operations/remeshing/remesher_geometry.hpp"
#include "volume/boundary_layers/bookkeeping/layer_predicates.hpp"
#include "volume/boundary_layers/measures/layer_element_measures.hpp"
#include "volume/boundary_layers/records/layer_options.hpp"

namespace kyt::volume {

using kernel::IntList;
namespace KM = kernel::KernelMesh;

namespace {

constexpr int kComplexPrism = 2;
constexpr int kComplexHexa = 3;
constexpr int kSurfaceQuadrangle = 1;

int CurrentLayer(const LayerContext* ctx) { return ctx != nullptr ? ctx->layer : 0; }

bool IsVertex(const kernel::MeshStore& m, int v) { return kernel::IsLiveVertex(m, v); }

// The n ids are non-zero live vertices, pairwise different.
bool DistinctVertices(const kernel::MeshStore& m, const int* ids, int n) {
  for (int i = 0; i < n; ++i) {
    if (!IsVertex(m, ids[i])) return false;
    // Compares with earlier ids only, so six ids need at most 15 comparisons.
    for (int j = 0; j < i; ++j) {
      if (ids[i] == ids[j]) return false;
    }
  }
  return true;
}

// Left squared so that lengths can be compared without a root; ratios of these values are squared
// ratios.
double SquaredDistance(const double* a, const double* b) {
  double d = 0.0;
  for (int i = 0; i < 3; ++i) d += (a[i] - b[i]) * (a[i] - b[i]);
  return d;
}

// A stopped action is skipped by ExtractLayerElements and is not undone again as a neighbour.
void Stop(LayerAction* a) { a->marks |= kActionStopped; }

// The first n points of the action, every one present; false otherwise.
bool Points(const LayerAction* a, int n, LayerPoint** out) {
  for (int i = 0; i < n; ++i) {
    out[i] = a->points[i];
    if (out[i] == nullptr) return false;
  }
  return true;
}

// One mandatory point is enough to put the whole element under the looser rules.
bool AnyMandatory(LayerPoint* const* p, int n) {
  for (int i = 0; i < n; ++i) {
    if ((p[i]->marks & kPointMandatory) != 0) return true;
  }
  return false;
}

// Applied only to elements accepted as stretched; a plain extraction leaves the marks of its
// points alone.
void MarkStretched(LayerPoint* const* p, int n) {
  for (int i = 0; i < n; ++i) p[i]->marks |= kPointExtracted;
}

// Volume complex of `kind` on the vertices, with the layer as priority, kept as the
// action's complex. -5 when it cannot be made.
int MakeComplex(kernel::Kernel& k, LayerAction* a, int kind, const int* vertices, int n, int layer) {
  const int c = KM::NewComplex(k, kind, vertices, n);
  if (c == 0) return kNoMemory;
  // The action is marked only once the complex exists, so a failed creation leaves it without a
  // complex id.
  KM::SetComplexReference(k, c, layer);
  a->marks |= kActionExtracted;
  a->complexId = c;
  return kOk;
}

// kStretched and kExtracted both create a complex; they differ in whether the points are marked.
enum class Verdict { kRejected, kExtracted, kStretched };

// A rejected prism is a normal outcome: the action is stopped and 0 returned. A non-zero code
// means that the complex could not be made.
int ExtractPrism(kernel::Kernel& k, LayerAction* a, const LayerContext* ctx) {
  const kernel::MeshStore& m = k.mesh;
  LayerPoint* p[3];
  if (!Points(a, 3, p)) {
    Stop(a);
    return kOk;
  }
  // Bottom triangle first, then the top one in the same order, so entries i and i + 3 are the two
  // ends of one pillar.
  const int ids[6] = {p[0]->bottom, p[1]->bottom, p[2]->bottom, p[0]->top, p[1]->top, p[2]->top};
  const int bases[3] = {p[0]->base, p[1]->base, p[2]->base};
  // The bases need only be live: they are left out of the distinctness test, so a base may
  // coincide with its bottom vertex.
  if (!DistinctVertices(m, ids, 6) || !IsVertex(m, bases[0]) || !IsVertex(m, bases[1]) || !IsVertex(m, bases[2])) {
    Stop(a);
    return kOk;
  }
  const double* x[6];
  for (int i = 0; i < 6; ++i) x[i] = kernel::VertexPoint(m, ids[i]);
  const double* s[3] = {kernel::VertexPoint(m, bases[0]), kernel::VertexPoint(m, bases[1]),
                        kernel::VertexPoint(m, bases[2])};
  Verdict verdict = Verdict::kRejected;
  // With zero weights this is a first screening: a negative value rejects even a mandatory prism,
  // while exactly 0 passes.
  if (PrismShapeQuality(x[0], x[1], x[2], x[3], x[4], x[5], 0.0, 0.0, 0.0) >= 0.0) {
    // Growth compares the top triangle with the bases rather than with the bottom triangle.
    const double growth = PrismGrowthRatio(s[0], s[1], s[2], x[3], x[4], x[5]);
    if (AnyMandatory(p, 3)) {
      // For a mandatory prism only excessive growth still rejects; edge ratio and minimum quality
      // are not consulted.
      verdict = growth > kMandatoryGrowthLimit ? Verdict::kRejected : Verdict::kStretched;
    } else if (growth <= kGrowthLimit) {
      // Tested before the quality, so a prism with a large edge ratio is accepted as stretched
      // instead of failing the quality limit.
      if (PrismEdgeRatio(x[0], x[1], x[2], x[3], x[4], x[5]) > kStretchedEdgeRatio) {
        verdict = Verdict::kStretched;
      } else if (PrismShapeQuality(x[0], x[1], x[2], x[3], x[4], x[5], 1.0, 1.0, 1.0) >= kMinElementQuality) {
        verdict = Verdict::kExtracted;
      }
    }
  }
  if (verdict == Verdict::kRejected) {
    Stop(a);
    return kOk;
  }
  if (verdict == Verdict::kStretched) MarkStretched(p, 3);
  return MakeComplex(k, a, kComplexPrism, ids, 6, CurrentLayer(ctx));
}

int ExtractImprintQuad(kernel::Kernel& k, LayerAction* a, const LayerContext* ctx) {
  const kernel::MeshStore& m = k.mesh;
  LayerPoint* p[2];
  if (!Points(a, 2, p)) {
    Stop(a);
    return kOk;
  }
  // The quadrangle (b1, t1, t2, b2).
  const int ids[4] = {p[0]->bottom, p[0]->top, p[1]->top, p[1]->bottom};
  // Liveness is checked before any coordinates are read; whether the four corners differ is
  // checked later, with the shape.
  if (!IsVertex(m, ids[0]) || !IsVertex(m, ids[1]) || !IsVertex(m, ids[2]) || !IsVertex(m, ids[3]) ||
      !IsVertex(m, p[0]->base) || !IsVertex(m, p[1]->base)) {
    Stop(a);
    return kOk;
  }
  const double* b1 = kernel::VertexPoint(m, ids[0]);
  const double* t1 = kernel::VertexPoint(m, ids[1]);
  const double* t2 = kernel::VertexPoint(m, ids[2]);
  const double* b2 = kernel::VertexPoint(m, ids[3]);
  // The shorter of the top and bottom sides against the longer of the two uprights, all squared.
  // With bottom 1, top 2 and uprights 3 and 4, the ratio is 16 / 1 = 16, and that squared value is
  // what meets the limit.
  const double shortest = std::min(SquaredDistance(t2, t1), SquaredDistance(b2, b1));
  const double longest = std::max(SquaredDistance(b2, t2), SquaredDistance(t1, b1));
  Verdict verdict = Verdict::kRejected;
  // A zero side would divide by zero, so it is not counted as too long here and is left to the
  // distinctness and shape tests.
  const bool sidesTooLong = shortest > 0.0 && longest / shortest > kQuadSideRatioLimit;
  if (!sidesTooLong && DistinctVertices(m, ids, 4) && QuadShapeQuality(b1, t1, t2, b2, 1.0, 0.0) > 0.0) {
    if (AnyMandatory(p, 2)) {
      verdict = Verdict::kStretched;
    } else {
      const double base = SquaredDistance(kernel::VertexPoint(m, p[1]->base), kernel::VertexPoint(m, p[0]->base));
      // Top length over base length: squared lengths 4 and 1 give r = 2. A base of zero length
      // gives r = 0, which counts as no growth.
      const double r = base > 0.0 ? std::sqrt(SquaredDistance(t2, t1) / base) : 0.0;
      if (r > kQuadGrowthLimit) {
        verdict = Verdict::kRejected;
      } else if (QuadEdgeRatio(b1, t1, t2, b2) > kStretchedEdgeRatio) {
        verdict = Verdict::kStretched;
      } else if (r <= kQuadStretchedGrowthLimit && QuadShapeQuality(b1, t1, t2, b2, 0.0, 1.0) >= kMinQuadQuality) {
        verdict = Verdict::kExtracted;
      }
    }
  }
  if (verdict == Verdict::kRejected) {
    Stop(a);
    return kOk;
  }
  if (verdict == Verdict::kStretched) MarkStretched(p, 2);
  const int c = KM::NewSurfaceComplex(k, kSurfaceQuadrangle, ids, 4);
  if (c == 0) return kNoMemory;
  KM::SetSurfaceComplexReference(k, c, CurrentLayer(ctx));
  a->marks |= kActionExtracted;
  a->complexId = c;
  return kOk;
}

// A false answer means either no edge or a failed collection, so callers must look at the code
// before acting on it.
bool EdgePresent(kernel::Kernel& k, int a, int b, int* code) {
  int t = 0;
  *code = KM::CollectEdgeShell(k, a, b, 0, &t);
  return *code == kOk && t != 0;
}

// u ends one of the wire's edges.
bool EndsWireEdge(const Wire* wire, int u) {
  if (wire == nullptr || wire->edges == nullptr) return false;
  const kernel::KeyTable2* edges = wire->edges;
  // Edges are numbered from 1 and edge e keeps its two ends at 2e and 2e + 1, so the first edge
  // sits in slots 2 and 3.
  for (int e = 1; e <= edges->count; ++e) {
    if (edges->keys[2 * e] == u || edges->keys[2 * e + 1] == u) return true;
  }
  return false;
}

// The collapse of a wire vertex onto an end of the imprint's side: the surface vertex
// goes, along its topological edge, without touching a corner, a layer vertex, an earlier
// layer's quadrangle or the surface's manifoldness.
void PrepareCollapse(kernel::LocalRemesher& remesher) {
  // Reset precedes the switches, so each collapse starts from the same settings whatever the
  // previous one left.
  remesher.Reset();
  remesher.surfaceCollapse = 1;
  remesher.keepSurfaceComplexes = 1;
  remesher.keepLayerVertices = 1;
  remesher.respectTopoEdges = 1;
  remesher.keepTopoVertices = 1;
  remesher.keepSurfaceManifold = 1;
}

// Whether the side b-t of an edge imprint is (or, after collapses of the wire vertices
// in the way, has become) a mesh edge.
int ResolveImprintEdge(kernel::Kernel& k, LayerAction* a, kernel::KernelWorkLists& lists,
                       kernel::LocalRemesher& remesher, bool* extracted) {
  const kernel::MeshStore& m = k.mesh;
  *extracted = false;
  const LayerPoint* p = a->points[0];
  // Leaving with extracted still false is not an error; the caller then stops the action.
  if (p == nullptr || !IsVertex(m, p->bottom) || !IsVertex(m, p->top)) return kOk;
  const int b = p->bottom, t = p->top;
  int code = kOk;
  if (EdgePresent(k, b, t, &code)) {
    *extracted = true;
    return kOk;
  }
  // Separates a missing edge from a failed lookup before the mesh is changed.
  KYT_CHECK(code);
  bool restart = true;
  // Another round needs a successful collapse in the last one. If neither end offers a wire vertex
  // that can go, the loop ends with the side unresolved.
  while (restart) {
    restart = false;
    for (const int v : {b, t}) {
      kernel::KernelWorkLists::Clear(lists);
      lists.vertex = v;
      lists.startTetra = 0;
      lists.stampFilter = 0;
      int built = 0;
      KYT_CHECK(KM::BuildBall(lists, &LayerBallOptions, &built));
      if (built == 0 || lists.ballTetras == nullptr || lists.ballTetras->count == 0) return kOk;
      const int n = lists.ballVertices != nullptr ? lists.ballVertices->count : 0;
      for (int i = 1; i <= n && !restart; ++i) {
        // The two lists run in parallel: entry i pairs a neighbour of v with a tetrahedron of the
        // ball in which it was found.
        const int u = IntList::At(lists.ballVertices, i);
        const int tetra = IntList::At(lists.firstSeenTetras, i);
        // Only surface vertices ending an edge of this action's wire may go. An action without a
        // wire has no candidates, so nothing is collapsed for it.
        if (!IsVertex(m, u) || kernel::VertexKind(m, u) != kernel::kKindSurface || !EndsWireEdge(a->wire, u)) continue;
        // A vertex with a layer origin belongs to the grown layers and must stay.
        if (m.vertexLayerOrigins != nullptr && kernel::VertexLayerOrigin(m, u) != 0) continue;
        const int pair[2] = {u, v};
        const int edge = kernel::TetEdgeOfPair(kernel::TetraVertices(m, tetra), pair);
        if (edge == 0) continue;
        PrepareCollapse(remesher);
        int done = 0;
        KYT_CHECK(remesher.Collapse(tetra, edge, &done));
        // A refused collapse moves on to the next neighbour in the same ball.
        if (done == 0) continue;
        if (EdgePresent(k, b, t, &code)) {
          *extracted = true;
          return kOk;
        }
        KYT_CHECK(code);
        // The collapse changed the mesh, so the ball and its lists are out of date; the search
        // starts over from the bottom vertex with fresh ones.
        restart = true;
      }
      if (restart) break;
    }
  }
  return kOk;
}

}  // namespace

// Unlike the prism, a refused hexahedron returns 0 with no mark set, and the caller has to stop
// it. A missing half or point is a failure, not a refusal.
int ExtractHexaAction(kernel::Kernel& k, LayerAction* hexa, const LayerContext* ctx) {
  if (hexa == nullptr || hexa->halves[0] == nullptr || hexa->halves[1] == nullptr) return kFailed;
  const kernel::MeshStore& m = k.mesh;
  LayerPoint* p[4];
  if (!Points(hexa, 4, p)) return kFailed;
  const int ids[8] = {p[0]->bottom, p[1]->bottom, p[2]->bottom, p[3]->bottom,
                      p[0]->top,    p[1]->top,    p[2]->top,    p[3]->top};
  if (!DistinctVertices(m, ids, 8)) return kOk;
  for (LayerPoint* q : p) {
    if (!IsVertex(m, q->base)) return kOk;
  }
  const double* x[8];
  for (int i = 0; i < 8; ++i) x[i] = kernel::VertexPoint(m, ids[i]);
  const double* s[4];
  for (int i = 0; i < 4; ++i) s[i] = kernel::VertexPoint(m, p[i]->base);
  if (HexaShapeQuality(x[0], x[1], x[2], x[3], x[4], x[5], x[6], x[7], 0.0, 0.0, 0.0) < 0.0) return kOk;
  const double growth = HexaGrowthRatio(s[0], s[1], s[2], s[3], x[4], x[5], x[6], x[7]);
  Verdict verdict = Verdict::kRejected;
  if (AnyMandatory(p, 4)) {
    verdict = growth > kMandatoryGrowthLimit ? Verdict::kRejected : Verdict::kStretched;
  } else if (growth <= kGrowthLimit) {
    if (HexaEdgeRatio(x[0], x[1], x[2], x[3], x[4], x[5], x[6], x[7]) > kStretchedEdgeRatio) {
      verdict = Verdict::kStretched;
    } else if (HexaShapeQuality(x[0], x[1], x[2], x[3], x[4], x[5], x[6], x[7], 1.0, 1.0, 1.0) >=
               kMinElementQuality) {
      verdict = Verdict::kExtracted;
    }
  }
  if (verdict == Verdict::kRejected) return kOk;
  if (verdict == Verdict::kStretched) {
    // Marks the points of both triangular halves, reached through the halves rather than through
    // the four points tested above.
    for (const LayerAction* half : hexa->halves) {
      for (LayerPoint* q : half->points) {
        if (q != nullptr) q->marks |= kPointExtracted;
      }
    }
  }
  return MakeComplex(k, hexa, kComplexHexa, ids, 8, CurrentLayer(ctx));
}

// Takes back the complexes of elements that share a point with an action that failed. Edge
// imprints take no part, neither as the failed action nor as the neighbour.
int UndoNeighbourExtractions(kernel::Kernel& k, LayerAction* action, const LayerContext* ctx) {
  (void)ctx;
  if (action == nullptr) return kFailed;
  const int kind = action->kind;
  if (kind != kExtrusionPrism && kind != kExtrusionHexa && kind != kImprintQuad) return kOk;
  // An extracted action has nothing to impose on its neighbours.
  if ((action->marks & kActionExtracted) != 0) return kOk;
  const int n = ActionPointCount(action);
  for (int i = 0; i < n; ++i) {
    const LayerPoint* p = action->points[i];
    if (p == nullptr) continue;
    for (int j = 0; j < p->actionCount; ++j) {
      LayerAction* other = p->actions[j];
      if (other == nullptr || other == action) continue;
      const int ok = other->kind;
      if (ok != kExtrusionPrism && ok != kExtrusionHexa && ok != kImprintQuad) continue;
      // A stopped neighbour was refused or undone earlier, so its complex is not deleted a second
      // time.
      if ((other->marks & kActionStopped) != 0 || (other->marks & kActionExtracted) == 0) continue;
      if (!IsActionLive(k, other)) continue;
      const int c = other->complexId;
      // Quadrangles and volume elements number their complexes in separate tables, so the kind
      // decides which table the id refers to.
      if (ok == kImprintQuad) {
        if (c >= 1 && c <= KM::SurfaceComplexCount(k) && !KM::IsSurfaceComplexDeleted(k, c)) {
          KM::DeleteSurfaceComplex(k, c);
        }
      } else if (c >= 1 && c <= KM::ComplexCount(k) && !KM::IsComplexDeleted(k, c)) {
        KM::DeleteComplex(k, c);
      }
      // The neighbour keeps kActionExtracted beside the stop mark, so on its own turn this
      // function returns early and the undoing does not spread. If A fails, its neighbour B is
      // undone, but C, which touches only B, keeps its complex.
      Stop(other);
    }
  }
  return kOk;
}

int ExtractLayerElements(kernel::Kernel& k, LayerContext* ctx, int insideStamp) {
  (void)insideStamp;
  if (ctx == nullptr) return kFailed;
  try {
    // One remesher and one set of work lists serve every edge imprint of the call and are freed on
    // each exit.
    kernel::LocalRemesher remesher(k);
    kernel::OwnedWorkLists owned(k, 100);
    for (int i = 0; i < ctx->actionCount; ++i) {
      LayerAction* a = ctx->actions[i];
      // An action extracted already in this layer (a second call) keeps its complex.
      if (a == nullptr || (a->marks & (kActionStopped | kActionExtracted)) != 0 || !IsActionLive(k, a)) continue;
      // An element with a point that never reached the mesh cannot be built, so it is stopped
      // before any geometry is read.
      if (!AllPointsInserted(k, a)) {
        Stop(a);
        continue;
      }
      switch (a->kind) {
        case kExtrusionPrism:
          KYT_CHECK(ExtractPrism(k, a, ctx));
          break;
        case kExtrusionHexa:
          KYT_CHECK(ExtractHexaAction(k, a, ctx));
          if ((a->marks & kActionExtracted) == 0) Stop(a);
          break;
        case kImprintEdge: {
          bool extracted = false;
          KYT_CHECK(ResolveImprintEdge(k, a, owned.lists, remesher, &extracted));
          if (extracted) {
            a->marks |= kActionExtracted;
          } else {
            Stop(a);
          }
          break;
        }
        case kImprintQuad:
          KYT_CHECK(ExtractImprintQuad(k, a, ctx));
          break;
        default:
          break;
      }
    }
    // Runs only after every action has been judged, so a failed element also undoes neighbours
    // that come after it in the list.
    for (int i = 0; i < ctx->actionCount; ++i) {
      LayerAction* a = ctx->actions[i];
      if (a == nullptr || !IsActionLive(k, a)) continue;
      KYT_CHECK(UndoNeighbourExtractions(k, a, ctx));
    }
  } catch (const std::bad_alloc&) {
    return kNoMemory;
  }
  return kOk;
}

}  // namespace kyt::volume
