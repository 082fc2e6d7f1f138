/*
 * Finds the input edges and triangles that the mesh does not contain and either stores them in an
 * entity set or reports them. Reporting collects everything first, then sends one message per
 * entity, edges before triangles, and adds each id to the context's report sets. Both public
 * report functions share that routine and differ in where the kernel comes from and in the extra
 * error line of the resilient one.
 */
#include "surface/insertion/reports/missing_reports.hpp"

#include <memory>
#include <new>
#include <string>
#include <unordered_set>

#include "foundation/containers/int_list.hpp"
#include "foundation/containers/work_capacities.hpp"
#include "foundation/errors/exceptions.hpp"
#include "foundation/diagnostics/log.hpp"
#include "foundation/diagnostics/recovery_messages.hpp"
#include "foundation/kernel/single_kernel.hpp"
#include "foundation/mesh/mesh_access.hpp"
#include "foundation/queries/entity_queries.hpp"
#include "foundation/storage/mesh_storage.hpp"
#include "surface/insertion/context/insertion_context.hpp"
#include "surface/insertion/context/insertion_enr_context.hpp"
#include "surface/insertion/containers/entity_set.hpp"
#include "surface/insertion/reports/surface_messages.hpp"

namespace kyt::surface {

namespace {

using kernel::IntList;
using kernel::Kernel;

constexpr int kListCapacity = kernel::kFrontCapacity;

struct ListFree {
  void operator()(IntList* l) const { IntList::Free(l); }
};
using OwnedList = std::unique_ptr<IntList, ListFree>;

// Collects, then (after `beforeReports`) reports every missing entity into the sets.
template <class BeforeReports>
void Report(Kernel& k, std::unordered_set<int>& edges, std::unordered_set<int>& triangles, BeforeReports beforeReports) {
  // Both lists have owners before the search runs, so they are freed when it, or a later message,
  // throws.
  OwnedList missingEdges(IntList::Create(kListCapacity));
  OwnedList missingTriangles(IntList::Create(kListCapacity));
  if (!missingEdges || !missingTriangles) throw std::bad_alloc();
  kernel::CheckLegacyError(k, kernel::KernelMesh::CollectMissingEntities(k, missingEdges.get(), missingTriangles.get()));
  // Runs once, after a successful search and ahead of the first message, whatever the lists hold.
  beforeReports();
  for (int i = 0; i < missingEdges->count; ++i) {
    const int e = missingEdges->data[i];
    const int* v = EdgeVertices(k.mesh, e);
    double a[3], b[3];
    kernel::KernelMesh::VertexCallerPoint(k, v[0], a);
    kernel::KernelMesh::VertexCallerPoint(k, v[1], b);
    // Edge 12 between vertices 3 and 8 ends the text with "12(3 8)"; the coordinates of both ends
    // travel as separate arguments.
    const std::string text = std::string(kMissingEdgeText) + std::to_string(e) + "(" + std::to_string(v[0]) + " " +
                             std::to_string(v[1]) + ")";
    RaiseMessageWithPidMissingEdge(k, kMissingEdgeCode, kernel::Severity::Error, text, e, a[0], a[1], a[2], b[0], b[1],
                                   b[2]);
    // The id joins the set only after its message was raised, so an exception there leaves it out.
    edges.insert(e);
  }
  for (int i = 0; i < missingTriangles->count; ++i) {
    const int t = missingTriangles->data[i];
    const int* v = TriangleVertices(k.mesh, t);
    double a[3], b[3], c[3];
    kernel::KernelMesh::VertexCallerPoint(k, v[0], a);
    kernel::KernelMesh::VertexCallerPoint(k, v[1], b);
    kernel::KernelMesh::VertexCallerPoint(k, v[2], c);
    const std::string text = std::string(kMissingTriangleText) + std::to_string(t) + "(" + std::to_string(v[0]) + " " +
                             std::to_string(v[1]) + " " + std::to_string(v[2]) + ")";
    RaiseMessageWithPidMissingTriangle(k, kMissingTriangleCode, kernel::Severity::Error, text, t, a[0], a[1], a[2], b[0],
                                       b[1], b[2], c[0], c[1], c[2]);
    triangles.insert(t);
  }
}

}  // namespace

void EntitySet::CollectMissing(EntitySet& s) {
  for (EntityList* list : {&s.edges, &s.triangles}) {
    // Counts, index and flag are reset together: an index left from the previous contents would
    // still answer for entities no longer in the list.
    list->count = 0;
    list->removed = 0;
    kernel::KeyTable1::Clear(&list->index);
    list->indexBuilt = false;
  }
  // The search hands over each id as it finds it, with no list in between; the callbacks answer
  // false when Add returns 0.
  kernel::CheckLegacyError(s.kernel, kernel::KernelMesh::CollectMissingEntitiesInto(
                                         s.kernel, [&s](int e) { return Add(s.edges, e) != 0; },
                                         [&s](int t) { return Add(s.triangles, t) != 0; }));
}

bool Insertion::ReportMissingEntities(Kernel& k, Context& context) {
  Report(k, context.reports.ReportedEdges, context.reports.ReportedTriangles, [] {});
  // The result is true whenever the function returns, since failures leave as exceptions.
  return true;
}

bool InsertionENR::ReportMissingEntities(Context& context) {
  Kernel& k = context.kernel;
  Report(k, context.reports.ReportedEdges, context.reports.ReportedTriangles,
         [&k] { kernel::Error(k, 1, kMissingEntitiesDescriptionText); });
  return true;
}

}  // namespace kyt::surface
