/*
 * Builds small lattice meshes with cracks in their middle plane, as a kernel mesh and as a host
 * surface mesh, and bends some into special cases for the remesher. BuildCrackedSlab makes the
 * lattice, sets up topology and domains, registers the crack triangles and then builds the lists
 * that need them. The special cases move points on that slab and call MakeRemeshable afterwards,
 * because its caches depend on the final coordinates. Both mesh builders take their front order
 * from FrontPoints, so the fronts of a slab and a box surface of the same spec match point for
 * point.
 */
#include "support/crack_fixtures.hpp"

#include <new>
#include <stdexcept>

#include "foundation/connectivity/owner_lists.hpp"
#include "foundation/connectivity/tetra_neighbours.hpp"
#include "foundation/connectivity/edge_face_hashes.hpp"
#include "foundation/connectivity/work_sets.hpp"
#include "foundation/kernel/topo_model.hpp"
#include "foundation/mesh/mesh_access.hpp"
#include "foundation/mesh/mesh_constants.hpp"
#include "foundation/metric/metric_ops.hpp"
#include "foundation/queries/entity_queries.hpp"
#include "foundation/storage/mesh_storage.hpp"
#include "kernel/operations/remeshing/local_remesher.hpp"
#include "support/mesh_fixtures.hpp"
#include "support/operation_fixtures.hpp"
#include "support/region_fixtures.hpp"

namespace kyt::test {

using kernel::Kernel;
using kernel::MeshStore;
using kernel::TopoModel;
namespace KernelMesh = kernel::KernelMesh;

namespace {

// Turns a kernel return code into an exception, so a fixture is not handed out half built. Lack of
// memory keeps its own type.
void Check(int rc) {
  if (rc == kNoMemory) throw std::bad_alloc();
  if (rc != 0) throw std::runtime_error("cracked slab: a kernel list could not be built");
}

int NewTaggedFace(Kernel& k, int tag) {
  int index = 0;
  // The number given with the tag is 1000 + tag, so the crack face gets 1002 and the front edge
  // 1003.
  KernelMesh::AddImportedTag(k, index, 1000 + tag, static_cast<std::uint32_t>(tag));
  const int original = tag;
  return TopoModel::NewTopoFaceWithRef(k, &original, nullptr, index);
}

int NewTaggedEdge(Kernel& k, int tag) {
  int index = 0;
  KernelMesh::AddImportedTag(k, index, 1000 + tag, static_cast<std::uint32_t>(tag));
  const int original = tag;
  return TopoModel::NewTopoEdgeWithRef(k, &original, nullptr, index);
}

// The front of a crack in lattice points (i, j) of its plane, in the order of
// CrackedSlab::fronts.
std::vector<std::array<int, 2>> FrontPoints(const CrackRectangle& c) {
  std::vector<std::array<int, 2>> points;
  // At x0 = 1 the rectangle's low x side lies on the body's face, so it is no front and just three
  // sides are walked. {1, 2, 5, 5} gives 5 + 3 + 4 = 12 points, from (1, 2) to (1, 5).
  const bool open = c.x0 == 1;
  if (open) {
    for (int i = c.x0; i <= c.x1; ++i) points.push_back({i, c.y0});
    for (int j = c.y0 + 1; j <= c.y1; ++j) points.push_back({c.x1, j});
    for (int i = c.x1 - 1; i >= c.x0; --i) points.push_back({i, c.y1});
    return points;
  }
  // Each loop stops short of its end corner, which the next loop starts with, so no corner appears
  // twice. {2, 2, 6, 5} gives 4 + 3 + 4 + 3 = 14 points.
  for (int i = c.x0; i < c.x1; ++i) points.push_back({i, c.y0});
  for (int j = c.y0; j < c.y1; ++j) points.push_back({c.x1, j});
  for (int i = c.x1; i > c.x0; --i) points.push_back({i, c.y1});
  for (int j = c.y1; j > c.y0; --j) points.push_back({c.x0, j});
  return points;
}

}  // namespace

// Ids count from 1, with i running fastest, then j, then l, and have to agree with the numbering
// of BuildLatticeBox. In the default 8 x 8 x 4 slab, (4, 3, 2) is 1 + 4 + 9 * (3 + 9 * 2) = 194.
int CrackedSlab::Vertex(int i, int j, int l) const { return 1 + i + (spec.nx + 1) * (j + (spec.ny + 1) * l); }

CrackedSlab BuildCrackedSlab(const CrackedSlabSpec& spec) {
  CrackedSlab s;
  s.spec = spec;
  s.kernel = NewQuietKernel();
  Kernel& k = *s.kernel;
  MeshStore& m = k.mesh;
  const double h = spec.h;
  // Integer division: 4 layers put the crack plane at 2, and an odd nz rounds down. CrackVertex
  // and the host surface use the same rule.
  const int zc = spec.nz / 2;
  BuildLatticeBox(k, spec.nx, spec.ny, spec.nz);
  for (int v = 1; v <= m.vertexCount; ++v) {
    double* p = kernel::VertexPoint(m, v);
    for (int c = 0; c < 3; ++c) p[c] *= h;
    // The lattice's outer points stand for the vertices of the bounding box.
    std::uint8_t& flags = kernel::VertexFlags(m, v);
    // Replaces just the kind bits; the vertex's other flags are kept.
    if ((flags & kernel::kVertexKindMask) == kernel::kKindSurface) {
      flags = static_cast<std::uint8_t>((flags & ~kernel::kVertexKindMask) | kernel::kKindBoxCorner);
    }
  }

  TopoModel::CreateBoxTopology(k);
  s.finiteDomain = TopoModel::NewTopoDomain(k, nullptr, nullptr, true, false, false);
  Check(KernelMesh::BuildTetraNeighbours(k));
  TopoModel::SwitchToDomainTetraMode(k);
  const Box body = {h, h, h, (spec.nx - 1) * h, (spec.ny - 1) * h, (spec.nz - 1) * h};
  for (int t = 1; t <= m.tetraCount; ++t) {
    kernel::TetraDomain(m, t) = TetraInside(k, t, body) ? s.finiteDomain : k.topology.infiniteDomain;
  }
  RegisterBoxFaces(k, body);

  s.crackTopoFace = NewTaggedFace(k, kCrackFaceTag);
  s.frontTopoEdge = NewTaggedEdge(k, kCrackFrontEdgeTag);
  std::vector<int> crackTriangles;
  for (const CrackRectangle& c : spec.cracks) {
    // Equal z bounds make the box flat, so it describes the crack's rectangle in the middle plane.
    const Box plane = {c.x0 * h, c.y0 * h, zc * h, c.x1 * h, c.y1 * h, zc * h};
    const std::vector<int> made = RegisterBoxFaces(k, plane);
    crackTriangles.insert(crackTriangles.end(), made.begin(), made.end());
    std::vector<int> front;
    for (const auto& [i, j] : FrontPoints(c)) front.push_back(s.CrackVertex(i, j));
    s.fronts.push_back(std::move(front));
  }
  if (spec.branch) {
    // Comes before cracks.front(), which is undefined on an empty vector.
    if (spec.cracks.empty()) throw std::invalid_argument("cracked slab: a branch needs a crack");
    const CrackRectangle& c = spec.cracks.front();
    // The box is flat in x and one cell high: for a first crack starting at (2, 2) with h = 1 and
    // nz = 4, it is x = 3, y from 2 to 3, z from 2 to 3.
    const Box fin = {(c.x0 + 1) * h, c.y0 * h, zc * h, (c.x0 + 1) * h, (c.y0 + 1) * h, (zc + 1) * h};
    const std::vector<int> made = RegisterBoxFaces(k, fin);
    crackTriangles.insert(crackTriangles.end(), made.begin(), made.end());
    s.branchVertex = s.CrackVertex(c.x0 + 1, c.y0);
  }
  for (const int t : crackTriangles) KernelMesh::SetTriangleTopoFace(k, t, s.crackTopoFace);

  PrepareOperatorArrays(k);
  Check(KernelMesh::RequestFaceMarks(k));
  Check(KernelMesh::RequestEdgeMarks(k));
  Check(KernelMesh::RequestVertexMetric(k));
  Check(KernelMesh::BuildVertexEdgeLists(k));
  Check(KernelMesh::BuildEdgeTriangleLists(k));
  for (int e = 1; e <= m.edgeCount; ++e) {
    // An edge with one surface triangle is a crack rim. Where an open crack meets the body's face,
    // the edge also has the body's own triangles and is passed over, so the front gets no edge
    // there. This has to follow the registration of the triangles.
    if (KernelMesh::CountEdgeTriangles(k, e) == 1) KernelMesh::SetEdgeTopoEdge(k, e, s.frontTopoEdge);
  }
  return s;
}

// Call this after the last change of coordinates: the circumsphere cache is built here and does
// not follow a vertex moved later.
void MakeRemeshable(CrackedSlab& s) {
  Kernel& k = *s.kernel;
  k.params.version.Set(4);
  // A metric size of 0 becomes 1, one number per vertex, before the loop stores h as that number.
  // A size already chosen is left alone.
  if (k.mesh.options.metricSize == 0) k.mesh.options.metricSize = 1;
  for (int v = 1; v <= k.mesh.vertexCount; ++v) Check(KernelMesh::SetVertexMetric(k, v, &s.spec.h));
  Check(KernelMesh::ResetTetraVolumeCache(k));
  Check(KernelMesh::ResetTetraQualityCache(k));
  Check(KernelMesh::BuildTetraCircumsphereCache(k));
  Check(KernelMesh::CreateWorkSets(k, 10, 10, 10));
}

namespace {

// The crack triangle holding the three lattice points of the crack plane, 0 when none.
int CrackTriangle(const CrackedSlab& s, std::array<int, 2> a, std::array<int, 2> b, std::array<int, 2> c) {
  const int triple[3] = {s.CrackVertex(a[0], a[1]), s.CrackVertex(b[0], b[1]), s.CrackVertex(c[0], c[1])};
  return KernelMesh::FindTriangle(*s.kernel, triple);
}

}  // namespace

CrackedSlab BuildRemeshableSlab(const CrackedSlabSpec& spec) {
  CrackedSlab s = BuildCrackedSlab(spec);
  MakeRemeshable(s);
  return s;
}

ShortEdgeSlab BuildShortEdgeSlab() {
  ShortEdgeSlab f;
  f.slab = BuildCrackedSlab(ClosedCrackSpec());
  f.vertex = f.slab.CrackVertex(4, 3);
  f.near = f.slab.CrackVertex(5, 3);
  // Shifts x from 5 h to 4.3 h and leaves the connections as they are. It comes before
  // MakeRemeshable so the caches see the short edge.
  kernel::VertexPoint(f.slab.kernel->mesh, f.near)[0] = 4.3 * f.slab.spec.h;
  MakeRemeshable(f.slab);
  return f;
}

SliverFan BuildSliverFan() {
  SliverFan f;
  f.slab = BuildCrackedSlab(ClosedCrackSpec());
  CrackedSlab& s = f.slab;
  MeshStore& m = s.kernel->mesh;
  // Squashes the whole mesh, not just the crack, so the lattice stays consistent and the triangles
  // become flat in y.
  for (int v = 1; v <= m.vertexCount; ++v) kernel::VertexPoint(m, v)[1] *= 0.1;
  f.vertex = s.CrackVertex(4, 3);
  // Above the vertex the fan's triangle runs to (5, 4) or to (3, 4), depending on the
  // lattice's diagonals; the corner (4, 4) moves away from the other end, and likewise
  // below.
  for (const int row : {4, 2}) {
    for (const int side : {1, -1}) {
      const int t = CrackTriangle(s, {4, 3}, {4, row}, {4 + side, row});
      // Zero means the lattice's diagonal runs the other way on this row, so the other side is
      // tried.
      if (t == 0) continue;
      // For side 1 the corner goes to 3.2 h, away from the end at 5 h: the side opposite the
      // vertex becomes 1.8 h long at a height of 0.1 h. For side -1 it goes to 4.8 h.
      kernel::VertexPoint(m, s.CrackVertex(4, row))[0] = (4 - 0.8 * side) * s.spec.h;
      f.slivers.push_back(t);
    }
  }
  if (f.slivers.size() != 2) throw std::runtime_error("sliver fan: the lattice has no such triangles");
  f.direction = {0.0, 1.0, 0.0};
  MakeRemeshable(s);
  return f;
}

FoldedSheet BuildFoldedSheet() {
  FoldedSheet f;
  f.slab = BuildCrackedSlab(ClosedCrackSpec());
  CrackedSlab& s = f.slab;
  f.vertex = s.CrackVertex(4, 3);
  // Which diagonals exist depends on how the lattice splits its squares, so the four candidates
  // are looked up and the first stored edge is taken.
  for (const auto& [i, j] : {std::array<int, 2>{5, 4}, {3, 4}, {5, 2}, {3, 2}}) {
    if (KernelMesh::FindEdgeByIds(*s.kernel, f.vertex, s.CrackVertex(i, j)) != 0) {
      f.foldEnd = s.CrackVertex(i, j);
      break;
    }
  }
  // Vertex ids start at 1, so the initial 0 still means that no diagonal was found.
  if (f.foldEnd == 0) throw std::runtime_error("folded sheet: the vertex has no diagonal neighbour");
  kernel::VertexPoint(s.kernel->mesh, f.foldEnd)[2] += 0.8 * s.spec.h;
  MakeRemeshable(s);
  return f;
}

BlockedMove BuildBlockedMove() {
  BlockedMove b;
  b.slab = BuildRemeshableSlab(ClosedCrackSpec());
  const CrackRectangle& c = b.slab.spec.cracks.front();
  const double h = b.slab.spec.h;
  b.vertex = b.slab.CrackVertex(c.x1, 3);
  // With x1 = 6 the vertex starts at 6 h and the target is at 7.5 h, past the body's face at 7 h
  // but within the lattice, which ends at 8 h.
  b.target = {(c.x1 + 1.5) * h, 3 * h, (b.slab.spec.nz / 2) * h};
  return b;
}

bool TryStraightMove(kernel::LocalRemesher& r, Kernel& k, int v, const std::array<double, 3>& target,
                     double tolerance) {
  // Resets first, so the settings below are made on a clean state and stay in force for the move.
  r.Reset();
  r.minVolume = tolerance;
  r.singleMoveAttempt = 1;
  r.noRepair = 1;
  r.recordFlippedTriangles = 1;
  r.recordFailedTetras = 1;
  const int t = kernel::VertexTetra(k.mesh, v);
  const int* tv = kernel::TetraVertices(k.mesh, t);
  // The corner number of v in its linked tetrahedron, counted from 1; 0 means the tetrahedron does
  // not hold v.
  int local = 0;
  for (int i = 0; i < 4; ++i) {
    if (tv[i] == v) local = i + 1;
  }
  int done = 0;
  // The order matters: Move is not called without a valid corner. A non-zero return means the
  // attempt itself failed and throws, while done = 0 is an ordinary refusal and comes back as
  // false.
  if (local == 0 || r.Move(t, local, target.data(), &done) != 0) {
    throw std::runtime_error("straight move: the move could not be tried");
  }
  return done != 0;
}

CrackedSlabSpec ClosedCrackSpec() {
  CrackedSlabSpec spec;
  // The order is x0, y0, x1, y1, so this spans 4 x 3 cells and keeps clear of the body's faces at
  // 1 and 7.
  spec.cracks = {{2, 2, 6, 5}};
  return spec;
}

CrackedSlabSpec OpenCrackSpec() {
  CrackedSlabSpec spec;
  spec.cracks = {{1, 2, 5, 5}};
  return spec;
}

CrackedSlabSpec TwoCracksSpec() {
  CrackedSlabSpec spec;
  // Twelve cells put the body's far face at 11, leaving two cells between the cracks (4 to 6) and
  // two beyond the second (9 to 11).
  spec.nx = 12;
  spec.cracks = {{1, 2, 4, 5}, {6, 2, 9, 5}};
  return spec;
}

void AddMorphRequest(Kernel& k, int v, int handle, const std::array<double, 3>& target) {
  // The vertex and the record are tied together by the handle alone, so both lines must use the
  // same one. A second call with that handle appends another record.
  KernelMesh::SetVertexElementIndex(k, v, handle);
  k.constraints.vertexMorphings[kernel::Handle<int>{handle}].records.push_back(
      kernel::MorphTarget{{target[0], target[1], target[2]}});
}

void AddSizeRequest(Kernel& k, int handle, double size, double radius, bool flag) {
  // The record's order is flag, radius, size, unlike the parameter order; size and radius are both
  // doubles, so a swap would compile unnoticed.
  k.constraints.vertexSizesIso[kernel::Handle<int>{handle}].records.push_back(
      kernel::IsoSizeRecord{flag, radius, size});
}

int CrackedBoxSurface::VertexAt(int i, int j, int l) const {
  return index[static_cast<std::size_t>(i + (spec.nx + 1) * (j + (spec.ny + 1) * l))];
}

CrackedBoxSurface BuildCrackedBoxSurface(const CrackedSlabSpec& spec) {
  CrackedBoxSurface b;
  b.spec = spec;
  b.mesh = std::make_unique<QORMshMesh>();
  QORMshMesh& mesh = *b.mesh;
  const int nx = spec.nx, ny = spec.ny, nz = spec.nz, zc = nz / 2;
  const double h = spec.h;
  b.index.assign(static_cast<std::size_t>((nx + 1) * (ny + 1) * (nz + 1)), 0);
  int vertices = 0, elements = 0;
  // Creates a host vertex the first time a lattice point is used and returns the stored index
  // afterwards, so neighbouring squares share corners. Writing through slot records the new index,
  // and adding to points in the same step keeps vertex i at points[i - 1].
  auto point = [&](int i, int j, int l) {
    int& slot = b.index[static_cast<std::size_t>(i + (nx + 1) * (j + (ny + 1) * l))];
    if (slot == 0) {
      slot = ++vertices;
      b.points.push_back({i * h, j * h, l * h});
      mesh.AddVertex(QORMshVertexIndex(slot), i * h, j * h, l * h);
    }
    return slot;
  };
  constexpr std::int32_t kEdge = 1, kTriangle = 3;
  // A unit square p, p + du, p + du + dv, p + dv as two triangles turning from du to dv.
  auto square = [&](std::array<int, 3> p, std::array<int, 3> du, std::array<int, 3> dv, int tag) {
    const int a = point(p[0], p[1], p[2]);
    const int c1 = point(p[0] + du[0], p[1] + du[1], p[2] + du[2]);
    const int c2 = point(p[0] + du[0] + dv[0], p[1] + du[1] + dv[1], p[2] + du[2] + dv[2]);
    const int d = point(p[0] + dv[0], p[1] + dv[1], p[2] + dv[2]);
    // Both triangles share the diagonal a to c2 and face along du x dv, so swapping the two
    // directions flips the square.
    mesh.AddElement(QORMshElementIndex(++elements), kTriangle, tag, {a, c1, c2});
    mesh.AddElement(QORMshElementIndex(++elements), kTriangle, tag, {a, c2, d});
  };
  // The body box [1, n - 1] on each axis, each side's squares turning outward.
  const int lo = 1, hx = nx - 1, hy = ny - 1, hz = nz - 1;
  for (int i = lo; i < hx; ++i) {
    for (int j = lo; j < hy; ++j) {
      // The direction order sets the normal: y then x faces -z on the low side, x then y faces +z
      // on the high side. The other sides follow the same rule.
      square({i, j, lo}, {0, 1, 0}, {1, 0, 0}, 1);
      square({i, j, hz}, {1, 0, 0}, {0, 1, 0}, 1);
    }
  }
  for (int i = lo; i < hx; ++i) {
    for (int l = lo; l < hz; ++l) {
      square({i, lo, l}, {1, 0, 0}, {0, 0, 1}, 1);
      square({i, hy, l}, {0, 0, 1}, {1, 0, 0}, 1);
    }
  }
  for (int j = lo; j < hy; ++j) {
    for (int l = lo; l < hz; ++l) {
      square({lo, j, l}, {0, 0, 1}, {0, 1, 0}, 1);
      square({hx, j, l}, {0, 1, 0}, {0, 0, 1}, 1);
    }
  }
  for (const CrackRectangle& c : spec.cracks) {
    for (int i = c.x0; i < c.x1; ++i) {
      for (int j = c.y0; j < c.y1; ++j) square({i, j, zc}, {1, 0, 0}, {0, 1, 0}, kCrackFaceTag);
    }
    std::vector<int> front;
    // These points already exist from the crack squares, so the front reuses their indices. The
    // ends of an open crack are likewise shared with the body's side.
    for (const auto& [i, j] : FrontPoints(c)) front.push_back(point(i, j, zc));
    const std::size_t n = front.size();
    const bool open = c.x0 == 1;
    // A closed front has as many edges as points, the modulo joining the last to the first: 14
    // points give 14 edges. An open front of 12 points gives 11 and does not wrap.
    for (std::size_t e = 0; e + 1 < n + (open ? 0 : 1); ++e) {
      mesh.AddElement(QORMshElementIndex(++elements), kEdge, kCrackFrontEdgeTag, {front[e], front[(e + 1) % n]});
    }
    b.fronts.push_back(std::move(front));
  }
  return b;
}

}  // namespace kyt::test
