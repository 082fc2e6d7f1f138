#pragma once
// The host's tessellator of exact faces into polyhedral meshes.
//
// The stand-in tessellates planar faces bounded by one loop of line edges, as seen from
// a point inside (every convex face): each edge is cut into equal pieces no longer than
// the step, computed from the edge alone and in its own direction, so that two faces
// sharing an edge get the same points on it; the boundary points are joined to the
// centroid of the loop. The result does not depend on anything but the face and the
// settings: the same call gives the same vertices and triangles in the same order.
class QORFace;
class QORBody;
class QORPolyMeshImpl;
class QORSoftwareConfiguration;
class QORTessPolyMeshVertexAttributeLayer;

class QORTessSettings {
 public:
  // `sag` and `angle` bound the chordal error and the turning of curved geometry, which
  // planes and lines do not have; the three integers are the host's options, kept only.
  QORTessSettings(double sag, double step, double angle, int option1, int option2, int option3, const char* name);
  double GetSag() const { return sag_; }
  double GetStep() const { return step_; }
  double GetAngle() const { return angle_; }

 private:
  double sag_, step_, angle_;
  int options_[3];
};

// Diagnostics of Compute.
enum QORTessDiagnostic : int {
  QORTessOK = 0,
  QORTessBadArgument = 1,    // a null face or mesh, or a mesh that is not empty
  QORTessNotPlanar = 2,      // the face is discrete or its surface is not a plane
  QORTessBadBoundary = 3,    // the edges are not one closed loop of exact line edges
  QORTessNotStarShaped = 4,  // the loop cannot be joined to its centroid
};

struct QORTessPolyMeshTessellator {
  // Fills the empty `mesh` with the triangles of `face` (counterclockwise about the
  // face's outward side, its surface normal times its orientation on the surface) and
  // `layer`, when given, with the (u, v) of each vertex. Edges the face only touches
  // (orientation 0) and isolated vertices are not followed. `body`, `mode` (21),
  // `configuration` and `name` are the host's; the stand-in does not use them.
  static int Compute(const QORFace* face, const QORBody* body, const QORTessSettings& settings, int mode,
                     QORPolyMeshImpl* mesh, QORTessPolyMeshVertexAttributeLayer* layer,
                     QORSoftwareConfiguration* configuration, const char* name);
};
