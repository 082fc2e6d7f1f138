#pragma once
// The public parameter block held at the head of every kernel: the two host callbacks,
// then one optional value per public parameter, in the order of the public parameter
// table. Every parameter starts unset; a setter stores a value and raises its flag, and a
// fork copies the whole block (values, flags and the prefix text) in one assignment.
// Reading an unset parameter that has no default throws KernelException
// "No default for <name>"; the others are read with GetOr and their default.
// The record lives with the kernel that holds it; the public setters that fill it belong
// to the public interface.
#include <array>
#include <cstdint>
#include <string>

#include "foundation/errors/exceptions.hpp"
#include "foundation/kernel/kernel_fwd.hpp"
#include "host/mesh/callbacks.h"

namespace kyt::kernel {

template <class T>
struct OptionalValue {
  T value{};
  bool isSet = false;

  void Set(const T& v) { value = v; isSet = true; }
  void Unset() { value = T{}; isSet = false; }
  const T& Get(const char* name) const {
    if (!isSet) throw KernelException(std::string("No default for ") + name);
    return value;
  }
  T GetOr(const T& fallback) const { return isSet ? value : fallback; }
};

// Verbosity values; unset reads as normal.
inline constexpr int kVerboseMinimal = 0;
inline constexpr int kVerboseNormal = 1;
inline constexpr int kVerboseMaximal = 2;

struct UserParams {
  // --- host callbacks (null in a kernel nobody gave one)
  QORMshMessageCallback messageCallback = nullptr;
  void* messageUserData = nullptr;
  QORMshInterruptCallback interruptCallback = nullptr;
  void* interruptUserData = nullptr;

  // --- debug settings (written by Init only)
  OptionalValue<bool> debug;
  OptionalValue<bool> debugDeep;
  OptionalValue<std::string> debugPrefix;
  // --- step switches: set and true removes the step
  OptionalValue<bool> debugDisableSurfaceInsertion;
  OptionalValue<bool> debugDisableIdealization;
  OptionalValue<bool> debugDisableSurfaceOptimization;
  OptionalValue<bool> debugDisableRegular;
  OptionalValue<bool> debugDisableBoundaryLayers;
  OptionalValue<bool> debugDisableOptimization;
  OptionalValue<bool> debugDisableVolume;
  // x low, x high, y low, y high, z low, z high, as the caller gave them.
  OptionalValue<std::array<double, 6>> estimatedBoundingBox;
  // --- meshing parameters
  OptionalValue<bool> surfaceFrozen;
  OptionalValue<int> maxNumberOfProcesses;      // unsigned, not 0; unset means 1
  OptionalValue<int> numberOfSubdomains;        // stored only
  OptionalValue<bool> discardInputTopology;     // no setter
  OptionalValue<bool> unconstrainedDelaunay;
  OptionalValue<bool> nonOriginalDomainsToKeep;
  OptionalValue<int> version;                   // internal kernel version number
  OptionalValue<int> verbose;                   // 0 minimal, 1 normal, 2 maximal
  OptionalValue<int> metric;                    // 0 isotropic, 1 anisotropic
  OptionalValue<int> elementTarget;
  OptionalValue<int> elementGeneration;
  OptionalValue<int> metricPropagation;
  OptionalValue<int> computeComponents;
  OptionalValue<bool> enforceNumericalResolution;
  OptionalValue<double> numericalResolution;
  OptionalValue<bool> resilientInsertion;
  OptionalValue<bool> resilientInsertionNewENR;
  OptionalValue<bool> internalPoints;
  OptionalValue<int> overconstrainedElement;
  OptionalValue<double> level2ArmorAmplificationFactor;
  OptionalValue<bool> topologyInternalMissingEntities;
  OptionalValue<bool> topologyNonOrientableFaces;
  OptionalValue<bool> topologyNonManifoldVertexInFace;
  OptionalValue<bool> topologyNonOrientableFanWithoutVertex;
  OptionalValue<bool> topologyClosedEdges;
  OptionalValue<int> surfaceSizeMode;
  OptionalValue<int> surfaceInsertionEffort;
  OptionalValue<double> geometricApproximationAngle;
  OptionalValue<double> chordalError;
  OptionalValue<double> surfaceGradation;
  OptionalValue<double> surfaceMinSize;
  OptionalValue<double> surfaceMaxSize;
  OptionalValue<double> surfaceMinEdgeLength;
  OptionalValue<double> surfaceMaxEdgeLength;
  OptionalValue<double> surfaceCornerAngle;
  OptionalValue<double> surfaceRidgeAngle;
  OptionalValue<int> surfaceProximityLayers;
  OptionalValue<double> volumeGradation;
  OptionalValue<double> volumeMinSize;
  OptionalValue<double> volumeMaxSize;
  OptionalValue<double> volumeMinEdgeLength;
  OptionalValue<double> volumeMaxEdgeLength;
  OptionalValue<double> volumeProximityLayers;
  OptionalValue<double> volumeProximityMinSize;
  OptionalValue<double> volumeProximityMaxDistance;
  OptionalValue<double> volumeSizeShock;
  OptionalValue<double> externalGapSize;
  OptionalValue<double> internalGapSize;
  OptionalValue<double> holeSize;
  OptionalValue<double> wrapOptimizationEffort;
  OptionalValue<bool> avoidExternalSurfaces;
  OptionalValue<double> avoidExternalSurfacesEffort;
  OptionalValue<bool> enforceGapFilling;
  OptionalValue<double> gapHitAngleCos;
  OptionalValue<bool> legacySpikes;             // given as a double, stored as value != 0
  OptionalValue<double> penetrationDepth;
  OptionalValue<double> minimumPenetrationDepth;
  OptionalValue<bool> preserveSurfaceGenus;     // given as a double, stored as value != 0
  OptionalValue<bool> smoothWrapSurface;
  OptionalValue<double> wrapSmoothSurfaceEffort;
  OptionalValue<double> wrapSmoothSurfaceAngle;
  OptionalValue<double> voxelSize;
  OptionalValue<double> costFactorForBoundarySurfaceFace;
  OptionalValue<bool> newWrap;
  OptionalValue<bool> wrapGuaranteeMaxHoleSizeClosures;
  OptionalValue<bool> wrapEnforceCavityExtraction;
  OptionalValue<bool> nruExtractCavities;
  OptionalValue<double> nruExtractCavitiesVolumeThreshold;
  OptionalValue<bool> filterArtifactsByVolumeRatio;
  OptionalValue<double> idealizationTolerance;
  OptionalValue<bool> idealizationProcessExternalDomain;
  OptionalValue<bool> idealizationRegularizeInternalSurfaces;
  OptionalValue<int> surfaceOptimizationEffort;
  OptionalValue<double> surfaceOptimizationSliver;
  OptionalValue<double> surfaceOptimizationFlatAngle;
  OptionalValue<bool> surfaceOptimizationDensity;
  OptionalValue<bool> crossSurfaceVolumeOptimization;
  OptionalValue<bool> surfaceOptimizationENR;
  OptionalValue<bool> boundaryLayerImprinting;
  OptionalValue<double> boundaryLayersUncappedOnWideArea;
  OptionalValue<bool> updateBoundaryLayersSize;
  OptionalValue<int> internalLevel;             // no setter; read as 2
  OptionalValue<int> internalPointsRemovalEffort;
  OptionalValue<int> optimizationLevel;
  OptionalValue<bool> volumeOptimizationPreventComplexSmoothing;

  // --- readers of the parameters without a default
  // "debug" true, or else "debug deep".
  bool IsDebug() const { return debug.Get("debug") || debugDeep.Get("debug deep"); }
  bool IsDebugDeep() const { return debugDeep.Get("debug deep"); }
  std::string GetDebugPrefix() const { return debugPrefix.Get("debug prefix"); }
  std::string RequireDebugPrefix() const { return GetDebugPrefix(); }
  int GetVersion() const { return version.Get("version"); }
  // The internal version compared as a signed number.
  bool IsVersionAtLeast(int v) const { return GetVersion() >= v; }
  double GetNumericalResolution() const { return numericalResolution.Get("NumericalResolution"); }
  double GetVolumeMinSize() const { return volumeMinSize.Get("VolumeMinSize"); }
  double GetVolumeMaxSize() const { return volumeMaxSize.Get("VolumeMaxSize"); }
  const std::array<double, 6>& GetEstimatedBoundingBox() const {
    return estimatedBoundingBox.Get("estimated bounding box");
  }
  // --- readers with a fallback on another parameter
  double GetSurfaceMinSize() const { return surfaceMinSize.isSet ? surfaceMinSize.value : GetVolumeMinSize(); }
  double GetSurfaceMaxSize() const { return surfaceMaxSize.isSet ? surfaceMaxSize.value : GetVolumeMaxSize(); }
  double GetChordalError() const { return chordalError.isSet ? chordalError.value : 0.1 * GetSurfaceMinSize(); }
  double GetVolumeGradation() const { return volumeGradation.GetOr(1.05); }
  double GetSurfaceGradation() const { return surfaceGradation.isSet ? surfaceGradation.value : GetVolumeGradation(); }
  double GetVolumeProximityMinSize() const {
    return volumeProximityMinSize.isSet ? volumeProximityMinSize.value : GetVolumeMinSize();
  }
  // The global minimum and maximum size of the model in model units, into result[0] and
  // result[1]: the surface sizes (else the volume sizes), widened by the volume sizes
  // unless `surfaceOnly` (the maximum also when a box constraint exists), then by the
  // minimum and maximum sizes of the surface geometric constraints on edges and faces, then
  // by the size constraints of the shapes (isotropic sizes, or for the anisotropic metric the largest
  // principal length 1/sqrt of each diagonal term). Throws "No default for VolumeMinSize"
  // or "... VolumeMaxSize" when a size it needs is unset.
  static void GetVolumeSizes(const Kernel& k, double* result, bool surfaceOnly);

  // 0 minimal, 1 normal (also when unset), 2 for any other value.
  int GetVerbose() const {
    if (!verbose.isSet) return kVerboseNormal;
    return verbose.value == 0 || verbose.value == 1 ? verbose.value : kVerboseMaximal;
  }

  // --- readers with a default: the value when set, else what every reader takes. An
  // enumerated parameter reads as the stored enumerator.
  bool GetDebugDisableSurfaceInsertion() const { return debugDisableSurfaceInsertion.GetOr(false); }
  bool GetDebugDisableIdealization() const { return debugDisableIdealization.GetOr(false); }
  bool GetDebugDisableSurfaceOptimization() const { return debugDisableSurfaceOptimization.GetOr(false); }
  bool GetDebugDisableRegular() const { return debugDisableRegular.GetOr(false); }
  bool GetDebugDisableBoundaryLayers() const { return debugDisableBoundaryLayers.GetOr(false); }
  bool GetDebugDisableOptimization() const { return debugDisableOptimization.GetOr(false); }
  bool GetDebugDisableVolume() const { return debugDisableVolume.GetOr(false); }
  bool GetSurfaceFrozen() const { return surfaceFrozen.GetOr(false); }
  int GetMaxNumberOfProcesses() const { return maxNumberOfProcesses.GetOr(1); }
  bool GetDiscardInputTopology() const { return discardInputTopology.GetOr(false); }
  bool GetUnconstrainedDelaunay() const { return unconstrainedDelaunay.GetOr(false); }
  bool GetNonOriginalDomainsToKeep() const { return nonOriginalDomainsToKeep.GetOr(true); }
  int GetMetric() const { return metric.GetOr(0); }
  int GetElementTarget() const { return elementTarget.GetOr(0); }
  int GetElementGeneration() const { return elementGeneration.GetOr(0); }
  int GetMetricPropagation() const { return metricPropagation.GetOr(0); }
  int GetComputeComponents() const { return computeComponents.GetOr(0); }
  bool GetEnforceNumericalResolution() const { return enforceNumericalResolution.GetOr(false); }
  bool GetResilientInsertion() const { return resilientInsertion.GetOr(false); }
  bool GetResilientInsertionNewENR() const { return resilientInsertionNewENR.GetOr(false); }
  bool GetInternalPoints() const { return internalPoints.GetOr(true); }
  int GetOverconstrainedElement() const { return overconstrainedElement.GetOr(0); }
  double GetLevel2ArmorAmplificationFactor() const { return level2ArmorAmplificationFactor.GetOr(1.0); }
  bool GetTopologyInternalMissingEntities() const { return topologyInternalMissingEntities.GetOr(true); }
  bool GetTopologyNonOrientableFaces() const { return topologyNonOrientableFaces.GetOr(false); }
  bool GetTopologyNonManifoldVertexInFace() const { return topologyNonManifoldVertexInFace.GetOr(true); }
  bool GetTopologyNonOrientableFanWithoutVertex() const { return topologyNonOrientableFanWithoutVertex.GetOr(false); }
  bool GetTopologyClosedEdges() const { return topologyClosedEdges.GetOr(true); }
  int GetSurfaceSizeMode() const { return surfaceSizeMode.GetOr(1); }  // geometric
  int GetSurfaceInsertionEffort() const { return surfaceInsertionEffort.GetOr(2); }
  double GetGeometricApproximationAngle() const { return geometricApproximationAngle.GetOr(10.0); }
  double GetSurfaceMinEdgeLength() const { return surfaceMinEdgeLength.GetOr(0.0); }
  double GetSurfaceMaxEdgeLength() const { return surfaceMaxEdgeLength.GetOr(0.0); }
  double GetSurfaceCornerAngle() const { return surfaceCornerAngle.GetOr(30.0); }
  double GetSurfaceRidgeAngle() const { return surfaceRidgeAngle.GetOr(30.0); }
  int GetSurfaceProximityLayers() const { return surfaceProximityLayers.GetOr(0); }
  double GetVolumeMinEdgeLength() const { return volumeMinEdgeLength.GetOr(0.0); }
  double GetVolumeMaxEdgeLength() const { return volumeMaxEdgeLength.GetOr(0.0); }
  double GetVolumeProximityLayers() const { return volumeProximityLayers.GetOr(0.0); }
  double GetVolumeProximityMaxDistance() const { return volumeProximityMaxDistance.GetOr(0.0); }
  double GetVolumeSizeShock() const { return volumeSizeShock.GetOr(0.0); }
  double GetExternalGapSize() const { return externalGapSize.GetOr(0.0); }
  double GetInternalGapSize() const { return internalGapSize.GetOr(0.0); }
  double GetHoleSize() const { return holeSize.GetOr(0.0); }
  double GetWrapOptimizationEffort() const { return wrapOptimizationEffort.GetOr(1.0); }
  bool GetAvoidExternalSurfaces() const { return avoidExternalSurfaces.GetOr(true); }
  double GetAvoidExternalSurfacesEffort() const { return avoidExternalSurfacesEffort.GetOr(1.0); }
  bool GetEnforceGapFilling() const { return enforceGapFilling.GetOr(true); }
  double GetGapHitAngleCos() const { return gapHitAngleCos.GetOr(-0.707); }
  bool GetLegacySpikes() const { return legacySpikes.GetOr(false); }
  double GetPenetrationDepth() const { return penetrationDepth.GetOr(0.0); }
  double GetMinimumPenetrationDepth() const { return minimumPenetrationDepth.GetOr(0.0); }
  bool GetPreserveSurfaceGenus() const { return preserveSurfaceGenus.GetOr(false); }
  bool GetSmoothWrapSurface() const { return smoothWrapSurface.GetOr(false); }
  double GetWrapSmoothSurfaceEffort() const { return wrapSmoothSurfaceEffort.GetOr(1.0); }
  double GetWrapSmoothSurfaceAngle() const { return wrapSmoothSurfaceAngle.GetOr(45.0); }
  double GetVoxelSize() const { return voxelSize.GetOr(0.0); }
  double GetCostFactorForBoundarySurfaceFace() const { return costFactorForBoundarySurfaceFace.GetOr(0.01); }
  bool GetNewWrap() const { return newWrap.GetOr(false); }
  bool GetWrapGuaranteeMaxHoleSizeClosures() const { return wrapGuaranteeMaxHoleSizeClosures.GetOr(false); }
  bool GetWrapEnforceCavityExtraction() const { return wrapEnforceCavityExtraction.GetOr(true); }
  bool GetNruExtractCavities() const { return nruExtractCavities.GetOr(false); }
  double GetNruExtractCavitiesVolumeThreshold() const { return nruExtractCavitiesVolumeThreshold.GetOr(0.0); }
  bool GetFilterArtifactsByVolumeRatio() const { return filterArtifactsByVolumeRatio.GetOr(false); }
  // 0.0 when unset: no idealization is planned.
  double GetIdealizationTolerance() const { return idealizationTolerance.GetOr(0.0); }
  bool GetIdealizationProcessExternalDomain() const { return idealizationProcessExternalDomain.GetOr(true); }
  bool GetIdealizationRegularizeInternalSurfaces() const { return idealizationRegularizeInternalSurfaces.GetOr(true); }
  int GetSurfaceOptimizationEffort() const { return surfaceOptimizationEffort.GetOr(1); }
  double GetSurfaceOptimizationSliver() const { return surfaceOptimizationSliver.GetOr(0.0); }
  double GetSurfaceOptimizationFlatAngle() const { return surfaceOptimizationFlatAngle.GetOr(3.0); }
  bool GetSurfaceOptimizationDensity() const { return surfaceOptimizationDensity.GetOr(false); }
  bool GetCrossSurfaceVolumeOptimization() const { return crossSurfaceVolumeOptimization.GetOr(false); }
  bool GetSurfaceOptimizationENR() const { return surfaceOptimizationENR.GetOr(false); }
  bool GetBoundaryLayerImprinting() const { return boundaryLayerImprinting.GetOr(false); }
  double GetBoundaryLayersUncappedOnWideArea() const { return boundaryLayersUncappedOnWideArea.GetOr(0.0); }
  bool GetUpdateBoundaryLayersSize() const { return updateBoundaryLayersSize.GetOr(true); }
  int GetInternalLevel() const { return internalLevel.GetOr(2); }
  int GetInternalPointsRemovalEffort() const { return internalPointsRemovalEffort.GetOr(0); }
  // 4 when unset, a level that the setter does not accept.
  int GetOptimizationLevel() const { return optimizationLevel.GetOr(4); }
  bool GetVolumeOptimizationPreventComplexSmoothing() const {
    return volumeOptimizationPreventComplexSmoothing.GetOr(false);
  }
};

}  // namespace kyt::kernel
