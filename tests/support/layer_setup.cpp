/*
 * Makes OFF surfaces with one tag per face direction, imports one into a mesher run and steps
 * through the boundary-layer stages by hand. Constraints go in after construction, Mesh then
 * builds the volume mesh and prepares the kernel, and the state methods work in order on the one
 * LayerContext that Context keeps. OFF faces count vertices from 0, kernel ids from 1. A failed
 * ASSERT leaves only the method it stands in, so a method that calls several stages still goes on
 * to the next.
 */
#include "support/layer_setup.hpp"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <map>

#include "foundation/complexes/complex_local_tables.hpp"
#include "foundation/complexes/complex_ops.hpp"
#include "foundation/connectivity/edge_face_hashes.hpp"
#include "foundation/connectivity/mesh_grids.hpp"
#include "foundation/connectivity/owner_lists.hpp"
#include "foundation/connectivity/regions.hpp"
#include "foundation/connectivity/work_sets.hpp"
#include "foundation/errors/exceptions.hpp"
#include "foundation/mesh/mesh_access.hpp"
#include "foundation/metric/flagged_size_record.hpp"
#include "foundation/quality/measure_set_ops.hpp"
#include "foundation/storage/mesh_storage.hpp"
#include "kernel/operations/cavity/cavity_ops.hpp"
#include "kernel/operations/cavity/index_map.hpp"
#include "vertex/point_sizes.hpp"
#include "foundation/grid/mesh_bucket_grid_ops.hpp"
#include "volume/boundary_layers/records/layer_options.hpp"
#include "support/cgal_meshes.hpp"
#include "support/recovery_fixtures.hpp"
#include "volume/boundary_layers/bookkeeping/layer_binding.hpp"
#include "volume/boundary_layers/bookkeeping/layer_bookkeeping.hpp"
#include "volume/boundary_layers/bookkeeping/layer_stamping.hpp"
#include "volume/boundary_layers/driver/layer_step.hpp"
#include "volume/boundary_layers/topology/layer_actions.hpp"
#include "volume/boundary_layers/topology/layer_vertices.hpp"
#include "volume/boundary_layers/topology/layer_wireframe.hpp"

namespace kyt::test {
namespace {

// Cross product of the sides leaving the first corner, scaled to length 1. Only the first three
// corners count, also for a quadrangle, and they must not be collinear, as the length would then
// be 0 and the division would give no usable normal.
void UnitNormal(const OffMesh& off, const std::vector<int>& f, double* n) {
  const double* a = &off.coordinates[3 * f[0]];
  const double* b = &off.coordinates[3 * f[1]];
  const double* c = &off.coordinates[3 * f[2]];
  const double u[3] = {b[0] - a[0], b[1] - a[1], b[2] - a[2]};
  const double v[3] = {c[0] - a[0], c[1] - a[1], c[2] - a[2]};
  n[0] = u[1] * v[2] - u[2] * v[1];
  n[1] = u[2] * v[0] - u[0] * v[2];
  n[2] = u[0] * v[1] - u[1] * v[0];
  const double l = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
  for (int i = 0; i < 3; ++i) n[i] /= l;
}

// Compares components, not angles, so both vectors must be unit length. Opposite normals differ,
// which keeps the top and the bottom of a plate in separate groups.
bool SameDirection(const double* a, const double* b) {
  return std::fabs(a[0] - b[0]) < 1e-9 && std::fabs(a[1] - b[1]) < 1e-9 && std::fabs(a[2] - b[2]) < 1e-9;
}

}  // namespace

OffMesh ScaledCgalOff(const std::string& name, double factor) {
  OffMesh off = ReadOffFile(CgalMeshPath(name));
  for (double& x : off.coordinates) x *= factor;
  return off;
}

OffMesh PlateOff() {
  const RecoveryInput in = PlateInput();
  OffMesh off;
  off.coordinates = in.coordinates;
  // The recovery input numbers its vertices from 1, the OFF faces from 0.
  for (const auto& t : in.triangles) off.faces.push_back({t[0] - 1, t[1] - 1, t[2] - 1});
  return off;
}

// Neighbouring squares and cube faces share their grid points through the map, which closes the
// surface: n = 2 gives 26 points and 48 triangles, not four points per square.
OffMesh GridCubeOff(int n) {
  OffMesh off;
  std::map<std::array<int, 3>, int> ids;
  auto id = [&](const std::array<int, 3>& p) {
    // The size is read before the insertion, so a new point gets the next free index, and its
    // coordinates are appended in that same order. A known point keeps its first index.
    const auto [it, fresh] = ids.emplace(p, static_cast<int>(ids.size()));
    if (fresh) {
      for (int x : p) off.coordinates.push_back(x);
    }
    return it->second;
  };
  for (int a = 0; a < 3; ++a) {
    const int b = (a + 1) % 3, c = (a + 2) % 3;  // e_b x e_c = e_a
    for (int side : {0, n}) {
      for (int i = 0; i < n; ++i) {
        for (int j = 0; j < n; ++j) {
          auto at = [&](int di, int dj) {
            std::array<int, 3> p{};
            p[a] = side;
            p[b] = i + di;
            p[c] = j + dj;
            return id(p);
          };
          const int p00 = at(0, 0), p10 = at(1, 0), p11 = at(1, 1), p01 = at(0, 1);
          // On side n the order p00, p10, p11 turns from b to c and its normal points along +a,
          // which is outward. On side 0 outward is -a, so the last two corners are swapped.
          if (side == n) {
            off.faces.push_back({p00, p10, p11});
            off.faces.push_back({p00, p11, p01});
          } else {
            off.faces.push_back({p00, p11, p10});
            off.faces.push_back({p00, p01, p11});
          }
        }
      }
    }
  }
  return off;
}

// Groups by direction alone, so parallel faces on different planes share a tag when they face the
// same way. For GridCubeOff the order of construction gives -x tag 1, +x 2, -y 3, +y 4, -z 5 and
// +z 6.
std::vector<QORMshTag> TagsByFaceGroup(const OffMesh& off) {
  std::vector<std::array<double, 3>> groups;
  std::vector<QORMshTag> tags;
  for (const std::vector<int>& f : off.faces) {
    double n[3];
    UnitNormal(off, f, n);
    // Each normal is compared with the first one of a group, so small differences cannot add up
    // along a chain of faces.
    std::size_t g = 0;
    while (g < groups.size() && !SameDirection(groups[g].data(), n)) ++g;
    if (g == groups.size()) groups.push_back({n[0], n[1], n[2]});
    tags.push_back(static_cast<QORMshTag>(g + 1));
  }
  return tags;
}

// Expects a unit vector: (0, 0, 2) matches nothing and gives 0, which no group uses because tags
// start at 1.
QORMshTag TagOfNormal(const OffMesh& off, const double* normal) {
  const std::vector<QORMshTag> tags = TagsByFaceGroup(off);
  for (std::size_t i = 0; i < off.faces.size(); ++i) {
    double n[3];
    UnitNormal(off, off.faces[i], n);
    if (SameDirection(n, normal)) return tags[i];
  }
  return 0;
}

// With 8 points in `a`, a face {0, 1, 2} of `b` becomes {8, 9, 10}. Coincident points are not
// merged, so the parts stay unconnected even where they touch.
OffMesh JoinOff(const OffMesh& a, const OffMesh& b) {
  OffMesh out = a;
  const int shift = static_cast<int>(a.coordinates.size() / 3);
  out.coordinates.insert(out.coordinates.end(), b.coordinates.begin(), b.coordinates.end());
  for (std::vector<int> f : b.faces) {
    for (int& v : f) v += shift;
    out.faces.push_back(f);
  }
  return out;
}

// Configure comes last because it takes the resolution from the diagonal of the imported mesh.
LayerSetup::LayerSetup(const OffMesh& off, bool keepQuadrangles) {
  tags_ = TagsByFaceGroup(off);
  run_.Import(off, tags_, keepQuadrangles);
  Configure();
}

LayerSetup::LayerSetup(const std::string& cgalFile, bool keepQuadrangles)
    : LayerSetup(ReadOffFile(CgalMeshPath(cgalFile)), keepQuadrangles) {}

void LayerSetup::Configure() {
  kernel::Bridge& k = K();
  k.params.debug.Set(false);
  k.params.debugDeep.Set(false);
  k.params.numericalResolution.Set(run_.off.Diagonal() * 1e-6);
  Mesher().SetMetric(QORMshKYTMetricAnisotropic);
  Mesher().SetMetricPropagation(QORMshKYTMetricPropagationTowardIsotropic);
}

void LayerSetup::AddNull(QORMshTag tag, QORMshElement::Orientation o) {
  ASSERT_EQ(Mesher().AddBoundaryLayerNullConstraint(tag, o), QOR_S_OK);
}
void LayerSetup::AddUniform(QORMshTag tag, QORMshElement::Orientation o, double h, int n, bool relative) {
  ASSERT_EQ(Mesher().AddBoundaryLayerUniformConstraint(tag, o, h, n, relative), QOR_S_OK);
}
void LayerSetup::AddArithmetic(QORMshTag tag, QORMshElement::Orientation o, double h0, double d1, double d2, int n,
                               int m, bool relative) {
  ASSERT_EQ(Mesher().AddBoundaryLayerArithmeticConstraint(tag, o, h0, d1, d2, n, m, relative), QOR_S_OK);
}
void LayerSetup::AddGeometric(QORMshTag tag, QORMshElement::Orientation o, double h0, double r, double r2, int n,
                              int m, bool relative) {
  ASSERT_EQ(Mesher().AddBoundaryLayerGeometricConstraint(tag, o, h0, r, r2, n, m, relative), QOR_S_OK);
}

// Changes every geometric record in the store, whatever its tag, but only those already there, so
// call it after AddGeometric.
void LayerSetup::MakeGeometricAdaptive(double q) {
  for (auto& [handle, entry] : K().constraints.boundaryLayerGeometric.byTag) {
    for (kernel::BoundaryLayerGeometricRecord& r : entry.records) {
      r.fourthReal = q;
      r.secondFlag = true;
    }
  }
}

// The switches have to be set before the run starts. If the run fails, the method returns here and
// the kernel is left unprepared.
void LayerSetup::Mesh() {
  MesherRun::Core::helper& h = run_.Helper();
  h.DebugDisableBoundaryLayers(true);
  h.DebugDisableRegular(true);
  h.DebugDisableOptimization(true);
  ASSERT_EQ(run_.RunAllAlgorithms(), QOR_S_OK) << run_.host.Descriptions().back();
  PrepareLayerKernel(K());
  // A run makes its surface quadrangles conforming after the layer step, but with that
  // step switched off the conformity still runs here and stands a pyramid on every
  // quadrangle. The layer step never sees those pyramids (their tetrahedra would carry
  // the outside stamp and close the hexahedral actions' growth side), so their
  // tetrahedra go back to plain ones.
  kernel::Bridge& k = K();
  // Deleted complexes keep their ids within the count, so they are skipped before their kind is
  // read. Counting down means a deletion cannot affect an id still to be visited by shortening the
  // range.
  for (int c = kernel::KernelMesh::ComplexCount(k); c >= 1; --c) {
    if (kernel::KernelMesh::IsComplexDeleted(k, c)) continue;
    if (kernel::KernelMesh::GetComplexKind(k, c) == kernel::kComplexPyramid) kernel::KernelMesh::DeleteComplex(k, c);
  }
}

// Leaves the status to the caller, so a test can also expect a failure. Nothing in this class
// resets the switches that Mesh sets, so use a LayerSetup on which Mesh has not been called.
QORMshStatus LayerSetup::MeshWithLayers() { return run_.RunAllAlgorithms(); }

// Built on first use from the kernel as it stands then, and returned unchanged afterwards, so all
// the stages share their state through it.
volume::LayerContext& LayerSetup::Context() {
  if (context_ == nullptr) context_ = std::make_unique<volume::LayerContext>(K());
  return *context_;
}

void LayerSetup::TopologyState() { ASSERT_EQ(volume::BuildLayerVertices(K(), &Context()), 0); }

void LayerSetup::WireframeState() {
  volume::LayerContext& ctx = Context();
  // The layer number is held both in the context and in the heights; both are set before Compute
  // so that they agree.
  ctx.heights.Reset();
  ctx.layer = 1;
  ctx.heights.SetLayer(1);
  ctx.heights.Compute();
  ASSERT_EQ(volume::CollectUnlayeredFaces(K(), &ctx), 0);
  ASSERT_EQ(volume::BuildWireframe(K(), &ctx), 0);
}

void LayerSetup::ActionsState() {
  volume::LayerContext& ctx = Context();
  if (K().mesh.options.boundaryLayerImprinting != 0) {
    ASSERT_EQ(volume::BuildImprintEdgeActions(K(), &ctx), 0);
    ASSERT_EQ(volume::BuildImprintQuadActions(K(), &ctx), 0);
  }
  ASSERT_EQ(volume::BuildPrismActions(K(), &ctx), 0);
  ASSERT_EQ(volume::BuildHexaActions(K(), &ctx), 0);
}

void LayerSetup::BuildActions() {
  TopologyState();
  WireframeState();
  ActionsState();
}

void LayerSetup::PrepareLayerOne() {
  BuildActions();
  kernel::Bridge& k = K();
  volume::LayerContext& ctx = Context();
  // The points must be bound before heights can be assigned to them, and binding in turn needs the
  // actions built above.
  ASSERT_EQ(volume::BindActionPoints(k, &ctx), 0);
  ctx.layer = 1;
  volume::StartLayer(k, &ctx, k.mesh.outsideStamp);
  ASSERT_EQ(volume::AssignPointHeights(k, &ctx), 0);
  volume::StampLayerTetras(k, &ctx, k.mesh.insideStamp, k.mesh.outsideStamp);
}

std::vector<int> LayerSetup::TrianglesOnPlane(int axis, double value) const {
  // K() is not const because it hands out a mutable kernel; this method only reads through it.
  const kernel::Kernel& k = const_cast<LayerSetup*>(this)->K();
  const kernel::MeshStore& m = k.mesh;
  std::vector<int> out;
  for (int t = 1; t <= m.triangleCount; ++t) {
    if (kernel::IsTriangleDeleted(m, t)) continue;
    const int* tv = kernel::TriangleVertices(m, t);
    bool on = true;
    // The tolerance grows with the coordinate: 1e-9 for the plane at 0, 1e-8 for the plane at 9.
    for (int i = 0; i < 3; ++i) on = on && std::fabs(kernel::VertexPoint(m, tv[i])[axis] - value) <= 1e-9 * (1 + std::fabs(value));
    if (on) out.push_back(t);
  }
  return out;
}

void PrepareLayerKernel(kernel::Bridge& k) { volume::BoundaryLayerStep::PrepareKernel(k); }

int PlaceVertex(kernel::Kernel& k, const double* p, int kind) {
  namespace KM = kernel::KernelMesh;
  kernel::MeshStore& m = k.mesh;
  kernel::FlaggedSizeRecord size{};
  int tetra = 0;
  // Runs before the vertex exists and fills `size` and `tetra`; the first is stored on the vertex,
  // the second starts the cavity.
  if (KM::InsertVertexWithSize(k, p, &size, nullptr, 0, &tetra, m.options.volumeGradationLog) != 0) return 0;
  const int v = KM::AppendVertex(k, kind);
  if (v == 0) return 0;
  // `p` is read again after the append, which may move the coordinates, so it must not point into
  // the vertex store. The position has to be written before the grid insertion, which is given
  // only the id.
  for (int i = 0; i < 3; ++i) kernel::VertexPoint(m, v)[i] = p[i];
  KM::SetVertexSizeRecord(k, v, &size);
  if (KM::InsertVertexInGrid(k, v) != 0) return 0;
  kernel::IndexMap map(k, 100);
  map.vertex = v;
  map.startTetra = tetra;
  // Ties the cavity to tetrahedra with the inside stamp, so the kernel must have been through
  // PrepareLayerKernel first.
  map.byteTag = m.insideStamp;
  int ok = 0;
  // Two separate outcomes count as failure: a nonzero code, and a call that succeeds but leaves
  // `ok` at 0. Only a cavity that was built is starred.
  if (KM::BuildCavityDefault(k, map, &volume::LayerCavityOptions, &ok) != 0 || ok == 0) return 0;
  if (KM::StarCavity(k, map, &ok) != 0 || ok == 0) return 0;
  return v;
}

}  // namespace kyt::test
