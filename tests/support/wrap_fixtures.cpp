/*
 * Builds small wrap models out of a unit lattice. NewWrapGrid supplies the kernel, AddWrapTopoFace
 * and AddWrapDomain create records and hand back their ids, and the shape functions enter grid
 * faces as triangles that carry those ids, so records come before shapes. The shapes all end in
 * AddWrapSurface, which decides from one reference point which domain goes on which side of a
 * triangle. Impossible shapes are refused with std::invalid_argument.
 */
#include "support/wrap_fixtures.hpp"

#include <cstddef>
#include <new>
#include <stdexcept>

#include "foundation/containers/allocator.hpp"
#include "foundation/mesh/mesh_access.hpp"
#include "foundation/mesh/mesh_constants.hpp"
#include "foundation/storage/mesh_storage.hpp"
#include "support/mesh_fixtures.hpp"

namespace kyt::test {

using kernel::Kernel;
using kernel::MeshStore;
using kernel::TopoModel;
namespace KernelMesh = kernel::KernelMesh;

namespace {

// Replaces just the kind bits and leaves the other flags of the vertex as they are; `kind` must
// fit in kVertexKindMask, or it would set foreign bits.
void SetKind(MeshStore& m, int v, int kind) {
  std::uint8_t& flags = kernel::VertexFlags(m, v);
  flags = static_cast<std::uint8_t>((flags & ~kernel::kVertexKindMask) | kind);
}

bool IsFlat(const Box& box) { return box[0] == box[3] || box[1] == box[4] || box[2] == box[5]; }

}  // namespace

// Allocates only what is null, so it can be called repeatedly without losing labels. The size is
// the capacity, not the count, with at least one element when the capacity is 0.
void EnsureSideDomains(MeshStore& m) {
  for (int*& side : m.triangleSideDomains) {
    if (side == nullptr) {
      side = kernel::Allocator::AllocZeroed<int>(static_cast<std::size_t>(m.triangleCapacity > 0 ? m.triangleCapacity : 1));
      if (side == nullptr) throw std::bad_alloc();
    }
  }
}

std::unique_ptr<Kernel> NewWrapGrid(int nx, int ny, int nz) {
  auto k = NewQuietKernel();
  BuildLatticeBox(*k, nx, ny, nz);
  MeshStore& m = k->mesh;
  for (int v = 1; v <= m.vertexCount; ++v) {
    // The lattice's own kinds tell outer from inner, so the old kind must be read before SetKind
    // overwrites it.
    const bool outer = kernel::VertexKind(m, v) == kernel::kKindSurface;
    SetKind(m, v, outer ? kernel::kKindBoxCorner : kernel::kKindVolume);
  }
  TopoModel::CreateBoxTopology(*k);
  m.domainMode = kernel::kDomainModeBrep;
  return k;
}

int AddWrapTopoFace(Kernel& k, int originalId, bool implicit) {
  const int f = TopoModel::NewTopoFace(k, &originalId, nullptr);
  TopoModel::Face(k, f)->flags[kernel::kFaceImplicit] = implicit ? 1 : 0;
  return f;
}

int AddWrapDomain(Kernel& k, const WrapDomain& domain) {
  const int d = domain.implicit
                    ? TopoModel::NewImplicitTopoDomain(k, &domain.originalId, false, domain.toWrap, false)
                    : TopoModel::NewTopoDomain(k, &domain.originalId, nullptr, false, domain.toWrap, false);
  // Neither creation call takes `wrapped`, so the flag is written into the finished record.
  TopoModel::Domain(k, d)->flags[kernel::kDomainWrapped] = domain.wrapped ? 1 : 0;
  return d;
}

std::vector<int> AddWrapSurface(Kernel& k, const Box& box, const double* toward, int face, int towardDomain,
                                int awayDomain) {
  const std::vector<int> made = RegisterBoxFaces(k, box);
  MeshStore& m = k.mesh;
  // Comes after the registration, so that newly allocated arrays have a capacity that already
  // covers the triangles just made.
  EnsureSideDomains(m);
  for (const int t : made) {
    const int* tv = kernel::TriangleVertices(m, t);
    const double* a = kernel::VertexPoint(m, tv[0]);
    const double* b = kernel::VertexPoint(m, tv[1]);
    const double* c = kernel::VertexPoint(m, tv[2]);
    // The positive side (side 0) is the one (b - a) x (c - a) points to.
    const double u[3] = {b[0] - a[0], b[1] - a[1], b[2] - a[2]};
    const double w[3] = {c[0] - a[0], c[1] - a[1], c[2] - a[2]};
    const double n[3] = {u[1] * w[2] - u[2] * w[1], u[2] * w[0] - u[0] * w[2], u[0] * w[1] - u[1] * w[0]};
    // The sign of s tells the side of `toward`. With a = (0,0,0), b = (1,0,0), c = (0,1,0), n is
    // (0,0,1); a reference at z = 0.5 gives s = 0.5, so side 0 gets towardDomain, and at z = -0.5
    // the two swap.
    const double s = n[0] * (toward[0] - a[0]) + n[1] * (toward[1] - a[1]) + n[2] * (toward[2] - a[2]);
    if (s == 0) throw std::invalid_argument("AddWrapSurface: the reference point lies in a triangle's plane");
    kernel::TriangleSideDomain(m, t, 0) = s > 0 ? towardDomain : awayDomain;
    kernel::TriangleSideDomain(m, t, 1) = s > 0 ? awayDomain : towardDomain;
    KernelMesh::SetTriangleTopoFace(k, t, face);
  }
  return made;
}

std::vector<int> AddClosedBox(Kernel& k, const Box& box, int face, int inside, int outside) {
  // The centre of a flat box lies in its own plane and would give s = 0; refusing it here happens
  // before any triangle is entered.
  if (IsFlat(box)) throw std::invalid_argument("AddClosedBox: a flat box");
  const double centre[3] = {(box[0] + box[3]) / 2, (box[1] + box[4]) / 2, (box[2] + box[5]) / 2};
  return AddWrapSurface(k, box, centre, face, inside, outside);
}

std::vector<int> AddParallelPlates(Kernel& k, const Box& lower, int d, int lowerFace, int upperFace, int between,
                                   int outside) {
  if (lower[2] != lower[5] || d <= 0) throw std::invalid_argument("AddParallelPlates: lower plate not flat in z");
  const Box upper = {lower[0], lower[1], lower[2] + d, lower[3], lower[4], lower[5] + d};
  // Dividing by 2.0 matters for odd d: with d = 1 an integer division would put the point into the
  // lower plate's plane.
  const double mid[3] = {(lower[0] + lower[3]) / 2, (lower[1] + lower[4]) / 2, lower[2] + d / 2.0};
  std::vector<int> made = AddWrapSurface(k, lower, mid, lowerFace, between, outside);
  const std::vector<int> top = AddWrapSurface(k, upper, mid, upperFace, between, outside);
  made.insert(made.end(), top.begin(), top.end());
  return made;
}

std::vector<int> AddBoxWithHole(Kernel& k, const Box& box, int w, int face, int inside, int outside) {
  if (IsFlat(box)) throw std::invalid_argument("AddBoxWithHole: a flat box");
  const int sx = static_cast<int>(box[3] - box[0]), sy = static_cast<int>(box[4] - box[1]);
  if (w < 1 || w + 2 > sx || w + 2 > sy) throw std::invalid_argument("AddBoxWithHole: the hole does not fit");
  // The integer halving keeps the hole on grid lines: a side of 6 with w = 3 gives (6 - 3) / 2 =
  // 1, so the hole runs from 1 to 4 and leaves 1 cell before and 2 after it.
  const double hx0 = box[0] + (sx - w) / 2, hx1 = hx0 + w;
  const double hy0 = box[1] + (sy - w) / 2, hy1 = hy0 + w;
  const double centre[3] = {(box[0] + box[3]) / 2, (box[1] + box[4]) / 2, (box[2] + box[5]) / 2};
  const double x0 = box[0], y0 = box[1], z0 = box[2], x1 = box[3], y1 = box[4], z1 = box[5];
  // The five full sides, then the upper side as four strips around the hole.
  const Box pieces[] = {
      {x0, y0, z0, x1, y1, z0},   {x0, y0, z0, x0, y1, z1},   {x1, y0, z0, x1, y1, z1},
      {x0, y0, z0, x1, y0, z1},   {x0, y1, z0, x1, y1, z1},   {x0, y0, z1, hx0, y1, z1},
      {hx1, y0, z1, x1, y1, z1},  {hx0, y0, z1, hx1, hy0, z1}, {hx0, hy1, z1, hx1, y1, z1},
  };
  std::vector<int> made;
  // The pieces share the whole box's centre, because a flat piece's own centre lies in its plane.
  // Two strips run the full y length and the other two fill only hx0 to hx1, so no grid face is
  // entered twice.
  for (const Box& piece : pieces) {
    const std::vector<int> part = AddWrapSurface(k, piece, centre, face, inside, outside);
    made.insert(made.end(), part.begin(), part.end());
  }
  return made;
}

int LiveTriangleCount(const Kernel& k) {
  int n = 0;
  for (int t = 1; t <= k.mesh.triangleCount; ++t) n += kernel::IsTriangleDeleted(k.mesh, t) ? 0 : 1;
  return n;
}

}  // namespace kyt::test
