// The constraint entry points of both meshers: each overload reaches its recorder with its
// arguments, the list conversions, the null tests, the six catch rows, the calls that are
// not implemented, the debug lookups, and a mesher without helper block.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>

#include <functional>
#include <map>
#include <memory>
#include <new>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "ListVOfQORMshTag.h"
#include "QORIMshKYT.h"
#include "api/constraint_call.hpp"
#include "api/helper_block.hpp"
#include "api/mesher_fixture.hpp"
#include "bridge/bridge.hpp"
#include "bridge/bridge_fixture.hpp"
#include "foundation/kernel/user_constraints.hpp"
#include "foundation/mesh/mesh_constants.hpp"
#include "foundation/storage/mesh_storage.hpp"
#include "host/geometry/builders.h"
#include "host/mesh/mesh.h"
#include "host/polyhedral/poly_body.h"
#include "host/polyhedral/poly_builders.h"
#include "host/system/collections.h"

namespace kyt::test {
namespace {

using Cad = QORIMshKYT<0>;
using Core = QORIMshKYTCore<0>;
using VI = QORMshVertexIndex;
using EI = QORMshElementIndex;
using kernel::Bridge;
using kernel::UserConstraints;

// Records per constraint list, and the frozen marks of the kernel mesh; only what is not 0.
using Census = std::map<std::string, int>;

// Adds up the records of each slot and not the slots themselves, so a second record under a key
// that is already present still changes the count.
template <class List>
int Records(const List& list) {
  int n = 0;
  for (const auto& [key, slot] : list) n += static_cast<int>(slot.records.size());
  return n;
}

// The boundary layer kinds share one set of five lists, told apart here by a prefix: kind "null"
// gives "null.tag", "null.body" and so on. The rows below spell their expected changes with these
// names.
template <class Lists>
void AddLayers(Census& c, const std::string& kind, const Lists& l) {
  c[kind + ".tag"] = Records(l.byTag);
  c[kind + ".body"] = Records(l.byBody);
  c[kind + ".volume"] = Records(l.byVolume);
  c[kind + ".face"] = Records(l.byFace);
  c[kind + ".domain"] = Records(l.byImplicitDomain);
}

// Counts the entities that have `bit` set, whatever their other flags. The flags are read from
// index 0, while the entity numbers used in the tests start at 1.
int Marked(const std::uint8_t* flags, int count, std::uint8_t bit) {
  int n = 0;
  for (int i = 0; i < count; ++i) n += (flags[i] & bit) != 0 ? 1 : 0;
  return n;
}

// Photographs what a constraint call can change. Tests take one census before the call and one
// after, and compare the two through Difference. A list missing here would let a stray record go
// unseen, so a new constraint list needs its line.
Census Take(const Bridge& b) {
  const UserConstraints& u = b.constraints;
  Census c;
  c["boxByTag"] = Records(u.boxByTag);
  c["boxByMesh"] = Records(u.boxByMesh);
  c["boxByEdge"] = Records(u.boxByEdge);
  c["boxByFace"] = Records(u.boxByFace);
  c["surfaceGeometricByFace"] = Records(u.surfaceGeometricByFace);
  c["surfaceGeometricByEdge"] = Records(u.surfaceGeometricByEdge);
  c["explicitDomains"] = Records(u.explicitDomains);
  c["implicitDomains"] = Records(u.implicitDomains);
  c["externalWraps"] = Records(u.externalWraps);
  c["internalWraps"] = Records(u.internalWraps);
  AddLayers(c, "null", u.boundaryLayerNull);
  AddLayers(c, "uniform", u.boundaryLayerUniform);
  AddLayers(c, "arithmetic", u.boundaryLayerArithmetic);
  AddLayers(c, "geometric", u.boundaryLayerGeometric);
  c["vertexSizesIso"] = Records(u.vertexSizesIso);
  c["vertexSizesAniso"] = Records(u.vertexSizesAniso);
  c["cubeSizesIso"] = Records(u.cubeSizesIso);
  c["cylinderSizesIso"] = Records(u.cylinderSizesIso);
  c["sphereSizesIso"] = Records(u.sphereSizesIso);
  c["cubeSizesAniso"] = Records(u.cubeSizesAniso);
  c["cylinderSizesAniso"] = Records(u.cylinderSizesAniso);
  c["sphereSizesAniso"] = Records(u.sphereSizesAniso);
  c["vertexMorphings"] = Records(u.vertexMorphings);
  c["domainPriorities"] = Records(u.domainPriorities);
  c["facePriorities"] = Records(u.facePriorities);
  c["auxDomains"] = Records(u.auxDomains);
  // Frozen constraints have no list of their own in this census: they show as a flag on the kernel
  // mesh, so they are counted over the flag arrays.
  c["frozenVertices"] = Marked(b.mesh.vertexFlags, b.mesh.vertexCount, kernel::kVertexFrozen);
  c["frozenEdges"] = Marked(b.mesh.edgeFlags, b.mesh.edgeCount, kernel::kEdgeFrozen);
  c["frozenTriangles"] = Marked(b.mesh.triangleFlags, b.mesh.triangleCount, kernel::kTriangleFrozen);
  return c;
}

// What changed from `before` to `after`, entries that did not change left out.
Census Difference(const Census& before, const Census& after) {
  Census d;
  // Walking `after` alone is enough, because Take writes the same names on each call, zeros
  // included. A count that fell would appear as a negative number.
  for (const auto& [name, n] : after) {
    const auto it = before.find(name);
    const int was = it == before.end() ? 0 : it->second;
    if (n != was) d[name] = n - was;
  }
  return d;
}

// Turns a census into one line, so that a failed comparison prints names and counts. The map sorts
// by name, so a row may list its entries in another order: boxByFace 1 and boxByEdge 4 give
// "boxByEdge=4 boxByFace=1 ". An empty census gives "nothing", the word several tests compare
// with.
std::string Show(const Census& c) {
  std::string out;
  for (const auto& [name, n] : c) out += name + "=" + std::to_string(n) + " ";
  return out.empty() ? "nothing" : out;
}

// A CAD-level mesher after Init, with an imported box (one volume, six faces of four edges
// each), a polyhedral cube, and a mesh built in memory: vertices 1 to 5, triangles 1 and 2
// of tag 6, edge 3 of tag 9, topological domain 1 (tag 3) over both triangles, topological
// face 1 (tag 6), edge 1 (tag 9) and vertex 1 (on vertex 1).
struct MesherWithInputs {
  MesherWithInputs() {
    // Must come before the mesher is built: an override variable present during construction can
    // leave it without helper block, as the last wiring test does on purpose.
    ClearOverrideEnvironment();
    mesher = std::make_unique<Cad>();
    host.Install(*mesher);
    // EXPECT and not ASSERT in this constructor, since an ASSERT macro returns from the function
    // and does not compile in a constructor.
    EXPECT_EQ(mesher->Init(), QOR_S_OK);
    const double lo[3] = {0, 0, 0}, hi[3] = {1, 1, 1};
    body = QORGeoBuilders::MakeBox(factory, lo, hi);
    EXPECT_EQ(Core::helper::ImportBodyWork(B(), body), 1);
    cube.reset(QORPolyBuilders::MakeCube());
    EXPECT_EQ(Core::helper::ImportPolyBodyWork(B(), cube.get()), 1);
    // The mesh has to be filled before it is imported on the next line; the tags and indices used
    // by the rows are those of this filled mesh.
    BuildMesh();
    EXPECT_EQ(Core::helper::ImportMeshWork(B(), &mesh), 1);

    // The entities are taken from the kernel's tables after the imports, so each one is known to
    // have a handle. The first entry of each table will do, since the rows need one entity of each
    // kind and not a given one.
    volume = B().cad.handleVolumes.begin()->second;
    face = B().cad.handleFaces.begin()->second;
    edge = B().cad.handleEdges.begin()->second;
    polyVolume = B().poly.handlePolyVolumes.begin()->second;
    polyFace = B().poly.handlePolyFaces.begin()->second;
    // Each list gets one entry, and lists are used in pairs: faces or polyhedral faces with sides,
    // tags with orientations. A test that appends to one of a pair makes the lengths differ unless
    // it appends to the other too.
    faces.Append(face);
    sides.Append(1);
    polyFaces.Append(polyFace);
    tags.Append(6u);
    orientations.Append(QORMshElement::kAsStored);
    // The imports may have sent messages. They are dropped here because the wiring test expects an
    // empty log after a valid call, and the refusal test an exact number of messages.
    host.Clear();
  }

  // Builds the small mesh by hand. Vertices come first, then the elements that name them, then the
  // topological entities that name the elements, all with indices from 1.
  void BuildMesh() {
    // Triangle 1 lies flat at z = 2 and triangle 2 rises to vertex 5 at z = 3. Vertex 4 belongs to
    // no element. All points lie above the unit box, whose top is at z = 1.
    const double p[5][3] = {{0, 0, 2}, {1, 0, 2}, {0, 1, 2}, {0, 0, 3}, {1, 1, 3}};
    for (int i = 0; i < 5; ++i) mesh.AddVertex(VI(i + 1), p[i][0], p[i][1], p[i][2]);
    mesh.AddElement(EI(1), 3, 6, {1, 2, 3});
    mesh.AddElement(EI(2), 3, 6, {2, 3, 5});
    mesh.AddElement(EI(3), 1, 9, {1, 2});
    mesh.AddTopoDomain(QORMshTopoDomainIndex(1), 3);
    mesh.AddDomainElement(QORMshTopoDomainIndex(1), EI(1), QORMshElement::kAsStored);
    // The second triangle enters the domain reversed, so the domain holds both orientations.
    mesh.AddDomainElement(QORMshTopoDomainIndex(1), EI(2), QORMshElement::kReversed);
    mesh.AddTopoFace(QORMshTopoFaceIndex(1), 6);
    mesh.AddFaceElement(QORMshTopoFaceIndex(1), EI(1), QORMshElement::kAsStored);
    mesh.AddTopoEdge(QORMshTopoEdgeIndex(1), 9);
    mesh.AddEdgeElement(QORMshTopoEdgeIndex(1), EI(3), QORMshElement::kAsStored);
    mesh.AddTopoVertex(QORMshTopoVertexIndex(1), 0);
    mesh.AddTopoVertexVertex(QORMshTopoVertexIndex(1), VI(1));
  }

  // Dereferences the helper block without a test, so it must not be called while `mesher` is one
  // that has no block.
  Bridge& B() { return BlockOf(*mesher)->Master(); }

  std::unique_ptr<Cad> mesher;
  HostMessages host;
  QORGeoFactory factory;
  QORBody* body = nullptr;
  kernel::test::PolyBodyPtr cube;
  QORMshMesh mesh;
  // Plain pointers into the imported models. The fixture never frees them, and they stay null
  // until the constructor has filled them from the kernel's tables.
  QORVolume* volume = nullptr;
  QORFace* face = nullptr;
  QOREdge* edge = nullptr;
  QORPolyVolume* polyVolume = nullptr;
  QORPolyFace* polyFace = nullptr;
  QORListPtrQORFace faces;
  QORListPtrQORPolyFace polyFaces;
  QORRawCollint sides;
  QORListValQORMshTag tags;
  QORListValQORMshOrientation orientations;
};

using Fixture = MesherWithInputs;

// For tests that need the fixture as members of the test itself. The parameterised tests build a
// Fixture in their body instead, as their rows take it as an argument.
class ConstraintEntryPointsTest : public ::testing::Test, public MesherWithInputs {};

// One overload under test: how to call it, and the exact change it must cause. The callable
// receives the fixture, so the rows can be built before any mesher exists and each test works on
// inputs of its own.
struct Row {
  const char* name;
  std::function<QORMshStatus(Fixture&)> call;
  // Only the entries that change are written. An empty census states that the call succeeds and
  // leaves the lists and the frozen marks as they were.
  Census added;
  // Whatever the call leaves outside the lists (a tracked entity's handle); null when none.
  std::function<bool(Fixture&)> alsoHolds = nullptr;
};

// Found by GoogleTest through argument lookup. Without it a failing row would be printed as raw
// bytes, since Row has no stream operator.
void PrintTo(const Row& row, std::ostream* out) { *out << row.name; }

// The corners of the unit cube: the square at z = 0 in turn, then the one at z = 1 in the same
// order, so corner i + 4 lies above corner i. Corners 0 and 6 are opposite; they serve as the two
// ends of the cylinder, and corner 6 as the centre of the sphere.
constexpr double kP[8][3] = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}, {0, 0, 1}, {1, 0, 1}, {1, 1, 1}, {0, 1, 1}};
// Read row by row as the lower triangle of a symmetric matrix, (1), (0, 1), (0, 0, 1), this is the
// identity.
constexpr double kMetric[6] = {1, 0, 1, 0, 0, 1};
// Vertex 1 of the fixture's mesh lies at (0, 0, 2), so for that vertex the target is a shift of
// 0.1 along x.
constexpr double kTarget[3] = {0.1, 0.0, 2.0};

// The overloads of the CAD-level mesher. The expected name shows which list each must reach: a
// face list or a tag list ends under "domain", while a body, a volume or a single face ends under
// its own kind. A box on a face also records its four edges, hence 1 and 4.
std::vector<Row> CadRows() {
  return {
      {"null face list", [](Fixture& f) { return f.mesher->AddBoundaryLayerNullConstraint(f.faces, f.sides); },
       {{"null.domain", 1}}},
      {"null tag list", [](Fixture& f) { return f.mesher->AddBoundaryLayerNullConstraint(f.tags, f.orientations); },
       {{"null.domain", 1}}},
      {"null body", [](Fixture& f) { return f.mesher->AddBoundaryLayerNullConstraint(f.body); }, {{"null.body", 1}}},
      {"null face", [](Fixture& f) { return f.mesher->AddBoundaryLayerNullConstraint(f.face, short{1}); },
       {{"null.face", 1}}},
      {"null volume", [](Fixture& f) { return f.mesher->AddBoundaryLayerNullConstraint(f.volume); },
       {{"null.volume", 1}}},
      {"uniform face list",
       [](Fixture& f) { return f.mesher->AddBoundaryLayerUniformConstraint(f.faces, f.sides, 0.1, 3, false); },
       {{"uniform.domain", 1}}},
      {"uniform tag list",
       [](Fixture& f) { return f.mesher->AddBoundaryLayerUniformConstraint(f.tags, f.orientations, 0.1, 3, false); },
       {{"uniform.domain", 1}}},
      {"uniform body", [](Fixture& f) { return f.mesher->AddBoundaryLayerUniformConstraint(f.body, 0.1, 3, false); },
       {{"uniform.body", 1}}},
      {"uniform face",
       [](Fixture& f) { return f.mesher->AddBoundaryLayerUniformConstraint(f.face, short{-1}, 0.1, 3, false); },
       {{"uniform.face", 1}}},
      {"uniform volume",
       [](Fixture& f) { return f.mesher->AddBoundaryLayerUniformConstraint(f.volume, 0.1, 3, true); },
       {{"uniform.volume", 1}}},
      {"arithmetic face list",
       [](Fixture& f) {
         // The face and its side are handed over as two parallel lists. The pair becomes one
         // implicit domain, so the record is expected under "domain" and not under "face".
         return f.mesher->AddBoundaryLayerArithmeticConstraint(f.faces, f.sides, 0.1, 1.2, 1.5, 3, 2, false);
       },
       {{"arithmetic.domain", 1}}},
      {"arithmetic tag list",
       [](Fixture& f) {
         // Tag 6 with its orientation also resolves to an implicit domain, so this call must reach
         // the same list as the face overload above.
         return f.mesher->AddBoundaryLayerArithmeticConstraint(f.tags, f.orientations, 0.1, 1.2, 1.5, 3, 2, false);
       },
       {{"arithmetic.domain", 1}}},
      {"arithmetic body",
       [](Fixture& f) { return f.mesher->AddBoundaryLayerArithmeticConstraint(f.body, 0.1, 1.2, 1.5, 3, 2, false); },
       {{"arithmetic.body", 1}}},
      {"arithmetic face",
       [](Fixture& f) {
         // Here the side is one short beside a single face. No domain is formed, and the record
         // belongs to the face.
         return f.mesher->AddBoundaryLayerArithmeticConstraint(f.face, short{1}, 0.1, 1.2, 1.5, 3, 2, false);
       },
       {{"arithmetic.face", 1}}},
      {"arithmetic volume",
       [](Fixture& f) {
         // A volume needs no side, so the layer's values follow it directly.
         return f.mesher->AddBoundaryLayerArithmeticConstraint(f.volume, 0.1, 1.2, 1.5, 3, 2, false);
       },
       {{"arithmetic.volume", 1}}},
      {"geometric face list",
       [](Fixture& f) {
         // The short form, with two integers right after the three real values. The longer form
         // below must end in the same list.
         return f.mesher->AddBoundaryLayerGeometricConstraint(f.faces, f.sides, 0.1, 1.2, 1.5, 3, 2, false);
       },
       {{"geometric.domain", 1}}},
      {"geometric face list, extended",
       [](Fixture& f) {
         // The extra 0.5 before the integers and the last boolean select the longer overload. It
         // differs from the short form in its arguments only, and the census change expected is
         // the same.
         return f.mesher->AddBoundaryLayerGeometricConstraint(f.faces, f.sides, 0.1, 1.2, 1.5, 0.5, 3, 2, false,
                                                              true);
       },
       {{"geometric.domain", 1}}},
      {"geometric tag list",
       [](Fixture& f) {
         // The geometric kind has an extended form for face lists, single faces and volumes in
         // these rows; tag lists and bodies are called in the short form.
         return f.mesher->AddBoundaryLayerGeometricConstraint(f.tags, f.orientations, 0.1, 1.2, 1.5, 3, 2, false);
       },
       {{"geometric.domain", 1}}},
      {"geometric body",
       [](Fixture& f) { return f.mesher->AddBoundaryLayerGeometricConstraint(f.body, 0.1, 1.2, 1.5, 3, 2, false); },
       {{"geometric.body", 1}}},
      {"geometric face",
       [](Fixture& f) {
         // Same list as the extended face row that follows, so the two rows together show that
         // both overloads of a face reach one recorder.
         return f.mesher->AddBoundaryLayerGeometricConstraint(f.face, short{1}, 0.1, 1.2, 1.5, 3, 2, false);
       },
       {{"geometric.face", 1}}},
      {"geometric face, extended",
       [](Fixture& f) {
         // Compared with the short call on a face, 0.5 is inserted after 1.5 and `true` is added
         // at the end.
         return f.mesher->AddBoundaryLayerGeometricConstraint(f.face, short{1}, 0.1, 1.2, 1.5, 0.5, 3, 2, false,
                                                              true);
       },
       {{"geometric.face", 1}}},
      {"geometric volume",
       [](Fixture& f) { return f.mesher->AddBoundaryLayerGeometricConstraint(f.volume, 0.1, 1.2, 1.5, 3, 2, false); },
       {{"geometric.volume", 1}}},
      {"geometric volume, extended",
       [](Fixture& f) {
         // The extended form on a volume again takes no side; the record must fall under "volume",
         // as for the short form.
         return f.mesher->AddBoundaryLayerGeometricConstraint(f.volume, 0.1, 1.2, 1.5, 0.5, 3, 2, false, true);
       },
       {{"geometric.volume", 1}}},
      {"box on a face", [](Fixture& f) { return f.mesher->AddBoxConstraint(f.face); },
       {{"boxByFace", 1}, {"boxByEdge", 4}}},
      {"explicit body", [](Fixture& f) { return f.mesher->AddExplicitDomainConstraint(f.body, true, false, true); },
       {{"explicitDomains", 1}}},
      {"explicit polyhedral volume",
       [](Fixture& f) { return f.mesher->AddExplicitDomainConstraint(f.polyVolume, true, false, true); },
       {{"explicitDomains", 1}}},
      {"explicit volume",
       [](Fixture& f) { return f.mesher->AddExplicitDomainConstraint(f.volume, false, false, true); },
       {{"explicitDomains", 1}}},
      {"implicit face list",
       [](Fixture& f) { return f.mesher->AddImplicitDomainConstraint(f.faces, f.sides, true); },
       {{"implicitDomains", 1}}},
      {"implicit polyhedral face list",
       [](Fixture& f) { return f.mesher->AddImplicitDomainConstraint(f.polyFaces, f.sides, true, false, true); },
       {{"implicitDomains", 1}}},
      {"implicit tag list",
       [](Fixture& f) { return f.mesher->AddImplicitDomainConstraint(f.tags, f.orientations, false); },
       {{"implicitDomains", 1}}},
      {"external wrap body", [](Fixture& f) { return f.mesher->AddExternalWrapConstraint(f.body, 0.2); },
       {{"externalWraps", 1}}},
      {"internal wrap face list",
       [](Fixture& f) { return f.mesher->AddInternalWrapConstraint(f.faces, f.sides, 0.2); },
       {{"internalWraps", 1}}},
      {"internal wrap tag list",
       [](Fixture& f) { return f.mesher->AddInternalWrapConstraint(f.tags, f.orientations, 0.2); },
       {{"internalWraps", 1}}},
      // One per volume and one per face held outside volumes: the box has none of those.
      {"priority body", [](Fixture& f) { return f.mesher->AddPriorityConstraint(f.body, 4u); },
       {{"domainPriorities", 1}}},
      {"priority face", [](Fixture& f) { return f.mesher->AddPriorityConstraint(f.face, 4u); },
       {{"facePriorities", 1}}},
      {"priority volume", [](Fixture& f) { return f.mesher->AddPriorityConstraint(f.volume, 4u); },
       {{"domainPriorities", 1}}},
      {"priority mesh domain",
       [](Fixture& f) { return f.mesher->AddPriorityConstraint(&f.mesh, QORMshTopoDomainIndex(1), 4u); },
       {{"domainPriorities", 1}}},
      {"priority mesh face",
       [](Fixture& f) { return f.mesher->AddPriorityConstraint(&f.mesh, QORMshTopoFaceIndex(1), 4u); },
       {{"facePriorities", 1}}},
      {"surface geometry edge",
       [](Fixture& f) { return f.mesher->AddSurfaceGeometricConstraint(f.edge, 1.0, 2.0, 3.0, 4.0); },
       {{"surfaceGeometricByEdge", 1}}},
      {"surface geometry face",
       [](Fixture& f) { return f.mesher->AddSurfaceGeometricConstraint(f.face, 1.0, 2.0, 3.0, 4.0); },
       {{"surfaceGeometricByFace", 1}}},
  };
}

// The overloads that take tags, meshes, kernel indices or plain coordinates. Two groups expect no
// census change: the tracker rows, which are checked through `alsoHolds`, and "explicit tag",
// which must succeed and record nothing.
std::vector<Row> MeshRows() {
  return {
      {"null tag", [](Fixture& f) { return f.mesher->AddBoundaryLayerNullConstraint(6u, QORMshElement::kAsStored); },
       {{"null.tag", 1}}},
      {"uniform tag",
       [](Fixture& f) {
         // A lone tag with its orientation is recorded under "tag". The same tag inside a list
         // goes under "domain" instead, as the CAD-level rows show. This row uses the reversed
         // orientation, its neighbours the stored one.
         return f.mesher->AddBoundaryLayerUniformConstraint(6u, QORMshElement::kReversed, 0.1, 3, false);
       },
       {{"uniform.tag", 1}}},
      {"arithmetic tag",
       [](Fixture& f) {
         // The first argument is written 6u so that it is an unsigned tag and not a plain int.
         return f.mesher->AddBoundaryLayerArithmeticConstraint(6u, QORMshElement::kAsStored, 0.1, 1.2, 1.5, 3, 2,
                                                               false);
       },
       {{"arithmetic.tag", 1}}},
      {"geometric tag",
       [](Fixture& f) {
         // The arguments after the orientation are those of the short geometric form used for
         // faces and bodies.
         return f.mesher->AddBoundaryLayerGeometricConstraint(6u, QORMshElement::kAsStored, 0.1, 1.2, 1.5, 3, 2,
                                                              false);
       },
       {{"geometric.tag", 1}}},
      {"box mesh", [](Fixture& f) { return f.mesher->AddBoxConstraint(&f.mesh); }, {{"boxByMesh", 1}}},
      {"box tag", [](Fixture& f) { return f.mesher->AddBoxConstraint(9u); }, {{"boxByTag", 1}}},
      {"cube metric",
       [](Fixture& f) {
         // All eight corners are passed one by one, then a metric array. The type of the last
         // argument alone decides between this overload and the next, and with it between the
         // Aniso and the Iso list.
         return f.mesher->AddCubeSizeConstraint(kP[0], kP[1], kP[2], kP[3], kP[4], kP[5], kP[6], kP[7], kMetric);
       },
       {{"cubeSizesAniso", 1}}},
      {"cube size",
       [](Fixture& f) {
         // The same eight corners with a single double, so the record must reach the Iso list.
         return f.mesher->AddCubeSizeConstraint(kP[0], kP[1], kP[2], kP[3], kP[4], kP[5], kP[6], kP[7], 0.3);
       },
       {{"cubeSizesIso", 1}}},
      {"cylinder metric", [](Fixture& f) { return f.mesher->AddCylinderSizeConstraint(kP[0], kP[6], 0.5, kMetric); },
       {{"cylinderSizesAniso", 1}}},
      {"cylinder size", [](Fixture& f) { return f.mesher->AddCylinderSizeConstraint(kP[0], kP[6], 0.5, 0.3); },
       {{"cylinderSizesIso", 1}}},
      {"sphere metric", [](Fixture& f) { return f.mesher->AddSphereSizeConstraint(kP[6], 0.5, kMetric); },
       {{"sphereSizesAniso", 1}}},
      {"sphere size", [](Fixture& f) { return f.mesher->AddSphereSizeConstraint(kP[6], 0.5, 0.3); },
       {{"sphereSizesIso", 1}}},
      {"explicit mesh domain",
       [](Fixture& f) {
         // Names one topological domain inside the mesh; the row after it gives the mesh alone.
         // Both expect one explicit domain.
         return f.mesher->AddExplicitDomainConstraint(&f.mesh, QORMshTopoDomainIndex(1), true, false, false);
       },
       {{"explicitDomains", 1}}},
      {"explicit mesh", [](Fixture& f) { return f.mesher->AddExplicitDomainConstraint(&f.mesh, true, false, false); },
       {{"explicitDomains", 1}}},
      {"explicit tag",
       [](Fixture& f) { return f.mesher->AddExplicitDomainConstraint(6u, QORMshElement::kAsStored, true, true, true); },
       {}},
      {"implicit tag",
       [](Fixture& f) { return f.mesher->AddImplicitDomainConstraint(6u, QORMshElement::kAsStored, true); },
       {{"implicitDomains", 1}}},
      {"external wrap mesh", [](Fixture& f) { return f.mesher->AddExternalWrapConstraint(&f.mesh, 0.2); },
       {{"externalWraps", 1}}},
      {"frozen mesh element", [](Fixture& f) { return f.mesher->AddFrozenConstraint(&f.mesh, EI(1)); },
       {{"frozenTriangles", 1}}},
      {"frozen mesh vertex", [](Fixture& f) { return f.mesher->AddFrozenConstraint(&f.mesh, VI(2)); },
       {{"frozenVertices", 1}}},
      // Kernel element 1 is the first edge of the polyhedral cube.
      {"frozen kernel element", [](Fixture& f) { return f.mesher->AddFrozenConstraint(EI(1)); },
       {{"frozenEdges", 1}}},
      {"frozen kernel vertex", [](Fixture& f) { return f.mesher->AddFrozenConstraint(VI(1)); },
       {{"frozenVertices", 1}}},
      {"tracked mesh element", [](Fixture& f) { return f.mesher->AddTrackerConstraint(&f.mesh, EI(2)); }, {},
       [](Fixture& f) {
         // The census does not cover tracking, so this lookup is the row's only proof that the
         // call did something. The key joins the element index with the address of the mesh, since
         // an index alone does not say which mesh it belongs to.
         return f.B().meshRegistry.elementIndexHandles.contains(kernel::ElementIndexKey{EI(2), &f.mesh});
       }},
      {"tracked mesh vertex", [](Fixture& f) { return f.mesher->AddTrackerConstraint(&f.mesh, VI(3)); }, {},
       [](Fixture& f) {
         // The same check for a vertex, in the registry's separate vertex table: an entry in the
         // element table would not satisfy it.
         return f.B().meshRegistry.vertexIndexHandles.contains(kernel::VertexIndexKey{VI(3), &f.mesh});
       }},
      {"tracked kernel element", [](Fixture& f) { return f.mesher->AddTrackerConstraint(EI(1)); }, {},
       [](Fixture& f) { return f.B().vectors.edgeTracking.size() >= 1 && f.B().vectors.edgeTracking[0] > 0; }},
      {"tracked kernel vertex", [](Fixture& f) { return f.mesher->AddTrackerConstraint(VI(4)); }, {},
       [](Fixture& f) { return f.B().vectors.vertexTracking.size() >= 4 && f.B().vectors.vertexTracking[3] > 0; }},
      {"morphing mesh vertex", [](Fixture& f) { return f.mesher->AddVertexMorphingConstraint(&f.mesh, VI(1), kTarget); },
       {{"vertexMorphings", 1}}},
      {"morphing kernel vertex", [](Fixture& f) { return f.mesher->AddVertexMorphingConstraint(VI(1), kTarget); },
       {{"vertexMorphings", 1}}},
      {"size mesh vertex metric",
       [](Fixture& f) { return f.mesher->AddVertexSizeConstraint(&f.mesh, VI(1), kMetric, true); },
       {{"vertexSizesAniso", 1}}},
      {"size mesh vertex size and radius",
       [](Fixture& f) { return f.mesher->AddVertexSizeConstraint(&f.mesh, VI(1), 0.2, 0.5, true); },
       {{"vertexSizesIso", 1}}},
      {"size mesh vertex size", [](Fixture& f) { return f.mesher->AddVertexSizeConstraint(&f.mesh, VI(1), 0.2, false); },
       {{"vertexSizesIso", 1}}},
      {"size kernel vertex metric", [](Fixture& f) { return f.mesher->AddVertexSizeConstraint(VI(1), kMetric, true); },
       {{"vertexSizesAniso", 1}}},
      {"size kernel vertex size and radius",
       [](Fixture& f) { return f.mesher->AddVertexSizeConstraint(VI(1), 0.2, 0.5, true); },
       {{"vertexSizesIso", 1}}},
      {"size kernel vertex size", [](Fixture& f) { return f.mesher->AddVertexSizeConstraint(VI(1), 0.2, false); },
       {{"vertexSizesIso", 1}}},
  };
}

class ConstraintWiringTest : public ::testing::TestWithParam<Row> {};

// Runs one row on a new fixture and checks four things: the status, the exact change of the lists,
// the row's extra condition if it has one, and a silent host.
TEST_P(ConstraintWiringTest, ValidArgumentsAddTheirRecordsAndNothingElse) {
  const Row& row = GetParam();
  Fixture f;
  // The counts are compared as a difference, so whatever the imports already recorded or froze
  // does not matter to the row.
  const Census before = Take(f.B());
  EXPECT_EQ(row.call(f), QOR_S_OK) << (f.host.Descriptions().empty() ? "" : f.host.Descriptions().back());
  // Compares the complete difference, so a record that lands in a second list fails the row just
  // as a missing one does.
  EXPECT_EQ(Show(Difference(before, Take(f.B()))), Show(row.added));
  if (row.alsoHolds) {
    EXPECT_TRUE(row.alsoHolds(f));
  }
  // The front of the log is read only when the expectation fails, that is when the log has an
  // entry, because GoogleTest evaluates the streamed part on failure alone.
  EXPECT_TRUE(f.host.Descriptions().empty()) << f.host.Descriptions().front();
}

// GoogleTest needs a valid and unique name for each parameter, so every character other than a
// letter or digit becomes an underscore: "geometric face, extended" gives
// "geometric_face__extended". Two rows that differ only in punctuation would collide.
std::string RowName(const ::testing::TestParamInfo<Row>& info) {
  std::string out;
  // The cast matters because isalnum is undefined for negative values other than EOF, which a
  // plain char may hold.
  for (const char* c = info.param.name; *c != '\0'; ++c) out += std::isalnum(static_cast<unsigned char>(*c)) ? *c : '_';
  return out;
}

INSTANTIATE_TEST_SUITE_P(CadLevel, ConstraintWiringTest, ::testing::ValuesIn(CadRows()), RowName);
INSTANTIATE_TEST_SUITE_P(MeshLevel, ConstraintWiringTest, ::testing::ValuesIn(MeshRows()), RowName);

// Guards against a row lost in an edit: a removed row would otherwise only make the suite shorter.
// Whoever adds or removes a row has to change the number here.
TEST(ConstraintWiringCountTest, EveryImplementedOverloadHasItsRow) {
  EXPECT_EQ(CadRows().size(), 40u);
  EXPECT_EQ(MeshRows().size(), 33u);
}

// --- refusals

struct Refusal {
  // Same shape as Row, but it expects a status and messages instead of records. An empty `sent`
  // means that the call must refuse, or do nothing, without a word to the host.
  const char* name;
  std::function<QORMshStatus(Fixture&)> call;
  QORMshStatus status;
  // The texts sent, after the master's prefix; a text ending in '\n' is a prefix of the one
  // sent.
  std::vector<std::string> sent;
};

void PrintTo(const Refusal& row, std::ostream* out) { *out << row.name; }

// The three openings tell which kind of exception ended the call. Each ends in a line break with
// the exception's own text after it, so a row that gives an opening alone is compared as a prefix.
const std::string kApi = "A KYT API Exception has been thrown while adding constraint\n";
const std::string kUser = "A KYT UserConstraint Exception has been thrown while adding constraint\n";
const std::string kKernel = "A KYT Exception has been thrown while adding constraint\n";

// The rows show that nulls are not treated alike. A null body, and a null mesh for the frozen,
// tracked and box calls, fail silently; a null mesh for sizes and morphing sends "Invalid mesh".
// The explicit domain on an unknown tag even answers QOR_S_OK.
std::vector<Refusal> RefusalRows() {
  return {
      {"null body", [](Fixture& f) { return f.mesher->AddBoundaryLayerUniformConstraint(static_cast<QORBody*>(nullptr), 0.1, 3, false); },
       QOR_E_FAIL, {}},
      {"null second face of a list",
       [](Fixture& f) {
         // The first entry stays valid and the side is appended too, so the lists have equal
         // length and the null pointer is the only cause left. Nothing may be recorded for the
         // valid first face either.
         f.faces.Append(nullptr);
         f.sides.Append(1);
         return f.mesher->AddBoundaryLayerUniformConstraint(f.faces, f.sides, 0.1, 3, false);
       },
       QOR_E_FAIL, {kApi + "KYTCore-Exception : Invalid QORFace"}},
      {"three faces, two sides",
       [](Fixture& f) {
         // Adds the last and the second face of the table to the first one already in the list.
         // With one more side there are three faces against two sides, and the difference in
         // length is what gets refused.
         f.faces.Append(f.B().cad.handleFaces.rbegin()->second);
         f.faces.Append(std::next(f.B().cad.handleFaces.begin())->second);
         f.sides.Append(1);
         return f.mesher->AddBoundaryLayerNullConstraint(f.faces, f.sides);
       },
       QOR_E_FAIL, {kKernel}},
      {"uniform layer of height 0", [](Fixture& f) { return f.mesher->AddBoundaryLayerUniformConstraint(f.body, 0.0, 3, false); },
       QOR_E_FAIL, {kUser + "KYTKernelUserConstraints-Exception : Invalid boundary layer uniform constraint"}},
      {"explicit domain on a tag never imported",
       [](Fixture& f) { return f.mesher->AddExplicitDomainConstraint(999u, QORMshElement::kReversed, true, true, true); },
       QOR_S_OK, {}},
      {"box on a tag never imported", [](Fixture& f) { return f.mesher->AddBoxConstraint(777u); }, QOR_E_FAIL,
       {kKernel + "KYTKernelBridge-Exception : Tag not imported"}},
      {"frozen null mesh, element", [](Fixture& f) { return f.mesher->AddFrozenConstraint(nullptr, EI(1)); },
       QOR_E_FAIL, {}},
      {"frozen null mesh, vertex", [](Fixture& f) { return f.mesher->AddFrozenConstraint(nullptr, VI(1)); },
       QOR_E_FAIL, {}},
      {"tracked null mesh", [](Fixture& f) { return f.mesher->AddTrackerConstraint(nullptr, VI(1)); }, QOR_E_FAIL, {}},
      {"box on a null mesh", [](Fixture& f) { return f.mesher->AddBoxConstraint(static_cast<QORIMshMesh*>(nullptr)); },
       QOR_E_FAIL, {}},
      {"size on a null mesh", [](Fixture& f) { return f.mesher->AddVertexSizeConstraint(nullptr, VI(1), 0.2, false); },
       QOR_E_FAIL, {kApi + "KYTCore-Exception : Invalid mesh"}},
      {"size and radius on a null mesh",
       [](Fixture& f) { return f.mesher->AddVertexSizeConstraint(nullptr, VI(1), 0.2, 0.5, false); }, QOR_E_FAIL,
       {kApi + "KYTCore-Exception : Invalid mesh"}},
      {"metric on a null mesh",
       [](Fixture& f) { return f.mesher->AddVertexSizeConstraint(nullptr, VI(1), kMetric, false); }, QOR_E_FAIL,
       {kApi + "KYTCore-Exception : Invalid mesh"}},
      {"morphing on a null mesh",
       [](Fixture& f) { return f.mesher->AddVertexMorphingConstraint(nullptr, VI(1), kTarget); }, QOR_E_FAIL,
       {kApi + "KYTCore-Exception : Invalid mesh"}},
      // Without a test of its own: the resolution of the mesh refuses it.
      {"external wrap on a null mesh",
       [](Fixture& f) { return f.mesher->AddExternalWrapConstraint(static_cast<QORIMshMesh*>(nullptr), 0.1); },
       QOR_E_FAIL, {kKernel}},
  };
}

class ConstraintRefusalTest : public ::testing::TestWithParam<Refusal> {};

// Runs one refusal on a new fixture: status, unchanged lists, then the messages one by one with
// their code and severity.
TEST_P(ConstraintRefusalTest, SendsItsMessageAndRecordsNothing) {
  const Refusal& row = GetParam();
  Fixture f;
  const Census before = Take(f.B());
  EXPECT_EQ(row.call(f), row.status);
  EXPECT_EQ(Show(Difference(before, Take(f.B()))), "nothing");
  const std::vector<HostMessage> sent = f.host.Messages();
  // ASSERT and not EXPECT, because the loop below uses the index of a sent message to read
  // `row.sent` and would run past its end if more had been sent.
  ASSERT_EQ(sent.size(), row.sent.size()) << ::testing::PrintToString(f.host.Descriptions());
  for (std::size_t i = 0; i < sent.size(); ++i) {
    const std::string& expected = row.sent[i];
    // An expected text that ends in a line break stands for an opening only. The sent text is cut
    // to the same length before the comparison, so the detail after it stays free.
    if (expected.back() == '\n') {
      EXPECT_EQ(sent[i].description.substr(0, Master(expected).size()), Master(expected));
    } else {
      EXPECT_EQ(sent[i].description, Master(expected));
    }
    EXPECT_EQ(sent[i].code, 1);
    // Severity 2 marks these refusals; the warning about a frozen tetrahedron further down has
    // severity 1.
    EXPECT_EQ(sent[i].severity, 2);
  }
}

std::string RefusalName(const ::testing::TestParamInfo<Refusal>& info) {
  std::string out;
  for (const char* c = info.param.name; *c != '\0'; ++c) out += std::isalnum(static_cast<unsigned char>(*c)) ? *c : '_';
  return out;
}

// The refusals get a suite of their own, so their names may repeat those of the wiring rows, such
// as "null body".
INSTANTIATE_TEST_SUITE_P(Rows, ConstraintRefusalTest, ::testing::ValuesIn(RefusalRows()), RefusalName);

TEST_F(ConstraintEntryPointsTest, ASideIsNarrowedToSixteenBits) {
  QORRawCollint wide;
  // 65537 is 65536 + 1, so its low 16 bits hold 1. The call must succeed and store side 1, as if 1
  // had been passed.
  wide.Append(65537);
  ASSERT_EQ(mesher->AddBoundaryLayerNullConstraint(faces, wide), QOR_S_OK);
  const auto& domains = B().constraints.boundaryLayerNull.byImplicitDomain;
  ASSERT_EQ(domains.size(), 1u);
  // The payload has 32-bit sides, so a 1 here shows that the value was cut before it was stored:
  // 65537 would have fitted.
  EXPECT_EQ(domains.begin()->second.payload.sides, (std::vector<std::int32_t>{1}));

  std::vector<QORFace*> converted;
  std::vector<std::int16_t> narrowed;
  QORRawCollint several;
  // The low 16 bits are read as a signed number: 65535 is 0xFFFF and gives -1, 65537 gives 1, and
  // -65537, whose low half is 0xFFFF again, gives -1.
  for (const int side : {1, -1, 65535, 65537, -65537}) several.Append(side);
  // The conversion does not match the two lengths: one face and five sides come out as one face
  // and five sides.
  api::ConvertFaceList(faces, several, converted, narrowed);
  EXPECT_EQ(converted, (std::vector<QORFace*>{face}));
  EXPECT_EQ(narrowed, (std::vector<std::int16_t>{1, -1, -1, 1, -1}));
}

TEST_F(ConstraintEntryPointsTest, ASingleTagIsAnImplicitDomainOfOnePair) {
  ASSERT_EQ(mesher->AddImplicitDomainConstraint(6u, QORMshElement::kReversed, false), QOR_S_OK);
  // Resolving the same tag and orientation again must give the handle under which the call
  // recorded its domain; `at` on the next line throws if it does not.
  const kernel::Handle<int> domain = Core::helper::ResolveTags(B(), {6u}, {QORMshElement::kReversed}, false);
  ASSERT_GT(domain.id, 0);
  const auto& records = B().constraints.implicitDomains.at(domain).records;
  ASSERT_EQ(records.size(), 1u);
  // The overload takes a single boolean, and it is passed as false. Flag A follows it, while B and
  // C, which the caller cannot set here, are expected as true and false.
  EXPECT_FALSE(records[0].flagA);
  EXPECT_TRUE(records[0].flagB);
  EXPECT_FALSE(records[0].flagC);
}

TEST_F(ConstraintEntryPointsTest, AFrozenTetrahedronIsOnlyWarnedAbout) {
  // The fixture's inputs are surfaces, so a tetrahedron is made directly in the kernel to have an
  // element of that kind.
  ASSERT_GT(kernel::KernelMesh::NewTetra(B()), 0);
  // Kernel element numbers run through the edges, then the triangles, then the tetrahedra, from 1.
  // With 20 edges and 10 triangles the first tetrahedron would be element 31.
  const int tetra = B().mesh.edgeCount + B().mesh.triangleCount + 1;
  const Census before = Take(B());
  // The call reports success although nothing gets frozen; the warning is the caller's only sign.
  EXPECT_EQ(mesher->AddFrozenConstraint(EI(tetra)), QOR_S_OK);
  EXPECT_EQ(Show(Difference(before, Take(B()))), "nothing");
  const std::vector<HostMessage> sent = host.Messages();
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].description, Master("Element does not support frozen constraint"));
  EXPECT_EQ(sent[0].severity, 1);
}

TEST_F(ConstraintEntryPointsTest, TheTenUnimplementedCallsFailSilently) {
  const double point[3] = {0, 0, 0};
  // Eleven calls for ten overloads: the idealization is called twice, the second time with a null
  // volume and a negative size, to show that the arguments make no difference.
  const std::vector<std::function<QORMshStatus()>> calls = {
      [&] { return mesher->AddIdealizationConstraint(volume, 0.1); },
      [&] { return mesher->AddIdealizationConstraint(nullptr, -1.0); },
      [&] { return mesher->AddInternalWrapConstraint(polyFaces, sides, 0.1); },
      [&] { return mesher->AddInternalWrapConstraint(volume, 0.1); },
      [&] { return mesher->AddShapeSizeConstraint(body, kMetric); },
      [&] { return mesher->AddShapeSizeConstraint(body, 0.2); },
      [&] { return mesher->AddPointSizeConstraint(point, kMetric); },
      [&] { return mesher->AddPointSizeConstraint(point, 0.2); },
      [&] { return mesher->AddShapeSizeConstraint(&mesh, kMetric); },
      [&] { return mesher->AddShapeSizeConstraint(&mesh, 0.2); },
      [&] { return mesher->AddSurfaceGeometricConstraint(6u, 1.0, 2.0, 3.0, 4.0); },
  };
  const Census before = Take(B());
  for (std::size_t i = 0; i < calls.size(); ++i) EXPECT_EQ(calls[i](), QOR_E_FAIL) << i;
  EXPECT_EQ(Show(Difference(before, Take(B()))), "nothing");
  // Unlike most refusals, these leave no message, so the returned status is all the host gets.
  EXPECT_TRUE(host.Messages().empty());
}

// --- the catch rows, through the frame itself

TEST_F(ConstraintEntryPointsTest, EachCatchRowSendsItsMessageAndStatus) {
  // `raise` throws one kind of exception, `sent` is the whole text expected for it after the
  // master's prefix.
  struct CatchRow {
    const char* name;
    std::function<void()> raise;
    QORMshStatus status;
    std::string sent;
  };
  // One exception for each handler. std::bad_alloc is itself a std::exception, so its handler has
  // to stand before the standard one to give the out-of-memory status. The int derives from
  // nothing and can only reach the last, catch-all handler.
  const std::vector<CatchRow> rows = {
      {"core", [] { throw KYTCoreException("stop"); }, QOR_E_FAIL, kApi + "KYTCore-Exception : stop"},
      {"constraint", [] { throw kernel::UserConstraintsException("bad"); }, QOR_E_FAIL,
       kUser + "KYTKernelUserConstraints-Exception : bad"},
      {"kernel", [] { throw kernel::KernelException("odd"); }, QOR_E_FAIL, kKernel + "KYTKernel-Exception : odd"},
      {"memory", [] { throw std::bad_alloc(); }, QOR_E_OUTOFMEMORY, "Not enough memory to add constraint"},
      {"standard", [] { throw std::runtime_error("host failure"); }, QOR_E_FAIL,
       "An unknown exception has been thrown while adding constraint\nhost failure"},
      {"int", [] { throw 7; }, QOR_E_FAIL, "An unknown error occurred while adding constraint"},
  };
  for (const CatchRow& r : rows) {
    // The fixture is shared by all rows here, so the log is emptied each time to keep the count of
    // one message true.
    host.Clear();
    // Goes through the same frame as the entry points but with work that only throws, so each
    // handler can be reached without finding a real constraint that fails in that way.
    EXPECT_EQ(api::ConstraintCall(*mesher, [&](Bridge&) { r.raise(); }), r.status) << r.name;
    const std::vector<HostMessage> sent = host.Messages();
    ASSERT_EQ(sent.size(), 1u) << r.name;
    EXPECT_EQ(sent[0].description, Master(r.sent)) << r.name;
    EXPECT_EQ(sent[0].code, 1) << r.name;
    EXPECT_EQ(sent[0].severity, 2) << r.name;
  }
}

// --- debug lookups

TEST_F(ConstraintEntryPointsTest, DebugLookupsFindTheEntityOfTheirKindOnly) {
  // Takes the id of the first entity in a table that maps entities to handles, as the unsigned
  // number the debug calls accept.
  const auto handleOf = [](const auto& table) { return static_cast<unsigned>(table.begin()->second.id); };
  const kernel::CadRegistry& cad = B().cad;
  const kernel::PolyRegistry& poly = B().poly;
  EXPECT_EQ(mesher->DebugGetBodyForGivenID(handleOf(cad.bodyHandles)), body);
  // The expected volume is the key of the very entry whose id was passed. The fixture's own
  // pointers come from the tables ordered by handle, which need not begin with the same entity;
  // this matters for faces, edges and vertices, of which there are several.
  EXPECT_EQ(mesher->DebugGetVolumeForGivenID(handleOf(cad.volumeHandles)), cad.volumeHandles.begin()->first);
  EXPECT_EQ(mesher->DebugGetFaceForGivenID(handleOf(cad.faceHandles)), cad.faceHandles.begin()->first);
  EXPECT_EQ(mesher->DebugGetEdgeForGivenID(handleOf(cad.edgeHandles)), cad.edgeHandles.begin()->first);
  EXPECT_EQ(mesher->DebugGetVertexForGivenID(handleOf(cad.vertexHandles)), cad.vertexHandles.begin()->first);
  EXPECT_EQ(mesher->DebugGetPolyBodyForGivenID(handleOf(poly.polyBodyHandles)), cube.get());
  EXPECT_EQ(mesher->DebugGetPolyVolumeForGivenID(handleOf(poly.polyVolumeHandles)), polyVolume);
  EXPECT_EQ(mesher->DebugGetPolyFaceForGivenID(handleOf(poly.polyFaceHandles)),
            poly.polyFaceHandles.begin()->first);

  // A body's handle names nothing of the other kinds; 0xFFFFFFFF is the handle -1.
  const unsigned bodyHandle = handleOf(cad.bodyHandles);
  // Handle of the polyhedral body, used to ask for a polyhedral volume: being known as one
  // polyhedral kind must not make it valid as another.
  const unsigned polyBodyHandle = handleOf(poly.polyBodyHandles);
  struct Miss {
    // Each lookup returns a pointer of its own type. All of them convert to const void*, which
    // lets one table hold them.
    std::function<const void*()> lookup;
    const char* text;
  };
  const std::vector<Miss> misses = {
      {[&] { return mesher->DebugGetBodyForGivenID(0xFFFFFFFFu); }, "QORBody"},
      {[&] { return mesher->DebugGetVolumeForGivenID(bodyHandle); }, "QORVolume"},
      {[&] { return mesher->DebugGetFaceForGivenID(bodyHandle); }, "QORFace"},
      {[&] { return mesher->DebugGetEdgeForGivenID(bodyHandle); }, "QOREdge"},
      {[&] { return mesher->DebugGetVertexForGivenID(bodyHandle); }, "QORVertex"},
      {[&] { return mesher->DebugGetPolyBodyForGivenID(bodyHandle); }, "QORPolyBody"},
      {[&] { return mesher->DebugGetPolyVolumeForGivenID(polyBodyHandle); }, "QORPolyVolume"},
      {[&] { return mesher->DebugGetPolyFaceForGivenID(0u); }, "QORPolyFace"},
  };
  for (const Miss& m : misses) {
    // The lookups have no status to return, so a miss is an exception whose text names the kind
    // that was asked for.
    EXPECT_EQ(ExceptionText([&] { m.lookup(); }),
              std::string("KYTKernelBridge-Exception : Handle not imported as ") + m.text);
  }
}

// --- a mesher before Init, and one without helper block

TEST(ConstraintCallsBeforeInitTest, ARefusalStillReachesTheHost) {
  ClearOverrideEnvironment();
  Cad mesher;
  HostMessages host;
  host.Install(mesher);
  QORGeoFactory factory;
  const double lo[3] = {0, 0, 0}, hi[3] = {1, 1, 1};
  QORBody* box = QORGeoBuilders::MakeBox(factory, lo, hi);
  EXPECT_EQ(mesher.AddBoundaryLayerUniformConstraint(box, 0.0, 3, false), QOR_E_FAIL);
  // Compares the complete log, so a second message, for instance about the absent Init, would fail
  // the test.
  EXPECT_EQ(host.Descriptions(),
            (std::vector<std::string>{
                Master(kUser + "KYTKernelUserConstraints-Exception : Invalid boundary layer uniform constraint")}));
}

TEST(ConstraintCallsWithoutHelperBlockTest, EveryCallFailsAndEveryDebugLookupThrows) {
  // Built before the variable is set below, so the fixture's own mesher still gets its helper
  // block.
  Fixture f;
  ::setenv("QORMshKYTCoreForceKernelVersion", "abc", 1);
  // The mesher must be constructed while the variable holds its unusable value. The variable is
  // removed right after, so later tests in the same process are not affected.
  std::unique_ptr<Cad> broken = std::make_unique<Cad>();
  ::unsetenv("QORMshKYTCoreForceKernelVersion");
  ASSERT_EQ(BlockOf(*broken), nullptr);
  // Has to be taken before the exchange: Take goes through the helper block, and the broken mesher
  // has none.
  const Census before = Take(f.B());
  // The rows call the fixture's mesher, with the fixture's entities.
  std::unique_ptr<Cad> working = std::exchange(f.mesher, std::move(broken));
  for (const std::vector<Row>& rows : {CadRows(), MeshRows()}) {
    // Only `call` is run. The `alsoHolds` part of a row reads the helper block and would
    // dereference null here. A call added to these rows must not use it either.
    for (const Row& row : rows) EXPECT_EQ(row.call(f), QOR_E_FAIL) << row.name;
  }
  EXPECT_EQ(f.mesher->AddExplicitDomainConstraint(6u, QORMshElement::kAsStored, true, true, true), QOR_E_FAIL);
  const std::vector<std::function<const void*()>> lookups = {
      [&] { return f.mesher->DebugGetBodyForGivenID(1); },      [&] { return f.mesher->DebugGetVolumeForGivenID(1); },
      [&] { return f.mesher->DebugGetFaceForGivenID(1); },      [&] { return f.mesher->DebugGetEdgeForGivenID(1); },
      [&] { return f.mesher->DebugGetVertexForGivenID(1); },    [&] { return f.mesher->DebugGetPolyBodyForGivenID(1); },
      [&] { return f.mesher->DebugGetPolyVolumeForGivenID(1); }, [&] { return f.mesher->DebugGetPolyFaceForGivenID(1); },
  };
  for (const auto& lookup : lookups) {
    // Without a block there is no table to search, so the text differs from the "Handle not
    // imported" of an unknown id.
    EXPECT_EQ(ExceptionText([&] { lookup(); }), "KYTCore-Exception : QORIMshKYTCore is not initialized");
  }
  // The working mesher goes back in place so that the last census can read its kernel, which none
  // of the calls above may have touched.
  f.mesher = std::move(working);
  EXPECT_EQ(Show(Difference(before, Take(f.B()))), "nothing");
}

}  // namespace
}  // namespace kyt::test

namespace kyt::test {
namespace {

// --- end to end, through the exported classes alone

struct HostLog {
  // A static function, so that it fits a plain callback pointer. `user` must be the address of a
  // vector of strings that lives as long as the callback is installed; the text is stored there as
  // a string of its own.
  static QORMshStatus Receive(const QORMshMessage* message, void* user) {
    static_cast<std::vector<std::string>*>(user)->push_back(message->GetDescription());
    return QOR_S_OK;
  }
};

// Imports a unit box, adds a uniform layer of `height` on it and a box on one of its faces,
// runs the four steps; answers the layer call's status, the run's, and what was queued.
struct HostRun {
  // The statuses start as success, so each test relies on RunHostProgram having overwritten them.
  QORMshStatus layer = QOR_S_OK;
  QORMshStatus box = QOR_S_OK;
  QORMshStatus run = QOR_S_OK;
  std::vector<std::string> messages;
  // Looks for the whole message, prefix included, and not for a part of it: a step name cut short
  // would not be found.
  bool Queued(const std::string& step) const {
    return std::find(messages.begin(), messages.end(), "pid - 1 : Populating KYT workflow with " + step) !=
           messages.end();
  }
};

// Returns a value, so it cannot use ASSERT macros; failures in the setup are noted and the program
// goes on.
HostRun RunHostProgram(double height) {
  HostRun out;
  QORIMshKYT<0> mesher;
  // `out` is declared before the mesher and so is destroyed after it, which keeps the vector valid
  // for as long as the mesher can send messages.
  mesher.SetMessageCallback(&HostLog::Receive, &out.messages);
  EXPECT_EQ(mesher.Init(), QOR_S_OK);
  mesher.SetVolumeMinSize(0.2);
  mesher.SetVolumeMaxSize(0.5);
  mesher.SetNumericalResolution(1e-6);
  QORGeoFactory factory;
  const double lo[3] = {0, 0, 0}, hi[3] = {1, 1, 1};
  QORBody* box = QORGeoBuilders::MakeBox(factory, lo, hi);
  QORIMshKYTCore<0>::helper helper(mesher);
  EXPECT_EQ(helper.ImportBody(*box), 1u);
  short orientation = 0;
  // The domains are counted from 0 by `at`, the cell of a domain from 1. GetCell also writes an
  // orientation, which is not used here but needs a variable.
  auto* volume = static_cast<QORVolume*>(box->GetAllDomains().at(0)->GetCell(1, orientation));
  auto* face = static_cast<QORFace*>(volume->GetBoundingCells().at(0).cell);
  // Both constraints are added before CreateMesh because the dispatches inside it decide from them
  // which steps to queue. One refused here leaves no step, as the last test shows.
  out.layer = mesher.AddBoundaryLayerUniformConstraint(box, height, 3, false);
  out.box = mesher.AddBoxConstraint(face);
  // The dispatches queue CAD, vertex, surface and volume steps in this order, so each stage finds
  // the mesh of the one before.
  out.run = helper.CreateMesh([&] {
    helper.DispatchCADAlgorithms();
    helper.DispatchVertexAlgorithms();
    helper.DispatchSurfaceAlgorithms();
    helper.DispatchVolumeAlgorithms();
  });
  return out;
}

TEST(ConstraintHostProgramTest, ALayerAndABoxQueueTheirSteps) {
  ClearOverrideEnvironment();
  const HostRun run = RunHostProgram(0.1);
  EXPECT_EQ(run.layer, QOR_S_OK);
  EXPECT_EQ(run.box, QOR_S_OK);
  // The box optimization runs; the layer step then refuses the default isotropic metric.
  EXPECT_EQ(run.run, QOR_E_FAIL) << run.messages.back();
  // Searches for a part of a message, unlike Queued, since these texts stand somewhere inside
  // longer ones.
  auto mentions = [&](const char* text) {
    return std::any_of(run.messages.begin(), run.messages.end(),
                       [&](const std::string& m) { return m.find(text) != std::string::npos; });
  };
  EXPECT_TRUE(mentions("CFD-Box optimization"));
  EXPECT_TRUE(mentions("Isotropic metric not supported for boundary layer insertion"));
  EXPECT_TRUE(run.Queued("Cad-CreateHPNMesh"));
  EXPECT_TRUE(run.Queued("Vertex-ArmorLvl3"));
  EXPECT_TRUE(run.Queued("Volume-BoxOptimization"));
  // The step is found in the queue even though the run fails in it: queueing is reported apart
  // from the outcome.
  EXPECT_TRUE(run.Queued("Volume-BoundaryLayers"));
}

// The counterpart with a height of 0. The refused layer must leave no trace in the queue, while
// the box, which was accepted, still gets its step. The status of the run itself is not checked.
TEST(ConstraintHostProgramTest, ARefusedLayerQueuesNoLayerStep) {
  ClearOverrideEnvironment();
  const HostRun run = RunHostProgram(0.0);
  EXPECT_EQ(run.layer, QOR_E_FAIL);
  EXPECT_EQ(run.box, QOR_S_OK);
  EXPECT_FALSE(run.Queued("Volume-BoundaryLayers"));
  EXPECT_TRUE(run.Queued("Volume-BoxOptimization"));
}

}  // namespace
}  // namespace kyt::test
