// The demo job: builds a kernel mesh from a real surface mesh (an OFF file) through the
// kernel store, then prints what was created: counts, capacities and the options.
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "foundation/kernel/single_kernel.hpp"

using namespace kyt::kernel;

namespace {

struct OffMesh {
  std::vector<double> xyz;
  std::vector<int> triangles;  // 0-based
};

// Reads the vertices and triangular faces of an OFF file; other faces are fanned.
bool ReadOff(const std::string& path, OffMesh& out, std::string& error) {
  std::ifstream in(path);
  if (!in) {
    error = "cannot open " + path;
    return false;
  }
  std::string word;
  in >> word;
  if (word != "OFF") {
    error = path + " is not an OFF file";
    return false;
  }
  long nv = 0, nf = 0, ne = 0;
  if (!(in >> nv >> nf >> ne) || nv < 0 || nf < 0) {
    error = "bad OFF header in " + path;
    return false;
  }
  out.xyz.resize(3 * static_cast<std::size_t>(nv));
  for (double& c : out.xyz) {
    if (!(in >> c)) {
      error = "truncated vertex list in " + path;
      return false;
    }
  }
  for (long f = 0; f < nf; ++f) {
    int n = 0;
    if (!(in >> n) || n < 3) {
      error = "bad face in " + path;
      return false;
    }
    std::vector<int> ids(static_cast<std::size_t>(n));
    for (int& id : ids) {
      if (!(in >> id) || id < 0 || id >= nv) {
        error = "bad vertex index in " + path;
        return false;
      }
    }
    for (int i = 1; i + 1 < n; ++i) out.triangles.insert(out.triangles.end(), {ids[0], ids[i], ids[i + 1]});
    std::string rest;
    std::getline(in, rest);  // colour or other trailing data
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string path = argc > 1 ? argv[1] : KYT_DEMO_MODEL;
  OffMesh off;
  std::string error;
  if (!ReadOff(path, off, error)) {
    std::fprintf(stderr, "kyt_demo: %s\n", error.c_str());
    return 1;
  }

  Kernel kernel;
  KernelMesh& m = kernel.mesh;
  const int nv = static_cast<int>(off.xyz.size() / 3);
  const int nt = static_cast<int>(off.triangles.size() / 3);
  if (KernelMesh::ReserveVertices(kernel, nv) != 0 || KernelMesh::ReserveFaces(kernel, nt) != 0) {
    std::fprintf(stderr, "kyt_demo: not enough memory\n");
    return 1;
  }
  for (int i = 0; i < nv; ++i) {
    const int v = KernelMesh::AppendVertex(kernel, kKindSurface);
    for (int c = 0; c < 3; ++c) m.coordinates[3 * (v - 1) + c] = off.xyz[3 * i + c];
  }
  for (int i = 0; i < nt; ++i) {
    const int t = KernelMesh::AppendTriangle(kernel);
    for (int c = 0; c < 3; ++c) m.triangleVertices[3 * (t - 1) + c] = off.triangles[3 * i + c] + 1;
  }

  std::printf("model      : %s\n", path.c_str());
  std::printf("vertices   : %d (capacity %d, deleted %d)\n", m.vertexCount, m.vertexCapacity, m.deletedVertexCount);
  std::printf("triangles  : %d (capacity %d, deleted %d)\n", m.triangleCount, m.triangleCapacity, m.deletedTriangleCount);
  std::printf("edges      : %d (capacity %d)\n", m.edgeCount, m.edgeCapacity);
  std::printf("tetrahedra : %d (capacity %d)\n", m.tetraCount, m.tetraCapacity);
  std::printf("surface vertices (kind 3): %d\n", KernelMesh::CountVerticesOfKind(kernel, kKindSurface));
  return 0;
}
