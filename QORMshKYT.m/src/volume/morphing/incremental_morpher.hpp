#pragma once
// Moves a set of vertices to their targets in equal increments of their straight
// displacements. Within an increment the vertices go one by one through the vertex morph
// routine, the stuck ones again in up to fifteen passes, with growing help: edge splits
// around them and a volume optimisation near them. Codes: 0, -1, -5, or a kernel code
// passed up; a vertex that does not reach its target is reported, not an error.
#include <cstdint>
#include <unordered_set>
#include <vector>

#include "foundation/kernel/kernel_fwd.hpp"

namespace kyt::kernel {
struct IntList;
class LocalRemesher;
}  // namespace kyt::kernel

namespace kyt::volume {

struct VertexMorphContext;

struct IncrementalMorpher {
  explicit IncrementalMorpher(kernel::Kernel& k) : kernel(&k) {}

  kernel::Kernel* kernel;  // not owned
  std::vector<std::uint32_t> vertices;  // filled by the caller
  std::vector<double> starts;           // three per vertex, kernel coordinates
  std::vector<double> targets;          // three per vertex
  std::vector<std::uint32_t> failed;    // vertices that failed in the last increment run
  // Moved first in every pass and sliding on the boundary surface.
  std::unordered_set<std::uint32_t> endVertices;
  double referenceLength = 0.0;  // sets the number of increments
  std::int32_t increments = 0;
  std::vector<std::uint32_t> currentIds;  // per index; 0 once a local operation removed it
  std::vector<double> startCopy;
  // Three per index and increment, every index of increment 0 first.
  std::vector<double> incrementTargets;
  std::uint8_t errorWording = 0;
  std::uint8_t edgeCollapses = 0;
  std::uint8_t autoIncrements = 0;
  std::uint8_t optimizeNearFailed[2] = {0, 0};  // either one switches the help on
  std::uint8_t optimizationApplied = 0;         // output: the help ran
  std::uint8_t lateIterations = 0;
  std::uint8_t markLateIterations = 0;

  int Run();
  int PrepareIncrements(int n);
  int RunIncrement(kernel::LocalRemesher& r, int k);
  int MorphVertexOfIncrement(kernel::LocalRemesher& r, VertexMorphContext& c, int k, int pass, int passLimit,
                             int index, std::uint8_t& failedOut, std::uint8_t& notConverged,
                             kernel::IntList* failedThisPass);
  // The current id, final target, start and end-vertex flag of one index; -1 out of range.
  int GetVertex(int index, std::uint32_t& v, double* finalTarget, double* start, bool& isEnd) const;
  // Splits every non-free edge of v at a third of the way from v.
  int SplitEdgesAroundVertex(kernel::LocalRemesher& r, int v, bool& done);
  // A surface vertex at p = phi a + (1 - phi) b inserted on edge (a, b).
  int SplitEdgeAtPoint(kernel::LocalRemesher& r, int a, int b, const double* p, double phi, int& vertexOut);
  // Prepares the kernel for a surface optimisation near the failed vertices; no pass runs.
  int SurfaceOptimizeNearFailed(const kernel::IntList* failedList, double factor, bool late);
  // One volume optimisation pass over the tetrahedra within factor x referenceLength of
  // the failed vertices.
  int VolumeOptimizeNearFailed(const kernel::IntList* failedList, double factor);
  int CollectTetrasNearFailed(const kernel::IntList* failedList, kernel::IntList* out, double radius);
};

}  // namespace kyt::volume
