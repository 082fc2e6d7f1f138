// The crack front read from the caller's constraints: which vertices move and where to
// (the vertex morphing constraints), in which order they lie along the line of free edges,
// and the element size at the front (the vertex size constraints).
#include <algorithm>
#include <cmath>
#include <new>

#include "foundation/connectivity/owner_lists.hpp"
#include "foundation/diagnostics/log.hpp"
#include "foundation/errors/exceptions.hpp"
#include "foundation/kernel/constraint_generators.hpp"
#include "foundation/kernel/single_kernel.hpp"
#include "foundation/mesh/mesh_access.hpp"
#include "foundation/storage/mesh_storage.hpp"
#include "kernel/operations/remeshing/remesher_operator_support.hpp"
#include "volume/morphing/crack_front_context.hpp"
#include "volume/morphing/morph_mesh.hpp"

namespace kyt::volume {

using kernel::MeshStore;
namespace KernelMesh = kernel::KernelMesh;
namespace Generators = kernel::ConstraintListGenerator;

using kernel::remeshops::OtherEnd;

int CrackFrontContext::GetVertexConstraints() {
  try {
    CallerIndexMap map(8);
    map.max_load_factor(1.0f);
    MapCallerIndices(map);
    const int rc = ReadMorphTargets(map);
    return rc >= 0 ? ReadFrontSizes(map) : rc;
  } catch (const std::bad_alloc&) {
    return kNoMemory;
  }
}

void CrackFrontContext::MapCallerIndices(CallerIndexMap& map) const {
  const MeshStore& m = kernel->mesh;
  for (int v = 1; v <= m.vertexCount; ++v) {
    if (KernelMesh::IsVertexDeleted(*kernel, v)) continue;
    const int index = KernelMesh::GetVertexElementIndex(*kernel, v);
    if (index > 0) map[index] = static_cast<std::uint32_t>(v);
  }
}

int CrackFrontContext::ReadMorphTargets(const CallerIndexMap& map) {
  FrontTargets records;
  try {
    auto g = Generators::MakeE(*kernel);
    for (g.resume(); !g.done(); g.resume()) {
      const auto& entry = g.value();
      const auto it = map.find(entry.key.id);
      if (it == map.end()) continue;
      auto record = std::make_unique<FrontTarget>();
      record->vertex = it->second;
      std::copy(entry.record.point, entry.record.point + 3, record->target);
      records.push_back(std::move(record));
    }
  } catch (const std::bad_alloc&) {
    return kNoMemory;
  }
  KYT_CHECK(OrderFront(records));
  const MeshStore& m = kernel->mesh;
  for (const auto& record : front) {
    if (!record) continue;
    for (int axis = 0; axis < 3; ++axis) {
      record->target[axis] = KernelMesh::NormalisedCoordinate(m, axis, record->target[axis]);
    }
  }
  return kOk;
}

int CrackFrontContext::FindFrontEdgesAtVertex(int v, int* count, int edges[2]) {
  const MeshStore& m = kernel->mesh;
  if (count == nullptr || edges == nullptr || v < 1 || v > m.vertexCount) return kFailed;
  *count = 0;
  edges[0] = edges[1] = 0;
  const char* failure = nullptr;
  const int n = KernelMesh::CountVertexEdges(*kernel, v);
  for (int i = 1; i <= n && failure == nullptr; ++i) {
    const int e = KernelMesh::GetVertexEdge(*kernel, v, i);
    if (!MorphMesh::IsFreeEdge(*kernel, e)) continue;
    if (*count == 2) {
      failure = "FAILED-1 TO IDENTIFY CRACK FRONT EDGE AT VERTEX ";
    } else {
      edges[(*count)++] = e;
    }
  }
  if (failure == nullptr && *count == 0) failure = "FAILED-2 TO IDENTIFY CRACK FRONT EDGE AT VERTEX ";
  if (failure == nullptr) return kOk;
  const double* p = kernel::VertexPoint(m, v);
  kernel::LogLine(*kernel, 1, failure, v, "(", p[0], ",", p[1], ",", p[2], ")\n");
  return kFailed;
}

int CrackFrontContext::OrderFront(FrontTargets& records) {
  closedFront = 0;
  const std::size_t n = records.size();
  std::vector<std::size_t> order;  // indices into records, in front order
  std::vector<char> used(n, 0);
  int count = 0, edges[2] = {0, 0};
  // The records move into `front` only once the whole front is ordered; until then they
  // stay with the caller, so a failure frees nothing twice.
  const auto fail = [this](int rc) {
    front.clear();
    return rc;
  };
  const auto succeed = [&]() {
    for (const std::size_t i : order) front.push_back(std::move(records[i]));
    return kOk;
  };

  std::size_t start = n;
  int edge = 0;
  for (std::size_t i = 0; i < n; ++i) {
    if (!records[i]) return fail(kFailed);
    const int rc = FindFrontEdgesAtVertex(static_cast<int>(records[i]->vertex), &count, edges);
    if (rc != 0) return fail(rc);
    if (count == 1) {
      start = i;
      edge = edges[0];
      break;
    }
  }
  if (start == n) {
    // No end among the records: the front is taken as a loop from the first record.
    if (n == 0 || !records[0]) return fail(kFailed);
    const int rc = FindFrontEdgesAtVertex(static_cast<int>(records[0]->vertex), &count, edges);
    if (rc != 0) return fail(rc);
    if (edges[0] == 0) return fail(kFailed);
    start = 0;
    edge = edges[0];
    closedFront = 1;
  }
  used[start] = 1;
  order.push_back(start);
  int vertex = static_cast<int>(records[start]->vertex);

  while (order.size() < n) {
    bool appended = false;
    for (std::size_t i = 0; i < n; ++i) {
      if (used[i]) continue;
      if (!records[i]) return fail(kFailed);
      const int sought = OtherEnd(*kernel, edge, vertex);
      if (static_cast<int>(records[i]->vertex) != sought) continue;
      order.push_back(i);
      used[i] = 1;
      appended = true;
      vertex = sought;
      const int rc = FindFrontEdgesAtVertex(vertex, &count, edges);
      if (rc != 0) return fail(rc);
      const bool all = order.size() == n;
      if (count == 2) {
        if (edges[0] == edge) {
          edge = edges[1];
        } else if (edges[1] == edge) {
          edge = edges[0];
        } else {
          return fail(kFailed);
        }
        if (all) return closedFront != 0 ? succeed() : fail(kFailed);
      } else if (count == 1) {
        // An end: the walk stops here. Unless every record is in, nothing further can match
        // and the next pass fails.
        if (all) return closedFront != 0 ? fail(kFailed) : succeed();
      } else {
        return fail(kFailed);
      }
    }
    if (!appended) return fail(kFailed);
  }
  return order.size() == n ? succeed() : fail(kFailed);
}

int CrackFrontContext::ReadFrontSizes(const CallerIndexMap& map) {
  double radii = 0.0, sizes = 0.0;
  int entries = 0;
  auto g = Generators::MakeD(*kernel);
  for (g.resume(); !g.done(); g.resume()) {
    const auto& entry = g.value();
    if (map.find(entry.key.id) == map.end()) continue;
    radii += entry.record.sizeRadius;
    sizes += entry.record.sizeValue;
    ++entries;
  }
  if (entries == 0) return kNoSizeConstraint;
  const double radius = radii / entries, size = sizes / entries;
  // A size that is not a positive number would give no layer count and no front size.
  if (!(size > 0.0) || !std::isfinite(size) || !std::isfinite(radius)) return kFailed;
  const long layers = std::lround(std::clamp(radius / size, -1.0, 2147483647.0));
  fineLayers = layers < 1 ? 1 : static_cast<std::int32_t>(layers);
  if (layers > 12) shortEdgePass = 0;
  const double* factor = kernel->mesh.normFactor;
  // Comparisons with NaN are false, so a NaN factor is refused too.
  if (!(factor[0] == factor[1] && factor[1] == factor[2])) return kFailed;
  frontSize = factor[0] * size;
  farSize = -1.0;
  return kOk;
}

}  // namespace kyt::volume
