// Copy of the public parameters into the option values of the kernel mesh, once per
// master kernel, right after the scaling step has fixed the normalisation factor s.
#include <cmath>

#include "foundation/containers/allocator.hpp"
#include "foundation/diagnostics/log.hpp"
#include "foundation/kernel/kernel_hooks.hpp"
#include "foundation/kernel/single_kernel.hpp"
#include "foundation/mesh/mesh_storage.hpp"

namespace kyt::kernel {

namespace {

const char* VerboseName(const OptionalValue<int>& v) {
  if (!v.isSet || v.value == 1) return "Normal";
  return v.value == 0 ? "Minimal" : "Maximal";
}

int Flag(bool b) { return b ? 1 : 0; }

}  // namespace

template <class Traits>
void SingleKernel<Traits>::InitializeVersionedKernel() {
  Kernel& k = *this;
  const UserParams& p = params;
  KernelOptions& o = mesh.options;
  const double s = mesh.normFactor[0];

  KernelMesh::LogTextInt2(k, 1, "Initializing versionned kernel : ", p.GetVersion());
  const bool debug = p.IsDebug();
  // One " -> name : value" line per value used, in debug mode only.
  auto show = [&](const char* name, const auto& value) {
    if (debug) LogLine(k, 1, " -> ", name, " : ", value);
  };

  o.discardInputTopology = Flag(p.discardInputTopology.GetOr(false));
  o.unconstrainedDelaunay = Flag(p.unconstrainedDelaunay.GetOr(false));
  show("Verbose", VerboseName(p.verbose));
  o.keepNonOriginalDomains = Flag(p.nonOriginalDomainsToKeep.GetOr(true));
  show("NonOriginalDomainsToKeep", o.keepNonOriginalDomains);
  o.internalPoints = Flag(p.internalPoints.GetOr(true));
  show("InternalPoints", o.internalPoints);
  o.surfaceFrozen = Flag(p.surfaceFrozen.GetOr(false));
  show("SurfaceFrozen", o.surfaceFrozen);
  o.wrapEnforceCavityExtraction = Flag(p.wrapEnforceCavityExtraction.GetOr(true));
  show("WrapEnforceCavityExtraction", o.wrapEnforceCavityExtraction);
  o.filterArtifactsByVolumeRatio = Flag(p.filterArtifactsByVolumeRatio.GetOr(false));
  show("FilterArtifactsByVolumeRatio", o.filterArtifactsByVolumeRatio);
  o.wrapGuaranteeMaxHoleSizeClosures = Flag(p.wrapGuaranteeMaxHoleSizeClosures.GetOr(false));
  show("WrapGuaranteeMaxHoleSizeClosures", o.wrapGuaranteeMaxHoleSizeClosures);
  o.resilientInsertion = Flag(p.resilientInsertion.GetOr(false));
  show("ResilientInsertion", o.resilientInsertion);

  const bool anisotropic = p.metric.isSet && p.metric.value != 0;
  const int oldMetricSize = o.metricSize > 0 ? o.metricSize : 1;
  o.metricSize = anisotropic ? 6 : 1;
  if (o.metricSize != oldMetricSize) {
    // A metric of the other width means nothing now and would be read past its end.
    MeshStore& m = k.mesh;
    Allocator::Release(m.metric);
    Allocator::Release(m.backSizes);
    Allocator::Release(m.sizeRecords);
  }
  show("Metric", anisotropic ? "Anisotropic" : "Isotropic");
  const int propagation = p.metricPropagation.GetOr(0);
  o.metricPropagation = propagation == 0 ? 0 : propagation == 1 ? 1 : 2;
  show("MetricPropagation", o.metricPropagation == 0   ? "InAllDirections"
                            : o.metricPropagation == 1 ? "InDirection"
                                                       : "TowardIsotropic");
  const int overconstrained = p.overconstrainedElement.GetOr(0);
  o.overconstrainedElementA = Flag(overconstrained == 1 || overconstrained == 3);
  o.overconstrainedElementB = Flag(overconstrained == 2 || overconstrained == 3);
  o.elementTarget = p.elementTarget.GetOr(0);
  show("ElementTarget", o.elementTarget == 0 ? "Tetra" : "Hexa");
  o.elementGeneration = p.elementGeneration.GetOr(0);
  show("ElementGeneration", o.elementGeneration == 0   ? "Regular"
                            : o.elementGeneration == 1 ? "Orthogonal"
                                                       : "Cartesian");
  o.mixedElements = Flag(constraints.HasBoundaryLayerConstraints() || o.elementGeneration != 0);
  o.components = p.computeComponents.GetOr(0);
  show("Components", o.components == 0 ? "All" : "Outside");
  CheckLegacyError(k, KernelMesh::RequestVertexMetric(k));

  o.enforceNumericalResolution = Flag(p.enforceNumericalResolution.GetOr(false));
  show("EnforceNumericalResolution", o.enforceNumericalResolution);
  o.surfaceOptimizationEffort = p.surfaceOptimizationEffort.GetOr(1);
  show("SurfaceOptimizationEffort", o.surfaceOptimizationEffort == 0   ? "light"
                                    : o.surfaceOptimizationEffort == 1 ? "standard"
                                                                       : "maximal");
  o.surfaceOptimizationDensity = Flag(p.surfaceOptimizationDensity.GetOr(false));
  show("SurfaceOptimizationDensity", o.surfaceOptimizationDensity);
  o.surfaceOptimizationSliver = p.surfaceOptimizationSliver.GetOr(0.0);
  show("SurfaceOptimizationSliver", o.surfaceOptimizationSliver);
  o.surfaceOptimizationFlatAngle = p.surfaceOptimizationFlatAngle.GetOr(3.0);
  show("SurfaceOptimizationFlatAngle", o.surfaceOptimizationFlatAngle);
  o.crossSurfaceVolumeOptimization = Flag(p.crossSurfaceVolumeOptimization.GetOr(false));
  show("RespectSurfaceOptimizationEnr", Flag(p.surfaceOptimizationENR.GetOr(false)));

  const double resolution = p.GetNumericalResolution();
  show("NumericalResolution", resolution);
  o.numericalResolution = resolution * s;
  show("NumericalResolution(scaled)", o.numericalResolution);
  const double externalGap = p.externalGapSize.GetOr(0.0);
  show("ExternalGapSize", externalGap);
  o.externalGapSize = externalGap * s;
  const double internalGap = p.internalGapSize.GetOr(0.0);
  show("InternalGapSize", internalGap);
  o.internalGapSize = internalGap * s;
  const double hole = p.holeSize.GetOr(0.0);
  show("HoleSize", hole);
  o.holeSize = hole * s;

  o.wrapOptimizationEffort = p.wrapOptimizationEffort.GetOr(1.0);
  show("WrapOptimizationEffort", o.wrapOptimizationEffort);
  o.wrapAvoidExternalSurfaces = Flag(p.avoidExternalSurfaces.GetOr(true));
  show("WrapAvoidExternalSurfaces", o.wrapAvoidExternalSurfaces);
  o.wrapAvoidExternalSurfacesEffort = p.avoidExternalSurfacesEffort.GetOr(1.0);
  show("WrapAvoidExternalSurfacesEffort", o.wrapAvoidExternalSurfacesEffort);
  o.wrapEnforceGapFilling = Flag(p.enforceGapFilling.GetOr(true));
  show("WrapEnforceGapFilling", o.wrapEnforceGapFilling);
  o.wrapGapHitAngleCos = p.gapHitAngleCos.GetOr(-0.707);
  show("WrapGapHitAngleCos", o.wrapGapHitAngleCos);
  o.wrapLegacySpikes = Flag(p.legacySpikes.GetOr(false));
  show("WrapLegacySpikes", o.wrapLegacySpikes);
  o.wrapPenetrationDepth = p.penetrationDepth.GetOr(0.0);
  show("WrapPenetrationDepth", o.wrapPenetrationDepth);
  o.wrapMinimumPenetrationDepth = p.minimumPenetrationDepth.GetOr(0.0);
  show("WrapMinimumPenetrationDepth", o.wrapMinimumPenetrationDepth);
  o.wrapPreserveSurfaceGenus = Flag(p.preserveSurfaceGenus.GetOr(false));
  show("WrapPreserveSurfaceGenus", o.wrapPreserveSurfaceGenus);
  o.wrapSmoothSurface = Flag(p.smoothWrapSurface.GetOr(false));
  show("WrapSmoothSurface", o.wrapSmoothSurface);
  o.wrapSmoothSurfaceEffort = p.wrapSmoothSurfaceEffort.GetOr(1.0);
  show("WrapSmoothSurfaceEffort", o.wrapSmoothSurfaceEffort);
  o.wrapSmoothSurfaceAngle = p.wrapSmoothSurfaceAngle.GetOr(45.0);
  show("WrapSmoothSurfaceAngle", o.wrapSmoothSurfaceAngle);
  const double voxel = p.voxelSize.GetOr(0.0);
  show("WrapVoxelSize", voxel);
  o.wrapVoxelSize = voxel * s;
  o.wrapCostFactorForBoundarySurfaceFace = p.costFactorForBoundarySurfaceFace.GetOr(0.01);
  show("WrapCostFactorForBoundarySurfaceFace", o.wrapCostFactorForBoundarySurfaceFace);
  o.nruExtractCavities = Flag(p.nruExtractCavities.GetOr(false));
  show("NruExtractCavities", o.nruExtractCavities);
  const double cavityThreshold = p.nruExtractCavitiesVolumeThreshold.GetOr(0.0);
  show("NruExtractCavitiesVolumeThreshold", cavityThreshold);
  o.nruExtractCavitiesVolumeThreshold = cavityThreshold * s * s * s;
  const double idealization = p.idealizationTolerance.GetOr(0.0);
  show("IdealizationTolerance", idealization);
  o.idealizationTolerance = idealization * s;
  o.idealizationProcessExternalDomain = Flag(p.idealizationProcessExternalDomain.GetOr(true));
  show("IdealizationProcessExternalDomain", o.idealizationProcessExternalDomain);
  o.idealizationRegularizeInternalSurfaces = Flag(p.idealizationRegularizeInternalSurfaces.GetOr(true));
  show("IdealizationRegularizeInternalSurfaces", o.idealizationRegularizeInternalSurfaces);

  // Surface sizes: read all, store angles and count, log, then store the scaled values.
  const double surfaceMin = p.GetSurfaceMinSize();
  const double surfaceMax = p.GetSurfaceMaxSize();
  const double surfaceMinEdge = p.surfaceMinEdgeLength.GetOr(0.0);
  const double surfaceMaxEdge = p.surfaceMaxEdgeLength.GetOr(0.0);
  o.surfaceCornerAngle = p.surfaceCornerAngle.GetOr(30.0);
  o.surfaceRidgeAngle = p.surfaceRidgeAngle.GetOr(30.0);
  o.surfaceProximityLayers = p.surfaceProximityLayers.GetOr(0);
  show("SurfaceMinSize", surfaceMin);
  show("SurfaceMaxSize", surfaceMax);
  show("SurfaceMinEdgeLength", surfaceMinEdge);
  show("SurfaceMaxEdgeLength", surfaceMaxEdge);
  show("SurfaceCornerAngle", o.surfaceCornerAngle);
  show("SurfaceRidgeAngle", o.surfaceRidgeAngle);
  show("SurfaceProximityLayers", o.surfaceProximityLayers);
  o.surfaceMinSize = surfaceMin * s;
  o.surfaceMaxSize = surfaceMax * s;
  o.surfaceMinEdgeLength = surfaceMinEdge * s;
  o.surfaceMinEdgeLength2 = o.surfaceMinEdgeLength * o.surfaceMinEdgeLength;
  o.surfaceMaxEdgeLength = surfaceMaxEdge * s;
  o.surfaceMaxEdgeLength2 = o.surfaceMaxEdgeLength * o.surfaceMaxEdgeLength;

  // Volume sizes likewise, then the proximity distance.
  const double volumeMin = p.GetVolumeMinSize();
  const double volumeMax = p.GetVolumeMaxSize();
  const double volumeMinEdge = p.volumeMinEdgeLength.GetOr(0.0);
  const double volumeMaxEdge = p.volumeMaxEdgeLength.GetOr(0.0);
  o.volumeProximityLayers = p.volumeProximityLayers.GetOr(0.0);
  const double proximityMin = p.GetVolumeProximityMinSize();
  show("VolumeMinSize", volumeMin);
  show("VolumeMaxSize", volumeMax);
  show("VolumeMinEdgeLength", volumeMinEdge);
  show("VolumeMaxEdgeLength", volumeMaxEdge);
  show("VolumeProximityLayers", o.volumeProximityLayers);
  show("VolumeProximityMinSize", proximityMin);
  o.volumeMinSize = volumeMin * s;
  o.volumeMaxSize = volumeMax * s;
  o.volumeMinEdgeLength = volumeMinEdge * s;
  o.volumeMinEdgeLength2 = o.volumeMinEdgeLength * o.volumeMinEdgeLength;
  o.volumeMaxEdgeLength = volumeMaxEdge * s;
  o.volumeMaxEdgeLength2 = o.volumeMaxEdgeLength * o.volumeMaxEdgeLength;
  o.volumeProximityMinSize = proximityMin * s;
  o.volumeProximityMaxDistance = p.volumeProximityMaxDistance.GetOr(0.0);
  show("VolumeProximityMaxDistance", o.volumeProximityMaxDistance);

  o.surfaceGradation = p.GetSurfaceGradation();
  o.surfaceGradationLog = std::log(o.surfaceGradation);
  show("SurfaceGradation", o.surfaceGradation);
  const double chordal = p.GetChordalError();
  show("ChordalError", chordal);
  o.chordalError = chordal * s;
  o.geometricApproximationAngle = p.geometricApproximationAngle.GetOr(10.0);
  show("GeometricApproximationAngle", o.geometricApproximationAngle);
  o.volumeGradation = p.GetVolumeGradation();
  o.volumeGradationLog = std::log(o.volumeGradation);
  show("VolumeGradation", o.volumeGradation);

  o.boundaryLayerImprinting = Flag(p.boundaryLayerImprinting.GetOr(false));
  show("BoundaryLayerImprinting", o.boundaryLayerImprinting);
  o.boundaryLayersUncappedOnWideArea = p.boundaryLayersUncappedOnWideArea.GetOr(0.0);
  if (o.boundaryLayersUncappedOnWideArea != 0.0) show("BoundaryLayersUncappedOnWideArea", o.boundaryLayersUncappedOnWideArea);
  o.updateBoundaryLayersSize = Flag(p.updateBoundaryLayersSize.GetOr(true));
  if (o.updateBoundaryLayersSize == 0) show("UpdateBoundaryLayersSize", o.updateBoundaryLayersSize);
  o.volumeSizeShock = p.volumeSizeShock.GetOr(0.0);
  show("VolumeSizeShock", o.volumeSizeShock);
  o.surfaceSizeMode = p.surfaceSizeMode.GetOr(1);
  show("SurfaceSizeMode", o.surfaceSizeMode == 0 ? "Physical" : "Geometric");
  o.surfaceInsertionEffort = p.surfaceInsertionEffort.GetOr(2);
  o.internalLevel = p.internalLevel.GetOr(2);
  o.internalPointsRemovalEffort = p.internalPointsRemovalEffort.GetOr(0);
  o.optimizationLevel = p.optimizationLevel.GetOr(4);
  o.optimizationPreventComplexSmoothing = Flag(p.volumeOptimizationPreventComplexSmoothing.GetOr(false));
  show("OptimizationPreventComplexSmoothing", o.optimizationPreventComplexSmoothing);
  o.level2ArmorAmplificationFactor = p.level2ArmorAmplificationFactor.GetOr(1.0);
  show("Level2ArmorAmplificationFactor", o.level2ArmorAmplificationFactor);

  o.topologyInternalMissingEntities = Flag(p.topologyInternalMissingEntities.GetOr(true));
  show("TopologyInternalMissingEntities", o.topologyInternalMissingEntities);
  o.topologyNonOrientableFaces = Flag(p.topologyNonOrientableFaces.GetOr(false));
  show("TopologyNonOrientableFaces", o.topologyNonOrientableFaces);
  o.topologyNonManifoldVertexInFace = Flag(p.topologyNonManifoldVertexInFace.GetOr(true));
  show("TopologyNonManifoldVertexInFace", o.topologyNonManifoldVertexInFace);
  o.topologyNonOrientableFanWithoutVertex = Flag(p.topologyNonOrientableFanWithoutVertex.GetOr(false));
  show("TopologyNonOrientableFanWithoutVertex", o.topologyNonOrientableFanWithoutVertex);
  o.topologyClosedEdges = Flag(p.topologyClosedEdges.GetOr(true));
  show("TopologyClosedEdges", o.topologyClosedEdges);

  int explicitCount = 0;
  int implicitCount = 0;
  const int domainCount = static_cast<int>(topology.topoDomains.size());
  for (int d = 1; d <= domainCount; ++d) {
    if (topology.topoDomains[d - 1].originalId <= 0) continue;
    if (TopoModel::IsDomainImplicit(k, d)) {
      ++implicitCount;
    } else {
      ++explicitCount;
    }
  }
  o.explicitDomainCount = explicitCount;
  o.implicitDomainCount = implicitCount;
  show("nDomainExplicit", explicitCount);
  show("nDomainImplicit", implicitCount);

  double sizes[2];
  UserParams::GetVolumeSizes(k, sizes, false);
  show("globalMinSize", sizes[0]);
  show("globalMaxSize", sizes[1]);
  o.globalMinSize = sizes[0] * s;
  o.globalMaxSize = sizes[1] * s;

  if (KernelHooks::buildTetraNeighbours) CheckLegacyError(k, KernelHooks::buildTetraNeighbours(k));
  CheckLegacyError(k, KernelMesh::RequestVertexHandles(k));
  CheckLegacyError(k, KernelMesh::RequestTetraMarks(k));

  versionedKernelInitialized = true;
}

template void SingleKernel<DefaultKernelTraits>::InitializeVersionedKernel();

}  // namespace kyt::kernel
