#pragma once
// The Cartesian hexahedral core: a grid of step VolumeMaxSize laid over the box of the
// surface vertices, its points inserted into the tetrahedral mesh, one hexahedral complex
// per cell whose eight corners entered, the complexes recovered by the complex insertion
// engine, and the outermost layer of them dropped again.
#include <memory>

#include "foundation/kernel/kernel_fwd.hpp"

namespace kyt::kernel {
struct IntList;
struct IndexMap;
}  // namespace kyt::kernel

namespace kyt::volume {

class ComplexInserter;

struct CartesianGrid {
  kernel::Kernel* kernel = nullptr;
  // The tetra byte stamps of MarkInsideTetras: insideStamp (finite domains), middleStamp
  // (the spare) and outsideStamp (infinite domains), in that order.
  int insideMark = 0;
  int outsideMark = 0;
  int middleMark = 0;
  double box[6] = {0, 0, 0, 0, 0, 0};  // x min, x max, y min, y max, z min, z max
  double step = 0.0;                   // VolumeMaxSize in kernel units
  double dx = 0.0, dy = 0.0, dz = 0.0;
  int nX = 0, nY = 0, nZ = 0;
  double ox = 0.0, oy = 0.0, oz = 0.0;
  int startVertexCount = 0;
  int startComplexCount = 0;
  int lastGridVertex = 0;
  int seedTetra = 0;
  int verticesInserted = 0;
  int complexesProposed = 0;
  int complexesCreated = 0;
  kernel::IntList* tetras = nullptr;
  std::unique_ptr<kernel::IndexMap> cavity;

  // The marks, the scaled step and the start counts of k; std::bad_alloc when the list or
  // the cavity record cannot be had. Throws the reader's "No default for VolumeMaxSize"
  // when the step is unset.
  explicit CartesianGrid(kernel::Kernel& k);
  ~CartesianGrid();
  CartesianGrid(const CartesianGrid&) = delete;
  CartesianGrid& operator=(const CartesianGrid&) = delete;

  // The whole run: grid, points, complexes, the engine's passes, the outermost removal
  // (with the debug exports around it).
  void InsertCore();
  // The box of the live surface vertices, the block counts and the centring offsets;
  // false when there is no surface vertex (no grid). Throws VolumeException for a step
  // that is not a positive number or a grid too large to number.
  bool ComputeGrid();
  void InsertGridVertex(double x, double y, double z);
  void CreateHexComplexes();
  void RemoveOutermostComplexes();
  // The passes of strategies 0, 2, 3 + 1 and 2 + 1 over the new complexes.
  void RunPasses(ComplexInserter& inserter);
  // Grid point (i, j, k) as a vertex id.
  int GridVertex(int i, int j, int k) const { return startVertexCount + 1 + (i * (nY + 1) + j) * (nZ + 1) + k; }
};

// The pass schedule of the hexahedral cores, over every complex not yet inserted (label
// 0), each pass after ClearTetraMark with the tetra mark `mark`: strategy 0 once;
// strategy 2 while a pass inserts at least 5 percent of what it attempts (at least
// once); then strategy 3 and 1, and last 2 and 1, each pair while the two together reach
// 5 percent. A loop runs at most 100 rounds, a guard against passes that keep undoing
// each other.
void RunCorePasses(ComplexInserter& inserter, int mark);
// The largest id of a live, inserted complex (0 when none), and the live inserted
// complexes with an id above `last`.
int LastInsertedComplex(const kernel::Kernel& k);
int InsertedComplexesAbove(const kernel::Kernel& k, int last);

namespace CartesianCoreJobs {
// The master kernel's preparation: marks and lists freed, the complex table, the work
// sets and key tables, the inside stamps.
void StartTask(kernel::Kernel& k);
void DoTask(kernel::Kernel& k);
// Forced tetra compression.
void StopTask(kernel::Kernel& k);
}  // namespace CartesianCoreJobs

}  // namespace kyt::volume
