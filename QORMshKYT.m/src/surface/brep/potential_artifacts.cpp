/*
 * Decides which small components are thin enough to be artifacts, by searching from their surface
 * faces and back. A first query starts at a surface face; from each face it finds, a second one
 * looks back, and where that reaches the start triangle again, the tetrahedra crossed by both are
 * collected. The component is flagged when the collected count equals its size. Collected
 * tetrahedra accumulate over all start faces of one component, while the queries are reset for
 * each use.
 */
#include "surface/brep/potential_artifacts.hpp"

#include <cstdint>
#include <unordered_set>

#include "foundation/diagnostics/log.hpp"
#include "foundation/geometry/orientation.hpp"
#include "foundation/geometry/plane_distance.hpp"
#include "foundation/kernel/single_kernel.hpp"
#include "foundation/mesh/mesh_access.hpp"
#include "surface/brep/face_sides.hpp"
#include "surface/wrapping/face_coverage_query.hpp"

namespace kyt::surface::BrepConsolidation {

namespace KernelMesh = kernel::KernelMesh;
using kernel::FaceCoverageQuery;
using kernel::Generator;

namespace {

// The tetrahedra a query visited, in the form the kernel version reads.
std::unordered_set<int> VisitedBy(const FaceCoverageQuery& query, bool fromVersion5) {
  if (!fromVersion5) return {query.VisitedList().begin(), query.VisitedList().end()};
  std::unordered_set<int> out;
  Generator<int> walk = query.VisitedTetras();
  // The generator holds no value until it is first resumed, so the resume comes before the done
  // test.
  for (walk.resume(); !walk.done(); walk.resume()) out.insert(walk.value());
  return out;
}

// A tetrahedron whose every height exceeds the distance: its own faces, which meet the
// source face along an edge, say it is sharp, not thin, and do not count as found.
bool IsThick(const Kernel& k, int t, double distance) {
  const int* tv = TetraVertices(k.mesh, t);
  return kernel::TetraMinHeight(VertexPoint(k.mesh, tv[0]), VertexPoint(k.mesh, tv[1]), VertexPoint(k.mesh, tv[2]),
                                VertexPoint(k.mesh, tv[3])) > distance;
}

// The unit normal of a tetrahedron face, its vertices in face table A order.
void FaceNormal(const Kernel& k, int t, int face, double normal[3]) {
  const int* tv = TetraVertices(k.mesh, t);
  const double* p[3];
  // The face table holds 1-based vertex positions, hence the - 1.
  for (int i = 0; i < 3; ++i) p[i] = VertexPoint(k.mesh, tv[kernel::kFaceTableA[face][i] - 1]);
  kernel::TriangleUnitNormal(p[0], p[1], p[2], normal);
}

}  // namespace

void FlagPotentialArtifacts(Composition& c) {
  Kernel& k = c.kernel;
  const double distance = 4.0 * k.mesh.options.numericalResolution;
  for (int id = 1; id < c.componentCount; ++id) {
    Component& comp = c.components[id];
    const std::size_t n = comp.tetrahedra.size();
    // Size is tested first, so the version is read for small components alone. With 65 tetrahedra
    // the flag is cleared at once; with 10 at version 2 it is set without any query; with 10 at
    // version 3 the queries decide.
    const bool tested = n <= kMaxArtifactTetrahedra && k.params.IsVersionAtLeast(3);
    if (n > kMaxArtifactTetrahedra || (tested && !IsPotentialArtifact(c, comp.tetrahedra, distance))) {
      comp.potentialArtifact = 0;
      continue;
    }
    if (k.params.IsDebug()) {
      KernelMesh::LogTextIntTextSizeText(k, 2, "  Identified component ", id, " as a potential artifact of ",
                                         static_cast<std::uint64_t>(n), " tetra");
    }
    comp.potentialArtifact = 1;
  }
}

bool IsPotentialArtifact(Composition& c, const std::vector<int>& tetrahedra, double distance) {
  Kernel& k = c.kernel;
  const bool fromVersion5 = k.params.IsVersionAtLeast(5);
  // Two query objects are needed: the faces found by A are still being walked while B is reset and
  // run for each of them.
  FaceCoverageQuery queryA(k);
  FaceCoverageQuery queryB(k);
  std::unordered_set<int> globalTetraFound;
  const std::size_t n = tetrahedra.size();
  for (const int t : tetrahedra) {
    for (int f = 1; f <= 4 && globalTetraFound.size() != n; ++f) {
      const BoundarySide start = TetraFaceSide(k, t, f);
      if (start.triangle == 0) continue;
      double normal[3];
      FaceNormal(k, t, f, normal);
      // B looks back from the found face towards the start face, so it is given the opposite of
      // the start normal.
      const double reversed[3] = {-normal[0], -normal[1], -normal[2]};
      queryA.Reset();
      queryA.ComputeForFace(t, f, distance);
      // Taken as a set of its own, since each face B finds back is checked against it by
      // membership.
      const std::unordered_set<int> near = VisitedBy(queryA, fromVersion5);
      Generator<FaceCoverageQuery::TetraFace> foundA = queryA.FoundFaces();
      for (foundA.resume(); !foundA.done() && globalTetraFound.size() != n; foundA.resume()) {
        const auto [t2, f2] = foundA.value();
        // Skipping here also spares the look back from this face. A thick t can still be collected
        // below, when both queries crossed it on the way to another face.
        if (t2 == t && IsThick(k, t, distance)) continue;
        globalTetraFound.insert(t2);
        queryB.Reset();
        queryB.ComputeForTriangle(t2, f2, distance, reversed);
        // Every face B finds back on the start triangle adds what both queries crossed.
        const std::unordered_set<int> crossedByB = VisitedBy(queryB, fromVersion5);
        Generator<FaceCoverageQuery::TetraFace> foundB = queryB.FoundFaces();
        for (foundB.resume(); !foundB.done(); foundB.resume()) {
          const auto [t3, f3] = foundB.value();
          // The face has to lie on the start triangle itself; reaching another face of the same
          // tetrahedron does not count.
          if (TetraFaceSide(k, t3, f3).triangle != start.triangle) continue;
          for (const int v : crossedByB) {
            // The count is not checked inside this loop, so it can jump past n. With n = 3 and one
            // tetrahedron collected, adding three more gives 4; as the set never shrinks, the
            // answer is then false.
            if (near.contains(v)) globalTetraFound.insert(v);
          }
        }
      }
    }
    if (globalTetraFound.size() == n) break;
  }
  // Equality is the whole test, so an empty list is accepted, 0 matching 0.
  const bool accepted = globalTetraFound.size() == n;
  if (k.params.IsDebugDeep()) {
    KernelMesh::LogTextSizeTextSizeText(k, 1,
                                        accepted ? "         IsPotentialArtifact  YES. component composed of "
                                                 : "         IsPotentialArtifact  NO. component composed of ",
                                        static_cast<std::uint64_t>(n), " tetras and globalTetraFound composed of ",
                                        static_cast<std::uint64_t>(globalTetraFound.size()), " tetras");
  }
  return accepted;
}

}  // namespace kyt::surface::BrepConsolidation
