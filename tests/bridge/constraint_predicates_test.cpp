// The questions the step plans ask of the master kernel: which kinds of user constraint
// exist, whether a constrained vertex is live, what was imported, and what an input
// element became.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "bridge/bridge.hpp"
#include "foundation/storage/mesh_storage.hpp"

namespace kyt::kernel {
namespace {

// Distinct host pointers for the frame maps; they are only compared, never followed.
char hostObjects[8];
// Each index from 0 to 7 gives its own address inside hostObjects, so two maps filled with the
// same index hold equal addresses under different pointer types. An index past 7 would point
// outside the array.
template <class T>
T* Host(int i) {
  return reinterpret_cast<T*>(&hostObjects[i]);
}

// A live vertex of `kind` with `handle` (0: none given).
int Vertex(Bridge& b, int kind, int handle) {
  // AppendVertex returns a one-based index: the deleted-vertex case below reaches the flags of the
  // same vertex at v - 1.
  const int v = KernelMesh::AppendVertex(b, kind);
  // A handle of 0 is not written, so such a vertex cannot be matched to a size constraint through
  // a handle chosen by the test.
  if (handle > 0) KernelMesh::SetVertexElementIndex(b, v, handle);
  return v;
}

// The record goes in by handle alone and the mesh is not touched, so a case can size a handle that
// no kernel vertex carries.
void SizeIso(Bridge& b, int handle) { b.constraints.vertexSizesIso[Handle<int>{handle}].records.push_back({true, 0.0, 0.5}); }
void SizeAniso(Bridge& b, int handle) {
  b.constraints.vertexSizesAniso[Handle<int>{handle}].records.push_back({true, {1, 0, 1, 0, 0, 1}});
}
// Only the two inputs that decide the ProximityLayer answer vary. The cases below expect it for
// (true, 2.0) on a volume, but not for (false, 2.0) or (true, 0.0).
BoundaryLayerGeometricRecord Geometric(bool secondFlag, double fourthReal) {
  return {0.1, 1.2, 0.0, fourthReal, 3, 0, false, secondFlag};
}

// One row of the table: setUp receives an empty Bridge and changes it, then the full set of true
// answers is compared with `holding`.
struct PredicateCase {
  std::string name;
  std::function<void(Bridge&)> setUp;
  std::set<std::string> holding;  // the predicates that answer true; all others false
};

// Collects the names of the predicates that answer true. Comparing the whole set means a predicate
// that answers true out of turn fails a case just as a missing one does; a new predicate is
// covered only once it is listed here.
std::set<std::string> Holding(const Bridge& b) {
  const UserConstraints& c = b.constraints;
  // The two sized-vertex questions take the whole Bridge because they match size records against
  // the mesh's vertices, while the five list questions and HasVertexSizeConstraints need only the
  // constraints.
  const std::vector<std::pair<std::string, bool>> answers = {
      {"ShapeSize", c.HasShapeSizeConstraints()},
      {"BoundaryLayer", c.HasBoundaryLayerConstraints()},
      {"ProximityLayer", c.HasProximityLayerConstraints()},
      {"Box", c.HasBoxConstraints()},
      {"Morphing", c.HasMorphingConstraints()},
      {"VertexSize", c.HasVertexSizeConstraints()},
      {"SizedSurface", UserConstraints::HasSizedSurfaceVertices(b)},
      {"SizedNonSurface", UserConstraints::HasSizedNonSurfaceVertices(b)},
      {"ImportedBodies", b.HasImportedBodies()},
      {"Imports", b.HasImports()},
  };
  std::set<std::string> out;
  for (const auto& [name, value] : answers) {
    if (value) out.insert(name);
  }
  return out;
}

TEST(ConstraintPredicatesTest, EachPredicateAnswersForItsOwnListsOnly) {
  // Many rows use operator[] just to create an entry without records. That is enough for the
  // predicates that ask whether a list has entries, such as Box or Morphing; the sized-vertex and
  // proximity answers also depend on the records inside.
  const std::vector<PredicateCase> cases = {
      {"nothing at all", [](Bridge&) {}, {}},
      {"box on a face", [](Bridge& b) { b.constraints.boxByFace[{Handle<int>{3}, 1}]; }, {"Box"}},
      {"box by tag", [](Bridge& b) { b.constraints.boxByTag[{Handle<int>{3}, -1}]; }, {"Box"}},
      {"box by mesh", [](Bridge& b) { b.constraints.boxByMesh[Handle<int>{3}]; }, {"Box"}},
      // Filled together with the face list; alone it is not looked at.
      {"box on an edge alone", [](Bridge& b) { b.constraints.boxByEdge[Handle<int>{3}]; }, {}},
      {"null layer alone", [](Bridge& b) { b.constraints.boundaryLayerNull.byFace[{Handle<int>{4}, 1}]; },
       {"BoundaryLayer"}},
      {"uniform layer on a body", [](Bridge& b) { b.constraints.boundaryLayerUniform.byBody[Handle<int>{4}]; },
       {"BoundaryLayer"}},
      {"arithmetic layer by tag", [](Bridge& b) { b.constraints.boundaryLayerArithmetic.byTag[{Handle<int>{4}, 1}]; },
       {"BoundaryLayer"}},
      {"geometric layer on an implicit domain",
       [](Bridge& b) { b.constraints.boundaryLayerGeometric.byImplicitDomain[Handle<int>{4}]; }, {"BoundaryLayer"}},
      {"plain geometric layer on a volume",
       [](Bridge& b) { b.constraints.boundaryLayerGeometric.byVolume[Handle<int>{5}].records.push_back(Geometric(false, 0.0)); },
       {"BoundaryLayer"}},
      {"extended geometric layer on a volume",
       [](Bridge& b) {
         // The plain record comes first and the extended one second, so the predicate has to look
         // beyond the first record of a volume to find the extended one.
         auto& records = b.constraints.boundaryLayerGeometric.byVolume[Handle<int>{5}].records;
         records.push_back(Geometric(false, 0.0));
         records.push_back(Geometric(true, 2.0));
       },
       {"BoundaryLayer", "ProximityLayer"}},
      {"extended layer with its flag off",
       [](Bridge& b) { b.constraints.boundaryLayerGeometric.byVolume[Handle<int>{5}].records.push_back(Geometric(false, 2.0)); },
       {"BoundaryLayer"}},
      {"extended layer with value 0",
       [](Bridge& b) { b.constraints.boundaryLayerGeometric.byVolume[Handle<int>{5}].records.push_back(Geometric(true, 0.0)); },
       {"BoundaryLayer"}},
      {"extended layer on a face",
       [](Bridge& b) {
         // The same record that gives ProximityLayer on a volume gives only BoundaryLayer here,
         // because the face list is not consulted for the proximity answer.
         b.constraints.boundaryLayerGeometric.byFace[{Handle<int>{5}, 1}].records.push_back(Geometric(true, 2.0));
       },
       {"BoundaryLayer"}},
      {"isotropic cube size", [](Bridge& b) { b.constraints.cubeSizesIso[Handle<int>{6}]; }, {"ShapeSize"}},
      {"isotropic cylinder size", [](Bridge& b) { b.constraints.cylinderSizesIso[Handle<int>{6}]; }, {"ShapeSize"}},
      {"isotropic sphere size", [](Bridge& b) { b.constraints.sphereSizesIso[Handle<int>{6}]; }, {"ShapeSize"}},
      {"anisotropic cube size", [](Bridge& b) { b.constraints.cubeSizesAniso[Handle<int>{6}]; }, {"ShapeSize"}},
      {"anisotropic cylinder size", [](Bridge& b) { b.constraints.cylinderSizesAniso[Handle<int>{6}]; }, {"ShapeSize"}},
      {"anisotropic sphere size", [](Bridge& b) { b.constraints.sphereSizesAniso[Handle<int>{6}]; }, {"ShapeSize"}},
      {"vertex morphing", [](Bridge& b) { b.constraints.vertexMorphings[Handle<int>{7}]; }, {"Morphing"}},
      {"vertex size of a vertex not in the kernel", [](Bridge& b) { SizeIso(b, 8); }, {"VertexSize"}},
      {"isotropic size on a surface vertex, isotropic metric",
       [](Bridge& b) {
         // With metricSize 1 the isotropic list is the one matched against vertices. The volume
         // vertex without a handle is appended first, so the search has to pass over it to reach
         // the surface vertex with handle 8.
         b.mesh.options.metricSize = 1;
         Vertex(b, kKindVolume, 0);
         Vertex(b, kKindSurface, 8);
         SizeIso(b, 8);
       },
       {"VertexSize", "SizedSurface"}},
      {"anisotropic size on a surface vertex, isotropic metric",
       [](Bridge& b) {
         // The size sits in the anisotropic list while metricSize is 1, so it counts as a vertex
         // size but not as a sized surface vertex. The next case changes only metricSize to 6 and
         // the answer turns true.
         b.mesh.options.metricSize = 1;
         Vertex(b, kKindSurface, 8);
         SizeAniso(b, 8);
       },
       {"VertexSize"}},
      {"anisotropic size on a surface vertex, anisotropic metric",
       [](Bridge& b) {
         b.mesh.options.metricSize = 6;
         Vertex(b, kKindSurface, 8);
         SizeAniso(b, 8);
       },
       {"VertexSize", "SizedSurface"}},
      {"isotropic size on a volume vertex",
       [](Bridge& b) {
         b.mesh.options.metricSize = 1;
         // The surface vertex has handle 9, which has no size, so SizedSurface must stay false.
         // Handle 8 belongs to the volume vertex and gives SizedNonSurface instead.
         Vertex(b, kKindSurface, 9);
         Vertex(b, kKindVolume, 8);
         SizeIso(b, 8);
       },
       {"VertexSize", "SizedNonSurface"}},
      {"size on a deleted vertex",
       [](Bridge& b) {
         b.mesh.options.metricSize = 1;
         const int v = Vertex(b, kKindSurface, 8);
         // The vertex is marked deleted by hand and the count raised to match. It keeps handle 8
         // and its surface kind, so the deleted flag is what must keep it out of the sized
         // answers.
         b.mesh.vertexFlags[v - 1] |= kVertexDeleted;
         ++b.mesh.deletedVertexCount;
         SizeIso(b, 8);
       },
       {"VertexSize"}},
      {"size under a handle with no record",
       [](Bridge& b) {
         b.mesh.options.metricSize = 1;
         Vertex(b, kKindSurface, 8);
         // operator[] leaves an entry with an empty record list. The entry is enough for
         // VertexSize, but a vertex counts as sized only when there is a record under its handle.
         b.constraints.vertexSizesIso[Handle<int>{8}];
       },
       {"VertexSize"}},
      {"polyhedral body only", [](Bridge& b) { b.polyBodyFrames[Host<QORPolyBody>(0)]; }, {"Imports"}},
      {"mesh only", [](Bridge& b) { b.meshFrames[Host<QORIMshMesh>(0)]; }, {"Imports"}},
      {"exact body", [](Bridge& b) { b.bodyFrames[Host<QORBody>(0)]; }, {"ImportedBodies", "Imports"}},
  };
  for (const PredicateCase& c : cases) {
    // A fresh Bridge for each case keeps lists, mesh and options from leaking into the next;
    // EXPECT with the case name lets the remaining rows run after a failure.
    Bridge b;
    c.setUp(b);
    EXPECT_EQ(Holding(b), c.holding) << c.name;
  }
}

TEST(ConstraintPredicatesTest, FramesTellEdgesAndTrianglesFromOtherElements) {
  // The keys are input indices and all mapped values are 1. Were the answer taken from the mapped
  // value, element 1 would look like an edge; it must come from the key, so only 2 is an edge and
  // only 3 a triangle.
  Frame f;
  f.vertices[1] = 1;
  f.edges[2] = 1;
  f.triangles[3] = 1;
  f.tetrahedra[4] = 1;
  const std::vector<std::uint32_t> elements = {1, 2, 3, 4, 5};
  std::vector<std::pair<bool, bool>> answers;
  for (std::uint32_t e : elements) answers.emplace_back(f.HasEdge(e), f.HasTriangle(e));
  // A vertex index, a tetrahedron and an unknown index answer false to both.
  EXPECT_EQ(answers, (std::vector<std::pair<bool, bool>>{{false, false}, {true, false}, {false, true},
                                                         {false, false}, {false, false}}));
}

TEST(ConstraintPredicatesTest, ClearingTheImportsAnswersNoAgain) {
  Bridge b;
  b.bodyFrames[Host<QORBody>(1)];
  b.constraints.boundaryLayerNull.byTag[{Handle<int>{2}, 1}];
  b.constraints.vertexMorphings[Handle<int>{3}];
  // Checked with ASSERT because the empty set expected after the clear proves something only if
  // these four answers were true before it.
  ASSERT_EQ(Holding(b), (std::set<std::string>{"BoundaryLayer", "ImportedBodies", "Imports", "Morphing"}));
  // The expected empty set shows that ClearImports drops the constraint lists as well as the
  // import frames: BoundaryLayer and Morphing must go along with the body.
  b.ClearImports();
  EXPECT_EQ(Holding(b), std::set<std::string>{});
}

}  // namespace
}  // namespace kyt::kernel
