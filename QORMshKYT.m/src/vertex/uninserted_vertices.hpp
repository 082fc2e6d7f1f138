#pragma once
// The vertices the insertion could not place: merged into their nearest inserted vertex
// (with "ResilientInsertion") or reported with their coordinates and, for the errors,
// their nearest inserted vertex.
#include <cstdint>
#include <string_view>

#include "foundation/diagnostics/log.hpp"
#include "foundation/kernel/kernel_fwd.hpp"
#include "vertex/vertex_insertion.hpp"

namespace kyt::vertex {

// "pid - " + the kernel's process ids + " : " + text as a message of origin 2 with the
// code and the severity (Warning and Error kept, anything else sent as a log message),
// two ints and seven doubles attached, through the kernel's sink.
void SendVertexPairMessage(kernel::Kernel& k, int code, kernel::Severity severity, std::string_view text,
                           std::int32_t a, std::int32_t b, const double (&values)[7]);

namespace Insertion {

// The vertex of tetrahedron t nearest to p (squared distances from 1e30, the first strict
// minimum in the tetrahedron's order) and its squared distance.
int ClosestTetraVertex(const kernel::Kernel& k, int t, const double* p, double* d2);

// Every live kind-3 vertex without tetrahedron vanishes into its nearest inserted vertex
// (a frozen one keeps its place: the nearest vertex moves onto it), then the triangles,
// edges and surface complexes that degenerate are deleted and the kernel compacted. False,
// after 5512 "Cannot merge uninserted vertices" and the missing-vertex report, when a
// frozen vertex found no movable neighbour.
bool MergeUninsertedVertices(VertexInsertionContext& context);

// Sends 8510 for every live vertex without tetrahedron that is an error or a warning
// (severity 2 or 1), 5700 with the nearest tetrahedron vertex of each error that can be
// located, and fills the context's set and counts.
void ReportMissingVertices(VertexInsertionContext& context);

}  // namespace Insertion

}  // namespace kyt::vertex
