#pragma once
// The complex insertion engine: finds or makes, for each volume complex of a kernel (a
// hexahedron, prism, pyramid or tetrahedron given by its vertices), a set of tetrahedra
// that fills it exactly, and records that set as the complex's tetra list.
//
// Strategies s of a recovery: 0 looks for an existing filling; 1 removes free interior
// vertices near the complex and swaps around it; 2 swaps with relaxing acceptance,
// recovers the missing complex edges along their segments and forces foreign edges out of
// the collected tetrahedra; 3 recovers each missing edge by split points that are then
// collapsed again, and each missing face through the complex's centroid; 4 replaces the
// tetrahedra inside the complex by the star of its centroid, which stays (kind 6).
//
// Calling order of a step: construct; for each pass ClearTetraMark, SetTetraMark and
// InsertPass; read Progress; destroy. The operations on a work record are static, so that
// a step may build a record alone (InitWork / ReleaseWork) and run ClearMarks,
// CollectVertexElements and RecoverComplex on it.
//
// The operations on a work record return a kernel code (0, -5 out of memory, other
// failure) and set their out value (0 first); a recovery stops at the first code, which
// RecoverComplex, InsertPass and CleanInsideComplexes raise as CheckLegacyError does.
// An operation that would have to change a tetrahedron of another, inserted complex
// stores that complex in `conflictComplex` and stops; the pass then deletes the current
// complex.
#include "foundation/kernel/kernel_fwd.hpp"
#include "volume/complexes/complex_work.hpp"

namespace kyt::volume {

class ComplexInserter {
 public:
  // InitWork on the own record, then the face vertex and tetra lists (10, 20);
  // std::bad_alloc after releasing what was built. Progress and the mark are not set:
  // callers call ClearTetraMark first.
  explicit ComplexInserter(kernel::Kernel& k);
  ~ComplexInserter();
  ComplexInserter(const ComplexInserter&) = delete;
  ComplexInserter& operator=(const ComplexInserter&) = delete;

  void ClearTetraMark() { tetraMark_ = 0; }
  void SetTetraMark(int mark) { tetraMark_ = mark; }
  int TetraMark() const { return tetraMark_; }
  void ResetProgress() { progress_ = 0.0; }
  // Inserted x 100 / attempted of the last pass (0 when it attempted nothing).
  double Progress() const { return progress_; }
  ComplexWork& Work() { return work_; }

  // One pass of strategy s over the complexes not yet inserted, in id order: every one
  // for label 0, else those whose label equals it. A complex with a vertex deleted or
  // outside the mesh is skipped and not counted; one whose recovery met an inserted
  // complex is deleted and not counted. Logs "CI  with s=..." at level 1 when it
  // attempted one. Empties the kernel's key tables at its start and end.
  void InsertPass(int label, int s);

  // Re-inserts every inserted complex that holds a flat tetrahedron lying in one of its
  // quadrilateral faces: around its centroid (strategy 4), else by strategy 0, which
  // counts it "on hold". Logs "Cleaning inside complex ..." at level 1.
  void CleanInsideComplexes();

  // --- the work record
  // Builds every container with its capacity and clears the state; std::bad_alloc after
  // releasing what was built.
  static void InitWork(ComplexWork& w, kernel::Kernel& k);
  // Frees every container (any may be missing); never throws.
  static void ReleaseWork(ComplexWork& w) noexcept;
  // Mark copy 0, tetra set, tetra list and vertex list emptied.
  static void ClearMarks(ComplexWork& w);
  // Makes complex c current and loads its vertices; codes raised.
  static void CollectVertexElements(ComplexWork& w, int c);
  // Tries to insert the current complex (vertices loaded) with strategy s; any s other
  // than 0 to 4 does nothing. Codes raised. The kernel's work sets are emptied before and
  // after.
  static void RecoverComplex(ComplexWork& w, int s);
  // p lies strictly inside the pyramid of base (q0, q1, q2, q3) and apex e: strictly on
  // the apex's side of the four triangles the base's two diagonals make, and strictly on
  // the base's side of the four lateral faces. Exact; a degenerate pyramid holds nothing.
  static bool StrictlyInsidePyramid(const double* const q[4], const double* e, const double* p);
  // The mean of n vertices' coordinates; n <= 0 gives the origin.
  static void ComputeCentroid(const kernel::Kernel& k, const int* ids, int n, double* out);

  // --- strategy 0
  // Collects into the tetra set the tetrahedra that fill the current complex: those on
  // its faces (each face present as one of its triangulations), then at most 9 more
  // reached across faces that are not complex faces. `found` 1 when the set fills it.
  static int CollectComplexTetras(ComplexWork& w, int* found);
  // CollectComplexTetras, then the set recorded as the complex's tetra list.
  static int TakeComplex(ComplexWork& w, int* taken);

  // --- operations shared by the strategies
  // Shell swaps of the edges at v under the record's swap settings; `swaps` counts them.
  static int SwapAroundVertex(ComplexWork& w, int v, int* swaps);
  static int SwapAroundComplex(ComplexWork& w, int* swaps);
  // Removes z by collapsing it (onto `target` when non-zero, which must be a vertex of its
  // ball), unlocking a refused collapse by swaps of its edges and its link edges and, with
  // a target, by moves toward it; at most 99 tries. A removed z is retired.
  static int RemoveVertex(ComplexWork& w, int z, int target, int* removed);
  // Removes the free interior vertices (kinds 2, 5, 7) of the complex's vertex balls that
  // lie within its largest edge of its centroid; `count` receives how many. With
  // `removeFillInPyramid` set, also, for a pyramid complex, the kind-6 vertices that are
  // no complex's vertex, touch no inserted complex and are not kept (`keptFill`): those
  // strictly inside it (StrictlyInsidePyramid), and within that reach the fourth vertex
  // of the tetrahedron on the apex's side of a triangle of either diagonal of the base.
  static int RemoveInnerVertices(ComplexWork& w, int* count);
  // Makes (a, b) an edge by walking the segment and swapping the edge or face it crosses
  // (at most 10 steps); `recovered` 1 when (a, b) is an edge at the end.
  static int RecoverEdgeBySwaps(ComplexWork& w, int a, int b, int* recovered);
  // The complex's edges into the kernel's edge work set (their vertices into the vertex
  // set), its triangular faces into the triangle set.
  static int ProtectComplexEdgesAndTriangles(ComplexWork& w);
  // Both triangulations of every quadrilateral face into the triangle work set.
  static int ProtectQuadTriangulations(ComplexWork& w);

  // --- strategies 1 and 2
  static int RecoverWithRemovals(ComplexWork& w, int* inserted);
  static int RecoverWithSwaps(ComplexWork& w, int* inserted);

  // --- strategies 3 and 4 (complex_point_strategies.cpp)
  // Makes (a, b) an edge by a walk of split points from a toward b, each inserted on the
  // face (or the side of it) that the segment crosses, then collapsed again onto its
  // neighbours in the chain. recovered 1 when (a, b) is an edge and no split point is left.
  // A split point that would enter another complex's tetrahedron sets conflictComplex.
  static int RecoverEdgeBySplits(ComplexWork& w, int a, int b, int* recovered);
  static int CollapseSplitPoints(ComplexWork& w, int a, int b, int* recovered);
  // Makes the face F (3 or 4 vertex ids) present by one star of the complex's centroid,
  // collapsed onto a vertex of F. present 1 when the face is in the mesh at the end.
  static int RecoverFace(ComplexWork& w, const kernel::IntList* face, int* present);
  // A tetrahedron holds the triangle, or the two triangles of one diagonal of the
  // quadrilateral (orientation ignored). Codes raised as CheckLegacyError does.
  static bool IsFacePresent(ComplexWork& w, const kernel::IntList* face);
  // Every complex edge is held by a tetrahedron (a complex without edges passes).
  static int AllEdgesPresent(ComplexWork& w, int* all);
  // `missing` receives the first complex edge (1-based) that no tetrahedron holds, 0 when
  // every edge is in the mesh.
  static int FirstMissingEdge(ComplexWork& w, int* missing);
  static int RecoverWithSplits(ComplexWork& w, int* inserted);
  // The star of the complex's centroid over the tetrahedra strategy 0 collects, when all
  // their vertices are the complex's; the centre stays as a kind-6 vertex.
  static int StarFromCentroid(ComplexWork& w, int* inserted);

 private:
  kernel::Kernel* kernel_;
  ComplexWork work_;
  double progress_;
  int tetraMark_;
  kernel::IntList* faceVertices_ = nullptr;
  kernel::IntList* tetras_ = nullptr;
};

}  // namespace kyt::volume
