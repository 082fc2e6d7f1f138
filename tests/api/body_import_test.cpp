// The import of host B-rep bodies into a master kernel: handles and topology records, the
// explicit domains of the volumes, and what the meshing library's CAD object holds
// afterwards, read back through its query structures.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <filesystem>
#include <ostream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <typeinfo>
#include <utility>
#include <vector>

#include "QORIMshKYTCore.h"
#include "api/mesher_fixture.hpp"
#include "bridge/bridge.hpp"
#include "bridge/bridge_fixture.hpp"
#include "foundation/errors/exceptions.hpp"
#include "host/geometry/builders.h"
#include "host/polyhedral/poly_mesh.h"
#include "host/tarnvelt/cad_query.h"
#include "host/tarnvelt/gamma_reader.h"

namespace kyt::kernel::test {
namespace {

using Helper = QORIMshKYTCore<0>::helper;

std::array<double, 3> Position(const QORVertex* v) {
  std::array<double, 3> p{};
  v->GetPoint()->GetCoordinates(p.data());
  return p;
}

class BodyImportTest : public BridgeFixture {
 protected:
  int Import(QORBody* body) { return Helper::ImportBodyWork(b, body); }
  const tarnvelt_cad_t& Cad() const { return *b.tarnveltCad; }
  int H(QORFace* f) const { return b.cad.HandleOfFace(f).id; }
  int H(QOREdge* e) const { return b.cad.HandleOfEdge(e).id; }
  int H(QORVertex* v) const { return b.cad.HandleOfVertex(v).id; }
  int H(QORVolume* v) const { return b.cad.HandleOfVolume(v).id; }

  // The host face registered under each library face's id, in library order.
  std::vector<QORFace*> HostFaces() const {
    std::vector<QORFace*> out;
    for (const auto& f : Cad().faces) out.push_back(b.cad.handleFaces.at(Handle<int>{f->id}));
    return out;
  }

  // Every library edge of a host edge: one per face it bounds, all alike but their face.
  void ExpectEdgeOnFaces(QOREdge* edge, std::size_t faces, QORVertex* first, QORVertex* second) {
    const std::vector<const tarnvelt_cad_edge_t*> found = Cad().FindEdges(H(edge));
    ASSERT_EQ(found.size(), faces);
    std::set<const tarnvelt_cad_face_t*> distinct;
    for (const tarnvelt_cad_edge_t* e : found) {
      distinct.insert(e->face);
      EXPECT_EQ(e->tag, H(edge));
      const std::array<int, 2> ends = {H(first), H(second)};
      EXPECT_EQ(e->extremities, ends);
      EXPECT_EQ(e->uvExtremities, ends);
      EXPECT_EQ(e->extremityTags, ends);
    }
    EXPECT_EQ(distinct.size(), faces);
  }
};

// The explicit-domain record of a volume: one record, to keep (the constraint's second
// option, stored first) and nothing else.
void ExpectExplicitDomain(const Bridge& b, QORVolume* volume) {
  const auto found = b.constraints.explicitDomains.find(b.cad.HandleOfVolume(volume));
  ASSERT_NE(found, b.constraints.explicitDomains.end());
  ASSERT_EQ(found->second.records.size(), 1u);
  const DomainFlags& flags = found->second.records[0];
  EXPECT_TRUE(flags.flagA);
  EXPECT_FALSE(flags.flagB || flags.flagC);
}

TEST_F(BodyImportTest, BoxGivesOneDomainAndSixExactFacesSharingTheirEdges) {
  const double lo[3] = {0, 0, 0}, hi[3] = {1, 2, 3};
  QORBody* box = QORGeoBuilders::MakeBox(factory, lo, hi);
  EXPECT_EQ(b.tarnveltCad, nullptr);
  EXPECT_EQ(Import(box), 1);
  ASSERT_NE(b.tarnveltContext, nullptr);
  ASSERT_NE(b.tarnveltCad, nullptr);
  EXPECT_TRUE(b.bodyFrames.contains(box));
  EXPECT_TRUE(b.bodyFrames.at(box).vertices.empty());

  const int body = b.cad.HandleOfBody(box).id;
  ASSERT_EQ(b.topology.topoVolumes.size(), 1u);
  EXPECT_EQ(b.topology.topoVolumes[0].originalId, body);
  QORVolume* volume = b.cad.bodyVolumes.find(box)->second;
  ASSERT_EQ(b.topology.topoDomains.size(), 1u);
  const TopoRecord& domain = b.topology.topoDomains[0];
  EXPECT_EQ(domain.originalId, H(volume));
  EXPECT_EQ(domain.tag, body);
  EXPECT_FALSE(domain.toKeep);
  EXPECT_EQ(domain.flags[kDomainToWrap], 0);
  EXPECT_EQ(domain.flags[kDomainArtificial], 0);
  EXPECT_EQ(b.constraints.explicitDomains.size(), 1u);
  ExpectExplicitDomain(b, volume);

  // Six faces, each with its handle as id and tag, its range and its tessellator.
  ASSERT_EQ(b.topology.topoFaces.size(), 6u);
  ASSERT_EQ(Cad().faces.size(), 6u);
  for (const auto& f : Cad().faces) {
    QORFace* face = b.cad.handleFaces.at(Handle<int>{f->id});
    EXPECT_EQ(f->tag, f->id);
    EXPECT_EQ(f->orientation, 1);
    EXPECT_FALSE(f->IsDiscrete());
    short os = 0;
    EXPECT_EQ(f->data, face->GetGeometry(os));
    // The range spans the whole face: the stored evaluator takes its four corners to four
    // distinct corners of the box.
    EXPECT_TRUE(f->hasRange);
    std::set<std::array<double, 3>> corners;
    for (const double u : f->uRange) {
      for (const double v : f->vRange) {
        const double uv[2] = {u, v};
        std::array<double, 3> xyz{};
        ASSERT_EQ(f->EvaluateSurface(uv, xyz.data(), nullptr, nullptr, nullptr, nullptr, nullptr), 0);
        for (int i = 0; i < 3; ++i) {
          EXPECT_TRUE(std::abs(xyz[i] - lo[i]) < 1e-12 || std::abs(xyz[i] - hi[i]) < 1e-12) << xyz[i];
          xyz[i] = std::abs(xyz[i] - lo[i]) < 1e-12 ? lo[i] : hi[i];
        }
        corners.insert(xyz);
      }
    }
    EXPECT_EQ(corners.size(), 4u);
    ASSERT_NE(f->tessellator, nullptr);
    const auto* record = static_cast<const FaceTessellationRecord*>(f->tessellatorData);
    EXPECT_EQ(record->face, face);
    EXPECT_EQ(record->body, box);
    EXPECT_TRUE(f->points.empty());
  }
  for (const TopoRecord& r : b.topology.topoFaces) EXPECT_EQ(r.tag, body);
  EXPECT_EQ(b.cad.volumeFaces.count(volume), 6u);
  // Each face faces out of the box: the volume is on the side opposite to its normal.
  for (const auto& [v, use] : b.cad.volumeFaces) EXPECT_EQ(use.second, -1);

  // Twelve edges, each created once on both of its faces; eight vertices, created once.
  ASSERT_EQ(b.cad.edgeHandles.size(), 12u);
  EXPECT_EQ(b.topology.topoEdges.size(), 12u);
  for (const auto& [edge, handle] : b.cad.edgeHandles) {
    QORVertex *start = nullptr, *end = nullptr;
    edge->GetVertices(start, end);
    ExpectEdgeOnFaces(edge, 2, start, end);
    EXPECT_EQ(b.cad.edgeFaces.count(edge), 2u);
  }
  EXPECT_EQ(b.cad.edgeRecords.size(), 24u);
  ASSERT_EQ(Cad().vertices.size(), 8u);
  EXPECT_EQ(b.topology.topoVertices.size(), 8u);
  for (const auto& v : Cad().vertices) {
    QORVertex* vertex = b.cad.handleVertices.at(Handle<int>{v->id});
    EXPECT_EQ(v->xyz, Position(vertex));
  }
}

TEST_F(BodyImportTest, FaceSharedByTwoVolumesIsDescribedOnceWithEachVolumesOrientation) {
  QORBody* boxes = QORGeoBuilders::MakeTwoBoxes(factory);
  EXPECT_EQ(Import(boxes), 1);
  EXPECT_EQ(b.cad.faceHandles.size(), 11u);
  EXPECT_EQ(b.topology.topoFaces.size(), 11u);
  EXPECT_EQ(Cad().faces.size(), 11u);
  EXPECT_EQ(b.topology.topoDomains.size(), 2u);
  EXPECT_EQ(b.constraints.explicitDomains.size(), 2u);

  std::vector<QORVolume*> volumes;
  for (auto [it, last] = b.cad.bodyVolumes.equal_range(boxes); it != last; ++it) volumes.push_back(it->second);
  ASSERT_EQ(volumes.size(), 2u);
  for (QORVolume* v : volumes) ExpectExplicitDomain(b, v);
  // The shared face is the only one in both volumes: first volume -1, second +1 (each
  // volume on the side its bounding face turns away from).
  QORFace* shared = nullptr;
  for (const auto& [face, handle] : b.cad.faceHandles) {
    if (b.cad.faceVolumes.count(face) == 2) shared = face;
  }
  ASSERT_NE(shared, nullptr);
  std::map<QORVolume*, int> sides;
  for (const auto& [volume, use] : b.cad.volumeFaces) {
    if (use.first == shared) sides[volume] = use.second;
  }
  EXPECT_EQ(sides, (std::map<QORVolume*, int>{{volumes[0], -1}, {volumes[1], 1}}));
  // Its four edges bound it and one more face of each box, the others two faces.
  std::size_t onThree = 0;
  for (const auto& [edge, handle] : b.cad.edgeHandles) {
    const std::size_t n = Cad().FindEdges(handle.id).size();
    EXPECT_EQ(n, b.cad.edgeFaces.count(edge));
    if (n == 3) ++onThree;
  }
  EXPECT_EQ(onThree, 4u);
  EXPECT_EQ(b.topology.topoEdges.size(), b.cad.edgeHandles.size());
  EXPECT_EQ(Cad().vertices.size(), 12u);
}

TEST_F(BodyImportTest, ReversedSurfaceFlipsTheVolumeSideAndTheEdgesButNotTheFace) {
  const double lo[3] = {0, 0, 0}, hi[3] = {1, 1, 1};
  QORGeoBuilders::BoxOptions options;
  options.reversedSurfaceFace = 2;
  QORBody* box = QORGeoBuilders::MakeBox(factory, lo, hi, options);
  Import(box);
  for (const auto& [volume, use] : b.cad.volumeFaces) {
    QORFace* face = use.first;
    EXPECT_EQ(use.second, -face->GetSurfaceOrientation()) << "-(os x o_face x o_vol), o = 1";
    const tarnvelt_cad_face_t* f = Cad().FindFace(H(face));
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->orientation, 1);
    for (const auto& e : f->edges) {
      QOREdge* edge = b.cad.handleEdges.at(Handle<int>{e->id});
      EXPECT_EQ(e->orientation, face->GetSurfaceOrientation() * edge->GetOrientationOnFace(face));
      EXPECT_EQ(e->property, 0);
    }
  }
}

TEST_F(BodyImportTest, CurveAgainstItsEdgeGivesParametersAndExtremitiesOfTheCurve) {
  const double lo[3] = {0, 0, 0}, hi[3] = {1, 1, 1};
  QORGeoBuilders::BoxOptions options;
  options.reversedCurveEdge = 0;
  QORBody* box = QORGeoBuilders::MakeBox(factory, lo, hi, options);
  Import(box);
  QOREdge* reversed = nullptr;
  for (const auto& [edge, handle] : b.cad.edgeHandles) {
    short oc = 1;
    edge->GetCurve(oc);
    if (oc == -1) reversed = edge;
  }
  ASSERT_NE(reversed, nullptr);
  QORVertex *start = nullptr, *end = nullptr;
  reversed->GetVertices(start, end);
  ExpectEdgeOnFaces(reversed, 2, end, start);  // the curve runs from the end vertex
  for (const tarnvelt_cad_edge_t* e : Cad().FindEdges(H(reversed))) {
    EXPECT_EQ(e->tRange, (std::array<double, 2>{0.0, 1.0}));
    QORFace* face = b.cad.handleFaces.at(Handle<int>{e->face->id});
    EXPECT_EQ(e->orientation, -reversed->GetOrientationOnFace(face));
    // At t low the edge lies at its first extremity, the end vertex.
    double uv[2], xyz[3];
    ASSERT_EQ(e->Evaluate(0.0, uv, nullptr, nullptr), 0);
    ASSERT_EQ(e->face->EvaluateSurface(uv, xyz, nullptr, nullptr, nullptr, nullptr, nullptr), 0);
    for (int a = 0; a < 3; ++a) EXPECT_NEAR(xyz[a], Position(end)[a], 1e-12);
  }
}

TEST_F(BodyImportTest, FreeFacesHoldTheirInnerEdgeAndOnlyPointsOnTheirSurface) {
  QORBody* body = QORGeoBuilders::MakeFreeFaces(factory);
  Import(body);
  EXPECT_TRUE(b.topology.topoDomains.empty());
  EXPECT_TRUE(b.constraints.explicitDomains.empty());
  EXPECT_TRUE(b.cad.volumeFaces.empty());
  EXPECT_EQ(b.cad.bodyFaces.count(body), 2u);
  ASSERT_EQ(Cad().faces.size(), 2u);
  for (const auto& f : Cad().faces) EXPECT_EQ(f->orientation, 1);

  QORFace* left = HostFaces()[0];
  QORFace* right = HostFaces()[1];
  const tarnvelt_cad_face_t* leftFace = Cad().FindFace(H(left));
  // The edge the left face only touches (oef = 0): property 1, orientation 1.
  int touched = 0;
  for (const auto& e : leftFace->edges) {
    QOREdge* edge = b.cad.handleEdges.at(Handle<int>{e->id});
    if (edge->GetOrientationOnFace(left) != 0) continue;
    ++touched;
    EXPECT_EQ(e->property, 1);
    EXPECT_EQ(e->orientation, 1);
  }
  EXPECT_EQ(touched, 1);
  // The shared edge x = 1 lies on both faces.
  std::size_t shared = 0;
  for (const auto& [edge, handle] : b.cad.edgeHandles) shared += Cad().FindEdges(handle.id).size() == 2 ? 1 : 0;
  EXPECT_EQ(shared, 1u);

  // The isolated vertex on a surface point is a library point at its (u, v); the one
  // whose geometry is a bare point is neither a point nor registered.
  ASSERT_EQ(leftFace->points.size(), 1u);
  const tarnvelt_cad_point_t& point = *leftFace->points[0];
  QORVertex* isolated = b.cad.handleVertices.at(Handle<int>{point.id});
  EXPECT_EQ(point.tag, point.id);
  EXPECT_FALSE(point.discrete);
  const auto* macro = static_cast<const QORMacroPoint*>(isolated->GetGeometry());
  double u = 0, v = 0;
  static_cast<const QORPointOnSurface*>(macro->GetPoint(1))->GetParams(u, v);
  EXPECT_EQ(point.uv, (std::array<double, 2>{u, v}));
  EXPECT_EQ(Cad().FindVertex(point.id), nullptr);  // a point of its face only
  EXPECT_TRUE(Cad().FindFace(H(right))->points.empty());
  for (const QOROrientedCell& c : right->GetBoundingCells()) {
    if (c.cell->GetDimension() == 0) {
      EXPECT_FALSE(b.IsVertexRegistered(static_cast<QORVertex*>(c.cell)));
    }
  }
  // Six corners and the two ends of the inner edge, and the isolated vertex.
  EXPECT_EQ(Cad().vertices.size(), 8u);
  EXPECT_EQ(b.topology.topoVertices.size(), 9u);
}

TEST_F(BodyImportTest, DiscreteFaceIsItsMeshWithVertexNumberEdgesAndPoints) {
  QORBody* body = QORGeoBuilders::MakeDiscreteFace(factory);
  Import(body);
  ASSERT_EQ(Cad().faces.size(), 1u);
  const tarnvelt_cad_face_t& f = *Cad().faces[0];
  QORFace* face = HostFaces()[0];
  EXPECT_TRUE(f.IsDiscrete());
  EXPECT_EQ(f.tag, f.id);
  EXPECT_EQ(f.tessellator, nullptr);
  EXPECT_TRUE(b.cad.faceRecords.empty());
  short os = 0;
  const QORPolyMeshImpl* poly = static_cast<QORPolySurfaceCarrier*>(face->GetGeometry(os))->GetPolyMesh();

  // The carrier's triangles in their own order, on its vertices in their order.
  int nv = 0, nt = 0;
  tarnvelt_mesh_get_vertex_count(f.mesh.get(), &nv);
  tarnvelt_mesh_get_triangle_count(f.mesh.get(), &nt);
  ASSERT_EQ(nv, poly->GetNbVertices());
  ASSERT_EQ(nt, poly->GetNbTriangles());
  for (int t = 1; t <= nt; ++t) {
    int host[3], lib[3];
    poly->GetTriangle(t, host);
    tarnvelt_mesh_get_triangle_vertices(f.mesh.get(), t, lib);
    EXPECT_EQ(std::vector<int>(lib, lib + 3), std::vector<int>(host, host + 3)) << "triangle " << t;
  }
  for (int v = 1; v <= nv; ++v) {
    double host[3], lib[3];
    poly->GetPosition(v, host);
    tarnvelt_mesh_get_vertex_coordinates(f.mesh.get(), v, lib);
    EXPECT_EQ(std::vector<double>(lib, lib + 3), std::vector<double>(host, host + 3));
  }

  // Edges along their own direction (the last one's polyline runs against it).
  const std::vector<std::vector<int>> numbers = {{1, 2, 3}, {3, 6, 9}, {9, 8, 7}, {7, 4, 1}};
  ASSERT_EQ(f.edges.size(), 4u);
  for (std::size_t k = 0; k < 4; ++k) {
    const tarnvelt_cad_edge_t& e = *f.edges[k];
    QOREdge* edge = b.cad.handleEdges.at(Handle<int>{e.id});
    QORVertex *start = nullptr, *end = nullptr;
    edge->GetVertices(start, end);
    EXPECT_TRUE(e.IsDiscrete());
    EXPECT_EQ(e.numbers, numbers[k]) << "edge " << k;
    EXPECT_EQ(e.extremities, (std::array<int, 2>{H(start), H(end)}));
    EXPECT_EQ(e.tag, e.id);
    EXPECT_EQ(e.property, 0);
  }
  EXPECT_EQ(Cad().vertices.size(), 4u);
  ASSERT_EQ(f.points.size(), 1u);
  EXPECT_TRUE(f.points[0]->discrete);
  EXPECT_EQ(f.points[0]->number, 5);
  EXPECT_EQ(f.points[0]->tag, f.points[0]->id);
  EXPECT_EQ(b.topology.topoVertices.size(), 5u);
  // Outside debug mode nothing is gathered and nothing written.
  EXPECT_TRUE(b.discreteFacePoints.empty());
  const std::filesystem::path dir = std::filesystem::path(b.params.GetDebugPrefix()).parent_path();
  for (const auto& entry : std::filesystem::directory_iterator(dir)) {
    EXPECT_EQ(entry.path().filename().string().find("_ph_"), std::string::npos) << entry.path();
  }
}

// What a discrete-surface dump holds, one line: vertex and triangle counts, then per
// triangle its vertices and tag.
void DescribeDump(std::ostream& out, const std::string& file) {
  if (!std::filesystem::exists(file)) {
    out << "no " << std::filesystem::path(file).filename().string() << "\n";
    return;
  }
  const tarnvelt_gamma::GammaMesh m = tarnvelt_gamma::ReadGammaFile(file);
  const tarnvelt_gamma::GammaElements& t = m.Of(tarnvelt_gamma::GammaKind::kTriangles);
  out << std::filesystem::path(file).filename().string() << ": " << m.VertexCount() << " " << t.Count();
  for (int i = 0; i < t.Count(); ++i) {
    out << " (" << t.vertices[3 * i] << "," << t.vertices[3 * i + 1] << "," << t.vertices[3 * i + 2] << ":"
        << t.refs[i] << ")";
  }
  out << "\n";
}

// The dump counter belongs to the process: a child starts from the parent's count, which
// is 0 since no test of this program dumps in the parent.
TEST(BodyImportDebug, EachImportWithDiscreteFacesDumpsEveryOneGatheredSoFar) {
  kyt::test::ScratchDirectory dir("ph_dump");
  const std::string prefix = dir.Prefix("run");
  const kyt::test::ChildResult r = kyt::test::RunInChild({}, "", [&](std::ostream& out) {
    Bridge b;
    KernelMesh::PushProcessId(b, 1);
    b.params.debug.Set(true);
    b.params.debugDeep.Set(false);
    b.params.debugPrefix.Set(prefix);
    kyt::test::MessageCapture capture;
    capture.Attach(b);
    QORGeoFactory factory;
    std::vector<int> faces;
    for (int i = 1; i <= 2; ++i) {
      QORBody* body = QORGeoBuilders::MakeDiscreteFace(factory);
      Helper::ImportBodyWork(b, body);
      short o = 0;
      faces.push_back(b.cad.HandleOfFace(static_cast<QORFace*>(body->GetAllDomains()[0]->GetCell(1, o))).id);
      const std::string file = prefix + "_ph_" + std::to_string(i) + ".meshb";
      out << "logged " << capture.Count("pid - 1 : Exporting PH mesh : " + file) << "\n";
      DescribeDump(out, file);
    }
    out << "faces " << faces[0] << " " << faces[1] << "\n";
  });
  ASSERT_EQ(r.exitCode, 0) << r.report << r.errorText;

  // The carrier's eight triangles, on vertices shifted by the nine of each earlier face.
  const int triangles[8][3] = {{1, 2, 5}, {1, 5, 4}, {2, 3, 6}, {2, 6, 5}, {4, 5, 8}, {4, 8, 7}, {5, 6, 9}, {5, 9, 8}};
  std::istringstream report(r.report);
  std::string line, last;
  while (std::getline(report, line)) last = line;
  int first = 0, second = 0;
  std::istringstream(last.substr(6)) >> first >> second;
  ASSERT_GT(first, 0);
  auto dump = [&](int n, const std::vector<int>& tags) {
    std::ostringstream out;
    out << "run_ph_" << n << ".meshb: " << 9 * tags.size() << " " << 8 * tags.size();
    for (std::size_t f = 0; f < tags.size(); ++f) {
      for (const auto& t : triangles) {
        const int s = static_cast<int>(9 * f);
        out << " (" << t[0] + s << "," << t[1] + s << "," << t[2] + s << ":" << tags[f] << ")";
      }
    }
    return out.str();
  };
  const std::string expected = "logged 1\n" + dump(1, {first}) + "\nlogged 1\n" + dump(2, {first, second}) +
                               "\nfaces " + std::to_string(first) + " " + std::to_string(second) + "\n";
  EXPECT_EQ(r.report, expected);
}

TEST_F(BodyImportTest, WireEdgesBecomeLibraryWiresInTheirOwnDirection) {
  QORBody* wire = QORGeoBuilders::MakeWire(factory);
  Import(wire);
  EXPECT_TRUE(Cad().faces.empty());
  EXPECT_TRUE(b.topology.topoFaces.empty());
  ASSERT_EQ(Cad().wires.size(), 3u);
  EXPECT_EQ(b.topology.topoEdges.size(), 3u);
  EXPECT_EQ(Cad().vertices.size(), 4u);
  const QORDomain* domain = wire->GetAllDomains()[0];
  for (int i = 1; i <= 3; ++i) {
    short o = 0;
    auto* edge = static_cast<QOREdge*>(domain->GetCell(i, o));
    QORVertex *start = nullptr, *end = nullptr;
    edge->GetVertices(start, end);
    const tarnvelt_cad_wire_t* w = Cad().FindWire(H(edge));
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->tag, w->id);
    EXPECT_EQ(w->extremities, (std::array<int, 2>{H(start), H(end)}));
    EXPECT_EQ(w->extremityTags, w->extremities);
    EXPECT_EQ(w->IsDiscrete(), i == 3);
    if (i < 3) {
      EXPECT_EQ(w->tRange, (std::array<double, 2>{0.0, 1.0}));
      short oc = 0;
      EXPECT_EQ(w->data, edge->GetCurve(oc));
    } else {
      int n = 0, edges = 0;
      tarnvelt_mesh_get_vertex_count(w->mesh.get(), &n);
      tarnvelt_mesh_get_edge_count(w->mesh.get(), &edges);
      EXPECT_EQ(n, 3);
      EXPECT_EQ(edges, 2);
    }
  }
}

// A body whose solid domain lists a face where a volume belongs.
QORBody* FaceInSolidDomain(QORGeoFactory& factory) {
  const double lo[3] = {0, 0, 0}, hi[3] = {1, 1, 1};
  QORBody* box = QORGeoBuilders::MakeBox(factory, lo, hi);
  short o = 0;
  auto* volume = static_cast<QORVolume*>(box->GetAllDomains()[0]->GetCell(1, o));
  auto* domain = factory.Make<QORDomain>(3);
  domain->AddCell(volume->GetBoundingCells()[0].cell, 1);
  auto* body = factory.Make<QORBody>();
  body->AddDomain(domain);
  return body;
}

TEST_F(BodyImportTest, RefusedBodiesFailAfterTheirRegistrationOrInIt) {
  QORBody* faceInSolid = FaceInSolidDomain(factory);
  try {
    Import(faceInSolid);
    ADD_FAILURE() << "no exception";
  } catch (const BaseException& e) {
    EXPECT_EQ(typeid(e), typeid(BaseException));
    EXPECT_STREQ(e.what(), "");
  }
  EXPECT_EQ(b.cad.GetNumberOfImportedBodies(), 1u);
  EXPECT_EQ(b.topology.topoVolumes.size(), 1u);
  EXPECT_TRUE(b.cad.volumeHandles.empty());

  const double lo[3] = {0, 0, 0}, hi[3] = {1, 1, 1};
  QORBody* box = QORGeoBuilders::MakeBox(factory, lo, hi);
  EXPECT_EQ(Import(box), 2);
  const std::size_t volumes = b.cad.volumeHandles.size();
  const int counter = b.handleCounter;
  ExpectThrows<BridgeException>([&] { Import(box); }, "Body already imported");
  EXPECT_EQ(b.cad.volumeHandles.size(), volumes);
  EXPECT_EQ(b.topology.topoDomains.size(), 1u);
  EXPECT_EQ(b.handleCounter, counter + 1);  // the body's handle was drawn before

  // One volume listed twice under one body.
  auto* twice = factory.Make<QORBody>();
  short o = 0;
  QORCell* volume = QORGeoBuilders::MakeBox(factory, lo, hi)->GetAllDomains()[0]->GetCell(1, o);
  for (int i = 0; i < 2; ++i) {
    auto* domain = factory.Make<QORDomain>(3);
    domain->AddCell(volume, 1);
    twice->AddDomain(domain);
  }
  ExpectThrows<BridgeException>([&] { Import(twice); }, "Volume already imported");
}

TEST_F(BodyImportTest, DebugDeepLogsEachVolumeOfTheBody) {
  const double lo[3] = {0, 0, 0}, hi[3] = {1, 1, 1};
  QORBody* box = QORGeoBuilders::MakeBox(factory, lo, hi);
  DebugDeepOn();
  Import(box);
  QORVolume* volume = b.cad.bodyVolumes.find(box)->second;
  const std::vector<std::string> lines = Lines();
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(lines[0], "Importing QORBody ...");
  const std::string registered = "Registering QORVolume <" + Ptr(volume) + "> : " + std::to_string(H(volume));
  const std::string inBody = "Registering QORVolume <" + Ptr(volume) + "> in QORBody <" + Ptr(box) + ">";
  const auto at = std::find(lines.begin(), lines.end(), registered);
  ASSERT_NE(at, lines.end());
  ASSERT_NE(at + 1, lines.end());
  EXPECT_EQ(*(at + 1), inBody);

  Bridge unset;
  KernelMesh::PushProcessId(unset, 1);
  unset.params.debug.Set(false);
  QORBody* other = QORGeoBuilders::MakeBox(factory, lo, hi);
  ExpectThrows<KernelException>([&] { Helper::ImportBodyWork(unset, other); }, "No default for debug deep");
}

}  // namespace
}  // namespace kyt::kernel::test
