#pragma once
// The intersection reports of the recovery steps: an input edge crossing another input
// edge or an input face, an input edge or triangle passing through a vertex. Each pair is
// told to the caller once (a severity-2 message with the pair's ids attached) and its
// surface entities join the context's report sets. With the kernel's ResilientInsertion
// copy non-zero nothing is reported and no table changes.
//
// A pair is recognised again in any order that names the same entities: the edge of an
// edge/face or edge/vertex pair in either direction, the face and the triangle in any
// order. An edge/edge pair is ordered: (ab, cd) and (cd, ab) are two reports, each edge
// compared as an unordered pair.
//
// The tables start small (11 buckets) and are grown to 111101 buckets and entries by the
// first report that is not suppressed.
//
// Plain forms return 0, -1 for a null id array and -5 out of memory (the pair may then be
// recorded without its message); the resilient forms return nothing, ignore a null id
// array and throw std::bad_alloc.

#include "foundation/kernel/kernel_fwd.hpp"

namespace kyt::surface {

namespace Insertion {
struct Context;
int ReportEdgeEdgeIntersection(kernel::Kernel& k, Context& context, const int* ab, const int* cd);
int ReportEdgeFaceIntersection(kernel::Kernel& k, Context& context, const int* ab, const int* face);
int ReportEdgeVertexIntersection(kernel::Kernel& k, Context& context, int v, const int* ab);
int ReportTriangleVertexIntersection(kernel::Kernel& k, Context& context, int v, const int* triangle);
int PrepareIntersectionTables(Context& context);
}  // namespace Insertion

namespace InsertionENR {
struct Context;
void ReportEdgeEdgeIntersection(Context& context, const int* ab, const int* cd);
void ReportEdgeFaceIntersection(Context& context, const int* ab, const int* face);
void ReportEdgeVertexIntersection(Context& context, int v, const int* ab);
void ReportTriangleVertexIntersection(Context& context, int v, const int* triangle);
void PrepareIntersectionTables(Context& context);
}  // namespace InsertionENR

}  // namespace kyt::surface
