// The walk of a front vertex's segment through the tetrahedra, face by face, to the
// surface ahead of it.
#include <cmath>
#include <new>

#include "foundation/connectivity/owner_lists.hpp"
#include "foundation/connectivity/work_lists.hpp"
#include "foundation/containers/int_list.hpp"
#include "foundation/containers/work_capacities.hpp"
#include "foundation/errors/result_codes.hpp"
#include "foundation/geometry/orientation.hpp"
#include "foundation/geometry/vector3.hpp"
#include "foundation/kernel/single_kernel.hpp"
#include "foundation/kernel/topo_model.hpp"
#include "foundation/mesh/mesh_access.hpp"
#include "foundation/mesh/mesh_constants.hpp"
#include "kernel/operations/balls/ball_ops.hpp"
#include "kernel/operations/location/tetra_lookups.hpp"
#include "kernel/operations/shells/shell_swapper.hpp"
#include "volume/morphing/point_in_triangle.hpp"
#include "volume/morphing/tracing/front_tracer.hpp"
#include "volume/morphing/tracing/morph_lookups.hpp"

namespace kyt::volume {

using kernel::Kernel;
using kernel::TopoModel;
namespace KernelMesh = kernel::KernelMesh;

namespace {

// Follows a straight segment from tetrahedron to tetrahedron, carrying the face last crossed, the
// crossing point and the tetrahedron it was found in. Trace checks the request, resets `found` and
// picks the surface or the volume walk. The volume walk seeds itself from the tetrahedra around
// the start vertex, then ends on a surface triangle or moves on around a close vertex, around a
// close edge or through the face. The lists of crossed faces and edges are members shared by these
// steps; they keep the walk from turning back. A kOk result with `found` 0 means that no surface
// was met.
constexpr double kClassOfCrossing = 0.3;  // below: no crossing or the segment in the plane
constexpr double kInFaceTolerance = 0.001;
constexpr double kVertexSnap = 0.01;
constexpr double kEdgeSnap = 0.05;
constexpr int kMaxCrossedFaces = 100;
constexpr std::size_t kKeptFaces = 3;  // a list of four faces or more is cut to its last three
constexpr std::size_t kKeptEdges = 6;  // a list of more than six edges is cut to its last six

// Counts the vertices of f that also occur in g, in any order: 3 means the same face, 2 a common
// edge.
int SharedVertices(const int* f, const int* g) {
  int shared = 0;
  for (int i = 0; i < 3; ++i) {
    if (f[i] == g[0] || f[i] == g[1] || f[i] == g[2]) ++shared;
  }
  return shared;
}

bool IsTetraOfInfiniteDomain(const Kernel& k, int t) {
  const int d = kernel::TetraDomain(k.mesh, t);
  // The index is checked first, so a tetrahedron without a valid domain is treated as not infinite
  // and the domain is not looked up.
  return TopoModel::IsValidTopoDomainIndex(k, d) && TopoModel::IsDomainInfinite(k, d);
}

void Copy3(const double* from, double* to) {
  for (int i = 0; i < 3; ++i) to[i] = from[i];
}

// The first outer-boundary triangle in the triangle lists of v's incident edges, 0 when none.
int OuterTriangleAtVertex(Kernel& k, int v) {
  const int edges = KernelMesh::CountVertexEdges(k, v);
  for (int i = 1; i <= edges; ++i) {
    const int e = KernelMesh::GetVertexEdge(k, v, i);
    const int triangles = e >= 1 ? KernelMesh::CountEdgeTriangles(k, e) : 0;
    for (int j = 1; j <= triangles; ++j) {
      const int t = KernelMesh::GetEdgeTriangle(k, e, j);
      if (MorphMesh::IsOuterBoundaryTriangle(k, t)) return t;
    }
  }
  return 0;
}

// The first outer-boundary triangle in edge e's list, 0 when none (or no edge).
int OuterTriangleOfEdge(Kernel& k, int e) {
  if (e < 1) return 0;
  const int triangles = KernelMesh::CountEdgeTriangles(k, e);
  for (int j = 1; j <= triangles; ++j) {
    const int t = KernelMesh::GetEdgeTriangle(k, e, j);
    if (MorphMesh::IsOuterBoundaryTriangle(k, t)) return t;
  }
  return 0;
}

}  // namespace

int FrontTracer::Trace(MorphRequest& r) {
  found = 0;
  // A segment that is not a number would walk on NaN crossing points.
  for (int i = 0; i < 3; ++i) {
    if (!std::isfinite(r.origin[i]) || !std::isfinite(r.direction[i])) return kFailed;
  }
  if (!std::isfinite(r.length)) return kFailed;
  return endMode != 0 ? TraceAlongSurface(r) : TraceThroughVolume(r);
}

// Each face takes three entries. At 12 entries the list is cut to the last 9 before the new face
// goes in, so it holds at most four faces.
void FrontTracer::AppendCrossedFace(const int* face) {
  if (crossedFaces.size() >= 3 * (kKeptFaces + 1)) {
    crossedFaces.erase(crossedFaces.begin(), crossedFaces.end() - static_cast<std::ptrdiff_t>(3 * kKeptFaces));
  }
  for (int i = 0; i < 3; ++i) crossedFaces.push_back(static_cast<std::uint32_t>(face[i]));
}

// Two entries per edge: the cut happens at 14 entries, leaving 12 before the append, so up to
// seven edges can be present.
void FrontTracer::AppendCrossedEdge(int e1, int e2) {
  if (crossedEdges.size() > 2 * kKeptEdges) {
    crossedEdges.erase(crossedEdges.begin(), crossedEdges.end() - static_cast<std::ptrdiff_t>(2 * kKeptEdges));
  }
  crossedEdges.push_back(static_cast<std::uint32_t>(e1));
  crossedEdges.push_back(static_cast<std::uint32_t>(e2));
}

bool FrontTracer::IsCrossedFace(int a, int b, int c) const {
  const int face[3] = {a, b, c};
  for (std::size_t i = 0; i + 2 < crossedFaces.size(); i += 3) {
    const int g[3] = {static_cast<int>(crossedFaces[i]), static_cast<int>(crossedFaces[i + 1]),
                      static_cast<int>(crossedFaces[i + 2])};
    // Comparing by common vertices makes the order of the corners irrelevant; the same face is
    // numbered differently from its two tetrahedra.
    if (SharedVertices(face, g) == 3) return true;
  }
  return false;
}

bool FrontTracer::IsCrossedEdge(int e1, int e2) const {
  for (std::size_t i = 0; i + 1 < crossedEdges.size(); i += 2) {
    const int p = static_cast<int>(crossedEdges[i]), q = static_cast<int>(crossedEdges[i + 1]);
    if ((p == e1 && q == e2) || (p == e2 && q == e1)) return true;
  }
  return false;
}

// p0 is the point already reached, and a crossing behind it along the direction is refused. x is
// written only on success and after p0 has been read, so both may be the same array.
bool FrontTracer::RayCrossesFace(int a, int b, int c, const MorphRequest& r, const double* p0, double* x) const {
  const kernel::MeshStore& m = kernel->mesh;
  const int count = m.vertexCount;
  if (a < 1 || a > count || b < 1 || b > count || c < 1 || c > count) return false;
  const double* pa = kernel::VertexPoint(m, a);
  const double* pb = kernel::VertexPoint(m, b);
  const double* pc = kernel::VertexPoint(m, c);
  double e[3], n[3];
  for (int i = 0; i < 3; ++i) e[i] = r.origin[i] + r.length * r.direction[i];
  kernel::TriangleUnitNormal(pa, pb, pc, n);
  double point[3];
  // The threshold lies between the classes 0.25 and 0.5: a segment lying in the face's plane is
  // refused, one that only touches it with an end is accepted.
  if (SegmentPlaneCrossing(r.origin, e, pa, n, point) < kClassOfCrossing) return false;
  double ahead[3];
  kernel::Sub3(point, p0, ahead);
  // A crossing at p0 itself gives 0 and passes, which lets the walk go on through faces that meet
  // at the current point.
  if (kernel::Dot3(ahead, r.direction) < 0.0) return false;
  if (PointInTriangle(pa, pb, pc, point, kInFaceTolerance) != kInTriangle) return false;
  Copy3(point, x);
  return true;
}

// Looks at the face opposite v in each tetrahedron around it, because a segment leaving v has to
// go out through one of those. The first face hit wins. Finding none is no error: the code is kOk
// and `ok` stays false.
int FrontTracer::SeedFromVertex(int v, const MorphRequest& r, int* face, int& tetra, const double* p0, double* x,
                                bool& ok) {
  ok = false;
  tetra = 0;
  Kernel& k = *kernel;
  if (v < 1 || v > k.mesh.vertexCount) return kOk;
  try {
    kernel::OwnedWorkLists owned(k, kernel::kLocalCapacity);
    kernel::KernelWorkLists& ball = owned.lists;
    ball.vertex = v;
    ball.startTetra = 0;
    ball.flags |= kernel::kBallMayBeOpen;
    int built = 0;
    const int code = KernelMesh::BuildBall(ball, nullptr, &built);
    if (code != kOk) return code;
    if (built == 0) return kOk;
    const kernel::IntList* tetras = ball.ballTetras;
    for (int i = 0; i < tetras->count; ++i) {
      const int t = tetras->data[i];
      if (!kernel::IsLiveTetra(k.mesh, t) || IsTetraOfInfiniteDomain(k, t)) continue;
      const int* tv = kernel::TetraVertices(k.mesh, t);
      int f[3], n = 0;
      for (int j = 0; j < 4 && n < 3; ++j) {
        if (tv[j] != v) f[n++] = tv[j];
      }
      // Faces crossed lately are left out, or a restart from a vertex in mid-walk could go back
      // through the face it came by.
      if (n != 3 || IsCrossedFace(f[0], f[1], f[2])) continue;
      if (!RayCrossesFace(f[0], f[1], f[2], r, p0, x)) continue;
      for (int j = 0; j < 3; ++j) face[j] = f[j];
      tetra = t;
      ok = true;
      return kOk;
    }
    return kOk;
  } catch (const std::bad_alloc&) {
    return kNoMemory;
  }
}

bool FrontTracer::StepAcrossFace(const int* face, int current, const MorphRequest& r, int* next, int& tetra,
                                 const double* p0, double* x) {
  Kernel& k = *kernel;
  tetra = 0;
  int positive = 0, negative = 0;
  if (KernelMesh::FindTetrasOfTriangle(k, face[0], face[1], face[2], 0, &positive, &negative) != kOk) return false;
  // The face has a tetrahedron on each side; the one that is not `current` lies ahead. With none
  // there, the step fails.
  const int other = negative != 0 && negative != current ? negative
                    : positive != 0 && positive != current ? positive
                                                             : 0;
  if (other == 0 || !kernel::IsLiveTetra(k.mesh, other) || TopoModel::IsTetraInInfiniteDomain(k, other)) {
    return false;
  }
  const int* tv = kernel::TetraVertices(k.mesh, other);
  // The face table is used with rows 1 to 4 and holds corner numbers from 1, hence the - 1 on each
  // entry.
  for (int i = 1; i <= 4; ++i) {
    const int f[3] = {tv[kernel::kFaceTableA[i][0] - 1], tv[kernel::kFaceTableA[i][1] - 1],
                      tv[kernel::kFaceTableA[i][2] - 1]};
    // The entry face shares three vertices with itself and each other face of the tetrahedron
    // shares two, so this test leaves exactly the three possible exits.
    if (SharedVertices(f, face) != 2 || !RayCrossesFace(f[0], f[1], f[2], r, p0, x)) continue;
    for (int j = 0; j < 3; ++j) next[j] = f[j];
    tetra = other;
    return true;
  }
  return false;
}

// Used when the segment passes so close to an edge that the next face cannot be told reliably from
// one tetrahedron. It searches the tetrahedra around the edge for a face that holds the edge and
// is hit ahead of p0. As with the vertex seed, `ok` and not the code says whether one was found.
int FrontTracer::StepAcrossEdge(int e1, int e2, int current, const int* previous, const MorphRequest& r, int* next,
                                int& tetra, const double* p0, double* x, bool& ok) {
  ok = false;
  tetra = 0;
  Kernel& k = *kernel;
  try {
    kernel::ShellSwapper shell(k, kernel::kLocalCapacity);
    shell.a = e1;
    shell.b = e2;
    // The current tetrahedron is handed over as a starting point only while it is live; 0 stands
    // for no seed.
    shell.seedTetra = kernel::IsLiveTetra(k.mesh, current) ? current : 0;
    shell.flags |= kernel::kShellOpenAllowed;
    int built = 0;
    const int code = shell.BuildShell(&built);
    if (code != kOk) return code;
    if (built == 0) return kOk;
    const kernel::IntList* tetras = shell.shellTetras;
    for (int i = 0; i < tetras->count; ++i) {
      const int t = tetras->data[i];
      if (t == current || !kernel::IsLiveTetra(k.mesh, t) || IsTetraOfInfiniteDomain(k, t)) continue;
      const int* tv = kernel::TetraVertices(k.mesh, t);
      for (int j = 1; j <= 4; ++j) {
        const int f[3] = {tv[kernel::kFaceTableA[j][0] - 1], tv[kernel::kFaceTableA[j][1] - 1],
                          tv[kernel::kFaceTableA[j][2] - 1]};
        const bool holdsEdge = (f[0] == e1 || f[1] == e1 || f[2] == e1) && (f[0] == e2 || f[1] == e2 || f[2] == e2);
        // `previous` is the face the walk came through. It holds the edge too, so without this
        // test it could be chosen again.
        if (!holdsEdge || SharedVertices(f, previous) >= 3) continue;
        if (!RayCrossesFace(f[0], f[1], f[2], r, p0, x)) continue;
        for (int l = 0; l < 3; ++l) next[l] = f[l];
        tetra = t;
        ok = true;
        return kOk;
      }
    }
    // An allocation failure in the lists is turned into kNoMemory below, so no exception of that
    // kind leaves the walk.
    return kOk;
  } catch (const std::bad_alloc&) {
    return kNoMemory;
  }
}

int FrontTracer::TraceThroughVolume(MorphRequest& r) {
  Kernel& k = *kernel;
  crossedEdges.clear();
  crossedFaces.clear();
  const int v = static_cast<int>(r.vertex);
  // A vertex without a tetrahedron has nothing to walk from.
  if (v < 1 || v > k.mesh.vertexCount || !kernel::IsLiveTetra(k.mesh, kernel::VertexTetra(k.mesh, v))) {
    return kFailed;
  }
  double p0[3], x[3];
  Copy3(kernel::VertexPoint(k.mesh, v), p0);
  int face[3] = {0, 0, 0}, tetra = 0;
  bool ok = false;
  int code = SeedFromVertex(v, r, face, tetra, p0, x, ok);
  if (code != kOk) return code;
  // No opposite face is reached, for instance because the segment ends inside the first
  // tetrahedron. That is a normal end with `found` 0.
  if (!ok) return kOk;
  if (tetra == 0) return kFailed;
  int crossed = 0;
  for (;;) {
    const int a = face[0], b = face[1], c = face[2];
    // The segment meets the surface: the triangle, at one of its corners or sides.
    const int t = MorphMesh::FindTriangle(k, a, b, c);
    if (t != 0) {
      found = 1;
      r.placementTriangle = static_cast<std::uint32_t>(t);
      Copy3(x, r.target);
      Copy3(x, r.anchor);
      int w = 0, e1 = 0, e2 = 0;
      double q[3];
      // v is excluded here and below, so a crossing close to the start cannot be snapped back to
      // it.
      if (MorphMesh::SnapToVertex(k, x, v, a, b, c, nullptr, referenceLength, false, kVertexSnap, kVertexSnap, w)) {
        r.placement = kPlacedAtVertex;
        r.frontVertex = static_cast<std::uint32_t>(w);
      } else if (MorphMesh::SnapToEdge(k, x, a, b, c, 0, 0, referenceLength, kEdgeSnap, q, e1, e2)) {
        r.placement = kPlacedOnEdge;
        r.placementEdge = static_cast<std::uint32_t>(MorphMesh::FindEdgeOfPair(k, e1, e2));
        // Only the target moves onto the edge; the anchor keeps the actual crossing point x.
        Copy3(q, r.target);
      } else {
        r.placement = kPlacedInTriangle;
      }
      return kOk;
    }
    // Has to come before the steps below: SeedFromVertex consults this list, and could otherwise
    // return the face just crossed.
    AppendCrossedFace(face);
    ++crossed;
    // The steps overwrite `face` and `tetra`, so the old values are kept for comparing and for the
    // fallbacks.
    const int previous[3] = {a, b, c};
    const int current = tetra;
    int w = 0;
    bool stepped = false;
    if (MorphMesh::SnapToVertex(k, x, v, a, b, c, nullptr, referenceLength, false, kVertexSnap, kVertexSnap, w)) {
      // Close to a vertex: stop there when it lies on the outer boundary, else go on from it.
      const int outer = OuterTriangleAtVertex(k, w);
      if (outer != 0) {
        found = 1;
        r.placement = kPlacedAtVertex;
        r.frontVertex = static_cast<std::uint32_t>(w);
        r.placementTriangle = static_cast<std::uint32_t>(outer);
        Copy3(x, r.target);
        Copy3(x, r.anchor);
        return kOk;
      }
      // x serves as the point reached and as the output. On success it already holds the new
      // crossing, so this branch needs no copy.
      code = SeedFromVertex(w, r, face, tetra, x, x, ok);
      if (code != kOk) return code;
      if (!ok) return kOk;
      stepped = true;
    } else {
      // The last crossed edge is passed to the snap as the one to skip, or the walk could keep
      // circling it. With no edge yet, 0 and 0 exclude nothing, since vertex ids start at 1.
      int x1 = 0, x2 = 0;
      if (crossedEdges.size() >= 2) {
        x1 = static_cast<int>(crossedEdges[crossedEdges.size() - 2]);
        x2 = static_cast<int>(crossedEdges[crossedEdges.size() - 1]);
      }
      int e1 = 0, e2 = 0;
      double q[3];
      if (MorphMesh::SnapToEdge(k, x, a, b, c, x1, x2, referenceLength, kEdgeSnap, q, e1, e2)) {
        // Close to an edge: stop there when it lies on the outer boundary, else cross the
        // tetrahedra around it.
        const int e = MorphMesh::FindEdgeOfPair(k, e1, e2);
        const int outer = OuterTriangleOfEdge(k, e);
        if (outer != 0) {
          found = 1;
          r.placement = kPlacedOnEdge;
          r.placementEdge = static_cast<std::uint32_t>(e);
          r.placementTriangle = static_cast<std::uint32_t>(outer);
          Copy3(q, r.target);
          Copy3(q, r.anchor);
          return kOk;
        }
        // An edge crossed before is not circled again; the walk falls through to the plain face
        // step.
        if (!IsCrossedEdge(e1, e2)) {
          // The new crossing goes into y, so that x is still the point reached if this step fails
          // and the fallback runs.
          double y[3];
          code = StepAcrossEdge(e1, e2, current, previous, r, face, tetra, x, y, ok);
          if (code != kOk) return code;
          if (ok) {
            AppendCrossedEdge(e1, e2);
            Copy3(y, x);
            stepped = true;
          }
        }
      }
    }
    if (!stepped) {
      double y[3];
      stepped = StepAcrossFace(previous, current, r, face, tetra, x, y);
      // When the tetrahedron ahead offers no exit, the walk restarts from the corners of the old
      // face in turn. This covers segments that slip past an edge or corner within the tolerances.
      for (int i = 0; i < 3 && !stepped; ++i) {
        code = SeedFromVertex(previous[i], r, face, tetra, x, y, ok);
        if (code != kOk) return code;
        stepped = ok;
      }
      // All the steps failed, as they do when the segment ends before the next face, so the walk
      // stops without a surface.
      if (!stepped) return kOk;
      Copy3(y, x);
    }
    // The crossed lists remember only the latest faces and edges, so a longer loop would go
    // unnoticed; the count ends the walk with a failure after 100 crossed faces.
    if (tetra == 0 || crossed >= kMaxCrossedFaces) return kFailed;
  }
}

}  // namespace kyt::volume
