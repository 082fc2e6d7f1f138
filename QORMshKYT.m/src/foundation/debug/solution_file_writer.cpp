// The ASCII Gamma solution file of the vertex sizes.
#include <cstdio>
#include <memory>

#include "foundation/debug/debug_file_ops.hpp"
#include "foundation/diagnostics/exceptions.hpp"
#include "foundation/kernel/single_kernel.hpp"

namespace kyt::kernel {

namespace {

struct FileCloser {
  void operator()(std::FILE* f) const noexcept { std::fclose(f); }
};

}  // namespace

int MeshDebugFileOps::WriteSolutionFile(Kernel& k, const char* fileName) {
  KernelMesh& m = k.mesh;
  // Checked before the file is made, so that a kernel without sizes leaves no half file.
  if (m.metric == nullptr) CheckLegacyError(-1);
  const bool anisotropic = m.options.metricSize == 6;

  std::unique_ptr<std::FILE, FileCloser> file(fileName != nullptr ? std::fopen(fileName, "w") : nullptr);
  if (!file) throw KernelException("Cannot open file for Dump");
  std::FILE* f = file.get();

  std::fprintf(f, "MeshVersionFormatted 2\n");
  std::fprintf(f, "Dimension 3\n");
  std::fprintf(f, anisotropic ? "\nSolAtVertices \n%d\n1 3\n" : "\nSolAtVertices \n%d\n1 1\n", m.vertexCount);
  for (int v = 1; v <= m.vertexCount; ++v) {
    if (anisotropic) {
      double* t = nullptr;  // refreshed from the size record when the kernel keeps them
      CheckLegacyError(KernelMesh::GetVertexMetric(k, v, &t));
      std::fprintf(f, "%.20lf %.20lf %.20lf %.20lf %.20lf %.20lf\n", t[0], t[1], t[2], t[3], t[4], t[5]);
    } else {
      // One double per vertex: the metric array has that layout for every metric size
      // other than 6, the unset size 0 included.
      std::fprintf(f, "%.20lf\n", m.metric[v - 1]);
    }
  }
  std::fprintf(f, "\nEnd\n");

  const bool writeFailed = std::ferror(f) != 0;
  const int closed = std::fclose(file.release());
  return writeFailed ? EOF : closed;
}

}  // namespace kyt::kernel
