/*
 * Collects the quadrangular faces of the volume complexes and the four-vertex surface complexes in
 * two maps keyed by sorted vertices, then checks the tetrahedra around those quads against the
 * maps. The first loops fill the maps and report a tetrahedron listed by two complexes. The last
 * two only read the maps, so they have to run after both are full. Mismatches are added to the
 * report as text and the walk goes on, so one run can show several of them.
 */
#include "support/conformity_checks.hpp"

#include <algorithm>
#include <array>
#include <map>
#include <string>
#include <vector>

#include "foundation/complexes/complex_ops.hpp"
#include "foundation/containers/int_list.hpp"
#include "foundation/kernel/topo_model.hpp"
#include "foundation/mesh/mesh_access.hpp"
#include "foundation/mesh/mesh_constants.hpp"

namespace kyt::test {

namespace {

namespace KernelMesh = kernel::KernelMesh;
using Quad = std::array<int, 4>;

// A list that cannot be created and a getter that returns non-zero both give an empty vector, so
// callers cannot tell a failed read from an empty complex. The ids are copied out before the list
// is freed.
std::vector<int> Read(int (*get)(const kernel::Kernel&, int, kernel::IntList*), const kernel::Kernel& k, int c) {
  kernel::IntList* list = kernel::IntList::Create(64);
  std::vector<int> out;
  if (list != nullptr && get(k, c, list) == 0) out.assign(list->data, list->data + list->count);
  kernel::IntList::Free(list);
  return out;
}

// Needs at least four entries; both callers check the count first. Sorting makes the key
// independent of start corner and turning: 7 2 9 4 and 4 9 2 7 both give 2 4 7 9.
Quad Sorted(const std::vector<int>& v) {
  Quad q{v[0], v[1], v[2], v[3]};
  std::sort(q.begin(), q.end());
  return q;
}

bool Holds(const Quad& q, int v) { return std::find(q.begin(), q.end(), v) != q.end(); }

}  // namespace

ValidationReport CheckConformity(const kernel::Kernel& k) {
  ValidationReport report;
  const kernel::MeshStore& m = k.mesh;
  // The quads every complex and every surface complex offers, by their sorted vertices.
  std::map<Quad, std::vector<int>> complexQuads;  // complex ids
  std::map<Quad, int> surfaceQuads;
  std::map<int, int> owner;
  for (int c = 1; c <= KernelMesh::ComplexCount(k); ++c) {
    if (KernelMesh::IsComplexDeleted(k, c) || KernelMesh::GetFirstTetraOfComplex(k, c) == 0) continue;
    for (const int t : Read(&KernelMesh::GetComplexTetras, k, c)) {
      // emplace keeps the first owner, so the message names the earlier complex through owner[t]
      // and the later one as c.
      if (!owner.emplace(t, c).second) {
        report.problems.push_back("tetrahedron " + std::to_string(t) + " in complexes " + std::to_string(owner[t]) +
                                  " and " + std::to_string(c));
      }
    }
    kernel::IntList* face = kernel::IntList::Create(8);
    for (int f = 1; f <= KernelMesh::ComplexFaceCount(k, c); ++f) {
      if (KernelMesh::GetComplexFaceVertices(k, c, f, face) == 0 && face->count == 4) {
        // Two complexes sharing a face end up in one entry, say {3, 8}, which is how the check
        // below recognises 8 as a valid neighbour of 3.
        complexQuads[Sorted(std::vector<int>(face->data, face->data + 4))].push_back(c);
      }
    }
    kernel::IntList::Free(face);
  }
  for (int c = 1; c <= KernelMesh::SurfaceComplexCount(k); ++c) {
    if (KernelMesh::IsSurfaceComplexDeleted(k, c) || KernelMesh::GetFirstTriangleOfSurfaceComplex(k, c) == 0) continue;
    const std::vector<int> v = Read(&KernelMesh::GetSurfaceComplexVertices, k, c);
    if (v.size() == 4) surfaceQuads[Sorted(v)] = c;
  }
  // Each complex quad: the tetrahedra beyond its two triangles are outside, or in one
  // complex offering the same quad, or the quad is a surface quad.
  for (const auto& [quad, complexes] : complexQuads) {
    for (const int c : complexes) {
      bool plain = false;
      for (const int t : Read(&KernelMesh::GetComplexTetras, k, c)) {
        const int* tv = TetraVertices(m, t);
        for (int f = 1; f <= 4; ++f) {
          const int* row = kernel::kFaceTableA[f];
          // The table rows hold corner numbers from 1, hence the - 1. A face with its three
          // corners in the quad is one of the triangles that cover it; other faces are skipped.
          if (!Holds(quad, tv[row[0] - 1]) || !Holds(quad, tv[row[1] - 1]) || !Holds(quad, tv[row[2] - 1])) continue;
          const int n = TetraNeighbours(m, t)[f - 1];
          if (n == 0 || kernel::TopoModel::IsTetraInInfiniteDomain(k, n)) continue;
          const int beyond = KernelMesh::GetTetraComplex(k, n);
          if (beyond == c) continue;
          if (beyond == 0 || std::count(complexes.begin(), complexes.end(), beyond) == 0) plain = true;
        }
      }
      // The flag gathers both triangles, so a complex gets one message for a quad even when both
      // sides fail. A matching surface quad excuses it here, and the next loop checks that quad's
      // tetrahedra.
      if (plain && surfaceQuads.count(quad) == 0) {
        report.problems.push_back("complex " + std::to_string(c) + " meets plain tetrahedra on a quadrangular face");
      }
    }
  }
  // Each surface quad: every tetrahedron on one of its triangles is outside or in a complex
  // that has the quad as a face.
  for (const auto& [quad, c] : surfaceQuads) {
    for (const int tri : Read(&KernelMesh::GetSurfaceComplexTriangles, k, c)) {
      const int* sv = TriangleVertices(m, tri);
      for (int t = 1; t <= m.tetraCount; ++t) {
        if (!IsLiveTetra(m, t) || kernel::TopoModel::IsTetraInInfiniteDomain(k, t)) continue;
        const int* tv = TetraVertices(m, t);
        int shared = 0;
        for (int j = 0; j < 4; ++j) shared += (tv[j] == sv[0] || tv[j] == sv[1] || tv[j] == sv[2]) ? 1 : 0;
        // Three matching corners mean the surface triangle is a face of this tetrahedron. Scanning
        // the whole mesh finds the tetrahedra on both sides without using the neighbour links.
        if (shared != 3) continue;
        const int beyond = KernelMesh::GetTetraComplex(k, t);
        const auto offered = complexQuads.find(quad);
        if (beyond == 0 || offered == complexQuads.end() ||
            std::count(offered->second.begin(), offered->second.end(), beyond) == 0) {
          report.problems.push_back("surface quad " + std::to_string(c) + " meets tetrahedron " + std::to_string(t) +
                                    " outside any complex with that face");
        }
      }
    }
  }
  return report;
}

}  // namespace kyt::test
