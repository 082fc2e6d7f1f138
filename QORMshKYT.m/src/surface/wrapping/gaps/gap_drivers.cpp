// The two drivers of the gap classification, the sliver demotion and the NotGap
// finalisation that end them.
#include "surface/wrapping/gaps/gap_passes.hpp"

#include <algorithm>

#include "foundation/connectivity/edge_face_hashes.hpp"
#include "foundation/connectivity/owner_lists.hpp"
#include "foundation/diagnostics/log.hpp"
#include "foundation/kernel/single_kernel.hpp"
#include "foundation/mesh/mesh_access.hpp"
#include "foundation/mesh/mesh_constants.hpp"
#include "surface/wrapping/face_scan.hpp"
#include "surface/wrapping/gaps/gap_pass_support.hpp"

namespace kyt::kernel::NewWrap {

namespace {

using Tri = WrapTriangleClass::Code;

// A gap size of zero or less means none was set, and the mesh's numerical resolution stands in.
double GapDistance(const WrapContext& context) {
  return context.gapSize > 0 ? context.gapSize : context.GetKernel().mesh.options.numericalResolution;
}

// The edge-to-triangle lists live for one driver; their build result is not examined (a
// missing list only hides Gap neighbours from the demotion).
class EdgeTriangleListsScope {
 public:
  // Must be constructed before the demotion, which reads the lists through HasGapNeighbour; the
  // destructor frees them on every way out, exceptions included.
  explicit EdgeTriangleListsScope(Kernel& k) : k_(k) { (void)KernelMesh::BuildEdgeTriangleLists(k_); }
  ~EdgeTriangleListsScope() { KernelMesh::FreeEdgeTriangleLists(k_); }
  // A copy would free the same lists a second time.
  EdgeTriangleListsScope(const EdgeTriangleListsScope&) = delete;
  EdgeTriangleListsScope& operator=(const EdgeTriangleListsScope&) = delete;

 private:
  Kernel& k_;
};

// Looks across the edges of t whose two ends are surface vertices, and stops at the first live Gap
// triangle other than t itself.
bool HasGapNeighbour(const WrapContext& context, int t) {
  const Kernel& k = context.GetKernel();
  const MeshStore& m = k.mesh;
  const int* tv = TriangleVertices(m, t);
  for (int side = 1; side <= 3; ++side) {
    // The side table counts corners from 1, the vertex array from 0.
    const int pair[2] = {tv[kTriangleSides[side][0] - 1], tv[kTriangleSides[side][1] - 1]};
    if (VertexKind(m, pair[0]) != kKindSurface || VertexKind(m, pair[1]) != kKindSurface) continue;
    const int e = KernelMesh::FindEdge(k, pair);
    if (e == 0) continue;
    // The list's length is read again after each entry.
    for (int i = 1; i <= KernelMesh::CountEdgeTriangles(k, e); ++i) {
      const int other = KernelMesh::GetEdgeTriangle(k, e, i);
      if (other != t && other != 0 && IsLiveTriangle(m, other) && context.TriangleClass(other) == Tri::Gap) return true;
    }
  }
  return false;
}

}  // namespace

// Two Gap slivers sharing such an edge keep each other, since each finds the other still Gap. A
// sliver without that support drops to PotentiallyGap.
void DemoteIsolatedGapSlivers(WrapContext& context) {
  const MeshStore& m = context.GetKernel().mesh;
  for (int t = 1; t <= m.triangleCount; ++t) {
    if (!IsLiveTriangle(m, t) || context.TriangleClass(t) != Tri::Gap) continue;
    const int* tv = TriangleVertices(m, t);
    if (!IsSliverTriangle(VertexPoint(m, tv[0]), VertexPoint(m, tv[1]), VertexPoint(m, tv[2]))) continue;
    if (HasGapNeighbour(context, t)) continue;
    Promote(TriangleClassEntry(context, t), Tri::Gap, Tri::PotentiallyGap);
    // The side arrays share the count of the whole-triangle array. A side entry changes only if it
    // holds Gap itself, so other side verdicts survive.
    if (t <= context.triangleClassCount) {
      Promote(context.firstSideClasses != nullptr ? context.firstSideClasses + t : nullptr, Tri::Gap,
              Tri::PotentiallyGap);
      Promote(context.secondSideClasses != nullptr ? context.secondSideClasses + t : nullptr, Tri::Gap,
              Tri::PotentiallyGap);
    }
  }
}

// Rewrites Unclassified alone, in the whole-triangle and both side arrays, so the PotentiallyGap
// entries left by the demotion stay.
void FinaliseNotGap(WrapContext& context) {
  const MeshStore& m = context.GetKernel().mesh;
  const int n = std::min(m.triangleCount, context.triangleClassCount);
  for (int t = 1; t <= n; ++t) {
    if (!IsLiveTriangle(m, t)) continue;
    for (int* classes : {context.triangleClasses, context.firstSideClasses, context.secondSideClasses}) {
      if (classes != nullptr) Promote(classes + t, Tri::Unclassified, Tri::NotGap);
    }
  }
}

// The demotion must follow the classifying passes, because it judges a sliver by the Gap
// neighbours they leave; the finalisation then closes what no pass decided.
int ClassifyGaps(WrapContext& context) {
  Kernel& k = context.GetKernel();
  EdgeTriangleListsScope lists(k);
  const double g = GapDistance(context);
  ExportPassClassification(context, IsInteriorRun(context), "TriangleClassification_BeforeClassifyGaps.meshb");
  // The distance test allows for the chordal error twice: g = 1 and an error of 0.05 give 1.1. The
  // offset pass below takes g as it is.
  ClassifyByMinDistance(context, g + 2.0 * k.mesh.options.chordalError);
  ClassifyByConcavity(context);
  ClassifyByOffsetTriangle(context, g);
  DemoteIsolatedGapSlivers(context);
  FinaliseNotGap(context);
  return 0;
}

// Runs without the concavity pass, and its exports carry the interior name whatever the mode.
int ClassifyGapsLegacy(WrapContext& context) {
  Kernel& k = context.GetKernel();
  EdgeTriangleListsScope lists(k);
  const double g = GapDistance(context);
  ExportPassClassification(context, true, "TriangleClassification_BeforeClassifyGaps.meshb");
  ClassifyByMinDistanceLegacy(context, g + 2.0 * k.mesh.options.chordalError);
  int G = 0, I = 0;
  ClassifyByOffsetTriangleLegacy(context, g, G, I);
  DemoteIsolatedGapSlivers(context);
  FinaliseNotGap(context);
  KernelMesh::LogTextIntTextIntText2(k, 1, " - OffsetTriangle classified ", G, " triangles as Gap-triangles and ", I,
                                     " tetras as InGap");
  // Written after the demotion and finalisation, so it shows their results as well.
  ExportPassClassification(context, true, "TriangleClassification_AfterOffset.meshb");
  return 0;
}

}  // namespace kyt::kernel::NewWrap
