/*
 * Answers yes/no questions about the stored constraints and reduces an anisotropic size record to
 * one length. The vertex queries first collect the constrained handles into a set, then scan the
 * kernel's mesh for the first live vertex of the wanted kind whose handle is in it. Nothing here
 * modifies the kernel or the store.
 */
#include "foundation/kernel/user_constraints.hpp"

#include <algorithm>
#include <cmath>
#include <unordered_set>

#include "foundation/kernel/single_kernel.hpp"
#include "foundation/mesh/mesh_access.hpp"
#include "foundation/mesh/mesh_constants.hpp"

namespace kyt::kernel {

double LargestDiagonalLength(const AnisoSizeRecord& r) {
  double largest = 0.0;
  // The six values are the lower triangle row by row, so 0, 2 and 5 are m11, m22 and m33. Diagonal
  // values 0.25, 1 and 0 give lengths 2, 1 and 0, hence 2.
  for (int i : {0, 2, 5}) {
    const double t = r.sizeMetric[i];
    largest = std::max(largest, t > 0.0 ? 1.0 / std::sqrt(t) : 0.0);
  }
  return largest;
}

namespace {

// The handles that carry at least one record of `list`.
template <class Record>
std::unordered_set<int> ConstrainedHandles(const HandleList<Record>& list) {
  std::unordered_set<int> handles;
  for (const auto& [handle, entry] : list) {
    // A key can exist with a payload but no records; such a key constrains nothing.
    if (!entry.records.empty()) handles.insert(handle.id);
  }
  return handles;
}

// Whether a live vertex whose kind is (`surface`) or is not (!`surface`) the surface kind
// has a handle constrained by the vertex size list of the kernel's metric kind.
bool HasSizedVertices(const Kernel& k, bool surface) {
  const UserConstraints& c = k.constraints;
  const std::unordered_set<int> handles = k.mesh.options.metricSize == 1 ? ConstrainedHandles(c.vertexSizesIso)
                                                                         : ConstrainedHandles(c.vertexSizesAniso);
  if (handles.empty()) return false;
  const MeshStore& m = k.mesh;
  const std::vector<int>& vertexHandles = k.vectors.vertexTracking;
  // Vertex numbers start at 1, while the handle table is indexed from 0.
  for (int v = 1; v <= m.vertexCount; ++v) {
    const std::uint8_t flags = VertexFlags(m, v);
    if ((flags & kVertexDeleted) != 0) continue;
    if (((flags & kVertexKindMask) == kKindSurface) != surface) continue;
    // The table may be shorter than the vertex count; a vertex beyond its end counts as having no
    // handle, written 0.
    const int handle = static_cast<std::size_t>(v) <= vertexHandles.size() ? vertexHandles[v - 1] : 0;
    if (handle > 0 && handles.count(handle) != 0) return true;
  }
  return false;
}

}  // namespace

bool UserConstraints::HasProximityLayerConstraints() const {
  for (const auto& [volume, entry] : boundaryLayerGeometric.byVolume) {
    for (const BoundaryLayerGeometricRecord& r : entry.records) {
      // A fourthReal that is not a number fails this comparison and does not count.
      if (r.secondFlag && r.fourthReal > 0.0) return true;
    }
  }
  return false;
}

bool UserConstraints::HasSizedSurfaceVertices(const Kernel& k) { return HasSizedVertices(k, true); }

bool UserConstraints::HasSizedNonSurfaceVertices(const Kernel& k) { return HasSizedVertices(k, false); }

}  // namespace kyt::kernel
