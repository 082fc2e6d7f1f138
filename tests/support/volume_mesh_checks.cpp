/*
 * Turns the kernel's tetrahedra and a boundary surface into plain 0-based arrays and hands them to
 * the checks and quality measures of the tools. The boundary is the input mesh when one is given,
 * matched to kernel vertices by position through PositionIndex, and otherwise the live kernel
 * triangles. CheckVolumeMesh gathers matching failures, validity problems and orphans in a single
 * list.
 */
#include "foundation/mesh/mesh_access.hpp"
#include "support/volume_mesh_checks.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <numeric>

#include "foundation/storage/mesh_storage.hpp"
#include "foundation/kernel/topo_model.hpp"
#include "support/recovery_checker.hpp"

namespace kyt::test {

namespace {

using kernel::Kernel;
using kernel::MeshStore;
using kernel::TopoModel;

// The live vertices sorted by x, for matching positions.
class PositionIndex {
 public:
  // The tolerance is relative to the diagonal of the live vertices' bounding box: a diagonal of
  // 1000 gives 1e-6. The index reads coordinates through a reference to the mesh, so it must not
  // outlive the kernel, and vertices must not move while it is in use.
  explicit PositionIndex(const Kernel& k) : m_(k.mesh) {
    double lo[3] = {HUGE_VAL, HUGE_VAL, HUGE_VAL}, hi[3] = {-HUGE_VAL, -HUGE_VAL, -HUGE_VAL};
    for (int v = 1; v <= m_.vertexCount; ++v) {
      if (kernel::KernelMesh::IsVertexDeleted(k, v)) continue;
      ids_.push_back(v);
      for (int i = 0; i < 3; ++i) {
        lo[i] = std::min(lo[i], X(v)[i]);
        hi[i] = std::max(hi[i], X(v)[i]);
      }
    }
    tolerance_ = ids_.empty() ? 0.0 : 1e-9 * std::hypot(hi[0] - lo[0], hi[1] - lo[1], hi[2] - lo[2]);
    std::sort(ids_.begin(), ids_.end(), [&](int a, int b) { return X(a)[0] < X(b)[0]; });
  }
  // The nearest live vertex within the tolerance, 0 when none.
  int Find(const double p[3]) const {
    // No vertex within the tolerance can differ by more than that in x, so scanning the sorted ids
    // from p.x - tolerance to p.x + tolerance misses none.
    auto first = std::lower_bound(ids_.begin(), ids_.end(), p[0] - tolerance_,
                                  [&](int v, double x) { return X(v)[0] < x; });
    int best = 0;
    double bestDistance = HUGE_VAL;
    for (auto it = first; it != ids_.end() && X(*it)[0] <= p[0] + tolerance_; ++it) {
      const double* q = X(*it);
      const double d = std::hypot(q[0] - p[0], q[1] - p[1], q[2] - p[2]);
      // At equal distances the first one in the sorted order stays.
      if (d <= tolerance_ && d < bestDistance) best = *it, bestDistance = d;
    }
    return best;
  }

 private:
  const double* X(int v) const { return VertexPoint(m_, v); }
  const MeshStore& m_;
  std::vector<int> ids_;
  double tolerance_ = 0.0;
};

}  // namespace

std::string VolumeMeshCheck::Text() const {
  std::string out;
  for (const std::string& p : problems) out += p + "\n";
  return out;
}

std::vector<std::array<int, 4>> KeptTetrahedra(const Kernel& k) {
  const MeshStore& m = k.mesh;
  std::vector<std::array<int, 4>> out;
  for (int t = 1; t <= m.tetraCount; ++t) {
    if (kernel::KernelMesh::IsTetraDeleted(k, t)) continue;
    if (TopoModel::IsTetraInInfiniteDomain(k, t)) continue;
    // Without a domain array every tetrahedron has label 0.
    const int label = m.tetraDomains != nullptr ? m.tetraDomains[t - 1] : 0;
    // A tetrahedron is dropped only when its label is a valid domain that is not to be kept. A
    // label that is no valid index keeps it.
    if (TopoModel::IsValidTopoDomainIndex(k, label) && !TopoModel::IsDomainToKeep(k, label)) continue;
    const int* tv = TetraVertices(m, t);
    out.push_back({tv[0], tv[1], tv[2], tv[3]});
  }
  return out;
}

tools::VolumeMeshArrays ReadVolumeMesh(const Kernel& k, const OffMesh* input, std::vector<std::string>* problems) {
  const MeshStore& m = k.mesh;
  tools::VolumeMeshArrays out;
  // Deleted vertices keep their place, so vertex id v is at index v - 1 and ids need only a shift
  // by one.
  out.points.resize(static_cast<std::size_t>(m.vertexCount));
  for (int v = 1; v <= m.vertexCount; ++v) {
    for (int i = 0; i < 3; ++i) out.points[static_cast<std::size_t>(v - 1)][i] = VertexPoint(m, v)[i];
  }
  for (std::array<int, 4> tv : KeptTetrahedra(k)) {
    for (int& v : tv) --v;
    out.tetrahedra.push_back(tv);
  }
  // Without an input mesh the kernel's own triangles are the boundary, and the arrays are marked
  // as not oriented.
  if (input == nullptr) {
    out.orientedBoundary = false;
    for (int t = 1; t <= m.triangleCount; ++t) {
      if (kernel::KernelMesh::IsTriangleDeleted(k, t)) continue;
      const int* tv = TriangleVertices(m, t);
      out.boundary.push_back({tv[0] - 1, tv[1] - 1, tv[2] - 1});
    }
    return out;
  }
  const PositionIndex index(k);
  std::vector<int> match(static_cast<std::size_t>(input->VertexCount()), 0);
  for (int v = 0; v < input->VertexCount(); ++v) {
    double p[3];
    // Brings the input point into the kernel's normalised frame, where the index looks: with
    // factor 4 and offset 1, a coordinate of 2 becomes 9.
    for (int i = 0; i < 3; ++i) p[i] = input->coordinates[3L * v + i] * m.normFactor[i] + m.normOffset[i];
    match[static_cast<std::size_t>(v)] = index.Find(p);
    // Kernel ids start at 1, so 0 can stand for no match. The number in the message is the 0-based
    // one of the OFF mesh.
    if (match[static_cast<std::size_t>(v)] == 0 && problems != nullptr) {
      problems->push_back("input vertex " + std::to_string(v) + " has no kernel vertex at its position");
    }
  }
  for (const std::vector<int>& face : input->faces) {
    for (std::size_t i = 1; i + 1 < face.size(); ++i) {
      const int a = match[static_cast<std::size_t>(face[0])], b = match[static_cast<std::size_t>(face[i])],
                c = match[static_cast<std::size_t>(face[i + 1])];
      // A fan triangle with an unmatched corner is left out of the boundary, and the entry made
      // above for that vertex tells why.
      if (a != 0 && b != 0 && c != 0) out.boundary.push_back({a - 1, b - 1, c - 1});
    }
  }
  return out;
}

VolumeMeshCheck CheckVolumeMesh(const Kernel& k, const OffMesh* input, bool allowUnconnected) {
  VolumeMeshCheck check;
  const tools::VolumeMeshArrays mesh = ReadVolumeMesh(k, input, &check.problems);
  check.tetraCount = static_cast<int>(mesh.tetrahedra.size());
  check.boundaryCount = static_cast<int>(mesh.boundary.size());
  const tools::VolumeMeshValidity validity = tools::CheckVolumeMeshArrays(mesh);
  check.problems.insert(check.problems.end(), validity.problems.begin(), validity.problems.end());
  // The validity result may count more problems than it lists: 25 counted and 20 listed add "...
  // and 5 more".
  if (validity.problemCount > static_cast<int>(validity.problems.size())) {
    check.problems.push_back("... and " + std::to_string(validity.problemCount - static_cast<int>(validity.problems.size())) +
                             " more");
  }
  if (!allowUnconnected) {
    InvariantReport orphans;
    CheckNoOrphans(k, orphans);
    check.problems.insert(check.problems.end(), orphans.problems.begin(), orphans.problems.end());
  }
  return check;
}

// Sorting the corners by x, then y, then z makes the 12 numbers independent of vertex ids and of
// their order in the tetrahedron, so tetrahedra of differently numbered meshes can be compared.
std::vector<double> SortedCornerPositions(const Kernel& k, int t) {
  const MeshStore& m = k.mesh;
  std::vector<std::array<double, 3>> corners;
  for (int i = 0; i < 4; ++i) {
    const double* p = &VertexPoint(m, TetraVertices(m, t)[i])[0];
    corners.push_back({p[0], p[1], p[2]});
  }
  std::sort(corners.begin(), corners.end());
  std::vector<double> flat;
  for (const auto& c : corners) flat.insert(flat.end(), c.begin(), c.end());
  return flat;
}

// The measures cover only the tetrahedra that KeptTetrahedra returns.
tools::VolumeMeshQuality QualityHistogram(const Kernel& k) {
  return tools::MeasureVolumeMeshQuality(ReadVolumeMesh(k));
}

}  // namespace kyt::test
