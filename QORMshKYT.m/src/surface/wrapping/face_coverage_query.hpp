#pragma once
// The face-coverage query of the wrap: from one face of a tetrahedron that carries a
// surface triangle (the source face), the surface faces that lie close to it, those that
// cover it seen along a direction and by how much, and those that meet it at a concave
// edge. The query walks the tetrahedra outward from the source face, crossing only faces
// without a triangle, and records the tetrahedra it crossed and the faces it hit.
//
// A query is made once on a kernel and reset before each source face, so that its
// containers keep their capacity from face to face; every collecting operation clears its
// walk stack, and results accumulate across operations until the next Reset. Local faces
// and their vertex order follow kFaceTableA (normal into the tetrahedron); P0, P1, P2 are
// the source face's vertices in that order. Lengths are in normalised units; the walk's
// tolerance is tol2 = (2 x numerical resolution)^2.
//
// The query takes a fresh tetrahedron mark per operation (the mark array is requested
// when absent), so no other walk may interleave with one of its operations. It walks the
// kernel it was made on only, on the thread that runs it. std::bad_alloc when memory runs
// out; an unset version throws KernelException "No default for version".
#include <memory>
#include <unordered_set>
#include <utility>
#include <vector>

#include "foundation/containers/generator.hpp"
#include "foundation/containers/id_hashes.hpp"
#include "foundation/kernel/kernel_fwd.hpp"

namespace kyt::kernel {

class FaceCoverageQuery {
 public:
  // A face: (tetrahedron id, local face 1..4).
  using TetraFace = std::pair<int, int>;
  // The share of the source face a hit face covers, in percent of the source area.
  struct CoverageRecord {
    double percentage;
    int face;
    int tetra;
  };

  explicit FaceCoverageQuery(Kernel& k);
  ~FaceCoverageQuery();
  FaceCoverageQuery(const FaceCoverageQuery&) = delete;
  FaceCoverageQuery& operator=(const FaceCoverageQuery&) = delete;

  // Forgets the crossed tetrahedra (set and list), the hit faces and the coverage records.
  void Reset();

  // The coverage of face `face` of t within `distance` along the face's own unit normal
  // (into t). Below version 4 the legacy computation (hits without records), else the
  // measured one.
  void ComputeForFace(int t, int face, double distance);
  // The same along the caller's direction (not necessarily unit; a zero one finds
  // nothing).
  void ComputeForTriangle(int t, int face, double distance, const double direction[3]);
  // Version 4 on: every surface face within `distance` along the direction, facing the
  // source (normals' dot below -0.2) and not behind it, whose projection overlaps the
  // source in at least three distinct points, gets a record of the share it covers.
  void ComputeCoverage(int t, int face, double distance, const double direction[3]);
  // Below version 4: the same walk and hit rule with the overlap points compared in 3D;
  // hits go into the hit set only, crossed tetrahedra into the crossed list.
  void ComputeCoverageLegacy(int t, int face, double distance, const double direction[3]);

  // The surface faces whose closest points to the source triangle lie within `distance`
  // and that share no vertex with it; with `frontOnly`, only those in front of the source
  // face, on t's side: the unit vector from the face's closest point to the source's has a
  // dot above 0.2 with the source face's outward normal.
  void CollectNearFaces(int t, int face, double distance, bool frontOnly);
  // For each edge of the source triangle, the surface face met first around the edge on
  // t's side; when it carries another triangle and the two faces are facing, both faces go
  // into the hit set.
  void CollectConcaveFaces(int t, int face);

  // The hit faces, each once, in the set's order. The sequence reads the set live: it
  // must not outlive the query or a Reset.
  Generator<TetraFace> InsertNode() const;
  // The crossed tetrahedra of the set (filled from kernel version 5 on; the crossed list
  // of the older versions is not visited). Read live as InsertNode.
  Generator<int> InsertNodeB() const;
  // The names the B-rep consolidation reads the two sequences by.
  Generator<TetraFace> FoundFaces() const { return InsertNode(); }
  Generator<int> VisitedTetras() const { return InsertNodeB(); }
  // The crossed tetrahedra in crossing order (the form of versions below 5).
  const std::vector<int>& VisitedList() const { return crossedList_; }

  int HitFaceCount() const { return static_cast<int>(hitSet_.size()); }
  // The sum of the coverage records' percentages, 0 without records.
  double TotalPercentage() const;
  const std::vector<CoverageRecord>& Records() const { return records_; }
  bool IsCrossedTetra(int t) const { return crossedSet_.contains(t); }
  // The crossed tetrahedra whichever form the version fills (set order, or crossing
  // order below version 5), and membership in that form.
  std::vector<int> CrossedTetras() const;
  bool HasCrossed(int t) const;

  // 2D point of the source frame with its 1-based index among the overlap points.
  struct PlanePoint {
    double x, y;
    int index;
  };
  // Graham scan of `points` (at least one): the pivot is the lowest point (then the
  // leftmost); the others follow by AngleLess around it; a point is pushed after popping
  // while the last two stacked points and it make no strict left turn. Returns the hull in
  // counter-clockwise order; `order` receives every processed point's index.
  static std::vector<PlanePoint> ConvexHull(std::vector<PlanePoint> points, std::vector<int>* order = nullptr);
  // a before b around the pivot: a strictly counter-clockwise of b (cross above 1e-10), or
  // collinear with it (|cross| at most 1e-10) and nearer the pivot.
  static bool AngleLess(const PlanePoint& pivot, const PlanePoint& a, const PlanePoint& b);
  // The facing test of two faces: normals' dot below 0.01 and centroids moving apart when
  // each steps back against its normal more than when it steps along it.
  bool AreFacing(const TetraFace& first, const TetraFace& second) const;

 private:
  struct WorkArea;

  void StartWalk(int t, int face);
  void RecordCrossed(int t, bool fromVersion5);
  void PushAcross(int t, int face, const int* faceVertices);
  TetraFace FindSurfaceFaceAroundEdge(int t, int face, int a, int b) const;
  void AddPolygonPoint(const double* x);
  double Tolerance2() const;

  Kernel* kernel_;
  std::vector<TetraFace> walk_;
  std::unordered_set<int> crossedSet_;
  std::unordered_set<TetraFace, IntPairHash> hitSet_;
  std::unique_ptr<WorkArea> work_;
  std::vector<int> crossedList_;
  std::vector<CoverageRecord> records_;
  int mark_ = 0;
};

}  // namespace kyt::kernel
