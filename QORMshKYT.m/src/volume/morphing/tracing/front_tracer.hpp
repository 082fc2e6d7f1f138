#pragma once
// Where the advance of a crack-front vertex meets the surface ahead of it. FrontTracer::Trace
// follows the segment of a MorphRequest (origin to origin + length * direction, kernel
// coordinates) face by face through the tetrahedra until it meets a surface triangle or
// passes close to a vertex or an edge of the body's outer boundary; the end vertices of an
// open front walk over the outer boundary instead and accept only a vertex or an edge of a
// feature line. The placement (2 at a vertex, 3 on an edge, 4 inside a triangle), the target
// and the anchor of the clearance are written into the request.
//
// Needs the vertex -> edge and edge -> triangle lists, the triangle and tetrahedron marks,
// the tetrahedron neighbours and the vertex -> tetrahedron links. Codes: 0 (with `found`
// telling whether the trace produced a usable placement), -1 a walk that ran out or met a
// broken record, -5 out of memory.
#include <cstdint>
#include <vector>

#include "foundation/kernel/kernel_fwd.hpp"
#include "volume/morphing/crack_front_records.hpp"

namespace kyt::volume {

// The angle (degrees) above which two boundary triangles meet at a feature line.
inline constexpr double kFeatureAngle = 44.0;

struct FrontTracer {
  explicit FrontTracer(kernel::Kernel& k) : kernel(&k) {}

  kernel::Kernel* kernel;  // not owned
  std::uint8_t endMode = 0;        // 1: walk along the boundary surface
  std::uint8_t wideTolerance = 0;  // 1: the surface walk uses its wider tolerances
  std::uint8_t found = 0;          // output: the trace produced a usable placement
  double referenceLength = 0.0;    // scales the snap tolerances
  // The last crossed edges (two ids each, at most seven) and faces (three ids each, at most
  // four) of the walk through the volume.
  std::vector<std::uint32_t> crossedEdges;
  std::vector<std::uint32_t> crossedFaces;

  // Clears `found`, then walks along the surface with `endMode`, else through the volume.
  int Trace(MorphRequest& r);

  // --- through the volume (trace_volume.cpp)
  int TraceThroughVolume(MorphRequest& r);
  // The steps of the walk. Each gives in `face`, `tetra` and `x` the exit face, the
  // tetrahedron it leaves and where the segment crosses it, with `ok` telling whether a step
  // was found; the code is 0 or the -5 (-1) of the ball or shell construction. p0 is the
  // last crossing point: the segment may not go back behind it.
  int SeedFromVertex(int v, const MorphRequest& r, int* face, int& tetra, const double* p0, double* x, bool& ok);
  bool StepAcrossFace(const int* face, int current, const MorphRequest& r, int* next, int& tetra, const double* p0,
                      double* x);
  int StepAcrossEdge(int e1, int e2, int current, const int* previous, const MorphRequest& r, int* next, int& tetra,
                     const double* p0, double* x, bool& ok);
  // Whether the segment of r crosses face (a, b, c) properly or at an end (not lying in its
  // plane), ahead of p0 along the direction, inside the triangle: `x` the crossing point.
  bool RayCrossesFace(int a, int b, int c, const MorphRequest& r, const double* p0, double* x) const;
  // The lists of recently crossed faces and edges, with their caps.
  void AppendCrossedFace(const int* face);
  void AppendCrossedEdge(int e1, int e2);
  bool IsCrossedFace(int a, int b, int c) const;
  bool IsCrossedEdge(int e1, int e2) const;

  // --- along the boundary surface (trace_surface.cpp)
  int TraceAlongSurface(MorphRequest& r);
  // The outer-boundary triangle at v into whose corner the direction d points best; without
  // one the least steep triangle that is not turned away from d. -1 when no triangle at v
  // is less steep to d than 60 degrees.
  int FirstSurfaceTriangle(int v, const double* d, int& triangle);
  // e projected onto t's plane; whether it lies in t, else the outer-boundary triangle
  // across the side it leaves t by (0: none). -1 when the side cannot be told.
  int StepOnSurface(const double* e, int t, double* p, bool& inside, int& next);
  bool VertexAtSegmentEnd(const double* s, const double* p, int t, int& vertex) const;
  bool EdgeCrossedBySegment(const double* s, const double* p, int t, double* crossing, int& e1, int& e2) const;
  // A feature edge has other than two surface triangles, or two meeting at more than
  // `angle` degrees.
  bool IsFeatureEdge(int e, double angle) const;
  bool IsFeatureEdgeBetween(int a, int b, double angle) const;
  bool IsOnFeatureLine(int v, double angle) const;

  // --- the feature check of a fixed front end (trace_feature.cpp)
  // Walks over the outer boundary from v straight toward w and sets `crosses` when the
  // walk meets a feature line (a fold above `angle` degrees, or a vertex or edge of one
  // where it ends). -1 for a missing vertex, v and w closer than 1e-12, or no boundary
  // triangle at v to start from.
  int CrossesFeatureLine(int v, int w, double angle, bool& crosses);
};

// Where segment [s, e] meets the plane through `a` with unit normal n, by the signed
// distances of s and e to it (0.001 counts as on the plane): 0 no crossing, 1 a proper
// crossing, 0.5 one end touches the plane, 0.25 the segment lies in it. For a non-zero class
// `point` (when not null) receives the crossing point (s itself when the segment is parallel
// to the plane).
double SegmentPlaneCrossing(const double* s, const double* e, const double* a, const double* n, double* point);

// The point where the lines (p0, p1) and (q0, q1) meet; false for parallel lines (unit
// directions equal or opposite within 1e-6 per component), a degenerate line, or lines that
// pass farther apart than 0.01.
bool LineIntersection(const double* p0, const double* p1, const double* q0, const double* q1, double* point);
// LineIntersection inside the bounding boxes of both segments, each widened by tol.
bool SegmentsCross(const double* p0, const double* p1, const double* q0, const double* q1, double* point,
                   double tol);
// The centroid of ABC as the meeting point of two medians inside both medians' boxes
// (widened by 0.001); false when no pair of medians meets.
bool TriangleCentroid(const double* a, const double* b, const double* c, double* g);
// Whether p lies in the bounding box of a and b widened by tol on every axis.
bool InWidenedBox(const double* p, const double* a, const double* b, double tol);

}  // namespace kyt::volume
