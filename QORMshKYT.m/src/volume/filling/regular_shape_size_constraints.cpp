#include "volume/filling/regular_shape_size_constraints.hpp"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>
#include <initializer_list>
#include <new>
#include <utility>

#include "foundation/compression/compression_ops.hpp"
#include "foundation/diagnostics/log.hpp"
#include "foundation/errors/exceptions.hpp"
#include "foundation/geometry/mesh_geometry_ops.hpp"
#include "foundation/geometry/point_segment_distance.hpp"
#include "foundation/geometry/vector3.hpp"
#include "foundation/grid/mesh_bucket_grid_ops.hpp"
#include "foundation/kernel/constraint_generators.hpp"
#include "foundation/kernel/single_kernel.hpp"
#include "foundation/kernel/user_constraints.hpp"
#include "foundation/mesh/mesh_access.hpp"
#include "foundation/mesh/mesh_constants.hpp"
#include "foundation/metric/flagged_size_record.hpp"
#include "foundation/metric/vertex_size_record.hpp"
#include "foundation/storage/mesh_storage.hpp"
#include "kernel/operations/ball_operator_criteria.hpp"
#include "kernel/operations/cavity/cavity_ops.hpp"
#include "kernel/operations/cavity/index_map.hpp"
#include "vertex/closest_vertex.hpp"
#include "vertex/point_sizes.hpp"

namespace kyt::volume {

namespace ShapeLattice {

namespace {

using kernel::Generator;

constexpr const char* kUncheckedConstraint = "internal error : constraint was not properly checked";

void RequirePoints(const kernel::ConstraintPayload& shape, std::size_t count) {
  if (shape.points.size() < count) throw VolumeException(kUncheckedConstraint);
}

const double* Corner(const kernel::ConstraintPayload& shape, int i) { return shape.points.data() + 3 * i; }

}  // namespace

void ExpandBoxAlong(Bounds& box, const double* p, const double* v, double r) {
  for (int a = 0; a < 3; ++a) {
    const double low = p[a] - r * v[a];
    const double high = p[a] + r * v[a];
    box.lo[a] = std::min({box.lo[a], low, high});
    box.hi[a] = std::max({box.hi[a], low, high});
  }
}

Generator<Point> Box(Point m, Point M, double h) {
  if (!(h > 0.0)) co_return;
  const Point d = {M[0] - m[0], M[1] - m[1], M[2] - m[2]};
  const double steps = std::trunc(std::sqrt(kernel::SquaredNorm3(d.data())) / h);
  if (!(steps >= 1.0)) co_return;
  if (steps > static_cast<double>(INT_MAX)) throw VolumeException("internal error");
  const int n = static_cast<int>(steps);
  for (int i = n - 1; i >= 0; --i) {
    for (int j = n - 1; j >= 0; --j) {
      for (int k = n - 1; k >= 0; --k) {
        co_yield Point{m[0] + (i * d[0]) / n, m[1] + (j * d[1]) / n, m[2] + (k * d[2]) / n};
      }
    }
  }
}

Generator<Point> Sphere(kernel::Kernel& k, kernel::ConstraintPayload shape, double h) {
  kernel::Log(k, 1, "Inserting vertices for 3D-Sphere constraint");
  RequirePoints(shape, 3);
  const double* c = Corner(shape, 0);
  const double r = shape.radius;
  Generator<Point> box = Box({c[0] - r, c[1] - r, c[2] - r}, {c[0] + r, c[1] + r, c[2] + r}, h);
  for (box.resume(); !box.done(); box.resume()) {
    const Point& p = box.value();
    if (std::sqrt(kernel::SquaredDistance3(p.data(), c)) <= r) co_yield p;
  }
}

Generator<Point> Cylinder(kernel::Kernel& k, kernel::ConstraintPayload shape, double h) {
  kernel::Log(k, 1, "Inserting vertices for 3D-Cylinder constraint");
  RequirePoints(shape, 6);
  const double* p0 = Corner(shape, 0);
  const double* p1 = Corner(shape, 1);
  const double r = shape.radius;
  double d[3];
  kernel::Sub3(p1, p0, d);
  kernel::Vector3Normalize(d);
  // A point X of the plane through p0 orthogonal to the axis, d . (X - p0) = 0.
  double x[3];
  if (d[2] != 0.0) {
    x[0] = p0[0] + 1.0;
    x[1] = p0[1] + 1.0;
    x[2] = p0[2] - (d[0] + d[1]) / d[2];
  } else if (d[1] != 0.0) {
    x[0] = p0[0] + 1.0;
    x[1] = p0[1] - d[0] / d[1];
    x[2] = p0[2] + 1.0;
  } else if (d[0] != 0.0) {
    x[0] = p0[0];
    x[1] = p0[1] + 1.0;
    x[2] = p0[2] + 1.0;
  } else {
    throw VolumeException(kUncheckedConstraint);
  }
  double u[3], w[3];
  kernel::Sub3(x, p0, u);
  kernel::Vector3Normalize(u);
  kernel::Cross3(d, u, w);
  Bounds bounds{{p0[0], p0[1], p0[2]}, {p0[0], p0[1], p0[2]}};
  ExpandBoxAlong(bounds, p0, u, r);
  ExpandBoxAlong(bounds, p0, w, r);
  ExpandBoxAlong(bounds, p1, u, r);
  ExpandBoxAlong(bounds, p1, w, r);
  // The four points of an end circle along u and w bound only the square inscribed in it
  // (an axis-aligned cylinder would lose the parts of its disc beyond r / sqrt 2): grow
  // the box to each end circle's own bounds, r sqrt(1 - d_a^2) around the end per axis.
  for (const double* end : {p0, p1}) {
    for (int a = 0; a < 3; ++a) {
      const double half = r * std::sqrt(std::max(0.0, 1.0 - d[a] * d[a]));
      bounds.lo[a] = std::min(bounds.lo[a], end[a] - half);
      bounds.hi[a] = std::max(bounds.hi[a], end[a] + half);
    }
  }
  Generator<Point> box = Box(bounds.lo, bounds.hi, h);
  for (box.resume(); !box.done(); box.resume()) {
    const Point& p = box.value();
    const double d2 = kernel::PointSegmentDistance(p.data(), p0, p1);
    const double distance = d2 > 0.0 ? std::sqrt(d2) : 0.0;
    if (distance <= r) co_yield p;
  }
}

Generator<Point> Cube(kernel::Kernel& k, kernel::ConstraintPayload shape, double h) {
  kernel::Log(k, 1, "Inserting vertices for 3D-Cube constraint");
  RequirePoints(shape, 24);
  Bounds bounds{{HUGE_VAL, HUGE_VAL, HUGE_VAL}, {-HUGE_VAL, -HUGE_VAL, -HUGE_VAL}};
  for (int i = 0; i < 8; ++i) {
    const double* c = Corner(shape, i);
    for (int a = 0; a < 3; ++a) {
      bounds.lo[a] = std::min(bounds.lo[a], c[a]);
      bounds.hi[a] = std::max(bounds.hi[a], c[a]);
    }
  }
  // Each face's corners in the order that makes its normal point into the cube.
  constexpr int kFaces[6][4] = {{0, 1, 2, 3}, {7, 6, 5, 4}, {1, 0, 4, 5},
                                {3, 2, 6, 7}, {0, 3, 7, 4}, {6, 2, 1, 5}};
  double normal[6][3], centre[6][3];
  for (int f = 0; f < 6; ++f) {
    const double* q[4];
    for (int i = 0; i < 4; ++i) q[i] = Corner(shape, kFaces[f][i]);
    kernel::KernelMesh::TetraMeanFaceNormal(q[0], q[1], q[2], q[3], normal[f]);
    for (int a = 0; a < 3; ++a) centre[f][a] = 0.25 * (q[0][a] + q[1][a] + q[2][a] + q[3][a]);
  }
  Generator<Point> box = Box(bounds.lo, bounds.hi, h);
  for (box.resume(); !box.done(); box.resume()) {
    const Point& p = box.value();
    bool inside = true;
    for (int f = 0; f < 6 && inside; ++f) {
      double e[3];
      kernel::Sub3(p.data(), centre[f], e);
      inside = kernel::Dot3(e, normal[f]) > 0.0;
    }
    if (inside) co_yield p;
  }
}

}  // namespace ShapeLattice

namespace Regular {

namespace {

using kernel::CheckLegacyError;
using kernel::FlaggedSizeRecord;
using kernel::Kernel;
using kernel::VertexSizeRecord;
namespace KernelMesh = kernel::KernelMesh;

// The cavity settings of a constraint vertex: the tolerance of the fill's first insertion
// pass, no relative volume floor, and a star-shaping budget of 21 additions.
kernel::BallOperatorCriteria ConstraintCavityCriteria() {
  constexpr int kAll = 0x7FFFFFFF;
  kernel::BallOperatorCriteria c{};
  c.minVolume = 1e-8;
  c.relativeVolume = 0.0;
  c.maxCavitySize = kAll;
  c.unused10 = kAll;
  c.maxRemovals = kAll;
  c.maxAdditions = 21;
  c.options = 0x303F8;
  return c;
}

// The size of a constraint vertex before kernel version 6, isotropic: the constraint's
// size hk lowered to the size field's s, then bounded by the kernel's volume sizes.
double BoundedIsoSize(const Kernel& k, double hk, double s) {
  const double lo = k.mesh.options.volumeMinSize;
  const double hi = k.mesh.options.volumeMaxSize;
  double size = std::min(hk, s);
  if (lo > 0.0 && lo > size) size = lo;
  if (hi > 0.0 && hi < size) size = hi;
  return std::max(size, 0.0);
}

// The same, anisotropic: the size field's record with each axis size lowered to what the
// constraint's record gives along it (the kernel's size combination), each size bounded
// by the volume sizes, the two larger ones by the anisotropy limit times the smallest.
void BoundAnisoSize(Kernel& k, double limit, VertexSizeRecord* constraint, VertexSizeRecord* field,
                    VertexSizeRecord* out) {
  VertexSizeRecord::Clear(out);
  KernelMesh::CallUserCallback(k, constraint, field, out);
  const double lo = std::max(k.mesh.options.volumeMinSize, 0.0);
  const double hi = k.mesh.options.volumeMaxSize > 0.0 ? k.mesh.options.volumeMaxSize : 1e30;
  kernel::ClampMetricEigenvalues(out, lo, hi);
  if (limit > 0.0) {
    double e[3][3], h[3];
    VertexSizeRecord::GetEigenDecomposition(out, e[0], e[1], e[2], &h[0], &h[1], &h[2]);
    const double cap = h[0] * limit;
    bool changed = false;
    for (int i = 1; i < 3; ++i) {
      if (h[i] > cap) {
        h[i] = cap;
        changed = true;
      }
    }
    if (changed) VertexSizeRecord::SetEigenSystem(out, e[0], e[1], e[2], h[0], h[1], h[2]);
  }
  VertexSizeRecord::EnsureMetric(out);
}

// One constraint's insertion: the size it asks for in kernel units, the previous
// inserted vertex (the next cavity's seed) and the vertex waiting for a cavity.
struct ShapeInsertion {
  const RegularContext& context;
  Kernel& k;
  bool anisotropic = false;
  double hk = 0.0;             // isotropic: the constraint's size, kernel units
  VertexSizeRecord scaled{};   // anisotropic: its record, kernel units
  int previous = 0;
  int spare = 0;
  int count = 0;

  // The size a vertex at q gets, in `out`.
  void SizeAt(const double* q, int seed, FlaggedSizeRecord* out) {
    FlaggedSizeRecord field{};
    CheckLegacyError(KernelMesh::SizeAtPoint(k, q, &field, nullptr, 0, &seed, HUGE_VAL));
    const int version = k.params.GetVersion();
    *out = FlaggedSizeRecord{};
    if (!anisotropic) {
      out->record.tensor[0] = version >= 6 ? hk : BoundedIsoSize(k, hk, field.record.tensor[0]);
    } else if (version >= 6) {
      out->record = scaled;
    } else {
      VertexSizeRecord constraint = scaled;
      BoundAnisoSize(k, context.anisotropyLimit, &constraint, &field.record, &out->record);
    }
  }

  void Insert(const ShapeLattice::Point& p, const kernel::BallOperatorCriteria& criteria, kernel::IndexMap& map) {
    CheckLegacyError(KernelMesh::CompressTetrahedraIfNeeded(k));
    const double* factor = k.mesh.normFactor;
    const double* offset = k.mesh.normOffset;
    const double q[3] = {p[0] * factor[0] + offset[0], p[1] * factor[1] + offset[1], p[2] * factor[2] + offset[2]};
    // Each cavity search starts next to the previous insertion, the lattice neighbour.
    const int seed = previous != 0 && k.mesh.vertexTetra != nullptr ? VertexTetra(k.mesh, previous) : 0;
    FlaggedSizeRecord size;
    SizeAt(q, seed, &size);
    int near = 0;
    CheckLegacyError(KernelMesh::FindClosestVertex(k, q, &size, &near));
    if (near != 0) return;
    int v = spare;
    if (v == 0) {
      v = KernelMesh::AppendVertex(k, kernel::kKindVolume);
      if (v == 0) throw std::bad_alloc();
    }
    double* x = VertexPoint(k.mesh, v);
    x[0] = q[0];
    x[1] = q[1];
    x[2] = q[2];
    KernelMesh::SetVertexSizeRecord(k, v, &size);
    spare = v;
    map.vertex = v;
    map.startTetra = seed;
    map.byteTag = static_cast<std::uint8_t>(context.inside);
    int ok = 0;
    CheckLegacyError(KernelMesh::InsertVertex(k, map, &criteria, &ok));
    if (ok == 0) return;
    CheckLegacyError(KernelMesh::InsertVertexInGrid(k, v));
    previous = v;
    spare = 0;
    ++count;
  }

  // A vertex left waiting leaves the kernel: the last slot is given back, another slot
  // is flagged deleted.
  void RemoveSpare() {
    if (spare != 0) KernelMesh::RetireVertex(k, spare);
    spare = 0;
  }
};

using LatticeFunction = kernel::Generator<ShapeLattice::Point> (*)(Kernel&, kernel::ConstraintPayload, double);

// A record's size, copied into `store`. Every anisotropic record holds the six
// coefficients of a size tensor.
ShapeSize SizeOf(const kernel::IsoSizeRecord& r, double* store) {
  store[0] = r.sizeValue;
  return {store, false};
}
ShapeSize SizeOf(const kernel::AnisoSizeRecord& r, double* store) {
  std::copy(r.sizeMetric, r.sizeMetric + 6, store);
  return {store, true};
}

// Inserts the lattice of every constraint of one list.
template <class Entry>
void InsertEach(const RegularContext& context, kernel::Generator<Entry> list, LatticeFunction lattice) {
  Kernel& k = *context.kernel;
  for (list.resume(); !list.done(); list.resume()) {
    const Entry& e = list.value();
    double store[6];
    const ShapeSize size = SizeOf(e.record, store);
    const kernel::ConstraintPayload& shape = e.key.payload;
    CheckLegacyError(InsertShapeConstraintVertices(context, [&](double h) { return lattice(k, shape, h); }, size));
  }
}

}  // namespace

int InsertShapeConstraintVertices(const RegularContext& context, const LatticeMaker& lattice, ShapeSize size) {
  if (size.values == nullptr || context.kernel == nullptr || !lattice) throw VolumeException("internal error");
  Kernel& k = *context.kernel;
  const double scale = k.mesh.normFactor[0];
  ShapeInsertion insertion{context, k, size.anisotropic};
  double h = 0.0;
  if (!size.anisotropic) {
    h = size.values[0];
    insertion.hk = h * scale;
  } else {
    VertexSizeRecord r;
    VertexSizeRecord::Clear(&r);
    VertexSizeRecord::SetMetric(&r, size.values);
    h = VertexSizeRecord::GetThirdEigenvalue(&r);
    double e[3][3], s[3];
    VertexSizeRecord::GetEigenDecomposition(&r, e[0], e[1], e[2], &s[0], &s[1], &s[2]);
    VertexSizeRecord::SetEigenSystem(&r, e[0], e[1], e[2], s[0] * scale, s[1] * scale, s[2] * scale);
    VertexSizeRecord::EnsureMetric(&r);
    insertion.scaled = r;
  }
  const kernel::BallOperatorCriteria criteria = ConstraintCavityCriteria();
  kernel::IndexMap map(k, 333);
  try {
    kernel::Generator<ShapeLattice::Point> points = lattice(h);
    for (points.resume(); !points.done(); points.resume()) insertion.Insert(points.value(), criteria, map);
  } catch (...) {
    insertion.RemoveSpare();
    throw;
  }
  insertion.RemoveSpare();
  kernel::LogLineDetail(k, 1, insertion.count, " vertices inserted for the 3D constraint");
  return 0;
}

int ApplyShapeSizeConstraints(const RegularContext& context) {
  if (context.kernel == nullptr) throw VolumeException("internal error");
  Kernel& k = *context.kernel;
  kernel::Log(k, 1, "Applying 3D size constraints ...");
  namespace Lists = kernel::ConstraintListGenerator;
  if (k.mesh.options.metricSize != 1) {
    InsertEach(context, Lists::MakeA1(k), &ShapeLattice::Cube);
    InsertEach(context, Lists::MakeA2(k), &ShapeLattice::Cylinder);
    InsertEach(context, Lists::MakeA3(k), &ShapeLattice::Sphere);
  } else {
    InsertEach(context, Lists::MakeB1(k), &ShapeLattice::Cube);
    InsertEach(context, Lists::MakeB2(k), &ShapeLattice::Cylinder);
    InsertEach(context, Lists::MakeB3(k), &ShapeLattice::Sphere);
  }
  return 0;
}

}  // namespace Regular

}  // namespace kyt::volume
