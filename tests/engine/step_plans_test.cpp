// The plans of the four steps, through their dispatchers: which algorithms each queues,
// in which order, from the parameters, the constraints and the master kernel.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "foundation/mesh/mesh_access.hpp"
#include "cad/cad_dispatcher.hpp"
#include "engine/surface_dispatcher.hpp"
#include "engine/vertex_dispatcher.hpp"
#include "engine/volume_dispatcher.hpp"
#include "engine_fixture.hpp"
#include "foundation/complexes/complex_local_tables.hpp"
#include "foundation/complexes/complex_ops.hpp"
#include "foundation/storage/mesh_storage.hpp"

namespace kyt::test {
namespace {

using kernel::Bridge;
using Names = std::vector<std::string>;

// Four bytes give four distinct addresses to use as host pointers. They serve only as map keys
// here and are never read through, so an index must stay within 0 to 3.
char hostObjects[4];
template <class T>
T* Host(int i) {
  return reinterpret_cast<T*>(&hostObjects[i]);
}


struct PlanCase {
  std::string name;
  // Runs on the master kernel before planning; whatever it leaves unset keeps the state of a fresh
  // kernel.
  std::function<void(Bridge&)> setUp;
  Names queued;
};

template <template <class> class Dispatcher>
void CheckPlans(const std::vector<PlanCase>& cases) {
  for (const PlanCase& c : cases) {
    // A fresh engine per case, since both the kernel state and the workflow's queue would
    // otherwise carry over into the next plan.
    Engine e;
    c.setUp(e.master);
    // Compares names and order together; a failing case is reported by name and the remaining
    // cases still run.
    EXPECT_EQ(e.Plan<Dispatcher>(), c.queued) << c.name;
  }
}

// --- what a case sets up
void ImportBody(Bridge& b, int i = 0) { b.bodyFrames[Host<QORBody>(i)]; }
// The bare subscript inserts a default entry under the key. That is enough here, because the plans
// react to the presence of an import.
void ImportMesh(Bridge& b) { b.meshFrames[Host<QORIMshMesh>(0)]; }
void ImportPolyBody(Bridge& b) { b.polyBodyFrames[Host<QORPolyBody>(0)]; }
void AddBox(Bridge& b) { b.constraints.boxByFace[{kernel::Handle<int>{5}, 1}]; }
void AddMorphing(Bridge& b) { b.constraints.vertexMorphings[kernel::Handle<int>{6}]; }
void AddBoundaryLayer(Bridge& b) { b.constraints.boundaryLayerUniform.byFace[{kernel::Handle<int>{7}, 1}]; }
// Unlike the uniform layer above, this constraint is read differently by version: the volume plan
// queues "Volume-Proximity" for it in version 5 but not in 6, and "Volume-BoundaryLayers" in both.
void AddProximityLayer(Bridge& b) {
  b.constraints.boundaryLayerGeometric.byVolume[kernel::Handle<int>{8}].records.push_back(
      {0.1, 1.2, 0.0, 2.0, 3, 0, false, true});
}
void AddSurfaceComplex(Bridge& b) {
  int ids[3];
  for (int& v : ids) v = kernel::KernelMesh::AppendVertex(b, kernel::kKindSurface);
  // A fatal assertion returns from this helper only, so the test goes on and the case then fails
  // on its plan. Such assertions also require the helper to return void.
  ASSERT_GT(kernel::KernelMesh::NewSurfaceComplex(b, kernel::kSurfaceComplexTriangle, ids, 3), 0);
}
// A live tetrahedron, as a kernel that was meshed before holds one.
void AddTetrahedron(Bridge& b) {
  const int t = kernel::KernelMesh::NewTetra(b);
  // In C++17 the right side of an assignment is evaluated first, so each vertex is appended before
  // the tetrahedron's slots are looked up.
  for (int i = 0; i < 4; ++i) TetraVertices(b.mesh, t)[i] = kernel::KernelMesh::AppendVertex(b, 6);
}

template <class... Steps>
std::function<void(Bridge&)> All(Steps... steps) {
  // The comma fold runs the steps from left to right, so a later step can build on an earlier one.
  // The steps are captured by copy, which lets the result outlive the call to All.
  return [=](Bridge& b) { (steps(b), ...); };
}
// Surface and volume cases set this because their plans throw when they reach an unset version. By
// the case names, 5 is public 4 and 6 is public 5, and several rules change between the two.
std::function<void(Bridge&)> Version(int v) {
  return [v](Bridge& b) { b.params.version.Set(v); };
}

// The number of bodies does not matter: one body and three bodies both queue a single algorithm,
// while meshes and polyhedral bodies queue none.
TEST(CadPlanTest, OnlyExactBodiesStartTheCadStep) {
  CheckPlans<cad::Dispatcher>({
      {"nothing imported", [](Bridge&) {}, {}},
      {"meshes and polyhedral bodies", All(ImportMesh, ImportPolyBody), {}},
      {"one body", [](Bridge& b) { ImportBody(b); }, {"Cad-CreateHPNMesh"}},
      {"three bodies", [](Bridge& b) { for (int i = 0; i < 3; ++i) ImportBody(b, i); }, {"Cad-CreateHPNMesh"}},
  });
}

// The part of the vertex plan that is left out as a whole when the kernel already holds live
// tetrahedra.
const Names kBoxMesh = {"Vertex-InitialMesh", "Vertex-InitializeSizes", "Vertex-ArmorLvl1", "Vertex-ArmorLvl2"};

Names Join(std::initializer_list<Names> parts) {
  Names out;
  for (const Names& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

// Each part has its own condition. Scaling is dropped once the versioned kernel is initialised,
// the box mesh when live tetrahedra exist, and topology with insertion when nothing was imported.
// "Vertex-ArmorLvl3" needs both a box constraint and the box mesh, so a box alone does not bring
// it back when tetrahedra are present.
TEST(VertexPlanTest, ScalingBoxMeshAndInsertionFollowTheKernelState) {
  const Names scaling = {"Vertex-Scaling"};
  const Names armor3 = {"Vertex-ArmorLvl3"};
  const Names insertion = {"Vertex-InitializeTopology", "Vertex-Insertion"};
  auto initialised = [](Bridge& b) { b.versionedKernelInitialized = true; };
  // A mesh import leaves no live tetrahedron behind: its temporary ones are deleted.
  auto deletedTetrahedron = [](Bridge& b) {
    // One tetrahedron is made and then marked as deleted: its first vertex slot is zeroed and the
    // deleted count rises by one. One made less one deleted leaves none alive, so the box mesh is
    // planned again although the storage is not empty.
    AddTetrahedron(b);
    b.mesh.tetraVertices[0] = 0;
    ++b.mesh.deletedTetraCount;
  };
  CheckPlans<vertex::Dispatcher>({
      {"new mesher, imported body", [](Bridge& b) { ImportBody(b); }, Join({scaling, kBoxMesh, insertion})},
      {"the same with a box", All([](Bridge& b) { ImportBody(b); }, AddBox), Join({scaling, kBoxMesh, armor3, insertion})},
      {"nothing imported", [](Bridge&) {}, Join({scaling, kBoxMesh})},
      {"nothing imported, a box", AddBox, Join({scaling, kBoxMesh, armor3})},
      {"an import holding live tetrahedra", All(ImportMesh, AddTetrahedron), Join({scaling, insertion})},
      {"the same with a box", All(ImportMesh, AddTetrahedron, AddBox), Join({scaling, insertion})},
      {"an import whose tetrahedra were deleted", All(ImportMesh, deletedTetrahedron), Join({scaling, kBoxMesh, insertion})},
      {"versioned kernel initialised", All(ImportPolyBody, initialised), Join({kBoxMesh, insertion})},
  });
}

TEST(VertexPlanTest, TheStepWeighsOneWhateverThePlan) {
  Engine e;
  ImportBody(e.master);
  AddBox(e.master);
  e.Plan<vertex::Dispatcher>();
  // Scaling 1, box mesh 4, the third armor level 1, topology and insertion 2: eight algorithms,
  // whose weights must still add up to 1.
  EXPECT_EQ(e.workflow.QueueSize(), 8u);
  EXPECT_EQ(e.workflow.TotalWeight(), 1u);
}

TEST(SurfacePlanTest, RecoveryWrappingIdealizationSizesAndOptimization) {
  // Takes a pointer to a parameter member and a value and returns a set-up step; both are generic
  // because the parameters differ in type.
  auto set = [](auto member, auto value) {
    return [member, value](Bridge& b) { (b.params.*member).Set(value); };
  };
  using P = kernel::UserParams;
  auto body = [](Bridge& b) { ImportBody(b); };
  auto resilient = set(&P::resilientInsertion, true);
  // Swaps the insertion for its ENR variant and nothing more; the consolidation after it depends
  // on the resilient switch alone.
  auto enr = set(&P::resilientInsertionNewENR, true);
  // A non-zero hole size or gap queues a wrapping followed by its own consolidation, even without
  // an import. Together with resilient insertion, "Surface-Brep-Consolidation" therefore appears
  // twice, and the two must not be merged.
  auto hole = set(&P::holeSize, 0.5);
  auto newWrap = set(&P::newWrap, true);
  auto ideal = set(&P::idealizationTolerance, 0.1);
  auto sliver = set(&P::surfaceOptimizationSliver, 0.3);
  // Asks for optimization only from version 6 on. Zero does not ask for it but a NaN does, so the
  // condition cannot be a plain "greater than zero", which is false for a NaN.
  auto layers = set(&P::volumeProximityLayers, 2.0);
  // Blocks the optimization whatever else asks for it, while the consolidation of sizes in version
  // 6 stays.
  auto frozen = set(&P::surfaceFrozen, true);
  auto sizes = [](Bridge& b) { b.constraints.vertexSizesIso[kernel::Handle<int>{9}]; };
  // The order is recovery, wrapping, idealization, sizes, optimization. Recovery needs an imported
  // body or mesh, so surface complexes alone queue nothing. Sizes are consolidated in version 6
  // even without an import. A morphing constraint ends the plan just before the optimization, and
  // a switch set to false behaves like one never set.
  CheckPlans<surface::Dispatcher>({
      {"nothing at all, version 5", Version(5), {}},
      {"body, version 6 (public 5)", All(body, Version(6)), {"Surface-Insertion", "Surface-ConsolidateSizes"}},
      {"body, version 5", All(body, Version(5)), {"Surface-Insertion"}},
      {"mesh only", All(ImportMesh, Version(5)), {"Surface-Insertion"}},
      {"new ENR alone", All(body, enr, Version(5)), {"Surface-Insertion-ENR"}},
      {"new ENR and resilient", All(body, enr, resilient, Version(5)),
       {"Surface-Insertion-ENR", "Surface-Brep-Consolidation"}},
      {"resilient", All(body, resilient, Version(5)), {"Surface-Insertion", "Surface-Brep-Consolidation"}},
      {"switches set false", All(body, set(&P::resilientInsertion, false), set(&P::resilientInsertionNewENR, false),
                                 set(&P::debugDisableSurfaceInsertion, false), Version(5)),
       {"Surface-Insertion"}},
      {"surface complexes", All(body, AddSurfaceComplex, Version(5)), {"Surface-ComplexPreInsertion", "Surface-Insertion"}},
      {"complexes without imports", All(AddSurfaceComplex, Version(5)), {}},
      {"hole size 0.5", All(hole, Version(5)), {"Surface-Wrapping", "Surface-Brep-Consolidation"}},
      {"hole size 0.5, new wrap", All(hole, newWrap, Version(5)), {"Surface-NewWrapping", "Surface-Brep-Consolidation"}},
      {"external gap", All(set(&P::externalGapSize, 0.2), Version(5)), {"Surface-Wrapping", "Surface-Brep-Consolidation"}},
      {"internal gap", All(set(&P::internalGapSize, 0.2), Version(5)), {"Surface-Wrapping", "Surface-Brep-Consolidation"}},
      {"gaps and hole 0", All(set(&P::externalGapSize, 0.0), set(&P::internalGapSize, 0.0), set(&P::holeSize, 0.0),
                              Version(5)),
       {}},
      {"resilient and wrapped: two consolidations", All(body, resilient, hole, Version(5)),
       {"Surface-Insertion", "Surface-Brep-Consolidation", "Surface-Wrapping", "Surface-Brep-Consolidation"}},
      {"idealization", All(ideal, Version(5)), {"Surface-Idealization"}},
      {"idealization switched off", All(ideal, set(&P::debugDisableIdealization, true), Version(5)), {}},
      {"morphing ends before optimization, version 6", All(body, sliver, AddMorphing, Version(6)),
       {"Surface-Insertion", "Surface-ConsolidateSizes"}},
      {"morphing ends after idealization, version 5", All(ideal, sliver, AddMorphing, Version(5)),
       {"Surface-Idealization"}},
      {"sliver", All(sliver, Version(5)), {"Surface-Optimization"}},
      {"density", All(set(&P::surfaceOptimizationDensity, true), Version(5)), {"Surface-Optimization"}},
      {"density off", All(set(&P::surfaceOptimizationDensity, false), Version(5)), {}},
      {"vertex sizes", All(sizes, Version(5)), {"Surface-Optimization"}},
      {"proximity layers 2, version 5 (public 4)", All(layers, Version(5)), {}},
      {"proximity layers 2, version 6 (public 5)", All(layers, Version(6)),
       {"Surface-ConsolidateSizes", "Surface-Optimization"}},
      {"proximity layers not a number", All(set(&P::volumeProximityLayers, std::nan("")), Version(6)),
       {"Surface-ConsolidateSizes", "Surface-Optimization"}},
      {"proximity layers 0", All(set(&P::volumeProximityLayers, 0.0), Version(6)), {"Surface-ConsolidateSizes"}},
      {"proximity layer constraint, version 5", All(AddProximityLayer, Version(5)), {}},
      {"proximity layer constraint, version 6", All(AddProximityLayer, Version(6)),
       {"Surface-ConsolidateSizes", "Surface-Optimization"}},
      {"frozen surface", All(sliver, layers, sizes, frozen, Version(6)), {"Surface-ConsolidateSizes"}},
      {"optimization switched off", All(sliver, set(&P::debugDisableSurfaceOptimization, true), Version(5)), {}},
      {"insertion switched off removes the recovery only",
       All(body, AddSurfaceComplex, resilient, hole, ideal, sliver, set(&P::debugDisableSurfaceInsertion, true), Version(6)),
       {"Surface-Wrapping", "Surface-Brep-Consolidation", "Surface-Idealization", "Surface-ConsolidateSizes",
        "Surface-Optimization"}},
      {"the longest plan", All(body, AddSurfaceComplex, resilient, hole, newWrap, ideal, sliver, Version(6)),
       {"Surface-ComplexPreInsertion", "Surface-Insertion", "Surface-Brep-Consolidation", "Surface-NewWrapping",
        "Surface-Brep-Consolidation", "Surface-Idealization", "Surface-ConsolidateSizes", "Surface-Optimization"}},
  });
}

TEST(VolumePlanTest, SizesFillingAndOptimizationFromParametersAndConstraints) {
  auto set = [](auto member, auto value) {
    return [member, value](Bridge& b) { (b.params.*member).Set(value); };
  };
  using P = kernel::UserParams;
  // One imported element is enough to put "Volume-Import" at the front of the plan.
  auto inputVolumes = [](Bridge& b) { b.importedVolumeElements.push_back({{1, 2, 3, 4}, 1}); };
  // Version 5 queues "Volume-Proximity" for these layers as they are; version 6 does so only with
  // a frozen surface. In version 6 with a free surface the same parameter makes the surface plan
  // queue its optimization instead.
  auto layers = set(&P::volumeProximityLayers, 3.0);
  auto frozen = set(&P::surfaceFrozen, true);
  const std::string sizes = "Volume-ConsolidateSizes", regular = "Volume-Regular", opt = "Volume-Optimization";
  // Conformization follows boundary layers, a Cartesian core or surface complexes; a box or
  // proximity layers alone do not call for it.
  const std::string conform = "Volume-Conformization", proximity = "Volume-Proximity";
  // Switching internal points off puts "Volume-Cleaning" in place of everything between sizes and
  // optimization, here boundary layers, Cartesian core, regular filling and conformization.
  // Disabling the volume step empties the plan before the version is read, so that case passes
  // without one. The longest plan has ten entries and fixes the relative order of all the optional
  // parts.
  const std::vector<PlanCase> cases = {
      {"defaults, version 5", Version(5), {sizes, regular, opt}},
      {"imported volume elements", All(inputVolumes, Version(5)), {"Volume-Import", sizes, regular, opt}},
      {"boundary layers", All(AddBoundaryLayer, Version(5)), {sizes, "Volume-BoundaryLayers", regular, conform, opt}},
      {"boundary layers switched off", All(AddBoundaryLayer, set(&P::debugDisableBoundaryLayers, true), Version(5)),
       {sizes, regular, opt}},
      {"Cartesian generation", All(set(&P::elementGeneration, 2), Version(5)),
       {sizes, "Volume-CartesianCore", regular, conform, opt}},
      {"regular generation", All(set(&P::elementGeneration, 0), Version(5)), {sizes, regular, opt}},
      {"orthogonal generation", All(set(&P::elementGeneration, 1), Version(5)), {sizes, regular, opt}},
      {"surface complexes", All(AddSurfaceComplex, Version(5)), {sizes, regular, conform, opt}},
      {"internal points off", All(AddBoundaryLayer, set(&P::elementGeneration, 2), set(&P::internalPoints, false),
                                  Version(5)),
       {sizes, "Volume-Cleaning", opt}},
      {"internal points on", All(set(&P::internalPoints, true), Version(5)), {sizes, regular, opt}},
      {"proximity layers 3, version 6, surface not frozen", All(layers, Version(6)), {sizes, regular, opt}},
      {"proximity layers 3, version 6, surface frozen", All(layers, frozen, Version(6)), {sizes, proximity, regular, opt}},
      {"frozen surface without layers, version 6", All(frozen, Version(6)), {sizes, regular, opt}},
      {"proximity layers 3, version 5", All(layers, Version(5)), {sizes, proximity, regular, opt}},
      {"proximity layers not a number, version 5", All(set(&P::volumeProximityLayers, std::nan("")), Version(5)),
       {sizes, proximity, regular, opt}},
      {"proximity layer constraint, version 5", All(AddProximityLayer, Version(5)),
       {sizes, proximity, "Volume-BoundaryLayers", regular, conform, opt}},
      {"proximity layer constraint, version 6", All(AddProximityLayer, Version(6)),
       {sizes, "Volume-BoundaryLayers", regular, conform, opt}},
      {"box", All(AddBox, Version(5)), {sizes, "Volume-BoxOptimization", regular, opt}},
      {"morphing", All(AddMorphing, AddBoundaryLayer, Version(5)),
       {sizes, "Volume-CrackFrontMorphing", "Volume-BoundaryLayers", regular, conform, opt}},
      {"volume switched off", All(inputVolumes, AddBox, set(&P::debugDisableVolume, true), Version(5)), {}},
      {"volume switched off, no version", set(&P::debugDisableVolume, true), {}},
      {"regular switched off", All(set(&P::debugDisableRegular, true), Version(5)), {sizes, opt}},
      {"optimization switched off", All(set(&P::debugDisableOptimization, true), Version(5)), {sizes, regular}},
      {"the longest plan", All(inputVolumes, AddBox, layers, AddMorphing, AddBoundaryLayer, set(&P::elementGeneration, 2),
                               Version(5)),
       {"Volume-Import", sizes, "Volume-BoxOptimization", proximity, "Volume-CrackFrontMorphing", "Volume-BoundaryLayers",
        "Volume-CartesianCore", regular, conform, opt}},
  };
  CheckPlans<volume::Dispatcher>(cases);
  for (const PlanCase& c : cases) {
    // CheckPlans has already tied every plan to its expected list, so searching the lists covers
    // the plans: none of these set-ups may lead to this algorithm.
    for (const std::string& n : c.queued) EXPECT_NE(n, "Volume-HexCoreV2") << c.name;
  }
}

// The version is read only where a rule depends on it. Planning is not undone by the exception, so
// the names queued up to that point show where the read happens.
TEST(StepPlansTest, AnUnsetVersionFailsAfterTheStepsBeforeIt) {
  Engine surface;
  ImportBody(surface.master);
  surface.master.params.holeSize.Set(0.5);
  surface.master.params.idealizationTolerance.Set(0.1);
  try {
    surface.Plan<surface::Dispatcher>();
    // Fatal, so a plan that does not throw ends the test here instead of comparing a queue that
    // went further.
    FAIL() << "no exception";
  } catch (const kernel::KernelException& e) {
    EXPECT_STREQ(e.what(), "KYTKernel-Exception : No default for version");
  }
  // Everything up to idealization is decided without the version; the first rule that needs it is
  // the consolidation of sizes.
  EXPECT_EQ(surface.workflow.QueuedNames(), (Names{"Surface-Insertion", "Surface-Wrapping",
                                                   "Surface-Brep-Consolidation", "Surface-Idealization"}));

  Engine volume;
  volume.master.importedVolumeElements.push_back({{1, 2, 3, 4}, 1});
  AddBox(volume.master);
  try {
    volume.Plan<volume::Dispatcher>();
    FAIL() << "no exception";
  } catch (const kernel::KernelException& e) {
    EXPECT_STREQ(e.what(), "KYTKernel-Exception : No default for version");
  }
  // Here the read comes after the box optimization, where the proximity rule has to tell version 5
  // from 6.
  EXPECT_EQ(volume.workflow.QueuedNames(), (Names{"Volume-Import", "Volume-ConsolidateSizes", "Volume-BoxOptimization"}));

  // The cad and vertex plans never read it.
  Engine other;
  ImportBody(other.master);
  EXPECT_EQ(other.Plan<cad::Dispatcher>().size(), 1u);
  // The workflow still holds the entry of the cad plan: 1 from there, plus scaling 1, box mesh 4,
  // and topology with insertion 2, makes 8. The vertex plan alone would give 7, as there is no
  // box.
  EXPECT_EQ(other.Plan<vertex::Dispatcher>().size(), 8u);
}

}  // namespace
}  // namespace kyt::test
