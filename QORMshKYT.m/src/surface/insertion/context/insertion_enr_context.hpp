#pragma once
// The work context of one resilient surface recovery run on one kernel, with the run's
// statistics and the driver's strategy state (both zero when the context is built; the
// task sets the iteration cap and the driver the other strategy fields). Built member by
// member in declaration order; a failed allocation throws std::bad_alloc after the
// members already built are destroyed in reverse order.
#include "foundation/containers/work_capacities.hpp"
#include "surface/insertion/context/insertion_context.hpp"

namespace kyt::surface::InsertionENR {

// Deviations of the recovered entities from the input ones. The edge and triangle
// recoveries add to the sums and counts; the driver fills the means and deviations when
// it prints the block to the kernel's log.
struct Statistics {
  explicit Statistics(kernel::Kernel& k) : kernel(k) {}

  int insertedEdges = 0;
  int recoveredEdges = 0;  // fully recovered
  int insertedTriangles = 0;
  int recoveredTriangles = 0;  // fully recovered
  int lostOrientationTriangles = 0;
  int nonManifoldBorderPolygons = 0;
  int nonManifoldEdgePolygons = 0;
  // Each: sum, sum of squares, mean, standard deviation.
  double edgeLengthDiff[4] = {};     // over the inserted edges, relative to the input edges
  double planeDistance[4] = {};      // over the inserted triangles, to the input triangle's plane
  double areaDiff[4] = {};           // over the inserted triangles
  double maxEdgeLengthDiff = 0.0;
  double maxPlaneDistance = 0.0;
  double maxAreaDiff = 0.0;
  int maxEdgeLengthDiffEdge[2] = {};     // vertex ids
  int maxPlaneDistanceTriangle[3] = {};  // vertex ids
  int maxAreaDiffTriangle[3] = {};       // vertex ids
  kernel::Kernel& kernel;  // whose log receives the printed block
};

// The strategy of the resilient driver.
struct StrategyState {
  int mode = 0;          // next pass: 1 edges, 2 triangles, 0 finished
  int lastMode = 0;      // the pass that ran last
  int resilient = 0;     // 1 once the iterations are resilient
  int iterationCap = 0;  // the driver stops when iteration reaches it
  int iteration = 0;     // finished passes
  int backtrack = 0;     // whether the steps may backtrack
  int polylineWrapper = 0;
  int polygonWrapper = 0;
  int debug = 0;  // statistics block and debug lines
};

struct Context {
  explicit Context(kernel::Kernel& k);
  Context(const Context&) = delete;
  Context& operator=(const Context&) = delete;

  kernel::Kernel& kernel;
  Statistics statistics;
  EntitySet missing;
  kernel::ShellSwapper shell1;  // vertex swaps, reports, backtracking, edge and triangle steps
  kernel::ShellSwapper shell2;  // triangle generalised insertion
  kernel::ShellSwapper shell3;  // Steiner vertex removal
  OwnedWorkLists ballLists;     // Steiner and vertex steps, edge recovery
  OwnedWorkLists workLists2;    // edge recovery
  OwnedWorkLists workLists3;    // Steiner vertex removal
  OwnedWorkLists workLists4;    // Steiner vertex removal
  kernel::IndexMap cavityMap1;  // backtracking (its map A), edge recovery
  kernel::IndexMap cavityMap2;  // backtracking (its map B)
  Owned<kernel::IntList> vertexList{kernel::kPassCapacity};  // vertices around missing entities
  Owned<kernel::IntList> edgeWorkLists[3] = {Owned<kernel::IntList>(kernel::kPassCapacity),
                                             Owned<kernel::IntList>(kernel::kPassCapacity),
                                             Owned<kernel::IntList>(kernel::kPassCapacity)};
  Owned<kernel::IntList> removalLists[3] = {Owned<kernel::IntList>(kernel::kPassCapacity),
                                            Owned<kernel::IntList>(kernel::kPassCapacity),
                                            Owned<kernel::IntList>(kernel::kPassCapacity)};
  IdList edgeChain{kernel::kLocalCapacity};               // edge non-compatibility replacement
  Owned<kernel::KeyTable1> vertexTable{10001, 10001};     // edge recovery, generalised insertion
  Owned<kernel::KeyTable2> edgeTable{1001, 1001};         // edge recovery, generalised insertion
  Owned<kernel::KeyTable3> triangleTable1{10001, 10001};  // edge recovery
  Owned<kernel::KeyTable3> triangleTable2{10001, 10001};  // generalised insertion
  StrategyState strategy;
  IntersectionReportTables intersections;
  ReportSets reports;
};

}  // namespace kyt::surface::InsertionENR
