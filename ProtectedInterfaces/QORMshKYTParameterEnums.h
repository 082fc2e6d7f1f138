#pragma once
// The enumerations that the parameter setters of QORIMshKYTCore<0> take (the kernel
// version has its own header).
//
// Each is unscoped with an int underlying type, so that any int can be passed: a setter
// stores only the values listed here, unchanged, and reports "internal error" for any
// other, leaving the parameter as it was. The words in the comments are those under which
// the kernel logs the values.

// How much the kernel writes to the log: minimal passes only level-0 lines, normal levels
// 0 and 1, maximal every level. Unset reads as normal.
enum QORMshKYTVerbose : int {
  QORMshKYTVerboseMinimal = 0,
  QORMshKYTVerboseNormal = 1,
  QORMshKYTVerboseMaximal = 2,
};

// One size per vertex ("Isotropic") or a six-component metric per vertex ("Anisotropic").
enum QORMshKYTMetric : int {
  QORMshKYTMetricIsotropic = 0,
  QORMshKYTMetricAnisotropic = 1,
};

enum QORMshKYTMetricPropagation : int {
  QORMshKYTMetricPropagationInAllDirections = 0,
  QORMshKYTMetricPropagationInDirection = 1,
  QORMshKYTMetricPropagationTowardIsotropic = 2,
};

// How the volume is filled: frontal-Delaunay tetrahedra, or with an orthogonal or a
// Cartesian hexahedral core.
enum QORMshKYTElementGeneration : int {
  QORMshKYTElementGenerationRegular = 0,
  QORMshKYTElementGenerationOrthogonal = 1,
  QORMshKYTElementGenerationCartesian = 2,
};

enum QORMshKYTElementTarget : int {
  QORMshKYTElementTargetTetra = 0,
  QORMshKYTElementTargetHexa = 1,
};

// Which connected components are meshed: all of them, or the outside ones only.
enum QORMshKYTComponents : int {
  QORMshKYTComponentsAll = 0,
  QORMshKYTComponentsOutside = 1,
};

// Surface sizes given as physical lengths, or derived from the geometry (the default).
enum QORMshKYTSurfaceSizeMode : int {
  QORMshKYTSurfaceSizeModePhysical = 0,
  QORMshKYTSurfaceSizeModeGeometric = 1,
};

// 0 "light", 1 "standard" (the default), 2 and 3 "maximal"; 2 and 3 also let the CAD
// surface mesher remove its bad surface elements.
enum QORMshKYTSurfaceOptimizationEffort : int {
  QORMshKYTSurfaceOptimizationEffort0 = 0,
  QORMshKYTSurfaceOptimizationEffort1 = 1,
  QORMshKYTSurfaceOptimizationEffort2 = 2,
  QORMshKYTSurfaceOptimizationEffort3 = 3,
};

// Three effort levels of the surface vertex insertion; 2 by default.
enum QORMshKYTSurfaceInsertionEffort : int {
  QORMshKYTSurfaceInsertionEffort0 = 0,
  QORMshKYTSurfaceInsertionEffort1 = 1,
  QORMshKYTSurfaceInsertionEffort2 = 2,
};

// Five effort levels of the removal of internal points; 0 by default.
enum QORMshKYTInternalPointsRemovalEffort : int {
  QORMshKYTInternalPointsRemovalEffort0 = 0,
  QORMshKYTInternalPointsRemovalEffort1 = 1,
  QORMshKYTInternalPointsRemovalEffort2 = 2,
  QORMshKYTInternalPointsRemovalEffort3 = 3,
  QORMshKYTInternalPointsRemovalEffort4 = 4,
};

// Three levels of the volume optimization. Unset, the kernel uses a level 4 that cannot be
// set.
enum QORMshKYTOptimizationLevel : int {
  QORMshKYTOptimizationLevel0 = 0,
  QORMshKYTOptimizationLevel1 = 1,
  QORMshKYTOptimizationLevel2 = 2,
};

// 0 leaves over-constrained elements alone; 1 and 2 each switch on one of the kernel's two
// treatments of them.
enum QORMshKYTOverConstrainedElement : int {
  QORMshKYTOverConstrainedElementNone = 0,
  QORMshKYTOverConstrainedElement1 = 1,
  QORMshKYTOverConstrainedElement2 = 2,
};

// Taken by SetMemoryTradeoff, which accepts any value and ignores it.
enum QORMshKYTMemoryTradeoff : int {
  QORMshKYTMemoryTradeoff0 = 0,
  QORMshKYTMemoryTradeoff1 = 1,
};

// Taken by SetReproducibility, which accepts any value and ignores it.
enum QORMshKYTReproducibility : int {
  QORMshKYTReproducibility0 = 0,
  QORMshKYTReproducibility1 = 1,
};

// The most processes a run may be given (SetMaxNumberOfProcesses refuses 0 and any count
// above this one).
inline constexpr unsigned int QORMshKYTMaxNumberOfProcesses = 1024;
