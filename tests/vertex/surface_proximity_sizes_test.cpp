// The surface proximity sizes on the plates: the 1 x 1 plate of the recovery tests,
// imported as a host mesh, through the vertex and surface dispatches, then prepared as
// the surface size consolidation prepares its kernel. Its two walls face each other
// across the thickness h, below every wall triangle's longest edge.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "QORIMshKYTCore.h"
#include "api/helper_block.hpp"
#include "api/mesher_fixture.hpp"
#include "api/mesher_run.hpp"
#include "foundation/connectivity/owner_lists.hpp"
#include "foundation/connectivity/surface_lookups.hpp"
#include "foundation/connectivity/work_sets.hpp"
#include "foundation/containers/allocator.hpp"
#include "foundation/errors/exceptions.hpp"
#include "foundation/geometry/orientation.hpp"
#include "foundation/geometry/triangle_measures.hpp"
#include "foundation/kernel/topo_model.hpp"
#include "foundation/kernel/user_constraints.hpp"
#include "foundation/mesh/mesh_access.hpp"
#include "foundation/mesh/mesh_constants.hpp"
#include "foundation/metric/metric_ops.hpp"
#include "foundation/storage/mesh_storage.hpp"
#include "host/mesh/mesh.h"
#include "support/mesh_validator.hpp"
#include "support/message_capture.hpp"
#include "support/per_test_folder.hpp"
#include "support/recovery_fixtures.hpp"
#include "vertex/surface_proximity_sizes.hpp"

namespace kyt::test {
namespace {

using Core = QORIMshKYTCore<0>;
namespace KernelMesh = kernel::KernelMesh;
using kernel::CheckLegacyError;

constexpr double kStartSize = 2.0;  // every surface size before the caps, model units

// The plate with its thickness scaled to `h`, as one host mesh of one tag.
OffMesh PlateOff(double h) {
  const RecoveryInput in = PlateInput();
  OffMesh off;
  off.coordinates = in.coordinates;
  for (std::size_t i = 2; i < off.coordinates.size(); i += 3) off.coordinates[i] *= h / 0.01;
  for (const auto& t : in.triangles) off.faces.push_back({t[0] - 1, t[1] - 1, t[2] - 1});
  return off;
}

class SurfaceProximitySizes : public PerTestFolder {
 protected:
  SurfaceProximitySizes() : PerTestFolder("proximity") {}

  // The plate of thickness h (model units) meshed and prepared; the surface sizes all
  // kStartSize, the context made with its three byte arrays.
  void Build(double h = 0.01) {
    thickness = h;
    run = std::make_unique<MesherRun>(1);
    kernel::Bridge& k = run->MasterKernel();
    off = PlateOff(h);
    host = std::make_unique<QORMshMesh>();
    FillHostMesh(off, *host, std::vector<QORMshTag>(off.faces.size(), 1));
    ASSERT_EQ(Core::helper::ImportMeshWork(k, host.get()), 1);
    const double diagonal = off.Diagonal();
    k.params.numericalResolution.Set(diagonal * 1e-6);
    k.params.volumeMinSize.Set(diagonal / 1000);
    k.params.volumeMaxSize.Set(diagonal / 10);
    k.params.debugPrefix.Set(PathOf("plate"));
    ASSERT_EQ(run->Helper().CreateMesh([&] {
      run->Helper().DispatchCADAlgorithms();
      run->Helper().DispatchVertexAlgorithms();
      run->Helper().DispatchSurfaceAlgorithms();
    }),
              QOR_S_OK);
    capture.Attach(k);
    Prepare(k);
    scale = k.mesh.normFactor[0];
    SetAllSizes(kStartSize * scale);
  }

  // The surface size consolidation's preparation, its domain consolidations and the
  // context's byte arrays.
  void Prepare(kernel::Bridge& k) {
    KernelMesh::FreeWorkSets(k);
    CheckLegacyError(k, kernel::TopoModel::SwitchSizesRepresentation(k, 0));
    CheckLegacyError(k, KernelMesh::RequestTetraFlags(k));
    CheckLegacyError(k, KernelMesh::BuildVertexEdgeLists(k));
    CheckLegacyError(k, KernelMesh::BuildEdgeTriangleLists(k));
    CheckLegacyError(k, KernelMesh::RequestVertexMarks(k));
    CheckLegacyError(k, KernelMesh::RequestFaceMarks(k));
    CheckLegacyError(k, KernelMesh::RequestEdgeMarks(k));
    CheckLegacyError(k, KernelMesh::RequestFaceByteMarks(k));
    CheckLegacyError(k, KernelMesh::RequestEdgeByteMarks(k));
    CheckLegacyError(k, KernelMesh::RequestTetraByteMarks(k));
    kernel::TopoModel::SwitchToDomainTetraMode(k);
    CheckLegacyError(k, KernelMesh::RequestEnrichedMetric(k));
    kernel::TopoModel::InvalidateSurfaceTopology(k);
    kernel::TopoModel::ConsolidateDomains(k);
    kernel::TopoModel::ConsolidateSurfaceTopology(k);
    kernel::TopoModel::ConsolidateToKeepTopology(k);
    context = std::make_unique<kernel::SurfaceSizeContext>(k);
    const std::size_t n = static_cast<std::size_t>(k.mesh.vertexCount) + 1;
    for (std::uint8_t** array : {&context->smoothStamp, &context->locked, &context->ignored}) {
      *array = kernel::Allocator::AllocZeroed<std::uint8_t>(n);
      ASSERT_NE(*array, nullptr);
    }
  }

  void TearDown() override {
    if (context) {
      for (std::uint8_t* array : {context->smoothStamp, context->locked, context->ignored}) {
        kernel::Allocator::Free(array);
      }
      context.reset();
    }
    run.reset();
    PerTestFolder::TearDown();
  }

  kernel::Bridge& K() { return run->MasterKernel(); }

  std::vector<int> SurfaceVertices() {
    std::vector<int> out;
    for (int v = 1; v <= K().mesh.vertexCount; ++v) {
      if (!KernelMesh::IsVertexDeleted(K(), v) && KernelMesh::VertexKind(K(), v) == kernel::kKindSurface) {
        out.push_back(v);
      }
    }
    return out;
  }
  void SetAllSizes(double s) {
    for (int v : SurfaceVertices()) ASSERT_EQ(KernelMesh::SetVertexMetric(K(), v, &s), 0);
  }
  // The byte arrays as the step hands them over: zeroed.
  void ClearMarks() {
    const std::size_t n = static_cast<std::size_t>(K().mesh.vertexCount) + 1;
    for (std::uint8_t* array : {context->smoothStamp, context->locked, context->ignored}) std::fill(array, array + n, 0);
  }
  double SizeOf(int v) { return kernel::VertexIsoSize(K().mesh, v); }

  // The live triangles with all three vertices on the top (bottom) wall.
  int CountWallTriangles() {
    int n = 0;
    for (int t = 1; t <= K().mesh.triangleCount; ++t) n += IsWallTriangle(t, true) || IsWallTriangle(t, false);
    return n;
  }
  bool IsWallTriangle(int t, bool top) {
    if (kernel::IsTriangleDeleted(K().mesh, t)) return false;
    const int* tv = kernel::TriangleVertices(K().mesh, t);
    return std::all_of(tv, tv + 3, [&](int v) { return IsOnWall(v, top); });
  }
  bool IsOnWall(int v, bool top) {
    const double z = kernel::VertexPoint(K().mesh, v)[2];
    const double zTop = WallZ(true), zBottom = WallZ(false);
    return std::abs(z - (top ? zTop : zBottom)) <= 1e-9 * std::abs(zTop - zBottom);
  }
  // The kernel z of the top and bottom walls: the extremes over the surface vertices.
  double WallZ(bool top) {
    double best = top ? -1e300 : 1e300;
    for (int v : SurfaceVertices()) {
      const double z = kernel::VertexPoint(K().mesh, v)[2];
      best = top ? std::max(best, z) : std::min(best, z);
    }
    return best;
  }
  // A top triangle away from the edges of the plate, and the side that faces the bottom.
  int InnerTopTriangle(int* side) {
    for (int t = 1; t <= K().mesh.triangleCount; ++t) {
      if (!IsWallTriangle(t, true)) continue;
      const int* tv = kernel::TriangleVertices(K().mesh, t);
      bool inner = true;
      for (int j = 0; j < 3; ++j) {
        const double* p = kernel::VertexPoint(K().mesh, tv[j]);
        for (int axis = 0; axis < 2; ++axis) {
          const double lo = K().mesh.boxMin[axis], hi = K().mesh.boxMax[axis];
          inner = inner && p[axis] > lo + 0.3 * (hi - lo) && p[axis] < hi - 0.3 * (hi - lo);
        }
      }
      if (!inner) continue;
      double n[3];
      kernel::TriangleUnitNormal(kernel::VertexPoint(K().mesh, tv[0]), kernel::VertexPoint(K().mesh, tv[1]),
                                 kernel::VertexPoint(K().mesh, tv[2]), n);
      *side = n[2] < 0 ? 1 : 0;  // the side the walk runs along: toward the bottom
      return t;
    }
    return 0;
  }
  double LongestEdge(int t) {
    const int* tv = kernel::TriangleVertices(K().mesh, t);
    double lo = 0, hi = 0;
    kernel::TriangleEdgeLengthRange(kernel::VertexPoint(K().mesh, tv[0]), kernel::VertexPoint(K().mesh, tv[1]),
                                    kernel::VertexPoint(K().mesh, tv[2]), &lo, &hi);
    return hi;
  }

  std::string CountLine(int n) {
    return "Updated sizes on " + std::to_string(n) + " triangles for proximity refinement";
  }

  double thickness = 0.0;
  double scale = 1.0;  // model -> kernel lengths
  OffMesh off;
  std::unique_ptr<QORMshMesh> host;
  std::unique_ptr<MesherRun> run;
  MessageCapture capture;
  std::unique_ptr<kernel::SurfaceSizeContext> context;
};

TEST_F(SurfaceProximitySizes, ThreeLayersCapEveryWallVertexFromTheInnerSide) {
  Build();
  K().mesh.options.volumeProximityLayers = 3.0;
  context->ApplyProximitySizes(false);
  const double h = thickness * scale;
  const int walls = CountWallTriangles();
  EXPECT_EQ(walls, 2 * 81 + 2 * 100);
  EXPECT_TRUE(capture.Has("1", CountLine(walls)));
  EXPECT_TRUE(capture.Has("1", "Updating sizes by surface proximity"));
  for (int v : SurfaceVertices()) {
    EXPECT_LE(SizeOf(v), h / 3 * (1 + 1e-9)) << v;
    EXPECT_GT(SizeOf(v), 0.0) << v;
  }
  EXPECT_MESH_VALID(K());
}

// N = integer part of L + 0.5 whole layers of the longest edge are searched; the size is
// d / L with the unrounded L. The gap is 2.5 times the bottom triangles' longest edge
// (the top ones are longer still, below 1.25 times it).
TEST_F(SurfaceProximitySizes, SearchSpansTheRoundedLayerCount) {
  Build(2.5 * std::sqrt(2.0) / 10);
  const double h = thickness * scale;
  K().mesh.options.volumeProximityLayers = 2.4;
  context->ApplyProximitySizes(false);
  EXPECT_TRUE(capture.Has("1", CountLine(0)));
  for (int v : SurfaceVertices()) EXPECT_EQ(SizeOf(v), kStartSize * scale) << v;

  ClearMarks();
  capture.Clear();
  K().mesh.options.volumeProximityLayers = 2.5;
  context->ApplyProximitySizes(false);
  EXPECT_FALSE(capture.Has("1", CountLine(0)));
  for (int v : SurfaceVertices()) EXPECT_NEAR(SizeOf(v), h / 2.5, 1e-9 * h) << v;
}

TEST_F(SurfaceProximitySizes, NothingToCapStillSmoothsAndExports) {
  Build();
  K().params.debug.Set(true);
  K().mesh.options.volumeProximityLayers = 0.0;
  context->ApplyProximitySizes(false);
  EXPECT_TRUE(capture.Has("1", CountLine(0)));
  for (int v : SurfaceVertices()) EXPECT_EQ(SizeOf(v), kStartSize * scale) << v;
  for (const char* step : {"_prox_1_", "_prox_2_", "_prox_3_"}) {
    for (const char* extension : {".meshb", ".sol"}) {
      const std::string file = PathOf("plate") + step + "surfacic_sizes_consolidation" + extension;
      EXPECT_TRUE(std::filesystem::exists(file)) << file;
      EXPECT_TRUE(capture.Has("1", "Exporting volume : " + file)) << file;
    }
  }
}

// "VolumeProximityMaxDistance" is a model length: compared with the kernel distance it
// must be scaled (unscaled, any value switched the caps off).
TEST_F(SurfaceProximitySizes, MaximumDistanceIsAModelLength) {
  Build();
  const double h = thickness * scale;
  K().mesh.options.volumeProximityLayers = 3.0;
  K().mesh.options.volumeProximityMaxDistance = 2 * thickness;
  context->ApplyProximitySizes(false);
  EXPECT_TRUE(capture.Has("1", CountLine(CountWallTriangles())));
  for (int v : SurfaceVertices()) EXPECT_LE(SizeOf(v), h / 3 * (1 + 1e-9)) << v;

  SetAllSizes(kStartSize * scale);
  ClearMarks();
  capture.Clear();
  K().mesh.options.volumeProximityMaxDistance = thickness / 2;
  context->ApplyProximitySizes(false);
  EXPECT_TRUE(capture.Has("1", CountLine(0)));
  for (int v : SurfaceVertices()) EXPECT_EQ(SizeOf(v), kStartSize * scale) << v;
}

TEST_F(SurfaceProximitySizes, LayerConstraintSizesFollowTheVersionedFormula) {
  Build();
  int side = 0;
  const int t = InnerTopTriangle(&side);
  ASSERT_NE(t, 0);
  const double h = thickness * scale;
  const double e = LongestEdge(t);
  ASSERT_LT(h, e);
  struct Row {
    std::string name;
    int version;
    double uncapped;
    double a, r, q;
    int n;
    double expected;  // the size s, or 0 for no cap
  };
  constexpr double kThird = 0.33333333333333337;
  // Below version 7 the search length carries no edge length: a large series makes it
  // reach the other wall; r = 1, n = 1, q = 1 keeps it at 3 kernel units, short of it.
  const double g = (1 - std::pow(2.0, 30)) / (1 - 2.0);
  ASSERT_GT(3 * g * 0.2, h);
  ASSERT_GT(h, 30.0);
  const std::vector<Row> rows = {
      {"version 5, uncapped 0.5", 5, 0.5, 0.2, 2.0, 0.1, 30, h * 0.1 * 0.2},
      {"version 5, n a above 1/3", 5, 0.0, 0.2, 2.0, 0.1, 30, kThird / 30 * 0.1 * h},
      {"version 5, n a below 1/3", 5, 0.0, 0.01, 2.0, 0.5, 30, h * 0.01 * 0.5},
      {"version 5, nothing within the search length", 5, 0.0, 0.2, 1.0, 1.0, 1, 0.0},
      {"version 7 (public 6)", 7, 0.0, 0.5, 1.2, 0.5, 3, h * 0.5 * 0.5},
      {"version 7, size beyond the edge", 7, 0.0, 10.0, 1.2, 2.0, 3, 0.0},
      {"version 6, uncapped, size beyond the edge", 6, 20.0, 40.0, 2.0, 1.0, 30, 0.0},
  };
  const int* tv = kernel::TriangleVertices(K().mesh, t);
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    SetAllSizes(kStartSize * scale);
    K().params.version.Set(row.version);
    K().mesh.options.boundaryLayersUncappedOnWideArea = row.uncapped;
    const kernel::BoundaryLayerGeometricRecord record{row.a, row.r, 1.0, row.q, row.n, 0, false, true};
    const int capped = context->ApplyLayerProximity(t, side, record);
    EXPECT_EQ(capped, row.expected > 0 ? 1 : 0);
    if (row.expected > 0) {
      ASSERT_LT(row.expected, e);
    }
    for (int v : SurfaceVertices()) {
      const bool own = v == tv[0] || v == tv[1] || v == tv[2];
      const double want = own && row.expected > 0 ? row.expected : kStartSize * scale;
      EXPECT_NEAR(SizeOf(v), want, 1e-9 * want) << v;
    }
  }
}

// The layer requests of the run: a geometric constraint on the plate's tag, growing inward
// (the stored triangles face out), asks for its stack to fit only with the proximity flag
// and a positive proximity value.
TEST_F(SurfaceProximitySizes, LayerConstraintsOnTheTagCapTheWallsWhenTheyAskForIt) {
  Build();
  K().params.version.Set(7);
  const double h = thickness * scale;
  ASSERT_EQ(K().importedTagIndex.size(), 1u);
  const kernel::SidedHandle tag{kernel::Handle<int>{K().importedTagIndex.begin()->first}, -1};
  struct Row {
    std::string name;
    bool flag;
    double q;
    bool caps;
  };
  const std::vector<Row> rows = {{"flag and q", true, 0.5, true},
                                 {"no flag", false, 0.5, false},
                                 {"q = 0", true, 0.0, false}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    SetAllSizes(kStartSize * scale);
    ClearMarks();
    capture.Clear();
    K().constraints.boundaryLayerGeometric.Clear();
    K().constraints.boundaryLayerGeometric.byTag[tag].records.push_back({0.5, 1.2, 1.0, row.q, 3, 0, false, row.flag});
    context->ApplyProximitySizes(false);
    EXPECT_TRUE(capture.Has("1", CountLine(row.caps ? CountWallTriangles() : 0)));
    for (int v : SurfaceVertices()) {
      if (row.caps) {
        EXPECT_LE(SizeOf(v), h * 0.5 * 0.5 * (1 + 1e-9)) << v;
      } else {
        EXPECT_EQ(SizeOf(v), kStartSize * scale) << v;
      }
    }
  }
}

// From version 7 the search length divides by 1 - r: at r = 1 it takes the series' limit,
// so such a record caps like a ratio just above 1 (both searches reach the other wall).
TEST_F(SurfaceProximitySizes, UnitRatioCapsLikeANearbyRatio) {
  Build();
  K().params.version.Set(7);
  const double h = thickness * scale;
  std::vector<std::vector<double>> sizes;
  for (double r : {1.0, 1.01}) {
    SetAllSizes(kStartSize * scale);
    const kernel::BoundaryLayerGeometricRecord record{0.5, r, 1.0, 0.5, 3, 0, false, true};
    int side = 0;
    const int t = InnerTopTriangle(&side);
    ASSERT_EQ(context->ApplyLayerProximity(t, side, record), 1);
    std::vector<double> out;
    for (int v : SurfaceVertices()) {
      ASSERT_TRUE(std::isfinite(SizeOf(v)));
      out.push_back(SizeOf(v));
    }
    const int* tv = kernel::TriangleVertices(K().mesh, t);
    EXPECT_NEAR(SizeOf(tv[0]), h * 0.5 * 0.5, 1e-9 * h);
    sizes.push_back(out);
  }
  EXPECT_EQ(sizes[0], sizes[1]);
}

TEST_F(SurfaceProximitySizes, DistanceFromSamplesKeepsTheFirstNearestHit) {
  Build();
  int side = 0;
  const int t = InnerTopTriangle(&side);
  ASSERT_NE(t, 0);
  kernel::ProximityStart s;
  ASSERT_TRUE(kernel::SizeField::FindProximityStart(K(), t, side, &s));
  const double h = thickness * scale;

  int outTetra = -7, outFace = -7;
  EXPECT_EQ(kernel::SizeField::ProximitySize(nullptr, K(), s.a, s.b, s.c, s.tetra, s.face, s.normal, h / 2,
                                             &outTetra, &outFace),
            0.0);
  EXPECT_EQ(outTetra, -7);
  EXPECT_EQ(outFace, -7);

  const double d = kernel::SizeField::ProximitySize(context.get(), K(), s.a, s.b, s.c, s.tetra, s.face, s.normal,
                                                    3 * h, &outTetra, &outFace);
  EXPECT_NEAR(d, h, 1e-9 * h);
  ASSERT_GE(outTetra, 1);
  ASSERT_GE(outFace, 1);
  // The first sample (weights 0.1, 0.1, 0.8) moved by h lies on the face found, a stored
  // triangle of the bottom wall.
  const kernel::MeshStore& m = K().mesh;
  double p[3];
  for (int i = 0; i < 3; ++i) {
    p[i] = 0.1 * kernel::VertexPoint(m, s.a)[i] + 0.1 * kernel::VertexPoint(m, s.b)[i] +
           0.8 * kernel::VertexPoint(m, s.c)[i] + h * s.normal[i];
  }
  const int* tv = kernel::TetraVertices(m, outTetra);
  int f[3];
  for (int j = 0; j < 3; ++j) f[j] = tv[kernel::kFaceTableA[outFace][j] - 1];
  const int hitTriangle = KernelMesh::FindTriangleOfSurfaceVertices(K(), f[0], f[1], f[2]);
  ASSERT_NE(hitTriangle, 0);
  EXPECT_TRUE(IsWallTriangle(hitTriangle, false));
  // Inside the face: the three edge volumes with a point off the plane share one sign.
  double above[3] = {p[0], p[1], p[2] + h};
  const double* q[3] = {kernel::VertexPoint(m, f[0]), kernel::VertexPoint(m, f[1]), kernel::VertexPoint(m, f[2])};
  const double v0 = kernel::OrientedVolume(q[0], q[1], p, above);
  const double v1 = kernel::OrientedVolume(q[1], q[2], p, above);
  const double v2 = kernel::OrientedVolume(q[2], q[0], p, above);
  EXPECT_TRUE((v0 >= 0 && v1 >= 0 && v2 >= 0) || (v0 <= 0 && v1 <= 0 && v2 <= 0)) << v0 << " " << v1 << " " << v2;
}

}  // namespace
}  // namespace kyt::test
