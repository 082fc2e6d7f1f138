// The frontal insertion of hexahedra into the main mesh. The first front is the main
// mesh's quadrangular surface complexes; every front quadrangle proposes one hexahedron
// on each side, its far corners one mean edge length away along the frame field, snapped
// to nearby vertices where there are any. Accepted hexahedra become hex complexes,
// recovered in two batches per iteration; the faces of those that created corners are the
// next front. The loop ends with an empty front: a new corner goes in only where no vertex
// lies within 0.7 of its size, so a bounded domain takes finitely many, and the proposed
// set never records the same hexahedron twice.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <limits>
#include <memory>
#include <new>
#include <string>
#include <unordered_set>

#include "foundation/complexes/complex_local_tables.hpp"
#include "foundation/complexes/complex_ops.hpp"
#include "foundation/connectivity/work_lists.hpp"
#include "foundation/containers/int_list.hpp"
#include "foundation/debug/debug_file_ops.hpp"
#include "foundation/diagnostics/log.hpp"
#include "foundation/diagnostics/log_values.hpp"
#include "foundation/errors/exceptions.hpp"
#include "foundation/geometry/mesh_geometry_ops.hpp"
#include "foundation/geometry/vector3.hpp"
#include "foundation/grid/bucket_grid.hpp"
#include "foundation/grid/mesh_bucket_grid_ops.hpp"
#include "foundation/kernel/single_kernel.hpp"
#include "foundation/kernel/topo_model.hpp"
#include "foundation/mesh/mesh_access.hpp"
#include "foundation/mesh/mesh_constants.hpp"
#include "foundation/metric/flagged_size_record.hpp"
#include "foundation/quality/element_measures.hpp"
#include "foundation/storage/mesh_storage.hpp"
#include "kernel/operations/ball_operator_criteria.hpp"
#include "kernel/operations/balls/ball_ops.hpp"
#include "kernel/operations/cavity/cavity_ops.hpp"
#include "kernel/operations/cavity/index_map.hpp"
#include "kernel/operations/location/point_walks.hpp"
#include "vertex/closest_vertex.hpp"
#include "vertex/point_sizes.hpp"
#include "vertex/vertex_grid_walks.hpp"
#include "volume/complexes/complex_inserter.hpp"
#include "volume/complexes/complex_work.hpp"
#include "volume/filling/cartesian_core.hpp"
#include "volume/hexcore/hex_core_builder.hpp"
#include "volume/hexcore/hex_core_files.hpp"

namespace kyt::volume {

using kernel::CheckLegacyError;
using kernel::FlaggedSizeRecord;
using kernel::IntList;
using kernel::Kernel;
using kernel::MeshStore;
using kernel::VertexSizeRecord;
namespace KernelMesh = kernel::KernelMesh;

namespace {

constexpr double kDegreesPerRadian = 57.29577951308232;
constexpr int kBallCapacity = 300;
// A corner target closer than this share of its size to a vertex takes that vertex.
constexpr double kFirstSearchFactor = 0.7;
constexpr double kSecondSearchFactor = 0.9;
// The half-width of the neighbourhood scan box, in largest sizes, and the scan radius in
// mean edge lengths.
constexpr double kScanHalfWidth = 0.709;
constexpr double kScanRadius = 0.625;
constexpr double kPoorHexahedron = 0.1;
// Vertex insertion with a volume floor of 1e-8.
constexpr kernel::BallOperatorCriteria kCornerCavityOptions{.minVolume = 1e-8};

using ListPtr = std::unique_ptr<IntList, void (*)(IntList*)>;
ListPtr NewList(int capacity) {
  ListPtr list(IntList::Create(capacity), &IntList::Free);
  if (list == nullptr) throw std::bad_alloc();
  return list;
}

bool IsInserted(const Kernel& k, int c) { return KernelMesh::GetFirstTetraOfComplex(k, c) != 0; }
bool IsAttached(const MeshStore& m, int v) { return VertexTetra(m, v) != 0; }
bool IsMetricIsotropic(const Kernel& k) { return k.mesh.options.metricSize == 1; }

// The largest size of a record: the one size of an isotropic kernel.
double ThirdSize(const Kernel& k, FlaggedSizeRecord& r) {
  return IsMetricIsotropic(k) ? r.record.tensor[0] : VertexSizeRecord::GetThirdEigenvalue(&r.record);
}

// The record r with every size times f.
FlaggedSizeRecord Scaled(const Kernel& k, FlaggedSizeRecord r, double f) {
  if (IsMetricIsotropic(k)) {
    r.record.tensor[0] *= f;
    return r;
  }
  double e1[3], e2[3], e3[3], h1 = 0, h2 = 0, h3 = 0;
  VertexSizeRecord::GetEigenDecomposition(&r.record, e1, e2, e3, &h1, &h2, &h3);
  VertexSizeRecord::SetEigenSystem(&r.record, e1, e2, e3, h1 * f, h2 * f, h3 * f);
  return r;
}

// Gives a vertex slot back: the last one lowers the count, any other is marked deleted.
void ReleaseVertex(Kernel& k, int v) {
  const double* x = VertexPoint(k.mesh, v);
  if (k.mesh.vertexGrid != nullptr) CheckLegacyError(k, kernel::BucketGrid::Remove(k.mesh.vertexGrid, 0, v, x, x, 0));
  KernelMesh::RetireVertex(k, v);
}

enum class Search { None, Snapped, Abandon };

double SecondsSince(std::chrono::steady_clock::time_point start) {
  const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now() - start);
  return static_cast<double>(ns.count()) / 1e9;
}

// The live vertices of v's ball, v excluded, that are not vertices of complex c, in ball
// order; empty when v is detached or its ball cannot be built.
std::vector<int> BallOutsideComplex(Kernel& k, kernel::KernelWorkLists& ball, int v, int c) {
  std::vector<int> out;
  if (!IsAttached(k.mesh, v)) return out;
  kernel::KernelWorkLists::Clear(ball);
  ball.vertex = v;
  ball.startTetra = VertexTetra(k.mesh, v);
  int built = 0;
  CheckLegacyError(k, KernelMesh::BuildBall(ball, nullptr, &built));
  if (!built) return out;
  for (int i = 1; i <= ball.ballVertices->count; ++i) {
    const int u = IntList::At(ball.ballVertices, i);
    if (u != v && IsLiveVertex(k.mesh, u) && !KernelMesh::ComplexHasVertex(k, c, u)) out.push_back(u);
  }
  return out;
}

}  // namespace

void HexCoreBuilder::FrontalHexInsertion() {
  Kernel& k = mainKernel;
  kernel::OwnedWorkLists owned(k, kBallCapacity);
  kernel::Log(k, 1, "Starting hex insertion");
  std::vector<QuadFrontEntry> front;
  std::vector<QuadFrontEntry> next;
  {
    ListPtr quad = NewList(10);
    for (int c = 1; c <= KernelMesh::SurfaceComplexCount(k); ++c) {
      if (KernelMesh::IsSurfaceComplexDeleted(k, c)) continue;
      CheckLegacyError(k, KernelMesh::GetSurfaceComplexVertices(k, c, quad.get()));
      if (quad->count != 4) continue;
      front.push_back({{IntList::At(quad.get(), 1), IntList::At(quad.get(), 2), IntList::At(quad.get(), 3),
                        IntList::At(quad.get(), 4)},
                       0});
    }
  }
  PrepareCornerInsertion();
  int iteration = 1;
  while (!front.empty()) {
    const auto start = std::chrono::steady_clock::now();
    for (const QuadFrontEntry& e : front) {
      const CornerFrames cf = QuadCornerFrames(e);
      ProposeHex(e, cf.axis, -1.0, cf.frames, next, iteration);
      ProposeHex(e, cf.axis, +1.0, cf.frames, next, iteration);
    }
    front.swap(next);
    next.clear();
    kernel::LogTextValues(k, 1, "Iteration ", iteration, "\n- time     : ", SecondsSince(start),
                          "\n- todo     : ", static_cast<std::uint64_t>(front.size()), "\n- prop comp: ", completed,
                          "\n- bad prop : ", bad, "\n- filtered : ", filtered);
    completed = bad = filtered = 0;
    const std::string number = std::to_string(iteration);
    if (movie) KernelMesh::WriteMixedMeshFile2(k, (movieDirectory + "/complex_before" + number + ".meshb").c_str());
    InsertHexCore();
    CollapseBlockingVertices(owned.lists);
    InsertHexCore();
    if (movie) {
      KernelMesh::WriteMixedMeshFile2(k, (movieDirectory + "/complex" + number + ".meshb").c_str());
      KernelMesh::WriteMixedMeshFile1(k, (movieDirectory + "/all_complex" + number + ".meshb").c_str());
      KernelMesh::WriteMixedMeshFile3(k, (movieDirectory + "/tetra_complex" + number + ".meshb").c_str());
    }
    for (int c = KernelMesh::ComplexCount(k); c >= 1; --c) {
      if (!KernelMesh::IsComplexDeleted(k, c) && !IsInserted(k, c)) KernelMesh::DeleteComplex(k, c);
    }
    ++iteration;
  }
  iterations = iteration - 1;
  if (movie) WriteMovieScript(movieDirectory, "complex", iteration);
}

void HexCoreBuilder::PrepareCornerInsertion() {
  cavity->byteTag = static_cast<std::uint8_t>(insideStamp);
  cavity->optionsA = static_cast<std::uint8_t>(cavity->optionsA & ~kernel::kCavityMetricInSphere);
}

CornerFrames HexCoreBuilder::QuadCornerFrames(const QuadFrontEntry& e) {
  const MeshStore& m = mainKernel.mesh;
  CornerFrames out{};
  for (int i = 0; i < 4; ++i) {
    const int q = e.q[i];
    // A surface vertex has the id of its copy in the background mesh; one that became a
    // surface vertex later (a collapse target) has no copy and takes the field there.
    const bool copied = IsSurfaceVertex(m, q) && q <= static_cast<int>(frames.size());
    out.frames[static_cast<std::size_t>(i)] = copied ? FrameOf(q) : InterpolateFrame(VertexPoint(m, q));
  }
  int worst = 0;
  for (int i = 1; i < 4; ++i) MatchFrame(out.frames[static_cast<std::size_t>(i - 1)], out.frames[static_cast<std::size_t>(i)], &worst);
  double n[3];
  KernelMesh::TetraMeanFaceNormal(VertexPoint(m, e.q[0]), VertexPoint(m, e.q[1]), VertexPoint(m, e.q[2]),
                                  VertexPoint(m, e.q[3]), n);
  double smallest = 360.0;
  int axis = 0;
  double sign = 1.0;
  for (int a = 0; a < 3; ++a) {
    for (const double sigma : {1.0, -1.0}) {
      const double c = std::clamp(sigma * kernel::Dot3(FrameRow(out.frames[0], a), n), -1.0, 1.0);
      const double angle = std::acos(c) * kDegreesPerRadian;
      if (angle < smallest) {
        smallest = angle;
        axis = a;
        sign = sigma;
      }
    }
  }
  for (CrossFrame& f : out.frames) {
    for (int c = 0; c < 3; ++c) FrameRow(f, axis)[c] *= sign;
  }
  out.axis = axis;
  return out;
}

void HexCoreBuilder::ProposeHex(const QuadFrontEntry& e, int axis, double s, const std::array<CrossFrame, 4>& f,
                                std::vector<QuadFrontEntry>& next, int k) {
  Kernel& main = mainKernel;
  MeshStore& m = main.mesh;
  if (e.complex != 0 && (e.complex > KernelMesh::ComplexCount(main) || KernelMesh::IsComplexDeleted(main, e.complex) ||
                         !IsInserted(main, e.complex))) {
    return;
  }
  const int* q = e.q;
  double h = 0.0;
  for (int i = 0; i < 4; ++i) h += std::sqrt(kernel::SquaredDistance3(VertexPoint(m, q[i]), VertexPoint(m, q[(i + 1) % 4])));
  h /= 4.0;
  double largest = 0.0;
  for (int i = 0; i < 4; ++i) {
    double* metric = nullptr;
    CheckLegacyError(main, KernelMesh::GetVertexMetric(main, q[i], &metric));
    if (metric == nullptr) continue;
    if (IsMetricIsotropic(main)) {
      largest = std::max(largest, metric[0]);
    } else {
      VertexSizeRecord r{};
      VertexSizeRecord::Clear(&r);
      VertexSizeRecord::SetMetric(&r, metric);
      largest = std::max(largest, VertexSizeRecord::GetFirstEigenvalue(&r));
    }
  }

  double p[4][3];
  FlaggedSizeRecord sizes[4]{};
  int corner[4] = {0, 0, 0, 0};
  const int extra[3] = {q[0], q[1], q[2]};
  // Step 4 of a corner: the nearest vertex within f of the corner's size; deleted or
  // detached ones leave the grid and give their slot back on the way.
  const auto search = [&](int i, double factor) {
    FlaggedSizeRecord within = Scaled(main, sizes[i], factor);
    std::unordered_set<int> released;
    for (;;) {
      int v = 0;
      CheckLegacyError(main, KernelMesh::FindClosestVertex(sizeRef, p[i], &within, &v));
      if (v == 0) return Search::None;
      if (v > m.vertexCount || !released.insert(v).second) return Search::Abandon;  // stale grid entry
      const bool live = !IsVertexDeleted(m, v);
      if (live && IsAttached(m, v)) {
        const int kind = VertexKind(m, v);
        if (kind != kernel::kKindSurface && kind != kernel::kKindVolume) return Search::Abandon;
        corner[i] = v;
        std::copy(VertexPoint(m, v), VertexPoint(m, v) + 3, p[i]);
        ++filtered;
        return Search::Snapped;
      }
      ReleaseVertex(main, v);
    }
  };
  for (int i = 0; i < 4; ++i) {
    const double* row = FrameRow(f[static_cast<std::size_t>(i)], axis);
    const double* x = VertexPoint(m, q[i]);
    for (int c = 0; c < 3; ++c) p[i][c] = x[c] + s * h * row[c];
    int start = VertexTetra(m, q[i]);
    CheckLegacyError(main, KernelMesh::SizeAtPoint(sizeRef, p[i], &sizes[i], extra, 3, &start,
                                                   std::numeric_limits<double>::infinity()));
    const double floor = m.options.volumeMinSize;
    const bool fallback = IsMetricIsotropic(main)
                              ? sizes[i].record.tensor[0] == floor
                              : (VertexSizeRecord::EnsureEigenDecomposition(&sizes[i].record),
                                 sizes[i].record.h[0] == floor && sizes[i].record.h[1] == floor &&
                                     sizes[i].record.h[2] == floor);
    if (fallback) {
      if (IsMetricIsotropic(main)) {
        sizes[i].record.tensor[0] = largest;
      } else {
        VertexSizeRecord::SetIsotropicEigenSystem(&sizes[i].record, largest);
      }
    }
    Search found = search(i, kFirstSearchFactor);
    if (found == Search::Abandon) return;
    if (found == Search::Snapped) continue;
    // No vertex within 0.7 of the size: is there one near enough to look again wider?
    bool near = false;
    {
      const double r = kScanHalfWidth * ThirdSize(main, sizes[i]);
      const double lo[3] = {p[i][0] - r, p[i][1] - r, p[i][2] - r};
      const double hi[3] = {p[i][0] + r, p[i][1] + r, p[i][2] + r};
      kernel::VertexGridBoxWalk walk = KernelMesh::VertexGridBoxWalkOf(main);
      KernelMesh::SearchBoxStart(&walk, lo, hi);
      for (int node = KernelMesh::SearchBoxNext(&walk); node != 0 && !near; node = KernelMesh::SearchBoxNext(&walk)) {
        const int v = m.vertexGrid->items[node].value;
        if (v < 1 || v > m.vertexCount || IsVertexDeleted(m, v) || !IsAttached(m, v) || v == q[i]) continue;
        if (k >= 2 && e.complex != 0 && KernelMesh::ComplexHasVertex(main, e.complex, v)) continue;
        near = std::sqrt(kernel::SquaredDistance3(VertexPoint(m, v), p[i])) <= kScanRadius * h;
      }
    }
    if (near) {
      found = search(i, kSecondSearchFactor);
      if (found == Search::Abandon) return;
      if (found == Search::Snapped) continue;
    }
    // A new corner: its target must lie in a finite domain of the mesh.
    int t = 0;
    if (KernelMesh::LocatePoint(mainRef, p[i], 0, &t) != 0 || t == 0 ||
        kernel::TopoModel::IsTetraInInfiniteDomain(main, t)) {
      return;
    }
  }

  const auto ids = [&](int out[8]) {
    for (int i = 0; i < 4; ++i) {
      out[s >= 0 ? i : i + 4] = q[i];
      out[s >= 0 ? i + 4 : i] = corner[i];
    }
  };
  int hex[8];
  ids(hex);
  for (int a = 0; a < 8; ++a) {
    for (int b = a + 1; b < 8; ++b) {
      if (hex[a] != 0 && hex[a] == hex[b]) return;
    }
  }
  {
    const double* points[8];
    for (int i = 0; i < 4; ++i) {
      points[s >= 0 ? i : i + 4] = VertexPoint(m, q[i]);
      points[s >= 0 ? i + 4 : i] = p[i];
    }
    if (kernel::HexQuality(points) < kPoorHexahedron) {
      ++bad;
      return;
    }
  }
  bool created[4] = {false, false, false, false};
  for (int i = 0; i < 4; ++i) {
    if (corner[i] != 0) continue;
    const int v = KernelMesh::AppendVertex(main, kernel::kKindVolume);
    if (v == 0) throw std::bad_alloc();
    std::copy(p[i], p[i] + 3, VertexPoint(m, v));
    cavity->startTetra = VertexTetra(m, q[i]);
    cavity->vertex = v;
    int inserted = 0;
    CheckLegacyError(main, KernelMesh::InsertVertex(main, *cavity, &kCornerCavityOptions, &inserted));
    if (!inserted) {
      // The corners made for this proposal so far stay in the mesh.
      KernelMesh::RetireVertex(main, v);
      return;
    }
    corner[i] = v;
    created[i] = true;
    CheckLegacyError(main, KernelMesh::InsertVertexInGrid(main, v));
    KernelMesh::SetVertexSizeRecord(main, v, &sizes[i]);
  }
  ids(hex);
  HexKey key;
  std::copy(hex, hex + 8, key.ids.begin());
  std::sort(key.ids.begin(), key.ids.end());
  if (!proposed.insert(key).second) return;
  const int c = KernelMesh::NewComplex(main, kernel::kComplexHexahedron, hex, 8);
  if (c == 0) throw std::bad_alloc();
  ++completed;
  const int* cc = corner;
  bool any = false;
  for (int i = 0; i < 4; ++i) {
    const int j = (i + 1) % 4;
    if (created[i] || created[j]) next.push_back({{cc[i], cc[j], q[j], q[i]}, c});
    any = any || created[i];
  }
  if (any) next.push_back({{cc[0], cc[1], cc[2], cc[3]}, c});
}

void HexCoreBuilder::InsertHexCore() {
  Kernel& k = mainKernel;
  ComplexInserter inserter(k);
  kernel::LogNormal(k, "Insert Hex Core");
  const int last = LastInsertedComplex(k);
  RunCorePasses(inserter, insideStamp);
  KernelMesh::LogTextInt2(k, 1, "complex inserted : ", InsertedComplexesAbove(k, last));
}

void HexCoreBuilder::CollapseBlockingVertices(kernel::KernelWorkLists& ball) {
  Kernel& k = mainKernel;
  ListPtr face = NewList(4);
  const kernel::BallOperatorCriteria options = ComplexBallOptions();
  for (int c = 1; c <= KernelMesh::ComplexCount(k); ++c) {
    if (KernelMesh::IsComplexDeleted(k, c) || KernelMesh::GetComplexKind(k, c) != kernel::kComplexHexahedron ||
        IsInserted(k, c) || KernelMesh::ComplexFaceCount(k, c) != 6) {
      continue;
    }
    for (int f = 1; f <= 6; ++f) {
      CheckLegacyError(k, KernelMesh::GetComplexFaceVertices(k, c, f, face.get()));
      if (face->count != 4) continue;
      std::vector<int> common = BallOutsideComplex(k, ball, IntList::At(face.get(), 1), c);
      for (int i = 2; i <= 4 && !common.empty(); ++i) {
        const std::vector<int> around = BallOutsideComplex(k, ball, IntList::At(face.get(), i), c);
        std::erase_if(common, [&](int u) { return std::find(around.begin(), around.end(), u) == around.end(); });
      }
      if (common.empty()) continue;
      const int p = common.front();
      if (p == 0 || !IsAttached(k.mesh, p)) continue;
      kernel::KernelWorkLists::Clear(ball);
      ball.vertex = p;
      ball.startTetra = VertexTetra(k.mesh, p);
      int built = 0;
      CheckLegacyError(k, KernelMesh::BuildBall(ball, &options, &built));
      if (!built) continue;
      int kept = 0;
      CheckLegacyError(k, KernelMesh::CollapseBallDefault(ball, &options, &kept));
    }
  }
}

}  // namespace kyt::volume
