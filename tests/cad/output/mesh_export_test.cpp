// The output mesh classes: what their construction prepares in the kernel, the handle
// each one-entity kind resolves, and the options they keep.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "foundation/mesh/mesh_access.hpp"
#include "bridge/host_release.hpp"
#include "cad/output/mesh_export.hpp"
#include "foundation/kernel/single_kernel.hpp"
#include "foundation/errors/exceptions.hpp"
#include "foundation/mesh/mesh_constants.hpp"
#include "foundation/storage/mesh_storage.hpp"
#include "foundation/kernel/topo_model.hpp"
#include "support/mesh_fixtures.hpp"
#include "support/message_capture.hpp"

namespace kyt::kernel {
namespace {

// One tetrahedron; a domain, a face, an edge and a vertex record under handles 10, 20, 30
// and 40 (domain 1 is kernel-made, so the domain of handle 10 is record 2).
class MeshExportTest : public ::testing::Test {
 protected:
  MeshExportTest() {
    k->params.debug.Set(false);
    k->params.debugDeep.Set(false);
    k->params.version.Set(5);
    capture.Attach(*k);
    for (int i = 0; i < 4; ++i) test::AddVertex(*k, i == 1, i == 2, i == 3);
    const int t = KernelMesh::NewTetra(*k);
    for (int i = 0; i < 4; ++i) TetraVertices(k->mesh, t)[i] = i + 1;
    const int ten = 10, twenty = 20, thirty = 30, forty = 40;
    TopoModel::NewTopoDomain(*k, nullptr, nullptr, false, false, false);
    TopoModel::NewTopoDomain(*k, &ten, nullptr, false, false, false);
    TopoModel::NewTopoFace(*k, &twenty, nullptr);
    TopoModel::NewTopoEdge(*k, &thirty, nullptr);
    TopoModel::NewTopoVertex(*k, &forty, nullptr);
  }
  Kernel& K() { return *k; }

  std::unique_ptr<Kernel> k = test::NewKernel();
  test::MessageCapture capture;
};

TEST_F(MeshExportTest, OneEntityKindsResolveTheirHandleAndKeepTheirOptions) {
  const Released<MeshDomain> d(new MeshDomain(K(), 10, true, false, false));
  EXPECT_EQ(d->GetDomain(), 2);
  EXPECT_TRUE(d->IncludeImplicit());
  EXPECT_FALSE(d->IncludeInfinite());
  const Released<MeshFace> f(new MeshFace(K(), 20, true));
  EXPECT_EQ(f->GetFace(), 1);
  EXPECT_TRUE(f->IncludeImplicit());
  EXPECT_EQ(Released<MeshEdge>(new MeshEdge(K(), 30))->GetEdge(), 1);
  EXPECT_EQ(Released<MeshVertex>(new MeshVertex(K(), 40))->GetVertex(), 1);
  const Released<MeshAll> all(new MeshAll(K(), true, false, false, 7u));
  EXPECT_TRUE(all->IncludeImplicit());
  EXPECT_FALSE(all->Consolidate());
  EXPECT_EQ(all->ImplicitFaceTag(), 7u);
  EXPECT_EQ(&all->GetKernel(), &K());
  // The mapping was computed once, by the first object.
  EXPECT_EQ(capture.Count("pid -  : Computing topology mapping ..."), 1);
  // The tetrahedron has no domain record of its own: the plain whole model lists it.
  const Released<QORMshElementsContainer> elements(all->NewElementsContainer());
  ASSERT_NE(elements.get(), nullptr);
  EXPECT_EQ(elements->Size(), 1);
}

TEST_F(MeshExportTest, AHandleOfAnotherKindFailsTheConstruction) {
  const struct {
    const char* text;
    std::function<void()> make;
  } cases[] = {
      {"Cannot find a domain corresponding to this handle", [&] { MeshDomain(K(), 20, false, false, false); }},
      {"Cannot find a topo face corresponding to this handle", [&] { MeshFace(K(), 30, false); }},
      {"Cannot find a topo edge corresponding to this handle", [&] { MeshEdge(K(), 40); }},
      {"Cannot find a topo vertex corresponding to this handle", [&] { MeshVertex(K(), 10); }},
  };
  for (const auto& c : cases) {
    try {
      c.make();
      ADD_FAILURE() << c.text;
    } catch (const KernelException& e) {
      EXPECT_EQ(std::string(e.what()), std::string("KYTKernel-Exception : ") + c.text);
    }
  }
}

TEST_F(MeshExportTest, ConsolidationPreparesTheKernelAndSwitchesToTetraMode) {
  const Released<MeshAll> plain(new MeshAll(K(), false, false, false, 0u));
  EXPECT_EQ(K().mesh.tetraFlags, nullptr);
  EXPECT_NE(K().mesh.domainMode, kDomainModeTetra);

  const Released<MeshAll> consolidated(new MeshAll(K(), false, false, true, 0u));
  const MeshStore& m = K().mesh;
  EXPECT_NE(m.tetraFlags, nullptr);
  EXPECT_NE(m.vertexTetra, nullptr);
  EXPECT_NE(m.vertexMarks, nullptr);
  EXPECT_NE(m.tetraMarks, nullptr);
  EXPECT_EQ(m.domainMode, kDomainModeTetra);
  EXPECT_EQ(m.domainsValid, 1);
  EXPECT_TRUE(K().topology.surfaceTopologyValid && K().topology.toKeepTopologyValid);
}

// The switch to TETRA mode reads the version when it converts a live tetrahedron from
// BREP mode.
TEST_F(MeshExportTest, ConsolidationWithoutAVersionFails) {
  TopoModel::SwitchToDomainBrepMode(K());
  K().params.version = {};
  EXPECT_THROW(MeshAll(K(), false, false, true, 0u), KernelException);
}

}  // namespace
}  // namespace kyt::kernel
