#pragma once
// The per-vertex context with which the crack-front step and the morph engine call the
// vertex morph routine and its relaxation operators. The caller fills it; the routine
// changes only `vertex`, `relaxed` and `swapMemory`.
#include <cstdint>
#include <unordered_set>
#include <vector>

#include "foundation/kernel/kernel_fwd.hpp"

namespace kyt::kernel {
struct IntList;
}

namespace kyt::volume {

struct VertexMorphContext {
  explicit VertexMorphContext(kernel::Kernel& k);

  kernel::Kernel* kernel;  // not owned
  std::uint32_t vertex = 0;
  // Vertices moved together with this one; a relaxation that merges the vertex into one of
  // them removes it.
  std::unordered_set<std::uint32_t> protectedVertices;
  double origin[3] = {0.0, 0.0, 0.0};  // where the vertex stood before the whole morph
  double target[3] = {0.0, 0.0, 0.0};  // where it has to go in this call
  double tolerance = 1e-8;             // handed to the local remesher
  double secondTolerance = 1e-6;
  // Largest |n . d| of a boundary triangle (unit normal n) whose plane the move direction d
  // may follow (about cos 70 degrees).
  double tangencyLimit = 0.342;
  std::uint8_t report = 0;          // log the per-vertex report at the end
  std::uint8_t quietReport = 0;     // a non-converged vertex reports one neutral line
  std::uint8_t errorWording = 0;    // reports say ERROR instead of WARNING
  std::uint8_t finalIncrement = 0;  // the call belongs to the last increment
  std::uint8_t firstIncrement = 0;  // the call belongs to the first increment
  std::uint8_t edgeCollapses = 0;   // the relaxation may collapse short and free edges
  std::uint8_t freeEdgeCollapses = 0;
  std::uint8_t slideOnSurface[2] = {0, 0};  // the vertex slides on the boundary; set together
  std::uint8_t relaxed = 0;                 // set when the routine relaxed its criteria
  // After a full move of a sliding vertex, swap the boundary edges around it.
  std::uint8_t surfaceSwapCleanup = 1;
  // The last edges swapped around the vertex, two vertex ids per edge; emptied at the start
  // of every call and after every collapse.
  std::vector<std::uint32_t> swapMemory;

  // MorphMesh::CollectVertexTriangles on the context's kernel.
  int CollectVertexTriangles(int v, kernel::IntList* out) const;
  // MorphMesh::IsInteriorTriangle on the context's kernel.
  bool IsInteriorTriangle(int t) const;
};

}  // namespace kyt::volume
