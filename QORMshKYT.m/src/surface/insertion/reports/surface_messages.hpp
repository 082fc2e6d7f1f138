#pragma once
// The coded messages of the surface recovery: codes and texts, as the caller reads them.
// Every one goes out with the "pid - <ids> : " prefix (RaiseMessageWithPid and its forms,
// or SendEdgeMessage / SendTriangleMessage for three of the intersection reports).
//
//   5501  the number of entities still missing (one int); the driver picks the text and
//         the severity from the kernel's ResilientInsertion copy
//   5621  edge / vertex     : the edge's two vertex ids, the vertex id            (3 ints)
//   5622  edge / edge       : the first edge's two ids, then the second edge's   (4 ints)
//   5623  edge / face       : the edge's two ids, then the face's three           (5 ints)
//   5631  triangle / vertex : the triangle's three ids, then the vertex id       (4 ints)
//   8511  "Missing edge " id "(" a " " b ")"        : the id, x y z of a then of b
//   8512  "Missing triangle " id "(" a " " b " " c ")" : the id, x y z of a, b, c
// The intersection texts end with a blank: the ids follow, separated by single blanks.
// Coordinates are in the caller's frame. Severity 2 unless said otherwise.

namespace kyt::surface {

inline constexpr int kMissingEntitiesCode = 5501;
// ResilientInsertion off: the recovery fails (severity 2).
inline constexpr const char* kMissingEntitiesText = "Missing intersecting surface entities";
// ResilientInsertion on: the finalisation closes the domains (severity 1).
inline constexpr const char* kSomeEntitiesMissingText = "Some intersecting surface entities are missing";

inline constexpr int kEdgeVertexIntersectionCode = 5621;
inline constexpr const char* kEdgeVertexIntersectionText = "Intersection between an edge and a vertex ";
inline constexpr int kEdgeEdgeIntersectionCode = 5622;
inline constexpr const char* kEdgeEdgeIntersectionText = "Intersection between an edge and an edge ";
inline constexpr int kEdgeFaceIntersectionCode = 5623;
inline constexpr const char* kEdgeFaceIntersectionText = "Intersection between an edge and a face ";
inline constexpr int kTriangleVertexIntersectionCode = 5631;
inline constexpr const char* kTriangleVertexIntersectionText = "Intersection between a triangle and a vertex ";

inline constexpr int kMissingEdgeCode = 8511;
inline constexpr const char* kMissingEdgeText = "Missing edge ";
inline constexpr int kMissingTriangleCode = 8512;
inline constexpr const char* kMissingTriangleText = "Missing triangle ";

// Code-1 errors (ErrorLevel1).
inline constexpr const char* kMissingEntitiesDescriptionText = "Internal Description of missing entities";
inline constexpr const char* kIntersectingElementsRemainText = "Intersecting elements remain";

// SurfaceException texts.
inline constexpr const char* kCannotInsertSurfaceText = "Cannot insert all surface elements";
// Follows kCannotInsertSurfaceText when the recovery found input entities crossing.
inline constexpr const char* kSurfaceIntersectsItselfText = ": the surface intersects itself";
inline constexpr const char* kEdgeNotInPolygonText = "Edge not found in Polygon...";
inline constexpr const char* kInfiniteLoopText = "We are in an infinite loop...";
inline constexpr const char* kNoNextElementText = "There is no next element...";

}  // namespace kyt::surface
