// The shared frame of the generalised insertion of one missing triangle (see the header).
#include "surface/insertion/plain/front_triangle_insertion.hpp"

#include <algorithm>
#include <cstddef>
#include <new>

#include "foundation/connectivity/edge_face_hashes.hpp"
#include "foundation/containers/int_list.hpp"
#include "foundation/containers/key_table.hpp"
#include "foundation/diagnostics/log.hpp"
#include "foundation/errors/exceptions.hpp"
#include "foundation/kernel/single_kernel.hpp"
#include "foundation/mesh/mesh_access.hpp"
#include "foundation/mesh/mesh_constants.hpp"
#include "foundation/storage/mesh_storage.hpp"
#include "foundation/topology/composite_records.hpp"
#include "kernel/operations/location/tetra_lookups.hpp"
#include "kernel/operations/shells/shell_swapper.hpp"
#include "surface/insertion/containers/entity_multi_table.hpp"
#include "surface/insertion/front/generalised_insertion_context.hpp"
#include "surface/insertion/plain/enforcement_support.hpp"
#include "surface/insertion/reports/recovery_log_lines.hpp"

namespace kyt::surface {

using kernel::IntList;
namespace KernelMesh = kernel::KernelMesh;

// The three corners are copied, while the kernel and both swappers are held by reference and must
// outlive this object. front_ and link_ start out null and tol_ and tol2_ zero, so the deriving
// recovery has to set them before it runs a pass, asks FrontHasEdges or collects created
// triangles.
FrontTriangleInsertion::FrontTriangleInsertion(kernel::Kernel& k, kernel::ShellSwapper& shell,
                                               kernel::ShellSwapper& pairShell, const int* tri, SplitRules rules)
    : k_(k), shell_(shell), pairShell_(pairShell), tri_{tri[0], tri[1], tri[2]}, rules_(rules) {}

// Defined here because the header only forward-declares the types behind front_ and link_, and
// unique_ptr needs them complete to delete them.
FrontTriangleInsertion::~FrontTriangleInsertion() = default;

const double* FrontTriangleInsertion::Point(int v) const { return VertexPoint(k_.mesh, v); }

void FrontTriangleInsertion::Check(int code) const { kernel::CheckLegacyError(k_, code); }

bool FrontTriangleInsertion::IsSurface(int v) const {
  return KernelMesh::VertexKind(k_, v) == kernel::kKindSurface;
}

bool FrontTriangleInsertion::FrontHasEdges() const { return front_->frontEdgeCount > 0; }

bool FrontTriangleInsertion::IsFace() {
  int tetra = 0;
  Check(KernelMesh::CollectVertexBall(k_, tri_[0], tri_[1], tri_[2], 0, &tetra));
  return tetra != 0;
}

// A result of 0 also covers pairs with a non-surface end; ReachSplitPass reads it as leave to swap
// the edge away.
int FrontTriangleInsertion::SurfaceEdge(int p, int q) const {
  if (!IsSurface(p) || !IsSurface(q)) return 0;
  const int pair[2] = {p, q};
  return KernelMesh::FindEdge(k_, pair);
}

bool FrontTriangleInsertion::BuildShellOf(kernel::ShellSwapper& shell, int u, int w) {
  int built = 0;
  Check(Insertion::BuildShellOf(shell, u, w, 0, &built));
  return built != 0;
}

// On true, the iterator still stands on the edge whose shell is in shell_, so Ring and the
// acceptance tests that take `it` speak of the same front edge. Edges without a shell are passed
// over silently and stay on the front.
bool FrontTriangleInsertion::NextFrontShell(InsertionENR::ListIterator& it, int* v, int* w) {
  while (it.Next()) {
    it.CurrentPair(v, w);
    if (BuildShellOf(*v, *w)) return true;
  }
  return false;
}

// Returns a copy, so a pass can go on looping over it whatever later happens to the swapper's own
// list.
std::vector<int> FrontTriangleInsertion::Ring() const {
  const IntList* ring = shell_.ringVertices;
  return std::vector<int>(ring->data, ring->data + ring->count);
}

// Clearing spare_ makes a second call do nothing.
void FrontTriangleInsertion::RetireSpare() {
  if (spare_ == 0) return;
  KernelMesh::RetireVertex(k_, spare_);
  spare_ = 0;
}

// bestProgress_ starts at -1, so the first call counts as progress even with progress_ at 0 and
// fills patience_ to 21. After that, 21 calls without a new best bring it down to 0 and still
// return true; the next one returns false.
bool FrontTriangleInsertion::Patient() {
  if (progress_ > bestProgress_) {
    bestProgress_ = progress_;
    patience_ = kFrontPatience;
    return true;
  }
  return --patience_ >= 0;
}

void FrontTriangleInsertion::CollectCreated(kernel::KeyTable3* into) {
  kernel::KeyTable3::Clear(into);
  EntityMultiTable::CollectTriangles(*link_, into);
}

bool FrontTriangleInsertion::LogMarkedSides(const kernel::KeyTable3* created, bool stopAtFirst) {
  const kernel::MeshStore& m = k_.mesh;
  if (m.edgeMarks == nullptr) return false;
  bool found = false;
  // Entries count from 1, so entry 1 has its corners at keys[3] to keys[5].
  for (int entry = 1; entry <= created->count; ++entry) {
    const int* t = &created->keys[3 * entry];
    for (int s = 0; s < 3; ++s) {
      const int e = SurfaceEdge(t[s], t[(s + 1) % 3]);
      if (e != 0 && EdgeMark(m, e) != 0) {
        KernelMesh::LogText(k_, 1, "Almost unexpected non-compatible edge");
        if (stopAtFirst) return true;
        found = true;
        break;
      }
    }
  }
  return found;
}

void FrontTriangleInsertion::LogSummary(bool result, int moves) {
  LogGeneralisedInsertion(k_, 2, "triangle generalised insertion : ", tri_[0], " ", tri_[1], " ", tri_[2], " : ",
                          result, "  inserted area: ", front_->insertedArea, " / ", front_->triangleArea,
                          "  uninserted boundary edges : ", remainingFrontEdges_, "  operations : ", apexTriangles_,
                          " + ", swaps_, " + ", steiner_, " + ", moves, " + ", 0, "  boundary non-conformity : ",
                          front_->splitVertexCount, "  created and reused triangles : ", created_ + reused_, " (",
                          created_, " + ", reused_, " )");
}

FrontTriangleInsertion::Flow FrontTriangleInsertion::ReachApexPass() {
  InsertionENR::ListIterator it(*front_);
  it.Rewind();
  int v = 0, w = 0;
  const double reach2 = tol2_;
  while (NextFrontShell(it, &v, &w)) {
    int best = 0;
    // tol2_ is compared with squared distances, so it must hold the square of the reach. The `best
    // == 0` test below lets a vertex at exactly the reach in: with tol2_ = 4 and admissible
    // squared distances 4, 1, 1, the first is taken, the second replaces it, and the third loses
    // the tie.
    double bestDistance = reach2;
    for (const int x : Ring()) {
      if (front_->IsFrontVertex(x)) {
        if (front_->AcceptsApex(it, x)) {
          best = x;
          break;  // the first admissible front vertex wins outright
        }
        continue;
      }
      const double d = front_->PlaneDistanceSquared(Point(x));
      if (d <= reach2 && (best == 0 || d < bestDistance) && front_->AcceptsApex(it, x)) {
        best = x;
        bestDistance = d;
      }
    }
    if (best == 0) continue;
    // In a strict call a surface vertex blocks this front edge: no second-best ring vertex is
    // tried, and the edge stays on the front. A corner of T is no intersection, so it is skipped
    // without a mark or report.
    if (IsSurface(best) && Strict()) {
      if (triangleId_ != 0 && !IsCorner(best)) {
        Insertion::MarkIntersectingTriangle(k_, triangleId_);
        ReportApexVertex(best);
      }
      continue;
    }
    front_->AdvanceFront(it, best);
    ++apexTriangles_;
    ++progress_;
    --budget_;
    // End covers both a spent budget and a closed front; the caller tells them apart with
    // FrontHasEdges.
    if (budget_ < 1 || !FrontHasEdges()) return Flow::End;
  }
  return Flow::Next;
}

FrontTriangleInsertion::Flow FrontTriangleInsertion::ReachSplitPass() {
  InsertionENR::ListIterator it(*front_);
  it.Rewind();
  int v = 0, w = 0;
  while (NextFrontShell(it, &v, &w)) {
    const std::vector<int> ring = Ring();
    for (std::size_t i = 0; i < ring.size(); ++i) {
      // The modulo closes the ring, pairing the last vertex with the first.
      const int pq[2] = {ring[i], ring[(i + 1) % ring.size()]};
      if (front_->IsFrontVertex(pq[0]) || front_->IsFrontVertex(pq[1])) continue;
      // The pair must run from below the plane to above it, clear of it by tol_ at both ends. With
      // tol_ = 0.5, distances -0.6 and 0.7 pass, while -0.6 and 0.4 do not, nor does the reverse
      // order 0.7 and -0.6. The negated form also rejects NaN.
      if (!(front_->PlaneDistance(Point(pq[0])) <= -tol_) || !(front_->PlaneDistance(Point(pq[1])) >= tol_)) continue;
      double X[3];
      if (!kernel::SegmentPlaneIntersection(Point(pq[0]), Point(pq[1]), Point(tri_[0]), Point(tri_[1]),
                                            Point(tri_[2]), X, nullptr)) {
        continue;
      }
      if (!front_->AcceptsPoint(it, X)) continue;
      int e = SurfaceEdge(pq[0], pq[1]);
      if (e != 0 && Strict()) {
        if (triangleId_ != 0 && !IsCorner(pq[0]) && !IsCorner(pq[1])) {
          Insertion::MarkIntersectingEdge(k_, e);
          Insertion::MarkIntersectingTriangle(k_, triangleId_);
          ReportCrossingEdge(pq);
        }
        continue;
      }
      // The crossing edge gets its own swapper, so the shell of front edge (v, w) in shell_ is not
      // overwritten.
      if (!BuildShellOf(pairShell_, pq[0], pq[1])) continue;
      kernel::KeyTable2* swapped = SwappedEdges();
      // A swap is tried before a split because it needs no new vertex. Surface edges are excluded,
      // and so are edges in the table: without it, an edge that came back could be swapped away
      // again and again. After a successful swap the copied ring may be out of date, so the pass
      // ends and a new cycle starts.
      if (e == 0 && kernel::KeyTable2::Find(swapped, pq) == 0) {
        int done = 0;
        Check(pairShell_.SwapShell(&kFrontSwapRecord, &done));
        if (done != 0) {
          kernel::KeyTable2::Insert(swapped, pq);
          ++swaps_;
          ++progress_;
          --budget_;
          return budget_ < 1 ? Flow::End : Flow::NextCycle;
        }
      }
      // A spare left by a refused split is used again, and its coordinates are overwritten with X
      // just below, so failed splits do not pile up vertices.
      if (spare_ == 0) {
        spare_ = KernelMesh::AppendVertex(k_, kernel::kKindFreePoint);
        if (spare_ == 0) throw std::bad_alloc();
      }
      std::copy(X, X + 3, VertexPoint(k_.mesh, spare_));
      int done = 0;
      if (!RefusesSplits()) Check(pairShell_.ProcessEdge(spare_, &kFrontRecord, &done));
      if (done == 0 && Backtracks()) {
        const int vw[2] = {v, w};
        const int result = BacktrackSplit(vw);
        // Results 1 and 2 finish this front edge at the cost of one budget unit; with 2 the spare
        // has been used up and is let go. From 3 up the split counts as done, and clearing e skips
        // the surface bookkeeping below. Any other result leaves the split refused.
        if (result == 1 || result == 2) {
          --budget_;
          if (result == 2) {
            ++steiner_;
            spare_ = 0;
          }
          if (budget_ < 1) return Flow::End;
          break;  // the next front edge
        }
        if (result >= 3) {
          e = 0;
          done = 1;
        }
      }
      if (done == 0) {
        if (k_.params.IsDebug()) {
          KernelMesh::LogTextIntTextInt2(k_, 2, "  splif ", SurfaceEdge(v, w), " ", SurfaceEdge(pq[0], pq[1]));
        }
        // The spare vertex is kept for a later split.
        if (rules_.nextPairAfterFailedSplit) continue;
        break;
      }
      // The vertex now belongs to the mesh, so spare_ must be cleared before anything can end the
      // call, or RetireSpare would retire a vertex in use.
      const int s = spare_;
      spare_ = 0;
      ++steiner_;
      if (e != 0) {
        int tetra = 0;
        // The surface edge is replaced only if no tetrahedron holds (p, q) any more. The vertex
        // becomes a surface vertex first, since SplitSurfaceEdge expects one.
        Check(KernelMesh::CollectEdgeShell(k_, pq[0], pq[1], 0, &tetra));
        if (tetra == 0) {
          Insertion::MakeSurfaceVertex(k_, s);
          SplitSurfaceEdge(e, s);
        }
      }
      --budget_;
      // A split and its advance cost one unit each. With budget_ at 1, this rule ends the call
      // before the front takes in s; without it the front still advances, and the test below ends
      // the call.
      if (rules_.budgetBeforeAdvance && budget_ < 1) return Flow::End;
      front_->AdvanceFront(it, s);
      ++progress_;
      --budget_;
      if (budget_ < 1 || !FrontHasEdges()) return Flow::End;
      break;  // the split pass goes on with the next front edge
    }
  }
  return Flow::Next;
}

}  // namespace kyt::surface
