/*
 * Splits the wrapped region into face-connected components and gives the chosen ones a topological
 * domain of their own. Both engines copy their run into one ComponentRun, so a single scan serves
 * them and branches on the engine flag where the rules differ. The scan floods a component, the
 * newer engine measures it to decide whether it becomes a domain, and NewComponentDomain then
 * rewrites the triangle sides facing it. The first component's domain is held back until a second
 * component turns up, because a lone component keeps the run's domain. Side entries that still
 * name the run's domain are cleared only after the scan.
 */
#include "surface/wrapping/domain_components.hpp"

#include <algorithm>
#include <memory>
#include <new>
#include <vector>

#include "foundation/connectivity/surface_lookups.hpp"
#include "foundation/containers/int_list.hpp"
#include "foundation/diagnostics/log.hpp"
#include "foundation/errors/result_codes.hpp"
#include "foundation/geometry/triangle_measures.hpp"
#include "foundation/kernel/single_kernel.hpp"
#include "foundation/mesh/mesh_access.hpp"
#include "foundation/mesh/mesh_constants.hpp"
#include "foundation/mesh/vertex_triples.hpp"
#include "foundation/quality/measure_set_ops.hpp"
#include "foundation/storage/mesh_storage.hpp"
#include "surface/wrapping/wrap_step_support.hpp"

namespace kyt::kernel {
namespace {

using TC = WrapTetraClass::Code;

// What a component step reads of its run, for both engines.
struct ComponentRun {
  // The kernel, class arrays and lid list are borrowed, not owned, so a run must not be kept
  // across anything that reallocates the class arrays.
  Kernel& k;
  const int* classes;
  int classCount;
  const int* triangleClasses;
  int triangleClassCount;
  int domain;
  int mode;                            // the engine's mode number
  const std::vector<int>* lidFaces;    // null in the older engine (no lid test)
  bool olderEngine;

  int ClassOf(int t) const { return WrapClassAt(classes, classCount, t); }
  bool IsLid(int f) const { return lidFaces != nullptr && std::find(lidFaces->begin(), lidFaces->end(), f) != lidFaces->end(); }
  bool Internal() const { return mode == 2 || mode == 3; }
};

using WrapSteps::Append;
using WrapSteps::HasSideDomains;

// The live triangle on local face `face` of t, 0 when none.
int FaceTriangle(Kernel& k, int t, int face) {
  const int f = KernelMesh::GetTetraFaceTriangle(k, t, face);
  return IsLiveTriangle(k.mesh, f) ? f : 0;
}

// The side of triangle f that faces tetrahedron t across its local face `face`: the
// first when t's face lists the triangle's vertices in their own cyclic order.
int SideFacing(const MeshStore& m, int t, int face, int f) {
  // The face table holds 1-based local corners, hence the - 1. If the face lists vertices 7, 9, 12
  // and the triangle stores 9, 12, 7, the cyclic order agrees and the side is 0; a stored 9, 7, 12
  // gives side 1.
  const int* tv = TetraVertices(m, t);
  const int triple[3] = {tv[kFaceTableA[face][0] - 1], tv[kFaceTableA[face][1] - 1], tv[kFaceTableA[face][2] - 1]};
  return CompareTriangleOrientation(triple, TriangleVertices(m, f)) == 1 ? 0 : 1;
}

// Works in two passes over the component. The first reads the side domains to collect the parts,
// and the second overwrites those same entries with the new index, so the passes cannot be merged:
// parts would be lost or the new domain read back.
int NewComponentDomain(const ComponentRun& run, const IntList* component, bool gapFill) {
  if (component == nullptr) return kFailed;
  Kernel& k = run.k;
  MeshStore& m = k.mesh;
  const bool sides = HasSideDomains(m);
  std::vector<int> parts;
  const auto add = [&parts](int d) {
    if (std::find(parts.begin(), parts.end(), d) == parts.end()) parts.push_back(d);
  };
  // In the newer engine, modes other than 2 and 3 do not add the run's domain, so the part list
  // can be empty when the new domain is made.
  if (run.olderEngine || run.Internal()) add(run.domain);
  for (int i = 1; sides && i <= component->count; ++i) {
    const int c = IntList::At(component, i);
    if (!IsLiveTetra(m, c)) continue;
    for (int face = 1; face <= 4; ++face) {
      const int f = FaceTriangle(k, c, face);
      if (f == 0) continue;
      const int d = TriangleSideDomain(m, f, SideFacing(m, c, face, f));
      if (TopoModel::IsValidTopoDomainIndex(k, d) && TopoModel::IsDomainArtificial(k, d)) add(d);
    }
  }
  const int domain = TopoModel::NewParentDomainOfParts(k, parts.data(), static_cast<int>(parts.size()));
  for (int i = 1; i <= component->count; ++i) {
    const int c = IntList::At(component, i);
    if (!IsLiveTetra(m, c)) continue;
    for (int face = 1; face <= 4; ++face) {
      const int f = FaceTriangle(k, c, face);
      if (f == 0) continue;
      // The topology mark is dropped even when the mesh keeps no side domains; only the side entry
      // depends on them. The triangle's other side keeps its domain unless the component lies
      // there too.
      KernelMesh::UnmarkTriangleTopology(k, f);
      if (sides) TriangleSideDomain(m, f, SideFacing(m, c, face, f)) = domain;
    }
  }
  TopoRecord* record = TopoModel::Domain(k, domain);
  record->flags[kDomainWrapped] = 1;
  if (gapFill && !run.olderEngine) {
    record->flags[kDomainGapFill] = 1;
    if (k.params.IsDebug()) KernelMesh::LogTextInt(k, 1, " - Creating gap-fill domain with domain-index ", domain);
  }
  return kOk;
}

// What the newer engine measures of a component.
struct ComponentMeasures {
  double gapVolume = 0.0;
  double otherVolume = 0.0;
  double gapArea = 0.0;
  double otherArea = 0.0;
  bool fromLid = false;
};

// Sums volume per tetrahedron and area per tetrahedron face, split into gap and other. A triangle
// with the component on both sides is met from each of them, so one of area 2 adds 4 in total.
ComponentMeasures Measure(const ComponentRun& run, const IntList* component) {
  Kernel& k = run.k;
  const MeshStore& m = k.mesh;
  ComponentMeasures out;
  for (int i = 1; i <= component->count; ++i) {
    const int t = IntList::At(component, i);
    const int c = run.ClassOf(t);
    const bool gapTetra = c == TC::InGap || c == TC::GapAdjacent;
    (gapTetra ? out.gapVolume : out.otherVolume) += KernelMesh::TetraMeasure(k, t);
    for (int face = 1; face <= 4; ++face) {
      const int f = FaceTriangle(k, t, face);
      if (f == 0) continue;
      const int topoFace = KernelMesh::GetTriangleTopoFace(k, f);
      // The lid test must stay ahead of the implicit-face skip: an implicit face that is a lid
      // still sets fromLid, though it adds no area.
      if (!out.fromLid && run.IsLid(topoFace)) out.fromLid = true;
      if (TopoModel::IsValidTopoFaceIndex(k, topoFace) && TopoModel::IsTopoFaceImplicit(k, topoFace)) continue;
      const int* fv = TriangleVertices(m, f);
      const double area = TriangleArea(VertexPoint(m, fv[0]), VertexPoint(m, fv[1]), VertexPoint(m, fv[2]));
      const int fc = WrapClassAt(run.triangleClasses, run.triangleClassCount, f);
      // Either the triangle's own class or the tetrahedron's is enough, so every measured face of
      // a gap tetrahedron counts as gap area whatever the triangle class says.
      const bool gapFace = fc == WrapTriangleClass::OptimizedGap || fc == WrapTriangleClass::Gap || gapTetra;
      (gapFace ? out.gapArea : out.otherArea) += area;
    }
  }
  return out;
}

// Below version 6, mode 0 compares shares: gap volume 3 against other volume 5 passes (3 > 2.5),
// while 2 against 5 fails and leaves the decision to the areas. Modes 2 and 3 need only some gap
// volume, and mode 1 gives no gap-fill. From version 6 on, modes 1 to 3 need some gap volume and
// mode 0 gives none.
bool IsGapFill(const Kernel& k, int mode, const ComponentMeasures& c) {
  if (!k.params.IsVersionAtLeast(6)) {
    if (mode == 0) return c.gapVolume > 0.5 * c.otherVolume || c.gapArea > 0.5 * c.otherArea;
    return (mode == 2 || mode == 3) && c.gapVolume > 0.0;
  }
  return mode >= 1 && mode <= 3 && c.gapVolume > 0.0;
}

int ClassifyComponents(const ComponentRun& run) {
  Kernel& k = run.k;
  MeshStore& m = k.mesh;
  const bool debug = k.params.IsDebug();
  const WrapSteps::ListHandle list = WrapSteps::NewList(m.tetraCount / 4 + 11);
  if (KernelMesh::RequestTetraMarks(k) != kOk) throw std::bad_alloc();
  const int visited = KernelMesh::NewTetraStamp(k);
  int components = 0, fluid = 0, fluidNonDomain = 0, gapFills = 0;
  bool previousBecomesDomain = false, previousGapFill = false;
  for (int t = 1; t <= m.tetraCount; ++t) {
    if (!IsLiveTetra(m, t) || TetraMark(m, t) == visited) continue;
    const int startClass = run.ClassOf(t);
    // Classes decide only where a component may start. The flood below does not look at them, so a
    // component started at a Domain tetrahedron can also take in NonDomainDefinitely ones.
    if (run.olderEngine ? (t > run.classCount || !IsDomainTetraClass(startClass))
                        : startClass == TC::NonDomainDefinitely) {
      continue;
    }
    // The list still holds the first component here, so its domain must be made before the list is
    // cleared. Later components are handled at the end of their own turn.
    if (components == 1 && previousBecomesDomain) {
      const int r = NewComponentDomain(run, list.get(), previousGapFill);
      if (r != kOk) return r;
    }
    ++components;
    IntList::Clear(list.get());
    Append(list.get(), t);
    const int grown = KernelMesh::SetTetraStamp(k, 2) + 1;
    TetraMark(m, t) = grown;
    // The list is also the queue: count grows while the loop runs, and the loop ends once no
    // member has an unmarked live neighbour behind an open face.
    for (int i = 1; i <= list->count; ++i) {
      const int c = IntList::At(list.get(), i);
      for (int face = 1; face <= 4; ++face) {
        const int n = TetraNeighbours(m, c)[face - 1];
        if (!IsLiveTetra(m, n) || TetraMark(m, n) == grown || FaceTriangle(k, c, face) != 0) continue;
        Append(list.get(), n);
        TetraMark(m, n) = grown;
      }
    }
    // Members go back to the visited stamp because the outer scan tests that one alone; left with
    // the flood's stamp, each could start the same component again.
    for (int i = 1; i <= list->count; ++i) TetraMark(m, IntList::At(list.get(), i)) = visited;

    bool gapFill = false, becomesDomain = true;
    if (!run.olderEngine) {
      const ComponentMeasures measures = Measure(run, list.get());
      gapFill = IsGapFill(k, run.mode, measures);
      becomesDomain = measures.fromLid || gapFill;
      if (debug) {
        KernelMesh::LogText(k, 1, "--- found one inside component with ", list->count, " tetras (start tetra ", t,
                            ")");
        if (gapFill) {
          KernelMesh::LogText(k, 1, " GAP-FILL");
          ++gapFills;
        } else if (IsDomainTetraClass(startClass)) {
          if (measures.fromLid) {
            KernelMesh::LogText(k, 1, " FLUID domain from lid");
          } else {
            KernelMesh::LogText(k, 1, " FLUID component not from lid");
            // The internal test sits in the loop condition, so other modes skip this scan for
            // DomainDefinitely tetrahedra. It only logs and does not change the decision.
            for (int i = 1; run.Internal() && i <= list->count; ++i) {
              const int c = IntList::At(list.get(), i);
              if (run.ClassOf(c) == TC::DomainDefinitely) {
                KernelMesh::LogText(k, 1, "  -- > found tetra ", c,
                                    " in Fluid component not from lid that is DomainDefinitely!");
              }
            }
          }
          ++fluid;
        } else if (IsNonDomainTetraClass(startClass)) {
          KernelMesh::LogText(k, 1, " FLUID non-domain");
          ++fluidNonDomain;
        }
      }
    } else if (debug) {
      KernelMesh::LogText(k, 1, "--- found one inside component with ", list->count, " tetras (start tetra ", t, ")");
    }
    if (components > 1 && becomesDomain) {
      const int r = NewComponentDomain(run, list.get(), gapFill);
      if (r != kOk) return r;
    }
    previousBecomesDomain = becomesDomain;
    previousGapFill = gapFill;
  }
  if ((run.olderEngine || run.Internal()) && components >= 1 && TopoModel::IsValidTopoDomainIndex(k, run.domain)) {
    // Components that became domains have already had their sides rewritten, so what still names
    // the run's domain belongs to none of them. With a lid component, a gap-fill and a plain
    // pocket, the first two keep their new indices and the pocket's sides become 0. Doing this
    // before the scan ends would erase sides that later components still read as parts.
    if (components >= 2 && HasSideDomains(m)) {
      for (int f = 1; f <= m.triangleCount; ++f) {
        if (IsTriangleDeleted(m, f)) continue;
        for (int side = 0; side < 2; ++side) {
          if (TriangleSideDomain(m, f, side) != run.domain) continue;
          KernelMesh::UnmarkTriangleTopology(k, f);
          TriangleSideDomain(m, f, side) = 0;
        }
      }
    }
    TopoModel::Domain(k, run.domain)->flags[kDomainWrapped] = 1;
  }
  if (debug) {
    if (run.olderEngine) {
      KernelMesh::LogText(k, 1, " --> Current domain consists of ", components, " connected components");
    } else {
      KernelMesh::LogText(k, 1, " --> Current domain consists of ", components, " connected components with ", fluid,
                          " fluid components, ", fluidNonDomain, " fluid non-domain components and ", gapFills,
                          " gap-fills");
    }
  }
  return kOk;
}

ComponentRun NewerRun(NewWrap::WrapContext& context) {
  return ComponentRun{context.GetKernel(), context.tetraClasses, context.tetraClassCount, context.triangleClasses,
                      context.triangleClassCount, context.domain, static_cast<int>(context.mode),
                      &context.domainFaces, false};
}

ComponentRun OlderRun(VSWWrap::WrapRunFields& run) {
  return ComponentRun{*run.kernel, run.tetraClasses, run.tetraClassCount, nullptr, 0, run.domain,
                      static_cast<int>(run.mode), nullptr, true};
}

}  // namespace

namespace NewWrap {

int ClassifyDomainComponents(WrapContext& context) { return ClassifyComponents(NewerRun(context)); }

int CreateGapFillDomain(WrapContext& context, const IntList* component, bool gapFill) {
  return NewComponentDomain(NewerRun(context), component, gapFill);
}

}  // namespace NewWrap

namespace VSWWrap {

// The kernel is tested before OlderRun, which dereferences it to bind the reference.
int ClassifyDomainComponents(WrapRunFields& run) {
  if (run.kernel == nullptr) return kFailed;
  return ClassifyComponents(OlderRun(run));
}

int CreateGapFillDomain(WrapRunFields& run, const IntList* component) {
  if (run.kernel == nullptr) return kFailed;
  return NewComponentDomain(OlderRun(run), component, false);
}

}  // namespace VSWWrap
}  // namespace kyt::kernel
