// The versioned kernel initialisation inside a whole run in debug mode: the master
// kernel's log file holds the opening line and then every value line in copy order, the
// working fields hold the parameters, and a second run after Reset copies nothing again.
#include <gtest/gtest.h>

#include <cmath>
#include <iomanip>
#include <memory>

#include <sstream>
#include <string>
#include <vector>

#include "QORIMshKYTCore.h"
#include "api/helper_block.hpp"
#include "api/mesher_fixture.hpp"
#include "api/mesher_run.hpp"
#include "support/message_capture.hpp"

namespace kyt::test {
namespace {

using Core = QORIMshKYTCore<0>;

// The names of the value lines, in the order the initialisation copies them, for a run
// that sets only the number of processes and the three required parameters.
const std::vector<std::string> kCopyOrder = {
    "Verbose", "NonOriginalDomainsToKeep", "InternalPoints", "SurfaceFrozen", "WrapEnforceCavityExtraction",
    "FilterArtifactsByVolumeRatio", "WrapGuaranteeMaxHoleSizeClosures", "ResilientInsertion", "Metric",
    "MetricPropagation", "ElementTarget", "ElementGeneration", "Components", "EnforceNumericalResolution",
    "SurfaceOptimizationEffort", "SurfaceOptimizationDensity", "SurfaceOptimizationSliver",
    "SurfaceOptimizationFlatAngle", "RespectSurfaceOptimizationEnr", "NumericalResolution",
    "NumericalResolution(scaled)", "ExternalGapSize", "InternalGapSize", "HoleSize", "WrapOptimizationEffort",
    "WrapAvoidExternalSurfaces", "WrapAvoidExternalSurfacesEffort", "WrapEnforceGapFilling", "WrapGapHitAngleCos",
    "WrapLegacySpikes", "WrapPenetrationDepth", "WrapMinimumPenetrationDepth", "WrapPreserveSurfaceGenus",
    "WrapSmoothSurface", "WrapSmoothSurfaceEffort", "WrapSmoothSurfaceAngle", "WrapVoxelSize",
    "WrapCostFactorForBoundarySurfaceFace", "NruExtractCavities", "NruExtractCavitiesVolumeThreshold",
    "IdealizationTolerance", "IdealizationProcessExternalDomain", "IdealizationRegularizeInternalSurfaces",
    "SurfaceMinSize", "SurfaceMaxSize", "SurfaceMinEdgeLength", "SurfaceMaxEdgeLength", "SurfaceCornerAngle",
    "SurfaceRidgeAngle", "SurfaceProximityLayers", "VolumeMinSize", "VolumeMaxSize", "VolumeMinEdgeLength",
    "VolumeMaxEdgeLength", "VolumeProximityLayers", "VolumeProximityMinSize", "VolumeProximityMaxDistance",
    "SurfaceGradation", "ChordalError", "GeometricApproximationAngle", "VolumeGradation", "BoundaryLayerImprinting",
    "VolumeSizeShock", "SurfaceSizeMode", "OptimizationPreventComplexSmoothing", "Level2ArmorAmplificationFactor",
    "TopologyInternalMissingEntities", "TopologyNonOrientableFaces", "TopologyNonManifoldVertexInFace",
    "TopologyNonOrientableFanWithoutVertex", "TopologyClosedEdges", "nDomainExplicit", "nDomainImplicit",
    "globalMinSize", "globalMaxSize"};

// The run happens in a child process because debug mode is switched on through environment
// variables. Its results come back in two ways: numbers through the report stream, in a fixed
// order, and the copied values through the log file that the child leaves under the prefix.
TEST(VersionedKernelRunTest, ADebugRunLogsTheCopyOnceInTableOrder) {
  ScratchDirectory dir("api_versioned_run");
  const std::string prefix = dir.Prefix("run");
  const ChildResult r = RunInChild(
      {{"QORMshKYTCoreForceDebug", ""}, {"QORMshKYTCoreForceDebugPrefix", prefix}}, dir.path().string(),
      [](std::ostream& out) {
        Core mesher;
        HostMessages host;
        host.Install(mesher);
        // Each value written to the report is read back by position in the parent, so a value
        // added or moved here needs the same change in the extraction below.
        out << mesher.Init() << '\n';
        mesher.SetMaxNumberOfProcesses(4);
        // The expected list of names holds for exactly these settings; setting a further parameter
        // can add a line to the log and so needs a matching entry in kCopyOrder.
        mesher.SetNumericalResolution(1e-6);
        mesher.SetVolumeMinSize(0.1);
        mesher.SetVolumeMaxSize(2.0);
        // The scaling step needs a model.
        const std::unique_ptr<QORMshMesh> model = ImportTetrahedronSurface(BlockOf(mesher)->Master());
        Core::helper& helper = *api::MesherAccess::OwnHelper(mesher);
        // One dispatch serves both runs, so they differ only in the reset between them.
        auto dispatch = [&] {
          helper.DispatchCADAlgorithms();
          helper.DispatchVertexAlgorithms();
          helper.DispatchSurfaceAlgorithms();
          helper.DispatchVolumeAlgorithms();
        };
        out << helper.CreateMesh(dispatch) << '\n';
        // This is a reference into the master kernel, so the values are written out before the
        // reset.
        const kernel::KernelOptions& o = BlockOf(mesher)->Master().mesh.options;
        // Seventeen significant digits bring a double back unchanged from text, which the exact
        // comparison of the scale in the parent relies on.
        out << std::setprecision(17) << BlockOf(mesher)->Master().mesh.normFactor[0] << ' ' << o.volumeMinSize << ' ' << o.volumeMaxSize << ' ' << o.numericalResolution << ' ' << o.globalMaxSize
            << '\n';

        out << mesher.Reset() << '\n';
        // Forgets the first run's messages, so the arrows counted next come from the second run
        // alone.
        host.Clear();
        out << helper.CreateMesh(dispatch) << '\n';
        int arrows = 0;
        // Adds one for each description that contains an arrow, the mark of a value line.
        for (const std::string& d : host.Descriptions()) arrows += d.find(" -> ") != std::string::npos;
        out << arrows << '\n';
      });
  ASSERT_EQ(r.exitCode, 0) << r.report << r.errorText;
  std::istringstream in(r.report);
  // If the report is cut short, the values not reached keep -1 and fail the comparisons with 0.
  int init = -1, first = -1, reset = -1, second = -1, arrows = -1;
  double scale = 0, volumeMin = 0, volumeMax = 0, resolution = 0, globalMax = 0;
  in >> init >> first >> scale >> volumeMin >> volumeMax >> resolution >> globalMax >> reset >> second >> arrows;
  EXPECT_EQ(init, 0);
  EXPECT_EQ(first, 0);
  // The working fields are the block's values in the scaled frame (s a power of two).
  ASSERT_GT(scale, 0.0) << r.report;
  // Rounding the exponent changes nothing only for a power of two: 0.25 has exponent -2 and comes
  // back as 0.25, while 0.3 has about -1.74, which rounds to -2 and gives 0.25.
  EXPECT_EQ(std::exp2(std::round(std::log2(scale))), scale);
  EXPECT_DOUBLE_EQ(volumeMin, 0.1 * scale);
  EXPECT_DOUBLE_EQ(volumeMax, 2.0 * scale);
  EXPECT_DOUBLE_EQ(resolution, 1e-6 * scale);
  // The global maximum matches the volume maximum of 2.0, the one maximum size this run sets.
  EXPECT_DOUBLE_EQ(globalMax, 2.0 * scale);
  EXPECT_EQ(reset, 0);
  EXPECT_EQ(second, 0);
  EXPECT_EQ(arrows, 0);

  const std::vector<std::string> lines = ReadLines(prefix + "_kernel_1.log");
  // The line count stands for "not found", as no valid index can reach it.
  std::size_t opening = lines.size();
  for (std::size_t i = 0; i < lines.size(); ++i) {
    // The spelling has to match the logged text letter for letter.
    if (lines[i].find("Initializing versionned kernel : 5") != std::string::npos) {
      EXPECT_EQ(opening, lines.size()) << "opening line written twice";
      // Keeps the first match even when a second one has already failed the check above.
      opening = std::min(opening, i);
    }
  }
  ASSERT_LT(opening, lines.size()) << "no opening line in the master kernel's log";
  std::vector<std::string> names;
  // Reading stops once as many names are found as expected, so value lines after the last expected
  // one are not compared. Too few names still fail, because the vectors then differ in length.
  for (std::size_t i = opening + 1; i < lines.size() && names.size() < kCopyOrder.size(); ++i) {
    const std::size_t arrow = lines[i].find(" -> ");
    // Other log lines may stand between the value lines and are passed over.
    if (arrow == std::string::npos) continue;
    // The arrow with its blanks is four characters long: from "x -> HoleSize : 0.5" the rest is
    // "HoleSize : 0.5", and cutting at " : " leaves "HoleSize".
    const std::string rest = lines[i].substr(arrow + 4);
    names.push_back(rest.substr(0, rest.find(" : ")));
  }
  EXPECT_EQ(names, kCopyOrder);
}

}  // namespace
}  // namespace kyt::test
