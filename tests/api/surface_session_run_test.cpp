// The surface-meshing session on the CAD description of a body imported through the
// public entry point, set up in the cad step's call order: every tag of the surface mesh it
// returns names an entity the import registered.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "QORIMshKYTCore.h"
#include "api/helper_block.hpp"
#include "api/mesher_fixture.hpp"
#include "host/geometry/builders.h"
#include "host/geometry/geometry.h"
#include "host/tarnvelt/brimsol.h"
#include "host/tarnvelt/tarnvelt.h"

namespace kyt::test {
namespace {

using Core = QORIMshKYTCore<0>;

// Every entity gets the same sizes: the entity number and the user pointer go unread, so one
// function serves both the edge and the face size map. The bounds 0.05 and 0.25 repeat the
// session's min_size and max_size below; change them together to keep the two in agreement.
int GeometricSize(int, double* angle, double* chordal, double* minSize, double* maxSize, void*) {
  *angle = 8.0;
  *chordal = 0.01;
  *minSize = 0.05;
  *maxSize = 0.25;
  return 0;
}

TEST(SurfaceSessionRunTest, AnImportedBoxMeshesWithTagsOfItsOwnRecords) {
  ClearOverrideEnvironment();
  Core mesher;
  HostMessages host;
  host.Install(mesher);
  ASSERT_EQ(mesher.Init(), QOR_S_OK);
  QORGeoFactory factory;
  const double lo[3] = {0, 0, 0}, hi[3] = {1, 1, 1};
  QORBody* box = QORGeoBuilders::MakeBox(factory, lo, hi);
  Core::helper helper(mesher);
  ASSERT_EQ(helper.ImportBody(*box), 1u);
  // The CAD and its context belong to the master kernel, filled by the import above. The session
  // and the size maps only borrow them, so the test deletes just what it creates itself.
  kernel::Bridge& master = BlockOf(mesher)->Master();
  ASSERT_NE(master.tarnveltCad, nullptr);

  tarnvelt_brimsol_session_t* session = tarnvelt_brimsol_session_new(master.tarnveltContext);
  ASSERT_NE(session, nullptr);
  // The cast turns off the compiler's check of the signature: if the parameter list of
  // GeometricSize stops matching what the two geometric map kinds call, nothing is reported at
  // build time.
  const auto fn = reinterpret_cast<tarnvelt_sizemap_function_t>(&GeometricSize);
  tarnvelt_sizemap_t* edges = tarnvelt_sizemap_new(master.tarnveltCad, TARNVELT_SIZEMAP_GEOMETRIC_EDGE, fn, nullptr);
  tarnvelt_sizemap_t* faces = tarnvelt_sizemap_new(master.tarnveltCad, TARNVELT_SIZEMAP_GEOMETRIC_FACE, fn, nullptr);
  ASSERT_NE(edges, nullptr);
  ASSERT_NE(faces, nullptr);
  EXPECT_EQ(tarnvelt_brimsol_set_cad(session, master.tarnveltCad), 0);
  EXPECT_EQ(tarnvelt_brimsol_set_sizemap(session, edges), 0);
  EXPECT_EQ(tarnvelt_brimsol_set_sizemap(session, faces), 0);
  const std::vector<std::pair<const char*, const char*>> parameters = {
      {"special_from_7qm_world", "1"},    {"verbose", "1"},
      {"use_tessellation_on_missing_patch", "1"}, {"discard_input_topology", "no"},
      {"process_3d_topology", "no"},      {"discard_input_2d_topology", "no"},
      {"correct_surface_intersections", "yes"},   {"tags", "respect"},
      {"geometric_size_mode", "local"},   {"physical_size_mode", "local"},
      {"force_bad_surface_element_removal", "yes"}, {"bad_surface_element_aspect_ratio", "10."},
      {"min_size", "0.050000"},           {"max_size", "0.250000"},
      {"gradation", "1.050000"},          {"volume_gradation", "1.050000"},
      {"preserve_manifoldness", "1"}};
  // Values go in as text, numbers included. A refused parameter is reported by name and the loop
  // goes on, so one run shows all the refusals.
  for (const auto& [name, value] : parameters) EXPECT_EQ(tarnvelt_brimsol_set_param(session, name, value), 0) << name;
  ASSERT_EQ(tarnvelt_brimsol_compute_mesh(session), 0);
  tarnvelt_mesh_t* mesh = tarnvelt_brimsol_get_mesh(session);
  ASSERT_NE(mesh, nullptr);

  // Every non-zero tag is the handle of a vertex, an edge or a face the import registered.
  int vertices = 0, segments = 0, triangles = 0;
  ASSERT_EQ(tarnvelt_mesh_get_vertex_count(mesh, &vertices), 0);
  ASSERT_EQ(tarnvelt_mesh_get_edge_count(mesh, &segments), 0);
  ASSERT_EQ(tarnvelt_mesh_get_triangle_count(mesh, &triangles), 0);
  // Two triangles on each of the box's six sides make 12, the coarsest possible mesh; more than
  // that shows the sides were really subdivided.
  EXPECT_GT(triangles, 12);
  int taggedVertices = 0;
  for (int i = 1; i <= vertices; ++i) {
    // Starting from -1 keeps a getter that returns 0 without writing from passing as an untagged
    // vertex, since -1 is looked up below.
    int tag = -1;
    ASSERT_EQ(tarnvelt_mesh_get_vertex_tag(mesh, i, &tag), 0);
    // Only vertices may be untagged. The edge and triangle loops have no such skip, so a zero
    // there is looked up like any other tag.
    if (tag == 0) continue;
    ++taggedVertices;
    EXPECT_TRUE(master.cad.handleVertices.contains(kernel::Handle<int>{tag})) << "vertex " << i << " tag " << tag;
  }
  EXPECT_EQ(taggedVertices, 8);  // the box's corners
  for (int i = 1; i <= segments; ++i) {
    int tag = -1;
    ASSERT_EQ(tarnvelt_mesh_get_edge_tag(mesh, i, &tag), 0);
    EXPECT_TRUE(master.cad.handleEdges.contains(kernel::Handle<int>{tag})) << "edge " << i << " tag " << tag;
  }
  for (int i = 1; i <= triangles; ++i) {
    int tag = -1;
    ASSERT_EQ(tarnvelt_mesh_get_triangle_tag(mesh, i, &tag), 0);
    EXPECT_TRUE(master.cad.handleFaces.contains(kernel::Handle<int>{tag})) << "triangle " << i << " tag " << tag;
  }

  // The mesh goes before the session it came from, and the size maps go after the session they
  // were set on.
  tarnvelt_mesh_delete(mesh);
  tarnvelt_brimsol_session_delete(session);
  tarnvelt_sizemap_delete(edges);
  tarnvelt_sizemap_delete(faces);
  // The factory is declared after the mesher and is therefore destroyed first, which is why the
  // reset cannot be left to the mesher's destructor.
  ASSERT_EQ(mesher.Reset(), QOR_S_OK);  // the bridge forgets the body before it goes
}

}  // namespace
}  // namespace kyt::test
