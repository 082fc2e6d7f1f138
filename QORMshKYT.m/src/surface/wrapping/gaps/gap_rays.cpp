/*
 * Finds the tetrahedra that lie in gaps by shooting rays from 36 sample points of each examined
 * surface face and reclassing what they cross on the way to a facing surface. Both collectors
 * follow one path: choose a face, walk each ray, test the hit, then change the crossed tetrahedra,
 * whose new classes later rays see. The NewWrap form also consults side classes and writes InGap;
 * the VSWWrap form ignores sides and, in precise mode, settles a face's tetrahedra after its last
 * ray. One scratch list serves successive rays, so its content must be used before the next.
 */
#include "surface/wrapping/gaps/gap_rays.hpp"

#include <algorithm>
#include <memory>
#include <new>

#include "foundation/connectivity/surface_lookups.hpp"
#include "foundation/containers/int_list.hpp"
#include "foundation/diagnostics/log.hpp"
#include "foundation/geometry/vector3.hpp"
#include "foundation/kernel/load_time_flags.hpp"
#include "foundation/kernel/single_kernel.hpp"
#include "foundation/mesh/mesh_access.hpp"
#include "kernel/operations/location/point_walks.hpp"
#include "surface/wrapping/face_scan.hpp"
#include "surface/wrapping/gaps/gap_pass_support.hpp"
#include "surface/wrapping/gaps/gap_ray_support.hpp"

namespace kyt::kernel {

namespace {

using GapRays::ForEachSamplePoint;
using GapRays::LogRayCounts;
using GapRays::NewRayList;
using GapRays::OwnedList;
using GapRays::RayCounts;
using GapRays::RayHit;
using GapRays::ShootRay;

// A vertex this far behind a face's plane keeps a crossed tetrahedron out of the gap.
constexpr double kBehindPlane = 1e-6;

// A vertex of u lies more than 1e-6 behind the source face's plane or the hit face's.
bool HasVertexBehind(const Kernel& k, int u, const NewWrap::OrientedFace& source, const NewWrap::OrientedFace& hit) {
  for (int i = 0; i < 4; ++i) {
    const double* v = VertexPoint(k.mesh, TetraVertices(k.mesh, u)[i]);
    double a[3], b[3];
    Sub3(v, source.points[0], a);
    Sub3(v, hit.points[0], b);
    // Both normals point into the gap, so a negative product means behind. With unit normals,
    // -5e-7 is tolerated as rounding and -2e-6 puts the tetrahedron out; one vertex behind one
    // plane is enough.
    if (Dot3(a, source.normal) < -kBehindPlane || Dot3(b, hit.normal) < -kBehindPlane) return true;
  }
  return false;
}

}  // namespace

int NewWrap::CollectGapTetras(WrapContext& context) {
  Kernel& k = context.GetKernel();
  const double d = context.gapSize > 0 ? context.gapSize : k.mesh.options.numericalResolution;
  OwnedList crossed = NewRayList(k);
  const bool filter = context.skipDomainFaces != 0;
  RayCounts n;
  for (int t = 1; t <= k.mesh.tetraCount; ++t) {
    if (!IsLiveTetra(k.mesh, t) || context.TetraClass(t) == WrapTetraClass::DomainDefinitely) continue;
    for (int f = 1; f <= 4; ++f) {
      const int s = KernelMesh::GetTetraFaceTriangle(k, t, f);
      if (s == 0 || SkipsFaceOfDomain(context, s)) continue;
      const OrientedFace face = ReadOrientedFace(k, t, f);
      const int o = FaceOrientation(k, s, face.ids[0], face.ids[1], face.ids[2]);
      // The two orientations are tested in opposite senses: in the triangle's own order a NotGap
      // first side skips the face, while in reverse order the face is skipped unless its second
      // side is NotGap. Any other orientation value passes both tests.
      if (o == 1 && context.FirstSideClass(s) == WrapTriangleClass::NotGap) continue;
      if (o == -1 && context.SecondSideClass(s) != WrapTriangleClass::NotGap) continue;
      if (IsDegenerateFace(face.length)) {
        ++n.degenerate;
        continue;
      }
      // The sampler only reports that it was stopped, so the walk's code is kept out here and
      // examined once the sampling ends.
      int failure = 0;
      ForEachSamplePoint(face, [&](const double* p) {
        RayHit hit;
        failure = ShootRay(k, t, f, p, face.normal, d, filter, context.domain, crossed.get(), hit);
        if (failure != 0) return false;
        // A ray counts when it reached a face whose cosine does not exceed the limit: with a limit
        // of -0.5, -0.9 is a hit and -0.2 is not.
        if (hit.tetra < 1 || hit.cosine > context.gapHitAngleCos ||
            context.TetraClass(hit.tetra) == WrapTetraClass::DomainDefinitely) {
          return true;
        }
        const OrientedFace back = ReadOrientedFace(k, hit.tetra, hit.face);
        if (IsDegenerateFace(back.length)) {
          ++n.degenerate;
          return true;
        }
        const int s2 = KernelMesh::GetTetraFaceTriangle(k, hit.tetra, hit.face);
        if (s2 == 0) return true;
        const int* side = SideSeenFromTetraFace(context, s2, back);
        // Only an entry that says NotGap rejects the hit; a missing side entry lets it through.
        if (side != nullptr && *side == WrapTriangleClass::NotGap) return true;
        for (int i = 0; i < crossed->count; ++i) {
          const int u = crossed->data[i];
          int* entry = TetraClassEntry(context, u);
          if (entry == nullptr) continue;
          // InGap is among the classes passed over, so a tetrahedron crossed by many rays adds to
          // the gap count once.
          const int c = *entry;
          if (c == WrapTetraClass::DomainDefinitely || c == WrapTetraClass::NonDomainDefinitely ||
              c == WrapTetraClass::InGap || c == WrapTetraClass::GapAdjacent) {
            continue;
          }
          // The two end tetrahedra own the faces themselves and are exempt from the plane test.
          // Rejections count events: one tetrahedron rejected on all 36 rays of a face adds 36.
          if (u != t && u != hit.tetra && HasVertexBehind(k, u, face, back)) {
            ++n.rejected;
          } else {
            *entry = WrapTetraClass::InGap;
            ++n.gap;
          }
        }
        return true;
      });
      if (failure != 0) {
        // The counts are logged before the failure is passed on, and classes set by earlier rays
        // remain.
        LogRayCounts(k, n);
        return failure;
      }
    }
  }
  LogRayCounts(k, n);
  return 0;
}

int VSWWrap::CollectGapTetras(const GapRayContext& context) {
  Kernel& k = context.kernel;
  double d = context.mode == OldWrapMode::External         ? context.externalGapSize
             : context.mode == OldWrapMode::MaxHoleClosure ? std::max(context.holeSize, context.externalGapSize)
                                                           : context.internalGapSize;
  // A distance of 0 is kept in MaxHoleClosure and replaced elsewhere. With a hole size of 5 and an
  // external gap of 2, MaxHoleClosure searches to 5 and External to 2.
  if (context.mode != OldWrapMode::MaxHoleClosure && !(d > 0)) d = k.mesh.options.numericalResolution;
  OwnedList crossed = NewRayList(k);
  OwnedList perFace = NewRayList(k);
  const bool precise = PreciseWrapGapRefinementOn();
  const bool filter = context.skipDomainFaces != 0;
  auto classOf = [&](int t) { return WrapClassAt(context.tetraClasses, context.tetraClassCount, t); };
  auto entryOf = [&](int t) -> int* {
    // The array has tetraClassCount + 1 entries, so the index tetraClassCount itself is valid.
    return context.tetraClasses != nullptr && t >= 0 && t <= context.tetraClassCount ? context.tetraClasses + t
                                                                                     : nullptr;
  };
  RayCounts n;
  for (int t = 1; t <= k.mesh.tetraCount; ++t) {
    if (!IsLiveTetra(k.mesh, t) || classOf(t) == WrapTetraClass::DomainDefinitely) continue;
    for (int f = 1; f <= 4; ++f) {
      const int s = KernelMesh::GetTetraFaceTriangle(k, t, f);
      if (s == 0 || NewWrap::SkipsFaceOfDomain(k, filter, context.domain, s)) continue;
      const NewWrap::OrientedFace face = NewWrap::ReadOrientedFace(k, t, f);
      if (NewWrap::IsDegenerateFace(face.length)) {
        ++n.degenerate;
        continue;
      }
      int misses = 0, hits = 0, failure = 0;
      // The list gathers the crossed tetrahedra of one face's rays and must start empty, or the
      // demotion below would reach tetrahedra of the previous face.
      perFace->count = 0;
      ForEachSamplePoint(face, [&](const double* p) {
        RayHit hit;
        failure = ShootRay(k, t, f, p, face.normal, d, filter, context.domain, crossed.get(), hit);
        if (failure != 0) return false;
        if (hit.tetra < 1 || hit.cosine > context.gapHitAngleCos) {
          ++misses;
          return true;
        }
        // A ray ending in a DomainDefinitely tetrahedron or on a degenerate face is neither a miss
        // nor a hit, so the two counts may add up to less than 36.
        if (classOf(hit.tetra) == WrapTetraClass::DomainDefinitely) return true;
        const NewWrap::OrientedFace back = NewWrap::ReadOrientedFace(k, hit.tetra, hit.face);
        if (NewWrap::IsDegenerateFace(back.length)) {
          ++n.degenerate;
          return true;
        }
        if (precise) {
          ++hits;
          // A short append is treated as lack of memory. The same tetrahedron may be added by
          // several rays, which does no harm, as the demotion changes it once.
          if (IntList::AppendList(perFace.get(), crossed.get()) != crossed->count) throw std::bad_alloc();
        }
        for (int i = 0; i < crossed->count; ++i) {
          const int u = crossed->data[i];
          int* entry = entryOf(u);
          if (entry == nullptr) continue;
          const int c = *entry;
          // Each mode passes over the class it writes itself, so no tetrahedron is counted as a
          // gap twice.
          if (c == WrapTetraClass::DomainDefinitely || c == WrapTetraClass::NonDomainDefinitely ||
              c == WrapTetraClass::GapAdjacent || (precise && c == WrapTetraClass::InGap)) {
            continue;
          }
          if (u != t && u != hit.tetra && HasVertexBehind(k, u, face, back)) {
            ++n.rejected;
          } else {
            *entry = precise ? WrapTetraClass::InGap : WrapTetraClass::GapAdjacent;
            ++n.gap;
          }
        }
        return true;
      });
      if (failure != 0) return failure;
      // With 34 hits and 2 misses the face's tetrahedra are demoted; with 33 hits and 3 misses
      // they stay InGap; with 1 hit and 2 misses they stay too, since misses outnumber hits.
      if (precise && misses <= hits && misses <= 2) {
        for (int i = 0; i < perFace->count; ++i) {
          int* entry = entryOf(perFace->data[i]);
          // The list holds everything the counted rays crossed, so a tetrahedron that an earlier
          // face made InGap is demoted as well; other classes are left alone.
          if (entry != nullptr && *entry == WrapTetraClass::InGap) *entry = WrapTetraClass::GapAdjacent;
        }
      }
    }
  }
  LogRayCounts(k, n);
  return 0;
}

}  // namespace kyt::kernel
