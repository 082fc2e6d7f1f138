// The MinDistance, Concavity and OffsetTriangle passes of the gap classification.
#include "surface/wrapping/gaps/gap_passes.hpp"

#include <algorithm>
#include <cmath>
#include <vector>

#include "foundation/connectivity/surface_lookups.hpp"
#include "foundation/connectivity/work_lists.hpp"
#include "foundation/containers/int_list.hpp"
#include "foundation/diagnostics/log.hpp"
#include "foundation/geometry/vector3.hpp"
#include "foundation/kernel/single_kernel.hpp"
#include "foundation/mesh/mesh_access.hpp"
#include "kernel/operations/balls/ball_ops.hpp"
#include "surface/wrapping/face_coverage_query.hpp"
#include "surface/wrapping/face_scan.hpp"
#include "surface/wrapping/gaps/gap_pass_support.hpp"

namespace kyt::kernel::NewWrap {

namespace {

using TetraFace = FaceCoverageQuery::TetraFace;
using Tri = WrapTriangleClass::Code;

// Percent of the source area below which a coverage is no gap.
constexpr double kMinCoverage = 1.0;
// The widest angle (radians) between a source face and a hit that still counts.
constexpr double kMaxHitAngle = 0.707;
constexpr int kBallListCapacity = 11111;
// Reported by both MinDistance forms and by Concavity; the two OffsetTriangle passes report no
// progress.
constexpr double kPassProgress = 62.0;

// Drains the query's generator into a vector, so a caller's loop runs over a fixed copy of the
// hits. The generator is resumed once before the first done() test, since value() is read after a
// resume.
std::vector<TetraFace> HitsOf(const FaceCoverageQuery& q) {
  std::vector<TetraFace> out;
  Generator<TetraFace> g = q.InsertNode();
  for (g.resume(); !g.done(); g.resume()) out.push_back(g.value());
  return out;
}

// A missing side entry counts as not Gap, so such a face is still searched; a side that is already
// Gap ends the work on that source face.
bool IsSideGap(const int* side) { return side != nullptr && *side == Tri::Gap; }

// The per-face rule of the concavity: the gathered face's triangle becomes PotentiallyGap
// (T counts the whole class), and the Domain tetrahedra of the balls of the shared edge's
// ends NonDomain (N counts them when given). Returns the last ball build's result, or
// `last` when no ball was built.
int ApplyConcaveFace(WrapContext& context, KernelWorkLists& lists, const OrientedFace& source, const TetraFace& hit,
                     int& T, int* N, int last) {
  Kernel& k = context.GetKernel();
  const int s2 = KernelMesh::GetTetraFaceTriangle(k, hit.first, hit.second);
  if (s2 == 0) return last;
  const OrientedFace face = ReadOrientedFace(k, hit.first, hit.second);
  // T grows when the whole-triangle entry moves; the promotion of the side just below is made
  // without being counted.
  if (Promote(TriangleClassEntry(context, s2), Tri::Unclassified, Tri::PotentiallyGap)) ++T;
  Promote(SideSeenFromTetraFace(context, s2, face), Tri::Unclassified, Tri::PotentiallyGap);
  auto onFace = [&](int v) { return v == face.ids[0] || v == face.ids[1] || v == face.ids[2]; };
  // The last of (a, b), (b, c), (a, c) on the gathered face: (a, c) for the source itself.
  const int* ids = source.ids;
  const int pairs[3][2] = {{ids[0], ids[1]}, {ids[1], ids[2]}, {ids[0], ids[2]}};
  const int* edge = nullptr;
  // There is no break, so a later match replaces an earlier one. With source ids (7, 9, 12) and a
  // gathered face (12, 9, 30), the pairs (7, 9) and (7, 12) fail and (9, 12) is kept, so balls are
  // built around 9 and 12.
  for (const auto& p : pairs) {
    if (onFace(p[0]) && onFace(p[1])) edge = p;
  }
  // A gathered face that shares fewer than two vertices with the source has had its triangle
  // promoted by now, but no ball is built and the caller's result is handed back unchanged.
  if (edge == nullptr) return last;
  for (int end = 0; end < 2; ++end) {
    // The same lists serve one ball after another, so they are cleared before the vertex and start
    // of the next ball are set.
    KernelWorkLists::Clear(lists);
    lists.vertex = edge[end];
    lists.startTetra = 0;
    int built = 0;
    last = KernelMesh::BuildBall(lists, nullptr, &built);
    // A failed or empty ball at one end does not stop the other end from being tried.
    if (last != 0 || built == 0) continue;
    for (int i = 0; i < lists.ballTetras->count; ++i) {
      // Promote stands first in the condition so that the tetrahedron is reclassed even when N is
      // null; the null test only decides whether the change is counted.
      if (Promote(TetraClassEntry(context, lists.ballTetras->data[i]), WrapTetraClass::Domain,
                  WrapTetraClass::NonDomain) &&
          N != nullptr) {
        ++*N;
      }
    }
  }
  return last;
}

}  // namespace

// For each source face the hits are promoted first, while being counted; the crossed tetrahedra
// and the source itself follow only if at least one hit counted. A source with nothing near it
// therefore leaves the classes as they were.
int ClassifyByMinDistance(WrapContext& context, double d) {
  Kernel& k = context.GetKernel();
  FaceCoverageQuery q(k);
  const bool mode3 = context.mode == NewWrapMode::InternalExplicit;
  int T = 0, N = 0;
  ForEachSourceFace(context, false, [&](int t, int f, int s) {
    const OrientedFace face = ReadOrientedFace(k, t, f);
    int* side = SideSeenFromTetraFace(context, s, face);
    if (IsSideGap(side)) return;
    q.Reset();
    q.CollectNearFaces(t, f, d, true);
    int hits = 0;
    for (const auto& [t2, f2] : HitsOf(q)) {
      // Outside InternalExplicit a hit in a DomainDefinitely tetrahedron is dropped before it is
      // counted, so a source with only such hits is treated as having none.
      if (!mode3 && context.TetraClass(t2) == WrapTetraClass::DomainDefinitely) continue;
      const int s2 = KernelMesh::GetTetraFaceTriangle(k, t2, f2);
      // Counted before the triangle test: a hit face without a triangle has no class to change,
      // yet it is enough to promote the source and the crossed tetrahedra.
      ++hits;
      if (s2 == 0) continue;
      if (Promote(TriangleClassEntry(context, s2), Tri::Unclassified, Tri::PotentiallyGap)) ++T;
      Promote(SideSeenFromTetraFace(context, s2, ReadOrientedFace(k, t2, f2)), Tri::Unclassified, Tri::PotentiallyGap);
    }
    if (hits == 0) return;
    for (const int u : q.CrossedTetras()) {
      if (Promote(TetraClassEntry(context, u), WrapTetraClass::Domain, WrapTetraClass::NonDomain)) ++N;
    }
    // For the source T counts the side entry, while for a hit it counts the whole-triangle entry.
    // T is thus a tally of promotions: a triangle hit on one side and later a source on its other
    // side can add 2.
    Promote(TriangleClassEntry(context, s), Tri::Unclassified, Tri::PotentiallyGap);
    if (Promote(side, Tri::Unclassified, Tri::PotentiallyGap)) ++T;
  });
  // The classes are already changed at this point, so an exception for an absent progress function
  // leaves the pass's results in the context, without the log line and export.
  context.RequireProgress(kPassProgress);
  KernelMesh::LogTextIntTextIntText2(k, 1, " - MinDistance classified ", T, " triangles as PotentiallyGap triangles and ",
                                     N, " tetras as NonDomain");
  ExportPassClassification(context, IsInteriorRun(context), "TriangleClassification_AfterMinDist.meshb");
  return 0;
}

int ClassifyByMinDistanceLegacy(WrapContext& context, double d) {
  Kernel& k = context.GetKernel();
  // Two queries are needed because q1 must keep the tetrahedra crossed from the source while q2 is
  // reset and filled again for each hit.
  FaceCoverageQuery q1(k), q2(k);
  OwnedWorkLists balls(k, kBallListCapacity);
  int T = 0, N = 0;
  ForEachSourceFace(context, true, [&](int t, int f, int s) {
    const OrientedFace face = ReadOrientedFace(k, t, f);
    if (IsDegenerateFace(face.length)) return;
    int* side = SideSeenFromTetraFace(context, s, face);
    if (IsSideGap(side)) return;
    q1.Reset();
    q1.CollectNearFaces(t, f, d, true);
    int hits = 0;
    for (const auto& [t2, f2] : HitsOf(q1)) {
      if (context.TetraClass(t2) == WrapTetraClass::DomainDefinitely) continue;
      const int s2 = KernelMesh::GetTetraFaceTriangle(k, t2, f2);
      ++hits;
      if (s2 != 0) {
        if (Promote(TriangleClassEntry(context, s2), Tri::Unclassified, Tri::PotentiallyGap)) ++T;
        Promote(SideSeenFromTetraFace(context, s2, ReadOrientedFace(k, t2, f2)), Tri::Unclassified,
                Tri::PotentiallyGap);
      }
      q2.Reset();
      q2.CollectNearFaces(t2, f2, d, true);
      for (const int u : q2.CrossedTetras()) {
        // A tetrahedron counts as between the two faces when both searches crossed it. If the
        // source's search crossed {4, 5, 6} and the search back from the hit crossed {5, 6, 8},
        // only 5 and 6 are candidates for NonDomain.
        if (!q1.HasCrossed(u)) continue;
        if (Promote(TetraClassEntry(context, u), WrapTetraClass::Domain, WrapTetraClass::NonDomain)) ++N;
      }
    }
    // q1 can be reused for the concave faces only now, since the loop above still asked it for the
    // source's crossed tetrahedra.
    q1.Reset();
    q1.CollectConcaveFaces(t, f);
    for (const TetraFace& hit : HitsOf(q1)) {
      if (context.TetraClass(hit.first) == WrapTetraClass::DomainDefinitely) continue;
      // With a null N the tetrahedra around the edge's ends are still reclassed but stay out of
      // the logged number, and the ball result is discarded, so this pass returns 0 even when a
      // ball build fails.
      ApplyConcaveFace(context, balls.lists, face, hit, T, nullptr, 0);
    }
    // Tested after the concavity rule, so a face with no near hit still has its concave neighbours
    // classified.
    if (hits == 0) return;
    Promote(TriangleClassEntry(context, s), Tri::Unclassified, Tri::PotentiallyGap);
    if (Promote(side, Tri::Unclassified, Tri::PotentiallyGap)) ++T;
  });
  context.RequireProgress(kPassProgress);
  KernelMesh::LogTextIntTextIntText2(k, 1, " - MinDistance classified ", T, " triangles as PotentiallyGap triangles and ",
                                     N, " tetras as NonDomain");
  ExportPassClassification(context, true, "TriangleClassification_AfterMinDist.meshb");
  return 0;
}

// The result travels from face to face: ApplyConcaveFace gets the previous value and returns it
// untouched when it builds no ball. The pass thus returns the code of the last ball built anywhere
// in the run, or 0.
int ClassifyByConcavity(WrapContext& context) {
  Kernel& k = context.GetKernel();
  OwnedWorkLists balls(k, kBallListCapacity);
  FaceCoverageQuery q(k);
  const bool mode3 = context.mode == NewWrapMode::InternalExplicit;
  int T = 0, N = 0, last = 0;
  ForEachSourceFace(context, false, [&](int t, int f, int s) {
    const OrientedFace face = ReadOrientedFace(k, t, f);
    if (IsSideGap(SideSeenFromTetraFace(context, s, face))) return;
    q.Reset();
    q.CollectConcaveFaces(t, f);
    for (const TetraFace& hit : HitsOf(q)) {
      if (!mode3 && context.TetraClass(hit.first) == WrapTetraClass::DomainDefinitely) continue;
      last = ApplyConcaveFace(context, balls.lists, face, hit, T, &N, last);
    }
  });
  context.RequireProgress(kPassProgress);
  KernelMesh::LogTextIntTextIntText2(k, 1, " - Concavity classified ", T, " triangles as PotentiallyGap triangles and ",
                                     N, " tetras as NonDomain");
  ExportPassClassification(context, IsInteriorRun(context), "TriangleClassification_AfterConcavity.meshb");
  return last;
}

namespace {

// Whether a hit face is near enough parallel to the source (normal n) to count; its face
// read into `hit`.
bool AcceptsHit(const Kernel& k, const double* n, const TetraFace& f, OrientedFace& hit) {
  // The face is written to the output before either test, so it is filled for rejected hits too;
  // callers use it only after a true result.
  hit = ReadOrientedFace(k, f.first, f.second);
  if (IsDegenerateFace(hit.length)) return false;
  // The absolute value accepts normals pointing the same way or opposite ways. Rounding can push
  // the dot product of unit vectors just above 1, where acos gives no number, hence the min. A
  // value of 0.8 gives about 0.644 radians and passes; 0.7 gives about 0.795 and fails.
  return !(std::acos(std::min(1.0, std::fabs(Dot3(n, hit.normal)))) > kMaxHitAngle);
}

// The tetrahedra both queries crossed that are neither definite class: NonDomain when a
// sliver is involved (InGap ones kept), else InGap with I and c counted.
void ClassifyBetween(WrapContext& context, const FaceCoverageQuery& q1, const FaceCoverageQuery& q2, bool sliver,
                     int& I, int& c) {
  for (const int u : q2.CrossedTetras()) {
    if (!q1.HasCrossed(u)) continue;
    int* entry = TetraClassEntry(context, u);
    // Definite classes are final here, and a tetrahedron without an entry is passed over.
    if (entry == nullptr || *entry == WrapTetraClass::DomainDefinitely || *entry == WrapTetraClass::NonDomainDefinitely) {
      continue;
    }
    if (sliver && *entry != WrapTetraClass::InGap) {
      *entry = WrapTetraClass::NonDomain;
    } else {
      *entry = WrapTetraClass::InGap;
      ++I;
      ++c;
    }
  }
}

// The source triangle once some hit counted: Gap, or PotentiallyGap when every accepted
// hit was a sliver; G counts its side turned Gap.
void ClassifySource(WrapContext& context, int s, const OrientedFace& face, bool allSliver, int& G) {
  int* whole = TriangleClassEntry(context, s);
  // NotGap and Gap are kept on the whole triangle, so a later sliver result cannot weaken an
  // earlier Gap.
  if (whole != nullptr && *whole != Tri::NotGap && *whole != Tri::Gap) {
    *whole = allSliver ? Tri::PotentiallyGap : Tri::Gap;
  }
  int* side = SideSeenFromTetraFace(context, s, face);
  // Leaving on Gap keeps G from counting the same side twice and keeps a sliver result from
  // lowering it.
  if (side == nullptr || *side == Tri::Gap) return;
  if (allSliver) {
    *side = Tri::PotentiallyGap;
  } else {
    *side = Tri::Gap;
    ++G;
  }
}

void SetFirstSidePotentiallyGap(WrapContext& context, int s2) {
  // The upper bound is inclusive: with a triangleClassCount of 10, indexes 0 to 10 are accepted.
  // The class is written whatever stood there before.
  if (context.firstSideClasses != nullptr && s2 >= 0 && s2 <= context.triangleClassCount) {
    context.firstSideClasses[s2] = Tri::PotentiallyGap;
  }
}

}  // namespace

int ClassifyByOffsetTriangle(WrapContext& context, double g) {
  Kernel& k = context.GetKernel();
  FaceCoverageQuery q1(k), q2(k);
  const bool mode3 = context.mode == NewWrapMode::InternalExplicit;
  int G = 0, I = 0;
  ForEachSourceFace(context, false, [&](int t, int f, int s) {
    const OrientedFace face = ReadOrientedFace(k, t, f);
    if (IsDegenerateFace(face.length)) return;
    const bool srcSliver = IsSliverTriangle(face.points[0], face.points[1], face.points[2]);
    q1.Reset();
    q1.ComputeForFace(t, f, g);
    const double p = q1.TotalPercentage();
    // The coverage is a percentage: 0.4 with hits is logged and dropped, 0 without hits is dropped
    // silently, and exactly 1.0 goes on.
    if (p < kMinCoverage) {
      if (q1.HitFaceCount() != 0) {
        KernelMesh::LogTextIntTextDoubleText(k, 1, "Filtered out triangle ", s, " because of too low hit percentage (", p,
                                             " %)");
      }
      return;
    }
    // The second query runs from the hit towards the source, so it gets the source normal
    // reversed.
    const double back[3] = {-face.normal[0], -face.normal[1], -face.normal[2]};
    // Cleared by the first accepted hit that is no sliver. It stays true when no hit is accepted,
    // but then c is 0 and the source is not classified.
    bool allSliver = true;
    int c = 0;
    for (const TetraFace& f2 : HitsOf(q1)) {
      if (!mode3 && context.TetraClass(f2.first) == WrapTetraClass::DomainDefinitely) continue;
      OrientedFace hit;
      if (!AcceptsHit(k, face.normal, f2, hit)) continue;
      const int s2 = KernelMesh::GetTetraFaceTriangle(k, f2.first, f2.second);
      const bool hitSliver = IsSliverTriangle(hit.points[0], hit.points[1], hit.points[2]);
      if (hitSliver) {
        SetFirstSidePotentiallyGap(context, s2);
      } else {
        allSliver = false;
      }
      int* whole = TriangleClassEntry(context, s2);
      if (whole != nullptr && *whole != Tri::NotGap && *whole != Tri::Gap) *whole = Tri::PotentiallyGap;
      int* side = s2 != 0 ? SideSeenFromTetraFace(context, s2, hit) : nullptr;
      // A side that is already PotentiallyGap or Gap still adds to c, so the source gets its class
      // whichever face was visited first; a NotGap side adds nothing.
      if (side != nullptr && *side != Tri::NotGap) {
        ++c;
        if (*side != Tri::PotentiallyGap && *side != Tri::Gap) *side = Tri::PotentiallyGap;
      }
      q2.Reset();
      q2.ComputeForTriangle(f2.first, f2.second, g, back);
      ClassifyBetween(context, q1, q2, srcSliver || hitSliver, I, c);
    }
    // c is positive when a hit side counted or a tetrahedron between the faces became InGap;
    // without either the source keeps its class.
    if (c > 0) ClassifySource(context, s, face, allSliver, G);
  });
  KernelMesh::LogTextIntTextIntText2(k, 1, " - OffsetTriangle classified ", G, " triangles as Gap-triangles and ", I,
                                     " tetras as InGap");
  ExportPassClassification(context, IsInteriorRun(context), "TriangleClassification_AfterOffset.meshb");
  return 0;
}

int ClassifyByOffsetTriangleLegacy(WrapContext& context, double g, int& gapTriangles, int& inGapTetras) {
  Kernel& k = context.GetKernel();
  FaceCoverageQuery q1(k), q2(k);
  int G = 0, I = 0;
  ForEachSourceFace(context, true, [&](int t, int f, int s) {
    const OrientedFace face = ReadOrientedFace(k, t, f);
    if (IsDegenerateFace(face.length)) return;
    const bool srcSliver = IsSliverTriangle(face.points[0], face.points[1], face.points[2]);
    q1.Reset();
    q1.ComputeForFace(t, f, g);
    const double back[3] = {-face.normal[0], -face.normal[1], -face.normal[2]};
    bool allSliver = true;
    int c = 0;
    for (const TetraFace& f2 : HitsOf(q1)) {
      if (context.TetraClass(f2.first) == WrapTetraClass::DomainDefinitely) continue;
      OrientedFace hit;
      if (!AcceptsHit(k, face.normal, f2, hit)) continue;
      const int s2 = KernelMesh::GetTetraFaceTriangle(k, f2.first, f2.second);
      const bool hitSliver = IsSliverTriangle(hit.points[0], hit.points[1], hit.points[2]);
      if (hitSliver) {
        SetFirstSidePotentiallyGap(context, s2);
        // The outcome depends on the order of the hits. For sliver, non-sliver, sliver, the first
        // gets only its first-side mark, while the second and third are handled in full, because
        // allSliver is cleared at the end of the second.
        if (allSliver) continue;
      }
      int* whole = TriangleClassEntry(context, s2);
      if (whole != nullptr && *whole != Tri::NotGap && *whole != Tri::Gap) {
        *whole = srcSliver ? Tri::PotentiallyGap : Tri::Gap;
      }
      int* side = s2 != 0 ? SideSeenFromTetraFace(context, s2, hit) : nullptr;
      // Unlike in the newer form, a side that already has one of these three classes adds nothing
      // to c; such a source then depends on the InGap tetrahedra between the faces.
      if (side != nullptr && *side != Tri::NotGap && *side != Tri::PotentiallyGap && *side != Tri::Gap) {
        if (srcSliver) {
          *side = Tri::PotentiallyGap;
        } else {
          *side = Tri::Gap;
          ++G;
          ++c;
        }
      }
      q2.Reset();
      q2.ComputeForTriangle(f2.first, f2.second, g, back);
      ClassifyBetween(context, q1, q2, srcSliver, I, c);
      if (!hitSliver) allSliver = false;
    }
    // c can only grow past the sliver skip above, and a hit that gets there finds allSliver false
    // or clears it. The source is therefore classified as Gap whenever this call is made, even if
    // it is a sliver itself.
    if (c > 0) ClassifySource(context, s, face, allSliver, G);
  });
  gapTriangles = G;
  inGapTetras = I;
  return 0;
}

}  // namespace kyt::kernel::NewWrap
