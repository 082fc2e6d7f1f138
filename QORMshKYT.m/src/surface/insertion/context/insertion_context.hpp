#pragma once
// The work context of one plain surface recovery run on one kernel: built when the task
// starts, handed to the driver and every step, destroyed when the task ends (also when a
// step throws). Members are built in declaration order; a failed allocation throws
// std::bad_alloc after the members already built are destroyed in reverse order.
//
// The comment of each member names the steps that use it. The three index maps hold
// their bucket heads whatever their size (about 12 MB each).
#include <unordered_set>

#include "foundation/containers/int_list.hpp"
#include "foundation/containers/key_table.hpp"
#include "foundation/containers/work_capacities.hpp"
#include "foundation/kernel/kernel_fwd.hpp"
#include "kernel/operations/balls/ball_memo.hpp"
#include "kernel/operations/cavity/index_map.hpp"
#include "kernel/operations/shells/shell_search_memo.hpp"
#include "kernel/operations/shells/shell_swapper.hpp"
#include "surface/insertion/context/context_members.hpp"
#include "surface/insertion/containers/entity_set.hpp"
#include "surface/insertion/containers/id_list.hpp"
#include "surface/insertion/containers/key_table5.hpp"

namespace kyt::surface {

// The intersection report tables and the report sets, shared by both contexts: the
// tables are sized for real use by the first report, which sets IntersectionTablesReady.
struct IntersectionReportTables {
  bool IntersectionTablesReady = false;
  Owned<kernel::KeyTable3> EdgeVertexKeys{11, 11};      // v, then the edge's ends in either order
  Owned<kernel::KeyTable4> TriangleVertexKeys{11, 11};  // v, then the triangle in any order
  Owned<kernel::KeyTable4> EdgeEdgeKeys{11, 11};
  Owned<KeyTable5> EdgeFaceKeys{11, 11};
};

struct ReportSets {
  std::unordered_set<int> ReportedVertices;
  std::unordered_set<int> ReportedEdges;
  std::unordered_set<int> ReportedTriangles;
};

namespace Insertion {

struct Context {
  explicit Context(kernel::Kernel& k);
  Context(const Context&) = delete;
  Context& operator=(const Context&) = delete;

  EntitySet missing;  // the driver and every step
  kernel::ShellSwapper shell1;  // edge and triangle steps, Steiner steps, reports, backtracking
  kernel::ShellSwapper shell2;  // repairing triangle enforcement
  kernel::ShellSwapper shell3;  // vertex-centred swaps of the edge enforcement
  kernel::ShellSwapper shell4;  // Steiner vertex removal
  OwnedWorkLists ballLists;     // Steiner ball optimisation, edge and triangle steps
  kernel::BallMemo ballMemo;    // the balls of the vertex-centred swaps
  kernel::ShellSearchMemo searchMemo;  // the failed searches of shell1 to shell4
  OwnedWorkLists workLists2;    // edge enforcement, edge recovery
  OwnedWorkLists workLists3;    // triangle enforcement
  OwnedWorkLists workLists4;    // edge enforcement
  OwnedWorkLists workLists5;    // Steiner vertex removal
  OwnedWorkLists workLists6;    // Steiner vertex removal
  OwnedWorkLists workLists7;    // vertex perturbation of the edge recovery geometry
  kernel::IndexMap cavityMap1;  // Steiner points, edge recovery, backtracking (its map A)
  kernel::IndexMap cavityMap2;  // triangle enforcement
  kernel::IndexMap cavityMap3;  // backtracking (its map B)
  Owned<kernel::IntList> vertexList{kernel::kLocalCapacity};     // vertex swap rounds
  Owned<kernel::IntList> candidateList{kernel::kLocalCapacity};  // Steiner steps
  Owned<kernel::IntList> pathList{kernel::kLocalCapacity};       // edge enforcement
  Owned<kernel::IntList> edgeWorkLists[4] = {
      Owned<kernel::IntList>(kernel::kPassCapacity), Owned<kernel::IntList>(kernel::kPassCapacity),
      Owned<kernel::IntList>(kernel::kPassCapacity), Owned<kernel::IntList>(kernel::kPassCapacity)};
  Owned<kernel::IntList> removalLists[3] = {Owned<kernel::IntList>(kernel::kPassCapacity),
                                            Owned<kernel::IntList>(kernel::kPassCapacity),
                                            Owned<kernel::IntList>(kernel::kPassCapacity)};
  IdList edgeChain{kernel::kLocalCapacity};              // edge recovery
  Owned<kernel::KeyTable1> vertexTable{10001, 10001};    // edge recovery, generalised insertion
  Owned<kernel::KeyTable1> smallVertexTable{1001, 1001};  // vertex perturbation
  Owned<kernel::KeyTable2> edgeTable1{1001, 1001};       // triangle enforcement
  Owned<kernel::KeyTable2> edgeTable2{1001, 1001};       // edge recovery at resolution, generalised insertion
  Owned<kernel::KeyTable3> triangleTable1{10001, 10001};  // edge recovery at resolution
  Owned<kernel::KeyTable3> triangleTable2{10001, 10001};  // generalised insertion
  SteinerRecords steinerRecords{101};                    // crossings of the triangle enforcement
  ReportSets reports;
  IntersectionReportTables intersections;
};

}  // namespace Insertion

}  // namespace kyt::surface
