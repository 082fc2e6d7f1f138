/*
 * Turns name and text pairs into typed calls on a mesher. Each table entry is a closure built by
 * one of the setter factories; when called, it parses its text with the matching Parse function
 * and passes the result to one member function of the mesher. Parsing comes first, so text that is
 * refused leaves the mesher as it was and the closure returns false. The closures hold no mesher
 * of their own: the caller looks a name up in ParamSetters() and supplies the mesher with each
 * call, so one table serves any number of them.
 */
#pragma once
// The parameters a job runner can set by name ("--set NAME=VALUE"): every parameter of the
// mesher that has a setter, under the name its setter and its messages give it, with the
// value typed by the parameter's type. Flags take true, false, 1 or 0; enumerations their
// integer values; the kernel version is "version" or "KernelVersion".
#include <cerrno>
#include <cstdlib>
#include <functional>
#include <limits>
#include <map>
#include <string>

#include "QORIMshKYTCore.h"

namespace kyt::tools {

using Core = QORIMshKYTCore<0>;
// Applies a value to a mesher; false when the text is not a value of the parameter's type.
using ParamSetter = std::function<bool(Core& mesher, const std::string& value)>;

// Matches whole strings and case, so "True", "yes" and "01" are refused. On failure value keeps
// what it held before the call.
inline bool ParseFlag(const std::string& text, bool& value) {
  if (text == "true" || text == "1") {
    value = true;
  } else if (text == "false" || text == "0") {
    value = false;
  } else {
    return false;
  }
  return true;
}

inline bool ParseDouble(const std::string& text, double& value) {
  // Without this test empty text would pass as 0: strtod converts nothing and leaves end at the
  // start, which for an empty string is also its end.
  if (text.empty()) return false;
  char* end = nullptr;
  // strtod sets errno on a range error but does not clear it on success, so a value left by an
  // earlier call would make good text fail.
  errno = 0;
  value = std::strtod(text.c_str(), &end);
  // The whole text must be consumed: "1.5mm" stops at the first m and is refused, while "1e-3"
  // passes. "1e999" is consumed in full but sets errno to ERANGE, so it is refused too. value has
  // been written by then even when the result is false, so callers use it only after true.
  return errno == 0 && end == text.c_str() + text.size();
}

// Reads a decimal integer and accepts it only within [low, high], both ends included. As in
// ParseDouble, value may have been overwritten when the result is false.
inline bool ParseLong(const std::string& text, long long low, long long high, long long& value) {
  if (text.empty()) return false;
  char* end = nullptr;
  errno = 0;
  // Base 10 is fixed, so "010" is ten rather than octal eight, and "0x10" stops at the x and is
  // refused by the end test below.
  value = std::strtoll(text.c_str(), &end, 10);
  // The errno test is needed beside the bounds: on overflow strtoll returns the nearest long long
  // limit, which would pass if a caller gave that limit as its bound.
  return errno == 0 && end == text.c_str() + text.size() && value >= low && value <= high;
}

inline bool ParseInt(const std::string& text, int& value) {
  long long v = 0;
  // Parsing in the wider type and checking the int limits first keeps the cast below from changing
  // the value. With a 32-bit int, "2147483648" is refused here instead of turning negative. The
  // caller's int is written only on success.
  if (!ParseLong(text, std::numeric_limits<int>::min(), std::numeric_limits<int>::max(), v)) return false;
  value = static_cast<int>(v);
  return true;
}

inline ParamSetter FlagSetter(void (Core::*set)(bool)) {
  // The member pointer is captured by value, so the closure stays valid after this factory has
  // returned.
  return [set](Core& mesher, const std::string& text) {
    bool v = false;
    if (!ParseFlag(text, v)) return false;
    (mesher.*set)(v);
    // The setter returns void, so true says that the text was parsed and the setter called,
    // nothing more.
    return true;
  };
}

// For the switches that are members of Core::helper rather than of the mesher itself.
inline ParamSetter HelperFlagSetter(void (Core::helper::*set)(bool)) {
  return [set](Core& mesher, const std::string& text) {
    bool v = false;
    if (!ParseFlag(text, v)) return false;
    // The helper is made around the caller's mesher for this one call and destroyed on return, so
    // whatever the setter changes must live outside the helper to last.
    Core::helper h(mesher);
    (h.*set)(v);
    return true;
  };
}

inline ParamSetter DoubleSetter(void (Core::*set)(double)) {
  return [set](Core& mesher, const std::string& text) {
    double v = 0;
    if (!ParseDouble(text, v)) return false;
    (mesher.*set)(v);
    return true;
  };
}

inline ParamSetter IntSetter(void (Core::*set)(int)) {
  return [set](Core& mesher, const std::string& text) {
    int v = 0;
    if (!ParseInt(text, v)) return false;
    (mesher.*set)(v);
    return true;
  };
}

inline ParamSetter UnsignedSetter(void (Core::*set)(unsigned int)) {
  return [set](Core& mesher, const std::string& text) {
    long long v = 0;
    // Going through long long with a lower bound of 0 refuses "-1"; strtoul would accept the minus
    // sign and wrap it to a huge count. With a 32-bit unsigned int the highest accepted text is
    // "4294967295".
    if (!ParseLong(text, 0, std::numeric_limits<unsigned int>::max(), v)) return false;
    (mesher.*set)(static_cast<unsigned int>(v));
    return true;
  };
}

// Enum is deduced from the setter's parameter, so a table entry need not name the enumeration.
template <class Enum>
ParamSetter EnumSetter(void (Core::*set)(Enum)) {
  return [set](Core& mesher, const std::string& text) {
    int v = 0;
    // The text must be an integer; an enumerator's name is refused.
    if (!ParseInt(text, v)) return false;
    (mesher.*set)(static_cast<Enum>(v));
    return true;
  };
}

// Every settable parameter by name (written in the order of the parameter block).
inline const std::map<std::string, ParamSetter>& ParamSetters() {
  // Built on the first call and shared by all later ones. The factory must match the setter's
  // parameter type exactly, since member pointers do not convert between signatures; a wrong
  // pairing does not compile. The factory also decides which text is valid: SurfaceProximityLayers
  // takes an int and refuses "2.5", while VolumeProximityLayers takes a double and accepts it.
  // Keys must be unique, as a map built from a list keeps one entry per key and drops a repeat
  // without notice.
  static const std::map<std::string, ParamSetter> table = {
      {"DebugDisableSurfaceInsertion", HelperFlagSetter(&Core::helper::DebugDisableSurfaceInsertion)},
      {"DebugDisableIdealization", HelperFlagSetter(&Core::helper::DebugDisableIdealization)},
      {"DebugDisableSurfaceOptimization", HelperFlagSetter(&Core::helper::DebugDisableSurfaceOptimization)},
      {"DebugDisableRegular", HelperFlagSetter(&Core::helper::DebugDisableRegular)},
      {"DebugDisableBoundaryLayers", HelperFlagSetter(&Core::helper::DebugDisableBoundaryLayers)},
      {"DebugDisableOptimization", HelperFlagSetter(&Core::helper::DebugDisableOptimization)},
      {"DebugDisableVolume", HelperFlagSetter(&Core::helper::DebugDisableVolume)},
      {"SurfaceFrozen", FlagSetter(&Core::SetSurfaceFrozen)},
      {"MaxNumberOfProcesses", UnsignedSetter(&Core::SetMaxNumberOfProcesses)},
      {"NumberOfSubdomains", UnsignedSetter(&Core::SetNumberOfSubdomains)},
      {"UnconstrainedDelaunay", FlagSetter(&Core::SetUnconstrainedDelaunay)},
      {"NonOriginalDomainsToKeep", FlagSetter(&Core::SetNonOriginalDomainsToKeep)},
      {"version", EnumSetter(&Core::SetKernelVersion)},
      {"KernelVersion", EnumSetter(&Core::SetKernelVersion)},
      {"Verbose", EnumSetter(&Core::SetVerbose)},
      {"Metric", EnumSetter(&Core::SetMetric)},
      {"ElementTarget", EnumSetter(&Core::SetElementTarget)},
      {"ElementGeneration", EnumSetter(&Core::SetElementGeneration)},
      {"MetricPropagation", EnumSetter(&Core::SetMetricPropagation)},
      {"ComputeComponents", EnumSetter(&Core::SetComputeComponents)},
      {"EnforceNumericalResolution", FlagSetter(&Core::SetEnforceNumericalResolution)},
      {"NumericalResolution", DoubleSetter(&Core::SetNumericalResolution)},
      {"ResilientInsertion", FlagSetter(&Core::SetResilientInsertion)},
      {"ResilientInsertionNewENR", FlagSetter(&Core::SetResilientInsertionNewENR)},
      {"InternalPoints", FlagSetter(&Core::SetInternalPoints)},
      {"OverconstrainedElement", EnumSetter(&Core::SetOverconstrainedElement)},
      {"Level2ArmorAmplificationFactor", DoubleSetter(&Core::SetLevel2ArmorAmplificationFactor)},
      {"TopologyInternalMissingEntities", FlagSetter(&Core::SetTopologyInternalMissingEntities)},
      {"TopologyNonOrientableFaces", FlagSetter(&Core::SetTopologyNonOrientableFaces)},
      {"TopologyNonManifoldVertexInFace", FlagSetter(&Core::SetTopologyNonManifoldVertexInFace)},
      {"TopologyNonOrientableFanWithoutVertex", FlagSetter(&Core::SetTopologyNonOrientableFanWithoutVertex)},
      {"TopologyClosedEdges", FlagSetter(&Core::SetTopologyClosedEdges)},
      {"SurfaceSizeMode", EnumSetter(&Core::SetSurfaceSizeMode)},
      {"SurfaceInsertionEffort", EnumSetter(&Core::SetSurfaceInsertionEffort)},
      {"GeometricApproximationAngle", DoubleSetter(&Core::SetGeometricApproximationAngle)},
      {"ChordalError", DoubleSetter(&Core::SetChordalError)},
      {"SurfaceGradation", DoubleSetter(&Core::SetSurfaceGradation)},
      {"SurfaceMinSize", DoubleSetter(&Core::SetSurfaceMinSize)},
      {"SurfaceMaxSize", DoubleSetter(&Core::SetSurfaceMaxSize)},
      {"SurfaceMinEdgeLength", DoubleSetter(&Core::SetSurfaceMinEdgeLength)},
      {"SurfaceMaxEdgeLength", DoubleSetter(&Core::SetSurfaceMaxEdgeLength)},
      {"SurfaceCornerAngle", DoubleSetter(&Core::SetSurfaceCornerAngle)},
      {"SurfaceRidgeAngle", DoubleSetter(&Core::SetSurfaceRidgeAngle)},
      {"SurfaceProximityLayers", IntSetter(&Core::SetSurfaceProximityLayers)},
      {"VolumeGradation", DoubleSetter(&Core::SetVolumeGradation)},
      {"VolumeMinSize", DoubleSetter(&Core::SetVolumeMinSize)},
      {"VolumeMaxSize", DoubleSetter(&Core::SetVolumeMaxSize)},
      {"VolumeMinEdgeLength", DoubleSetter(&Core::SetVolumeMinEdgeLength)},
      {"VolumeMaxEdgeLength", DoubleSetter(&Core::SetVolumeMaxEdgeLength)},
      {"VolumeProximityLayers", DoubleSetter(&Core::SetVolumeProximityLayers)},
      {"VolumeProximityMinSize", DoubleSetter(&Core::SetVolumeProximityMinSize)},
      {"VolumeProximityMaxDistance", DoubleSetter(&Core::SetVolumeProximityMaxDistance)},
      {"VolumeSizeShock", DoubleSetter(&Core::SetVolumeSizeShock)},
      {"ExternalGapSize", DoubleSetter(&Core::SetExternalGapSize)},
      {"InternalGapSize", DoubleSetter(&Core::SetInternalGapSize)},
      {"HoleSize", DoubleSetter(&Core::SetHoleSize)},
      {"WrapOptimizationEffort", DoubleSetter(&Core::SetWrapOptimizationEffort)},
      {"AvoidExternalSurfaces", FlagSetter(&Core::SetAvoidExternalSurfaces)},
      {"AvoidExternalSurfacesEffort", DoubleSetter(&Core::SetAvoidExternalSurfacesEffort)},
      {"EnforceGapFilling", FlagSetter(&Core::SetEnforceGapFilling)},
      {"GapHitAngleCos", DoubleSetter(&Core::SetGapHitAngleCos)},
      {"LegacySpikes", DoubleSetter(&Core::SetLegacySpikes)},
      {"PenetrationDepth", DoubleSetter(&Core::SetPenetrationDepth)},
      {"MinimumPenetrationDepth", DoubleSetter(&Core::SetMinimumPenetrationDepth)},
      {"PreserveSurfaceGenus", DoubleSetter(&Core::SetPreserveSurfaceGenus)},
      {"SmoothWrapSurface", FlagSetter(&Core::SetSmoothWrapSurface)},
      {"WrapSmoothSurfaceEffort", DoubleSetter(&Core::SetWrapSmoothSurfaceEffort)},
      {"WrapSmoothSurfaceAngle", DoubleSetter(&Core::SetWrapSmoothSurfaceAngle)},
      {"VoxelSize", DoubleSetter(&Core::SetVoxelSize)},
      {"CostFactorForBoundarySurfaceFace", DoubleSetter(&Core::SetCostFactorForBoundarySurfaceFace)},
      {"NewWrap", FlagSetter(&Core::SetNewWrap)},
      {"WrapGuaranteeMaxHoleSizeClosures", FlagSetter(&Core::SetWrapGuaranteeMaxHoleSizeClosures)},
      {"WrapEnforceCavityExtraction", FlagSetter(&Core::SetWrapEnforceCavityExtraction)},
      {"NruExtractCavities", FlagSetter(&Core::SetNruExtractCavities)},
      {"NruExtractCavitiesVolumeThreshold", DoubleSetter(&Core::SetNruExtractCavitiesVolumeThreshold)},
      {"FilterArtifactsByVolumeRatio", FlagSetter(&Core::SetFilterArtifactsByVolumeRatio)},
      {"IdealizationTolerance", DoubleSetter(&Core::SetIdealizationTolerance)},
      {"IdealizationProcessExternalDomain", FlagSetter(&Core::SetIdealizationProcessExternalDomain)},
      {"IdealizationRegularizeInternalSurfaces", FlagSetter(&Core::SetIdealizationRegularizeInternalSurfaces)},
      {"SurfaceOptimizationEffort", EnumSetter(&Core::SetSurfaceOptimizationEffort)},
      {"SurfaceOptimizationSliver", DoubleSetter(&Core::SetSurfaceOptimizationSliver)},
      {"SurfaceOptimizationFlatAngle", DoubleSetter(&Core::SetSurfaceOptimizationFlatAngle)},
      {"SurfaceOptimizationDensity", FlagSetter(&Core::SetSurfaceOptimizationDensity)},
      {"CrossSurfaceVolumeOptimization", FlagSetter(&Core::SetCrossSurfaceVolumeOptimization)},
      {"SurfaceOptimizationENR", FlagSetter(&Core::SetSurfaceOptimizationENR)},
      {"BoundaryLayerImprinting", FlagSetter(&Core::SetBoundaryLayerImprinting)},
      {"BoundaryLayersUncappedOnWideArea", DoubleSetter(&Core::SetBoundaryLayersUncappedOnWideArea)},
      {"UpdateBoundaryLayersSize", FlagSetter(&Core::SetUpdateBoundaryLayersSize)},
      {"InternalPointsRemovalEffort", EnumSetter(&Core::SetInternalPointsRemovalEffort)},
      {"OptimizationLevel", EnumSetter(&Core::SetOptimizationLevel)},
      {"VolumeOptimizationPreventComplexSmoothing", FlagSetter(&Core::SetVolumeOptimizationPreventComplexSmoothing)},
  };
  // The table is const, so look names up with find; operator[] would not compile. Names are
  // case-sensitive, and the reference stays valid until static objects are destroyed at exit.
  return table;
}

}  // namespace kyt::tools
