#pragma once
// Set-up and checks that the plain and the resilient recovery's tests share: the scaled
// numerical resolution, BREP side domains, Steiner vertices near a triangle's centroid,
// the vertex-in-triangle input, and the small read-outs of a run.
#include <array>
#include <memory>
#include <string>
#include <vector>

#include "foundation/kernel/kernel_fwd.hpp"
#include "support/recovery_setup.hpp"

namespace kyt::surface {
struct RecoveryParams;
}

namespace kyt::test {

// The scaled numerical resolution that the versioned kernel start writes (the harness
// normalises but leaves the option at 0): the recoveries' tolerances come from it.
void Resolve(RecoveryRun& run);
// SetUpRecovery, then Resolve.
std::unique_ptr<RecoveryRun> ResolvedSetUp(const RecoveryInput& input);

// BREP domains with side domains on every triangle (1 inside, 2 outside), as the
// resilient road (and the plain second pass with ResilientInsertion on) runs.
void UseSideDomains(kernel::Kernel& k);

// Whether (t[0], t[1], t[2]) is a face of the mesh.
bool IsFace(kernel::Kernel& k, const int* t);
// The vertex ids of triangle t.
std::array<int, 3> TriangleIds(const kernel::Kernel& k, int t);
// Live kind-5 vertices that no tetrahedron holds: a spare vertex that survived a call.
int LooseSteinerVertices(const kernel::Kernel& k);
// The texts of the captured leveled lines that start with `prefix`.
std::vector<std::string> LinesStartingWith(const RecoveryRun& run, const std::string& prefix);
// CheckFilledAndConnected, its report through gtest.
void ExpectFilledAndConnected(const RecoveryRun& run, const std::string& where);

// A kind-5 vertex inserted near the centroid of triangle t, `lift` times the triangle's
// mean side along its normal, by the cavity of `p` without the triangle protections (the
// cavity may cross the triangle but not its sides); 0 when refused (the vertex is
// retired then).
int InsertNearCentroid(kernel::Kernel& k, int t, double lift, const surface::RecoveryParams& p);

// T = (a, b, c) in z = 0 and a surface vertex v inside it, on input edges to a and b,
// two volume vertices above and below the middle of (v, c) keeping (v, c) out of the
// Delaunay mesh.
struct VertexInTriangleInput {
  RecoveryInput input;
  std::array<int, 3> triangle;
  int v = 0;
};
VertexInTriangleInput BuildVertexInTriangleInput();

}  // namespace kyt::test
