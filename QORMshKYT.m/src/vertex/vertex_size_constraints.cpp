// The user's vertex size constraints imposed on the vertices carrying their handles.
#include <algorithm>
#include <array>
#include <unordered_map>
#include <vector>

#include "foundation/diagnostics/log.hpp"
#include "foundation/kernel/constraint_generators.hpp"
#include "foundation/kernel/single_kernel.hpp"
#include "foundation/mesh/mesh_access.hpp"
#include "foundation/mesh/mesh_constants.hpp"
#include "foundation/storage/mesh_storage.hpp"
#include "foundation/metric/metric_ops.hpp"
#include "foundation/metric/vertex_size_record.hpp"
#include "vertex/point_sizes.hpp"
#include "vertex/size_zones.hpp"

namespace kyt::kernel {

namespace {

// The handle of vertex v, 0 for none.
int VertexHandle(const Kernel& k, int v) {
  const std::vector<int>& t = k.vectors.vertexTracking;
  // Vertices are numbered from 1 and the array from 0, so vertex 3 reads t[2]. A vertex beyond the
  // end of the array gets handle 0, which both callers skip.
  return v >= 1 && static_cast<std::size_t>(v) <= t.size() ? t[v - 1] : 0;
}

// The imposed size is no longer the vertex's untouched one; `updated` records it.
void MarkImposed(Kernel& k, int v, std::vector<int>* updated) {
  VertexFlags(k.mesh, v) &= static_cast<std::uint8_t>(~kVertexUntouched);
  if (updated != nullptr) updated->push_back(v);
}

}  // namespace

// Works in two passes: the constraints are first reduced to one absolute and one relative value
// per handle, then each live vertex that `skip` lets through looks its handle up. The result
// counts impositions, so a vertex given both kinds counts twice and appears twice in `updated`.
int SizeField::ApplyIsoVertexConstraints(Kernel& k, VertexConstraintSkip skip, std::vector<int>* updated) {
  Log(k, 1, "Updating size at iso vertex constraint ...");
  std::unordered_map<int, double> absolute, relative;
  Generator<ConstraintEntry<VertexKey, IsoSizeRecord>> g = ConstraintListGenerator::MakeD(k);
  // The first resume brings the generator to its first entry. `e` refers to the current entry, so
  // it has to be used up before the resume that ends the loop body.
  g.resume();
  while (!g.done()) {
    const auto& e = g.value();
    std::unordered_map<int, double>& map = e.record.sizeFlag ? relative : absolute;
    const auto [it, added] = map.emplace(e.key.id, e.record.sizeValue);
    // The smallest value wins for a repeated handle, whatever the list order: 0.5 and 0.2 leave
    // 0.2.
    if (!added) it->second = std::min(it->second, e.record.sizeValue);
    g.resume();
  }
  MeshStore& m = k.mesh;
  int count = 0;
  if (m.metric != nullptr && m.options.metricSize == 1) {
    for (int v = 1; v <= m.vertexCount; ++v) {
      if (KernelMesh::IsVertexDeleted(k, v)) continue;
      if (skip != nullptr && skip(k, v)) continue;
      const int h = VertexHandle(k, v);
      if (h <= 0) continue;
      if (const auto it = absolute.find(h); it != absolute.end()) {
        // An absolute size is brought to the scale of the stored metric: 2 under a factor of 0.5
        // is stored as 1. The relative branch takes no such factor, because it multiplies a value
        // that is already stored.
        const double size = it->second * m.normFactor[0];
        KernelMesh::SetVertexMetric(k, v, &size);
        MarkImposed(k, v, updated);
        ++count;
      }
      if (const auto it = relative.find(h); it != relative.end()) {
        double* current = nullptr;
        // Read after the absolute branch has written, so a handle with both kinds gets the
        // product: a stored 1 and a relative 0.5 give 0.5.
        KernelMesh::GetVertexMetric(k, v, &current);
        const double size = it->second * current[0];
        KernelMesh::SetVertexMetric(k, v, &size);
        MarkImposed(k, v, updated);
        ++count;
      }
    }
  }
  KernelMesh::LogTextInt2(k, 1, "vertex updated by iso constraint : ", count);
  return count;
}

int SizeField::ApplyAnisoVertexConstraints(Kernel& k, VertexConstraintSkip skip, std::vector<int>* updated) {
  Log(k, 1, "Updating size at aniso vertex constraint ...");
  using Tensor = std::array<double, 6>;
  std::unordered_map<int, Tensor> absolute, relative;
  Generator<ConstraintEntry<VertexKey, AnisoSizeRecord>> g = ConstraintListGenerator::MakeC(k);
  g.resume();
  while (!g.done()) {
    const auto& e = g.value();
    Tensor t;
    std::copy(e.record.sizeMetric, e.record.sizeMetric + 6, t.begin());
    if (e.record.sizeFlag) {
      const auto [it, added] = relative.emplace(e.key.id, t);
      if (!added) {
        // Relative factors are not a metric but six separate multipliers, so repeated ones keep
        // the smaller factor entry by entry.
        for (int i = 0; i < 6; ++i) it->second[i] = std::min(it->second[i], t[i]);
      }
    } else {
      const auto [it, added] = absolute.emplace(e.key.id, t);
      if (!added) {
        VertexSizeRecord a, b, out;
        VertexSizeRecord::Clear(&a);
        VertexSizeRecord::Clear(&b);
        VertexSizeRecord::Clear(&out);
        VertexSizeRecord::SetMetric(&a, it->second.data());
        VertexSizeRecord::SetMetric(&b, t.data());
        // Tensor entries depend on the axes, so two absolute metrics are intersected as a whole
        // instead of entry by entry. The result replaces the map's tensor, and a third constraint
        // on the handle is intersected with that.
        KernelMesh::IntersectSizeRecords(k, &a, &b, &out);
        VertexSizeRecord::EnsureMetric(&out);
        VertexSizeRecord::GetMetric(&out, it->second.data());
      }
    }
    g.resume();
  }
  MeshStore& m = k.mesh;
  int count = 0;
  // The tensors apply only to a metric array of six values per vertex; with any other kind nothing
  // changes and the result is 0.
  if (m.metric != nullptr && m.options.metricSize == 6) {
    for (int v = 1; v <= m.vertexCount; ++v) {
      if (KernelMesh::IsVertexDeleted(k, v)) continue;
      if (skip != nullptr && skip(k, v)) continue;
      const int h = VertexHandle(k, v);
      if (h <= 0) continue;
      if (const auto it = absolute.find(h); it != absolute.end()) {
        VertexSizeRecord r;
        VertexSizeRecord::Clear(&r);
        VertexSizeRecord::SetMetric(&r, it->second.data());
        VertexSizeRecord::EnsureEigenDecomposition(&r);
        double e[3][3], s[3];
        VertexSizeRecord::GetEigenDecomposition(&r, e[0], e[1], e[2], &s[0], &s[1], &s[2]);
        const double f = m.normFactor[0];
        // The norm factor goes to the three values that belong to the eigenvectors, which keeps
        // the directions; the tensor is then rebuilt from the scaled system.
        VertexSizeRecord::SetEigenSystem(&r, e[0], e[1], e[2], s[0] * f, s[1] * f, s[2] * f);
        double tensor[6];
        VertexSizeRecord::GetMetric(&r, tensor);
        KernelMesh::SetVertexMetric(k, v, tensor);
        MarkImposed(k, v, updated);
        ++count;
      }
      if (const auto it = relative.find(h); it != relative.end()) {
        double* current = nullptr;
        KernelMesh::GetVertexMetric(k, v, &current);
        double tensor[6];
        // Entry i is multiplied by factor i, so 4 with a factor of 0.25 becomes 1. The products go
        // to a local array, and the vertex is set only once all six are ready.
        for (int i = 0; i < 6; ++i) tensor[i] = current[i] * it->second[i];
        KernelMesh::SetVertexMetric(k, v, tensor);
        MarkImposed(k, v, updated);
        ++count;
      }
    }
  }
  KernelMesh::LogTextInt2(k, 1, "vertex updated by aniso constraint : ", count);
  return count;
}

}  // namespace kyt::kernel
