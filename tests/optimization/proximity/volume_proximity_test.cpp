// The volume proximity refinement on planted slabs: a lattice box of 10 x 10 x nz unit
// cubes whose sides are the surface (one topological face each), the inside a kept
// domain, the layer around it a domain not to keep. Its top and bottom triangles (the
// unit squares split in two, longest side L = sqrt 2) face each other across the gap nz;
// a wall's walk over 3 L meets nothing (the opposite wall is 10 away).
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <functional>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "foundation/complexes/complex_ops.hpp"
#include "foundation/containers/int_list.hpp"
#include "foundation/errors/exceptions.hpp"
#include "foundation/geometry/orientation.hpp"
#include "foundation/kernel/topo_model.hpp"
#include "foundation/kernel/user_constraints.hpp"
#include "foundation/mesh/mesh_access.hpp"
#include "foundation/storage/mesh_storage.hpp"
#include "optimization/proximity/proximity_jobs.hpp"
#include "optimization/proximity/proximity_sizes.hpp"
#include "optimization/so/so_surface_fixtures.hpp"
#include "support/mesh_validator.hpp"
#include "support/per_test_folder.hpp"
#include "vertex/surface_proximity_sizes.hpp"

namespace kyt::test {
namespace {

namespace KM = kernel::KernelMesh;
namespace Proximity = volume::Proximity;
namespace Jobs = volume::ProximityJobs;
using so::At;

constexpr double kStart = 2.0;      // every vertex size before the step, kernel units
constexpr double kGradation = 1.05;
constexpr double kScale = 4.0;  // kernel / model lengths

// P layers growing by G from both walls across the gap g: the first layer.
double GradedSize(double g, double layers, double gradation) {
  const double logG = std::log(gradation);
  return g * 0.5 * logG / (std::exp(logG * layers * 0.5) - 1.0);
}

struct Slab : so::PlantedBox {
  Slab(int nz, int version, int width = 10) : PlantedBox(width, width, nz, kStart, version) {
    k().mesh.options.volumeGradation = kGradation;
    k().mesh.options.surfaceFrozen = 1;
    // Kernel lengths are kScale times the model's: "VolumeProximityMaxDistance" is a model
    // length.
    k().mesh.normFactor[0] = kScale;
  }
  // A vertex of a top or bottom triangle.
  bool OnCap(int v) {
    const so::Point p = At(k(), v);
    return (p[2] == 0.0 || p[2] == nz) && p[0] >= 0.0 && p[0] <= nx && p[1] >= 0.0 && p[1] <= ny;
  }
  double SizeOf(int v) { return kernel::VertexIsoSize(k().mesh, v); }
  // A top triangle away from the walls, and the side of it that faces the bottom.
  int InnerTop(int* side) {
    for (int t = 1; t <= k().mesh.triangleCount; ++t) {
      const int* tv = kernel::TriangleVertices(k().mesh, t);
      bool inner = true;
      for (int i = 0; i < 3; ++i) {
        const so::Point p = At(k(), tv[i]);
        inner = inner && p[2] == nz && p[0] >= 3 && p[0] <= 7 && p[1] >= 3 && p[1] <= 7;
      }
      if (!inner) continue;
      double n[3];
      kernel::TriangleUnitNormal(kernel::VertexPoint(k().mesh, tv[0]), kernel::VertexPoint(k().mesh, tv[1]),
                                 kernel::VertexPoint(k().mesh, tv[2]), n);
      *side = n[2] < 0.0 ? 1 : 0;
      return t;
    }
    return 0;
  }
  // Both sides of every triangle through RefineByProximityLayers: the refined count.
  int RefineAll() {
    kernel::IntList* list = kernel::IntList::Create(1111);
    Proximity::Context c{k(), list};
    int n = 0;
    for (int t = 1; t <= k().mesh.triangleCount; ++t) {
      for (int side = 0; side <= 1; ++side) n += Proximity::RefineByProximityLayers(c, t, side);
    }
    kernel::IntList::Free(list);
    return n;
  }
  // The step's task with a repair double that counts its calls.
  void RunJob() { Jobs::DoJobTask(k(), [this](Proximity::Context&) { ++repairs; }); }
  std::string CountLine(int n) {
    return "Updated sizes on " + std::to_string(n) + " triangles for proximity refinement";
  }
  bool Logged(const std::string& text) {
    const std::vector<std::string> texts = capture.Texts();
    return std::find(texts.begin(), texts.end(), text) != texts.end();
  }
  int repairs = 0;
};

TEST(VolumeProximity, LayersAcrossTheGapSizeTheCaps) {
  struct Row {
    const char* name;
    int version;
    double layers, gradation;
    int nz;
    int refined;
    double size;  // of every cap vertex, 0 when unchanged
  };
  const std::vector<Row> rows = {
      {"three layers, graded", 6, 3.0, kGradation, 1, 400, GradedSize(1, 3.0, kGradation)},
      {"version 5 grades too", 5, 3.0, kGradation, 1, 400, GradedSize(1, 3.0, kGradation)},
      {"G = 1: d / P", 6, 3.0, 1.0, 1, 400, 1.0 / 3.0},
      {"version 4: d / P", 4, 3.0, kGradation, 1, 400, 1.0 / 3.0},
      {"P = 2.4 walks 2 L, short of a gap of 3", 6, 2.4, kGradation, 3, 0, 0.0},
      {"P = 2.5 walks 3 L", 6, 2.5, kGradation, 3, 400, GradedSize(3, 2.5, kGradation)},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    Slab slab(row.nz, row.version);
    kernel::Kernel& k = slab.k();
    k.mesh.options.volumeProximityLayers = row.layers;
    k.mesh.options.volumeGradation = row.gradation;
    slab.RunJob();
    EXPECT_TRUE(slab.Logged("Volume-Proximity"));
    EXPECT_TRUE(slab.Logged("Updating sizes by proximity"));
    EXPECT_TRUE(slab.Logged(slab.CountLine(row.refined)));
    for (int v = 1; v <= k.mesh.vertexCount; ++v) {
      const double want = row.size > 0.0 && slab.OnCap(v) ? row.size : kStart;
      ASSERT_NEAR(slab.SizeOf(v), want, 1e-12 * want) << v;
    }
    // A frozen surface is not repaired.
    EXPECT_EQ(slab.repairs, 0);
    EXPECT_MESH_VALID(k);
  }
}

// The kernel keeps "VolumeProximityMaxDistance" in the caller's units: the gap (1 kernel
// unit, 1/4 model unit) is compared with twice and half of it in model units. Compared
// unscaled, twice the gap (0.5) would refuse every walk.
TEST(VolumeProximity, MaximumDistanceIsAModelLength) {
  for (const double factor : {2.0, 0.5}) {
    SCOPED_TRACE(factor);
    Slab slab(1, 6);
    kernel::Kernel& k = slab.k();
    k.mesh.options.volumeProximityLayers = 3.0;
    k.mesh.options.volumeProximityMaxDistance = factor / kScale;
    const bool refines = factor > 1.0;
    EXPECT_EQ(slab.RefineAll(), refines ? 400 : 0);
    for (int v = 1; v <= k.mesh.vertexCount; ++v) {
      const double want = refines && slab.OnCap(v) ? GradedSize(1, 3.0, kGradation) : kStart;
      ASSERT_NEAR(slab.SizeOf(v), want, 1e-12 * want) << v;
    }
  }
}

// The side whose tetrahedron is in an infinite or not-to-keep domain, or in a complex, is
// skipped; the triangle's other side still counts.
TEST(VolumeProximity, UnusableSidesAreSkipped) {
  {
    SCOPED_TRACE("inside infinite");
    Slab slab(1, 6);
    slab.k().mesh.options.volumeProximityLayers = 3.0;
    slab.k().topology.topoDomains[0].flags[kernel::kDomainInfinite] = 1;
    EXPECT_EQ(slab.RefineAll(), 0);
  }
  {
    SCOPED_TRACE("inside not to keep, outside to keep: the outer walks leave the mesh");
    Slab slab(1, 6);
    slab.k().mesh.options.volumeProximityLayers = 3.0;
    slab.k().topology.topoDomains[0].toKeep = false;
    slab.k().topology.topoDomains[1].toKeep = true;
    EXPECT_EQ(slab.RefineAll(), 0);
  }
  {
    SCOPED_TRACE("one inner tetrahedron in a complex");
    Slab slab(1, 6);
    kernel::Kernel& k = slab.k();
    k.mesh.options.volumeProximityLayers = 3.0;
    int side = 0;
    const int t = slab.InnerTop(&side);
    ASSERT_NE(t, 0);
    kernel::ProximityStart start;
    ASSERT_TRUE(kernel::SizeField::FindProximityStart(k, t, side, &start));
    const int* tv = kernel::TetraVertices(k.mesh, start.tetra);
    const int c = KM::NewComplex(k, 0, tv, 4);
    ASSERT_NE(c, 0);
    ASSERT_EQ(KM::SetComplexTetras(k, c, &start.tetra, 1), 0);
    EXPECT_EQ(slab.RefineAll(), 399);
    kernel::IntList* list = kernel::IntList::Create(1111);
    Proximity::Context context{k, list};
    EXPECT_EQ(Proximity::RefineByProximityLayers(context, t, side), 0);
    EXPECT_EQ(Proximity::RefineByProximityLayers(context, t, 1 - side), 0) << "the outer side meets nothing";
    kernel::IntList::Free(list);
  }
}

// Isotropic sizes only decrease, except by the lower bound below version 6, which can
// raise a size to the minimum; the upper bound below 6 caps what the gap gives.
TEST(VolumeProximity, IsotropicSizesOnlyDecreaseExceptByTheOldBounds) {
  const double graded = GradedSize(1, 3.0, kGradation);
  struct Row {
    const char* name;
    int version;
    double start, minSize, maxSize;
    double size;  // of the cap vertices
  };
  const std::vector<Row> rows = {
      {"version 6, finer already", 6, 0.1, 0.5, 0.0, 0.1},
      {"version 5, raised to the minimum", 5, 0.1, 0.5, 0.0, 0.5},
      {"version 5, capped by the maximum", 5, kStart, 0.0, 0.2, 0.2},
      {"version 6, no bounds", 6, kStart, 0.5, 0.2, graded},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    Slab slab(1, row.version);
    kernel::Kernel& k = slab.k();
    slab.SetSizes(row.start);
    k.mesh.options.volumeProximityLayers = 3.0;
    k.mesh.options.volumeMinSize = row.minSize;
    k.mesh.options.surfaceMinSize = row.minSize;
    k.mesh.options.volumeMaxSize = row.maxSize;
    k.mesh.options.surfaceMaxSize = row.maxSize;
    EXPECT_EQ(slab.RefineAll(), 400);
    for (int v = 1; v <= k.mesh.vertexCount; ++v) {
      const double want = slab.OnCap(v) ? row.size : row.start;
      ASSERT_NEAR(slab.SizeOf(v), want, 1e-12 * want) << v;
    }
  }
}

TEST(VolumeProximity, VersionSixWithoutLayersOnlyClamps) {
  Slab slab(1, 6);
  kernel::Kernel& k = slab.k();
  k.mesh.options.volumeProximityLayers = 0.0;
  slab.RunJob();
  EXPECT_TRUE(slab.Logged(slab.CountLine(0)));
  for (int v = 1; v <= k.mesh.vertexCount; ++v) ASSERT_EQ(slab.SizeOf(v), kStart) << v;
  EXPECT_EQ(slab.repairs, 0);
}

// Below version 6 the surface is repaired unless it is frozen.
TEST(VolumeProximity, OldVersionsRepairAnUnfrozenSurface) {
  for (const int frozen : {0, 1}) {
    SCOPED_TRACE(frozen);
    Slab slab(1, 5);
    slab.k().mesh.options.surfaceFrozen = frozen;
    slab.k().mesh.options.volumeProximityLayers = 3.0;
    slab.RunJob();
    EXPECT_EQ(slab.repairs, frozen ? 0 : 1);
  }
}

// The real repair on a refined 3 x 3 slab: the surface-volume passes over the whole
// surface, which the lowered cap sizes give work; the mesh stays valid.
TEST(VolumeProximity, TheRepairRunsTheSurfaceVolumePasses) {
  Slab slab(1, 5, 3);
  kernel::Kernel& k = slab.k();
  k.mesh.options.surfaceFrozen = 0;
  k.mesh.options.volumeProximityLayers = 3.0;
  Jobs::DoJobTask(k);
  EXPECT_FALSE(slab.Logged(slab.CountLine(0)));
  for (const char* heading : {"SO - Adjusting density", "SO - Removing cross patterns", "SO - Swapping cross patterns",
                              "SO - Removing slivers and min edges", "SO - Enhancing quality"}) {
    EXPECT_TRUE(slab.Logged(heading)) << heading;
  }
  EXPECT_MESH_VALID(k);
}

class VolumeProximityDebug : public PerTestFolder {
 protected:
  VolumeProximityDebug() : PerTestFolder("volume_proximity") {}
};

TEST_F(VolumeProximityDebug, EachExportLineNamesItsFile) {
  Slab slab(1, 6);
  kernel::Kernel& k = slab.k();
  k.mesh.options.volumeProximityLayers = 3.0;
  k.params.debug.Set(true);
  k.params.debugPrefix.Set(PathOf("slab"));
  slab.RunJob();
  for (const char* stage : {"_before_volume_proximity", "_between_volume_proximity", "_after_volume_proximity"}) {
    const std::string stem = PathOf("slab") + stage;
    EXPECT_TRUE(slab.Logged("Exporting volume : " + stem + ".meshb")) << stage;
    EXPECT_TRUE(slab.Logged("Exporting sol : " + stem + ".sol")) << stage;
    EXPECT_TRUE(std::filesystem::exists(stem + ".meshb")) << stage;
    EXPECT_TRUE(std::filesystem::exists(stem + ".sol")) << stage;
  }
}

TEST(VolumeProximity, DebugWithoutPrefixFails) {
  Slab slab(1, 6);
  slab.k().params.debug.Set(true);
  slab.k().params.debugPrefix.Unset();
  try {
    slab.RunJob();
    FAIL() << "no exception";
  } catch (const kernel::KernelException& e) {
    EXPECT_NE(std::string(e.what()).find("No default for debug prefix"), std::string::npos) << e.what();
  }
}

// A planted active geometric record on an inner top triangle, below version 6: the size
// of the layer stack across the gap (1, met far from the triangle's vertices, so x = d).
TEST(VolumeProximity, LayerConstraintSizes) {
  constexpr double kShare = 0.33333333333333337;
  const double s12 = (1 - std::pow(1.2, 3)) / (1 - 1.2);  // three layers of ratio 1.2
  struct Row {
    const char* name;
    double uncapped, h, q, r;
    int n;
    double size;  // 0: nothing applied
  };
  const std::vector<Row> rows = {
      {"q = 1, S h below 1/3", 0.0, 0.1, 1.0, 0.5, 3, 1.0 * 0.1 * 0.5},
      {"q = 1.2, S h above 1/3", 0.0, 0.2, 1.2, 0.5, 3, kShare / s12 * 0.5 * 1.0},
      {"uncapped, q = 1", 0.05, 0.1, 1.0, 0.5, 3, 1.0 * 0.5 * 0.05},
      {"uncapped, q = 1.2", 1.0, 0.2, 1.2, 0.5, 3, 1.0 * 0.5 * 0.2},
      {"the search length short of the gap", 0.0, 0.01, 1.0, 100.0, 1, 0.0},
      {"a size beyond the longest side", 1.0, 1.0, 1.0, 5.0, 3, 0.0},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    Slab slab(1, 5);
    kernel::Kernel& k = slab.k();
    k.mesh.options.boundaryLayersUncappedOnWideArea = row.uncapped;
    int side = 0;
    const int t = slab.InnerTop(&side);
    ASSERT_NE(t, 0);
    const kernel::BoundaryLayerGeometricRecord record{row.h, row.q, 1.0, row.r, row.n, 0, false, true};
    kernel::IntList* list = kernel::IntList::Create(1111);
    Proximity::Context context{k, list};
    EXPECT_EQ(Proximity::RefineByLayerConstraint(context, t, side, record), row.size > 0.0 ? 1 : 0);
    kernel::IntList::Free(list);
    const int* tv = kernel::TriangleVertices(k.mesh, t);
    for (int v = 1; v <= k.mesh.vertexCount; ++v) {
      const bool own = v == tv[0] || v == tv[1] || v == tv[2];
      const double want = own && row.size > 0.0 ? row.size : kStart;
      ASSERT_NEAR(slab.SizeOf(v), want, 1e-12 * want) << v;
    }
  }
}

// The records reach the refinement through the constraint on the top face's tag: only
// an active one with a positive scale does anything.
TEST(VolumeProximity, OnlyActiveLayerRecordsRefine) {
  struct Row {
    const char* name;
    bool active;
    double r;
    bool refines;
  };
  const std::vector<Row> rows = {{"active", true, 0.5, true}, {"flag clear", false, 0.5, false}, {"r = 0", true, 0.0, false}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    Slab slab(1, 5);
    kernel::Kernel& k = slab.k();
    int side = 0;
    const int t = slab.InnerTop(&side);
    ASSERT_NE(t, 0);
    // The top face carries the imported tag 77 (index 1).
    k.importedTags.push_back({77, 77});
    k.importedTagIndex[77] = 1;
    const int face = KM::GetTriangleTopoFace(k, t);
    ASSERT_TRUE(kernel::TopoModel::IsValidTopoFaceIndex(k, face));
    k.topology.topoFaces[static_cast<std::size_t>(face - 1)].ref = 1;
    const kernel::SidedHandle tag{kernel::Handle<int>{77}, side == 1 ? 1 : -1};
    k.constraints.boundaryLayerGeometric.byTag[tag].records.push_back({0.1, 1.0, 1.0, row.r, 3, 0, false, row.active});
    slab.RunJob();
    EXPECT_TRUE(slab.Logged(slab.CountLine(row.refines ? 200 : 0)));
    for (int v = 1; v <= k.mesh.vertexCount; ++v) {
      const so::Point p = At(k, v);
      const bool top = slab.OnCap(v) && p[2] == 1.0;
      const double want = row.refines && top ? 0.05 : kStart;
      ASSERT_NEAR(slab.SizeOf(v), want, 1e-12 * want) << v;
    }
  }
}

}  // namespace
}  // namespace kyt::test
