#pragma once
// Fixtures of the surface-volume optimization tests: the meshed cube (cube.off through
// every step), planted lattices with their hull triangles, a context that frees itself,
// and the texts of the captured log lines.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "api/mesher_run.hpp"
#include "foundation/connectivity/edge_face_hashes.hpp"
#include "foundation/connectivity/owner_lists.hpp"
#include "foundation/connectivity/tetra_links.hpp"
#include "foundation/connectivity/tetra_neighbours.hpp"
#include "foundation/kernel/single_kernel.hpp"
#include "foundation/mesh/mesh_access.hpp"
#include "foundation/quality/measure_set_ops.hpp"
#include "foundation/storage/mesh_storage.hpp"
#include "optimization/so/so_context.hpp"
#include "support/message_capture.hpp"

namespace kyt::test::so {

using kernel::Kernel;
using kernel::so_context;
namespace KernelMesh = kernel::KernelMesh;

// A context built on construction and freed on destruction.
struct ScopedContext {
  explicit ScopedContext(Kernel& k) { kernel::so_context_init(c, k); }
  ~ScopedContext() { kernel::so_context_free(c); }
  ScopedContext(const ScopedContext&) = delete;
  ScopedContext& operator=(const ScopedContext&) = delete;
  so_context c;
};

// The arrays the sweep and the passes read, on a kernel that may hold some of them.
inline void PrepareSoArrays(Kernel& k) {
  if (k.measures.volume == nullptr) KernelMesh::UseDefaultMeasures(k);
  ASSERT_EQ(KernelMesh::BuildTetraNeighbours(k), 0);
  ASSERT_EQ(KernelMesh::BuildVertexToTetra(k), 0);
  ASSERT_EQ(KernelMesh::BuildVertexTetraCounts(k), 0);
  ASSERT_EQ(KernelMesh::RequestVertexMarks(k), 0);
  ASSERT_EQ(KernelMesh::RequestTetraMarks(k), 0);
  ASSERT_EQ(KernelMesh::RequestFaceMarks(k), 0);
  ASSERT_EQ(KernelMesh::RequestEdgeMarks(k), 0);
  ASSERT_EQ(KernelMesh::RequestFaceByteMarks(k), 0);
  ASSERT_EQ(KernelMesh::BuildEdgeFaceHashes(k), 0);
  ASSERT_EQ(KernelMesh::BuildVertexEdgeLists(k), 0);
  ASSERT_EQ(KernelMesh::BuildEdgeTriangleLists(k), 0);
}

// cube.off meshed by every step in one process, with the SO arrays on its master kernel.
// `minEdgeLength` > 0 sets "SurfaceMinEdgeLength".
struct MeshedCube {
  explicit MeshedCube(double minEdgeLength = 0.0) : run(1) {
    run.Import("cube.off");
    if (minEdgeLength > 0.0) k().params.surfaceMinEdgeLength.Set(minEdgeLength);
    EXPECT_EQ(run.RunAllAlgorithms(), QOR_S_OK);
    PrepareSoArrays(k());
    capture.Attach(k());
  }
  Kernel& k() { return run.MasterKernel(); }
  // Before the run, so that it outlives the messages of the mesher's reset.
  MessageCapture capture;
  MesherRun run;
};

// Every live triangle into the context's region.
inline void MarkAll(so_context& c) {
  for (int t = 1; t <= c.kernel->mesh.triangleCount; ++t) {
    if (!KernelMesh::IsTriangleDeleted(*c.kernel, t)) kernel::so_mark_triangle(c, t);
  }
}

// The captured lines after the kernel's "pid - <ids> : " prefix.
inline std::vector<std::string> Lines(const MessageCapture& capture) {
  std::vector<std::string> out;
  for (const std::string& d : capture.Descriptions()) {
    const std::size_t at = d.find(" : ");
    out.push_back(at == std::string::npos ? d : d.substr(at + 3));
  }
  return out;
}

inline int CountLine(const MessageCapture& capture, const std::string& line) {
  int n = 0;
  for (const std::string& l : Lines(capture)) n += l == line ? 1 : 0;
  return n;
}

// Lines that start with `head`.
inline std::vector<std::string> LinesStartingWith(const MessageCapture& capture, const std::string& head) {
  std::vector<std::string> out;
  for (const std::string& l : Lines(capture)) {
    if (l.compare(0, head.size(), head) == 0) out.push_back(l);
  }
  return out;
}

}  // namespace kyt::test::so
