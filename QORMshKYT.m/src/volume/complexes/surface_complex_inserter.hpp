#pragma once
// The surface twin of the complex insertion engine: finds, for each surface complex of a
// kernel (a triangle or a quadrilateral of the boundary; polygons are never inserted), the
// surface triangles that form it, one for a triangle and two sharing a diagonal for a
// quadrilateral, changing the surface triangulation by edge flips and vertex collapses
// where they are missing, and records them as the complex's triangle list.
//
// Strategies s of a pass: 0 only looks; any other value first makes every side a
// surface edge, then removes the surface vertices that lie inside the complex, and
// repeats while that removes one. With s = 1 the operators also keep to the topological
// faces and edges of the surface.
//
// Calling order: construct; for each pass ClearTetraMark, store the mark, Run, read
// progress. Kernel codes are raised as CheckLegacyError does (-5 std::bad_alloc, another
// one "A KYT Legacy kernel error occurred"); complexes inserted before stay inserted. The
// pass needs what the local remesher reads (neighbours, vertex links, edge and face
// hashes, both owner lists, the kernel's work sets) and the surface complex table.
#include <memory>

#include "foundation/connectivity/work_lists.hpp"
#include "foundation/kernel/kernel_fwd.hpp"
#include "kernel/operations/kernel_ref.hpp"

namespace kyt::kernel {

struct IntList;
struct KeyTable1;
struct KeyTable2;
class LocalRemesher;

struct SurfaceComplexWork {
  Kernel* kernel = nullptr;
  int complex = 0;                  // the current surface complex
  IntList* vertices = nullptr;      // its vertex cycle
  IntList* triangles = nullptr;     // its triangles once recorded, read back for the orientation
  KeyTable1* collected = nullptr;   // triangle ids collected for it
  IntList* recording = nullptr;     // the collected set as a list
  KernelWorkLists balls[2] = {};    // 0 removal of inner surface vertices, 1 side recovery
  KeyTable1* candidates = nullptr;  // surface vertices lying inside the complex
  KeyTable2* blocked = nullptr;     // sides whose flip the remesher refused
  std::unique_ptr<LocalRemesher> remesher;
  KernelRef finder{nullptr};

  SurfaceComplexWork() = default;
  ~SurfaceComplexWork();
  SurfaceComplexWork(const SurfaceComplexWork&) = delete;
  SurfaceComplexWork& operator=(const SurfaceComplexWork&) = delete;

  // Builds every container; std::bad_alloc after releasing what was built.
  void Init(Kernel& k);
  void Release() noexcept;
  // Triangle list, recording list and collected set emptied.
  void ClearState();

  // The operations return a kernel code (0, -5 out of memory, another failure).
  // Tries to insert the current complex (its cycle loaded) with strategy s.
  int RecoverSurfaceComplex(int s);
  // The surface triangles on the complex's vertex triples into the collected set.
  int CollectSurfaceTriangles();
  int CollectTriangle(int a, int b, int c);
  // The collected set forms the complex: one triangle on its three vertices, or two that
  // share a diagonal of the quadrilateral.
  bool MatchesComplex() const;
  // The collected set becomes the complex's triangle list; the cycle is reversed when the
  // triangles run its first side the other way.
  int Record();
  // Makes (a, b) a surface edge: a volume edge (a, b) is swapped out of the volume mesh,
  // then the surface edges facing b from a are flipped. recovered = 1 on success.
  int RecoverSide(int a, int b, int s, int* recovered);
  // Collapses the surface vertices (no topological vertex, not a corner of the complex)
  // lying on the complex near its corners; count = how many went.
  int RemoveInnerSurfaceVertices(int s, int* count);
  bool LiesOnComplex(int u) const;
  // Collapses u along the first of its surface edges that allows it; collapsed = 1 then.
  int CollapseSurfaceVertex(int u, int s, int* collapsed);
};

class SurfaceComplexInserter {
 public:
  // Builds the work record; std::bad_alloc after releasing what was built.
  explicit SurfaceComplexInserter(Kernel& k);
  ~SurfaceComplexInserter();
  SurfaceComplexInserter(const SurfaceComplexInserter&) = delete;
  SurfaceComplexInserter& operator=(const SurfaceComplexInserter&) = delete;

  void ClearTetraMark() { mark = 0; }
  void SetTetraMark(int value) { mark = value; }
  // The progress of the next pass starts from 0.
  void ResetCount() { progress = 0.0; }
  // One pass of strategy s over the surface complexes not yet inserted, in id order:
  // every one for label 0, else those whose label equals it. A complex with a deleted
  // vertex or one without a tetrahedron is skipped and not counted. Logs "SCI with s=..."
  // at level 1 when it attempted one and leaves inserted x 100 / attempted in progress.
  void Run(int label, int s);

  Kernel* kernel;
  SurfaceComplexWork work;
  double progress = 0.0;
  int mark = 0;  // byte stamp callers store before a pass; the pass's operators run without one
};

// The name the boundary layers use for the surface pass.
using VertexInsertionPass = SurfaceComplexInserter;

}  // namespace kyt::kernel
