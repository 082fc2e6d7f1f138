#pragma once
// The option values at the head of the kernel mesh: the public parameters in the form the
// kernel routines read them. The versioned-kernel initialisation fills them once per
// master kernel, each from its parameter or that parameter's default; lengths are in
// kernel units (model length times the first normalisation factor s), volumes times s^3.
// Before that the kernel constructor's defaults hold (zero unless noted). Flags are ints,
// 0 or 1. The pseudo-random state closes the block.
#include <cstdint>

namespace kyt::kernel {

struct KernelOptions {
  // Doubles per vertex metric: 1 isotropic, 6 anisotropic, 0 before initialisation.
  int metricSize;
  // Edge-length bounds in normalised units, each with its square:
  // VolumeMaxEdgeLength, VolumeMinEdgeLength, SurfaceMaxEdgeLength, SurfaceMinEdgeLength.
  double volumeMaxEdgeLength, volumeMaxEdgeLength2;
  double volumeMinEdgeLength, volumeMinEdgeLength2;
  double surfaceMaxEdgeLength, surfaceMaxEdgeLength2;
  double surfaceMinEdgeLength, surfaceMinEdgeLength2;
  // Numerical resolution (scaled) and the flag that selects the checked volume measure.
  double numericalResolution;
  int enforceNumericalResolution;

  // --- general switches
  int discardInputTopology;
  int unconstrainedDelaunay;
  int keepNonOriginalDomains;
  int internalPoints;
  int surfaceFrozen;
  int stateSwitch;                 // 1 from construction; not a public parameter
  int resilientInsertion;          // "ResilientInsertion"
  int resilientInsertionSecond;    // 1 from construction; read with ResilientInsertion
  int metricPropagation;           // 0 in all directions, 1 in direction, 2 toward isotropic
  int overconstrainedElementA;     // OverconstrainedElement 1 or 3
  int overconstrainedElementB;     // OverconstrainedElement 2 or 3
  int elementTarget;               // 0 tetra, 1 hexa
  int elementGeneration;           // 0 regular, 1 orthogonal, 2 cartesian
  int mixedElements;               // boundary layers recorded or generation not regular
  int components;                  // 0 all, 1 outside

  // --- surface optimization
  int surfaceOptimizationEffort;   // 0 light, 1 standard, 2 and 3 maximal
  int surfaceOptimizationDensity;
  double surfaceOptimizationSliver;
  double surfaceOptimizationFlatAngle;
  int crossSurfaceVolumeOptimization;

  // --- wrapping (gap, hole and voxel sizes scaled; depths not)
  int wrapEnforceCavityExtraction;
  int filterArtifactsByVolumeRatio;
  int wrapGuaranteeMaxHoleSizeClosures;
  double externalGapSize;
  double internalGapSize;
  double holeSize;
  double wrapOptimizationEffort;           // 1.0 from construction
  int wrapAvoidExternalSurfaces;           // 1 from construction
  double wrapAvoidExternalSurfacesEffort;  // 1.0 from construction
  int wrapEnforceGapFilling;               // 1 from construction
  double wrapGapHitAngleCos;               // -0.707 from construction
  int wrapLegacySpikes;
  double wrapPenetrationDepth;
  double wrapMinimumPenetrationDepth;
  int wrapPreserveSurfaceGenus;            // 1 from construction; 0 when initialised unset
  int wrapSmoothSurface;
  double wrapSmoothSurfaceEffort;          // 1.0 from construction
  double wrapSmoothSurfaceAngle;           // 45.0 from construction (degrees)
  double wrapVoxelSize;
  double wrapCostFactorForBoundarySurfaceFace;  // 0.01 from construction
  int nruExtractCavities;
  double nruExtractCavitiesVolumeThreshold;     // a volume: times s^3

  // --- idealization
  double idealizationTolerance;
  int idealizationProcessExternalDomain;        // 1 from construction
  int idealizationRegularizeInternalSurfaces;   // 1 from construction

  // --- surface sizes and angles (degrees)
  double surfaceMinSize;
  double surfaceMaxSize;
  double surfaceCornerAngle;
  double surfaceRidgeAngle;
  int surfaceProximityLayers;

  // --- volume sizes
  double volumeMinSize;
  double volumeMaxSize;
  double volumeProximityLayers;      // not scaled
  double volumeProximityMinSize;
  double volumeProximityMaxDistance; // not scaled

  // --- gradations with their natural logarithms, chordal error, approximation angle
  double surfaceGradation, surfaceGradationLog;
  double chordalError;
  double geometricApproximationAngle;
  double volumeGradation, volumeGradationLog;

  // --- boundary layers and volume
  int boundaryLayerImprinting;
  double boundaryLayersUncappedOnWideArea;
  int updateBoundaryLayersSize;
  double volumeSizeShock;
  int surfaceSizeMode;               // 0 physical, 1 geometric
  int surfaceInsertionEffort;
  int internalLevel;                 // 2 when initialised; nothing sets it otherwise
  int metricQuality = 0;            // the metric-quality option: 0, and nothing sets it
  int internalPointsRemovalEffort;
  int optimizationLevel;             // 4 when unset
  int optimizationPreventComplexSmoothing;
  double level2ArmorAmplificationFactor;

  // --- topology checks
  int topologyInternalMissingEntities;
  int topologyNonOrientableFaces;
  int topologyNonManifoldVertexInFace;
  int topologyNonOrientableFanWithoutVertex;
  int topologyClosedEdges;
  int explicitDomainCount;
  int implicitDomainCount;

  // Global size range of the model (kernel units).
  double globalMinSize;
  double globalMaxSize;

  // Kernel pseudo-random state (see the random-number routines).
  std::uint32_t rngState;
};

}  // namespace kyt::kernel
