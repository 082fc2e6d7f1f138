// The surface quad stage: the sides of the quads, the unused quads, the four strategies
// and their apexes.
#include "volume/conformity/surface_quad_conformity.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <new>
#include <set>
#include <utility>

#include "foundation/complexes/complex_local_tables.hpp"
#include "foundation/complexes/complex_ops.hpp"
#include "foundation/complexes/surface_complex_ops.hpp"
#include "foundation/containers/int_list.hpp"
#include "foundation/diagnostics/entity_messages.hpp"
#include "foundation/diagnostics/log.hpp"
#include "foundation/errors/exceptions.hpp"
#include "foundation/geometry/mesh_geometry_ops.hpp"
#include "foundation/kernel/single_kernel.hpp"
#include "foundation/kernel/topo_model.hpp"
#include "foundation/mesh/mesh_access.hpp"
#include "foundation/mesh/mesh_constants.hpp"
#include "foundation/quality/surface_complex_measures.hpp"
#include "foundation/storage/mesh_storage.hpp"
#include "kernel/operations/cavity/cavity_ops.hpp"
#include "kernel/operations/cavity/index_map.hpp"
#include "kernel/operations/location/point_walks.hpp"
#include "kernel/operations/location/tetra_lookups.hpp"
#include "volume/complexes/complex_inserter.hpp"
#include "volume/complexes/pyramid_measures.hpp"
#include "volume/conformity/conformity_vertices.hpp"

namespace kyt::volume {

using kernel::CheckLegacyError;
using kernel::IntList;
using kernel::Kernel;
using kernel::TopoModel;
namespace KernelMesh = kernel::KernelMesh;

namespace {

constexpr int kConformityCode = 7490;

IntList* NewList() {
  IntList* list = IntList::Create(10);
  if (list == nullptr) throw std::bad_alloc();
  return list;
}

// The index of v in the triangle, 0 to 2, or -1 when it is not a corner.
int Position(const int* t, int v) { return t[0] == v ? 0 : (t[1] == v ? 1 : (t[2] == v ? 2 : -1)); }

// The triangle runs from p to q along one of its sides.
bool Runs(const int* t, int p, int q) {
  // For t = (5, 8, 9), 5 to 8 and 9 to 5 both run, the second because (2 + 1) % 3 = 0, while 8 to
  // 5 does not.
  const int i = Position(t, p), j = Position(t, q);
  return i >= 0 && j >= 0 && j == (i + 1) % 3;
}

void Points(const Kernel& k, const int* quad, const double* p[4]) {
  for (int i = 0; i < 4; ++i) p[i] = VertexPoint(k.mesh, quad[i]);
}

// A kind-6 vertex at x with the average size of the quadrangle's corners.
int NewApex(Kernel& k, const int* quad, const double* x) { return AppendPlacedVertex(k, kernel::kKindVolume, x, quad, 4); }

// The corner order selects the side, so tri must already be turned like the side; 0 means that no
// tetrahedron was found there.
int TetraOnSide(Kernel& k, const int* tri) {
  int t = 0;
  CheckLegacyError(k, KernelMesh::FindTetraWithTriangle(k, tri[0], tri[1], tri[2], 0, &t));
  return t;
}

// Without domain labels no tetrahedron is outside.
bool IsOutside(const Kernel& k, int t) { return t == 0 || TopoModel::IsTetraInInfiniteDomain(k, t); }

bool HasLayerVertex(const Kernel& k, const int* quad) {
  if (k.mesh.vertexLayerTags == nullptr) return false;
  for (int i = 0; i < 4; ++i) {
    if (VertexLayerTag(k.mesh, quad[i]) != 0) return true;
  }
  return false;
}

double Distance(const double* a, const double* b) { return std::hypot(a[0] - b[0], a[1] - b[1], a[2] - b[2]); }

}  // namespace

// --- the work record

QuadConformityWork::QuadConformityWork(Kernel& k) : kernel(&k) {
  // The destructor does not run for a constructor that throws, so what was built so far is
  // released here before the exception goes on.
  try {
    ComplexInserter::InitWork(complexWork, k);
    // The volume fill between a quad and its apex carries no constraint: the recovery may
    // remove it from the pyramid it is recovering.
    complexWork.removeFillInPyramid = true;
    // The engine holds a pointer to this vector, so it sees apexes added or erased later without
    // another call.
    complexWork.keptFill = &apexes;
    for (auto& c : cavities) c = std::make_unique<kernel::IndexMap>(k, 100);
    triangles = NewList();
    vertices = NewList();
    seeds = NewList();
    walk = NewList();
    faceVertices = NewList();
    complexVertices = NewList();
  } catch (...) {
    Release();
    throw;
  }
}

QuadConformityWork::~QuadConformityWork() { Release(); }

void QuadConformityWork::KeepApex(int apex) {
  if (apex == 0) return;
  // The ids stay ascending and without duplicates, which ReplaceApex needs for its own binary
  // search.
  const auto at = std::lower_bound(apexes.begin(), apexes.end(), apex);
  if (at == apexes.end() || *at != apex) apexes.insert(at, apex);
}

// Shared by the destructor and the failed constructor, so some of the lists may still be null
// here.
void QuadConformityWork::Release() noexcept {
  for (IntList** l : {&complexVertices, &faceVertices, &walk, &seeds, &vertices, &triangles}) {
    IntList::Free(*l);
    *l = nullptr;
  }
  for (auto& c : cavities) c.reset();
  ComplexInserter::ReleaseWork(complexWork);
}

// --- a side

QuadSide BuildQuadSide(QuadConformityWork& w, int c, int o) {
  Kernel& k = *w.kernel;
  CheckLegacyError(k, KernelMesh::GetSurfaceComplexTriangles(k, c, w.triangles));
  CheckLegacyError(k, KernelMesh::GetSurfaceComplexVertices(k, c, w.vertices));
  if (w.triangles->count != 2 || w.vertices->count != 4) throw VolumeException("internal error");
  int t1[3], t2[3];
  // The triangles are copied because they may be turned below, and the mesh's own must keep their
  // order.
  for (int j = 0; j < 3; ++j) {
    t1[j] = TriangleVertices(k.mesh, IntList::At(w.triangles, 1))[j];
    t2[j] = TriangleVertices(k.mesh, IntList::At(w.triangles, 2))[j];
  }
  int shared[2] = {0, 0};
  // Two triangles that turn the same way run along their common edge in opposite directions. When
  // both run it the same way, the second is turned: (1, 2, 3) and (1, 2, 4) both run from 1 to 2,
  // so the second becomes (1, 4, 2), which runs from 2 to 1.
  if (KernelMesh::CompareTriangleVertices(t1, t2, shared) == 1 &&
      Runs(t1, shared[0], shared[1]) == Runs(t2, shared[0], shared[1])) {
    std::swap(t2[1], t2[2]);
  }
  const int sides = KernelMesh::SurfaceComplexEdgeCount(k, c);
  int s1 = 0;
  // The first quadrangle side with both ends in t1 tells how t1 turns against the complex's cycle:
  // s1 is 1 when t1 runs it in the same direction and -1 when it runs it backwards.
  for (int e = 1; e <= sides && s1 == 0; ++e) {
    int pq[2] = {0, 0};
    CheckLegacyError(k, KernelMesh::GetSurfaceComplexEdge(k, c, e, pq));
    if (Position(t1, pq[0]) >= 0 && Position(t1, pq[1]) >= 0) s1 = Runs(t1, pq[0], pq[1]) ? 1 : -1;
  }
  if (s1 == 0) throw VolumeException("internal error");

  QuadSide side;
  side.complex = c;
  side.orientation = o;
  // The side's cycle turns its normal toward the side (the complex's own cycle for +1),
  // and both triangles turn the same way, whichever way the complex's triangles ran.
  const int* q = w.vertices->data;
  // For vertices (a, b, c, d) the +1 side keeps the order and the -1 side takes (a, d, c, b), the
  // same cycle walked backwards from the same corner.
  const int quad[4] = {q[0], o > 0 ? q[1] : q[3], q[2], o > 0 ? q[3] : q[1]};
  std::copy(quad, quad + 4, side.quad);
  // s1 is the direction the triangles have and o the one wanted. When they differ both are
  // reversed together, which keeps them consistent with each other.
  if (s1 == o) {
    std::copy(t1, t1 + 3, side.tri1);
    std::copy(t2, t2 + 3, side.tri2);
  } else {
    const int a[3] = {t1[0], t1[2], t1[1]}, b[3] = {t2[0], t2[2], t2[1]};
    std::copy(a, a + 3, side.tri1);
    std::copy(b, b + 3, side.tri2);
  }
  const double* p[4];
  Points(k, side.quad, p);
  side.shortestSide = ShortestQuadSide(p[0], p[1], p[2], p[3]);
  KernelMesh::TetraMeanFaceNormal(p[0], p[1], p[2], p[3], side.normal);
  for (int j = 0; j < 3; ++j) side.centroid[j] = (p[0][j] + p[1][j] + p[2][j] + p[3][j]) / 4.0;
  // The heights rise from a tenth of the shortest side to the whole of it, and the first with a
  // positive pyramid wins: for a shortest side of 2 the tries are 0.2, 0.4 and so on up to 2. If
  // none is positive the apex stays 0, and the two insertion strategies skip the side until
  // ReplaceApex makes one.
  for (int step = 1; step <= 10; ++step) {
    double x[3];
    for (int j = 0; j < 3; ++j) x[j] = side.centroid[j] + step * side.shortestSide / 10.0 * side.normal[j];
    if (QuadPyramidQuality(k, side.quad, x) > 0.0) {
      // This only places a vertex; later code tells that the apex has entered the mesh by a
      // non-zero VertexTetra.
      side.apex = NewApex(k, side.quad, x);
      break;
    }
  }
  return side;
}

// Looks the adjoining tetrahedra up again at each call, since earlier insertions may have replaced
// them, then closes the side if it needs nothing or else tries one strategy. A side that a
// strategy repairs is marked done only at a later call, when these tests see the new mesh.
void QuadConformityWork::ProcessQuadSide(int s) {
  QuadSide& q = *side;
  if (q.done) return;
  Kernel& k = *kernel;
  q.tetra1 = TetraOnSide(k, q.tri1);
  q.tetra2 = TetraOnSide(k, q.tri2);
  // One outside tetrahedron is enough to close the side here, whereas the unused-quad test of the
  // stage needs both to be outside.
  if (q.tetra1 == 0 || q.tetra2 == 0 || TopoModel::IsTetraInInfiniteDomain(k, q.tetra1) ||
      TopoModel::IsTetraInInfiniteDomain(k, q.tetra2)) {
    q.done = 1;
    return;
  }
  q.complex1 = KernelMesh::GetTetraComplex(k, q.tetra1);
  q.complex2 = KernelMesh::GetTetraComplex(k, q.tetra2);
  // Complex 0 means a tetrahedron in no complex. Sharing one complex does not prove that the
  // quadrangle is one of its faces, so the faces are compared with the quad's vertices one after
  // the other.
  if (q.complex1 != 0 && q.complex1 == q.complex2) {
    CheckLegacyError(k, KernelMesh::GetSurfaceComplexVertices(k, q.complex, complexVertices));
    for (int f = 1; f <= KernelMesh::ComplexFaceCount(k, q.complex1); ++f) {
      CheckLegacyError(k, KernelMesh::GetComplexFaceVertices(k, q.complex1, f, faceVertices));
      if (SameVertexSet(faceVertices, complexVertices)) {
        q.done = 1;
        return;
      }
    }
  }
  switch (s) {
    case 0: InsertApexInCavity(); break;
    case 1: InsertApexFree(); break;
    case 2: ReplaceApex(); break;
    case 3:
      // Recovery needs an apex that an earlier strategy has put into the mesh. Strategies 1 and 2
      // come back in the list, so they get further tries on the mesh as the attempts between have
      // left it.
      if (q.apex != 0 && VertexTetra(k.mesh, q.apex) != 0) RecoverPyramid({2, 1, 2, 3, 1, 2});
      break;
    default: break;
  }
}

// The complex is created first because the engine works from its id; it counts as inserted once a
// tetrahedron belongs to it.
void QuadConformityWork::RecoverPyramid(std::initializer_list<int> strategies) {
  Kernel& k = *kernel;
  const QuadSide& q = *side;
  const int corners[5] = {q.quad[0], q.quad[1], q.quad[2], q.quad[3], q.apex};
  const int pyramid = KernelMesh::NewComplex(k, kernel::kComplexPyramid, corners, 5);
  if (pyramid == 0) throw std::bad_alloc();
  for (const int s : strategies) {
    // Marks and collected elements are renewed for each strategy, because the attempt before may
    // have changed the tetrahedra they describe.
    ComplexInserter::ClearMarks(complexWork);
    ComplexInserter::CollectVertexElements(complexWork, pyramid);
    complexWork.tetraMark = tetraMark = 0;
    ComplexInserter::RecoverComplex(complexWork, s);
    // An inserted pyramid is left as it is: the later strategies would only rework it.
    if (complexWork.conflictComplex != 0 || KernelMesh::GetFirstTetraOfComplex(k, pyramid) != 0) break;
  }
  // The loop can also stop on a conflict with another complex, so the outcome is read from the
  // mesh, and a pyramid without tetrahedra is not left behind as an empty record.
  if (KernelMesh::GetFirstTetraOfComplex(k, pyramid) == 0) KernelMesh::DeleteComplex(k, pyramid);
}

void QuadConformityWork::InsertApexInCavity() {
  const QuadSide& q = *side;
  if (q.apex == 0) return;
  Kernel& k = *kernel;
  IntList::Clear(seeds);
  if (IntList::Append(seeds, q.tetra1) == 0) throw std::bad_alloc();
  // Both triangles can lie on the same tetrahedron, which is then seeded once.
  if (q.tetra2 != q.tetra1 && IntList::Append(seeds, q.tetra2) == 0) throw std::bad_alloc();
  kernel::IndexMap& map = *cavities[0];
  int built = 0;
  // The second try, with seedOnly at 0, is made only when the first builds no cavity. The map's
  // inputs are set again before each.
  for (const int seedOnly : {1, 0}) {
    map.vertex = q.apex;
    map.startTetra = VertexTetra(k.mesh, q.quad[0]);
    const kernel::BallOperatorCriteria criteria = ConformityCavityOptions(seedOnly);
    CheckLegacyError(k, KernelMesh::BuildCavity(k, map, seeds, &criteria, &built));
    if (built) break;
  }
  if (!built) return;
  int starred = 0;
  // A built cavity can still fail to be starred. The pyramid is recovered only after both steps
  // succeed, since it needs the apex connected to the mesh.
  CheckLegacyError(k, KernelMesh::StarCavity(k, map, &starred));
  if (starred) RecoverPyramid({0});
}

// Follows the same build, star and recover path as InsertApexInCavity but without seeds: the
// search starts from a tetrahedron at the quad's first corner. It has its own cavity record and
// recovers with strategy 2 instead of 0.
void QuadConformityWork::InsertApexFree() {
  const QuadSide& q = *side;
  if (q.apex == 0) return;
  Kernel& k = *kernel;
  kernel::IndexMap& map = *cavities[1];
  int built = 0;
  for (const bool bit0 : {false, true}) {
    map.vertex = q.apex;
    map.startTetra = VertexTetra(k.mesh, q.quad[0]);
    const kernel::BallOperatorCriteria criteria = ConformityCavityOptions(0, bit0);
    CheckLegacyError(k, KernelMesh::BuildCavityDefault(k, map, &criteria, &built));
    if (built) break;
  }
  if (!built) return;
  int starred = 0;
  CheckLegacyError(k, KernelMesh::StarCavity(k, map, &starred));
  if (starred) RecoverPyramid({2});
}

// Works only for an apex that is absent or still out of the mesh. It estimates the free height
// above the quadrangle, takes the highest usable point under it, swaps the apex and tries both
// insertions at once.
void QuadConformityWork::ReplaceApex() {
  QuadSide& q = *side;
  Kernel& k = *kernel;
  if (q.apex != 0 && VertexTetra(k.mesh, q.apex) != 0) return;
  // The old apex's height is an upper bound for the new one; without an apex the bound starts at
  // infinity, and each measured triangle can only lower it.
  double h = q.apex != 0 ? Distance(VertexPoint(k.mesh, q.apex), q.centroid) : std::numeric_limits<double>::infinity();
  // The room the mesh leaves above each triangle: half the way to the first surface met
  // along its normal, over at most its longest side.
  for (const auto& [tri, tetra] : {std::pair<const int*, int>{q.tri1, q.tetra1}, {q.tri2, q.tetra2}}) {
    const double* p[3] = {VertexPoint(k.mesh, tri[0]), VertexPoint(k.mesh, tri[1]), VertexPoint(k.mesh, tri[2])};
    int longest = 0;
    double length = 0.0;
    for (int j = 0; j < 3; ++j) {
      const double d = Distance(p[j], p[(j + 1) % 3]);
      if (d > length) {
        length = d;
        longest = j;
      }
    }
    // Corner o faces the longest side, so the normal comes from the other two edges. With longest
    // = 0, o is p[2], a is p[0] and b is p[1]; the cyclic order is kept, so the normal follows the
    // way the triangle turns.
    const double* o = p[(longest + 2) % 3];
    const double* a = p[longest];
    const double* b = p[(longest + 1) % 3];
    const double u[3] = {a[0] - o[0], a[1] - o[1], a[2] - o[2]}, v[3] = {b[0] - o[0], b[1] - o[1], b[2] - o[2]};
    double n[3] = {u[1] * v[2] - u[2] * v[1], u[2] * v[0] - u[0] * v[2], u[0] * v[1] - u[1] * v[0]};
    const double norm = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
    // A degenerate triangle has no normal and sets no bound on h; written this way, the test also
    // skips a NaN.
    if (!(norm > 0.0)) continue;
    for (double& x : n) x /= norm;
    const double g[3] = {(p[0][0] + p[1][0] + p[2][0]) / 3, (p[0][1] + p[1][1] + p[2][1]) / 3,
                         (p[0][2] + p[1][2] + p[2][2]) / 3};
    int entry = 0;
    const int* tv = TetraVertices(k.mesh, tetra);
    // Finds which face of the tetrahedron is the triangle itself, as the walk starts on it. Faces
    // and table entries count from 1, hence the - 1, and entry stays 0 when no face matches.
    for (int f = 1; f <= 4 && entry == 0; ++f) {
      const int* row = kernel::kFaceTableA[f];
      bool on = true;
      for (int j = 0; j < 3; ++j) on = on && Position(tri, tv[row[j] - 1]) >= 0;
      if (on) entry = f;
    }
    int outTetra = 0, outFace = 0;
    double hit[3] = {g[0] + length * n[0], g[1] + length * n[1], g[2] + length * n[2]};
    double dot = 0.0;
    double stop[3];
    CheckLegacyError(k, KernelMesh::WalkTowardPoint(k, tetra, entry, g, n, length, 0, 0, &outTetra, &outFace, stop,
                                                    &dot, walk));
    // Despite its name, hit is the point at full length, taken when the walk returns no
    // tetrahedron; otherwise stop is the point reached.
    const double* reached = outTetra != 0 ? stop : hit;
    // A longest side of 3 with nothing met gives 1.5, a surface met at 0.8 gives 0.4, and the
    // smallest value is kept.
    h = std::min(h, Distance(reached, g) / 2.0);
  }
  double x[3] = {0, 0, 0};
  bool found = false;
  // The tries go down from nine tenths of h to one tenth, so the tallest valid pyramid wins, the
  // reverse of BuildQuadSide. With h = 2 the heights are 1.8, 1.6 and so on down to 0.2.
  for (int step = 1; step <= 9 && !found; ++step) {
    for (int j = 0; j < 3; ++j) x[j] = q.centroid[j] + (10 - step) * h / 10.0 * q.normal[j];
    found = QuadPyramidQuality(k, q.quad, x) > 0.0;
  }
  // Leaving before the swap keeps the old apex when no height works.
  if (!found) return;
  if (q.apex != 0) {
    KernelMesh::RetireVertex(k, q.apex);
    // The retired id also leaves the kept list, or the fill rule would go on protecting a vertex
    // no longer in use.
    const auto at = std::lower_bound(apexes.begin(), apexes.end(), q.apex);
    if (at != apexes.end() && *at == q.apex) apexes.erase(at);
  }
  q.apex = NewApex(k, q.quad, x);
  // Recorded before the insertion, because the pyramid recovery that follows it reads the kept
  // list.
  KeepApex(q.apex);
  InsertApexInCavity();
  if (VertexTetra(k.mesh, q.apex) == 0) InsertApexFree();
}

// --- the stage

bool EnforceSurfaceComplexConformity(Kernel& k, bool removeUnused, bool lastChance) {
  QuadConformityWork w(k);
  std::vector<QuadSide> sides;
  const int count = KernelMesh::SurfaceComplexCount(k);
  for (int c = 1; c <= count; ++c) {
    if (KernelMesh::IsSurfaceComplexDeleted(k, c) || KernelMesh::GetFirstTriangleOfSurfaceComplex(k, c) == 0) continue;
    sides.push_back(BuildQuadSide(w, c, 1));
    sides.push_back(BuildQuadSide(w, c, -1));
  }
  // All apexes are recorded before any strategy runs, so that recovering one side's pyramid does
  // not remove the apex of another.
  for (const QuadSide& s : sides) w.KeepApex(s.apex);
  if (removeUnused) {
    std::set<std::pair<int, int>> unused;
    for (QuadSide& s : sides) {
      s.tetra1 = TetraOnSide(k, s.tri1);
      s.tetra2 = TetraOnSide(k, s.tri2);
      // A side is unused when both its tetrahedra are outside, or when neither belongs to a volume
      // complex and a corner has a non-zero layer tag.
      const bool outside = IsOutside(k, s.tetra1) && IsOutside(k, s.tetra2);
      const bool plain = (s.tetra1 == 0 || KernelMesh::GetTetraComplex(k, s.tetra1) == 0) &&
                         (s.tetra2 == 0 || KernelMesh::GetTetraComplex(k, s.tetra2) == 0);
      if (outside || (plain && HasLayerVertex(k, s.quad))) unused.insert({s.complex, s.orientation});
    }
    int removed = 0;
    for (int c = 1; c <= count; ++c) {
      if (KernelMesh::IsSurfaceComplexDeleted(k, c) || KernelMesh::GetFirstTriangleOfSurfaceComplex(k, c) == 0) continue;
      // One used side is enough to keep the quad.
      if (!unused.count({c, 1}) || !unused.count({c, -1})) continue;
      CheckLegacyError(k, KernelMesh::DeleteSurfaceComplex(k, c));
      ++removed;
      // Both sides of the deleted quad are closed, so the passes below neither work on them nor
      // count them.
      for (QuadSide& s : sides) s.done = s.done || s.complex == c;
    }
    if (removed > 0) kernel::LogLine(k, 1, removed, " unused quad have been removed");
  }
  std::vector<int> reports;
  // Each strategy is repeated until a pass leaves as many open sides as the one before. With
  // counts of 12, 7 and 7, a strategy runs three passes and the next one takes over.
  for (int s = 0; s <= 3; ++s) {
    // Each pass only finishes sides, so the count never grows and the loop ends.
    for (int previous = 0;;) {
      int n = 0, noApex = 0, apexOut = 0;
      // Cleared at each pass, so the messages sent at the end describe the last pass only.
      reports.clear();
      for (QuadSide& side : sides) {
        w.side = &side;
        w.tetraMark = 0;
        w.ProcessQuadSide(s);
        if (side.done) continue;
        ++n;
        if (lastChance) reports.insert(reports.end(), side.quad, side.quad + 4);
        if (side.apex == 0) {
          ++noApex;
        } else if (VertexTetra(k.mesh, side.apex) == 0) {
          ++apexOut;
        }
      }
      w.side = nullptr;
      kernel::LogLine(k, 1, "Surface complex conformity enforcement : ", s, " - ", n,
                      " unconform oriented quad faces (", apexOut, "-", noApex, ")");
      // No open side ends the whole stage with success, which is also the result for a mesh
      // without surface quads.
      if (n == 0) return true;
      if (n == previous) break;
      previous = n;
    }
  }
  // Each open side took four entries; the list is empty unless lastChance was set.
  for (std::size_t i = 0; i + 3 < reports.size(); i += 4) {
    kernel::SendTriangleMessage(k, kConformityCode, kernel::Severity::Warning, "Non conformal quad", reports[i],
                                reports[i + 1], reports[i + 2], reports[i + 3]);
  }
  return false;
}

}  // namespace kyt::volume
