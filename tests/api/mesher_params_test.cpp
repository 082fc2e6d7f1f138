// The exported parameter setters and getters of the mesher: every setter against its rule
// and its message, the defaults read with nothing set, the rules that tie parameters
// together, the setters the environment can enforce, and a mesher without helper block.
#include <gtest/gtest.h>

#include <cmath>
#include <array>
#include <cstring>
#include <functional>
#include <limits>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <type_traits>
#include <vector>

#include "QORIMshKYTCore.h"
#include "api/helper_block.hpp"
#include "api/mesher_fixture.hpp"
#include "foundation/kernel/user_params.hpp"

namespace kyt::test {
namespace {

using Core = QORIMshKYTCore<0>;
using kernel::OptionalValue;
using kernel::UserParams;

// Drives the mesher's parameter setters and getters from tables, so that one loop applies the same
// checks to many parameters. A setter row converts a double to the setter's own type and reads the
// stored value back from the master kernel's parameter block, while the host's message log shows
// what was refused. In the table tests that store values, each row or case gets a fresh mesher,
// because a stored value would otherwise carry over. Cases that depend on an environment variable
// run in a forked child and are judged by the text it reports.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

// The nearest doubles on either side of x: the first values a rule must reject.
double Below(double x) { return std::nextafter(x, -kInf); }
// Above(0.0) is the smallest positive subnormal. The rows of strict rules use such a neighbour as
// an accepted value, so a rule with a tolerance around its bound would fail.
double Above(double x) { return std::nextafter(x, kInf); }

// Seventeen significant digits tell any two doubles apart. With the stream's default of six,
// Above(1.0) and 1.0 would both appear as 1 in a failure trace.
std::string Text(double v) {
  std::ostringstream out;
  out.precision(17);
  out << v;
  return out.str();
}

// Builds the whole message, prefix and line breaks included, because the tests compare complete
// descriptions rather than search in them. The text is the same whether the parameter was set
// before or not.
std::string Rejection(const std::string& name) {
  return Master("An error occurred while setting parameter.\nKYTKernelUserParams-Exception : " + name +
                "\nOverwriting parameter with default value.");
}

// The reference points into the mesher's own helper block, so it shows later setter calls without
// being fetched again and must not outlive the mesher. The block is dereferenced without a check,
// so this cannot be used on a mesher that has none.
const UserParams& ParamsOf(const Core& mesher) { return BlockOf(mesher)->Master().params; }

// ---- the setters, one row each

enum class Kind {
  Plain,           // stores any value
  FlagFromDouble,  // a double stored as value != 0
  Validated,       // a rule with a message naming the parameter
  Enumerated,      // a list of enumerators, "internal error" for any other value
};

// One parameter with its setter reduced to a function of double, so that bool, enum, unsigned, int
// and double setters fit in the same loop. The order of `accepted` matters: its last value is the
// one still stored when the rejected values are tried again.
struct SetterRow {
  const char* name;  // as the rejection message spells it
  Kind kind;
  // Selects the rows that are also given NaN and the infinities. Converting those to an integer
  // type is undefined, so they may only reach setters that take a double.
  bool takesDouble;
  std::function<void(Core&, double)> set;
  std::function<std::optional<double>(const UserParams&)> stored;  // nullopt while unset
  std::vector<double> accepted;  // each reads back as given (or as the flag it gives)
  std::vector<double> rejected;  // values just outside the rule
};

// A row for `Core::setter` taking a T, stored in UserParams::field.
#define KYT_ROW(setter, T, field, name, kind, accepted, rejected)                                      \
  SetterRow {                                                                                          \
    name, kind, std::is_same_v<T, double>, [](Core& m, double v) { m.setter(static_cast<T>(v)); },     \
        [](const UserParams& p) -> std::optional<double> {                                             \
          if (!p.field.isSet) return std::nullopt;                                                     \
          return static_cast<double>(p.field.value);                                                   \
        },                                                                                             \
        std::vector<double> accepted, std::vector<double> rejected                                     \
  }
// The value lists are wrapped in parentheses because the preprocessor would otherwise split them
// at their commas. In the expansion they become the constructor argument of a vector, as in
// std::vector<double>({1, 0}).
#define KYT_FLAG(setter, field, name) KYT_ROW(setter, bool, field, name, Kind::Plain, ({1, 0}), ({}))
// Any finite value.
#define KYT_FINITE(setter, field, name) \
  KYT_ROW(setter, double, field, name, Kind::Validated, ({-3.5, 0.0, 1e300}), ({}))
#define KYT_POSITIVE(setter, field, name) \
  KYT_ROW(setter, double, field, name, Kind::Validated, ({Above(0.0), 2.5}), ({0.0, -0.0, -1.0}))
// Zero is allowed here, and the single rejected value is the negative subnormal closest to it, so
// even the smallest step below the bound must be refused.
#define KYT_NON_NEGATIVE(setter, field, name) \
  KYT_ROW(setter, double, field, name, Kind::Validated, ({0.0, 7.0}), ({Below(0.0)}))
// A strict bound again: 1.0 is refused, and the next double above it is accepted.
#define KYT_ABOVE_ONE(setter, field, name) \
  KYT_ROW(setter, double, field, name, Kind::Validated, ({Above(1.0), 1.2}), ({1.0, 0.5}))
// Covers both ends of the range 0 to `last` and the first value beyond each. With last = 2 the row
// accepts 2 and 0 and rejects 3 and -1, and 0 is what remains stored for the second round of
// rejections.
#define KYT_ENUM(setter, Enum, field, name, last) \
  KYT_ROW(setter, Enum, field, name, Kind::Enumerated, ({last, 0}), ({last + 1, -1}))

// The table is built on the first call and shared by the tests that walk it. A name has to match
// the mesher's message letter for letter, as in SurfaceMaxEdgeLenth, because the expected
// rejection text is made from it. A new parameter needs just one row here to be checked by those
// tests.
const std::vector<SetterRow>& SetterTable() {
  static const std::vector<SetterRow> rows = {
      KYT_FLAG(SetSurfaceFrozen, surfaceFrozen, "SurfaceFrozen"),
      KYT_ROW(SetMaxNumberOfProcesses, unsigned, maxNumberOfProcesses, "MaxNumberOfProcesses", Kind::Validated,
              ({3, 1}), ({0})),
      KYT_ROW(SetNumberOfSubdomains, unsigned, numberOfSubdomains, "NumberOfSubdomains", Kind::Plain, ({0, 12}), ({})),
      KYT_FLAG(SetUnconstrainedDelaunay, unconstrainedDelaunay, "UnconstrainedDelaunay"),
      KYT_FLAG(SetNonOriginalDomainsToKeep, nonOriginalDomainsToKeep, "NonOriginalDomainsToKeep"),
      KYT_ENUM(SetVerbose, QORMshKYTVerbose, verbose, "Verbose", 2),
      KYT_ENUM(SetMetric, QORMshKYTMetric, metric, "Metric", 1),
      KYT_ENUM(SetElementTarget, QORMshKYTElementTarget, elementTarget, "ElementTarget", 1),
      KYT_ENUM(SetElementGeneration, QORMshKYTElementGeneration, elementGeneration, "ElementGeneration", 2),
      KYT_ENUM(SetMetricPropagation, QORMshKYTMetricPropagation, metricPropagation, "MetricPropagation", 2),
      KYT_ENUM(SetComputeComponents, QORMshKYTComponents, computeComponents, "ComputeComponents", 1),
      KYT_FLAG(SetEnforceNumericalResolution, enforceNumericalResolution, "EnforceNumericalResolution"),
      KYT_POSITIVE(SetNumericalResolution, numericalResolution, "NumericalResolution"),
      KYT_FLAG(SetResilientInsertion, resilientInsertion, "ResilientInsertion"),
      KYT_FLAG(SetResilientInsertionNewENR, resilientInsertionNewENR, "ResilientInsertionNewENR"),
      KYT_FLAG(SetInternalPoints, internalPoints, "InternalPoints"),
      KYT_ENUM(SetOverconstrainedElement, QORMshKYTOverConstrainedElement, overconstrainedElement,
               "OverconstrainedElement", 2),
      KYT_FINITE(SetLevel2ArmorAmplificationFactor, level2ArmorAmplificationFactor, "Level2ArmorAmplificationFactor"),
      KYT_FLAG(SetTopologyInternalMissingEntities, topologyInternalMissingEntities, "TopologyInternalMissingEntities"),
      KYT_FLAG(SetTopologyNonOrientableFaces, topologyNonOrientableFaces, "TopologyNonOrientableFaces"),
      KYT_FLAG(SetTopologyNonManifoldVertexInFace, topologyNonManifoldVertexInFace, "TopologyNonManifoldVertexInFace"),
      KYT_FLAG(SetTopologyNonOrientableFanWithoutVertex, topologyNonOrientableFanWithoutVertex,
               "TopologyNonOrientableFanWithoutVertex"),
      KYT_FLAG(SetTopologyClosedEdges, topologyClosedEdges, "TopologyClosedEdges"),
      KYT_ENUM(SetSurfaceSizeMode, QORMshKYTSurfaceSizeMode, surfaceSizeMode, "SurfaceSizeMode", 1),
      // Accepts 0 to 2 only, although the later surface meshing knows efforts 3 and 4.
      KYT_ENUM(SetSurfaceInsertionEffort, QORMshKYTSurfaceInsertionEffort, surfaceInsertionEffort,
               "SurfaceInsertionEffort", 2),
      KYT_POSITIVE(SetGeometricApproximationAngle, geometricApproximationAngle, "GeometricApproximationAngle"),
      KYT_POSITIVE(SetChordalError, chordalError, "ChordalError"),
      KYT_ABOVE_ONE(SetSurfaceGradation, surfaceGradation, "SurfaceGradation"),
      KYT_POSITIVE(SetSurfaceMinSize, surfaceMinSize, "SurfaceMinSize"),
      KYT_POSITIVE(SetSurfaceMaxSize, surfaceMaxSize, "SurfaceMaxSize"),
      KYT_NON_NEGATIVE(SetSurfaceMinEdgeLength, surfaceMinEdgeLength, "SurfaceMinEdgeLength"),
      KYT_NON_NEGATIVE(SetSurfaceMaxEdgeLength, surfaceMaxEdgeLength, "SurfaceMaxEdgeLenth"),
      KYT_POSITIVE(SetSurfaceCornerAngle, surfaceCornerAngle, "SurfaceCornerAngle"),
      KYT_POSITIVE(SetSurfaceRidgeAngle, surfaceRidgeAngle, "SurfaceRidgeAngle"),
      KYT_ROW(SetSurfaceProximityLayers, int, surfaceProximityLayers, "SurfaceProximityLayers", Kind::Validated,
              ({0, 4}), ({-1})),
      KYT_ABOVE_ONE(SetVolumeGradation, volumeGradation, "VolumeGradation"),
      KYT_POSITIVE(SetVolumeMinSize, volumeMinSize, "VolumeMinSize"),
      KYT_POSITIVE(SetVolumeMaxSize, volumeMaxSize, "VolumeMaxSize"),
      KYT_NON_NEGATIVE(SetVolumeMinEdgeLength, volumeMinEdgeLength, "VolumeMinEdgeLength"),
      KYT_NON_NEGATIVE(SetVolumeMaxEdgeLength, volumeMaxEdgeLength, "VolumeMaxEdgeLength"),
      KYT_NON_NEGATIVE(SetVolumeProximityLayers, volumeProximityLayers, "VolumeProximityLayers"),
      KYT_NON_NEGATIVE(SetVolumeProximityMinSize, volumeProximityMinSize, "VolumeProximityMinSize"),
      KYT_NON_NEGATIVE(SetVolumeProximityMaxDistance, volumeProximityMaxDistance, "VolumeProximityMaxDistance"),
      KYT_FINITE(SetVolumeSizeShock, volumeSizeShock, "VolumeSizeShock"),
      KYT_NON_NEGATIVE(SetExternalGapSize, externalGapSize, "ExternalGapSize"),
      KYT_NON_NEGATIVE(SetInternalGapSize, internalGapSize, "InternalGapSize"),
      KYT_NON_NEGATIVE(SetHoleSize, holeSize, "HoleSize"),
      KYT_NON_NEGATIVE(SetWrapOptimizationEffort, wrapOptimizationEffort, "WrapOptimizationEffort"),
      KYT_FLAG(SetAvoidExternalSurfaces, avoidExternalSurfaces, "AvoidExternalSurfaces"),
      KYT_NON_NEGATIVE(SetAvoidExternalSurfacesEffort, avoidExternalSurfacesEffort, "AvoidExternalSurfacesEffort"),
      KYT_FLAG(SetEnforceGapFilling, enforceGapFilling, "EnforceGapFilling"),
      KYT_ROW(SetGapHitAngleCos, double, gapHitAngleCos, "GapHitAngleCos", Kind::Validated, ({-1.0, 1.0, 0.0}),
              ({Below(-1.0), Above(1.0)})),
      KYT_ROW(SetLegacySpikes, double, legacySpikes, "LegacySpikes", Kind::FlagFromDouble, ({0.5, 0.0, -2.0}), ({})),
      KYT_NON_NEGATIVE(SetPenetrationDepth, penetrationDepth, "PenetrationDepth"),
      KYT_NON_NEGATIVE(SetMinimumPenetrationDepth, minimumPenetrationDepth, "MinimumPenetrationDepth"),
      KYT_ROW(SetPreserveSurfaceGenus, double, preserveSurfaceGenus, "PreserveSurfaceGenus", Kind::FlagFromDouble,
              ({1.0, 0.0}), ({})),
      KYT_FLAG(SetSmoothWrapSurface, smoothWrapSurface, "SmoothWrapSurface"),
      KYT_NON_NEGATIVE(SetWrapSmoothSurfaceEffort, wrapSmoothSurfaceEffort, "WrapSmoothSurfaceEffort"),
      KYT_NON_NEGATIVE(SetWrapSmoothSurfaceAngle, wrapSmoothSurfaceAngle, "WrapSmoothSurfaceAngle"),
      KYT_NON_NEGATIVE(SetVoxelSize, voxelSize, "VoxelSize"),
      KYT_POSITIVE(SetCostFactorForBoundarySurfaceFace, costFactorForBoundarySurfaceFace,
                   "CostFactorForBoundarySurfaceFace"),
      KYT_FLAG(SetNewWrap, newWrap, "NewWrap"),
      KYT_FLAG(SetWrapGuaranteeMaxHoleSizeClosures, wrapGuaranteeMaxHoleSizeClosures,
               "WrapGuaranteeMaxHoleSizeClosures"),
      KYT_FLAG(SetWrapEnforceCavityExtraction, wrapEnforceCavityExtraction, "WrapEnforceCavityExtraction"),
      KYT_FLAG(SetNruExtractCavities, nruExtractCavities, "NruExtractCavities"),
      KYT_POSITIVE(SetNruExtractCavitiesVolumeThreshold, nruExtractCavitiesVolumeThreshold,
                   "NruExtractCavitiesVolumeThreshold"),
      KYT_FLAG(SetFilterArtifactsByVolumeRatio, filterArtifactsByVolumeRatio, "FilterArtifactsByVolumeRatio"),
      KYT_POSITIVE(SetIdealizationTolerance, idealizationTolerance, "IdealizationTolerance"),
      KYT_FLAG(SetIdealizationProcessExternalDomain, idealizationProcessExternalDomain,
               "IdealizationProcessExternalDomain"),
      KYT_FLAG(SetIdealizationRegularizeInternalSurfaces, idealizationRegularizeInternalSurfaces,
               "IdealizationRegularizeInternalSurfaces"),
      KYT_ENUM(SetSurfaceOptimizationEffort, QORMshKYTSurfaceOptimizationEffort, surfaceOptimizationEffort,
               "SurfaceOptimizationEffort", 3),
      KYT_POSITIVE(SetSurfaceOptimizationSliver, surfaceOptimizationSliver, "SurfaceOptimizationSliver"),
      KYT_FINITE(SetSurfaceOptimizationFlatAngle, surfaceOptimizationFlatAngle, "SurfaceOptimizationFlatAngle"),
      KYT_FLAG(SetSurfaceOptimizationDensity, surfaceOptimizationDensity, "SurfaceOptimizationDensity"),
      KYT_FLAG(SetCrossSurfaceVolumeOptimization, crossSurfaceVolumeOptimization, "CrossSurfaceVolumeOptimization"),
      KYT_FLAG(SetSurfaceOptimizationENR, surfaceOptimizationENR, "SurfaceOptimizationENR"),
      KYT_FLAG(SetBoundaryLayerImprinting, boundaryLayerImprinting, "BoundaryLayerImprinting"),
      KYT_FINITE(SetBoundaryLayersUncappedOnWideArea, boundaryLayersUncappedOnWideArea,
              "BoundaryLayersUncappedOnWideArea"),
      KYT_FLAG(SetUpdateBoundaryLayersSize, updateBoundaryLayersSize, "UpdateBoundaryLayersSize"),
      KYT_ENUM(SetInternalPointsRemovalEffort, QORMshKYTInternalPointsRemovalEffort, internalPointsRemovalEffort,
               "InternalPointsRemovalEffort", 4),
      // Unset reads as 4, which the setter refuses.
      KYT_ENUM(SetOptimizationLevel, QORMshKYTOptimizationLevel, optimizationLevel, "OptimizationLevel", 2),
      KYT_FLAG(SetVolumeOptimizationPreventComplexSmoothing, volumeOptimizationPreventComplexSmoothing,
               "VolumeOptimizationPreventComplexSmoothing"),
  };
  return rows;
}

#undef KYT_ENUM
#undef KYT_ABOVE_ONE
#undef KYT_NON_NEGATIVE
#undef KYT_POSITIVE
#undef KYT_FINITE
#undef KYT_FLAG
#undef KYT_ROW

// Gives the double expected in the block after `given` was accepted. For a flag stored from a
// double, 0.5 and -2.0 both read back as 1, so a setter that truncated to an integer would fail on
// 0.5, which would become 0.
double ReadBack(const SetterRow& row, double given) {
  return row.kind == Kind::FlagFromDouble ? (given != 0.0 ? 1.0 : 0.0) : given;
}

// Enumerated setters answer with a fixed text that does not name the parameter, so for these rows
// the scoped trace is what identifies the failing one.
std::string RejectionOf(const SetterRow& row) {
  return row.kind == Kind::Enumerated ? Master("internal error") : Rejection(row.name);
}

// A failed assertion here leaves only this function, and the calling test goes on with its next
// check. It comes first because reading an empty optional is undefined.
void ExpectStored(const std::optional<double>& stored, double expected) {
  ASSERT_TRUE(stored.has_value());
  // NaN is not equal to itself, so an equality check would fail even when the right value was
  // stored.
  if (std::isnan(expected)) {
    EXPECT_TRUE(std::isnan(*stored));
  } else {
    EXPECT_EQ(*stored, expected);
    // 0.0 and -0.0 compare equal, so the sign is checked separately to notice a zero stored with
    // the wrong sign.
    EXPECT_EQ(std::signbit(*stored), std::signbit(expected));
  }
}

// ---- the getters

struct GetterRow {
  const char* name;
  // Flags and enumerators are widened to double, so one signature and one comparison serve for the
  // whole table.
  std::function<double(const Core&)> get;
};

// The row order is relied on: the child without a helper block writes one line per row, and the
// parent builds its expected text by walking the same table.
const std::vector<GetterRow>& GetterTable() {
  static const std::vector<GetterRow> rows = {
      {"GetChordalError", [](const Core& m) { return m.GetChordalError(); }},
      {"GetElementGeneration", [](const Core& m) { return double(m.GetElementGeneration()); }},
      {"GetGeometricApproximationAngle", [](const Core& m) { return m.GetGeometricApproximationAngle(); }},
      {"GetMetric", [](const Core& m) { return double(m.GetMetric()); }},
      {"GetNumericalResolution", [](const Core& m) { return m.GetNumericalResolution(); }},
      {"GetResilientInsertion", [](const Core& m) { return double(m.GetResilientInsertion()); }},
      {"GetSurfaceFrozen", [](const Core& m) { return double(m.GetSurfaceFrozen()); }},
      {"GetSurfaceGradation", [](const Core& m) { return m.GetSurfaceGradation(); }},
      {"GetSurfaceInsertionEffort", [](const Core& m) { return double(m.GetSurfaceInsertionEffort()); }},
      {"GetSurfaceMaxEdgeLength", [](const Core& m) { return m.GetSurfaceMaxEdgeLength(); }},
      {"GetSurfaceMaxSize", [](const Core& m) { return m.GetSurfaceMaxSize(); }},
      {"GetSurfaceMinEdgeLength", [](const Core& m) { return m.GetSurfaceMinEdgeLength(); }},
      {"GetSurfaceMinSize", [](const Core& m) { return m.GetSurfaceMinSize(); }},
      {"GetSurfaceSizeMode", [](const Core& m) { return double(m.GetSurfaceSizeMode()); }},
      {"GetVerbose", [](const Core& m) { return double(m.GetVerbose()); }},
      {"GetVolumeGradation", [](const Core& m) { return m.GetVolumeGradation(); }},
      {"GetVolumeMaxSize", [](const Core& m) { return m.GetVolumeMaxSize(); }},
      {"GetVolumeMinSize", [](const Core& m) { return m.GetVolumeMinSize(); }},
  };
  return rows;
}

// Finds a getter by name so that the case tables can refer to it by text. The comparison goes
// through std::string because comparing two char pointers would compare addresses.
double Getter(const char* name, const Core& mesher) {
  for (const GetterRow& row : GetterTable()) {
    if (std::string(row.name) == name) return row.get(mesher);
  }
  // A misspelt name in a case table ends up here. Where the caller collects exception texts, this
  // text differs from the expected one and shows the wrong name.
  throw std::logic_error(std::string("no getter ") + name);
}

// Clears the override variables before each test. With verbosity or the new wrap enforced from
// outside, the matching setters would be ignored and their rows would fail.
class MesherParamsTest : public ::testing::Test {
 protected:
  void SetUp() override { ClearOverrideEnvironment(); }
};

// ---- the setters against their rules

TEST_F(MesherParamsTest, EverySetterStoresWhatItsRuleAcceptsAndReportsTheRest) {
  for (const SetterRow& row : SetterTable()) {
    SCOPED_TRACE(row.name);
    // A new mesher per row starts with everything unset, which the first loop below depends on.
    Core mesher;
    HostMessages host;
    host.Install(mesher);
    ASSERT_EQ(mesher.Init(), QOR_S_OK);
    // Drops whatever construction and Init have sent, so that later message checks see only what
    // the setters cause.
    host.Clear();

    // Rejected while unset: the parameter stays unset, so its default still applies.
    for (const double value : row.rejected) {
      SCOPED_TRACE("rejected while unset: " + Text(value));
      host.Clear();
      row.set(mesher, value);
      EXPECT_FALSE(row.stored(ParamsOf(mesher)).has_value());
      // Comparing the whole list also proves that exactly one message was sent.
      EXPECT_EQ(host.Descriptions(), std::vector<std::string>{RejectionOf(row)});
    }
    // Runs after the unset round and leaves the last accepted value in the block. The remaining
    // loops use that value as their baseline, so the order of these loops cannot be changed.
    for (const double value : row.accepted) {
      SCOPED_TRACE("accepted: " + Text(value));
      host.Clear();
      row.set(mesher, value);
      ExpectStored(row.stored(ParamsOf(mesher)), ReadBack(row, value));
      EXPECT_TRUE(host.Messages().empty());
    }
    // Rejected once set: the earlier value stays.
    for (const double value : row.rejected) {
      SCOPED_TRACE("rejected once set: " + Text(value));
      host.Clear();
      row.set(mesher, value);
      // For a row accepting 2 and then 0, the block must still hold 0 after 3 and -1 have been
      // refused.
      ExpectStored(row.stored(ParamsOf(mesher)), ReadBack(row, row.accepted.back()));
      const std::vector<HostMessage> messages = host.Messages();
      // Stops the test when the count is wrong, because the lines below index the first message.
      // The remaining rows are then not checked in that run.
      ASSERT_EQ(messages.size(), 1u);
      EXPECT_EQ(messages[0].description, RejectionOf(row));
      EXPECT_EQ(messages[0].code, 1);
      EXPECT_EQ(messages[0].severity, 2);
    }
    // What is not a finite number is refused by every rule and leaves the earlier value.
    if (row.takesDouble && row.kind == Kind::Validated) {
      // Ordered comparisons with NaN are false, so a rule that only asks whether the value lies
      // below its bound would let NaN through. For the rows that accept any finite value, these
      // three are the only refusals checked.
      for (const double value : {kNaN, kInf, -kInf}) {
        SCOPED_TRACE("not finite: " + Text(value));
        host.Clear();
        row.set(mesher, value);
        ExpectStored(row.stored(ParamsOf(mesher)), ReadBack(row, row.accepted.back()));
        const std::vector<HostMessage> messages = host.Messages();
        ASSERT_EQ(messages.size(), 1u);
        EXPECT_EQ(messages[0].description, RejectionOf(row));
      }
    }
  }
}

// Init is left out on purpose: the parameter block exists from construction on, so setters,
// getters and the message callback have to work before it.
TEST_F(MesherParamsTest, BeforeInitARejectionStillReachesTheHost) {
  Core mesher;
  HostMessages host;
  host.Install(mesher);
  mesher.SetHoleSize(-1.0);
  // 3 is the first value after the last enumerator the setter accepts, hence the general message
  // instead of one with a name.
  mesher.SetElementGeneration(static_cast<QORMshKYTElementGeneration>(3));
  mesher.SetVolumeMinSize(0.25);
  // The list holds two messages for three calls, which also shows that the accepted volume size
  // sent nothing.
  EXPECT_EQ(host.Descriptions(), (std::vector<std::string>{Rejection("HoleSize"), Master("internal error")}));
  EXPECT_FALSE(ParamsOf(mesher).holeSize.isSet);
  EXPECT_EQ(mesher.GetVolumeMinSize(), 0.25);
}

TEST_F(MesherParamsTest, IgnoredSettersChangeAndSendNothing) {
  Core mesher;
  HostMessages host;
  host.Install(mesher);
  ASSERT_EQ(mesher.Init(), QOR_S_OK);
  host.Clear();
  // Nothing writes the block, so every byte of it stays as it was.
  const UserParams& params = ParamsOf(mesher);
  // A byte copy covers the set flags as well as the values, including fields that no getter reads.
  // It is compared with the same object later on, so padding bytes do not disturb the result.
  std::vector<unsigned char> before(sizeof(UserParams));
  std::memcpy(before.data(), &params, sizeof(UserParams));
  // Mixes small values with ones like 7 and -1, so that neither storing nor complaining about an
  // odd value goes unnoticed.
  for (const int value : {0, 1, 7, -1}) {
    mesher.SetMemoryTradeoff(static_cast<QORMshKYTMemoryTradeoff>(value));
    mesher.SetReproducibility(static_cast<QORMshKYTReproducibility>(value));
  }
  EXPECT_EQ(std::memcmp(before.data(), &params, sizeof(UserParams)), 0);
  EXPECT_TRUE(host.Messages().empty());
}

TEST_F(MesherParamsTest, EstimatedBoundingBoxAndNumericalResolutionOfTheHelper) {
  Core mesher;
  Core::helper h(mesher);
  // A null pointer on a mesher without a box must leave the box unset, which the exception text
  // below confirms.
  h.SetEstimatedBoundingBox(nullptr);
  EXPECT_EQ(ExceptionText([&] { ParamsOf(mesher).GetEstimatedBoundingBox(); }),
            "KYTKernel-Exception : No default for estimated bounding box");

  double first[6] = {0.0, 1.0, 0.0, 1.0, 0.0, 1.0};
  double second[6] = {-1.0, 4.0, -2.0, 5.0, -3.0, 6.0};
  h.SetEstimatedBoundingBox(first);
  h.SetEstimatedBoundingBox(second);
  // Null after a box was given must not clear it: the read below still finds the second box.
  h.SetEstimatedBoundingBox(nullptr);
  second[0] = 100.0;  // copied, not kept by reference
  EXPECT_EQ(ParamsOf(mesher).GetEstimatedBoundingBox(), (std::array<double, 6>{-1.0, 4.0, -2.0, 5.0, -3.0, 6.0}));

  // 5.0 gives 0.05, a hundredth of the argument. This is compared with a tolerance of a few units
  // in the last place because the factor has no exact binary form, whereas zero has to stay
  // exactly zero.
  EXPECT_DOUBLE_EQ(Core::helper::ComputeNumericalResolution(5.0), 0.05);
  EXPECT_EQ(Core::helper::ComputeNumericalResolution(0.0), 0.0);
}

// ---- what is read with nothing set

TEST_F(MesherParamsTest, UnsetParametersReadTheirDefaultsOrNameThemselves) {
  Core mesher;
  ASSERT_EQ(mesher.Init(), QOR_S_OK);

  // Pairs a getter with the parameter its message names, which is the end of its fallback chain.
  // The surface minimum falls back to the volume minimum, and the chordal error falls back through
  // the surface minimum, so all three name VolumeMinSize.
  const std::vector<std::pair<const char*, const char*>> throwing = {
      {"GetSurfaceMinSize", "VolumeMinSize"}, {"GetSurfaceMaxSize", "VolumeMaxSize"},
      {"GetVolumeMinSize", "VolumeMinSize"},   {"GetVolumeMaxSize", "VolumeMaxSize"},
      {"GetChordalError", "VolumeMinSize"},    {"GetNumericalResolution", "NumericalResolution"},
  };
  for (const auto& [getter, name] : throwing) {
    SCOPED_TRACE(getter);
    EXPECT_EQ(ExceptionText([&] { Getter(getter, mesher); }), std::string("KYTKernel-Exception : No default for ") + name);
  }

  // Surface and volume gradation share 1.05 because an unset surface gradation reads the volume
  // one. A change to the volume default therefore shows up in both entries.
  const std::vector<std::pair<const char*, double>> exported = {
      {"GetElementGeneration", 0},        {"GetGeometricApproximationAngle", 10.0}, {"GetMetric", 0},
      {"GetResilientInsertion", 0},       {"GetSurfaceFrozen", 0},                  {"GetSurfaceGradation", 1.05},
      {"GetSurfaceInsertionEffort", 2},   {"GetSurfaceMaxEdgeLength", 0.0},         {"GetSurfaceMinEdgeLength", 0.0},
      {"GetSurfaceSizeMode", 1},          {"GetVerbose", 1},                        {"GetVolumeGradation", 1.05},
  };
  for (const auto& [getter, expected] : exported) {
    SCOPED_TRACE(getter);
    EXPECT_EQ(Getter(getter, mesher), expected);
  }

  // The rows without an exported getter, through the kernel's readers.
  using Reader = double (*)(const UserParams&);
  // The reader is a plain function pointer, which works because the lambdas in this table capture
  // nothing.
  struct ReaderRow {
    const char* name;
    Reader read;
    double expected;
  };
// Turns the reader's identifier into the row name as well, so the trace cannot drift away from the
// function called. The cast brings flags, enumerators and counts to the type of the expected
// value.
#define KYT_READ(reader, expected) \
  ReaderRow { #reader, [](const UserParams& p) { return static_cast<double>(p.reader()); }, expected }
  const ReaderRow readers[] = {
      KYT_READ(GetDebugDisableSurfaceInsertion, 0),
      KYT_READ(GetDebugDisableIdealization, 0),
      KYT_READ(GetDebugDisableSurfaceOptimization, 0),
      KYT_READ(GetDebugDisableRegular, 0),
      KYT_READ(GetDebugDisableBoundaryLayers, 0),
      KYT_READ(GetDebugDisableOptimization, 0),
      KYT_READ(GetDebugDisableVolume, 0),
      KYT_READ(GetMaxNumberOfProcesses, 1),
      KYT_READ(GetDiscardInputTopology, 0),
      KYT_READ(GetUnconstrainedDelaunay, 0),
      KYT_READ(GetNonOriginalDomainsToKeep, 1),
      KYT_READ(GetElementTarget, 0),
      KYT_READ(GetMetricPropagation, 0),
      KYT_READ(GetComputeComponents, 0),
      KYT_READ(GetEnforceNumericalResolution, 0),
      KYT_READ(GetResilientInsertionNewENR, 0),
      KYT_READ(GetInternalPoints, 1),
      KYT_READ(GetOverconstrainedElement, 0),
      KYT_READ(GetLevel2ArmorAmplificationFactor, 1.0),
      KYT_READ(GetTopologyInternalMissingEntities, 1),
      KYT_READ(GetTopologyNonOrientableFaces, 0),
      KYT_READ(GetTopologyNonManifoldVertexInFace, 1),
      KYT_READ(GetTopologyNonOrientableFanWithoutVertex, 0),
      KYT_READ(GetTopologyClosedEdges, 1),
      KYT_READ(GetSurfaceCornerAngle, 30.0),
      KYT_READ(GetSurfaceRidgeAngle, 30.0),
      KYT_READ(GetSurfaceProximityLayers, 0),
      KYT_READ(GetVolumeMinEdgeLength, 0.0),
      KYT_READ(GetVolumeMaxEdgeLength, 0.0),
      KYT_READ(GetVolumeProximityLayers, 0.0),
      KYT_READ(GetVolumeProximityMaxDistance, 0.0),
      KYT_READ(GetVolumeSizeShock, 0.0),
      KYT_READ(GetExternalGapSize, 0.0),
      KYT_READ(GetInternalGapSize, 0.0),
      KYT_READ(GetHoleSize, 0.0),
      KYT_READ(GetWrapOptimizationEffort, 1.0),
      KYT_READ(GetAvoidExternalSurfaces, 1),
      KYT_READ(GetAvoidExternalSurfacesEffort, 1.0),
      KYT_READ(GetEnforceGapFilling, 1),
      KYT_READ(GetGapHitAngleCos, -0.707),
      KYT_READ(GetLegacySpikes, 0),
      KYT_READ(GetPenetrationDepth, 0.0),
      KYT_READ(GetMinimumPenetrationDepth, 0.0),
      KYT_READ(GetPreserveSurfaceGenus, 0),
      KYT_READ(GetSmoothWrapSurface, 0),
      KYT_READ(GetWrapSmoothSurfaceEffort, 1.0),
      KYT_READ(GetWrapSmoothSurfaceAngle, 45.0),
      KYT_READ(GetVoxelSize, 0.0),
      KYT_READ(GetCostFactorForBoundarySurfaceFace, 0.01),
      KYT_READ(GetNewWrap, 0),
      KYT_READ(GetWrapGuaranteeMaxHoleSizeClosures, 0),
      KYT_READ(GetWrapEnforceCavityExtraction, 1),
      KYT_READ(GetNruExtractCavities, 0),
      KYT_READ(GetNruExtractCavitiesVolumeThreshold, 0.0),
      KYT_READ(GetFilterArtifactsByVolumeRatio, 0),
      KYT_READ(GetIdealizationTolerance, 0.0),
      KYT_READ(GetIdealizationProcessExternalDomain, 1),
      KYT_READ(GetIdealizationRegularizeInternalSurfaces, 1),
      KYT_READ(GetSurfaceOptimizationEffort, 1),
      KYT_READ(GetSurfaceOptimizationSliver, 0.0),
      KYT_READ(GetSurfaceOptimizationFlatAngle, 3.0),
      KYT_READ(GetSurfaceOptimizationDensity, 0),
      KYT_READ(GetCrossSurfaceVolumeOptimization, 0),
      KYT_READ(GetSurfaceOptimizationENR, 0),
      KYT_READ(GetBoundaryLayerImprinting, 0),
      KYT_READ(GetBoundaryLayersUncappedOnWideArea, 0.0),
      KYT_READ(GetUpdateBoundaryLayersSize, 1),
      KYT_READ(GetInternalLevel, 2),
      KYT_READ(GetInternalPointsRemovalEffort, 0),
      KYT_READ(GetOptimizationLevel, 4),
      KYT_READ(GetVolumeOptimizationPreventComplexSmoothing, 0),
  };
#undef KYT_READ
  for (const ReaderRow& row : readers) {
    SCOPED_TRACE(row.name);
    // The comparison is exact, so the table must hold the very constants the kernel uses.
    // GetGapHitAngleCos, for instance, has to give -0.707, and a default computed as the cosine of
    // 135 degrees, about -0.70711, would fail.
    EXPECT_EQ(row.read(ParamsOf(mesher)), row.expected);
  }
}

// ---- rules between rows, through the exported getters

TEST_F(MesherParamsTest, GettersApplyTheirResultRules) {
  // One rule: `setup` brings a fresh mesher into a state, and the named getter must then give
  // `expected`.
  struct Case {
    const char* name;
    std::function<void(Core&)> setup;
    const char* getter;
    double expected;
  };
  // Values no setter stores, written straight into the block, for the "otherwise" rules.
  const auto forced = [](OptionalValue<int> UserParams::*field, int value) {
    // Both arguments are captured by value because the returned lambda runs long after this call
    // has ended. Set writes the field directly, so the check in the exported setter is bypassed.
    return [field, value](Core& m) { (BlockOf(m)->Master().params.*field).Set(value); };
  };
  // The chordal cases trace a chain: a volume minimum of 2.0 alone gives 0.2, a tenth of it. The
  // forced cases show where a getter sends a stored value that is no enumerator: generation 5
  // reads as 1, verbose 7 as 2, metric -4 as 1 and size mode 9 as 1.
  const std::vector<Case> cases = {
      {"surface min from volume", [](Core& m) { m.SetVolumeMinSize(2.0); }, "GetSurfaceMinSize", 2.0},
      {"chordal from volume min", [](Core& m) { m.SetVolumeMinSize(2.0); }, "GetChordalError", 0.2},
      {"chordal from surface min",
       [](Core& m) {
         m.SetVolumeMinSize(2.0);
         // The surface minimum takes precedence over the volume minimum set before it, so the
         // result is a tenth of 1.0 and not of 2.0.
         m.SetSurfaceMinSize(1.0);
       },
       "GetChordalError", 0.1},
      {"chordal set",
       [](Core& m) {
         m.SetVolumeMinSize(2.0);
         m.SetSurfaceMinSize(1.0);
         // 0.05 differs from both derived results, 0.2 and 0.1, so only the explicit value can
         // satisfy this case.
         m.SetChordalError(0.05);
       },
       "GetChordalError", 0.05},
      {"surface max from volume", [](Core& m) { m.SetVolumeMaxSize(8.0); }, "GetSurfaceMaxSize", 8.0},
      {"surface max set",
       [](Core& m) {
         m.SetVolumeMaxSize(8.0);
         // The two sizes differ so that a getter still reading the volume value would return 8.0
         // and fail.
         m.SetSurfaceMaxSize(3.0);
       },
       "GetSurfaceMaxSize", 3.0},
      {"surface gradation from volume", [](Core& m) { m.SetVolumeGradation(1.2); }, "GetSurfaceGradation", 1.2},
      {"surface gradation set",
       [](Core& m) {
         m.SetVolumeGradation(1.2);
         m.SetSurfaceGradation(1.4);
       },
       "GetSurfaceGradation", 1.4},
      {"generation 2", [](Core& m) { m.SetElementGeneration(QORMshKYTElementGenerationCartesian); },
       "GetElementGeneration", 2},
      {"generation 2 then 3",
       [](Core& m) {
         m.SetElementGeneration(QORMshKYTElementGenerationCartesian);
         // The refused 3 must leave the earlier 2 in place, and the getter has to show that too.
         m.SetElementGeneration(static_cast<QORMshKYTElementGeneration>(3));
       },
       "GetElementGeneration", 2},
      {"generation 1", [](Core& m) { m.SetElementGeneration(QORMshKYTElementGenerationOrthogonal); },
       "GetElementGeneration", 1},
      {"generation stored 5", forced(&UserParams::elementGeneration, 5), "GetElementGeneration", 1},
      {"verbose 0", [](Core& m) { m.SetVerbose(QORMshKYTVerboseMinimal); }, "GetVerbose", 0},
      {"verbose 1", [](Core& m) { m.SetVerbose(QORMshKYTVerboseNormal); }, "GetVerbose", 1},
      {"verbose 2", [](Core& m) { m.SetVerbose(QORMshKYTVerboseMaximal); }, "GetVerbose", 2},
      {"verbose stored 7", forced(&UserParams::verbose, 7), "GetVerbose", 2},
      {"metric 1", [](Core& m) { m.SetMetric(QORMshKYTMetricAnisotropic); }, "GetMetric", 1},
      {"metric 0", [](Core& m) { m.SetMetric(QORMshKYTMetricIsotropic); }, "GetMetric", 0},
      {"metric stored -4", forced(&UserParams::metric, -4), "GetMetric", 1},
      {"size mode 0", [](Core& m) { m.SetSurfaceSizeMode(QORMshKYTSurfaceSizeModePhysical); }, "GetSurfaceSizeMode", 0},
      {"size mode 1", [](Core& m) { m.SetSurfaceSizeMode(QORMshKYTSurfaceSizeModeGeometric); }, "GetSurfaceSizeMode",
       1},
      {"size mode stored 9", forced(&UserParams::surfaceSizeMode, 9), "GetSurfaceSizeMode", 1},
      {"insertion effort 0", [](Core& m) { m.SetSurfaceInsertionEffort(QORMshKYTSurfaceInsertionEffort0); },
       "GetSurfaceInsertionEffort", 0},
      {"frozen", [](Core& m) { m.SetSurfaceFrozen(true); }, "GetSurfaceFrozen", 1},
      {"resilient", [](Core& m) { m.SetResilientInsertion(true); }, "GetResilientInsertion", 1},
      {"max edge length", [](Core& m) { m.SetSurfaceMaxEdgeLength(0.75); }, "GetSurfaceMaxEdgeLength", 0.75},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Core mesher;
    ASSERT_EQ(mesher.Init(), QOR_S_OK);
    c.setup(mesher);
    // Allows for rounding, since the derived chordal errors come from a calculation and need not
    // equal the literals 0.2 and 0.1 bit for bit.
    EXPECT_DOUBLE_EQ(Getter(c.getter, mesher), c.expected);
  }
}

// ---- setters the environment enforces, each in a child process

TEST_F(MesherParamsTest, EnforcedSettersOnlyLogThatTheyAreIgnored) {
  // Describes one child run: the environment it starts with, the single step under test and the
  // full text it has to report.
  struct Case {
    const char* name;
    std::vector<EnvChange> env;
    std::function<void(Core&)> call;
    std::string expected;  // the messages of the call, then what the block holds
  };
  // Reads the verbosity through the exported getter but the new wrap flag through the kernel's
  // reader, as the getter table has no entry for it. The text ends without a line break, and the
  // expected strings depend on that.
  const auto report = [](const Core& m) {
    std::ostringstream out;
    out << "verbose " << m.GetVerbose() << " newWrap " << ParamsOf(m).GetNewWrap();
    return out.str();
  };
  // With verbosity forced to normal, the ignored call is reported and the level stays 1. With it
  // forced to minimal, the level stays 0 and no message is expected, so those two cases expect the
  // state line alone.
  const std::vector<Case> cases = {
      {"verbose normal", {{"QORMshKYTCoreForceVerbose", "normal"}}, [](Core& m) { m.SetVerbose(QORMshKYTVerboseMinimal); },
       Master("SetVerbose ignored : verbose is enforced") + "\nverbose 1 newWrap 0"},
      {"verbose minimal", {{"QORMshKYTCoreForceVerbose", "minimal"}},
       [](Core& m) { m.SetVerbose(QORMshKYTVerboseMaximal); }, "verbose 0 newWrap 0"},
      {"verbose minimal, 0", {{"QORMshKYTCoreForceVerbose", "minimal"}},
       [](Core& m) { m.SetVerbose(QORMshKYTVerboseMinimal); }, "verbose 0 newWrap 0"},
      {"new wrap", {{"QORMshKYTCoreNewWrap", ""}}, [](Core& m) { m.SetNewWrap(false); },
       Master("SetNewWrap ignored : newWrap is enforced") + "\nverbose 1 newWrap 1"},
      // Not enforced: both setters store.
      {"nothing forced", {},
       [](Core& m) {
         // The control case: with nothing enforced the same setters must take effect, which rules
         // out a mesher that ignores them regardless of the environment.
         m.SetVerbose(QORMshKYTVerboseMaximal);
         m.SetNewWrap(true);
       },
       "verbose 2 newWrap 1"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A separate process per case keeps the variable out of this one, where it would affect
    // meshers built by later tests. Capturing by reference is fine because the forked child has
    // its own copy of the parent's memory.
    const ChildResult r = RunInChild(c.env, "", [&](std::ostream& out) {
      Core mesher;
      HostMessages host;
      host.Install(mesher);
      // Throws instead of asserting, because a test failure recorded in the child would not reach
      // the parent. The exception comes back as report text with exit code 2.
      if (mesher.Init() != QOR_S_OK) throw std::runtime_error("Init failed");
      // Removes the messages of construction and Init, so the report begins with what the call
      // itself sends.
      host.Clear();
      c.call(mesher);
      for (const std::string& d : host.Descriptions()) out << d << '\n';
      out << report(mesher);
    });
    // Adds the report to the failure output, since it carries the text of any exception that ended
    // the body.
    EXPECT_EQ(r.exitCode, 0) << r.report;
    EXPECT_EQ(r.report, c.expected);
  }
}

// ---- a mesher without helper block

TEST_F(MesherParamsTest, WithoutHelperBlockSettersReturnAndGettersThrow) {
  // The value is no number, so its conversion fails during construction and the mesher is left
  // without a helper block. That needs the environment variable, hence the child process.
  const ChildResult r = RunInChild({{"QORMshKYTCoreForceKernelVersion", "abc"}}, "", [](std::ostream& out) {
    Core mesher;
    Core::helper h(mesher);
    // Calls the setters with good and bad values alike, because the missing block has to be
    // noticed before a value is checked or stored. One mesher is enough here, as nothing can be
    // stored.
    for (const SetterRow& row : SetterTable()) {
      for (const double v : row.accepted) row.set(mesher, v);
      for (const double v : row.rejected) row.set(mesher, v);
    }
    double box[6] = {0, 1, 0, 1, 0, 1};
    h.SetEstimatedBoundingBox(box);
    mesher.SetMemoryTradeoff(QORMshKYTMemoryTradeoff0);
    mesher.SetReproducibility(QORMshKYTReproducibility0);
    // Marks the point where the setters are done. If one of them threw, this line would be missing
    // and the exception text would stand in its place.
    out << "setters returned\n";
    for (const GetterRow& row : GetterTable()) {
      // A getter that returned a value instead of throwing would appear as "no exception" in its
      // line, so the comparison names the getter at fault.
      out << row.name << ": " << ExceptionText([&] { row.get(mesher); }) << '\n';
    }
  });
  EXPECT_EQ(r.exitCode, 0) << r.report;
  // Built from the same table in the same order, so a getter added there is covered without a
  // change here.
  std::string expected = "setters returned\n";
  for (const GetterRow& row : GetterTable()) {
    expected += std::string(row.name) + ": KYTCore-Exception : QORIMshKYTCore is not initialized\n";
  }
  // Comparing the complete text checks the marker line, the exception of each getter and their
  // number in one step.
  EXPECT_EQ(r.report, expected);
  // Only the failed construction speaks; the setters send nothing.
  EXPECT_EQ(r.errorText, "QORIMshKYTCore fatal error : invalid stoi argument\n");
}

}  // namespace
}  // namespace kyt::test
