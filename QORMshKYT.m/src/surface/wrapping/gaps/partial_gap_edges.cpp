/*
 * Splits edges of surface triangles that rays show to be only partly covered by a gap. Rays from
 * the faces of live tetrahedra first turn crossed tetrahedra InGap and mark the edges of partly
 * covered triangles; a second sweep then inserts a vertex at the midpoint of marked edges that are
 * long enough. The edge marks are the sole link between the two sweeps, so the shooting must be
 * complete before the first split. Byte stamps record which tetrahedra have already served as ray
 * sources, and each inserted vertex is added to the components' list. Nothing happens unless
 * precise gap refinement is on.
 */
#include "surface/wrapping/gaps/partial_gap_edges.hpp"

#include <algorithm>
#include <cmath>
#include <new>

#include "foundation/connectivity/entity_creation.hpp"
#include "foundation/connectivity/owner_lists.hpp"
#include "foundation/connectivity/surface_lookups.hpp"
#include "foundation/diagnostics/log.hpp"
#include "foundation/kernel/load_time_flags.hpp"
#include "foundation/kernel/single_kernel.hpp"
#include "foundation/kernel/topo_model.hpp"
#include "foundation/mesh/mesh_access.hpp"
#include "foundation/mesh/mesh_constants.hpp"
#include "foundation/storage/mesh_storage.hpp"
#include "kernel/operations/location/tetra_lookups.hpp"
#include "kernel/operations/remeshing/local_remesher.hpp"
#include "surface/wrapping/face_scan.hpp"
#include "surface/wrapping/gaps/gap_ray_support.hpp"
#include "surface/wrapping/wrap_step_support.hpp"

namespace kyt::kernel::VSWWrap {
namespace {

namespace TC = WrapTetraClass;
using GapRays::ForEachSamplePoint;
using GapRays::NewRayList;
using GapRays::OwnedList;
using GapRays::RayCounts;
using GapRays::RayHit;
using GapRays::ShootRay;

// The local edges of a tetrahedron, as vertex pairs.
constexpr int kLocalEdges[6][2] = {{1, 2}, {2, 3}, {3, 1}, {4, 1}, {4, 2}, {4, 3}};

bool IsDefinite(int c) { return c == TC::DomainDefinitely || c == TC::NonDomainDefinitely; }

// The byte stamps, requested when absent (then freed at the end of the step).
struct ByteStamps {
  Kernel& k;
  // Remembers whether this object requested the stamps, so the destructor leaves alone stamps that
  // existed before. As a local of Run it also frees its own on early returns and exceptions.
  bool owned;
  explicit ByteStamps(Kernel& kernel) : k(kernel), owned(kernel.mesh.tetraByteStamps == nullptr) {
    if (owned && KernelMesh::RequestTetraByteStamps(k) != 0) throw std::bad_alloc();
  }
  ~ByteStamps() {
    if (owned) KernelMesh::FreeTetraByteStamps(k);
  }
  ByteStamps(const ByteStamps&) = delete;
  ByteStamps& operator=(const ByteStamps&) = delete;
};

// A fresh byte stamp: at 255 every stamp and the counter are reset first.
int FreshByteStamp(MeshStore& m) {
  // The counter must fit in a byte. From 41 it simply gives 42; from 255 the stamps are zeroed,
  // slot 0 included, and 1 is returned, so no old stamp can equal a new one.
  if (m.tetraByteStamp == 255) {
    std::fill_n(m.tetraByteStamps, m.tetraCount + 1, std::uint8_t{0});
    m.tetraByteStamp = 0;
  }
  return ++m.tetraByteStamp;
}

bool HasImplicitSide(const Kernel& k, int f) {
  // Without side domains no triangle counts as implicit; an invalid domain index on either side is
  // passed over.
  if (!WrapSteps::HasSideDomains(k.mesh)) return false;
  for (const int side : {0, 1}) {
    const int d = TriangleSideDomain(k.mesh, f, side);
    if (TopoModel::IsValidTopoDomainIndex(k, d) && TopoModel::IsDomainImplicit(k, d)) return true;
  }
  return false;
}

// The kernel's edge -> triangle lists, built when absent (then destroyed at the end).
struct EdgeTriangleLists {
  Kernel& k;
  bool owned;
  explicit EdgeTriangleLists(Kernel& kernel) : k(kernel), owned(!KernelMesh::HasEdgeTriangleLists(kernel)) {
    if (owned && KernelMesh::BuildEdgeTriangleLists(k) != 0) throw std::bad_alloc();
  }
  ~EdgeTriangleLists() {
    if (owned) KernelMesh::DestroyEdgeTriangleLists(k);
  }
  EdgeTriangleLists(const EdgeTriangleLists&) = delete;
  EdgeTriangleLists& operator=(const EdgeTriangleLists&) = delete;
};

// Holds the state of one run: the ray lists, the remesher, the stamp, the search distance and the
// counts. It keeps references to the components and their kernel, which must outlive it.
class PartialGapSplitter {
 public:
  explicit PartialGapSplitter(VSWWrapComponents& c)
      : c_(c), k_(c.GetKernel()), m_(k_.mesh), crossed_(NewRayList(k_)), perFace_(NewRayList(k_)), remesher_(k_) {}

  int Run() {
    const ByteStamps stamps(k_);
    // One stamp serves the whole run, so a tetrahedron carrying it has already been a ray source.
    stamp_ = FreshByteStamp(m_);
    const KernelOptions& o = m_.options;
    // The larger gap size decides. Internal 0.5 with external 0 and resolution 0.01 gives 0.5;
    // with both gap sizes 0 the result is 0.01.
    distance_ = std::max(o.internalGapSize, c_.externalGapSize > 0 ? c_.externalGapSize : o.numericalResolution);
    for (int t = m_.tetraCount; t >= 1; --t) {
      if (!IsLiveTetra(m_, t)) continue;
      for (int f = 1; f <= 4; ++f) {
        if (const int r = ShootFromFace(t, f); r != 0) return r;
      }
    }
    remesher_.Reset();
    // The split of a surface edge follows the edge's triangles.
    const EdgeTriangleLists lists(k_);
    int r = 0;
    // The starting index is read once and then falls, so edges that splits append beyond it are
    // not visited, although their halves carry the mark too.
    for (int e = m_.edgeCount; e >= 1; --e) {
      if ((EdgeFlags(m_, e) & kEdgeDeleted) != 0 || m_.edgeMarks == nullptr || EdgeMark(m_, e) < c_.edgeMark) continue;
      if ((r = SplitEdge(e)) != 0) return r;
    }
    if (k_.params.IsDebug()) {
      LogTextUIntText(k_, 1, " Splitted ", static_cast<unsigned>(splits_),
                                  " edges that lie partially in gap");
    }
    // The last count is a fixed 0, because this step has no plane test that could reject a
    // tetrahedron.
    KernelMesh::LogTextIntTextIntTextIntText(k_, 1, "  classified ", counts_.gap, " tetrahedra involved in gaps (",
                                             counts_.degenerate, " triangles and ", 0, " tetra f-events)");
    return r;
  }

 private:
  int ClassOf(int t) const { return c_.JobClass(t); }
  void SetClass(int t, int cls) {
    if (c_.jobClasses != nullptr && t >= 0 && t <= c_.jobClassCount) c_.jobClasses[t] = cls;
  }
  // Faces are numbered from 1 and the table from 0, hence f - 1; without a neighbour table the
  // answer is 0.
  int NeighbourAcross(int t, int f) const { return m_.tetraNeighbours != nullptr ? TetraNeighbours(m_, t)[f - 1] : 0; }

  // The edges of triangle f between two surface vertices, stored and (with `live`) not
  // deleted, take the components' edge mark.
  void MarkTriangleEdges(int f, bool liveOnly) {
    if (m_.edgeMarks == nullptr) return;
    for (int i = 0; i < 3; ++i) {
      const int e = WrapSteps::TriangleSideEdge(k_, f, i);
      if (e == 0 || (liveOnly && (EdgeFlags(m_, e) & kEdgeDeleted) != 0)) continue;
      EdgeMark(m_, e) = c_.edgeMark;
    }
  }

  int ShootFromFace(int t, int f) {
    const int s0 = KernelMesh::GetTetraFaceTriangle(k_, t, f);
    if (s0 == 0 || KernelMesh::IsTriangleValid(k_, s0)) return 0;
    const NewWrap::OrientedFace face = NewWrap::ReadOrientedFace(k_, t, f);
    if (NewWrap::IsDegenerateFace(face.length)) {
      ++counts_.degenerate;
      return 0;
    }
    int hits = 0, misses = 0, failure = 0;
    perFace_->count = 0;
    // Set before the rays, so later sources that hit this tetrahedron recognise it; a face that
    // left above as degenerate does not set it.
    TetraByteStamp(m_, t) = static_cast<std::uint8_t>(stamp_);
    ForEachSamplePoint(face, [&](const double* p) {
      RayHit hit;
      failure = ShootRay(k_, t, f, p, face.normal, distance_, false, 0, crossed_.get(), hit);
      if (failure != 0) return false;
      if (hit.tetra < 1 || hit.cosine > c_.gapHitAngleCos) {
        ++misses;
        return true;
      }
      const NewWrap::OrientedFace back = NewWrap::ReadOrientedFace(k_, hit.tetra, hit.face);
      if (NewWrap::IsDegenerateFace(back.length)) {
        ++counts_.degenerate;
        return true;
      }
      ++hits;
      const int s2 = KernelMesh::GetTetraFaceTriangle(k_, hit.tetra, hit.face);
      for (int i = 0; i < crossed_->count; ++i) {
        const int u = crossed_->data[i];
        const int cls = ClassOf(u);
        // These classes stay as they are, and passing over InGap means a tetrahedron is counted
        // once. The ray has already been counted as a hit, whether or not it changes anything.
        if (IsDefinite(cls) || cls == TC::GapAdjacent || cls == TC::InGap) continue;
        if (u == hit.tetra && TetraByteStamp(m_, u) == stamp_) {
          // An earlier source: moved only across a live triangle of no implicit domain
          // whose other side is not definite, and its edges are marked.
          if (s2 < 1 || s2 > m_.triangleCount || IsTriangleDeleted(m_, s2) || HasImplicitSide(k_, s2) ||
              IsDefinite(ClassOf(NeighbourAcross(hit.tetra, hit.face)))) {
            continue;
          }
          // The other way round the triangle's edges are not marked here: a hit tetrahedron that
          // has not yet been a source gets its turn later in the sweep.
          MarkTriangleEdges(s2, true);
        }
        if (IntList::AppendList(perFace_.get(), crossed_.get()) != crossed_->count) throw std::bad_alloc();
        SetClass(u, TC::InGap);
        ++counts_.gap;
      }
      return true;
    });
    if (failure != 0) return failure;
    const int cls = ClassOf(t);
    // Read after the rays, so the class includes what they just changed. A face is partial when it
    // has no hits though its tetrahedron is in the gap, or when it has hits and more than 2
    // misses: 30 hits with 6 misses is partial, 34 with 2 is not.
    const bool partial = (hits == 0 && (cls == TC::GapAdjacent || cls == TC::InGap)) ||
                         (hits > 0 && misses > 2 && !IsDefinite(cls));
    if (partial && !IsDefinite(ClassOf(NeighbourAcross(t, f))) && !HasImplicitSide(k_, s0)) {
      // Deleted edges may be marked here too; the splitting sweep passes over them.
      MarkTriangleEdges(s0, false);
    }
    return 0;
  }

  // Splits edge e at its midpoint. 0, the growth's code, or -5 when the vertex table
  // cannot grow.
  int SplitEdge(int e) {
    const int p = EdgeVertices(m_, e)[0], q = EdgeVertices(m_, e)[1];
    // Copies: appending the vertex may move the coordinates.
    double a[3], b[3];
    std::copy_n(VertexPoint(m_, p), 3, a);
    std::copy_n(VertexPoint(m_, q), 3, b);
    const double length = std::hypot(b[0] - a[0], b[1] - a[1], b[2] - a[2]);
    const KernelOptions& o = m_.options;
    // Keeps each half at least surfaceMinSize and five times the numerical resolution long. With a
    // minimum size of 1, an edge of 1.8 is left whole and one of 2 may be split.
    if (length < 2.0 * o.surfaceMinSize || length < 10.0 * o.numericalResolution) return 0;
    const int v = KernelMesh::AppendVertex(k_, kKindSurface);
    if (v == 0) throw std::bad_alloc();
    // GrowClasses runs after every step that can change the number of entities: the new vertex,
    // its insertion and its retirement.
    if (const int r = c_.GrowClasses(); r != 0) return r;
    double* x = VertexPoint(m_, v);
    for (int i = 0; i < 3; ++i) x[i] = 0.5 * a[i] + 0.5 * b[i];
    int tetra = 0;
    KernelMesh::CollectEdgeShell(c_.kernelRef, p, q, 0, &tetra);
    int local = 0;
    if (tetra > 0 && IsLiveTetra(m_, tetra)) {
      const int* tv = TetraVertices(m_, tetra);
      for (int i = 0; i < 6 && local == 0; ++i) {
        // Finds the 1-based local edge in either direction, leaving 0 for none. For vertices (8,
        // 3, 5, 9) and the edge 5-3, the second pair {2, 3} matches and local becomes 2.
        const int u = tv[kLocalEdges[i][0] - 1], w = tv[kLocalEdges[i][1] - 1];
        if (VertexKind(m_, u) == kKindSurface && VertexKind(m_, w) == kKindSurface &&
            ((u == p && w == q) || (u == q && w == p))) {
          local = i + 1;
        }
      }
    }
    int done = 0;
    if (local != 0) {
      remesher_.Reset();
      // A failed insertion is not an error of the step: it is treated like an edge without a
      // tetrahedron, and the unused vertex is retired below.
      if (remesher_.Insert(v, tetra, local, &done) != 0) done = 0;
    }

    if (done == 0) {
      KernelMesh::RetireVertex(k_, v);
      return c_.GrowClasses();
    }
    if (const int r = c_.GrowClasses(); r != 0) return r;
    ++splits_;
    // The halves run from each old end to v and take over the mark, so the edge's parts stay
    // recognisable as marked.
    for (const int end : {p, q}) {
      const int half = KernelMesh::FindEdgeOfSurfaceVertices(k_, end, v);
      if (half != 0 && m_.edgeMarks != nullptr) EdgeMark(m_, half) = c_.edgeMark;
    }
    if (KeyTable1::Append(c_.newVertices, &v) == 0) return -5;
    return 0;
  }

  VSWWrapComponents& c_;
  Kernel& k_;
  MeshStore& m_;
  OwnedList crossed_;
  OwnedList perFace_;
  LocalRemesher remesher_;
  int stamp_ = 0;
  double distance_ = 0.0;
  RayCounts counts_;
  int splits_ = 0;
};

}  // namespace

int SplitPartialGapEdges(VSWWrapComponents& components) {
  // Tested before the splitter is built, so with the refinement off no lists are allocated and the
  // mesh is untouched.
  if (!PreciseWrapGapRefinementOn()) return 0;
  PartialGapSplitter splitter(components);
  return splitter.Run();
}

}  // namespace kyt::kernel::VSWWrap
