/*
 * Splits the live tetrahedra into connected components of domain or non-domain class and flips
 * whole components that look like bubbles, stray pieces or small holes. Each round floods from an
 * unvisited tetrahedron, measures the component's faces, areas and volume, and applies the removal
 * rules. A stamp drawn once per run marks finished components; the floods overwrite marks, and the
 * gathering step puts that stamp back on every member. The classes are edited in place, so later
 * floods see earlier removals. One entry point serves the newer engine with box-relative rules,
 * the other the older engine, which has its own flood.
 */
#include "surface/wrapping/components.hpp"

#include <algorithm>
#include <new>
#include <vector>

#include "foundation/connectivity/regions.hpp"
#include "foundation/connectivity/surface_lookups.hpp"
#include "foundation/containers/int_list.hpp"
#include "foundation/diagnostics/log.hpp"
#include "foundation/errors/result_codes.hpp"
#include "foundation/geometry/triangle_measures.hpp"
#include "foundation/kernel/load_time_flags.hpp"
#include "foundation/kernel/single_kernel.hpp"
#include "foundation/mesh/mesh_access.hpp"
#include "foundation/mesh/mesh_constants.hpp"
#include "foundation/quality/measure_set_ops.hpp"
#include "foundation/storage/mesh_storage.hpp"
#include "surface/wrapping/wrap_step_support.hpp"

namespace kyt::kernel {
namespace {

using TC = WrapTetraClass::Code;
using WrapSteps::Append;

// A component holds at most this many tetrahedra to be a small domain piece of an
// internal wrap, and at most kSmallHoleTetras for the small-volume hole rule.
constexpr int kSmallPieceTetras = 20;
constexpr int kSmallHoleTetras = 50;

// What one component tells about itself, gathered over the faces towards a live neighbour.
struct ComponentFacts {
  // Holds until a face with a live triangle and a live tetrahedron behind it is met; triangles on
  // the outer hull do not clear it.
  bool noTriangleFace = true;
  bool toLid = false;
  double originalArea = 0.0;  // faces carrying a triangle
  double closureArea = 0.0;   // faces without one, towards a domain tetrahedron
  double volume = 0.0;
  int definite = 0;  // DomainDefinitely and NonDomainDefinitely tetrahedra
};

struct FactRequest {
  // Left null, no lid is looked for and toLid stays false, which a rule must not read as "not
  // connected".
  const std::vector<int>* lidFaces = nullptr;  // gather the lid fact
  bool areas = false;
};

double BoxVolume(const MeshStore& m) {
  return (m.boxMax[0] - m.boxMin[0]) * (m.boxMax[1] - m.boxMin[1]) * (m.boxMax[2] - m.boxMin[2]);
}

double FaceArea(const MeshStore& m, int t, int face) {
  const int* tv = TetraVertices(m, t);
  // Faces count from 1 to 4 and the table's entries name corners from 1, hence the subtraction for
  // the zero-based vertex array.
  return TriangleArea(VertexPoint(m, tv[kFaceTableB[face][0] - 1]), VertexPoint(m, tv[kFaceTableB[face][1] - 1]),
                      VertexPoint(m, tv[kFaceTableB[face][2] - 1]));
}

// Gathers the facts of the listed component and marks every member `visited`.
ComponentFacts Gather(Kernel& k, const int* classes, int classCount, const IntList* list, int visited,
                      const FactRequest& request) {
  MeshStore& m = k.mesh;
  ComponentFacts out;
  for (int i = 1; i <= list->count; ++i) {
    const int t = IntList::At(list, i);
    // Replaces the flood's own mark; without it the outer scan would start the same component
    // again from its next member.
    TetraMark(m, t) = visited;
    const int c = WrapClassAt(classes, classCount, t);
    if (c == TC::DomainDefinitely || c == TC::NonDomainDefinitely) ++out.definite;
    out.volume += KernelMesh::TetraMeasure(k, t);
    for (int face = 1; face <= 4; ++face) {
      const int n = TetraNeighbours(m, t)[face - 1];
      if (!IsLiveTetra(m, n)) continue;
      const int f = KernelMesh::GetTetraFaceTriangle(k, t, face);
      const bool carries = IsLiveTriangle(m, f);
      if (carries) {
        out.noTriangleFace = false;
        // One lid face is enough, so the search stops after the first hit.
        if (request.lidFaces != nullptr && !out.toLid) {
          const std::vector<int>& lids = *request.lidFaces;
          out.toLid = std::find(lids.begin(), lids.end(), KernelMesh::GetTriangleTopoFace(k, f)) != lids.end();
        }
      }
      if (!request.areas) continue;
      if (carries) {
        const int* fv = TriangleVertices(m, f);
        out.originalArea += TriangleArea(VertexPoint(m, fv[0]), VertexPoint(m, fv[1]), VertexPoint(m, fv[2]));
      } else if (IsDomainTetraClass(WrapClassAt(classes, classCount, n))) {
        out.closureArea += FaceArea(m, t, face);
      }
    }
  }
  return out;
}

void Reclassify(int* classes, int classCount, const IntList* list, int c) {
  if (classes == nullptr) return;
  for (int i = 1; i <= list->count; ++i) {
    const int t = IntList::At(list, i);
    // The flood may have listed tetrahedra beyond the class array's end.
    if (t <= classCount) classes[t] = c;
  }
}

// The classes must be there for every tetrahedron a flood may read.
bool CoversTetras(const MeshStore& m, const int* classes, int classCount) {
  // The floods index the classes by neighbour id without a bound check, so a shorter array has to
  // be refused up front.
  return classes != nullptr && classCount >= m.tetraCount;
}

bool AreTetraIds(const MeshStore& m, const IntList* list) {
  for (int i = 1; i <= list->count; ++i) {
    const int t = IntList::At(list, i);
    if (t < 1 || t > m.tetraCount) return false;
  }
  return true;
}

void LogRemovalTotal(Kernel& k, const char* name, int deleted, int involved) {
  LogLine(k, 1, "--> ", name, " deleted ", deleted, " small bubbles with a total of ", involved, " tetras involved");
}

}  // namespace

int NewWrap::RemoveUndesiredDomainComponents(WrapContext& context) {
  Kernel& k = context.GetKernel();
  MeshStore& m = k.mesh;
  if (!CoversTetras(m, context.tetraClasses, context.tetraClassCount)) return kFailed;
  int* classes = context.tetraClasses;
  const int classCount = context.tetraClassCount;
  const bool debug = k.params.IsDebug();
  const WrapSteps::ListHandle list = WrapSteps::NewList(m.tetraCount / 10 + 111);
  if (KernelMesh::RequestTetraMarks(k) != kOk) throw std::bad_alloc();
  const int visited = KernelMesh::NewTetraStamp(k);
  const bool external = context.mode == NewWrapMode::External;
  const bool internal = context.mode == NewWrapMode::InternalImplicit || context.mode == NewWrapMode::InternalExplicit;
  const double boxVolume = BoxVolume(m);
  int deleted = 0, involved = 0;
  for (int t = 1; t <= m.tetraCount; ++t) {
    if (!IsLiveTetra(m, t) || TetraMark(m, t) == visited) continue;
    const bool domainGroup = IsDomainTetraClass(classes[t]);
    IntList::Clear(list.get());
    Append(list.get(), t);
    // Domain components take every reachable class outside 4 to 7, non-domain ones every
    // class but 2 and 3.
    const int r = KernelMesh::FloodTetraComponent(k, list.get(), nullptr, classes, kAnyTetraClass, domainGroup,
                                                  !domainGroup, false, true);
    // Components already flipped stay flipped when a later flood fails.
    if (r != kOk) return r;
    const bool holeRules = k.params.IsVersionAtLeast(6) && external && !domainGroup;
    const int n = list->count;
    FactRequest request;
    // The lid fact is requested under the same conditions as the rule that reads it; change both
    // together.
    if (internal && domainGroup && n <= kSmallPieceTetras) request.lidFaces = &context.domainFaces;
    request.areas = holeRules;
    const ComponentFacts facts = Gather(k, classes, classCount, list.get(), visited, request);
    // More than one rule can fire for a component. They agree on the new class, NonDomain for a
    // domain group and Domain otherwise, and each firing adds to the logged totals.
    const auto remove = [&](int c) {
      Reclassify(classes, classCount, list.get(), c);
      ++deleted;
      involved += n;
    };
    // A component bounded by no surface triangle exists only through the wrap's own
    // classification, and without a definite member nothing vouches for it, so it takes the class
    // of the other group.
    if (facts.noTriangleFace && facts.definite == 0) {
      if (debug) LogLine(k, 1, " deleting domain surrounded by wrap faces");
      remove(domainGroup ? TC::NonDomain : TC::Domain);
    }
    // In a box of volume 1000, a piece of 15 tetrahedra goes at volume 50 and stays at 61, as the
    // limit is 60. Contact with a lid face keeps it whatever its volume.
    if (internal && domainGroup && n <= kSmallPieceTetras && facts.volume <= 0.06 * boxVolume && !facts.toLid) {
      if (debug) LogLine(k, 1, " deleting domain with less than 20 tetras, not connected to lid whose volume is not significant");
      remove(TC::NonDomain);
    }
    if (holeRules) {
      // With 200 of original area, an opening of 25 exceeds the limit of 20 and the hole is
      // filled, while 15 leaves it to the other two tests.
      const bool wideClosure = facts.closureArea > 0.1 * facts.originalArea;
      // The positive closure area spares cavities fully sealed by triangles. In a box of volume
      // 1000, a hole of 40 tetrahedra and volume 8 with some opening is filled.
      const bool smallHole = n <= kSmallHoleTetras && facts.volume < 0.01 * boxVolume && facts.closureArea > 0.0;
      const bool noOriginal = facts.originalArea == 0.0;
      if (wideClosure || smallHole || noOriginal) {
        // Tested first because zero original area also makes any opening "wide", and the other
        // message divides by that area.
        if (debug && noOriginal) {
          LogLine(k, 1, " deleting domain found by max-hole-size explicit area = 0. ");
        } else if (debug && wideClosure) {
          KernelMesh::LogTextDouble(
              k, 1,
              " deleting domain found by max-hole-size with area of closure faces > 0.1 * area of original bounding faces:",
              facts.closureArea / facts.originalArea);
        }
        remove(TC::Domain);
      }
    }
  }
  if (debug) LogRemovalTotal(k, "RemoveUndesiredDomainComponents", deleted, involved);
  return kOk;
}

// Breadth-first growth in which `list` is both the queue and the result: it enters with the seeds
// and leaves with the component. An empty list succeeds at once, while a bad id in the list or the
// region fails before any mark is touched.
int VSWWrap::FloodTetraComponent(Kernel& k, IntList* list, const IntList* region, const int* classes, int c1, int c2,
                                 int c3, bool excludeGap, bool crossArtificial) {
  MeshStore& m = k.mesh;
  if (list == nullptr) return kFailed;
  if (list->count == 0) return kOk;
  if (m.tetraNeighbours == nullptr || !AreTetraIds(m, list)) return kFailed;
  if (region != nullptr && !AreTetraIds(m, region)) return kFailed;
  if (KernelMesh::RequestTetraMarks(k) != kOk) throw std::bad_alloc();
  // Two consecutive stamps are used, one for "in the region, not yet taken" and the next for
  // "taken".
  const int inRegion = KernelMesh::SetTetraStamp(k, 2);
  const int taken = inRegion + 1;
  for (int i = 1; region != nullptr && i <= region->count; ++i) TetraMark(m, IntList::At(region, i)) = inRegion;
  // Must follow the region loop, so that a seed inside the region ends up as taken and is not
  // appended again.
  for (int i = 1; i <= list->count; ++i) TetraMark(m, IntList::At(list, i)) = taken;
  // Three zeros switch the class filter off. Beside a nonzero code, a zero is compared like any
  // other class, which is how the domain call below admits class 0.
  const bool anyClass = c1 == 0 && c2 == 0 && c3 == 0;
  const bool inGapExcluded = excludeGap && PreciseWrapGapRefinementOn();
  // The count is read anew each round because the body appends to the list.
  for (int i = 1; i <= list->count; ++i) {
    const int t = IntList::At(list, i);
    for (int face = 1; face <= 4; ++face) {
      const int n = TetraNeighbours(m, t)[face - 1];
      if (!IsLiveTetra(m, n)) continue;
      const int mark = TetraMark(m, n);
      // With stamps 8 and 9, a mark of 9 is already listed, 8 may be taken, and 5 is an older mark
      // and so lies outside the region. Without a region older marks are no obstacle.
      if (mark == taken || (region != nullptr && mark < inRegion)) continue;
      if (!KernelMesh::IsTetraFaceOpen(k, t, face, crossArtificial)) continue;
      if (classes != nullptr) {
        const int c = classes[n];
        if (!anyClass && c != c1 && c != c2 && c != c3) continue;
        // Applies even when the class filter is off; InGap is barred only while the precise gap
        // refinement flag is on.
        if (excludeGap && (c == TC::GapAdjacent || (inGapExcluded && c == TC::InGap))) continue;
      }
      // Marked on entry to the queue, not on leaving it, so a tetrahedron reachable through
      // several faces is listed once.
      TetraMark(m, n) = taken;
      Append(list, n);
    }
  }
  return kOk;
}

int VSWWrap::remove_volumes_enclosed_by_created_faces(Kernel& k, int* classes, int classCount, OldWrapMode mode) {
  MeshStore& m = k.mesh;
  // Null classes are accepted: the flood then skips its class tests and the reclassification does
  // nothing.
  if (classes != nullptr && !CoversTetras(m, classes, classCount)) return kFailed;
  const bool debug = k.params.IsDebug();
  const WrapSteps::ListHandle list = WrapSteps::NewList(m.tetraCount / 10 + 111);
  if (KernelMesh::RequestTetraMarks(k) != kOk) throw std::bad_alloc();
  const int visited = KernelMesh::NewTetraStamp(k);
  int deleted = 0, involved = 0;
  for (int t = 1; t <= m.tetraCount; ++t) {
    if (!IsLiveTetra(m, t) || TetraMark(m, t) == visited) continue;
    const bool domainGroup = IsDomainTetraClass(WrapClassAt(classes, classCount, t));
    IntList::Clear(list.get());
    Append(list.get(), t);
    // Domain components grow into classes 0, 2 and 3, non-domain ones into 4, 6 and 7:
    // an InGap tetrahedron joins neither group's growth.
    const int r = domainGroup
                      ? FloodTetraComponent(k, list.get(), nullptr, classes, TC::DomainDefinitely, TC::Domain, 0,
                                            false, true)
                      : FloodTetraComponent(k, list.get(), nullptr, classes, TC::GapAdjacent, TC::NonDomain,
                                            TC::NonDomainDefinitely, false, true);
    if (r != kOk) return r;
    const int n = list->count;
    // An empty request skips areas and lids; the two rules below need only the triangle fact and
    // the definite count.
    const ComponentFacts facts = Gather(k, classes, classCount, list.get(), visited, FactRequest{});
    const auto remove = [&](int c) {
      Reclassify(classes, classCount, list.get(), c);
      ++deleted;
      involved += n;
    };
    if (facts.noTriangleFace && facts.definite == 0) {
      if (debug) LogLine(k, 1, " deleting domain surrounded by wrap faces");
      // The flood does not look at the visited stamp, so a later component of the new class may
      // absorb these tetrahedra through an open face and be judged together with them.
      remove(domainGroup ? TC::NonDomain : TC::Domain);
    }
    // Internal wraps demand an anchor: a domain component survives only with a definite member,
    // even when surface triangles bound it. The domain flood admits no NonDomainDefinitely
    // tetrahedron, so the count cannot come from one it added.
    if (domainGroup && mode == OldWrapMode::Internal && facts.definite == 0) {
      if (debug) LogLine(k, 1, " deleting domain that has no definitely-domain tetra");
      remove(TC::NonDomain);
    }
  }
  if (debug) LogRemovalTotal(k, "remove_volumes_enclosed_by_created_faces", deleted, involved);
  return kOk;
}

}  // namespace kyt::kernel
