#pragma once
// The step identifiers of the four steps and their plans. A plan reads the master kernel
// as it is at dispatch time (parameters, constraints, imports and the mesh left by
// earlier runs) and hands the identifiers of the algorithms that run, in their order, to
// `run`; nothing runs while it plans. A parameter counts only when it is set: a switch is
// on when set and true, a size is positive when set and above 0.
#include <cstdint>
#include <functional>

namespace kyt::kernel {
class Bridge;
}

namespace kyt::cad {

enum class DispatcherStep : std::int32_t { CreateHPNMesh = 0 };

// "Cad-CreateHPNMesh" once when an exact body was imported, else nothing.
void PlanSteps(const kernel::Bridge& master, const std::function<void(DispatcherStep)>& run);

}  // namespace kyt::cad

namespace kyt::vertex {

enum class DispatcherStep : std::int32_t {
  Scaling = 0,
  InitialMesh = 1,
  InitializeSizes = 2,
  ArmorLvl1 = 3,
  ArmorLvl2 = 4,
  ArmorLvl3 = 5,
  InitializeTopology = 6,
  Insertion = 7,
};

// Scaling until the versioned kernel is initialised; the box mesh, the sizes and the
// armor while the kernel holds no live tetrahedron (the third armor level with a box
// constraint); the topology and the insertion of the vertices when anything was
// imported. Reads no parameter.
void PlanSteps(const kernel::Bridge& master, const std::function<void(DispatcherStep)>& run);

}  // namespace kyt::vertex

namespace kyt::surface {

enum class DispatcherStep : std::int32_t {
  Insertion = 0,
  InsertionENR = 1,
  ComplexPreInsertion = 2,
  BrepConsolidation = 3,
  Wrapping = 4,
  NewWrapping = 5,
  Idealization = 6,
  SurfaceConsolidateSizes = 7,
  Optimization = 8,
};

// Recovery, wrapping, idealization, then (from internal version 6) the size
// consolidation and the optimization when asked for. Throws "No default for version"
// with the version unset, after queueing recovery, wrapping and idealization.
void PlanSteps(const kernel::Bridge& master, const std::function<void(DispatcherStep)>& run);

}  // namespace kyt::surface

namespace kyt::volume {

// 4 and 7 are not used.
enum class DispatcherStep : std::int32_t {
  Import = 0,
  ConsolidateSizes = 1,
  BoxOptimization = 2,
  Proximity = 3,
  BoundaryLayers = 5,
  CartesianCore = 6,
  HexCoreV2 = 8,
  Regular = 9,
  Conformization = 10,
  Cleaning = 11,
  Optimization = 12,
  CrackFrontMorphing = 13,
};

// Import, sizes, box optimization, proximity, morphing, the filling (or the cleaning
// without internal points) and the optimization; "Volume-HexCoreV2" is never planned.
// Throws "No default for version" with the version unset, after queueing import, sizes
// and box optimization.
void PlanSteps(const kernel::Bridge& master, const std::function<void(DispatcherStep)>& run);

}  // namespace kyt::volume
