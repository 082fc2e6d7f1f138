// The parameter readers and the copy of the parameters into the kernel options.
#include <gtest/gtest.h>

#include <cmath>

#include "engine/algorithms/vertex_scaling.hpp"
#include "foundation/kernel/process_ids.hpp"
#include "foundation/kernel/single_kernel.hpp"
#include "foundation/storage/mesh_storage.hpp"
#include "foundation/kernel/topo_model.hpp"
#include "support/mesh_validator.hpp"
#include "support/message_capture.hpp"

namespace kyt::kernel {
namespace {

using test::MessageCapture;

// Runs the body and hands back the text of the KernelException it threw, so a test can compare the
// full message with EXPECT_EQ. A body that throws nothing gives the fixed text below, which then
// shows up in the failure output. Other exception types are not caught here and reach gtest.
template <class Body>
std::string ThrownText(Body&& body) {
  try {
    body();
  } catch (const KernelException& e) {
    return e.what();
  }
  return "nothing thrown";
}

// The parameters are filled one after the other, so each expectation depends on what has been set
// above it. A reader that finds nothing names the parameter at which its search ended.
TEST(UserParamsTest, ReadersWithoutDefaultNameTheParameter) {
  UserParams p;
  EXPECT_EQ(ThrownText([&] { p.IsDebug(); }), "KYTKernel-Exception : No default for debug");
  p.debug.Set(false);
  // With debug present but false the reader goes on to debugDeep, so that one is now the missing
  // value. Setting it to true is then enough for IsDebug(), although debug itself stays false.
  EXPECT_EQ(ThrownText([&] { p.IsDebug(); }), "KYTKernel-Exception : No default for debug deep");
  p.debugDeep.Set(true);
  EXPECT_TRUE(p.IsDebug());
  EXPECT_EQ(ThrownText([&] { p.GetDebugPrefix(); }), "KYTKernel-Exception : No default for debug prefix");
  EXPECT_EQ(ThrownText([&] { p.IsVersionAtLeast(5); }), "KYTKernel-Exception : No default for version");
  EXPECT_EQ(ThrownText([&] { p.GetNumericalResolution(); }),
            "KYTKernel-Exception : No default for NumericalResolution");
  // The surface sizes fall back on the volume sizes, which is why the messages name the volume
  // parameters.
  EXPECT_EQ(ThrownText([&] { p.GetSurfaceMinSize(); }), "KYTKernel-Exception : No default for VolumeMinSize");
  EXPECT_EQ(ThrownText([&] { p.GetSurfaceMaxSize(); }), "KYTKernel-Exception : No default for VolumeMaxSize");
  // The fallback has two steps here: the chordal error is derived from the surface minimum, and
  // that in turn from the volume minimum, the last place where a value could be found.
  EXPECT_EQ(ThrownText([&] { p.GetChordalError(); }), "KYTKernel-Exception : No default for VolumeMinSize");
  EXPECT_EQ(ThrownText([&] { p.GetEstimatedBoundingBox(); }),
            "KYTKernel-Exception : No default for estimated bounding box");

  p.version.Set(5);
  EXPECT_TRUE(p.IsVersionAtLeast(5));
  EXPECT_FALSE(p.IsVersionAtLeast(6));
  p.version.Set(-1);
  EXPECT_FALSE(p.IsVersionAtLeast(0));  // compared as a signed number

  p.volumeMinSize.Set(2.0);
  EXPECT_EQ(p.GetSurfaceMinSize(), 2.0);
  // Without its own value the chordal error is a tenth of the surface minimum: 0.1 x 2.0 = 0.2
  // while that still comes from the volume, 0.1 x 1.0 = 0.1 once surfaceMinSize is set. An
  // explicit 0.05 then replaces the product.
  EXPECT_DOUBLE_EQ(p.GetChordalError(), 0.2);
  p.surfaceMinSize.Set(1.0);
  EXPECT_DOUBLE_EQ(p.GetChordalError(), 0.1);
  p.chordalError.Set(0.05);
  EXPECT_EQ(p.GetChordalError(), 0.05);
  // The gradation has a default, 1.05, so reading it unset does not throw; a volume gradation
  // takes the place of that default.
  EXPECT_EQ(p.GetSurfaceGradation(), 1.05);
  p.volumeGradation.Set(1.2);
  EXPECT_EQ(p.GetSurfaceGradation(), 1.2);
  EXPECT_EQ(p.GetVerbose(), 1);
  p.verbose.Set(5);
  // Values above the range are held at 2, so 5 reads as 2; unset reads as 1.
  EXPECT_EQ(p.GetVerbose(), 2);
}

// One kernel is used throughout and constraints pile up on it, so the blocks cannot be reordered.
// The base range is 0.1 to 10.
TEST(UserParamsTest, VolumeSizesFoldTheShapeConstraints) {
  Kernel k;
  k.params.volumeMinSize.Set(0.1);
  k.params.volumeMaxSize.Set(10.0);
  double sizes[2];
  UserParams::GetVolumeSizes(k, sizes, false);
  EXPECT_EQ(sizes[0], 0.1);
  EXPECT_EQ(sizes[1], 10.0);

  // Surface sizes inside the volume range are widened to it unless surface only.
  k.params.surfaceMinSize.Set(0.5);
  k.params.surfaceMaxSize.Set(5.0);
  // With the last argument true and both surface sizes set, the volume range is left out: 0.5 to 5
  // instead of 0.1 to 10.
  UserParams::GetVolumeSizes(k, sizes, true);
  EXPECT_EQ(sizes[0], 0.5);
  EXPECT_EQ(sizes[1], 5.0);
  // Indexing alone creates the entry; it holds no size, yet its presence is enough to move the
  // maximum from 5 to 10.
  k.constraints.boxByMesh[Handle<int>{3}];
  UserParams::GetVolumeSizes(k, sizes, true);
  EXPECT_EQ(sizes[1], 10.0);  // a box constraint brings in the volume maximum

  // The last number of an isotropic record is the size. 0.01 lies below 0.1 and becomes the
  // minimum, 50 lies above 10 and becomes the maximum.
  k.constraints.sphereSizesIso[Handle<int>{4}].records.push_back({false, 0.0, 0.01});
  k.constraints.cubeSizesIso[Handle<int>{5}].records.push_back({false, 0.0, 50.0});
  // Under the isotropic metric this tensor has no effect. If it counted, its length of 100 would
  // replace the expected maximum of 50.
  k.constraints.sphereSizesAniso[Handle<int>{6}].records.push_back({false, {0.0001, 0, 1, 0, 0, -1}});
  UserParams::GetVolumeSizes(k, sizes, false);
  EXPECT_EQ(sizes[0], 0.01);
  EXPECT_EQ(sizes[1], 50.0);

  k.params.metric.Set(1);  // anisotropic: only the tensor lengths count, 1/sqrt(1e-4) = 100
  UserParams::GetVolumeSizes(k, sizes, false);
  // The isotropic 0.01 and 50 are still recorded but no longer count, so the minimum goes back to
  // the parameter value 0.1.
  EXPECT_EQ(sizes[0], 0.1);
  EXPECT_DOUBLE_EQ(sizes[1], 100.0);
}

// Every case starts from a new kernel with the range 0.1 to 10 and names the range expected after
// its constraints. Constraints can only widen the range, so a record lying inside it leaves both
// ends alone.
TEST(UserParamsTest, VolumeSizesWidenToSurfaceGeometricAndTensorConstraints) {
  struct Case {
    const char* name;
    // A plain function pointer is enough because the lambdas in the table capture nothing; a case
    // that needs a capture would not convert.
    void (*setUp)(Kernel&);
    double min, max;
  };
  // Surface geometric records hold angle, chordal error, minimum and maximum size.
  const Case cases[] = {
      {"nothing recorded", [](Kernel&) {}, 0.1, 10.0},
      {"edge constraint widening both ends",
       [](Kernel& k) {
         // Read with the order given above: angle 5, chordal error 0.1, minimum 0.02, maximum 30.
         // Only the last two take part in the range.
         k.constraints.surfaceGeometricByEdge[Handle<int>{1}].records.push_back({false, 5, 0.1, 0.02, 30});
       },
       0.02, 30.0},
      {"face constraint inside the range",
       [](Kernel& k) {
         k.constraints.surfaceGeometricByFace[SidedHandle{Handle<int>{2}, 0}].records.push_back({false, 5, 0.1, 1, 2});
       },
       0.1, 10.0},
      {"edge and face constraints, one end each",
       [](Kernel& k) {
         // The two maps are folded together: the minimum of 0.1, 0.05 and 1 is 0.05, the maximum
         // of 10, 1 and 40 is 40.
         k.constraints.surfaceGeometricByEdge[Handle<int>{1}].records.push_back({false, 5, 0.1, 0.05, 1});
         k.constraints.surfaceGeometricByFace[SidedHandle{Handle<int>{2}, 0}].records.push_back({false, 5, 0.1, 1, 40});
       },
       0.05, 40.0},
      {"anisotropic cube under an isotropic metric",
       [](Kernel& k) {
         k.constraints.cubeSizesAniso[Handle<int>{3}].records.push_back({false, {4, 0, 1, 0, 0, 0.25}});
       },
       0.1, 10.0},
      {"anisotropic cube, diagonal 4, 1, 0.25, under \"Metric\" 1",
       [](Kernel& k) {
         k.params.metric.Set(1);
         k.constraints.cubeSizesAniso[Handle<int>{3}].records.push_back({false, {4, 0, 1, 0, 0, 0.25}});
         // Narrows the range to 3 to 4 so that the tensor can move its lower end. The diagonal
         // gives the lengths 1/sqrt(4) = 0.5, 1 and 1/sqrt(0.25) = 2. The expected minimum is the
         // longest of them, 2, not 0.5, and the maximum stays 4 because 2 is below it.
         k.params.volumeMinSize.Set(3.0);
         k.params.volumeMaxSize.Set(4.0);
       },
       2.0, 4.0},
  };
  for (const Case& c : cases) {
    Kernel k;
    k.params.volumeMinSize.Set(0.1);
    k.params.volumeMaxSize.Set(10.0);
    // Called after the common sizes are set, so that a case can replace them, as the last one
    // does.
    c.setUp(k);
    double sizes[2];
    UserParams::GetVolumeSizes(k, sizes, false);
    EXPECT_DOUBLE_EQ(sizes[0], c.min) << c.name;
    EXPECT_DOUBLE_EQ(sizes[1], c.max) << c.name;
  }

  // The volume minimum is required even when no constraint is recorded; setting the maximum alone
  // does not help.
  Kernel bare;
  bare.params.volumeMaxSize.Set(10.0);
  double sizes[2];
  EXPECT_EQ(ThrownText([&] { UserParams::GetVolumeSizes(bare, sizes, false); }),
            "KYTKernel-Exception : No default for VolumeMinSize");
}

// Prepares a kernel with just the parameters that have no default, so a test only sets what it is
// about. Process id 1 is what puts "pid - 1 : " in front of the captured messages.
class VersionedKernelTest : public ::testing::Test {
 protected:
  VersionedKernelTest() {
    KernelMesh::PushProcessId(k, 1);
    capture.Attach(k);
    UserParams& p = k.params;
    p.debug.Set(false);
    p.debugDeep.Set(false);
    p.version.Set(5);
    p.numericalResolution.Set(0.001);
    p.volumeMinSize.Set(0.5);
    p.volumeMaxSize.Set(4.0);
    // A factor other than 1 tells scaled from unscaled values: the volume sizes 0.5 and 4.0 must
    // arrive in the options as 1.0 and 8.0.
    k.mesh.normFactor[0] = 2.0;
  }
  // Declared before the capture, so the capture attached to this kernel is destroyed first, while
  // the kernel still exists.
  Kernel k;
  MessageCapture capture;
};

TEST_F(VersionedKernelTest, CopiesValuesAndDefaultsInKernelUnits) {
  k.params.volumeMaxEdgeLength.Set(3.0);
  k.params.surfaceMinEdgeLength.Set(0.25);
  k.params.nruExtractCavitiesVolumeThreshold.Set(1.5);
  // The value works as two bits: 1 switches the first treatment, 2 the second, so 3 must switch on
  // both.
  k.params.overconstrainedElement.Set(3);
  // Above the range on purpose; the copy holds it at 2.
  k.params.metricPropagation.Set(9);
  k.InitializeVersionedKernel();
  const KernelOptions& o = k.mesh.options;

  EXPECT_TRUE(k.versionedKernelInitialized);
  EXPECT_EQ(o.metricSize, 1);
  EXPECT_NE(k.mesh.metric, nullptr);
  EXPECT_NE(k.mesh.tetraMarks, nullptr);
  EXPECT_DOUBLE_EQ(o.numericalResolution, 0.002);
  EXPECT_DOUBLE_EQ(o.volumeMaxEdgeLength, 6.0);
  // The square is taken after scaling: (3 x 2)^2 = 36. In the same way the surface minimum gives
  // (0.25 x 2)^2 = 0.25.
  EXPECT_DOUBLE_EQ(o.volumeMaxEdgeLength2, 36.0);
  EXPECT_DOUBLE_EQ(o.surfaceMinEdgeLength2, 0.25);
  // 1.5 x 2^3 = 12.
  EXPECT_DOUBLE_EQ(o.nruExtractCavitiesVolumeThreshold, 12.0);  // a volume: s^3
  EXPECT_DOUBLE_EQ(o.surfaceMinSize, 1.0);                      // falls back on the volume size
  EXPECT_DOUBLE_EQ(o.surfaceMaxSize, 8.0);
  EXPECT_DOUBLE_EQ(o.volumeProximityMinSize, 1.0);
  EXPECT_DOUBLE_EQ(o.chordalError, 0.1);  // 0.1 x 0.5, scaled
  EXPECT_DOUBLE_EQ(o.globalMinSize, 1.0);
  EXPECT_DOUBLE_EQ(o.globalMaxSize, 8.0);
  // A ratio between neighbouring sizes has no unit, so the factor 2 does not enter. The ridge
  // angle below is likewise copied as it is.
  EXPECT_DOUBLE_EQ(o.surfaceGradationLog, std::log(1.05));
  EXPECT_EQ(o.wrapPenetrationDepth, 0.0);
  EXPECT_EQ(o.metricPropagation, 2);
  EXPECT_EQ(o.overconstrainedElementA, 1);
  EXPECT_EQ(o.overconstrainedElementB, 1);
  EXPECT_EQ(o.wrapPreserveSurfaceGenus, 0);  // the construction value 1 is overwritten
  EXPECT_EQ(o.keepNonOriginalDomains, 1);
  EXPECT_EQ(o.optimizationLevel, 4);
  EXPECT_EQ(o.surfaceSizeMode, 1);
  EXPECT_EQ(o.internalLevel, 2);
  EXPECT_EQ(o.surfaceRidgeAngle, 30.0);
  EXPECT_EQ(o.topologyClosedEdges, 1);
  EXPECT_EQ(o.mixedElements, 0);

  // Outside debug mode only the opening line is sent.
  EXPECT_EQ(capture.Descriptions(), std::vector<std::string>{"pid - 1 : Initializing versionned kernel : 5"});
}

TEST_F(VersionedKernelTest, DebugModeLogsEveryValueUsed) {
  k.params.debug.Set(true);
  // Debug mode needs a prefix, since its reader throws when none is set. The log file name is made
  // from the prefix and the process id.
  k.params.debugPrefix.Set((std::filesystem::temp_directory_path() / "kyt_versioned").string());
  k.params.metric.Set(1);
  // An empty entry is enough to count as a boundary layer. Together with the anisotropic metric it
  // leads to mixedElements 1, where the plain copy above expects 0.
  k.constraints.boundaryLayerUniform.byFace[SidedHandle{Handle<int>{2}, -1}];
  k.InitializeVersionedKernel();
  const auto d = capture.Descriptions();
  auto has = [&](const std::string& line) { return std::find(d.begin(), d.end(), "pid - 1 :  -> " + line) != d.end(); };
  EXPECT_TRUE(has("Verbose : Normal"));
  EXPECT_TRUE(has("Metric : Anisotropic"));
  EXPECT_TRUE(has("NumericalResolution : 0.001"));
  EXPECT_TRUE(has("NumericalResolution(scaled) : 0.002"));
  // The log shows sizes in the caller's units, 0.5 here, while the options hold the scaled 1.0.
  // The resolution is the one checked in both forms.
  EXPECT_TRUE(has("SurfaceMinSize : 0.5"));
  EXPECT_TRUE(has("ChordalError : 0.05"));
  EXPECT_TRUE(has("globalMaxSize : 4"));
  EXPECT_TRUE(has("nDomainExplicit : 0"));
  EXPECT_FALSE(has("UpdateBoundaryLayersSize : 1"));  // only logged when switched off
  EXPECT_EQ(k.mesh.options.metricSize, 6);
  EXPECT_EQ(k.mesh.options.mixedElements, 1);
  std::filesystem::remove(k.params.debugPrefix.value + "_kernel_1.log");
}

TEST_F(VersionedKernelTest, RequiredParametersStopTheCopy) {
  struct Row {
    void (*unset)(UserParams&);
    const char* text;
  };
  const Row rows[] = {
      {[](UserParams& p) { p.version.Unset(); }, "KYTKernel-Exception : No default for version"},
      {[](UserParams& p) { p.numericalResolution.Unset(); }, "KYTKernel-Exception : No default for NumericalResolution"},
      {[](UserParams& p) { p.volumeMinSize.Unset(); }, "KYTKernel-Exception : No default for VolumeMinSize"},
      {[](UserParams& p) { p.volumeMaxSize.Unset(); }, "KYTKernel-Exception : No default for VolumeMaxSize"},
  };
  // A new kernel for each row, because the checks below rely on options that no earlier copy has
  // touched.
  for (const Row& row : rows) {
    Kernel fresh;
    fresh.params = k.params;
    row.unset(fresh.params);
    EXPECT_EQ(ThrownText([&] { fresh.InitializeVersionedKernel(); }), row.text);
    EXPECT_FALSE(fresh.versionedKernelInitialized);
    // Every missing parameter stops the copy before the sizes: the construction values stay.
    EXPECT_EQ(fresh.mesh.options.volumeMinSize, 0.0);
    EXPECT_EQ(fresh.mesh.options.surfaceMaxSize, 0.0);
  }
}

TEST_F(VersionedKernelTest, ReinitialisingWithTheOtherMetricWidthRebuildsTheMetric) {
  // Id 0 means that no vertex could be added. Five vertices are needed because the tensor of
  // vertex 5 is written at the end.
  for (int i = 0; i < 5; ++i) ASSERT_NE(KernelMesh::AppendVertex(k, kKindSurface), 0);
  k.InitializeVersionedKernel();
  ASSERT_EQ(k.mesh.options.metricSize, 1);
  // The copy is requested while the metric has one double per vertex. After the change of width it
  // would no longer match, and backSizes must be null.
  ASSERT_EQ(KernelMesh::RequestMetricCopy(k), 0);

  // Anisotropic now: six doubles per vertex must be there for the whole capacity (the
  // validator checks the allocation against metric size x capacity).
  k.params.metric.Set(1);
  // A direct call copies again although the kernel is already initialised; the guard against a
  // second copy is in the scaling's stop job.
  k.InitializeVersionedKernel();
  ASSERT_EQ(k.mesh.options.metricSize, 6);
  ASSERT_NE(k.mesh.metric, nullptr);
  EXPECT_EQ(k.mesh.backSizes, nullptr);
  double* tensor = nullptr;
  ASSERT_EQ(KernelMesh::GetVertexMetric(k, 5, &tensor), 0);
  // Fills the whole tensor of the last vertex, which needs an array rebuilt for six doubles per
  // vertex.
  for (int i = 0; i < 6; ++i) tensor[i] = 1.0;
  EXPECT_MESH_VALID(k);
}

}  // namespace
}  // namespace kyt::kernel

namespace kyt::kernel {
namespace {

TEST_F(VersionedKernelTest, EnumeratedRowsValueByValue) {
  struct Case {
    int value;  // -1: unset
    int level;
    int edges, tetrahedra;
  };
  // OptimizationLevel becomes the kernel's level; OverconstrainedElement switches the edge
  // or the tetrahedron treatment.
  const Case cases[] = {{0, 2, 0, 0}, {1, 4, 1, 0}, {2, 5, 0, 1}, {-1, 4, 0, 0}};
  for (const Case& c : cases) {
    Kernel fresh;
    fresh.params = k.params;
    if (c.value >= 0) {
      fresh.params.optimizationLevel.Set(c.value);
      fresh.params.overconstrainedElement.Set(c.value);
    }
    fresh.InitializeVersionedKernel();
    EXPECT_EQ(fresh.mesh.options.optimizationLevel, c.level) << c.value;
    EXPECT_EQ(fresh.mesh.options.overconstrainedElementA, c.edges) << c.value;
    EXPECT_EQ(fresh.mesh.options.overconstrainedElementB, c.tetrahedra) << c.value;
    EXPECT_EQ(fresh.mesh.options.metricQuality, 0);
  }
}

TEST_F(VersionedKernelTest, ElementGenerationRaisesTheMixedElementsFlag) {
  k.params.elementGeneration.Set(1);
  k.InitializeVersionedKernel();
  EXPECT_EQ(k.mesh.options.mixedElements, 1);
  EXPECT_EQ(k.mesh.options.elementGeneration, 1);
}

// Adds debug logging to the base fixture. The base constructor has already set debug to false, so
// this one has to turn it on afterwards.
class VersionedKernelLogTest : public VersionedKernelTest {
 protected:
  VersionedKernelLogTest() {
    k.params.debug.Set(true);
    k.params.debugPrefix.Set((std::filesystem::temp_directory_path() / "kyt_versioned_log").string());
  }
  // The body runs before the base members are destroyed, so the prefix can still be read from k.
  // The tests share one file name, and each removes its log.
  ~VersionedKernelLogTest() override { std::filesystem::remove(k.params.debugPrefix.value + "_kernel_1.log"); }

  std::vector<std::string> Arrows() const {
    std::vector<std::string> out;
    for (const std::string& d : capture.Descriptions()) {
      const std::string prefix = "pid - 1 :  -> ";
      // Searching backwards from position 0 can only match at the start, which makes this a prefix
      // test. "pid - 1 :  -> Metric : Anisotropic" is returned as "Metric : Anisotropic"; lines
      // without the arrow are dropped.
      if (d.rfind(prefix, 0) == 0) out.push_back(d.substr(prefix.size()));
    }
    return out;
  }
  bool Has(const std::string& line) const {
    const auto lines = Arrows();
    return std::find(lines.begin(), lines.end(), line) != lines.end();
  }
};

TEST_F(VersionedKernelLogTest, UpdateBoundaryLayersSizeIsLoggedOnlyWhenSwitchedOff) {
  k.params.updateBoundaryLayersSize.Set(true);
  k.InitializeVersionedKernel();
  for (const std::string& line : Arrows()) EXPECT_EQ(line.rfind("UpdateBoundaryLayersSize", 0), std::string::npos);

  // A second kernel with its own capture keeps the lines of the first run out of the search. The
  // process id is pushed again because copying the parameters does not bring it along.
  Kernel off;
  KernelMesh::PushProcessId(off, 1);
  off.params = k.params;
  off.params.updateBoundaryLayersSize.Set(false);
  MessageCapture offCapture;
  offCapture.Attach(off);
  off.InitializeVersionedKernel();
  const auto d = offCapture.Descriptions();
  EXPECT_NE(std::find(d.begin(), d.end(), "pid - 1 :  -> UpdateBoundaryLayersSize : 0"), d.end());
  EXPECT_EQ(off.mesh.options.updateBoundaryLayersSize, 0);
}

// Four domains are made but three are counted: ids 11 and 13 as explicit, 12 as implicit. The log
// and the options must give the same numbers.
TEST_F(VersionedKernelLogTest, DomainsAreCountedByKind) {
  const int ids[] = {11, 12, 13};
  TopoModel::NewTopoDomain(k, &ids[0], nullptr, false, false, false);
  TopoModel::NewImplicitTopoDomain(k, &ids[1], false, false, false);
  TopoModel::NewTopoDomain(k, &ids[2], nullptr, false, false, false);
  TopoModel::NewEmptyTopoDomain(k);  // no original id: not counted
  k.InitializeVersionedKernel();
  EXPECT_TRUE(Has("nDomainExplicit : 2"));
  EXPECT_TRUE(Has("nDomainImplicit : 1"));
  EXPECT_EQ(k.mesh.options.explicitDomainCount, 2);
  EXPECT_EQ(k.mesh.options.implicitDomainCount, 1);
}

TEST_F(VersionedKernelLogTest, ASecondScalingStopJobChangesNothingAndLogsNothing) {
  vertex::Scaling::StopJobTask(k);
  ASSERT_TRUE(k.versionedKernelInitialized);
  const double before = k.mesh.options.volumeMinSize;
  const std::size_t lines = capture.Descriptions().size();
  // Both the parameter and the factor change, so a repeated copy could not go unnoticed: it would
  // store 0.01 x 3 = 0.03.
  k.params.volumeMinSize.Set(0.01);
  k.mesh.normFactor[0] = 3.0;
  vertex::Scaling::StopJobTask(k);
  EXPECT_EQ(k.mesh.options.volumeMinSize, before);
  EXPECT_EQ(capture.Descriptions().size(), lines);
}

}  // namespace
}  // namespace kyt::kernel
