// The resilient generalised insertion of one missing triangle (see the header). The
// frame is the one of the plain recovery's resolution form (front of capacity 1111 here,
// vertex rows of 4), with the polygon wrapper stage, the conformity count and the
// statistics added.
#include "surface/insertion/resilient/triangle_generalised_insertion.hpp"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "foundation/connectivity/edge_face_hashes.hpp"
#include "foundation/connectivity/entity_creation.hpp"
#include "foundation/connectivity/surface_lookups.hpp"
#include "foundation/connectivity/work_sets.hpp"
#include "foundation/containers/int_list.hpp"
#include "foundation/containers/key_table.hpp"
#include "foundation/diagnostics/log.hpp"
#include "foundation/errors/exceptions.hpp"
#include "foundation/geometry/triangle_measures.hpp"
#include "foundation/kernel/single_kernel.hpp"
#include "foundation/mesh/mesh_access.hpp"
#include "foundation/mesh/mesh_constants.hpp"
#include "foundation/storage/mesh_storage.hpp"
#include "foundation/topology/composite_records.hpp"
#include "kernel/operations/location/tetra_lookups.hpp"
#include "kernel/operations/shell_swap_options.hpp"
#include "kernel/operations/shells/shell_swapper.hpp"
#include "surface/insertion/backtracking/steiner_backtracking.hpp"
#include "surface/insertion/containers/entity_multi_table.hpp"
#include "surface/insertion/containers/valued_key_table2.hpp"
#include "surface/insertion/context/insertion_enr_context.hpp"
#include "surface/insertion/front/generalised_insertion_context.hpp"
#include "surface/insertion/plain/boundary_edge_split.hpp"
#include "surface/insertion/plain/enforcement_support.hpp"
#include "surface/insertion/plain/triangle_generalised_insertion.hpp"
#include "surface/insertion/polygon/component_reduction.hpp"
#include "surface/insertion/polygon/local_wrapping.hpp"
#include "surface/insertion/polygon/polygon2.hpp"
#include "surface/insertion/reports/intersection_reports.hpp"
#include "surface/insertion/reports/recovery_log_lines.hpp"
#include "surface/insertion/resilient/steiner_vertex_removal.hpp"

namespace kyt::surface::InsertionENR {

namespace {

using kernel::IntList;
using kernel::Kernel;
namespace KernelMesh = kernel::KernelMesh;

thread_local TriangleInsertionProbe* gProbe = nullptr;

// Limits of one call.
constexpr int kBudget = 7111111;
constexpr int kStrictSteinerCap = 311;
constexpr int kSteinerCap = 111111;
constexpr double kReach = 2.000001;  // in units of the numerical resolution
constexpr int kPatience = 21;        // cycles without progress
constexpr int kSweeps = 21;
constexpr int kPatientSweeps = 3;    // from this sweep on, one without removal stops
constexpr int kRemovalAttempts = 111;
constexpr int kLinkListCapacity = 111;
constexpr int kEdgeCountCapacity = 111;
// The wrap's size limit holds while the iteration count is below the cap minus this.
constexpr int kUnlimitedWrapIterations = 4;

// The shell records: builds and splits along the front refuse only work-set edges;
// swaps also keep away from surface edges and faces, over at most 8 ring vertices.
constexpr kernel::ShellSwapOptions kFrontRecord{
    .volumeFloor = 1e-8, .minRing = 3, .maxRing = INT_MAX, .flags = 0x3000 | kernel::kShellRefuseWorkSetEdge};
constexpr kernel::ShellSwapOptions kSwapRecord{
    .volumeFloor = 1e-8,
    .minRing = 3,
    .maxRing = 8,
    .flags = 0x3000 | kernel::kShellRefuseWorkSetEdge | kernel::kShellRefuseSurfaceEdge | kernel::kShellRefuseSurfaceFace};

// What a pass tells the cycles.
enum class Flow { Next, NextCycle, End };

// An IntList owned for the call.
struct ListFree {
  void operator()(IntList* l) const { IntList::Free(l); }
};
using OwnedList = std::unique_ptr<IntList, ListFree>;

bool Holds(const IntList* list, int v) { return std::find(list->data, list->data + list->count, v) != list->data + list->count; }

class ResilientTriangleInsertion {
 public:
  ResilientTriangleInsertion(Context& c, int a, int b, int cc)
      : c_(c), k_(c.kernel), shell_(c.shell1), tri_{a, b, cc} {}
  ~ResilientTriangleInsertion() { RetireSpare(); }
  ResilientTriangleInsertion(const ResilientTriangleInsertion&) = delete;
  ResilientTriangleInsertion& operator=(const ResilientTriangleInsertion&) = delete;

  bool Run() {
    debug_ = c_.strategy.debug != 0;
    if (IsFace()) {
      if (debug_) CountRecovered();
      return true;
    }
    resilientAtEntry_ = Resilient();
    steinerCap_ = resilientAtEntry_ ? kSteinerCap : kStrictSteinerCap;
    reach_ = kReach * k_.mesh.options.numericalResolution;
    triangleId_ = KernelMesh::FindTriangleOfSurfaceVertexArray(k_, tri_);
    KernelMesh::ClearWorkSets(k_);
    IntList::Clear(c_.edgeWorkLists[0]);
    kernel::KeyTable2::Clear(c_.edgeTable);

    front_ = GeneralisedInsertionContext::Resilient(k_);
    if (!front_->BuildPolygons(tri_[0], tri_[1], tri_[2])) return false;
    if (front_->splitVertexCount > 0 && !Resilient()) return false;
    if (FrontHasEdges()) {
      for (int i = 1; i <= front_->polygonCount; ++i) snapshot_.push_back(front_->PolygonVertices(i));
    }
    RunCycles();
    return Conclude();
  }

 private:
  // ------------------------------------------------------------------ helpers
  const double* Point(int v) const { return VertexPoint(k_.mesh, v); }
  void Check(int code) const { kernel::CheckLegacyError(k_, code); }
  bool Resilient() const { return c_.strategy.resilient != 0; }
  bool IsSurface(int v) const { return KernelMesh::VertexKind(k_, v) == kernel::kKindSurface; }
  bool IsCorner(int v) const { return v == tri_[0] || v == tri_[1] || v == tri_[2]; }
  bool FrontHasEdges() const { return front_->frontEdgeCount > 0; }

  bool IsFace() {
    int tetra = 0;
    Check(KernelMesh::CollectVertexBall(k_, tri_[0], tri_[1], tri_[2], 0, &tetra));
    return tetra != 0;
  }

  // In debug mode: a recovered triangle that kept its place (zero distance and area
  // difference, nothing added to the sums).
  void CountRecovered() {
    ++c_.statistics.insertedTriangles;
    ++c_.statistics.recoveredTriangles;
  }

  // The surface edge (p, q), 0 unless both are surface vertices and the edge exists.
  int SurfaceEdge(int p, int q) const {
    if (!IsSurface(p) || !IsSurface(q)) return 0;
    const int pair[2] = {p, q};
    return KernelMesh::FindEdge(k_, pair);
  }

  bool BuildShellOf(kernel::ShellSwapper& shell, int u, int w) {
    int built = 0;
    Check(Insertion::BuildShellOf(shell, u, w, 0, &built));
    return built != 0;
  }
  // Moves `it` on to the next front edge (v, w) that has a shell, built in shell
  // context 1; false past the last edge.
  bool NextFrontShell(ListIterator& it, int* v, int* w) {
    while (it.Next()) {
      it.CurrentPair(v, w);
      if (BuildShellOf(shell_, *v, *w)) return true;
    }
    return false;
  }
  std::vector<int> Ring() const {
    const IntList* ring = shell_.ringVertices;
    return std::vector<int>(ring->data, ring->data + ring->count);
  }

  void RetireSpare() {
    if (spare_ == 0) return;
    KernelMesh::RetireVertex(k_, spare_);
    spare_ = 0;
  }

  // ------------------------------------------------------------------ the cycles
  void RunCycles() {
    for (;;) {
      if (progress_ > bestProgress_) {
        bestProgress_ = progress_;
        patience_ = kPatience;
      } else if (--patience_ < 0) {
        return;
      }
      if (budget_ < 1 || !FrontHasEdges()) return;
      const int start = budget_;
      if (ApexPass() == Flow::End) return;
      if (budget_ < start) continue;
      if (steiner_ >= steinerCap_) return;
      const Flow f = SplitPass();
      if (f == Flow::End) return;
      if (f == Flow::NextCycle) continue;
      if (budget_ == start) return;
    }
  }

  Flow ApexPass() {
    ListIterator it(*front_);
    it.Rewind();
    int v = 0, w = 0;
    const double reach2 = reach_ * reach_;
    while (NextFrontShell(it, &v, &w)) {
      int best = 0;
      double bestDistance = reach2;
      for (const int x : Ring()) {
        if (front_->IsFrontVertex(x)) {
          if (front_->AcceptsApex(it, x)) {
            best = x;
            break;  // a front vertex is taken at once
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
      if (IsSurface(best) && !Resilient()) {
        if (triangleId_ != 0 && !IsCorner(best)) {
          Insertion::MarkIntersectingTriangle(k_, triangleId_);
          ReportTriangleVertexIntersection(c_, best, tri_);
        }
        continue;
      }
      front_->AdvanceFront(it, best);
      ++progress_;
      ++apexTriangles_;
      --budget_;
      if (budget_ < 1 || !FrontHasEdges()) return Flow::End;
    }
    return Flow::Next;
  }

  // Per front edge, the ring pairs that cross T's plane by the reach on both sides; the
  // first one worked on ends the edge's turn.
  Flow SplitPass() {
    ListIterator it(*front_);
    it.Rewind();
    int v = 0, w = 0;
    kernel::ShellSwapper& pairShell = c_.shell2;
    while (NextFrontShell(it, &v, &w)) {
      const std::vector<int> ring = Ring();
      for (std::size_t i = 0; i < ring.size(); ++i) {
        const int pq[2] = {ring[i], ring[(i + 1) % ring.size()]};
        if (front_->IsFrontVertex(pq[0]) || front_->IsFrontVertex(pq[1])) continue;
        if (!(front_->PlaneDistance(Point(pq[0])) <= -reach_) || !(front_->PlaneDistance(Point(pq[1])) >= reach_)) {
          continue;
        }
        double X[3];
        if (!kernel::SegmentPlaneIntersection(Point(pq[0]), Point(pq[1]), Point(tri_[0]), Point(tri_[1]),
                                              Point(tri_[2]), X, nullptr)) {
          continue;
        }
        if (!front_->AcceptsPoint(it, X)) continue;
        int e = SurfaceEdge(pq[0], pq[1]);
        if (e != 0 && !Resilient()) {
          if (triangleId_ != 0 && !IsCorner(pq[0]) && !IsCorner(pq[1])) {
            Insertion::MarkIntersectingEdge(k_, e);
            Insertion::MarkIntersectingTriangle(k_, triangleId_);
            ReportEdgeFaceIntersection(c_, pq, tri_);
          }
          continue;
        }
        if (!BuildShellOf(pairShell, pq[0], pq[1])) continue;
        if (e == 0 && kernel::KeyTable2::Find(c_.edgeTable, pq) == 0) {
          int swapped = 0;
          Check(pairShell.SwapShell(&kSwapRecord, &swapped));
          if (swapped != 0) {
            kernel::KeyTable2::Insert(c_.edgeTable, pq);
            ++swaps_;
            ++progress_;
            --budget_;
            return budget_ < 1 ? Flow::End : Flow::NextCycle;
          }
        }
        if (spare_ == 0) {
          spare_ = KernelMesh::AppendVertex(k_, kernel::kKindFreePoint);
          if (spare_ == 0) throw std::bad_alloc();
        }
        std::copy(X, X + 3, VertexPoint(k_.mesh, spare_));
        int done = 0;
        if (gProbe == nullptr || !gProbe->refuseSplits) Check(pairShell.ProcessEdge(spare_, &kFrontRecord, &done));
        if (done == 0 && Resilient() && c_.strategy.backtrack != 0) {
          const int vw[2] = {v, w};
          const int result = Backtrack(c_, spare_, nullptr, 0, vw, 1, nullptr, 0, 1, true, false);
          if (gProbe != nullptr) gProbe->backtrackResults.push_back(result);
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
          continue;  // the next pair; the spare vertex is kept for a later split
        }
        const int s = spare_;
        spare_ = 0;
        ++steiner_;
        if (e != 0) {
          int tetra = 0;
          Check(KernelMesh::CollectEdgeShell(k_, pq[0], pq[1], 0, &tetra));
          if (tetra == 0) {
            Insertion::MakeSurfaceVertex(k_, s);
            SplitBoundaryEdge(c_, e, s);
          }
        }
        --budget_;
        if (budget_ < 1) return Flow::End;
        front_->AdvanceFront(it, s);
        ++progress_;
        --budget_;
        if (budget_ < 1 || !FrontHasEdges()) return Flow::End;
        break;  // the next front edge
      }
    }
    return Flow::Next;
  }

  // ------------------------------------------------------------------ after the cycles
  bool Conclude() {
    remainingFrontEdges_ = front_->frontEdgeCount;
    if (gProbe != nullptr) gProbe->frontEdgesAfterCycles = remainingFrontEdges_;
    link_ = EntityMultiTable::BuildFromTriangles(k_, *front_);
    IntList* frontList = c_.edgeWorkLists[0];
    IntList::Clear(frontList);
    front_->CopyFrontVertices(frontList);
    list_.reset(IntList::Create(kLinkListCapacity));
    if (list_ == nullptr) throw std::bad_alloc();
    if (frontList->count > 0 && IntList::AppendList(list_.get(), frontList) != frontList->count) throw std::bad_alloc();

    if (c_.strategy.polygonWrapper != 0 && k_.mesh.options.resilientInsertion != 0) WrapOpenPolygons();
    if (gProbe != nullptr) gProbe->remainingFrontEdges = remainingFrontEdges_;

    int surfaceVertices = 0;
    for (int i = 1; i <= list_->count; ++i) surfaceVertices += IsSurface(IntList::At(list_.get(), i)) ? 1 : 0;
    CountNonConformingEdges();
    const bool lost = !CleanUp(surfaceVertices);
    if (gProbe != nullptr) gProbe->lostVertex = lost;

    const bool result = Decide(lost);
    if (k_.params.IsDebug()) {
      LogGeneralisedInsertion(k_, 2, "triangle generalised insertion : ", tri_[0], " ", tri_[1], " ", tri_[2], " : ",
                              result, "  inserted area: ", front_->insertedArea, " / ", front_->triangleArea,
                              "  uninserted boundary edges : ", remainingFrontEdges_, "  operations : ",
                              apexTriangles_, " + ", swaps_, " + ", steiner_, " + ", 0, " + ", 0,
                              "  boundary non-conformity : ", front_->splitVertexCount,
                              "  created and reused triangles : ", created_ + reused_, " (", created_, " + ",
                              reused_, " )");
    }
    return result;
  }

  bool Decide(bool lost) {
    if (lost || remainingFrontEdges_ > 0) return FailurePath();
    if (front_->splitVertexCount == 0 && list_->count == 0) {
      if (debug_) CountRecovered();
      return true;
    }
    if (!Resilient() && !resilientAtEntry_) return FailurePath();
    if (debug_) AddDeviations();
    if (triangleId_ == 0) {
      if (debug_) ++c_.statistics.insertedTriangles;
      return true;
    }
    Commit();
    return true;
  }

  bool FailurePath() {
    if (front_->splitVertexCount > 0 || !IsFace()) return false;
    if (debug_) CountRecovered();
    return true;
  }

  // The open polygons of the front, reduced by the faces the front created and wrapped
  // component by component. The remaining front edge count becomes 0 only when every
  // polygon was done without a failing component.
  void WrapOpenPolygons() {
    Polygon2 wrap(k_, shell_);
    if (remainingFrontEdges_ <= 0) return;
    const bool sizeLimit = c_.strategy.iteration < c_.strategy.iterationCap - kUnlimitedWrapIterations;
    bool failed = false;
    ListIterator it(*front_);
    it.Rewind();
    for (;;) {
      ReductionPolygon reduction(k_, shell_);
      if (!reduction.InitFromFront(it, tri_[0], tri_[1], tri_[2])) return;
      if (!ReducePolygon(reduction, front_->triangleTable.get())) {
        kernel::Log(k_, 1, "Failed Reduction");
        return;
      }
      std::vector<int> open;
      for (const auto& [id, component] : reduction.components) {
        if (component.closed == 0) open.push_back(id);
      }
      std::sort(open.begin(), open.end());
      for (const int id : open) {
        if (gProbe != nullptr) ++gProbe->wrappedComponents;
        // An empty bubble (or one that misses a border edge) is a failed wrap, not a
        // polygon handed to the wrap.
        const bool wrapped = wrap.InitFromLoop(reduction.components.at(id).loop, tri_[0], tri_[1], tri_[2]) &&
                             (gProbe == nullptr || !gProbe->refuseBubbles) && wrap.CollectBubble() && WrapPolygon(wrap, front_->triangleTable.get(), sizeLimit);
        if (!wrapped) {
          if (gProbe != nullptr) ++gProbe->failedComponents;
          failed = true;
          break;  // the polygon's other components are skipped
        }
        TakeProduced(wrap);
      }
      if (!it.NextPolygon()) break;
    }
    if (!failed) remainingFrontEdges_ = 0;
  }

  void TakeProduced(Polygon2& wrap) {
    const kernel::KeyTable3* produced = wrap.producedTriangles;
    for (int entry = 1; entry <= produced->count; ++entry) {
      const int t[3] = {produced->keys[3 * entry], produced->keys[3 * entry + 1], produced->keys[3 * entry + 2]};
      EntityMultiTable::AddTriangle(*link_, t);
      for (const int u : t) {
        if (!Holds(list_.get(), u) && IntList::Append(list_.get(), u) == 0) throw std::bad_alloc();
      }
      for (int s = 0; s < 3; ++s) {
        const int pair[2] = {t[s], t[(s + 1) % 3]};
        Check(KernelMesh::AddWorkSetEdge(k_, pair));
      }
      Check(KernelMesh::AddWorkSetTriangle(k_, t));
      wrapperProduced_ = true;
    }
  }

  // Whether (u, w) are consecutive (either way, cyclically) in a polygon of the snapshot.
  bool OnInitialBorder(int u, int w) const {
    for (const std::vector<int>& polygon : snapshot_) {
      const std::size_t n = polygon.size();
      for (std::size_t i = 0; i < n; ++i) {
        const int p = polygon[i], q = polygon[(i + 1) % n];
        if ((p == u && q == w) || (p == w && q == u)) return true;
      }
    }
    return false;
  }

  // The created surface's edges held by more than two of its triangles, or by two when
  // they lie on T's initial border: reported at maximal verbosity, counted in debug mode.
  void CountNonConformingEdges() {
    kernel::KeyTable3* committed = c_.triangleTable2;
    kernel::KeyTable3::Clear(committed);
    EntityMultiTable::CollectTriangles(*link_, committed);
    surface::KeyTable2 counts(kEdgeCountCapacity, kEdgeCountCapacity);
    for (int entry = 1; entry <= committed->count; ++entry) {
      const int* t = &committed->keys[3 * entry];
      for (int s = 0; s < 3; ++s) {
        const int pair[2] = {t[s], t[(s + 1) % 3]};
        const int found = kernel::KeyTable2::Find(&counts, pair);
        if (found == 0) {
          surface::KeyTable2::SetValue(counts, pair, 1);
        } else {
          ++counts.values[found];
        }
      }
    }
    const bool verbose = k_.params.verbose.isSet && k_.params.GetVerbose() >= kernel::kVerboseMaximal;
    int nonConforming = 0;
    bool initialBorder = false;
    for (int entry = 1; entry <= counts.count; ++entry) {
      const int n = counts.values[entry];
      const bool on = OnInitialBorder(counts.keys[2 * entry], counts.keys[2 * entry + 1]);
      if (!(n > 2 || (on && n == 2))) continue;
      ++nonConforming;
      initialBorder = initialBorder || on;
      if (verbose) {
        kernel::SendMessage(k_, 0, kernel::Severity::Log,
                            "edge with " + std::to_string(n) + " triangle around, in initial components ? " +
                                (on ? "1" : "0"));
      }
    }
    if (debug_ && nonConforming > 0) {
      ++c_.statistics.nonManifoldBorderPolygons;
      if (initialBorder) ++c_.statistics.nonManifoldEdgePolygons;
    }
  }

  // The sweeps that collapse the vertices the surface took in. False when a vertex had
  // no tetrahedron (it is retired then, and nothing may be committed through it).
  bool CleanUp(int surfaceVertices) {
    IntList* list = list_.get();
    kernel::KeyTable1* neighbours = c_.vertexTable;
    const bool remain = remainingFrontEdges_ > 0;
    for (int sweep = 1;; ++sweep) {
      const int auxiliary = sweep == 1 ? 0 : remain ? 1 : Resilient() ? 11 : 31;
      int removed = 0;
      for (int i = 1; i <= list->count;) {
        const int v = IntList::At(list, i);
        if (IsSurface(v)) {
          ++i;
          continue;
        }
        kernel::KeyTable1::Clear(neighbours);
        EntityMultiTable::CollectNeighbours(*link_, v, *neighbours);
        const int r = RemoveSteinerVertex(c_, v, nullptr, 0, neighbours, auxiliary, kRemovalAttempts);
        if (gProbe != nullptr) gProbe->removalResults.push_back(r);
        if (r == 0) {
          ++i;
          continue;
        }
        list->data[i - 1] = list->data[list->count - 1];
        --list->count;
        if (r < 0) return false;
        EntityMultiTable::ReplaceVertex(*link_, v, r);
        ++removed;
      }
      if (sweep == kSweeps || list->count <= surfaceVertices || (sweep >= kPatientSweeps && removed == 0)) {
        return true;
      }
    }
  }

  // Debug mode: the distance of the surface's vertices to T's plane and its area
  // difference to T, into the statistics.
  void AddDeviations() {
    kernel::KeyTable3* committed = c_.triangleTable2;
    kernel::KeyTable3::Clear(committed);
    EntityMultiTable::CollectTriangles(*link_, committed);
    Statistics& s = c_.statistics;
    if (committed->count == 0) return;  // a zero area difference
    double sum = 0.0, largest = 0.0;
    for (int i = 1; i <= list_->count; ++i) {
      const double d = std::fabs(front_->PlaneDistance(Point(IntList::At(list_.get(), i))));
      sum += d;
      largest = std::max(largest, d);
    }
    const double mean = list_->count > 0 ? sum / list_->count : 0.0;
    s.planeDistance[0] += mean;
    s.planeDistance[1] += mean * mean;
    if (largest > s.maxPlaneDistance) {
      s.maxPlaneDistance = largest;
      std::copy(tri_, tri_ + 3, s.maxPlaneDistanceTriangle);
    }
    double area = 0.0;
    for (int entry = 1; entry <= committed->count; ++entry) {
      const int* t = &committed->keys[3 * entry];
      area += kernel::TriangleArea(Point(t[0]), Point(t[1]), Point(t[2]));
    }
    const double difference = area - kernel::TriangleArea(Point(tri_[0]), Point(tri_[1]), Point(tri_[2]));
    s.areaDiff[0] += difference;
    s.areaDiff[1] += difference * difference;
    if (difference > s.maxAreaDiff) {
      s.maxAreaDiff = difference;
      std::copy(tri_, tri_ + 3, s.maxAreaDiffTriangle);
    }
  }

  // The created surface becomes surface triangles in T's place.
  void Commit() {
    kernel::KeyTable3* committed = c_.triangleTable2;
    kernel::KeyTable3::Clear(committed);
    EntityMultiTable::CollectTriangles(*link_, committed);
    kernel::MeshStore& m = k_.mesh;
    if (m.edgeMarks != nullptr) {
      for (int entry = 1; entry <= committed->count; ++entry) {
        const int* t = &committed->keys[3 * entry];
        for (int s = 0; s < 3; ++s) {
          const int e = SurfaceEdge(t[s], t[(s + 1) % 3]);
          if (e != 0 && EdgeMark(m, e) != 0) {
            KernelMesh::LogText(k_, 1, "Almost unexpected non-compatible edge");
            break;
          }
        }
      }
    }
    const bool sides = m.triangleSideDomains[0] != nullptr && m.triangleSideDomains[1] != nullptr;
    for (int entry = 1; entry <= committed->count; ++entry) {
      const int t[3] = {committed->keys[3 * entry], committed->keys[3 * entry + 1], committed->keys[3 * entry + 2]};
      for (const int u : t) {
        if (!IsSurface(u)) Insertion::MakeSurfaceVertex(k_, u);
      }
      const int existing = KernelMesh::FindTriangle(k_, t);
      if (existing != 0) {
        ++reused_;
        KernelMesh::MergeTriangleTopoFaces(k_, existing, triangleId_);
        if (sides) {
          KernelMesh::UnmarkTriangleTopology(k_, existing);
          TriangleSideDomain(m, existing, 0) = 0;
          TriangleSideDomain(m, existing, 1) = 0;
          if (debug_) ++c_.statistics.lostOrientationTriangles;
        }
        continue;
      }
      ++created_;
      int id = 0;
      Check(KernelMesh::NewTriangle(k_, t, &id));
      Check(KernelMesh::CopyTriangleAttributes(k_, triangleId_, id));
      for (const int u : t) VertexFlags(m, u) &= static_cast<std::uint8_t>(~kernel::kVertexUntouched);
      if (wrapperProduced_) {
        if (sides) {
          TriangleSideDomain(m, id, 0) = 0;
          TriangleSideDomain(m, id, 1) = 0;
        }
        if (debug_) ++c_.statistics.lostOrientationTriangles;
      }
    }
    if (kernel::KeyTable3::Find(committed, tri_) == 0) DropTriangle(c_, triangleId_);
    if (debug_) ++c_.statistics.insertedTriangles;
  }

  Context& c_;
  Kernel& k_;
  kernel::ShellSwapper& shell_;
  int tri_[3];

  bool debug_ = false;
  bool resilientAtEntry_ = false;
  double reach_ = 0.0;
  int triangleId_ = 0;
  int budget_ = kBudget;
  int steinerCap_ = kStrictSteinerCap;
  int progress_ = 0;
  int bestProgress_ = -1;
  int patience_ = kPatience;
  int apexTriangles_ = 0;
  int swaps_ = 0;
  int steiner_ = 0;
  int created_ = 0;
  int reused_ = 0;
  int remainingFrontEdges_ = 0;
  int spare_ = 0;  // a kind-5 vertex appended for a split that has not succeeded yet
  bool wrapperProduced_ = false;
  std::vector<std::vector<int>> snapshot_;  // the front's polygons before the cycles
  std::unique_ptr<GeneralisedInsertionContext> front_;
  std::unique_ptr<EntityMultiTable> link_;
  OwnedList list_;
};

}  // namespace

bool InsertTriangleGeneralised(Context& context, int a, int b, int c) {
  if (gProbe != nullptr) {
    gProbe->frontEdgesAfterCycles = -1;
    gProbe->remainingFrontEdges = -1;
    gProbe->lostVertex = false;
  }
  ResilientTriangleInsertion insertion(context, a, b, c);
  return insertion.Run();
}

void SetTriangleInsertionProbe(TriangleInsertionProbe* probe) { gProbe = probe; }

}  // namespace kyt::surface::InsertionENR
