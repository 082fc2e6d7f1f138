// The resilient generalised insertion of one missing triangle (see the header). The
// frame, with its apex and split passes, is the one of the plain recovery's resolution
// form (FrontTriangleInsertion; front of capacity 1111 here, vertex rows of 4), with the
// polygon wrapper stage, the conformity count and the statistics added.
#include "surface/insertion/resilient/triangle_generalised_insertion.hpp"

#include <algorithm>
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
#include "kernel/operations/shells/shell_swapper.hpp"
#include "surface/insertion/backtracking/steiner_backtracking.hpp"
#include "surface/insertion/containers/entity_multi_table.hpp"
#include "surface/insertion/containers/valued_key_table2.hpp"
#include "surface/insertion/context/insertion_enr_context.hpp"
#include "surface/insertion/front/generalised_insertion_context.hpp"
#include "surface/insertion/plain/boundary_edge_split.hpp"
#include "surface/insertion/plain/enforcement_support.hpp"
#include "surface/insertion/plain/front_triangle_insertion.hpp"
#include "surface/insertion/plain/triangle_generalised_insertion.hpp"
#include "surface/insertion/polygon/component_reduction.hpp"
#include "surface/insertion/polygon/local_wrapping.hpp"
#include "surface/insertion/polygon/polygon2.hpp"
#include "surface/insertion/reports/intersection_reports.hpp"
#include "surface/insertion/resilient/steiner_vertex_removal.hpp"

namespace kyt::surface::InsertionENR {

namespace {

using kernel::IntList;
using kernel::Kernel;
namespace KernelMesh = kernel::KernelMesh;

// Thread-local, so a probe installed on one thread does not change or record the calls of another.
// The pointer is not owned: whoever installs a probe keeps it alive until
// SetTriangleInsertionProbe replaces it. It is null in normal use, hence the test before each
// access.
thread_local TriangleInsertionProbe* gProbe = nullptr;

// Limits of one call, beside the shared ones.
constexpr int kSweeps = 21;
constexpr int kPatientSweeps = 3;    // from this sweep on, one without removal stops
constexpr int kRemovalAttempts = 111;
constexpr int kLinkListCapacity = 111;
constexpr int kEdgeCountCapacity = 111;
// The wrap's size limit holds while the iteration count is below the cap minus this.
constexpr int kUnlimitedWrapIterations = 4;

// An IntList owned for the call.
struct ListFree {
  void operator()(IntList* l) const { IntList::Free(l); }
};
using OwnedList = std::unique_ptr<IntList, ListFree>;

// Linear scan over the zero-based data array. Elsewhere IntList::At counts from 1, so At(list, i)
// and data[i - 1] are the same element.
bool Holds(const IntList* list, int v) { return std::find(list->data, list->data + list->count, v) != list->data + list->count; }

// The front edges' shells in shell context 1, the crossing edges' in shell context 2; a
// refused split tries the edge's next pair.
constexpr FrontTriangleInsertion::SplitRules kResilientSplitRules{.nextPairAfterFailedSplit = true,
                                                                  .budgetBeforeAdvance = true};

// One object serves one triangle. Run sets up the front, RunCycles advances it through the base
// class's passes, and Conclude wraps, sweeps and commits. The base reaches back through the hooks
// below for reporting, splitting and backtracking. The stages share link_, the created surface by
// triangle, and list_, its vertices, so a change to the surface after the cycles has to be entered
// in both.
class ResilientTriangleInsertion : public FrontTriangleInsertion {
 public:
  ResilientTriangleInsertion(Context& c, const int* tri)
      : FrontTriangleInsertion(c.kernel, c.shell1, c.shell2, tri, kResilientSplitRules), c_(c) {}
  // Stack unwinding runs this too, which covers the exits by exception.
  ~ResilientTriangleInsertion() override { RetireSpare(); }
  ResilientTriangleInsertion(const ResilientTriangleInsertion&) = delete;
  ResilientTriangleInsertion& operator=(const ResilientTriangleInsertion&) = delete;

  bool Run() {
    debug_ = c_.strategy.debug != 0;
    if (IsFace()) {
      if (debug_) CountRecovered();
      return true;
    }
    // Kept because Resilient() reads the strategy flag afresh each time. Decide accepts the result
    // when the flag was on at entry or is on at the end, and the Steiner cap stays the one chosen
    // here.
    resilientAtEntry_ = Resilient();
    steinerCap_ = resilientAtEntry_ ? kFrontSteinerCap : kFrontStrictSteinerCap;
    tol_ = kFrontReach * k_.mesh.options.numericalResolution;
    tol2_ = tol_ * tol_;
    // An id of 0 means that no surface triangle is stored for T. Decide then accepts the created
    // faces without committing anything.
    triangleId_ = KernelMesh::FindTriangleOfSurfaceVertexArray(k_, tri_);
    // Work sets, front list and swapped-edge table are shared through the context and still hold
    // the previous triangle's entries. Left in place, those would block swaps around this
    // triangle.
    KernelMesh::ClearWorkSets(k_);
    IntList::Clear(c_.edgeWorkLists[0]);
    kernel::KeyTable2::Clear(c_.edgeTable);

    front_ = GeneralisedInsertionContext::Resilient(k_);
    if (!front_->BuildPolygons(tri_[0], tri_[1], tri_[2])) return false;
    if (front_->splitVertexCount > 0 && !Resilient()) return false;
    // Taken before the cycles change the front. OnInitialBorder needs the original polygons later,
    // when the front may be closed and have no edges left.
    if (FrontHasEdges()) {
      for (int i = 1; i <= front_->polygonCount; ++i) snapshot_.push_back(front_->PolygonVertices(i));
    }
    RunCycles();
    return Conclude();
  }

 private:
  // ------------------------------------------------------------------ helpers
  bool Resilient() const { return c_.strategy.resilient != 0; }

  // In debug mode: a recovered triangle that kept its place (zero distance and area
  // difference, nothing added to the sums).
  void CountRecovered() {
    ++c_.statistics.insertedTriangles;
    ++c_.statistics.recoveredTriangles;
  }

  // ------------------------------------------------------------------ hooks
  bool Strict() const override { return !Resilient(); }
  void ReportApexVertex(int x) override { ReportTriangleVertexIntersection(c_, x, tri_); }
  void ReportCrossingEdge(const int* pq) override { ReportEdgeFaceIntersection(c_, pq, tri_); }
  kernel::KeyTable2* SwappedEdges() override { return c_.edgeTable; }
  bool RefusesSplits() const override { return gProbe != nullptr && gProbe->refuseSplits; }
  // Both flags are read at each call, so backtracking follows the strategy's current state and not
  // the one at entry.
  bool Backtracks() const override { return Resilient() && c_.strategy.backtrack != 0; }
  // Called with the edge whose split was refused. The result goes back to the split pass
  // unchanged; the probe only records it.
  int BacktrackSplit(const int* vw) override {
    const int result = Backtrack(c_, spare_, nullptr, 0, vw, 1, nullptr, 0, 1, true, false);
    if (gProbe != nullptr) gProbe->backtrackResults.push_back(result);
    return result;
  }
  void SplitSurfaceEdge(int e, int s) override { SplitBoundaryEdge(c_, e, s); }

  // ------------------------------------------------------------------ the cycles
  void RunCycles() {
    // Splits are the second choice. As long as the apex pass spends budget the loop returns to it,
    // and a split pass runs only after an apex pass that spent none, so Steiner vertices come in
    // only where existing vertices no longer help.
    for (;;) {
      if (!Patient()) return;
      if (budget_ < 1 || !FrontHasEdges()) return;
      const int start = budget_;
      if (ReachApexPass() == Flow::End) return;
      if (budget_ < start) continue;
      // Tested only ahead of the split pass: at the cap, apex passes still run until one of them
      // makes no progress.
      if (steiner_ >= steinerCap_) return;
      const Flow f = ReachSplitPass();
      if (f == Flow::End) return;
      if (f == Flow::NextCycle) continue;
      // Neither pass spent budget, so another cycle would meet the same front. A split pass that
      // did spend some falls through to the next cycle.
      if (budget_ == start) return;
    }
  }

  // ------------------------------------------------------------------ after the cycles
  bool Conclude() {
    remainingFrontEdges_ = front_->frontEdgeCount;
    if (gProbe != nullptr) gProbe->frontEdgesAfterCycles = remainingFrontEdges_;
    // Built from the front's triangles once the cycles are over. From here on it must be kept in
    // step by hand: TakeProduced adds the wrapper's triangles and CleanUp renames collapsed
    // vertices, because the removal candidates are read from it.
    link_ = EntityMultiTable::BuildFromTriangles(k_, *front_);
    IntList* frontList = c_.edgeWorkLists[0];
    IntList::Clear(frontList);
    front_->CopyFrontVertices(frontList);
    // A private copy, because the wrapper appends to the list and the sweeps delete from it, while
    // the context's list keeps the front vertices as the cycles left them.
    list_.reset(IntList::Create(kLinkListCapacity));
    if (list_ == nullptr) throw std::bad_alloc();
    if (frontList->count > 0 && IntList::AppendList(list_.get(), frontList) != frontList->count) throw std::bad_alloc();

    if (c_.strategy.polygonWrapper != 0 && k_.mesh.options.resilientInsertion != 0) WrapOpenPolygons();
    if (gProbe != nullptr) gProbe->remainingFrontEdges = remainingFrontEdges_;

    // Counted after the wrapping, so that surface vertices the wrapper brought in are included.
    // CleanUp never removes these, which makes the number the shortest length the list can reach.
    int surfaceVertices = 0;
    for (int i = 1; i <= list_->count; ++i) surfaceVertices += IsSurface(IntList::At(list_.get(), i)) ? 1 : 0;
    CountNonConformingEdges();
    // Runs even when front edges remain: the triangle then fails, but the free vertices it took in
    // are still collapsed where possible.
    const bool lost = !CleanUp(surfaceVertices);
    if (gProbe != nullptr) gProbe->lostVertex = lost;

    const bool result = Decide(lost);
    if (k_.params.IsDebug()) LogSummary(result, 0);
    return result;
  }

  // Failure comes first: a lost vertex or an open front can only succeed through FailurePath. With
  // no split side and an empty list, T counts as recovered itself. Otherwise the created faces
  // stand in for T, which needs the resilient flag at entry or now, and they are committed if T
  // has a stored triangle.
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

  // Swaps and collapses can turn T into a mesh face as a side effect, so it is looked up once more
  // before the call gives up. With split sides the answer is false without a lookup.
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
      // Returning here, or after a failed reduction, leaves the remaining edge count above 0, so
      // Decide takes the failure path. Components wrapped earlier stay in the mesh and in link_.
      if (!reduction.InitFromFront(it, tri_[0], tri_[1], tri_[2])) return;
      if (!ReducePolygon(reduction, front_->triangleTable.get())) {
        kernel::Log(k_, 1, "Failed Reduction");
        return;
      }
      std::vector<int> open;
      for (const auto& [id, component] : reduction.components) {
        if (component.closed == 0) open.push_back(id);
      }
      // Sorted so that the order of wrapping, and with it the resulting mesh, does not depend on
      // the container's iteration order.
      std::sort(open.begin(), open.end());
      for (const int id : open) {
        if (gProbe != nullptr) ++gProbe->wrappedComponents;
        // An empty bubble (or one that misses a border edge) is a failed wrap, not a
        // polygon handed to the wrap.
        const bool wrapped = wrap.InitFromLoop(reduction.components.at(id).loop, tri_[0], tri_[1], tri_[2]) &&
                             (gProbe == nullptr || !gProbe->refuseBubbles) && wrap.CollectBubble() && WrapPolygon(wrap, front_->triangleTable.get(), sizeLimit);
        if (!wrapped) {
          if (gProbe != nullptr) ++gProbe->failedComponents;
          // Never reset: one failed component keeps the front open for the whole call, although
          // the following polygons are still tried.
          failed = true;
          break;  // the polygon's other components are skipped
        }
        // Must come before the next component, since the same wrap object is loaded again with
        // another loop.
        TakeProduced(wrap);
      }
      if (!it.NextPolygon()) break;
    }
    if (!failed) remainingFrontEdges_ = 0;
  }

  void TakeProduced(Polygon2& wrap) {
    const kernel::KeyTable3* produced = wrap.producedTriangles;
    for (int entry = 1; entry <= produced->count; ++entry) {
      // Entries count from 1 and take three slots each: entry 1 is at keys[3] to keys[5], entry 2
      // at keys[6] to keys[8].
      const int t[3] = {produced->keys[3 * entry], produced->keys[3 * entry + 1], produced->keys[3 * entry + 2]};
      EntityMultiTable::AddTriangle(*link_, t);
      for (const int u : t) {
        // Neighbouring triangles share vertices, so only new ones are appended; a second copy
        // would make CleanUp try to remove the same vertex twice.
        if (!Holds(list_.get(), u) && IntList::Append(list_.get(), u) == 0) throw std::bad_alloc();
      }
      for (int s = 0; s < 3; ++s) {
        const int pair[2] = {t[s], t[(s + 1) % 3]};
        // The removal neither swaps work-set edges nor uses them as swap partners, so the wrapped
        // faces keep their edges during the sweeps that follow.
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
        // The modulus closes the loop. For a polygon 5, 8, 9 the pairs are (5, 8), (8, 9) and (9,
        // 5), so an asked edge (5, 9) matches the last one reversed.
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
    CollectCreated(committed);
    surface::KeyTable2 counts(kEdgeCountCapacity, kEdgeCountCapacity);
    for (int entry = 1; entry <= committed->count; ++entry) {
      const int* t = &committed->keys[3 * entry];
      for (int s = 0; s < 3; ++s) {
        const int pair[2] = {t[s], t[(s + 1) % 3]};
        // Index 0 means absent, as entries start at 1. The first triangle on an edge stores 1 and
        // each further one adds 1.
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
      // An inner edge joins two triangles and a border edge has one. So a count of 2 is fine
      // inside but reported on the initial border, and 3 is reported anywhere.
      if (!(n > 2 || (on && n == 2))) continue;
      ++nonConforming;
      initialBorder = initialBorder || on;
      if (verbose) {
        kernel::SendMessage(k_, 0, kernel::Severity::Log,
                            "edge with " + std::to_string(n) + " triangle around, in initial components ? " +
                                (on ? "1" : "0"));
      }
    }
    // Raised at most once per call, however many edges were found.
    if (debug_ && nonConforming > 0) {
      ++c_.statistics.nonManifoldBorderPolygons;
      if (initialBorder) ++c_.statistics.nonManifoldEdgePolygons;
    }
  }

  // The sweeps that collapse the vertices the surface took in. False when a vertex had
  // no tetrahedron (it is retired then, and nothing may be committed through it).
  bool CleanUp(int surfaceVertices) {
    // Each sweep offers every free vertex in the list to RemoveSteinerVertex, with its neighbours
    // on the created surface as the only candidates, so a collapse stays within that surface.
    IntList* list = list_.get();
    kernel::KeyTable1* neighbours = c_.vertexTable;
    const bool remain = remainingFrontEdges_ > 0;
    for (int sweep = 1;; ++sweep) {
      // The first sweep adds no auxiliary points, so easy collapses come before any new vertices.
      // Later sweeps allow 1 per removal while the front is open, 11 in resilient iterations and
      // 31 in strict ones.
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
        // The last element fills the gap and i stays put, so the moved one is looked at next. With
        // 7, 9, 12 and 7 removed at i = 1, the list becomes 12, 9 and 12 follows.
        list->data[i - 1] = list->data[list->count - 1];
        --list->count;
        // The vertex is retired, but link_ still names it and there is no replacement, so the
        // surface must not be committed.
        if (r < 0) return false;
        EntityMultiTable::ReplaceVertex(*link_, v, r);
        ++removed;
      }
      // Sweeps end at the limit, when only surface vertices are left, or from the third sweep on
      // when nothing was removed. A fruitless first sweep does not stop them, because the second
      // may use auxiliary points.
      if (sweep == kSweeps || list->count <= surfaceVertices || (sweep >= kPatientSweeps && removed == 0)) {
        return true;
      }
    }
  }

  // Debug mode: the distance of the surface's vertices to T's plane and its area
  // difference to T, into the statistics.
  void AddDeviations() {
    kernel::KeyTable3* committed = c_.triangleTable2;
    CollectCreated(committed);
    Statistics& s = c_.statistics;
    if (committed->count == 0) return;  // a zero area difference
    double sum = 0.0, largest = 0.0;
    for (int i = 1; i <= list_->count; ++i) {
      const double d = std::fabs(front_->PlaneDistance(Point(IntList::At(list_.get(), i))));
      sum += d;
      largest = std::max(largest, d);
    }
    const double mean = list_->count > 0 ? sum / list_->count : 0.0;
    // The sum and the sum of squares allow a mean and a spread over all triangles later. Distances
    // 0.1 and 0.3 have the mean 0.2, which adds 0.2 and 0.04.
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
    // Collected again, since the sweeps have changed the surface since the conformity count.
    CollectCreated(committed);
    LogMarkedSides(committed, false);  // only said, once per triangle
    kernel::MeshStore& m = k_.mesh;
    const bool sides = m.triangleSideDomains[0] != nullptr && m.triangleSideDomains[1] != nullptr;
    for (int entry = 1; entry <= committed->count; ++entry) {
      const int t[3] = {committed->keys[3 * entry], committed->keys[3 * entry + 1], committed->keys[3 * entry + 2]};
      for (const int u : t) {
        // Vertices the sweeps could not collapse are turned into surface vertices before a
        // triangle is built on them.
        if (!IsSurface(u)) Insertion::MakeSurfaceVertex(k_, u);
      }
      const int existing = KernelMesh::FindTriangle(k_, t);
      if (existing != 0) {
        ++reused_;
        // The face already is a surface triangle, so no second one is created; it takes over T's
        // topological faces in addition to its own.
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
      // Reads from T's stored triangle, which is why T is dropped only after the loop.
      Check(KernelMesh::CopyTriangleAttributes(k_, triangleId_, id));
      for (const int u : t) VertexFlags(m, u) &= static_cast<std::uint8_t>(~kernel::kVertexUntouched);
      // The flag covers the whole call: one wrapped triangle is enough to reset the side domains
      // of every triangle created here, including those from the front.
      if (wrapperProduced_) {
        if (sides) {
          TriangleSideDomain(m, id, 0) = 0;
          TriangleSideDomain(m, id, 1) = 0;
        }
        if (debug_) ++c_.statistics.lostOrientationTriangles;
      }
    }
    // T's triangle stays when T itself is among the created faces.
    if (kernel::KeyTable3::Find(committed, tri_) == 0) DropTriangle(c_, triangleId_);
    if (debug_) ++c_.statistics.insertedTriangles;
  }

  Context& c_;

  bool debug_ = false;
  bool resilientAtEntry_ = false;
  bool wrapperProduced_ = false;
  std::vector<std::vector<int>> snapshot_;  // the front's polygons before the cycles
  OwnedList list_;
};

}  // namespace

bool InsertTriangleGeneralised(Context& context, int a, int b, int c) {
  // Only the read-outs of the last call are reset; the result lists and component counts keep
  // adding up. A -1 left after the call means it returned before that stage, whereas 0 means a
  // closed front.
  if (gProbe != nullptr) {
    gProbe->frontEdgesAfterCycles = -1;
    gProbe->remainingFrontEdges = -1;
    gProbe->lostVertex = false;
  }
  const int tri[3] = {a, b, c};
  ResilientTriangleInsertion insertion(context, tri);
  return insertion.Run();
}

void SetTriangleInsertionProbe(TriangleInsertionProbe* probe) { gProbe = probe; }

}  // namespace kyt::surface::InsertionENR
