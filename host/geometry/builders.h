#pragma once
// Small bodies for tests, built in a factory the caller gives (one made by
// QORCreateVDNContainer, or one built in place, such as an element of an array when the
// test needs to control the order of two factories' addresses).
//
// Every exact face of the boxes, the free faces and the wire is planar with orthonormal
// axes and every exact edge a straight line; the cylinder and the sphere add curved faces
// and circular arcs. Every exact edge has a p-curve on each of its faces, every exact
// vertex is a QORMacroPoint holding its QORCartesianPoint. A face's loop runs counterclockwise seen from the side its volume
// lies against (outward), so a box lists all its faces with orientation 1.
#include "host/geometry/geometry.h"

namespace QORGeoBuilders {

struct BoxOptions {
  // The face (0 .. 5: x low, x high, y low, y high, z low, z high) whose plane runs
  // against it (os = -1), or -1 for none.
  int reversedSurfaceFace = -1;
  // The edge (0 .. 11: four along x, then y, then z) whose line runs against it
  // (oc = -1), or -1 for none.
  int reversedCurveEdge = -1;
};

// The axis-aligned box [lo, hi]: one volume domain, 8 vertices, 12 edges, 6 faces.
// Vertex i is the corner (bit 0: x, bit 1: y, bit 2: z) from lo to hi; every edge runs
// from its low corner to its high corner.
QORBody* MakeBox(QORGeoFactory& factory, const double lo[3], const double hi[3], const BoxOptions& options = {});

// Two unit boxes [0,1]^3 and [1,2]x[0,1]^2 in one body, two volume domains sharing the
// face x = 1: the first volume lists it with orientation 1, the second with -1.
QORBody* MakeTwoBoxes(QORGeoFactory& factory);

// Free faces in one domain of dimension 2, the unit squares [0,1]^2 and [1,2]x[0,1] of
// the plane z = 0, sharing the edge x = 1. The first face also holds an edge from
// (0.25, 0.5) to (0.75, 0.5) that it lists with orientation 0 (oef = 0) and an isolated
// vertex at (0.5, 0.25) whose geometry is a QORMacroPoint of a QORPointOnSurface; the
// second an isolated vertex at (1.5, 0.5) whose geometry is a bare QORCartesianPoint.
QORBody* MakeFreeFaces(QORGeoFactory& factory);

// One discrete free face: the unit square of z = 0 carried by a 3 x 3 grid mesh (vertex
// 1 + i + 3 j at (i/2, j/2), 8 triangles), bounded by four discrete edges whose
// polylines name the carrier's vertices (the last edge's polyline runs against it), with
// discrete corner vertices and an isolated discrete vertex on carrier vertex 5.
QORBody* MakeDiscreteFace(QORGeoFactory& factory);

// A wire in a domain of dimension 1: two exact edges (0,0,0)-(1,0,0)-(1,1,0) and a
// discrete edge (1,1,0)-(0,1,0) whose geometry is a polyline curve with one inner point.
QORBody* MakeWire(QORGeoFactory& factory);

// The cylinder of radius R about the z axis from z = 0 to z = H, without a seam: two
// planar discs, each bounded by two arcs, and two half-cylinder faces parametrised by
// (theta, z) over [0, pi] x [0, H] and [pi, 2 pi] x [0, H], joined by the straight edges
// at theta = 0 and theta = pi. One volume domain, 4 vertices (theta 0 then pi, bottom then
// top), 6 edges, 4 faces (the half-cylinders, then the bottom and the top disc). Each
// arc's circle is parametrised by theta; every face is listed with orientation 1.
QORBody* MakeCylinder(QORGeoFactory& factory, double radius, double height);

// The sphere of radius R about the origin, without poles: the two hemispheres z >= 0 and
// z <= 0, each parametrised over the unit disk by the inverse stereographic projection
// from the opposite pole (QORSphere, side 1 and -1: the lower hemisphere's surface runs
// against its face, os = -1), bounded by the equator as two arcs (theta in [0, pi] and
// [pi, 2 pi]). One volume domain, 2 vertices ((R, 0, 0) and (-R, 0, 0)), 2 edges, 2 faces.
QORBody* MakeSphere(QORGeoFactory& factory, double radius);

}  // namespace QORGeoBuilders
