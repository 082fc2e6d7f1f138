// The ASCII Gamma solution file of the vertex sizes.
#include <cstdio>
#include <memory>

#include "foundation/debug/debug_file_ops.hpp"
#include "foundation/errors/exceptions.hpp"
#include "foundation/kernel/single_kernel.hpp"
#include "foundation/storage/mesh_storage.hpp"

namespace kyt::kernel {

namespace {

struct FileCloser {
  void operator()(std::FILE* f) const noexcept { std::fclose(f); }
};

}  // namespace

int KernelMesh::WriteSolutionFile(Kernel& k, const char* fileName) {
  MeshStore& m = k.mesh;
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
    // One double per vertex unless anisotropic; the tensor is first refreshed from the
    // vertex's size record when the kernel keeps them.
    double* metric = nullptr;
    CheckLegacyError(KernelMesh::GetVertexMetric(k, v, &metric));
    if (anisotropic) {
      std::fprintf(f, "%.20lf %.20lf %.20lf %.20lf %.20lf %.20lf\n", metric[0], metric[1], metric[2], metric[3],
                   metric[4], metric[5]);
    } else {
      std::fprintf(f, "%.20lf\n", metric[0]);
    }
  }
  std::fprintf(f, "\nEnd\n");

  const bool writeFailed = std::ferror(f) != 0;
  const int closed = std::fclose(file.release());
  return writeFailed ? EOF : closed;
}

}  // namespace kyt::kernel
