#pragma once
// Volume-mesh checks for the tests: the live tetrahedra of a kernel's kept finite
// domains and its boundary triangles read into tools/volume_mesh_report.hpp, whose
// validity checks and quality report they run, with the recovery checker's orphan check
// (INV-O) on top.
#include <string>
#include <vector>

#include "foundation/kernel/single_kernel.hpp"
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

}  // namespace kyt::test

#define EXPECT_VOLUME_MESH_VALID(...)                                          \
  do {                                                                         \
    const ::kyt::test::VolumeMeshCheck kyt_check_ = ::kyt::test::CheckVolumeMesh(__VA_ARGS__); \
    EXPECT_TRUE(kyt_check_.ok()) << kyt_check_.Text();                         \
  } while (0)
