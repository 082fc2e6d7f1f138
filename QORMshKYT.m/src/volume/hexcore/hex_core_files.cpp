// The frame-field solution file "frame.sol" and its mesh "frame.meshb", and the movie
// script of the frontal insertion.
//
// The solution holds 3N vector lines (axis a of every background vertex in block a,
// scaled 1.1, 1.01 and 1.001 so that a viewer tells the axes apart), each with the
// sharpness flag, then the smoothness score of every live tetrahedron. Its mesh is the
// background mesh with two copies of every vertex, each tied to its original by a
// degenerate triangle (v, v', v'), so that mesh vertex j carries solution line j.
#include <cstdint>
#include <fstream>
#include <new>
#include <stdexcept>
#include <string>

#include "foundation/kernel/single_kernel.hpp"
#include "foundation/mesh/mesh_access.hpp"
#include "foundation/mesh/mesh_constants.hpp"
#include "foundation/storage/mesh_storage.hpp"
#include "kernel/operations/debug/volume_topology_file.hpp"
#include "volume/hexcore/hex_core_builder.hpp"
#include "volume/hexcore/hex_core_files.hpp"

namespace kyt::volume {

using kernel::Kernel;
namespace KernelMesh = kernel::KernelMesh;

namespace {

constexpr double kBlockLengths[3] = {1.1, 1.01, 1.001};

// Lowers the vertex and triangle counts back to what they were, on every path.
struct CountRestore {
  Kernel& k;
  int vertices;
  int triangles;
  ~CountRestore() {
    k.mesh.vertexCount = vertices;
    k.mesh.triangleCount = triangles;
  }
};

}  // namespace

void HexCoreBuilder::WriteFrameField(const std::string& meshName, const std::string& solutionName) {
  std::ofstream out(solutionName, std::ios::out | std::ios::trunc);
  if (!out.is_open()) throw std::runtime_error("File '" + solutionName + "' could not be opened");
  Kernel& k = *background;
  kernel::MeshStore& m = k.mesh;
  const CountRestore restore{k, m.vertexCount, m.triangleCount};
  const int n = m.vertexCount;
  out << "MeshVersionFormatted 3\n"
      << "Dimension 3\n"
      << "SolAtVertices\n"
      << 3L * n << "\n"
      << "2 2 1\n";
  for (int a = 0; a < 3; ++a) {
    if (a > 0 && (KernelMesh::ReserveVertices(k, n) != 0 || KernelMesh::ReserveFaces(k, n) != 0)) {
      throw std::bad_alloc();
    }
    for (int v = 1; v <= n; ++v) {
      if (a > 0) {
        const int copy = KernelMesh::AppendVertex(k, kernel::kKindVolume);
        const int t = copy != 0 ? KernelMesh::AppendTriangle(k) : 0;
        if (t == 0) throw std::bad_alloc();
        const double* p = VertexPoint(m, v);
        double* q = VertexPoint(m, copy);
        q[0] = p[0];
        q[1] = p[1];
        q[2] = p[2];
        int* tv = TriangleVertices(m, t);
        tv[0] = v;
        tv[1] = copy;
        tv[2] = copy;
      }
      const bool framed = !IsVertexDeleted(m, v) && IsLiveTetra(m, VertexTetra(m, v));
      const double length = framed ? kBlockLengths[a] : 0.0;
      const double* row = FrameRow(FrameOf(v), a);
      // + 0.0 writes an unframed vertex's zeros without a sign.
      out << row[0] * length + 0.0 << ' ' << row[1] * length + 0.0 << ' ' << row[2] * length + 0.0 << ' '
          << (sharp.count(v) != 0 ? 1 : -1) << " \n";
    }
  }
  const std::vector<double> scores = TetraSmoothnessScores();
  out << "SolAtTetrahedra\n" << static_cast<std::uint64_t>(scores.size()) << "\n1 1\n";
  for (const double s : scores) out << s << "\n";
  out << "End\n";
  KernelMesh::WriteVolumeTopologyMapping(k, meshName.c_str());
}

void WriteMovieScript(const std::string& directory, const std::string& name, int count) {
  const std::string path = directory + "/hexcore.movie";
  std::ofstream out(path, std::ios::out | std::ios::trunc);
  if (!out.is_open()) throw std::runtime_error("File '" + path + "' could not be opened");
  const std::string prefix = directory + "/" + name;
  for (int j = 1; j <= count; ++j) {
    out << prefix << j << ".meshb " << prefix << j << ".sol " << prefix << j << ".jpg\n";
  }
}

}  // namespace kyt::volume
