/*
 * Moves listed vertices to their targets in one or more increments, each repeated in passes over
 * the vertices that have not arrived. Run chooses the number of increments, PrepareIncrements
 * builds the table of intermediate targets, and RunIncrement sends the vertices through
 * MorphVertexOfIncrement, calling the split and optimisation helpers when they stay stuck. The
 * shared state is currentIds: local operations can replace or remove a vertex, so the code works
 * with positions in that array and looks up the id anew. CollectTetrasNearFailed stands apart: it
 * needs only the kernel and can be called without PrepareIncrements.
 */
#include "volume/morphing/incremental_morpher.hpp"

#include <algorithm>
#include <cmath>
#include <memory>
#include <new>

#include "foundation/connectivity/owner_lists.hpp"
#include "foundation/containers/int_list.hpp"
#include "foundation/diagnostics/log.hpp"
#include "foundation/errors/exceptions.hpp"
#include "foundation/geometry/vector3.hpp"
#include "foundation/kernel/single_kernel.hpp"
#include "foundation/kernel/topo_model.hpp"
#include "foundation/mesh/mesh_access.hpp"
#include "foundation/mesh/mesh_constants.hpp"
#include "foundation/storage/mesh_storage.hpp"
#include "kernel/operations/location/tetra_lookups.hpp"
#include "kernel/operations/remeshing/local_remesher.hpp"
#include "optimization/so/so_context.hpp"
#include "optimization/volume_optimizer.hpp"
#include "volume/morphing/morph_mesh.hpp"
#include "volume/morphing/relaxation/relax_support.hpp"
#include "volume/morphing/vertex_morph_context.hpp"

namespace kyt::volume {

using kernel::IntList;
using kernel::Kernel;
using kernel::LocalRemesher;
namespace KernelMesh = kernel::KernelMesh;

namespace {

constexpr int kPassLimit = 15;
constexpr double kHelpRadiusFactor = 5.0;
constexpr double kSplitShare = 0.667;   // the split point's weight of the stuck vertex
constexpr int kTetrasPerFailedVertex = 500;

struct IntListDeleter {
  void operator()(IntList* list) const { IntList::Free(list); }
};
using OwnedIntList = std::unique_ptr<IntList, IntListDeleter>;

bool IsInInfiniteDomain(const Kernel& k, int t) {
  const int d = k.mesh.tetraDomains != nullptr ? kernel::TetraDomain(k.mesh, t) : 0;
  return kernel::TopoModel::IsValidTopoDomainIndex(k, d) && kernel::TopoModel::IsDomainInfinite(k, d);
}

}  // namespace

int IncrementalMorpher::Run() {
  std::unique_ptr<LocalRemesher> remesher;
  try {
    remesher = std::make_unique<LocalRemesher>(*kernel);
  } catch (const std::bad_alloc&) {
    return kNoMemory;
  }
  optimizationApplied = 0;
  int n = 1;
  // Below 1e-8 the quotient would be useless or a division by zero, so the whole way is then one
  // increment.
  if (autoIncrements != 0 && referenceLength >= 1e-8) {
    double largest = 0.0;
    for (std::size_t i = 0; i < vertices.size() && 3 * i + 2 < targets.size() && 3 * i + 2 < starts.size(); ++i) {
      double d[3];
      kernel::Sub3(&targets[3 * i], &starts[3 * i], d);
      largest = std::max(largest, std::sqrt(kernel::SquaredNorm3(d)));
    }
    // Adding 1 after the floor keeps each step shorter than referenceLength: a largest way of 2.5
    // with reference 1 gives 3 steps, and exactly 2 gives 3 as well.
    n = std::max(1, static_cast<int>(std::floor(largest / referenceLength)) + 1);
  }
  KYT_CHECK(PrepareIncrements(n));
  int code = kOk;
  for (int k = 0; k < n; ++k) {
    if (n > 1) kernel::LogLine(*kernel, 1, "Applying incremental morphing, increment number = ", k + 1, "\n");
    // Cleared per increment, so after the run it tells only of the last one. A vertex left behind
    // is not given up; the next increment sends it on to its next target.
    failed.clear();
    code = RunIncrement(*remesher, k);
    if (code != kOk) return code;
    if (!failed.empty()) kernel::LogLine(*kernel, 1, "Failed to morph all nodes in increment", k + 1, "\n");
  }
  return code;
}

int IncrementalMorpher::PrepareIncrements(int n) {
  if (n < 1) return kFailed;
  const std::size_t count = vertices.size();
  if (starts.size() < 3 * count || targets.size() < 3 * count) return kFailed;
  increments = n;
  currentIds = vertices;
  startCopy.assign(starts.begin(), starts.begin() + static_cast<std::ptrdiff_t>(3 * count));
  incrementTargets.assign(3 * count * static_cast<std::size_t>(n), 0.0);
  for (std::size_t i = 0; i < count; ++i) {
    for (int c = 0; c < 3; ++c) {
      const double step = (targets[3 * i + c] - starts[3 * i + c]) / n;
      double at = starts[3 * i + c];
      for (int k = 0; k < n; ++k) {
        // The targets of increment 0 come first: with 10 vertices, increment 2, index 4, component
        // 1 lands at 3 x 24 + 1 = 73. A start of 0 and a target of 3 in 3 steps store 1, 2 and 3.
        at += step;
        incrementTargets[3 * (static_cast<std::size_t>(k) * count + i) + c] = at;
      }
    }
  }
  return kOk;
}

int IncrementalMorpher::RunIncrement(LocalRemesher& r, int k) {
  Kernel& kern = *kernel;
  int passLimit = kPassLimit;
  int stuck = 0;
  lateIterations = 0;
  VertexMorphContext c(kern);  // every option 0 except the surface swap cleanup
  for (const std::uint32_t id : currentIds) {
    if (id != 0) c.protectedVertices.insert(id);
  }
  OwnedIntList failedList(IntList::Create(kern.mesh.vertexCount + 1));
  OwnedIntList failedThisPass(IntList::Create(kern.mesh.vertexCount + 1));
  if (failedList == nullptr || failedThisPass == nullptr) return kNoMemory;
  std::vector<int> todo(currentIds.size());
  for (std::size_t i = 0; i < todo.size(); ++i) todo[i] = static_cast<int>(i);
  const bool help = optimizeNearFailed[0] != 0 || optimizeNearFailed[1] != 0;

  for (int pass = 0; pass < passLimit && !todo.empty(); ++pass) {
    IntList::Clear(failedThisPass.get());
    std::vector<int> failedIndices;
    bool moved = false;
    for (const bool ends : {true, false}) {
      for (const int i : todo) {
        const bool isEnd = endVertices.count(currentIds[static_cast<std::size_t>(i)]) != 0;
        if (isEnd != ends) continue;
        std::uint8_t vertexFailed = 0, notConverged = 0;
        const int before = failedThisPass->count;
        KYT_CHECK(MorphVertexOfIncrement(r, c, k, pass, passLimit, i, vertexFailed, notConverged,
                                         failedThisPass.get()));
        // The grown list shows that the vertex has not arrived and must be tried again;
        // vertexFailed is a separate answer and only decides whether the pass counts as progress.
        if (failedThisPass->count > before) failedIndices.push_back(i);
        if (vertexFailed == 0) moved = true;
      }
    }
    IntList::Clear(failedList.get());
    for (int j = 1; j <= failedThisPass->count; ++j) {
      if (IntList::Append(failedList.get(), IntList::At(failedThisPass.get(), j)) == 0) return kNoMemory;
    }
    if (failedList->count == 0) break;
    if (help && pass < passLimit - 1) {
      // With the limit of 15, passes 0 to 10 get no help as long as something moves; from pass 11
      // on it comes in any case. After the last pass none is given, since no pass would follow to
      // use it.
      if (moved && pass < passLimit - 4) {
        stuck = 0;
      } else {
        optimizationApplied = 1;
        ++stuck;
        // The edges are split once in a row of stuck passes, at the third. A failure ends the
        // splitting only, not the increment.
        if (stuck == 3) {
          for (int j = 1; j <= failedList->count; ++j) {
            bool done = false;
            if (SplitEdgesAroundVertex(r, IntList::At(failedList.get(), j), done) != kOk) break;
          }
        }
        KYT_CHECK(SurfaceOptimizeNearFailed(failedList.get(), kHelpRadiusFactor, stuck > 2));
        // Cuts a stuck increment short: at pass 7 the limit drops from 15 to 11, leaving passes 8
        // to 10. The condition cannot hold again after that, since the pass is then no longer
        // below the limit minus 4.
        if (stuck > 2 && 6 < pass && pass < passLimit - 4) passLimit = pass + 4;
      }
      // Together with the outer test this holds for one pass only, the second to last: pass 13
      // with a limit of 15, so that pass 14 can use the changed tetrahedra.
      if (pass >= passLimit - 2) {
        optimizationApplied = 1;
        KYT_CHECK(VolumeOptimizeNearFailed(failedList.get(), kHelpRadiusFactor));
      }
    }
    todo = failedIndices;
  }
  for (int j = 1; j <= failedList->count; ++j) failed.push_back(static_cast<std::uint32_t>(IntList::At(failedList.get(), j)));
  return kOk;
}

int IncrementalMorpher::MorphVertexOfIncrement(LocalRemesher& r, VertexMorphContext& c, int k, int pass,
                                               int passLimit, int index, std::uint8_t& failedOut,
                                               std::uint8_t& notConverged, IntList* failedThisPass) {
  (void)r;  // the vertex morph routine builds its own remesher
  failedOut = notConverged = 0;
  const kernel::MeshStore& m = kernel->mesh;
  const auto i = static_cast<std::size_t>(index);
  const std::uint32_t v = currentIds[i];
  const int iv = static_cast<int>(v);
  // A removed vertex, or one in no tetrahedron, returns with both flags 0 and so drops out of the
  // following passes.
  if (v == 0 || !kernel::IsLiveVertex(m, iv) || m.vertexTetra == nullptr || kernel::VertexTetra(m, iv) == 0) {
    return kOk;
  }
  // With a limit of 15 this starts at pass 12 and stays on for the rest of the increment; it is
  // handed on below as freeEdgeCollapses.
  if (markLateIterations != 0 && pass >= passLimit - 3) lateIterations = 1;
  const bool isEnd = endVertices.count(v) != 0;
  const bool last = k == increments - 1;
  const std::size_t count = currentIds.size();
  c.vertex = v;
  std::copy_n(&startCopy[3 * i], 3, c.origin);
  std::copy_n(&incrementTargets[3 * (static_cast<std::size_t>(k) * count + i)], 3, c.target);
  c.slideOnSurface[0] = c.slideOnSurface[1] = isEnd ? 1 : 0;
  c.report = (pass == passLimit - 1 || last) ? 1 : 0;
  c.errorWording = errorWording;
  c.finalIncrement = last ? 1 : 0;
  c.firstIncrement = k == 0 ? 1 : 0;
  c.edgeCollapses = edgeCollapses;
  c.freeEdgeCollapses = lateIterations;
  std::uint32_t out = 0;
  const int code = c.MorphVertex(failedOut, notConverged, out);
  // The morph may return another id, or 0 for a vertex that is gone. The end flag, the entry in
  // currentIds and the protection must all follow it, or the next pass would look for an id that
  // no longer stands for this vertex.
  if (isEnd && out != v) {
    endVertices.erase(v);
    if (out != 0) endVertices.insert(out);
  }
  if (notConverged != 0 && out != 0 && IntList::Append(failedThisPass, static_cast<int>(out)) == 0) return kNoMemory;
  currentIds[i] = out;
  if (out != v) {
    c.protectedVertices.erase(v);
    if (out != 0) c.protectedVertices.insert(out);
  }
  return code;
}

// Works only after PrepareIncrements. The final target is read from the last increment's row: 3
// increments, 10 vertices and index 4 give entry 24. v can come back as 0.
int IncrementalMorpher::GetVertex(int index, std::uint32_t& v, double* finalTarget, double* start,
                                  bool& isEnd) const {
  if (index < 0 || static_cast<std::size_t>(index) >= currentIds.size() || increments < 1) return kFailed;
  const auto i = static_cast<std::size_t>(index);
  v = currentIds[i];
  const std::size_t last = static_cast<std::size_t>(increments - 1) * currentIds.size() + i;
  if (finalTarget != nullptr) std::copy_n(&incrementTargets[3 * last], 3, finalTarget);
  if (start != nullptr) std::copy_n(&startCopy[3 * i], 3, start);
  isEnd = endVertices.count(v) != 0;
  return kOk;
}

int IncrementalMorpher::SplitEdgesAroundVertex(LocalRemesher& r, int v, bool& done) {
  done = false;
  Kernel& k = *kernel;
  // The far ends are gathered first, because a split changes the edges at v.
  OwnedIntList ends(IntList::Create(16));
  if (ends == nullptr) return kNoMemory;
  for (const int e : relax::VertexEdges(k, v)) {
    if (MorphMesh::IsFreeEdge(k, e)) continue;
    if (IntList::Append(ends.get(), relax::OtherEnd(k, e, v)) == 0) return kNoMemory;
  }
  for (int j = 1; j <= ends->count; ++j) {
    const int w = IntList::At(ends.get(), j);
    const double* xv = kernel::VertexPoint(k.mesh, v);
    const double* xw = kernel::VertexPoint(k.mesh, w);
    double p[3];
    for (int c = 0; c < 3; ++c) p[c] = kSplitShare * xv[c] + (1.0 - kSplitShare) * xw[c];
    int n = 0;
    SplitEdgeAtPoint(r, v, w, p, kSplitShare, n);  // a refused split leaves the others to try
    if (n != 0) done = true;
  }
  return kOk;
}

int IncrementalMorpher::SplitEdgeAtPoint(LocalRemesher& r, int a, int b, const double* p, double phi,
                                         int& vertexOut) {
  return relax::InsertVertexOnEdge(*kernel, r, a, b, p, 1e-8, 1.0 - phi, "WARNING: vertex inserted on a free edge",
                                   vertexOut);
}

int IncrementalMorpher::SurfaceOptimizeNearFailed(const IntList* failedList, double factor, bool late) {
  (void)factor;  // no surface pass runs here: the preparation only
  (void)late;
  if (failedList == nullptr) return kFailed;
  Kernel& k = *kernel;
  kernel::so_context context{};
  try {
    kernel::so_context_init(context, k);
  } catch (const std::bad_alloc&) {
    return kNoMemory;
  }
  kernel::LogLine(k, 1, "Applying surface optimization near vertices that failed to morph...");
  // The codes are chained instead of returned at once, so that so_context_free below runs after a
  // failure too.
  int code = KernelMesh::RequestFaceMarks(k);
  if (code == kOk) code = KernelMesh::RequestEdgeMarks(k);
  if (code == kOk) code = KernelMesh::RequestFaceByteMarks(k);
  if (code == kOk) code = KernelMesh::RequestEdgeByteMarks(k);
  if (code == kOk) code = KernelMesh::RequestEdgeByteMarks(k);
  if (code == kOk) code = KernelMesh::BuildVertexEdgeLists(k);
  if (code == kOk) code = KernelMesh::BuildEdgeTriangleLists(k);
  if (code == kOk) code = KernelMesh::RequestTetraFlags(k);
  kernel::so_context_free(context);
  return code;
}

int IncrementalMorpher::VolumeOptimizeNearFailed(const IntList* failedList, double factor) {
  if (failedList == nullptr) return kFailed;
  Kernel& k = *kernel;
  kernel::MeshStore& m = k.mesh;
  kernel::LogLine(k, 1, "Applying volume optimzation near vertices that failed to morph ...");
  std::unique_ptr<VolumeOptimizer> optimizer;
  try {
    optimizer = std::make_unique<VolumeOptimizer>(k);
  } catch (const std::bad_alloc&) {
    return kNoMemory;
  }
  KYT_CHECK(KernelMesh::RequestTetraByteStamps(k));
  OwnedIntList tetras(IntList::Create((failedList->count + 1) * kTetrasPerFailedVertex));
  if (tetras == nullptr) return kNoMemory;
  KYT_CHECK(CollectTetrasNearFailed(failedList, tetras.get(), factor * referenceLength));
  // Stamps are single bytes. Past 252 all are set to 0 and counting restarts at 1, or old
  // tetrahedra could match a reused value and join the subset.
  if (m.tetraByteStamp > 252) {
    m.tetraByteStamp = 0;
    std::fill_n(m.tetraByteStamps, m.tetraCount + 1, std::uint8_t{0});
  }
  const int stamp = ++m.tetraByteStamp;
  for (int j = 1; j <= tetras->count; ++j) {
    const int t = IntList::At(tetras.get(), j);
    if (!IsInInfiniteDomain(k, t)) kernel::TetraByteStamp(m, t) = static_cast<std::uint8_t>(stamp);
  }
  return optimizer->OptimizeSubset(stamp);
}

// Grows outward through faces from the triangles at the listed vertices. out is appended to, and
// entries already in it are walked too. Distances must be strictly below radius, so radius 0
// leaves just the listed vertices near.
int IncrementalMorpher::CollectTetrasNearFailed(const IntList* failedList, IntList* out, double radius) {
  if (failedList == nullptr || out == nullptr) return kFailed;
  Kernel& k = *kernel;
  kernel::MeshStore& m = k.mesh;
  if (m.vertexMarks == nullptr || m.tetraMarks == nullptr || m.triangleMarks == nullptr) return kFailed;
  const int triangleStamp = KernelMesh::NextTriangleStamp(k);
  const int tetraStamp = KernelMesh::NewTetraStamp(k);
  const int near = KernelMesh::NewVertexStamp(k);
  const int far = KernelMesh::NewVertexStamp(k);
  for (int j = 1; j <= failedList->count; ++j) kernel::VertexMark(m, IntList::At(failedList, j)) = near;
  auto take = [&](int t) {
    if (!kernel::IsLiveTetra(m, t) || kernel::TetraMark(m, t) == tetraStamp) return kOk;
    if (IsInInfiniteDomain(k, t)) return kOk;
    kernel::TetraMark(m, t) = tetraStamp;
    return IntList::Append(out, t) == 0 ? kNoMemory : kOk;
  };
  for (int t = 1; t <= m.triangleCount; ++t) {
    if (!kernel::IsLiveTriangle(m, t)) continue;
    const int* tv = kernel::TriangleVertices(m, t);
    if (kernel::VertexMark(m, tv[0]) != near && kernel::VertexMark(m, tv[1]) != near &&
        kernel::VertexMark(m, tv[2]) != near) {
      continue;
    }
    kernel::TriangleMark(m, t) = triangleStamp;
    int positive = 0, negative = 0;
    KYT_CHECK(KernelMesh::FindTetrasOfTriangle(k, tv[0], tv[1], tv[2], 0, &positive, &negative));
    KYT_CHECK(take(positive));
    KYT_CHECK(take(negative));
  }
  const double r2 = radius * radius;
  // Each vertex is measured once; near or far is then kept in its mark. The scan stops at the
  // first listed vertex within reach, as the distance itself is not needed.
  auto isNear = [&](int v) {
    int& mark = kernel::VertexMark(m, v);
    if (mark != near && mark != far) {
      mark = far;
      for (int j = 1; j <= failedList->count; ++j) {
        const int f = IntList::At(failedList, j);
        if (kernel::SquaredDistance3(kernel::VertexPoint(m, v), kernel::VertexPoint(m, f)) < r2) {
          mark = near;
          break;
        }
      }
    }
    return mark == near;
  };
  for (int j = 1; j <= out->count; ++j) {
    const int t = IntList::At(out, j);
    const int* tv = kernel::TetraVertices(m, t);
    bool nearCorner[4];
    for (int c = 0; c < 4; ++c) nearCorner[c] = isNear(tv[c]);
    for (int f = 0; f < 4; ++f) {
      // Face f is the one opposite corner f in the neighbour table's order: count its
      // near corners.
      int n = 0;
      // Two near corners are needed to cross a face. With corners 0 and 1 near, faces 2 and 3 hold
      // both and are crossed; faces 0 and 1 hold one and are not.
      for (int c = 0; c < 4; ++c) n += c != f && nearCorner[c];
      if (n < 2) continue;
      KYT_CHECK(take(kernel::TetraNeighbours(m, t)[f]));
    }
  }
  return kOk;
}

}  // namespace kyt::volume
