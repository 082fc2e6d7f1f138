// The layer-height table: the slots, the four growth laws, the smoothing of the adaptive
// first heights and the queries by vertices. The rooms are measured in layer_room.cpp.
#include "volume/boundary_layers/layer_heights.hpp"

#include <algorithm>
#include <cmath>

#include "foundation/connectivity/edge_face_hashes.hpp"
#include "foundation/connectivity/owner_lists.hpp"
#include "foundation/geometry/triangle_measures.hpp"
#include "foundation/kernel/single_kernel.hpp"
#include "foundation/mesh/mesh_access.hpp"
#include "foundation/mesh/mesh_constants.hpp"
#include "foundation/topology/layer_series.hpp"

namespace kyt::volume {
namespace {

using kernel::LayerTriangle;

bool IsSurfaceVertexId(const kernel::MeshStore& m, int v) {
  return v >= 1 && v <= m.vertexCount && kernel::IsSurfaceVertex(m, v);
}

template <class Record>
std::vector<LayerTriangle<Record>> Collect(kernel::Generator<LayerTriangle<Record>> g) {
  std::vector<LayerTriangle<Record>> out;
  g.resume();
  while (!g.done()) {
    out.push_back(g.value());
    g.resume();
  }
  return out;
}

}  // namespace

double TriangleLongestEdge(const kernel::Kernel& k, int t) {
  const kernel::MeshStore& m = k.mesh;
  const int* tv = kernel::TriangleVertices(m, t);
  double shortest = 0.0, longest = 0.0;
  kernel::TriangleEdgeLengthRange(kernel::VertexPoint(m, tv[0]), kernel::VertexPoint(m, tv[1]),
                                  kernel::VertexPoint(m, tv[2]), &shortest, &longest);
  return longest;
}

// ---- slots --------------------------------------------------------------------------

void LayerHeightTable::Slots::Grow(int needed) {
  const std::size_t n = static_cast<std::size_t>(std::max(needed, 0));
  if (n <= value.size()) return;
  // Capacity grows by at least half, which spares a reallocation for every few added triangles:
  // from 100, a need of 120 reserves 150 and a need of 200 reserves 200.
  if (n > value.capacity()) {
    const std::size_t grown = std::max(value.capacity() + value.capacity() / 2, n);
    value.reserve(grown);
    set.reserve(grown);
  }
  value.resize(n, 0.0);
  set.resize(n, 0);
}

void LayerHeightTable::Slots::Clear() {
  value.clear();
  set.clear();
}

// Triangle numbers start at 1, the vectors at 0. On false the output is left untouched.
bool LayerHeightTable::Slots::Get(int t, double* out) const {
  if (t < 1 || static_cast<std::size_t>(t) > set.size() || set[t - 1] == 0) return false;
  *out = value[t - 1];
  return true;
}

void LayerHeightTable::Slots::Put(int t, double x) {
  if (t < 1 || static_cast<std::size_t>(t) > set.size()) return;
  value[t - 1] = x;
  set[t - 1] = 1;
}

LayerHeightTable::LayerHeightTable(kernel::Kernel& k) : kernel_(k) {}

// The first-layer heights and the rooms survive, and adaptive growth reads the former from layer 2
// on. The slots drop to size 0, so SetMin does nothing until Compute has grown them again.
void LayerHeightTable::Reset() {
  heights_[kFront].Clear();
  heights_[kBack].Clear();
  requiredBits_.clear();
}

// When several records name the same side, the smallest height wins and the required mark, once
// set, stays: 0.5 optional, 0.3 required, then 0.4 optional ends as 0.3 required. The first write
// sets or clears the mark.
void LayerHeightTable::SetMin(Side side, int t, double h, bool required) {
  Slots& s = heights_[side];
  if (t < 1 || static_cast<std::size_t>(t) > s.set.size()) return;
  const std::uint8_t bit = side == kFront ? 1 : 2;
  std::uint8_t& bits = requiredBits_[t - 1];
  double current = 0.0;
  if (!s.Get(t, &current)) {
    s.Put(t, h);
    bits = static_cast<std::uint8_t>(required ? (bits | bit) : (bits & ~bit));
    return;
  }
  s.value[t - 1] = std::min(current, h);
  if (required) bits |= bit;
}

bool LayerHeightTable::Height(Side side, int t, double* out) const { return heights_[side].Get(t, out); }
bool LayerHeightTable::Required(Side side, int t) const {
  if (t < 1 || static_cast<std::size_t>(t) > requiredBits_.size()) return false;
  return (requiredBits_[t - 1] & (side == kFront ? 1 : 2)) != 0;
}
bool LayerHeightTable::Room(Side side, int t, double* out) const { return rooms_[side].Get(t, out); }
bool LayerHeightTable::FirstLayerHeight(Side side, int t, double* out) const {
  return firstLayer_[side].Get(t, out);
}

// ---- queries --------------------------------------------------------------------------

LayerHeight LayerHeightTable::SideHeight(int a, int b, int c) const {
  const kernel::MeshStore& m = kernel_.mesh;
  if (!IsSurfaceVertexId(m, a) || !IsSurfaceVertexId(m, b) || !IsSurfaceVertexId(m, c)) return {};
  const int triple[3] = {a, b, c};
  const int t = kernel::KernelMesh::FindTriangle(kernel_, triple);
  if (t == 0) return {};
  const int* tv = kernel::TriangleVertices(m, t);
  // (a, b, c) is the stored order up to rotation when b follows a in it.
  const int i = a == tv[0] ? 0 : a == tv[1] ? 1 : 2;
  // With (5, 7, 9) stored, the query (7, 9, 5) finds 9 after 7 and reads the front; (7, 5, 9) does
  // not and reads the back.
  const Side side = tv[(i + 1) % 3] == b ? kFront : kBack;
  LayerHeight out;
  if (!Height(side, t, &out.height)) return {};
  out.required = Required(side, t);
  return out;
}

// Swapping b and c reverses the orientation, so the two queries read the two sides. A height of 0,
// as a null record leaves it, counts as none, and the other side's value is then returned alone.
LayerHeight LayerHeightTable::TriangleHeight(int a, int b, int c) const {
  const LayerHeight f = SideHeight(a, b, c);
  const LayerHeight g = SideHeight(a, c, b);
  if (f.height > 0.0 && g.height > 0.0) return {std::min(f.height, g.height), f.required || g.required};
  if (f.height > 0.0) return f;
  if (g.height > 0.0) return g;
  return {};
}

double LayerHeightTable::RoomOfTriangle(int t) const {
  double front = 0.0, back = 0.0;
  if (!Room(kFront, t, &front)) front = 0.0;
  if (!Room(kBack, t, &back)) back = 0.0;
  if (front > 0.0 && back > 0.0) return std::min(front, back);
  if (front > 0.0) return front;
  if (back > 0.0) return back;
  return 0.0;
}

// ---- the growth laws --------------------------------------------------------------------

void LayerHeightTable::ApplyUniformHeight(const LayerTriangle<kernel::BoundaryLayerUniformRecord>& r) {
  const kernel::BoundaryLayerUniformRecord& d = r.record;
  if (layer_ > d.firstCount) return;
  // A relative height scales with the triangle's own longest edge; an absolute one is multiplied
  // by the box factor to reach kernel units.
  const double h = d.firstReal * (d.firstFlag ? TriangleLongestEdge(kernel_, r.triangle) : kernel_.mesh.normFactor[0]);
  SetMin(SideOfRecord(r.side), r.triangle, h, true);
}

// The height grows by d1 per layer up to layer n and by d2 after it. With h0 = 1, d1 = 0.5, d2 = 1
// and n = 3 the layers are 1, 1.5, 2, 3, 4 before scaling.
void LayerHeightTable::ApplyArithmeticHeight(const LayerTriangle<kernel::BoundaryLayerArithmeticRecord>& r) {
  const kernel::BoundaryLayerArithmeticRecord& d = r.record;
  const double h0 = d.firstReal, d1 = d.secondReal, d2 = d.thirdReal;
  const int n = d.firstCount, maxCount = d.secondCount;
  if (maxCount > 0 && layer_ > maxCount) return;
  double x = layer_ <= n ? h0 + (layer_ - 1) * d1 : h0 + (n - 1) * d1 + (layer_ - n) * d2;
  const double longest = TriangleLongestEdge(kernel_, r.triangle);
  x *= d.firstFlag ? longest : kernel_.mesh.normFactor[0];
  // Layers past n are optional and end once they are as high as the longest edge. The test has to
  // follow the scaling, because longest is in kernel units.
  if (layer_ > n && x >= longest) return;
  SetMin(SideOfRecord(r.side), r.triangle, x, layer_ <= n);
}

void LayerHeightTable::ApplyGeometricHeight(const LayerTriangle<kernel::BoundaryLayerGeometricRecord>& r,
                                            const Records<kernel::BoundaryLayerGeometricRecord>& all) {
  const kernel::BoundaryLayerGeometricRecord& d = r.record;
  const double h0 = d.firstReal, ratio = d.secondReal, ratio2 = d.thirdReal;
  const int n = d.firstCount, maxCount = d.secondCount;
  const bool relative = d.firstFlag, adaptive = d.secondFlag;
  if (maxCount > 0 && layer_ > maxCount) return;
  const int t = r.triangle;
  const Side side = SideOfRecord(r.side);
  const double longest = TriangleLongestEdge(kernel_, t);
  // With h0 = 1, ratio = 1.2, n = 3 and ratio2 = 1.5 the heights are 1, 1.2, 1.44, 2.16. Adaptive
  // records replace this value below and use h0 as a fraction of the room instead.
  double x = layer_ <= n ? h0 * std::pow(ratio, layer_ - 1) : h0 * std::pow(ratio, n - 1) * std::pow(ratio2, layer_ - n);
  if (!adaptive) {
    x *= relative ? longest : kernel_.mesh.normFactor[0];
  } else {
    const int version = kernel_.params.GetVersion();
    if (layer_ >= 2) {
      double first = 0.0;
      // A table that never computed layer 1 has no first height to grow from.
      if (!firstLayer_[side].Get(t, &first)) return;
      // Here ratio applies past layer n as well; ratio2 plays no part.
      x = std::pow(ratio, layer_ - 1) * first;
    } else {
      smoothRequest_ = true;
      if (!roomMeasured_) ComputeRoom(all);
      const double room = RoomOfTriangle(t);
      const double rn1 = std::pow(ratio, n - 1);
      if (version >= 7) {
        // Without room, the height is chosen so that layer n reaches 1.5 times the longest edge
        // before smoothing: longest 8, ratio 2 and n 3 give 12 / 4 = 3, then 6, then 12.
        x = room > 0.0 ? std::max(room * h0, 0.1) : std::max(1.5 * longest / rn1, 0.1);
      } else if (const double uncapped = kernel_.mesh.options.boundaryLayersUncappedOnWideArea; uncapped > 0.0) {
        x = room >= 3.0 * longest ? room * uncapped : room > 0.0 ? room * h0 : longest;
        if (rn1 * x > longest) x = longest / rn1;
      } else {
        const double s = 3.0 * kernel::LayerSeriesSum(ratio, n);
        // For a positive room this is the smaller of room * h0 and room / s. With s = 6 and h0 =
        // 0.2, s * h0 is 1.2, so x is room / 6 and not room / 5.
        x = s * h0 > 1.0 ? room / s : room * h0;
      }
    }
  }
  if (layer_ > n && x >= longest) return;
  SetMin(side, t, x, layer_ <= n);
}

// ---- Compute, smoothing and the first-layer heights ---------------------------------------

void LayerHeightTable::Compute() {
  const int nt = kernel_.mesh.triangleCount;
  // Heights from an earlier call stay in place and SetMin can only lower them, so without a Reset
  // between layers a thicker layer would keep the thinner height.
  heights_[kFront].Grow(nt);
  heights_[kBack].Grow(nt);
  // The marks must be at least as long as the height slots, because SetMin checks t against the
  // slots only.
  if (requiredBits_.size() < static_cast<std::size_t>(nt)) {
    if (requiredBits_.capacity() < static_cast<std::size_t>(nt)) {
      requiredBits_.reserve(std::max(requiredBits_.capacity() + requiredBits_.capacity() / 2,
                                     static_cast<std::size_t>(nt)));
    }
    requiredBits_.resize(static_cast<std::size_t>(nt), 0);
  }
  smoothRequest_ = false;

  // The records are read once; the room measure and the smoothing walk them again.
  const auto geometric = Collect(kernel::LayerConstraintGenerator::MakeGeometric(kernel_));
  const auto arithmetic = Collect(kernel::LayerConstraintGenerator::MakeArithmetic(kernel_));
  const auto uniform = Collect(kernel::LayerConstraintGenerator::MakeUniform(kernel_));
  const auto none = Collect(kernel::LayerConstraintGenerator::MakeNull(kernel_));

  for (const auto& r : geometric) ApplyGeometricHeight(r, geometric);
  for (const auto& r : arithmetic) ApplyArithmeticHeight(r);
  for (const auto& r : uniform) ApplyUniformHeight(r);
  for (const auto& r : none) SetMin(SideOfRecord(r.side), r.triangle, 0.0 * kernel_.mesh.normFactor[0], true);

  // Requested only by an adaptive record in layer 1. Later layers skip this block, which keeps the
  // stored first heights from being overwritten by thicker ones.
  if (smoothRequest_) {
    Smooth(geometric);
    Smooth(arithmetic);
    Smooth(uniform);
    Smooth(none);
    for (Slots& s : firstLayer_) s.Grow(nt);
    StoreFirstLayer(geometric);
    StoreFirstLayer(arithmetic);
    StoreFirstLayer(uniform);
    StoreFirstLayer(none);
  }
}

// Lowers a height to the harmonic mean of itself and those around it, in which small heights weigh
// most. A height of 3 with one reading of 1 gives 2 / (1/3 + 1) = 1.5, while the 1 stays. Writes
// go straight into the table, so the result depends on the record order.
template <class Record>
void LayerHeightTable::Smooth(const Records<Record>& records) {
  const kernel::MeshStore& m = kernel_.mesh;
  constexpr int kPasses = 5;
  for (int pass = 0; pass < kPasses; ++pass) {
    for (const auto& r : records) {
      const int t = r.triangle;
      if (t < 1 || t > m.triangleCount) continue;
      const int* tv = kernel::TriangleVertices(m, t);
      const LayerHeight own = TriangleHeight(tv[0], tv[1], tv[2]);
      double sum = own.height > 0.0 ? 1.0 / own.height : 0.0;
      int count = own.height > 0.0 ? 1 : 0;
      for (int i = 0; i < 3; ++i) {
        // Neighbours are reached through the edges at each corner and are not deduplicated: one
        // met through several edges counts several times, and the triangle itself is met again.
        const int edges = kernel::KernelMesh::CountVertexEdges(kernel_, tv[i]);
        for (int j = 1; j <= edges; ++j) {
          const int e = kernel::KernelMesh::GetVertexEdge(kernel_, tv[i], j);
          const int triangles = kernel::KernelMesh::CountEdgeTriangles(kernel_, e);
          for (int l = 1; l <= triangles; ++l) {
            const int u = kernel::KernelMesh::GetEdgeTriangle(kernel_, e, l);
            if (u < 1 || u > m.triangleCount) continue;
            const int* uv = kernel::TriangleVertices(m, u);
            if (!IsSurfaceVertexId(m, uv[0]) || !IsSurfaceVertexId(m, uv[1]) || !IsSurfaceVertexId(m, uv[2])) continue;
            if (kernel::KernelMesh::FindTriangle(kernel_, uv) == 0) continue;
            const LayerHeight h = TriangleHeight(uv[0], uv[1], uv[2]);
            if (h.height > 0.0) {
              sum += 1.0 / h.height;
              ++count;
            }
          }
        }
      }
      // The guard avoids 0 / 0 when no height is known around the triangle. own.required covers
      // both sides, so a mark on one side can pass to the other.
      if (count > 0) SetMin(SideOfRecord(r.side), t, count / sum, own.required);
    }
  }
}

// The lower height of the two sides is stored under the record's side, so a triangle with layers
// on both sides grows them from one common height.
template <class Record>
void LayerHeightTable::StoreFirstLayer(const Records<Record>& records) {
  const kernel::MeshStore& m = kernel_.mesh;
  for (const auto& r : records) {
    if (r.triangle < 1 || r.triangle > m.triangleCount) continue;
    const int* tv = kernel::TriangleVertices(m, r.triangle);
    firstLayer_[SideOfRecord(r.side)].Put(r.triangle, TriangleHeight(tv[0], tv[1], tv[2]).height);
  }
}

}  // namespace kyt::volume
