#pragma once
// Volume-mesh checks for the tests: the live tetrahedra of a kernel's kept finite
// domains and its boundary triangles read into tools/volume_mesh_report.hpp, whose
// validity checks and quality report they run, with the recovery checker's orphan check
// (INV-O) on top.
#include <set>
#include <string>
#include <vector>

#include "foundation/kernel/single_kernel.hpp"
#include "foundation/storage/mesh_storage.hpp"
#include "support/off_reader.hpp"
#include "tools/volume_mesh_report.hpp"

namespace kyt::test {

// The live tetrahedra that are in no infinite domain and whose label is no valid domain
// that is not to keep, as they stand in the kernel (vertex v at index v - 1).
std::vector<std::array<int, 4>> KeptTetrahedra(const kernel::Kernel& k);

// The kernel read into plain arrays: every vertex (kernel units), the kept tetrahedra,
// and as boundary either the live triangles of the kernel (no orientation) or, with
// `input`, the input's triangles (oriented), each input vertex matched to the live
// kernel vertex at its position (input x normFactor + normOffset, within 1e-9 of the
// box diagonal); an input vertex without one is added to `problems`.
tools::VolumeMeshArrays ReadVolumeMesh(const kernel::Kernel& k, const OffMesh* input = nullptr,
                                       std::vector<std::string>* problems = nullptr);

struct VolumeMeshCheck {
  std::vector<std::string> problems;
  int tetraCount = 0;     // kept tetrahedra
  int boundaryCount = 0;  // boundary triangles checked
  bool ok() const { return problems.empty(); }
  std::string Text() const;
};

// The report's validity checks on ReadVolumeMesh(k, input), and every live vertex held by
// a kept or other live tetrahedron (INV-O) unless `allowUnconnected` (the fill leaves the
// vertices of rejected points unconnected until the volume common stop deletes them).
VolumeMeshCheck CheckVolumeMesh(const kernel::Kernel& k, const OffMesh* input = nullptr, bool allowUnconnected = false);

// The quality report of the kept tetrahedra.
tools::VolumeMeshQuality QualityHistogram(const kernel::Kernel& k);

// Tetrahedron t as its four corner positions, sorted and flattened (12 values): the same
// tetrahedron under any vertex numbering or order gives the same key.
std::vector<double> SortedCornerPositions(const kernel::Kernel& k, int t);

// The live tetrahedra t with keep(t), each as SortedCornerPositions: for comparing a part
// of the mesh across renumberings and compressions.
template <class Keep>
std::multiset<std::vector<double>> TetraPositionsWhere(const kernel::Kernel& k, Keep keep) {
  std::multiset<std::vector<double>> out;
  for (int t = 1; t <= k.mesh.tetraCount; ++t) {
    if (!kernel::KernelMesh::IsTetraDeleted(k, t) && keep(t)) out.insert(SortedCornerPositions(k, t));
  }
  return out;
}

}  // namespace kyt::test

#define EXPECT_VOLUME_MESH_VALID(...)                                          \
  do {                                                                         \
    const ::kyt::test::VolumeMeshCheck kyt_check_ = ::kyt::test::CheckVolumeMesh(__VA_ARGS__); \
    EXPECT_TRUE(kyt_check_.ok()) << kyt_check_.Text();                         \
  } while (0)
