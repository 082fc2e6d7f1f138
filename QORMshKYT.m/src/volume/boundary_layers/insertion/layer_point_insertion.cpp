/*
 * Inserts the top vertices of a layer's points into the tetrahedral mesh and tracks which
 * tetrahedra fill each prism. The driver at the end goes through the actions kind by kind; each
 * extruded point gets a new or reused vertex, a cavity seeded from the tetrahedra next in line for
 * its actions, and a star of that cavity. The tetrahedra that then join bottom and top are
 * recorded in the actions and stamped as outside. These byte stamps are the shared state:
 * searches, swaps and cavities work on the inside stamp, so finished elements drop out of the
 * region. Insertion must therefore precede recording.
 */
#include "volume/boundary_layers/insertion/layer_point_insertion.hpp"

#include <cmath>
#include <memory>
#include <new>

#include "foundation/connectivity/work_lists.hpp"
#include "foundation/containers/int_list.hpp"
#include "foundation/containers/owned.hpp"
#include "foundation/errors/exceptions.hpp"
#include "foundation/errors/result_codes.hpp"
#include "foundation/geometry/orientation.hpp"
#include "foundation/grid/mesh_bucket_grid_ops.hpp"
#include "foundation/kernel/single_kernel.hpp"
#include "foundation/kernel/topo_model.hpp"
#include "foundation/mesh/mesh_access.hpp"
#include "foundation/mesh/tetra_local_vertices.hpp"
#include "foundation/metric/flagged_size_record.hpp"
#include "foundation/storage/mesh_storage.hpp"
#include "kernel/operations/balls/ball_ops.hpp"
#include "kernel/operations/cavity/cavity_ops.hpp"
#include "kernel/operations/cavity/index_map.hpp"
#include "kernel/operations/location/tetra_lookups.hpp"
#include "kernel/operations/remeshing/local_remesher.hpp"
#include "kernel/operations/shells/shell_swapper.hpp"
#include "vertex/closest_vertex.hpp"
#include "vertex/point_sizes.hpp"
#include "volume/boundary_layers/bookkeeping/layer_predicates.hpp"
#include "volume/boundary_layers/insertion/layer_imprints.hpp"
#include "volume/boundary_layers/records/layer_options.hpp"

namespace kyt::volume {

using kernel::IntList;
namespace KM = kernel::KernelMesh;

namespace {

// Bounds of the swap rescues: every successful swap changes the mesh around the vertex,
// but nothing guarantees that a run of swaps ends, so the loops stop after this many.
constexpr int kMaxRescueSwaps = 64;

bool HasVertex(const kernel::MeshStore& m, int t, int v) {
  const int* tv = kernel::TetraVertices(m, t);
  return tv[0] == v || tv[1] == v || tv[2] == v || tv[3] == v;
}

bool IsConnected(const kernel::MeshStore& m, int v) {
  return v >= 1 && v <= m.vertexCount && !kernel::IsVertexDeleted(m, v) && m.vertexTetra != nullptr &&
         kernel::VertexTetra(m, v) != 0;
}

int IncidentTetra(const kernel::MeshStore& m, int v) {
  return v >= 1 && v <= m.vertexCount && m.vertexTetra != nullptr ? kernel::VertexTetra(m, v) : 0;
}

// Without the stamp array every tetrahedron reads as 0, which matches a non-zero inside stamp
// nowhere.
std::uint8_t Stamp(const kernel::MeshStore& m, int t) {
  return m.tetraByteStamps != nullptr ? kernel::TetraByteStamp(m, t) : 0;
}

// Whether an action of the point takes part in seeding and recording.
bool IsActiveAction(const kernel::Kernel& k, const LayerAction* a) {
  // Halves are left out because their hexahedral action visits them itself; taking them here too
  // would handle the same half twice.
  return a != nullptr && (a->marks & kActionStopped) == 0 && (a->marks & kActionHalf) == 0 && IsActionLive(k, a) &&
         !AnyPointRejected(k, a);
}

// Tetrahedra of infinite domains become outside, then whatever still has stamp 0 becomes inside.
// Other stamps stay: with inside 1 and outside 2, a recorded tetrahedron of a finite domain keeps
// its 2 while an unstamped one turns into 1.
void Relabel(kernel::Kernel& k, int insideStamp, int outsideStamp) {
  kernel::MeshStore& m = k.mesh;
  if (m.tetraByteStamps == nullptr) return;
  for (int t = 1; t <= m.tetraCount; ++t) {
    if (kernel::IsTetraDeleted(m, t)) continue;
    const int d = m.tetraDomains != nullptr ? kernel::TetraDomain(m, t) : 0;
    if (kernel::TopoModel::IsValidTopoDomainIndex(k, d) && kernel::TopoModel::IsDomainInfinite(k, d)) {
      kernel::TetraByteStamp(m, t) = static_cast<std::uint8_t>(outsideStamp);
    }
  }
  for (int t = 1; t <= m.tetraCount; ++t) {
    if (!kernel::IsTetraDeleted(m, t) && kernel::TetraByteStamp(m, t) == 0) {
      kernel::TetraByteStamp(m, t) = static_cast<std::uint8_t>(insideStamp);
    }
  }
}

// The swap rescue around vertex c: the shells of the edges from c to its ball vertices,
// inside the layer's region, until one swaps. The ball must have been built on `lists`.
int SwapAroundBall(kernel::Kernel& k, int c, kernel::KernelWorkLists& lists, kernel::ShellSwapper& swapper,
                   int insideStamp, bool* swapped) {
  (void)k;
  *swapped = false;
  const int n = lists.ballVertices != nullptr ? lists.ballVertices->count : 0;
  for (int i = 1; i <= n; ++i) {
    const int u = IntList::At(lists.ballVertices, i);
    if (u == c) continue;
    swapper.Reset();
    swapper.a = c;
    swapper.b = u;
    // The two lists run in parallel: entry i of the first-seen list is a tetrahedron belonging to
    // ball vertex i, which gives the shell a place to start.
    swapper.seedTetra = IntList::At(lists.firstSeenTetras, i);
    swapper.tagFilter = insideStamp;
    int built = 0;
    KYT_CHECK(swapper.BuildShell(&built));
    if (built == 0 || swapper.shellSize == 0) continue;
    int done = 0;
    KYT_CHECK(swapper.SwapShell(&LayerShellOptions, &done));
    if (done != 0) {
      *swapped = true;
      // The ball lists describe the mesh before the swap, so the caller has to rebuild the ball
      // before using them again.
      return kOk;
    }
  }
  return kOk;
}

// Collects only tetrahedra with the inside stamp. A builder that succeeds with an empty ball is
// reported as not built, so callers may read the lists without a further count check.
int BuildInsideBall(kernel::KernelWorkLists& lists, int v, int insideStamp, bool* built) {
  kernel::KernelWorkLists::Clear(lists);
  lists.vertex = v;
  lists.startTetra = 0;
  lists.stampFilter = insideStamp;
  int ok = 0;
  KYT_CHECK(KM::BuildBall(lists, &LayerBallOptions, &ok));
  *built = ok != 0 && lists.ballTetras != nullptr && lists.ballTetras->count > 0;
  return kOk;
}

// One prism of the point, or one half of a hexahedral action: each point not yet
// inserted, the action given up once one of its points is rejected.
int InsertPrismPoints(kernel::Kernel& k, LayerAction* prism, const LayerContext* ctx, int mode,
                      kernel::IndexMap& map, kernel::KernelWorkLists& lists, kernel::ShellSwapper& swapper,
                      int insideStamp, int outsideStamp) {
  for (int i = 0; i < 3; ++i) {
    LayerPoint* p = prism->points[i];
    if (p == nullptr) return kFailed;
    if (p->status == kPointInserted) continue;
    // Tested ahead of each point, because the previous insertion, or another action sharing a
    // point, may have rejected one. A rejection of the last point is left for the caller to find.
    if (AnyPointRejected(k, prism)) return kOk;
    KYT_CHECK(InsertLayerPoint(k, p, ctx, mode, map, lists, swapper, insideStamp, outsideStamp));
  }
  return kOk;
}


}  // namespace

// The natural logarithm of the height ratio: 1.2 over 1.0 gives about 0.182, and equal heights
// give 0. A missing, negative or NaN height also yields 0, meaning no growth.
double LayerGrowthExponent(const LayerPoint* point) {
  if (point == nullptr || !(point->previousHeight > 0.0) || !(point->height > 0.0)) return 0.0;
  return std::log(point->height / point->previousHeight);
}

int AnisotropicPointSize(kernel::Kernel& k, const LayerPoint* point, double g, const double* target,
                         kernel::FlaggedSizeRecord* out) {
  if (point == nullptr || target == nullptr || out == nullptr) return kFailed;
  kernel::MeshStore& m = k.mesh;
  const int b = point->bottom;
  if (b < 1 || b > m.vertexCount) return kFailed;
  const double* pb = kernel::VertexPoint(m, b);
  // Success without touching the output, so a caller that may pass the bottom's own position has
  // to initialise the record beforehand, as the insertion functions do with an empty initialiser.
  if (pb[0] == target[0] && pb[1] == target[1] && pb[2] == target[2]) return kOk;
  kernel::VertexSizeRecord work{};
  kernel::VertexSizeRecord::Clear(&out->record);
  kernel::VertexSizeRecord::Clear(&work);
  out->flags = 0;
  double* metric = nullptr;
  KYT_CHECK(KM::GetVertexMetric(k, b, &metric));
  if (metric == nullptr) return kFailed;
  if (m.options.metricSize == 6) {
    kernel::VertexSizeRecord::SetMetric(&work, metric);
  } else {
    // An isotropic size h as the tensor I / h^2 (xx, xy, yy, xz, yz, zz).
    const double h = metric[0];
    if (!(h > 0.0)) return kFailed;
    // For h = 0.5 the factor is 1 / 0.25 = 4 and the tensor (4, 0, 4, 0, 0, 4).
    const double c = 1.0 / (h * h);
    const double tensor[6] = {c, 0.0, c, 0.0, 0.0, c};
    kernel::VertexSizeRecord::SetMetric(&work, tensor);
  }
  KM::CallUserCallbackB(k, &work, point->direction, 0.0, g, &out->record);
  // When the eigenvalues nearly agree, their directions are arbitrary and depend on rounding. The
  // coordinate axes replace them while the three sizes stay as computed.
  if (kernel::VertexSizeRecord::IsEigenSpreadWithin(&out->record, 0.0001) != 0) {
    double e1[3], e2[3], e3[3], h1 = 0.0, h2 = 0.0, h3 = 0.0;
    kernel::VertexSizeRecord::GetEigenDecomposition(&out->record, e1, e2, e3, &h1, &h2, &h3);
    const double x[3] = {1.0, 0.0, 0.0}, y[3] = {0.0, 1.0, 0.0}, z[3] = {0.0, 0.0, 1.0};
    kernel::VertexSizeRecord::SetEigenSystem(&out->record, x, y, z, h1, h2, h3);
    kernel::VertexSizeRecord::EnsureMetric(&out->record);
  }
  return kOk;
}

// Finds the tetrahedron that the prism fills next. For bottoms a, b, c and tops A, B, C, the first
// tetrahedron abcA is left through the face opposite a, the next one bcAB through the face
// opposite b, and the last is cABC. An output of 0 with kOk means there is none at present.
int NextPrismTetra(kernel::Kernel& k, const LayerAction* prism, const LayerPoint* point, int* out, int insideStamp) {
  if (out == nullptr) return kFailed;
  *out = 0;
  if (prism == nullptr || point == nullptr) return kFailed;
  const kernel::MeshStore& m = k.mesh;
  int candidate = 0;
  if (prism->exitFace >= 1 && prism->exitFace <= 4 && (prism->recordedTetras[0] != 0)) {
    // The exit face is a local face number of the tetrahedron recorded last, so it only makes
    // sense together with that tetrahedron.
    const int t = prism->recordedTetras[1] != 0 ? prism->recordedTetras[1] : prism->recordedTetras[0];
    if (kernel::IsLiveTetra(m, t)) candidate = kernel::TetraNeighbours(m, t)[prism->exitFace - 1];
  } else if (prism->keptTetra != 0 && prism->keptFace >= 1 && prism->keptFace <= 4) {
    if (kernel::IsLiveTetra(m, prism->keptTetra)) candidate = kernel::TetraNeighbours(m, prism->keptTetra)[prism->keptFace - 1];
  } else {
    int b[3];
    for (int i = 0; i < 3; ++i) {
      if (prism->points[i] == nullptr) return kOk;
      b[i] = prism->points[i]->bottom;
      if (b[i] < 1 || b[i] > m.vertexCount) return kOk;
    }
    KYT_CHECK(KM::FindTetraWithTriangle(k, b[0], b[1], b[2], 0, &candidate));
  }
  if (!kernel::IsLiveTetra(m, candidate)) return kOk;
  // A candidate without this point's bottom belongs to the turn of another point, and one with a
  // different stamp lies outside the region or in a finished element.
  if (!HasVertex(m, candidate, point->bottom) || Stamp(m, candidate) != insideStamp) return kOk;
  *out = candidate;
  return kOk;
}

// Asks each half that is not stopped for its own next tetrahedron; out[0] and out[1] keep the
// order of the halves, and one of them may stay 0.
int NextHexaTetras(kernel::Kernel& k, LayerAction* hexa, const LayerPoint* point, int* out, int insideStamp) {
  if (out == nullptr) return kFailed;
  out[0] = out[1] = 0;
  if (hexa == nullptr || point == nullptr || hexa->halves[0] == nullptr || hexa->halves[1] == nullptr) return kFailed;
  auto ask = [&]() -> int {
    for (int h = 0; h < 2; ++h) {
      const LayerAction* half = hexa->halves[h];
      if ((half->marks & kActionStopped) != 0) continue;
      KYT_CHECK(NextPrismTetra(k, half, point, &out[h], insideStamp));
    }
    return kOk;
  };
  KYT_CHECK(ask());
  if (out[0] != 0 || out[1] != 0) return kOk;
  LayerAction* h0 = hexa->halves[0];
  LayerAction* h1 = hexa->halves[1];
  // Going on needs both halves untouched, with no exit face yet, and both with a kept tetrahedron.
  // In any other state two zeros are the answer.
  if (h0->exitFace != 0 || h1->exitFace != 0 || h0->keptTetra == 0 || h1->keptTetra == 0) return kOk;
  const kernel::MeshStore& m = k.mesh;
  if (!kernel::IsLiveTetra(m, h0->keptTetra) || !kernel::IsLiveTetra(m, h1->keptTetra)) return kOk;
  if (h0->keptFace < 1 || h0->keptFace > 4 || h1->keptFace < 1 || h1->keptFace > 4) return kOk;
  // Both kept faces must lead to one and the same tetrahedron, which is the case when it spans the
  // two triangles of the quadrangle.
  const int q = kernel::TetraNeighbours(m, h0->keptTetra)[h0->keptFace - 1];
  if (!kernel::IsLiveTetra(m, q) || q != kernel::TetraNeighbours(m, h1->keptTetra)[h1->keptFace - 1]) return kOk;
  if (Stamp(m, q) != insideStamp) return kOk;
  int faces[4], n = 0;
  for (int f = 1; f <= 4; ++f) {
    const int nb = kernel::TetraNeighbours(m, q)[f - 1];
    if (!kernel::IsLiveTetra(m, nb) || Stamp(m, nb) != insideStamp) faces[n++] = f;
  }
  if (n != 2) return kOk;
  // The shared tetrahedron on the quadrangle's diagonal: each half grows out through one
  // of its two faces towards the outside.
  h0->keptTetra = q;
  h0->keptFace = faces[0];
  h1->keptTetra = q;
  h1->keptFace = faces[1];
  return ask();
}

// Rebuilds the seed list from nothing, since tetrahedra noted for an earlier attempt may be gone
// after a swap. Imprint actions add no seeds, and two actions may contribute the same tetrahedron
// twice.
int SeedPointCavity(kernel::Kernel& k, LayerPoint* point, int insideStamp, int outsideStamp) {
  (void)outsideStamp;
  if (point == nullptr || point->seeds == nullptr) return kFailed;
  IntList::Clear(point->seeds);
  for (int i = 0; i < point->actionCount; ++i) {
    LayerAction* a = point->actions[i];
    if (!IsActiveAction(k, a)) continue;
    int found[2] = {0, 0};
    if (a->kind == kExtrusionPrism) {
      KYT_CHECK(NextPrismTetra(k, a, point, &found[0], insideStamp));
    } else if (a->kind == kExtrusionHexa) {
      KYT_CHECK(NextHexaTetras(k, a, point, found, insideStamp));
    }
    for (const int t : found) {
      if (t != 0 && IntList::Append(point->seeds, t) == 0) return kNoMemory;
    }
  }
  return kOk;
}

// Run after the point's vertex has joined the mesh: the next tetrahedron in line must now hold
// both bottom and top. If it lacks the top, nothing is recorded and the action keeps its state.
int RecordPrismTetra(kernel::Kernel& k, LayerAction* prism, const LayerPoint* point, int insideStamp,
                     int outsideStamp) {
  if (prism == nullptr || point == nullptr) return kFailed;
  int t = 0;
  KYT_CHECK(NextPrismTetra(k, prism, point, &t, insideStamp));
  if (t == 0) return kOk;
  kernel::MeshStore& m = k.mesh;
  if (!HasVertex(m, t, point->top)) return kOk;
  // Face f is opposite local vertex f: the faces without the bottom are the one opposite it.
  const int exit = kernel::LocalVertexOf(m, t, point->bottom);
  if (exit == 0) return kOk;
  // The outside stamp takes the tetrahedron out of the region, so the stamp test of a later search
  // does not accept it for another element.
  if (m.tetraByteStamps != nullptr) kernel::TetraByteStamp(m, t) = static_cast<std::uint8_t>(outsideStamp);
  prism->exitFace = exit;
  for (int s = 0; s < 3; ++s) {
    // Takes the first free slot. Filling the third completes the prism, which the protected mark
    // notes.
    if (prism->recordedTetras[s] != 0) continue;
    prism->recordedTetras[s] = t;
    if (s == 2) prism->marks |= kActionProtected;
    break;
  }
  return kOk;
}

int RecordPointTetras(kernel::Kernel& k, LayerPoint* point, int insideStamp, int outsideStamp) {
  if (point == nullptr) return kFailed;
  // The first failing code is remembered while the loop goes on, so one failing action does not
  // keep the others from recording their tetrahedra.
  int first = kOk;
  for (int i = 0; i < point->actionCount; ++i) {
    LayerAction* a = point->actions[i];
    if (!IsActiveAction(k, a)) continue;
    int rc = kOk;
    if (a->kind == kExtrusionPrism) {
      rc = RecordPrismTetra(k, a, point, insideStamp, outsideStamp);
    } else if (a->kind == kExtrusionHexa) {
      for (LayerAction* half : a->halves) {
        if (half == nullptr || (half->marks & kActionStopped) != 0) continue;
        const int r = RecordPrismTetra(k, half, point, insideStamp, outsideStamp);
        if (rc == kOk) rc = r;
      }
      // A hexahedral action counts as protected when both its halves are stopped (their
      // own protected marks are not read).
      const bool bothStopped = a->halves[0] != nullptr && a->halves[1] != nullptr &&
                               (a->halves[0]->marks & kActionStopped) != 0 &&
                               (a->halves[1]->marks & kActionStopped) != 0;
      if (bothStopped) {
        a->marks |= kActionProtected;
      } else {
        a->marks &= static_cast<std::uint8_t>(~kActionProtected);
      }
    }
    if (first == kOk) first = rc;
  }
  return first;
}

// Tries to collapse the vertex held in the point's top, and after each failure swaps one edge
// around it and tries again. This is best effort: kOk is also returned when the vertex is still
// there.
int RemoveVertexNearTarget(kernel::Kernel& k, const LayerPoint* point, kernel::KernelWorkLists& lists,
                           kernel::ShellSwapper& swapper, int insideStamp, int outsideStamp) {
  (void)outsideStamp;
  if (point == nullptr) return kFailed;
  const kernel::MeshStore& m = k.mesh;
  const int v = point->top;
  if (v < 1 || v > m.vertexCount) return kOk;
  for (int round = 0; round <= kMaxRescueSwaps; ++round) {
    if (!IsConnected(m, v)) return kOk;
    bool built = false;
    // Rebuilt every round because the swap at the end of the last round made the lists stale.
    KYT_CHECK(BuildInsideBall(lists, v, insideStamp, &built));
    if (!built) return kOk;
    int kept = 0;
    KYT_CHECK(KM::CollapseBallDefault(lists, &LayerBallOptions, &kept));
    if (kept != 0) return kOk;
    bool swapped = false;
    KYT_CHECK(SwapAroundBall(k, v, lists, swapper, insideStamp, &swapped));
    if (!swapped) return kOk;
  }
  return kOk;
}

// Works in two stages. The first, only for a point without a top, computes target and size and
// picks or appends the vertex; the second connects it through a cavity. A repeated call for an
// uninserted point skips to the second stage and keeps its vertex.
int InsertLayerPoint(kernel::Kernel& k, LayerPoint* point, const LayerContext* ctx, int mode, kernel::IndexMap& map,
                     kernel::KernelWorkLists& lists, kernel::ShellSwapper& swapper, int insideStamp,
                     int outsideStamp) {
  if (point == nullptr || ctx == nullptr) return kFailed;
  kernel::MeshStore& m = k.mesh;
  const int b = point->bottom;
  if (b < 1 || b > m.vertexCount) return kFailed;
  if (point->top == 0) {
    if (point->height == 0.0) {
      point->status = kPointRejected;
      return kOk;
    }
    const double g = LayerGrowthExponent(point);
    if (m.vertexLayerTags == nullptr) KYT_CHECK(KM::RequestVertexLayerTags(k));
    if (m.vertexLayerOrigins == nullptr) KYT_CHECK(KM::RequestVertexLayerOrigins(k));
    kernel::VertexLayerTag(m, point->base) = 0;
    kernel::VertexLayerOrigin(m, point->base) = point->base;
    double target[3];
    for (int i = 0; i < 3; ++i) target[i] = kernel::VertexPoint(m, b)[i];
    KYT_CHECK(LayerPointTarget(k, point, point->height, target));
    kernel::FlaggedSizeRecord size{};
    KYT_CHECK(AnisotropicPointSize(k, point, g, target, &size));
    // Points with either mark skip the search for a close vertex, so they are neither rejected for
    // nor merged with a neighbour.
    const bool mandatory = (point->marks & (kPointMandatory | kPointImportant)) != 0;
    bool reused = false;
    if (!mandatory) {
      int tetra = IncidentTetra(m, b);
      KYT_CHECK(KM::InsertVertexWithSize(k, target, &size, &point->bottom, 1, &tetra, g));
      int near = 0;
      KYT_CHECK(KM::FindClosestVertex(k, target, &size, &near));
      if (near != 0) {
        // A volume vertex with an origin already belongs to a layer; taking it would tie two layer
        // columns together, so the point gives way.
        if (kernel::VertexKind(m, near) == kernel::kKindVolume && kernel::VertexLayerOrigin(m, near) != 0) {
          point->status = kPointRejected;
          return kOk;
        }
        // A free volume vertex close enough becomes the top itself. It stays at its own position,
        // with its tag and origin unchanged, and being connected already it passes the cavity loop
        // by.
        if (kernel::VertexKind(m, near) == kernel::kKindVolume) {
          point->top = near;
          reused = true;
        } else {
          // A vertex of another kind cannot serve as the top. It is lent to the point only because
          // the removal reads its vertex from there, and the field returns to 0 before the code is
          // checked, so a failure leaves no foreign vertex in it.
          point->top = near;
          const int rc = RemoveVertexNearTarget(k, point, lists, swapper, insideStamp, outsideStamp);
          point->top = 0;
          KYT_CHECK(rc);
        }
      }
    }
    if (!reused) {
      const int t = KM::AppendVertex(k, kernel::kKindVolume);
      if (t == 0) return kNoMemory;
      double* x = kernel::VertexPoint(m, t);
      for (int i = 0; i < 3; ++i) x[i] = target[i];
      kernel::VertexLayerOrigin(m, t) = point->base;
      // The origin is set for every appended vertex, but only a mandatory point carries the layer
      // number as its tag; the others get 0.
      kernel::VertexLayerTag(m, t) = (point->marks & kPointMandatory) != 0 ? ctx->layer : 0;
      point->top = t;
      KM::SetVertexSizeRecord(k, t, &size);
      KYT_CHECK(KM::InsertVertexInGrid(k, t));
    }
  }
  const int t = point->top;
  // Up to 65 attempts, one more than the swap limit, because the first needs no swap before it.
  for (int round = 0; !IsConnected(m, t) && round <= kMaxRescueSwaps; ++round) {
    if (point->status == kPointUnused) point->status = kPointUninserted;
    map.vertex = t;
    map.byteTag = static_cast<std::uint8_t>(insideStamp);
    map.startTetra = IncidentTetra(m, b);
    KYT_CHECK(SeedPointCavity(k, point, insideStamp, outsideStamp));
    int ok = 0;
    // Mode 2 builds the cavity without handing over seeds and is the mode with the swap rescue;
    // the other modes start from the point's seeds and try once.
    if (mode == 2) {
      KYT_CHECK(KM::BuildCavityDefault(k, map, &LayerCavityOptions, &ok));
    } else {
      KYT_CHECK(KM::BuildCavity(k, map, point->seeds, &LayerCavityOptions, &ok));
    }
    if (ok != 0 && map.cavity != nullptr && map.cavity->count > 0) {
      int starred = 0;
      KYT_CHECK(KM::StarCavity(k, map, &starred));
      // Leaves the loop whatever the star reports; the connection test below decides whether the
      // point counts as inserted.
      break;
    }
    // The target located in a tetrahedron outside the layer's region (beyond the surface
    // or inside an element made so far).
    if (map.reason == kernel::kCavityReasonLocatedByteTag) {
      point->status = kPointRejected;
      return kOk;
    }
    if (mode != 2) break;
    // Rescue: swap the shells of the bottom's edges inside the layer's region (the ball
    // restricted to the inside stamp) and try the cavity again.
    bool built = false;
    KYT_CHECK(BuildInsideBall(lists, b, insideStamp, &built));
    if (!built) {
      point->status = kPointRejected;
      return kOk;
    }
    bool swapped = false;
    KYT_CHECK(SwapAroundBall(k, b, lists, swapper, insideStamp, &swapped));
    if (!swapped) {
      if (!IsConnected(m, t)) point->marks |= kPointWarning;
      break;
    }
  }
  if (IsConnected(m, t)) {
    point->status = kPointInserted;
    // Recording looks for tetrahedra that contain the new top, and these exist only once the
    // cavity has been starred.
    return RecordPointTetras(k, point, insideStamp, outsideStamp);
  }
  if (point->status == kPointUnused) point->status = kPointUninserted;
  return kOk;
}

// One set of work objects serves all points of the call. Their constructors may throw, so
// bad_alloc is turned into the no-memory code here instead of leaving through a caller that
// expects codes.
int InsertLayerPoints(kernel::Kernel& k, LayerContext* ctx, int mode, int insideStamp, int outsideStamp) {
  if (ctx == nullptr) return kFailed;
  try {
    kernel::IndexMap map(k, 100);
    kernel::OwnedWorkLists owned(k, 100);
    kernel::ShellSwapper swapper(k, 100);
    const kernel::Owned<IntList> visited(IntList::Create(10));
    if (visited == nullptr) return kNoMemory;
    kernel::LocalRemesher remesher(k);
    kernel::KernelWorkLists& lists = owned.lists;
    // Imprints come before extrusions, so a point shared between the two already has its vertex on
    // the neighbouring surface when the prism or hexahedron reaches it, and is then skipped as
    // inserted.
    constexpr int kinds[4] = {kImprintEdge, kImprintQuad, kExtrusionHexa, kExtrusionPrism};
    for (const int kind : kinds) {
      for (int i = 0; i < ctx->actionCount; ++i) {
        LayerAction* a = ctx->actions[i];
        if (a == nullptr) return kFailed;
        if (a->kind != kind || (a->marks & kActionStopped) != 0 || !IsActionLive(k, a)) continue;
        // Modes 1 and 2 deal with extrusions alone; imprints are placed in mode 0.
        if ((mode == 1 || mode == 2) && kind != kExtrusionPrism && kind != kExtrusionHexa) continue;
        if (AllPointsInserted(k, a) || AnyPointRejected(k, a)) continue;
        switch (kind) {
          case kExtrusionPrism:
            KYT_CHECK(InsertPrismPoints(k, a, ctx, mode, map, lists, swapper, insideStamp, outsideStamp));
            break;
          case kExtrusionHexa:
            if (a->halves[0] == nullptr || a->halves[1] == nullptr) return kFailed;
            if (!AllPointsInserted(k, a->halves[0])) {
              KYT_CHECK(InsertPrismPoints(k, a->halves[0], ctx, mode, map, lists, swapper, insideStamp,
                                          outsideStamp));
            }
            // The halves share points, so a rejection in the first half already spoils the whole
            // hexahedron and the second is not started.
            if (!AnyPointRejected(k, a->halves[0]) && !AllPointsInserted(k, a->halves[1])) {
              KYT_CHECK(InsertPrismPoints(k, a->halves[1], ctx, mode, map, lists, swapper, insideStamp,
                                          outsideStamp));
            }
            break;
          case kImprintEdge:
            if (mode != 0) break;
            // A null point is passed on deliberately, as the callee turns it into a failure code.
            // An imprint point that was tried before is no longer unused and is not tried again
            // here.
            if (a->points[0] == nullptr || a->points[0]->status == kPointUnused) {
              KYT_CHECK(InsertImprintEdgePoint(k, a->points[0], ctx, a->wire, lists, visited.get(), remesher));
            }
            break;
          case kImprintQuad: {
            if (mode != 0) break;
            for (int j = 0; j < 2; ++j) {
              LayerPoint* p = a->points[j];
              if (p == nullptr) return kFailed;
              if (p->status != kPointUnused) continue;
              const int* tri = a->unlayeredTriangle;
              double n[3];
              // The normal of the unlayered triangle is what the projection compares surface
              // triangles with, by the ridge angle. Its sign does not matter there.
              kernel::TriangleUnitNormal(kernel::VertexPoint(k.mesh, tri[0]), kernel::VertexPoint(k.mesh, tri[1]),
                                         kernel::VertexPoint(k.mesh, tri[2]), n);
              KYT_CHECK(InsertImprintQuadPoint(k, p, ctx, n, lists, remesher));
            }
            break;
          }
          default:
            break;
        }
      }
      // Done after each kind, so that with non-zero stamps the next kind meets no live tetrahedron
      // that is still at 0. A failing code returns before this pass.
      Relabel(k, insideStamp, outsideStamp);
    }
  } catch (const std::bad_alloc&) {
    return kNoMemory;
  }
  return kOk;
}

}  // namespace kyt::volume
