/*
 * Finds the connected regions of a tetrahedral mesh, orders their labels by volume and runs each
 * through thin-part treatment and then a split of what remains. PrepareIdealization sets up the
 * marks, owner lists and domain state; IdealizeVolumeComponents then runs TreatComponents, turning
 * exceptions into codes, and compacts edges and triangles afterwards. Inside TreatComponents a map
 * from label to seed tetrahedron ties the steps together: the first scan fills it, the split steps
 * receive it, and a seed of 0 at the end marks a label with nothing left.
 */
#include "surface/idealization/volume_idealization.hpp"

#include <cstdlib>
#include <vector>

#include "foundation/compression/compression_ops.hpp"
#include "foundation/connectivity/owner_lists.hpp"
#include "foundation/connectivity/regions.hpp"
#include "foundation/connectivity/tetra_links.hpp"
#include "foundation/connectivity/work_sets.hpp"
#include "foundation/containers/int_list.hpp"
#include "foundation/containers/key_table.hpp"
#include "foundation/containers/sort_indices.hpp"
#include "foundation/diagnostics/log.hpp"
#include "foundation/errors/exceptions.hpp"
#include "foundation/errors/result_codes.hpp"
#include "foundation/geometry/orientation.hpp"
#include "foundation/kernel/single_kernel.hpp"
#include "foundation/kernel/topo_model.hpp"
#include "foundation/kernel/user_params.hpp"
#include "foundation/mesh/mesh_access.hpp"
#include "foundation/quality/measure_set_ops.hpp"
#include "foundation/storage/mesh_storage.hpp"
#include "kernel/operations/location/point_walks.hpp"
#include "surface/idealization/cube_corners.hpp"
#include "surface/idealization/idealization_summary.hpp"
#include "surface/idealization/subdomain_split.hpp"
#include "surface/idealization/thin_part_sets.hpp"
#include "surface/idealization/thin_parts.hpp"

namespace kyt::kernel {

using idealization::OwnedList;

namespace {

// The region of `seed` in `list` (emptied first).
int GrowFrom(Kernel& k, int seed, IntList* list) {
  IntList::Clear(list);
  if (IntList::Append(list, seed) == 0) return kNoMemory;
  return KernelMesh::GrowTetraRegion(k, list);
}

// OrientedVolume gives six times the signed volume, hence the division: a corner tetrahedron with
// three unit edges along the axes contributes 1/6. An inverted tetrahedron would lower the sum.
double RegionVolume(const Kernel& k, const IntList* list) {
  const MeshStore& m = k.mesh;
  double sum = 0;
  for (int i = 1; i <= list->count; ++i) {
    const int* v = TetraVertices(m, IntList::At(list, i));
    sum += OrientedVolume(VertexPoint(m, v[0]), VertexPoint(m, v[1]), VertexPoint(m, v[2]), VertexPoint(m, v[3])) / 6;
  }
  return sum;
}

// 0 stands both for a label missing from the map and for one stored without a seed; the caller
// skips either.
int MapValue(const LegacyIntMap* map, int key) {
  const int e = KeyTable1::Find(map->keyTable, &key);
  return e == 0 ? 0 : map->values[e];
}

// Only the sign of result matters here. The caller puts its absolute value in notSwapped, so -3
// prints a failure with 3 tetrahedra not swapped.
void LogSummary(Kernel& k, int result, const IdealizationSummary& s) {
  Log(k, 1, result < 0 ? "    Idealisation check : failure \n" : "    Idealisation check : success \n");
  Log(k, 1, "  Idealisation summary: \n");
  LogLine(k, 1, "     number of subdomain entirely idealized : ", s.entirelyIdealized);
  LogLine(k, 1, "     number of subdomain partially idealized : ", s.partiallyIdealized, " (including ", s.withProblems,
          " with problems)");
  LogLine(k, 1, "     number of created subdomain : ", s.createdSubdomains);
  LogLine(k, 1, "     number of swapped tetrahedra : ", s.swappedTetras);
  LogLine(k, 1, "     total volume of the swapped tetrahedra : ", s.swappedVolume);
  LogLine(k, 1, "     number of tetrahedra not swapped : ", s.notSwapped);
}

// Steps up to the summary; the caller compacts whatever this returns.
int TreatComponents(Kernel& k) {
  if (const int c = KernelMesh::BuildVertexEdgeLists(k); c != 0) return c;
  if (const int c = KernelMesh::BuildEdgeTriangleLists(k); c != 0) return c;
  if (const int c = KernelMesh::BuildVertexToTetra(k); c != 0) return c;
  if (const int c = KernelMesh::RequestVertexMarks(k); c != 0) return c;
  if (const int c = KernelMesh::RequestTetraMarks(k); c != 0) return c;
  MeshStore& m = k.mesh;
  // Counted before any treatment and used in log lines only, so the total shown there stays fixed
  // while splits go on.
  int inserted = 0;
  for (const TopoRecord& d : k.topology.topoDomains) inserted += d.inserted ? 1 : 0;

  OwnedList corners(8);
  OwnedList region(64);
  if (corners.list == nullptr || region.list == nullptr) return kNoMemory;
  if (const int c = KernelMesh::CollectCubeCorners(k, corners.list); c != 0) return c;
  const int start = idealization::WalkStartTetra(k);
  // Having no box corner or no tetrahedron to walk from is not an error: the mesh is left
  // untreated and 0 is returned.
  if (corners.list->count == 0 || start == 0) return 0;
  int outside = 0;
  if (const int c = KernelMesh::LocatePoint(k, VertexPoint(m, IntList::At(corners.list, 1)), start, &outside); c != 0) {
    return c;
  }
  if (outside == 0) return 0;

  idealization::OwnedTable<LegacyIntMap> map(LegacyIntMap::Create(211));
  if (map.table == nullptr) return kNoMemory;
  std::vector<char> visited(static_cast<std::size_t>(m.tetraCount) + 1, 0);
  const auto visit = [&](int seed) {
    const int c = GrowFrom(k, seed, region.list);
    for (int i = 1; i <= region.list->count; ++i) visited[IntList::At(region.list, i)] = 1;
    return c;
  };
  if (const int c = visit(outside); c != 0) return c;
  const int exterior = TetraDomain(m, outside);
  if (LegacyIntMap::Insert(map, exterior, IntList::At(region.list, 1)) == 0) return kNoMemory;
  for (int t = 1; t <= m.tetraCount; ++t) {
    // A live tetrahedron not yet visited opens a new region and becomes the seed stored for its
    // label; visit() then marks the rest of that region.
    if (!IsLiveTetra(m, t) || visited[t] != 0) continue;
    if (const int c = visit(t); c != 0) return c;
    if (LegacyIntMap::Insert(map, TetraDomain(m, t), t) == 0) return kNoMemory;
  }
  KernelMesh::LogTextInt(k, 1, "  Idealisation : number of volume components ", inserted);

  std::vector<int> labels;
  std::vector<double> volumes;
  for (int e = 1; e <= map->keyTable->count; ++e) {
    if (map->values[e] == 0) continue;
    // Regions are grown again from their seeds because one list serves them all and holds just the
    // last one grown.
    if (const int c = GrowFrom(k, map->values[e], region.list); c != 0) return c;
    labels.push_back(map->keyTable->keys[e]);
    volumes.push_back(RegionVolume(k, region.list));
  }
  // Sorting indices keeps labels and volumes paired: volumes 5, 2, 9 give the order 1, 0, 2, so
  // the second label is treated first.
  std::vector<int> order(labels.size());
  for (std::size_t i = 0; i < order.size(); ++i) order[i] = static_cast<int>(i);
  SortIndicesByKey(order, volumes);

  const double tol = m.options.idealizationTolerance;
  IdealizationSummary summary;
  int counter = 0;
  for (const int i : order) {
    const int label = labels[static_cast<std::size_t>(i)];
    if (label == exterior && m.options.idealizationProcessExternalDomain == 0) continue;
    // Looked up again rather than kept from the volume pass, since the splits of earlier turns
    // were handed the map; a label whose seed is now 0 is skipped and takes no number in the log.
    const int seed = MapValue(map, label);
    if (seed == 0) continue;
    if (const int c = GrowFrom(k, seed, region.list); c != 0) return c;
    ++counter;
    LogLine(k, 1, "    Idealisation : treatment of the ", counter, "ith volume components / ", inserted,
            " (local volume tag ", label, ") (", region.list->count, " tetras)");
    if (const int c = KernelMesh::IdealizeComponent(k, region.list, exterior, tol, label, &summary); c != 0) return c;
    int pieces = 0;
    const int split = label != exterior
                          ? KernelMesh::SplitRemainingSubdomain(k, label, 0, &pieces, map)
                          : KernelMesh::SplitRemainingExteriorDomain(k, label, 0, &pieces, map);
    if (split != 0) return split;
  }
  for (int e = 1; e <= map->keyTable->count; ++e) {
    const int label = map->keyTable->keys[e];
    // The map may hold labels that are not topo domain indices, so the index is checked before the
    // record is touched.
    if (map->values[e] == 0 && TopoModel::IsValidTopoDomainIndex(k, label)) TopoModel::Domain(k, label)->inserted = false;
  }
  if (!k.params.IsDebug()) return 0;
  int result = 0;
  if (const int c = KernelMesh::CheckIdealization(k, tol, &result); c != 0) return c;
  summary.notSwapped = std::abs(result);
  LogSummary(k, result, summary);
  return 0;
}

}  // namespace

// Frees come first, then what the treatment needs is built. CheckLegacyError throws on a failing
// code, so a failure leaves the later steps undone, the switch of the domains to tetra mode
// included.
void KernelMesh::PrepareIdealization(Kernel& k) {
  FreeFaceMarks(k);
  FreeEdgeMarks(k);
  FreeTetraByteStamps(k);
  FreeFaceByteMarks(k);
  FreeEdgeByteMarks(k);
  FreeTetraByteMarks(k);
  UseCheckedVolumeMeasures(k);
  CheckLegacyError(k, RequestVertexMarks(k));
  CheckLegacyError(k, CreateWorkSets(k, 211, 211, 211));
  CheckLegacyError(k, RequestTetraFlags(k));
  CheckLegacyError(k, BuildVertexEdgeLists(k));
  CheckLegacyError(k, BuildEdgeTriangleLists(k));
  TopoModel::SwitchToDomainTetraMode(k);
  TopoModel::ConsolidateDomains(k);
  TopoModel::InvalidateDomains(k);
}

int KernelMesh::IdealizeVolumeComponents(Kernel& k) {
  // The removals and topology merges inside the treatment throw when memory runs out; the
  // compaction below runs whichever way the treatment ends.
  const int treated = CatchToLegacyCode([&] { return TreatComponents(k); });
  // Both compactions run before any code is looked at. The treatment's failure wins, then the
  // triangles', then the edges': with treated 0, triangles 0 and edges 5 the result is 5.
  const int edges = CompressEdges(k);
  const int triangles = CompressTriangles(k);
  if (treated != 0) return treated;
  return triangles != 0 ? triangles : edges;
}

}  // namespace kyt::kernel
