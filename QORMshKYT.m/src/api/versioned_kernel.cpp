// Copy of the public parameters into the option values of the kernel mesh, once per
// master kernel, right after the scaling step has fixed the normalisation factor s.
#include <cmath>

#include "foundation/containers/allocator.hpp"
#include "foundation/diagnostics/log.hpp"
#include "foundation/connectivity/tetra_neighbours.hpp"
#include "foundation/kernel/single_kernel.hpp"
#include "foundation/storage/mesh_storage.hpp"

namespace kyt::kernel {

namespace {

// Unset counts as 1, and every set value other than 0 and 1 reads as Maximal, so 7 is logged like
// 2.
const char* VerboseName(const OptionalValue<int>& v) {
  if (!v.isSet || v.value == 1) return "Normal";
  return v.value == 0 ? "Minimal" : "Maximal";
}

int Flag(bool b) { return b ? 1 : 0; }

}  // namespace

// Reads each parameter through its getter, stores it in mesh.options and logs it. Lengths that are
// multiplied by s are logged as the user gave them, so the log stays in the user's units while the
// options hold normalised ones. Order matters in a few places: the metric width is settled before
// the vertex metric is requested, and the initialised flag is set last.
template <class Traits>
void SingleKernel<Traits>::InitializeVersionedKernel() {
  Kernel& k = *this;
  const UserParams& p = params;
  // An alias of the mesh's own options, so every assignment below takes effect at once, even if a
  // later step throws.
  KernelOptions& o = mesh.options;
  // One factor serves all lengths here. With s = 0.01, a size of 50 is stored as 0.5.
  const double s = mesh.normFactor[0];

  KernelMesh::LogTextInt2(k, 1, "Initializing versionned kernel : ", p.GetVersion());
  const bool debug = p.IsDebug();
  // One " -> name : value" line per value used, in debug mode only.
  auto show = [&](const char* name, const auto& value) {
    // The debug test sits inside the lambda, so the arguments of a show call are evaluated even
    // when nothing is logged.
    if (debug) LogLine(k, 1, " -> ", name, " : ", value);
  };

  // These two flags are stored without a log line.
  o.discardInputTopology = Flag(p.GetDiscardInputTopology());
  o.unconstrainedDelaunay = Flag(p.GetUnconstrainedDelaunay());
  show("Verbose", VerboseName(p.verbose));
  o.keepNonOriginalDomains = Flag(p.GetNonOriginalDomainsToKeep());
  show("NonOriginalDomainsToKeep", o.keepNonOriginalDomains);
  o.internalPoints = Flag(p.GetInternalPoints());
  show("InternalPoints", o.internalPoints);
  o.surfaceFrozen = Flag(p.GetSurfaceFrozen());
  show("SurfaceFrozen", o.surfaceFrozen);
  o.wrapEnforceCavityExtraction = Flag(p.GetWrapEnforceCavityExtraction());
  show("WrapEnforceCavityExtraction", o.wrapEnforceCavityExtraction);
  o.filterArtifactsByVolumeRatio = Flag(p.GetFilterArtifactsByVolumeRatio());
  show("FilterArtifactsByVolumeRatio", o.filterArtifactsByVolumeRatio);
  o.wrapGuaranteeMaxHoleSizeClosures = Flag(p.GetWrapGuaranteeMaxHoleSizeClosures());
  show("WrapGuaranteeMaxHoleSizeClosures", o.wrapGuaranteeMaxHoleSizeClosures);
  o.resilientInsertion = Flag(p.GetResilientInsertion());
  show("ResilientInsertion", o.resilientInsertion);

  const bool anisotropic = p.GetMetric() != 0;
  // A width that was not set yet counts as 1. Going from 0 to isotropic therefore releases
  // nothing, while going from 0 to anisotropic compares 6 with 1 and does release.
  const int oldMetricSize = o.metricSize > 0 ? o.metricSize : 1;
  o.metricSize = anisotropic ? 6 : 1;
  if (o.metricSize != oldMetricSize) {
    // A metric of the other width means nothing now and would be read past its end.
    MeshStore& m = k.mesh;
    // This has to happen before RequestVertexMetric is called further down, so that the request
    // does not meet arrays laid out for the old width.
    Allocator::Release(m.metric);
    Allocator::Release(m.backSizes);
    Allocator::Release(m.sizeRecords);
  }
  show("Metric", anisotropic ? "Anisotropic" : "Isotropic");
  const int propagation = p.GetMetricPropagation();
  // Every value other than 0 and 1 is folded into 2, so the stored option is limited to these
  // three.
  o.metricPropagation = propagation == 0 ? 0 : propagation == 1 ? 1 : 2;
  show("MetricPropagation", o.metricPropagation == 0   ? "InAllDirections"
                            : o.metricPropagation == 1 ? "InDirection"
                                                       : "TowardIsotropic");
  const int overconstrained = p.GetOverconstrainedElement();
  // The one parameter is split into two independent flags: 1 sets A, 2 sets B, 3 sets both, and
  // any other value sets neither.
  o.overconstrainedElementA = Flag(overconstrained == 1 || overconstrained == 3);
  o.overconstrainedElementB = Flag(overconstrained == 2 || overconstrained == 3);
  o.elementTarget = p.GetElementTarget();
  show("ElementTarget", o.elementTarget == 0 ? "Tetra" : "Hexa");
  o.elementGeneration = p.GetElementGeneration();
  // Only the log text folds values here: anything other than 0 and 1 is shown as Cartesian, but
  // the option keeps the number as it was read.
  show("ElementGeneration", o.elementGeneration == 0   ? "Regular"
                            : o.elementGeneration == 1 ? "Orthogonal"
                                                       : "Cartesian");
  // Either cause is enough: boundary layer constraints, or a generation mode other than 0. The
  // test reads o.elementGeneration, so it must stay after that assignment.
  o.mixedElements = Flag(constraints.HasBoundaryLayerConstraints() || o.elementGeneration != 0);
  o.components = p.GetComputeComponents();
  show("Components", o.components == 0 ? "All" : "Outside");
  // Depends on o.metricSize and on the release above, so it cannot move ahead of the metric block.
  CheckLegacyError(k, KernelMesh::RequestVertexMetric(k));

  o.enforceNumericalResolution = Flag(p.GetEnforceNumericalResolution());
  show("EnforceNumericalResolution", o.enforceNumericalResolution);
  o.surfaceOptimizationEffort = p.GetSurfaceOptimizationEffort();
  // As with the element generation, the name is for the log alone; an effort of 3 is stored as 3
  // and shown as maximal.
  show("SurfaceOptimizationEffort", o.surfaceOptimizationEffort == 0   ? "light"
                                    : o.surfaceOptimizationEffort == 1 ? "standard"
                                                                       : "maximal");
  o.surfaceOptimizationDensity = Flag(p.GetSurfaceOptimizationDensity());
  show("SurfaceOptimizationDensity", o.surfaceOptimizationDensity);
  o.surfaceOptimizationSliver = p.GetSurfaceOptimizationSliver();
  show("SurfaceOptimizationSliver", o.surfaceOptimizationSliver);
  o.surfaceOptimizationFlatAngle = p.GetSurfaceOptimizationFlatAngle();
  show("SurfaceOptimizationFlatAngle", o.surfaceOptimizationFlatAngle);
  o.crossSurfaceVolumeOptimization = Flag(p.GetCrossSurfaceVolumeOptimization());
  show("RespectSurfaceOptimizationEnr", Flag(p.GetSurfaceOptimizationENR()));

  const double resolution = p.GetNumericalResolution();
  show("NumericalResolution", resolution);
  // Logged both before and after scaling: a resolution of 0.001 with s = 0.1 appears as 0.001 and
  // then as 0.0001.
  o.numericalResolution = resolution * s;
  show("NumericalResolution(scaled)", o.numericalResolution);
  const double externalGap = p.GetExternalGapSize();
  show("ExternalGapSize", externalGap);
  // The gap and hole sizes are lengths, so they take the factor once. The value logged is the one
  // before scaling.
  o.externalGapSize = externalGap * s;
  const double internalGap = p.GetInternalGapSize();
  show("InternalGapSize", internalGap);
  o.internalGapSize = internalGap * s;
  const double hole = p.GetHoleSize();
  show("HoleSize", hole);
  o.holeSize = hole * s;

  o.wrapOptimizationEffort = p.GetWrapOptimizationEffort();
  show("WrapOptimizationEffort", o.wrapOptimizationEffort);
  o.wrapAvoidExternalSurfaces = Flag(p.GetAvoidExternalSurfaces());
  show("WrapAvoidExternalSurfaces", o.wrapAvoidExternalSurfaces);
  o.wrapAvoidExternalSurfacesEffort = p.GetAvoidExternalSurfacesEffort();
  show("WrapAvoidExternalSurfacesEffort", o.wrapAvoidExternalSurfacesEffort);
  o.wrapEnforceGapFilling = Flag(p.GetEnforceGapFilling());
  show("WrapEnforceGapFilling", o.wrapEnforceGapFilling);
  o.wrapGapHitAngleCos = p.GetGapHitAngleCos();
  show("WrapGapHitAngleCos", o.wrapGapHitAngleCos);
  o.wrapLegacySpikes = Flag(p.GetLegacySpikes());
  show("WrapLegacySpikes", o.wrapLegacySpikes);
  o.wrapPenetrationDepth = p.GetPenetrationDepth();
  show("WrapPenetrationDepth", o.wrapPenetrationDepth);
  o.wrapMinimumPenetrationDepth = p.GetMinimumPenetrationDepth();
  show("WrapMinimumPenetrationDepth", o.wrapMinimumPenetrationDepth);
  o.wrapPreserveSurfaceGenus = Flag(p.GetPreserveSurfaceGenus());
  show("WrapPreserveSurfaceGenus", o.wrapPreserveSurfaceGenus);
  o.wrapSmoothSurface = Flag(p.GetSmoothWrapSurface());
  show("WrapSmoothSurface", o.wrapSmoothSurface);
  o.wrapSmoothSurfaceEffort = p.GetWrapSmoothSurfaceEffort();
  show("WrapSmoothSurfaceEffort", o.wrapSmoothSurfaceEffort);
  o.wrapSmoothSurfaceAngle = p.GetWrapSmoothSurfaceAngle();
  show("WrapSmoothSurfaceAngle", o.wrapSmoothSurfaceAngle);
  const double voxel = p.GetVoxelSize();
  show("WrapVoxelSize", voxel);
  // The voxel size is a length too, unlike the efforts, flags and angle stored just before it,
  // which do not depend on the scale of the mesh.
  o.wrapVoxelSize = voxel * s;
  o.wrapCostFactorForBoundarySurfaceFace = p.GetCostFactorForBoundarySurfaceFace();
  show("WrapCostFactorForBoundarySurfaceFace", o.wrapCostFactorForBoundarySurfaceFace);
  o.nruExtractCavities = Flag(p.GetNruExtractCavities());
  show("NruExtractCavities", o.nruExtractCavities);
  const double cavityThreshold = p.GetNruExtractCavitiesVolumeThreshold();
  show("NruExtractCavitiesVolumeThreshold", cavityThreshold);
  // A volume grows with the cube of the length factor, hence s three times. With s = 0.1, a
  // threshold of 8 becomes 0.008; a single s would leave 0.8, a hundred times too much.
  o.nruExtractCavitiesVolumeThreshold = cavityThreshold * s * s * s;
  const double idealization = p.GetIdealizationTolerance();
  show("IdealizationTolerance", idealization);
  o.idealizationTolerance = idealization * s;
  o.idealizationProcessExternalDomain = Flag(p.GetIdealizationProcessExternalDomain());
  show("IdealizationProcessExternalDomain", o.idealizationProcessExternalDomain);
  o.idealizationRegularizeInternalSurfaces = Flag(p.GetIdealizationRegularizeInternalSurfaces());
  show("IdealizationRegularizeInternalSurfaces", o.idealizationRegularizeInternalSurfaces);

  // Surface sizes: read all, store angles and count, log, then store the scaled values.
  const double surfaceMin = p.GetSurfaceMinSize();
  const double surfaceMax = p.GetSurfaceMaxSize();
  const double surfaceMinEdge = p.GetSurfaceMinEdgeLength();
  const double surfaceMaxEdge = p.GetSurfaceMaxEdgeLength();
  // Angles and the layer count do not change when the mesh is scaled, so they go into the options
  // as read.
  o.surfaceCornerAngle = p.GetSurfaceCornerAngle();
  o.surfaceRidgeAngle = p.GetSurfaceRidgeAngle();
  o.surfaceProximityLayers = p.GetSurfaceProximityLayers();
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
  // The square is taken from the scaled length and so already carries s twice. With s = 0.5, a
  // minimum edge of 6 is stored as 3 and its square as 9. A change to the length must be followed
  // by a new square, or the two disagree.
  o.surfaceMinEdgeLength2 = o.surfaceMinEdgeLength * o.surfaceMinEdgeLength;
  o.surfaceMaxEdgeLength = surfaceMaxEdge * s;
  o.surfaceMaxEdgeLength2 = o.surfaceMaxEdgeLength * o.surfaceMaxEdgeLength;

  // Volume sizes likewise, then the proximity distance.
  const double volumeMin = p.GetVolumeMinSize();
  const double volumeMax = p.GetVolumeMaxSize();
  const double volumeMinEdge = p.GetVolumeMinEdgeLength();
  const double volumeMaxEdge = p.GetVolumeMaxEdgeLength();
  o.volumeProximityLayers = p.GetVolumeProximityLayers();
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
  // Same rule as for the surface edges: the square is derived from the scaled length, so the
  // length has to be assigned first.
  o.volumeMinEdgeLength2 = o.volumeMinEdgeLength * o.volumeMinEdgeLength;
  o.volumeMaxEdgeLength = volumeMaxEdge * s;
  o.volumeMaxEdgeLength2 = o.volumeMaxEdgeLength * o.volumeMaxEdgeLength;
  o.volumeProximityMinSize = proximityMin * s;
  o.volumeProximityMaxDistance = p.GetVolumeProximityMaxDistance();
  show("VolumeProximityMaxDistance", o.volumeProximityMaxDistance);

  o.surfaceGradation = p.GetSurfaceGradation();
  // The logarithm is kept beside the gradation and must be renewed with it. A gradation of 1 gives
  // 0 and 1.5 gives about 0.405; 0 would give minus infinity and a negative value NaN.
  o.surfaceGradationLog = std::log(o.surfaceGradation);
  show("SurfaceGradation", o.surfaceGradation);
  const double chordal = p.GetChordalError();
  show("ChordalError", chordal);
  // The chordal error is a distance and is scaled, whereas the approximation angle below is not.
  o.chordalError = chordal * s;
  o.geometricApproximationAngle = p.GetGeometricApproximationAngle();
  show("GeometricApproximationAngle", o.geometricApproximationAngle);
  o.volumeGradation = p.GetVolumeGradation();
  o.volumeGradationLog = std::log(o.volumeGradation);
  show("VolumeGradation", o.volumeGradation);

  o.boundaryLayerImprinting = Flag(p.GetBoundaryLayerImprinting());
  show("BoundaryLayerImprinting", o.boundaryLayerImprinting);
  o.boundaryLayersUncappedOnWideArea = p.GetBoundaryLayersUncappedOnWideArea();
  // Logged only when it is not 0, so a debug log without this line means the value was 0.
  if (o.boundaryLayersUncappedOnWideArea != 0.0) show("BoundaryLayersUncappedOnWideArea", o.boundaryLayersUncappedOnWideArea);
  o.updateBoundaryLayersSize = Flag(p.GetUpdateBoundaryLayersSize());
  // The reverse case: the line appears only when the update is switched off, and its absence means
  // the flag is 1.
  if (o.updateBoundaryLayersSize == 0) show("UpdateBoundaryLayersSize", o.updateBoundaryLayersSize);
  o.volumeSizeShock = p.GetVolumeSizeShock();
  show("VolumeSizeShock", o.volumeSizeShock);
  o.surfaceSizeMode = p.GetSurfaceSizeMode();
  show("SurfaceSizeMode", o.surfaceSizeMode == 0 ? "Physical" : "Geometric");
  // These three levels are stored without a log line.
  o.surfaceInsertionEffort = p.GetSurfaceInsertionEffort();
  o.internalLevel = p.GetInternalLevel();
  o.internalPointsRemovalEffort = p.GetInternalPointsRemovalEffort();
  // The public levels 0, 1, 2 become the kernel's levels 2, 4, 5; the reader's default
  // for an unset level (4) is already a kernel level.
  const int level = p.GetOptimizationLevel();
  // Values outside 0 to 2 pass through unchanged, so 3 stays 3. The conversion starts from the
  // parameter and not from the stored option, because converting twice would be wrong: public
  // level 0 becomes 2, and a second pass would turn that 2 into 5.
  o.optimizationLevel = level == 0 ? 2 : level == 1 ? 4 : level == 2 ? 5 : level;
  o.optimizationPreventComplexSmoothing = Flag(p.GetVolumeOptimizationPreventComplexSmoothing());
  show("OptimizationPreventComplexSmoothing", o.optimizationPreventComplexSmoothing);
  o.level2ArmorAmplificationFactor = p.GetLevel2ArmorAmplificationFactor();
  show("Level2ArmorAmplificationFactor", o.level2ArmorAmplificationFactor);

  o.topologyInternalMissingEntities = Flag(p.GetTopologyInternalMissingEntities());
  show("TopologyInternalMissingEntities", o.topologyInternalMissingEntities);
  o.topologyNonOrientableFaces = Flag(p.GetTopologyNonOrientableFaces());
  show("TopologyNonOrientableFaces", o.topologyNonOrientableFaces);
  o.topologyNonManifoldVertexInFace = Flag(p.GetTopologyNonManifoldVertexInFace());
  show("TopologyNonManifoldVertexInFace", o.topologyNonManifoldVertexInFace);
  o.topologyNonOrientableFanWithoutVertex = Flag(p.GetTopologyNonOrientableFanWithoutVertex());
  show("TopologyNonOrientableFanWithoutVertex", o.topologyNonOrientableFanWithoutVertex);
  o.topologyClosedEdges = Flag(p.GetTopologyClosedEdges());
  show("TopologyClosedEdges", o.topologyClosedEdges);

  int explicitCount = 0;
  int implicitCount = 0;
  const int domainCount = static_cast<int>(topology.topoDomains.size());
  // Domain numbers start at 1 and the vector at 0, hence the d - 1 for the vector, while
  // IsDomainImplicit is given d itself.
  for (int d = 1; d <= domainCount; ++d) {
    // Domains without a positive original id are counted in neither group, so the two counts can
    // add up to less than domainCount. With original ids 1, 0 and 2, at most two domains are
    // counted.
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
  // Fills sizes with the global minimum and maximum. They are logged as they come and multiplied
  // by s only when stored, like the sizes above.
  UserParams::GetVolumeSizes(k, sizes, false);
  show("globalMinSize", sizes[0]);
  show("globalMaxSize", sizes[1]);
  o.globalMinSize = sizes[0] * s;
  o.globalMaxSize = sizes[1] * s;

  // The result of each request is checked before the next one starts, so an exception from a check
  // stops the remaining requests.
  CheckLegacyError(k, KernelMesh::BuildTetraNeighbours(k));
  CheckLegacyError(k, KernelMesh::RequestVertexHandles(k));
  CheckLegacyError(k, KernelMesh::RequestTetraMarks(k));

  // Set only after every step has succeeded; if one throws, the flag keeps its earlier value
  // although part of the options may already be written.
  versionedKernelInitialized = true;
}

// The member is defined in this source file, so the default traits are instantiated here for other
// callers to link against. Another traits type would need its own line.
template void SingleKernel<DefaultKernelTraits>::InitializeVersionedKernel();

}  // namespace kyt::kernel
