#pragma once
// A registry and kernel for the constraint recorders: one body (handle 1) with one volume
// (2) bounded by faces 3 and 4; edges 5 and 6 on face 3, edge 5 also on face 4; tags 7
// and 8; a host mesh (9). The kernel holds 10 vertices, 3 edges, 2 triangles and 1
// tetrahedron (elements 1-3 edges, 4-5 triangles, 6 the tetrahedron).
#include <cmath>
#include <limits>

#include "bridge_fixture.hpp"
#include "foundation/errors/exceptions.hpp"
#include "foundation/storage/mesh_storage.hpp"

namespace kyt::kernel::test {

class RecordFixture : public BridgeFixture {
 protected:
  RecordFixture() {
    body = factory.Make<QORBody>();
    volume = factory.Make<QORVolume>();
    for (QORFace*& f : faces) f = factory.Make<QORFace>();
    for (QOREdge*& e : edges) e = factory.Make<QOREdge>();
    b.cad.RegisterBody(body, Next());      // 1
    b.cad.RegisterVolume(volume, Next());  // 2
    for (QORFace* f : faces) b.cad.RegisterFace(f, Next());  // 3, 4
    for (QOREdge* e : edges) b.cad.RegisterEdge(e, Next());  // 5, 6
    b.cad.bodyVolumes.emplace(body, volume);
    b.cad.volumeBodies.emplace(volume, body);
    b.cad.RegisterFaceInVolume(faces[0], 1, volume);
    b.cad.RegisterFaceInVolume(faces[1], -1, volume);
    b.cad.RegisterEdgeInFace(edges[0], faces[0]);
    b.cad.RegisterEdgeInFace(edges[1], faces[0]);
    b.cad.RegisterEdgeInFace(edges[0], faces[1]);
    b.meshRegistry.RegisterTag(7u, Next());  // 7
    b.meshRegistry.RegisterTag(8u, Next());  // 8
    b.meshRegistry.RegisterMesh(mesh, Next());  // 9
    for (int i = 0; i < 10; ++i) EXPECT_GT(KernelMesh::AppendVertex(b, 2), 0);
    for (int i = 0; i < 3; ++i) EXPECT_GT(KernelMesh::AppendEdge(b), 0);
    for (int i = 0; i < 2; ++i) EXPECT_GT(KernelMesh::AppendTriangle(b), 0);
    EXPECT_GT(KernelMesh::NewTetra(b), 0);
  }

  static constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

  QORBody* body;
  QORVolume* volume;
  QORFace* faces[2];
  QOREdge* edges[2];
  QORMshMesh meshObject;
  QORIMshMesh* mesh = &meshObject;
};

}  // namespace kyt::kernel::test
