// The exported parameter setters and getters of the mesher. Each setter binds one field of
// the master kernel's parameter block to its setter kind (param_setters.hpp) with the name
// its messages use and its rule; without a helper block a setter does nothing. The getters
// read the same block through its readers and let their exceptions pass.
#include <array>
#include <initializer_list>
#include <type_traits>

#include "api/helper_block.hpp"
#include "api/param_setters.hpp"
#include "foundation/kernel/user_params.hpp"

using Core = QORIMshKYTCore<0>;
using kyt::api::MesherAccess;
using kyt::kernel::OptionalValue;
using kyt::kernel::ParamRule;
using kyt::kernel::UserParams;

namespace {

// A pointer to a member names a field without needing a block, so a setter can pass it along even
// when Block() is null and leave the test to the helpers below.
template <class T>
using Field = OptionalValue<T> UserParams::*;

// The bound itself makes the difference: kPositive asks for more than zero, while kNonNegative
// takes zero as well. Choosing between them decides whether a caller may set a parameter to 0.
constexpr ParamRule kPositive = ParamRule::GreaterThanZero;
constexpr ParamRule kNonNegative = ParamRule::AtLeastZero;
constexpr ParamRule kAboveOne = ParamRule::GreaterThanOne;
// The plain numbers: any finite value.
constexpr ParamRule kFinite = ParamRule::Finite;

// type_identity_t keeps `value` out of the deduction, so T comes from the field alone and the
// argument converts to it. Otherwise an int given for a double field would make the two deductions
// clash. No rule is applied and no name is passed.
template <class T>
void Plain(Core::HelperBlock* block, Field<T> field, std::type_identity_t<T> value) {
  if (block != nullptr) kyt::kernel::SetPlainParam(block->Master().params.*field, value);
}

// For parameters whose exported setter takes a double while the field is a flag. The conversion
// rule lives in SetFlagFromDouble, so both such setters share it.
void FlagFromDouble(Core::HelperBlock* block, Field<bool> field, double value) {
  if (block != nullptr) kyt::kernel::SetFlagFromDouble(block->Master().params.*field, value);
}

// Used when a value can be refused. The master kernel and the name go along so that the message
// can say which parameter was meant, so `name` should match the exported setter.
template <class T>
void Validated(Core::HelperBlock* block, Field<T> field, const char* name, std::type_identity_t<T> value,
               ParamRule rule) {
  if (block == nullptr) return;
  kyt::kernel::Bridge& master = block->Master();
  kyt::kernel::SetValidatedParam(master, master.params.*field, name, value, rule);
}

// Enum is deduced from `value` and the field holds a plain int. A cast can give an enum a value
// that is none of its enumerators, so the accepted list is what limits it. A new enumerator must
// be added to the list of its setter as well.
template <class Enum>
void Enumerated(Core::HelperBlock* block, Field<int> field, Enum value,
                std::initializer_list<std::type_identity_t<Enum>> accepted) {
  if (block == nullptr) return;
  kyt::kernel::Bridge& master = block->Master();
  kyt::kernel::SetEnumeratedParam(master, master.params.*field, value, accepted);
}

}  // namespace

// --- setters, in the order of the parameter block

void Core::SetSurfaceFrozen(bool frozen) { Plain(Block(), &UserParams::surfaceFrozen, frozen); }

void Core::SetMaxNumberOfProcesses(unsigned int processes) {
  HelperBlock* block = Block();
  // Tested here and not left to Validated, because the recorder is reached through the block
  // before Validated runs.
  if (block == nullptr) return;
  // Goes through the recorder under its full name, so the call can be replayed. That name ties the
  // record to the setter: changing it would break the link with existing records.
  kyt::kernel::RunRecordedSetter(block->recorder, "QORIMshKYTCore::SetMaxNumberOfProcesses", processes, [&] {
    // The count is kept in the block's 32-bit integer form.
    Validated(block, &UserParams::maxNumberOfProcesses, "MaxNumberOfProcesses", static_cast<int>(processes),
              ParamRule::NotZero);
  });
}

void Core::SetNumberOfSubdomains(unsigned int subdomains) {
  // The field is an int, hence the cast. No rule applies, so zero goes through here, while
  // SetMaxNumberOfProcesses refuses it.
  Plain(Block(), &UserParams::numberOfSubdomains, static_cast<int>(subdomains));
}

void Core::SetUnconstrainedDelaunay(bool unconstrained) {
  Plain(Block(), &UserParams::unconstrainedDelaunay, unconstrained);
}

void Core::SetNonOriginalDomainsToKeep(bool keep) { Plain(Block(), &UserParams::nonOriginalDomainsToKeep, keep); }

void Core::SetVerbose(QORMshKYTVerbose verbose) {
  HelperBlock* block = Block();
  if (block == nullptr) return;
  kyt::kernel::Bridge& master = block->Master();
  // Recording is the outer wrapper and the override test the inner one, so the test is made again,
  // against the overrides of that mesher, when the call is replayed.
  kyt::kernel::RunRecordedSetter(block->recorder, "QORIMshKYTCore::SetVerbose", verbose, [&] {
    // The flag says that the environment forced a level, which Init has already stored in this
    // same field; an ordinary store here would replace it.
    kyt::kernel::SetEnforcedParam(master, block->overrides.verbose.has_value(), "SetVerbose", "verbose", [&] {
      Enumerated(block, &UserParams::verbose, verbose,
                 {QORMshKYTVerboseMinimal, QORMshKYTVerboseNormal, QORMshKYTVerboseMaximal});
    });
  });
}

void Core::SetMetric(QORMshKYTMetric metric) {
  // Kept as an int. GetMetric reads it back as a choice of two, with any nonzero value meaning
  // anisotropic.
  Enumerated(Block(), &UserParams::metric, metric, {QORMshKYTMetricIsotropic, QORMshKYTMetricAnisotropic});
}

void Core::SetElementTarget(QORMshKYTElementTarget target) {
  Enumerated(Block(), &UserParams::elementTarget, target, {QORMshKYTElementTargetTetra, QORMshKYTElementTargetHexa});
}

void Core::SetElementGeneration(QORMshKYTElementGeneration generation) {
  // GetElementGeneration turns the stored number back into one of these three, so a fourth kind
  // would need a case there too.
  Enumerated(Block(), &UserParams::elementGeneration, generation,
             {QORMshKYTElementGenerationRegular, QORMshKYTElementGenerationOrthogonal,
              QORMshKYTElementGenerationCartesian});
}

void Core::SetMetricPropagation(QORMshKYTMetricPropagation propagation) {
  Enumerated(Block(), &UserParams::metricPropagation, propagation,
             {QORMshKYTMetricPropagationInAllDirections, QORMshKYTMetricPropagationInDirection,
              QORMshKYTMetricPropagationTowardIsotropic});
}

void Core::SetComputeComponents(QORMshKYTComponents components) {
  // Only these two choices are in the list; any other value of the type is treated as not
  // accepted.
  Enumerated(Block(), &UserParams::computeComponents, components,
             {QORMshKYTComponentsAll, QORMshKYTComponentsOutside});
}

void Core::SetEnforceNumericalResolution(bool enforce) {
  // Sets the flag only. The resolution itself is a separate field, so a caller who wants both
  // makes two calls.
  Plain(Block(), &UserParams::enforceNumericalResolution, enforce);
}

void Core::SetNumericalResolution(double resolution) {
  // Zero is refused, as the rule asks for a value above it. helper::ComputeNumericalResolution can
  // supply a value from a length.
  Validated(Block(), &UserParams::numericalResolution, "NumericalResolution", resolution, kPositive);
}

void Core::SetResilientInsertion(bool resilient) { Plain(Block(), &UserParams::resilientInsertion, resilient); }

void Core::SetResilientInsertionNewENR(bool resilient) {
  // A field of its own: it does not change resilientInsertion, and GetResilientInsertion does not
  // report it.
  Plain(Block(), &UserParams::resilientInsertionNewENR, resilient);
}

void Core::SetInternalPoints(bool internalPoints) { Plain(Block(), &UserParams::internalPoints, internalPoints); }

void Core::SetOverconstrainedElement(QORMshKYTOverConstrainedElement treatment) {
  // Stored as given; the versioned kernel initialisation turns it into the kernel's switches.
  Enumerated(Block(), &UserParams::overconstrainedElement, treatment,
             {QORMshKYTOverConstrainedElementNone, QORMshKYTOverConstrainedElement1,
              QORMshKYTOverConstrainedElement2});
}

void Core::SetLevel2ArmorAmplificationFactor(double factor) {
  // Zero and negative factors pass; only infinities and NaN are outside the rule.
  Validated(Block(), &UserParams::level2ArmorAmplificationFactor, "Level2ArmorAmplificationFactor", factor, kFinite);
}

void Core::SetTopologyInternalMissingEntities(bool allow) {
  Plain(Block(), &UserParams::topologyInternalMissingEntities, allow);
}

void Core::SetTopologyNonOrientableFaces(bool allow) { Plain(Block(), &UserParams::topologyNonOrientableFaces, allow); }

void Core::SetTopologyNonManifoldVertexInFace(bool allow) {
  Plain(Block(), &UserParams::topologyNonManifoldVertexInFace, allow);
}

void Core::SetTopologyNonOrientableFanWithoutVertex(bool allow) {
  Plain(Block(), &UserParams::topologyNonOrientableFanWithoutVertex, allow);
}

void Core::SetTopologyClosedEdges(bool allow) { Plain(Block(), &UserParams::topologyClosedEdges, allow); }

void Core::SetSurfaceSizeMode(QORMshKYTSurfaceSizeMode mode) {
  Enumerated(Block(), &UserParams::surfaceSizeMode, mode,
             {QORMshKYTSurfaceSizeModePhysical, QORMshKYTSurfaceSizeModeGeometric});
}

void Core::SetSurfaceInsertionEffort(QORMshKYTSurfaceInsertionEffort effort) {
  // GetSurfaceInsertionEffort casts the stored int straight back to the enum, so this list is what
  // keeps that cast meaningful.
  Enumerated(Block(), &UserParams::surfaceInsertionEffort, effort,
             {QORMshKYTSurfaceInsertionEffort0, QORMshKYTSurfaceInsertionEffort1, QORMshKYTSurfaceInsertionEffort2});
}

void Core::SetGeometricApproximationAngle(double degrees) {
  // The value is in degrees and is stored as given, with no conversion to radians here.
  Validated(Block(), &UserParams::geometricApproximationAngle, "GeometricApproximationAngle", degrees, kPositive);
}

void Core::SetChordalError(double error) {
  Validated(Block(), &UserParams::chordalError, "ChordalError", error, kPositive);
}

void Core::SetSurfaceGradation(double gradation) {
  HelperBlock* block = Block();
  if (block == nullptr) return;
  // Recorded for replay, unlike SetVolumeGradation, which follows the same rule without a record.
  kyt::kernel::RunRecordedSetter(block->recorder, "QORIMshKYTCore::SetSurfaceGradation", gradation, [&] {
    // Exactly 1.0 is refused, while 1.2 passes.
    Validated(block, &UserParams::surfaceGradation, "SurfaceGradation", gradation, kAboveOne);
  });
}

void Core::SetSurfaceMinSize(double size) {
  // The rule looks at this value alone and does not compare it with the maximum size, so the two
  // can be set in either order.
  Validated(Block(), &UserParams::surfaceMinSize, "SurfaceMinSize", size, kPositive);
}

void Core::SetSurfaceMaxSize(double size) {
  Validated(Block(), &UserParams::surfaceMaxSize, "SurfaceMaxSize", size, kPositive);
}

void Core::SetSurfaceMinEdgeLength(double length) {
  // Zero is accepted here, whereas the minimum and maximum sizes above must be greater than zero.
  Validated(Block(), &UserParams::surfaceMinEdgeLength, "SurfaceMinEdgeLength", length, kNonNegative);
}

void Core::SetSurfaceMaxEdgeLength(double length) {
  // The name its messages have always carried.
  Validated(Block(), &UserParams::surfaceMaxEdgeLength, "SurfaceMaxEdgeLenth", length, kNonNegative);
}

void Core::SetSurfaceCornerAngle(double degrees) {
  // Corner and ridge angles are separate fields in degrees, and neither setter looks at the other
  // one.
  Validated(Block(), &UserParams::surfaceCornerAngle, "SurfaceCornerAngle", degrees, kPositive);
}

void Core::SetSurfaceRidgeAngle(double degrees) {
  Validated(Block(), &UserParams::surfaceRidgeAngle, "SurfaceRidgeAngle", degrees, kPositive);
}

void Core::SetSurfaceProximityLayers(int layers) {
  // A whole number here; the volume counterpart takes a double.
  Validated(Block(), &UserParams::surfaceProximityLayers, "SurfaceProximityLayers", layers, kNonNegative);
}

void Core::SetVolumeGradation(double gradation) {
  // Must exceed 1, as for the surface gradation, but the two are stored apart: setting one leaves
  // the other alone.
  Validated(Block(), &UserParams::volumeGradation, "VolumeGradation", gradation, kAboveOne);
}

void Core::SetVolumeMinSize(double size) {
  Validated(Block(), &UserParams::volumeMinSize, "VolumeMinSize", size, kPositive);
}

void Core::SetVolumeMaxSize(double size) {
  Validated(Block(), &UserParams::volumeMaxSize, "VolumeMaxSize", size, kPositive);
}

void Core::SetVolumeMinEdgeLength(double length) {
  Validated(Block(), &UserParams::volumeMinEdgeLength, "VolumeMinEdgeLength", length, kNonNegative);
}

void Core::SetVolumeMaxEdgeLength(double length) {
  Validated(Block(), &UserParams::volumeMaxEdgeLength, "VolumeMaxEdgeLength", length, kNonNegative);
}

void Core::SetVolumeProximityLayers(double layers) {
  // The field is a double, so a count such as 2.5 is kept as it is and not rounded.
  Validated(Block(), &UserParams::volumeProximityLayers, "VolumeProximityLayers", layers, kNonNegative);
}

void Core::SetVolumeProximityMinSize(double size) {
  // Zero passes here, while SetVolumeMinSize refuses it.
  Validated(Block(), &UserParams::volumeProximityMinSize, "VolumeProximityMinSize", size, kNonNegative);
}

void Core::SetVolumeProximityMaxDistance(double distance) {
  Validated(Block(), &UserParams::volumeProximityMaxDistance, "VolumeProximityMaxDistance", distance, kNonNegative);
}

void Core::SetVolumeSizeShock(double shock) {
  // Any finite number is taken, negative ones included.
  Validated(Block(), &UserParams::volumeSizeShock, "VolumeSizeShock", shock, kFinite);
}

void Core::SetExternalGapSize(double size) {
  // External and internal gap sizes are independent fields; each accepts zero.
  Validated(Block(), &UserParams::externalGapSize, "ExternalGapSize", size, kNonNegative);
}

void Core::SetInternalGapSize(double size) {
  Validated(Block(), &UserParams::internalGapSize, "InternalGapSize", size, kNonNegative);
}

void Core::SetHoleSize(double size) { Validated(Block(), &UserParams::holeSize, "HoleSize", size, kNonNegative); }

void Core::SetWrapOptimizationEffort(double effort) {
  // A continuous effort, checked only against zero, unlike the surface insertion effort with its
  // fixed steps.
  Validated(Block(), &UserParams::wrapOptimizationEffort, "WrapOptimizationEffort", effort, kNonNegative);
}

void Core::SetAvoidExternalSurfaces(bool avoid) { Plain(Block(), &UserParams::avoidExternalSurfaces, avoid); }

void Core::SetAvoidExternalSurfacesEffort(double effort) {
  // Stores the effort without touching the avoidExternalSurfaces flag, which has its own setter.
  Validated(Block(), &UserParams::avoidExternalSurfacesEffort, "AvoidExternalSurfacesEffort", effort, kNonNegative);
}

void Core::SetEnforceGapFilling(bool enforce) { Plain(Block(), &UserParams::enforceGapFilling, enforce); }

void Core::SetGapHitAngleCos(double cosine) {
  // Expects the cosine, not the angle. For 60 degrees the caller passes 0.5 and for 180 degrees
  // -1; passing 60 itself falls outside the range from -1 to 1.
  Validated(Block(), &UserParams::gapHitAngleCos, "GapHitAngleCos", cosine, ParamRule::MinusOneToOne);
}

// The caller gives a number but the kernel keeps a flag, so the exact number cannot be read back.
void Core::SetLegacySpikes(double legacy) { FlagFromDouble(Block(), &UserParams::legacySpikes, legacy); }

void Core::SetPenetrationDepth(double depth) {
  Validated(Block(), &UserParams::penetrationDepth, "PenetrationDepth", depth, kNonNegative);
}

void Core::SetMinimumPenetrationDepth(double depth) {
  // Checked on its own: nothing here requires it to be below the penetration depth.
  Validated(Block(), &UserParams::minimumPenetrationDepth, "MinimumPenetrationDepth", depth, kNonNegative);
}

void Core::SetPreserveSurfaceGenus(double preserve) {
  FlagFromDouble(Block(), &UserParams::preserveSurfaceGenus, preserve);
}

void Core::SetSmoothWrapSurface(bool smooth) { Plain(Block(), &UserParams::smoothWrapSurface, smooth); }

void Core::SetWrapSmoothSurfaceEffort(double effort) {
  Validated(Block(), &UserParams::wrapSmoothSurfaceEffort, "WrapSmoothSurfaceEffort", effort, kNonNegative);
}

void Core::SetWrapSmoothSurfaceAngle(double degrees) {
  // Zero degrees is allowed, in contrast to the corner and ridge angles.
  Validated(Block(), &UserParams::wrapSmoothSurfaceAngle, "WrapSmoothSurfaceAngle", degrees, kNonNegative);
}

void Core::SetVoxelSize(double size) { Validated(Block(), &UserParams::voxelSize, "VoxelSize", size, kNonNegative); }

void Core::SetCostFactorForBoundarySurfaceFace(double factor) {
  // Zero is refused here, although most of the wrap values nearby accept it.
  Validated(Block(), &UserParams::costFactorForBoundarySurfaceFace, "CostFactorForBoundarySurfaceFace", factor,
            kPositive);
}

void Core::SetNewWrap(bool newWrap) {
  HelperBlock* block = Block();
  if (block == nullptr) return;
  // As with SetVerbose, the flag tells whether the environment already forced this mode and Init
  // stored it. There is no recording around this one, so the call is not entered in the replay
  // record here.
  kyt::kernel::SetEnforcedParam(block->Master(), block->overrides.newWrap.has_value(), "SetNewWrap", "newWrap",
                                [&] { Plain(block, &UserParams::newWrap, newWrap); });
}

void Core::SetWrapGuaranteeMaxHoleSizeClosures(bool guarantee) {
  Plain(Block(), &UserParams::wrapGuaranteeMaxHoleSizeClosures, guarantee);
}

void Core::SetWrapEnforceCavityExtraction(bool enforce) {
  Plain(Block(), &UserParams::wrapEnforceCavityExtraction, enforce);
}

void Core::SetNruExtractCavities(bool extract) { Plain(Block(), &UserParams::nruExtractCavities, extract); }

void Core::SetNruExtractCavitiesVolumeThreshold(double threshold) {
  // The threshold must be above zero. Setting it does not switch the extraction on; that is the
  // separate nruExtractCavities flag.
  Validated(Block(), &UserParams::nruExtractCavitiesVolumeThreshold, "NruExtractCavitiesVolumeThreshold", threshold,
            kPositive);
}

void Core::SetFilterArtifactsByVolumeRatio(bool filter) {
  Plain(Block(), &UserParams::filterArtifactsByVolumeRatio, filter);
}

void Core::SetIdealizationTolerance(double tolerance) {
  // A tolerance of exactly zero is refused.
  Validated(Block(), &UserParams::idealizationTolerance, "IdealizationTolerance", tolerance, kPositive);
}

void Core::SetIdealizationProcessExternalDomain(bool process) {
  Plain(Block(), &UserParams::idealizationProcessExternalDomain, process);
}

void Core::SetIdealizationRegularizeInternalSurfaces(bool regularize) {
  Plain(Block(), &UserParams::idealizationRegularizeInternalSurfaces, regularize);
}

void Core::SetSurfaceOptimizationEffort(QORMshKYTSurfaceOptimizationEffort effort) {
  // Four steps, 0 to 3, where the surface insertion effort has three. The lists differ from one
  // effort to the next, so they cannot be shared.
  Enumerated(Block(), &UserParams::surfaceOptimizationEffort, effort,
             {QORMshKYTSurfaceOptimizationEffort0, QORMshKYTSurfaceOptimizationEffort1,
              QORMshKYTSurfaceOptimizationEffort2, QORMshKYTSurfaceOptimizationEffort3});
}

void Core::SetSurfaceOptimizationSliver(double sliver) {
  Validated(Block(), &UserParams::surfaceOptimizationSliver, "SurfaceOptimizationSliver", sliver, kPositive);
}

void Core::SetSurfaceOptimizationFlatAngle(double degrees) {
  // Takes zero and negative degrees too, unlike the other surface angles, which must be positive.
  Validated(Block(), &UserParams::surfaceOptimizationFlatAngle, "SurfaceOptimizationFlatAngle", degrees, kFinite);
}

void Core::SetSurfaceOptimizationDensity(bool density) {
  Plain(Block(), &UserParams::surfaceOptimizationDensity, density);
}

void Core::SetCrossSurfaceVolumeOptimization(bool cross) {
  Plain(Block(), &UserParams::crossSurfaceVolumeOptimization, cross);
}

void Core::SetSurfaceOptimizationENR(bool enr) { Plain(Block(), &UserParams::surfaceOptimizationENR, enr); }

void Core::SetBoundaryLayerImprinting(bool imprint) { Plain(Block(), &UserParams::boundaryLayerImprinting, imprint); }

void Core::SetBoundaryLayersUncappedOnWideArea(double value) {
  // A number and not a flag, in spite of the setters around it: any finite value is stored as it
  // is.
  Validated(Block(), &UserParams::boundaryLayersUncappedOnWideArea, "BoundaryLayersUncappedOnWideArea", value, kFinite);
}

void Core::SetUpdateBoundaryLayersSize(bool update) { Plain(Block(), &UserParams::updateBoundaryLayersSize, update); }

void Core::SetInternalPointsRemovalEffort(QORMshKYTInternalPointsRemovalEffort effort) {
  // The longest of the effort lists, with steps 0 to 4.
  Enumerated(Block(), &UserParams::internalPointsRemovalEffort, effort,
             {QORMshKYTInternalPointsRemovalEffort0, QORMshKYTInternalPointsRemovalEffort1,
              QORMshKYTInternalPointsRemovalEffort2, QORMshKYTInternalPointsRemovalEffort3,
              QORMshKYTInternalPointsRemovalEffort4});
}

void Core::SetOptimizationLevel(QORMshKYTOptimizationLevel level) {
  Enumerated(Block(), &UserParams::optimizationLevel, level,
             {QORMshKYTOptimizationLevel0, QORMshKYTOptimizationLevel1, QORMshKYTOptimizationLevel2});
}

void Core::SetVolumeOptimizationPreventComplexSmoothing(bool prevent) {
  Plain(Block(), &UserParams::volumeOptimizationPreventComplexSmoothing, prevent);
}

// The argument is unnamed and the body empty: the call changes no setting and sends no message.
// The same holds for SetReproducibility.
void Core::SetMemoryTradeoff(QORMshKYTMemoryTradeoff) {}

void Core::SetReproducibility(QORMshKYTReproducibility) {}

// --- helper setters

void Core::helper::SetEstimatedBoundingBox(double* box) {
  HelperBlock* block = MesherAccess::Block(mesher_);
  // A null box is ignored without a message, and the box set before stays in force.
  if (block == nullptr || box == nullptr) return;
  // Reads six values, so the caller's array must hold at least that many. They are copied in the
  // given order, with no check that a minimum lies below its maximum.
  block->Master().params.estimatedBoundingBox.Set({box[0], box[1], box[2], box[3], box[4], box[5]});
}

// One hundredth of the length: 250 gives 2.5. It neither reads nor stores anything in the mesher,
// so the result takes effect only if the caller passes it to SetNumericalResolution.
double Core::helper::ComputeNumericalResolution(double length) { return 0.01 * length; }

// --- getters

namespace {

// Goes through Require, so a getter throws when there is no block, where the setters quietly do
// nothing. The reference points into the mesher's own block and is valid only as long as that
// block lives.
const UserParams& Params(const Core& mesher) { return MesherAccess::Require(mesher).Master().params; }

}  // namespace

// Reads through the block's reader and not from the field directly, so what happens for a value
// never set is decided there, for this getter and the ones below.
double Core::GetChordalError() const { return Params(*this).GetChordalError(); }

QORMshKYTElementGeneration Core::GetElementGeneration() const {
  // The stored number is mapped case by case: 0 is regular, 2 is Cartesian, and 1 or anything else
  // comes back as orthogonal, so the result is always one of the three enumerators.
  switch (Params(*this).GetElementGeneration()) {
    case 0: return QORMshKYTElementGenerationRegular;
    case 2: return QORMshKYTElementGenerationCartesian;
    default: return QORMshKYTElementGenerationOrthogonal;
  }
}

double Core::GetGeometricApproximationAngle() const { return Params(*this).GetGeometricApproximationAngle(); }

QORMshKYTMetric Core::GetMetric() const {
  // Any nonzero number counts as anisotropic, so the result is always one of the two enumerators.
  return Params(*this).GetMetric() != 0 ? QORMshKYTMetricAnisotropic : QORMshKYTMetricIsotropic;
}

double Core::GetNumericalResolution() const { return Params(*this).GetNumericalResolution(); }

bool Core::GetResilientInsertion() const { return Params(*this).GetResilientInsertion(); }

bool Core::GetSurfaceFrozen() const { return Params(*this).GetSurfaceFrozen(); }

double Core::GetSurfaceGradation() const { return Params(*this).GetSurfaceGradation(); }

QORMshKYTSurfaceInsertionEffort Core::GetSurfaceInsertionEffort() const {
  // A plain cast with no mapping or default case: it depends on the setter having let through only
  // listed values.
  return static_cast<QORMshKYTSurfaceInsertionEffort>(Params(*this).GetSurfaceInsertionEffort());
}

double Core::GetSurfaceMaxEdgeLength() const { return Params(*this).GetSurfaceMaxEdgeLength(); }

double Core::GetSurfaceMaxSize() const { return Params(*this).GetSurfaceMaxSize(); }

double Core::GetSurfaceMinEdgeLength() const { return Params(*this).GetSurfaceMinEdgeLength(); }

double Core::GetSurfaceMinSize() const { return Params(*this).GetSurfaceMinSize(); }

QORMshKYTSurfaceSizeMode Core::GetSurfaceSizeMode() const {
  // Tests for nonzero, as GetMetric does, so only 0 reads as physical.
  return Params(*this).GetSurfaceSizeMode() != 0 ? QORMshKYTSurfaceSizeModeGeometric : QORMshKYTSurfaceSizeModePhysical;
}

// The value may come from SetVerbose or from the environment override that Init stores, so it can
// differ from what the caller last asked for.
QORMshKYTVerbose Core::GetVerbose() const { return static_cast<QORMshKYTVerbose>(Params(*this).GetVerbose()); }

double Core::GetVolumeGradation() const { return Params(*this).GetVolumeGradation(); }

double Core::GetVolumeMaxSize() const { return Params(*this).GetVolumeMaxSize(); }

double Core::GetVolumeMinSize() const { return Params(*this).GetVolumeMinSize(); }
