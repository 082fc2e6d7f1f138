#pragma once
// Two plates one cell apart in a column of three cubes, for the gap passes and the gap
// rays, with the class arrays of a run ready.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "foundation/kernel/topo_model.hpp"
#include "foundation/mesh/mesh_access.hpp"
#include "foundation/mesh/mesh_constants.hpp"
#include "support/message_capture.hpp"
#include "support/operation_fixtures.hpp"
#include "support/wrap_fixtures.hpp"
#include "surface/wrapping/model/wrap_context.hpp"

namespace kyt::test {

using kernel::Kernel;
using kernel::NewWrapMode;
using kernel::NewWrap::WrapContext;
namespace NewWrap = kernel::NewWrap;
namespace Tet = kernel::WrapTetraClass;
namespace Tri = kernel::WrapTriangleClass;

// Plates at z = 1 (lower) and z = 2 (upper) across a column of three cubes; the cube
// between them holds tetrahedra 7 to 12. The lower triangles are seen from between on
// face 4 of tetrahedron 7 and face 3 of tetrahedron 9, the upper ones on face 1 of
// tetrahedra 11 and 12. With `upperSkipped` the upper plate's domains are artificial, so
// that the domain skip test (domain id 0) keeps its faces from being sources.
struct Plates {
  std::unique_ptr<Kernel> k = NewWrapGrid(1, 1, 3);
  std::vector<int> lower, upper;
  MessageCapture capture;
  std::vector<double> progress;

  explicit Plates(bool upperSkipped = true, int version = 6) {
    const int face = AddWrapTopoFace(*k, 1);
    const int between = AddWrapDomain(*k, {1}), outside = AddWrapDomain(*k, {2});
    const int upperBetween = AddWrapDomain(*k, {3}), upperOutside = AddWrapDomain(*k, {4});
    for (const int d : {upperBetween, upperOutside}) {
      kernel::TopoModel::Domain(*k, d)->flags[kernel::kDomainArtificial] = upperSkipped ? 1 : 0;
    }
    const double mid[3] = {0.5, 0.5, 1.5};
    lower = AddWrapSurface(*k, {0, 0, 1, 1, 1, 1}, mid, face, between, outside);
    upper = AddWrapSurface(*k, {0, 0, 2, 1, 1, 2}, mid, face, upperBetween, upperOutside);
    k->params.version.Set(version);
    k->mesh.options.numericalResolution = 1e-6;
    k->mesh.options.chordalError = 0.0;
    PrepareOperatorArrays(*k);
    capture.Attach(*k);
  }
  // A context of the mode with every tetrahedron Domain and every class array ready.
  std::unique_ptr<WrapContext> Context(NewWrapMode mode, double gap) {
    auto c = std::make_unique<WrapContext>(*k, mode, 0, false, [this](double p) { progress.push_back(p); });
    EXPECT_EQ(NewWrap::InitTetraClasses(*c), 0);
    EXPECT_EQ(NewWrap::InitTriangleClasses(*c), 0);
    for (int t = 1; t <= c->tetraClassCount; ++t) c->tetraClasses[t] = Tet::Domain;
    c->gapSize = gap;
    return c;
  }
  std::vector<std::string> Lines() const { return capture.Texts(); }
  // Lifts the vertices at x = 1 from z = 2 up by r: the upper plate's plane becomes
  // z = 2 + r x.
  void TiltUpperPlate(double r) {
    for (int v = 1; v <= k->mesh.vertexCount; ++v) {
      double* x = kernel::VertexPoint(k->mesh, v);
      if (x[0] == 1 && x[2] >= 2) x[2] += r;
    }
  }
  // Rewrites the stored vertex order of triangle T as the oriented vertices of face f of
  // t, so that the face sees the triangle's first side.
  void ListInFaceOrder(int T, int t, int f) {
    const int* tv = kernel::TetraVertices(k->mesh, t);
    int* sv = kernel::TriangleVertices(k->mesh, T);
    for (int i = 0; i < 3; ++i) sv[i] = tv[kernel::kFaceTableA[f][i] - 1];
  }
};

inline std::set<int> TetrasOfClass(const WrapContext& c, int cls) {
  std::set<int> out;
  for (int t = 1; t <= c.tetraClassCount; ++t) {
    if (c.TetraClass(t) == cls) out.insert(t);
  }
  return out;
}

inline const std::set<int> kBetween{7, 8, 9, 10, 11, 12};

inline bool HasLine(const std::vector<std::string>& lines, const std::string& line) {
  return std::find(lines.begin(), lines.end(), line) != lines.end();
}

}  // namespace kyt::test
