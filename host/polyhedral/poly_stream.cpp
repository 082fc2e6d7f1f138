// The text dump of a polyhedral body, and its reader.
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <limits>
#include <sstream>
#include <string>
#include <unordered_map>

#include "host/polyhedral/poly_body.h"
#include "host/system/unicode_string.h"

namespace {

// Seventeen significant digits are enough for strtod to give back the same double, so 0.1 is
// written as 0.10000000000000001. The longest such text has 24 characters and fits the buffer.
std::string Number(double v) {
  char text[40];
  std::snprintf(text, sizeof text, "%.17g", v);
  return text;
}

// Maps each object to its 1-based position in the body, the inverse of the getter passed as `at`.
// The dump needs it because objects refer to each other by pointer while the text can only hold
// numbers. If a pointer came up twice, emplace would keep its first number.
template <class T>
std::unordered_map<const T*, int> Numbers(const QORPolyBody& body, int count, T* (QORPolyBody::*at)(int) const) {
  std::unordered_map<const T*, int> numbers;
  for (int i = 1; i <= count; ++i) numbers.emplace((body.*at)(i), i);
  return numbers;
}

// Tokens of a dump, read in order; any shortfall or bad number throws.
class Tokens {
 public:
  // Splits on whitespace, so the line breaks in a dump only help a human reader; the sections are
  // told apart by keywords and counts.
  explicit Tokens(const std::string& text) {
    std::istringstream in(text);
    std::string t;
    while (in >> t) tokens_.push_back(t);
  }
  const std::string& Next() {
    if (i_ >= tokens_.size()) throw std::runtime_error("truncated");
    return tokens_[i_++];
  }
  void Expect(const char* word) {
    if (Next() != word) throw std::runtime_error("format");
  }
  // The whole token must be a number: "12x" leaves `end` on the x and is refused. strtol reports
  // an overflow only through errno, which is why it is cleared first.
  long Int(long lo, long hi) {
    const std::string& t = Next();
    errno = 0;
    char* end = nullptr;
    const long v = std::strtol(t.c_str(), &end, 10);
    if (end == t.c_str() || *end != '\0' || errno != 0 || v < lo || v > hi) throw std::runtime_error("integer");
    return v;
  }
  // Each counted item takes at least one token, so a count above the number of tokens left cannot
  // be right. Refusing it here keeps a damaged count such as 2000000000 from driving a huge loop.
  int Count() { return static_cast<int>(Int(0, static_cast<long>(tokens_.size() - i_))); }
  double Double() {
    const std::string& t = Next();
    char* end = nullptr;
    const double v = std::strtod(t.c_str(), &end);
    if (end == t.c_str() || *end != '\0') throw std::runtime_error("number");
    return v;
  }
  bool AtEnd() const { return i_ == tokens_.size(); }

 private:
  std::vector<std::string> tokens_;
  std::size_t i_ = 0;
};

}  // namespace

// Builds the whole text in memory and opens the file only at the end, so a refused call leaves an
// existing file as it was. Returns 0 on success, -1 without a body, -2 when a transformation,
// record or registry is given, and -3 when the file cannot be written.
int Poly::Stream(const QORUnicodeString& name, const QORPolyBody* body, const QORMathTransformation* transformation,
                 const QORPolyStreamRecord* record, const QORPolyStreamerRegistry* registry, int) {
  if (body == nullptr) return -1;
  if (transformation != nullptr || record != nullptr || registry != nullptr) return -2;
  const auto vertices = Numbers(*body, body->GetNbVertices(), &QORPolyBody::GetVertex);
  const auto edges = Numbers(*body, body->GetNbEdges(), &QORPolyBody::GetEdge);
  const auto faces = Numbers(*body, body->GetNbFaces(), &QORPolyBody::GetFace);
  std::string out =
      "POLY body " + std::to_string(StreamFormatVersion) + "\nSolid " + (body->IsSolid() ? "1" : "0") + "\n";

  // One surface per face, in face order.
  out += "Surfaces " + std::to_string(body->GetNbFaces()) + "\n";
  for (int f = 1; f <= body->GetNbFaces(); ++f) {
    const QORPolyMesh* mesh = body->GetFace(f)->GetMesh();
    // A face without a mesh is written as "0 0" and not skipped, because the reader gives surface
    // i to face i.
    const int nv = mesh != nullptr ? mesh->GetNbVertices() : 0, nt = mesh != nullptr ? mesh->GetNbTriangles() : 0;
    out += std::to_string(nv) + " " + std::to_string(nt) + "\n";
    for (int i = 1; i <= nv; ++i) {
      double p[3];
      mesh->GetPosition(i, p);
      out += Number(p[0]) + " " + Number(p[1]) + " " + Number(p[2]) + "\n";
    }
    for (int t = 1; t <= nt; ++t) {
      int v[3];
      mesh->GetTriangle(t, v);
      out += std::to_string(v[0]) + " " + std::to_string(v[1]) + " " + std::to_string(v[2]) + "\n";
    }
  }
  out += "Vertices " + std::to_string(body->GetNbVertices()) + "\n";
  for (int i = 1; i <= body->GetNbVertices(); ++i) {
    const QORPolyVertex* v = body->GetVertex(i);
    // The coordinates are written even when the point flag is 0, which keeps each vertex row at
    // five tokens.
    double p[3] = {0, 0, 0};
    v->GetPoint().GetCoordinates(p);
    out += std::to_string(v->GetCellTag()) + " " + (v->HasPoint() ? "1 " : "0 ") + Number(p[0]) + " " + Number(p[1]) +
           " " + Number(p[2]) + "\n";
  }
  out += "Edges " + std::to_string(body->GetNbEdges()) + "\n";
  for (int i = 1; i <= body->GetNbEdges(); ++i) {
    const QORPolyEdge* e = body->GetEdge(i);
    const QORPolyline* pl = e->GetPolyline();
    // An edge without a polyline gets a count of 0, and the reader then sets none. Otherwise each
    // point adds four tokens, so an edge with two points takes 4 + 2 * 4 = 12.
    const int n = pl != nullptr ? pl->GetNbPoints() : 0;
    out += std::to_string(e->GetCellTag()) + " " + std::to_string(vertices.at(e->GetStartVertex())) + " " +
           std::to_string(vertices.at(e->GetEndVertex())) + " " + std::to_string(n);
    for (int k = 1; k <= n; ++k) {
      double p[3];
      pl->GetPosition(k, p);
      out += " " + Number(p[0]) + " " + Number(p[1]) + " " + Number(p[2]) + " " + std::to_string(pl->GetVertexIndex(k));
    }
    out += "\n";
  }
  out += "Faces " + std::to_string(body->GetNbFaces()) + "\n";
  for (int i = 1; i <= body->GetNbFaces(); ++i) {
    const QORPolyFace* f = body->GetFace(i);
    // The orbit count comes from the face, while the loop below walks the chain of orbits. The two
    // must agree, as the reader relies on the count to know where the orbits end.
    out += std::to_string(f->GetCellTag()) + " " + std::to_string(f->GetNbOrbits());
    for (const QORPolyOrbit* o = f->GetFirstOrbit(); o != nullptr; o = o->GetNext()) {
      out += " " + std::to_string(o->GetUses().size());
      for (const QORPolyOrbit::EdgeUse& use : o->GetUses()) {
        out += " " + std::to_string(edges.at(use.edge)) + " " + std::to_string(use.qualifier) + " " +
               std::to_string(use.line->GetNbVertices());
        for (int k = 1; k <= use.line->GetNbVertices(); ++k) out += " " + std::to_string(use.line->GetVertex(k));
      }
    }
    out += " " + std::to_string(f->GetVertices().size());
    for (const QORPolyFace::VertexUse& use : f->GetVertices()) {
      out += " " + std::to_string(vertices.at(use.vertex)) + " " + std::to_string(use.surfaceVertex->GetIndex());
    }
    out += "\n";
  }
  out += "Volumes " + std::to_string(body->GetNbVolumes()) + "\n";
  for (int i = 1; i <= body->GetNbVolumes(); ++i) {
    const QORPolyVolume* v = body->GetVolume(i);
    out += std::to_string(v->GetCellTag()) + " " + std::to_string(v->GetFaces().size());
    for (const QORPolyVolume::FaceUse& use : v->GetFaces()) {
      out += " " + std::to_string(faces.at(use.face)) + " " + std::to_string(use.orientation) + " " +
             std::to_string(use.qualifier);
    }
    out += "\n";
  }
  out += "End\n";

  std::FILE* file = std::fopen(name.CastToCharPtr(), "wb");
  if (file == nullptr) return -3;
  const bool written = std::fwrite(out.data(), 1, out.size(), file) == out.size();
  // Buffered bytes may be written out only in fclose, so its result counts as much as that of
  // fwrite. A file that failed part way is removed, leaving no half dump behind.
  if (std::fclose(file) != 0 || !written) {
    std::remove(name.CastToCharPtr());
    return -3;
  }
  return 0;
}

// Builds the body in the order of the dump, since later sections name vertices, edges and faces by
// number and those must exist first. A bad dump drops what was built, so the caller gets a
// complete body or null, which also stands for a file that cannot be opened.
QORPolyBody* Poly::ReadStream(const QORUnicodeString& name) {
  std::ifstream in(name.ConvertToUTF8(), std::ios::binary);
  if (!in) return nullptr;
  const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  QORPolyBody* body = QORPolyBody::NewNative(true);
  try {
    Tokens t(text);
    t.Expect("POLY");
    t.Expect("body");
    if (t.Int(1, StreamFormatVersion) < 1) throw std::runtime_error("version");
    t.Expect("Solid");
    body->SetSolid(t.Int(0, 1) == 1);
    constexpr long kMaxInt = std::numeric_limits<int>::max();
    t.Expect("Surfaces");
    std::vector<QORPolyMeshImpl*> surfaces;
    // Gives up the reader's reference to each mesh when the block ends, by success or by
    // exception. It refers to the vector, so meshes added later are covered, and it is declared
    // after the vector, so it runs before that is destroyed.
    struct Releaser {
      std::vector<QORPolyMeshImpl*>& s;
      ~Releaser() {
        for (QORPolyMeshImpl* m : s) m->Release();
      }
    } releaser{surfaces};
    const int ns = t.Count();
    for (int s = 0; s < ns; ++s) {
      surfaces.push_back(QORPolyMeshImpl::New(Poly::Double, 0, 0));
      const int nv = t.Count(), nt = t.Count();
      for (int i = 0; i < nv; ++i) {
        // Separate declarators are evaluated from left to right, so the tokens are read as x, y,
        // z. As arguments of one call the three reads would have no fixed order.
        const double x = t.Double(), y = t.Double(), z = t.Double();
        int index = 0;
        surfaces.back()->AddVertex(x, y, z, index);
      }
      for (int i = 0; i < nt; ++i) {
        const int a = static_cast<int>(t.Int(1, kMaxInt)), b = static_cast<int>(t.Int(1, kMaxInt)),
                  c = static_cast<int>(t.Int(1, kMaxInt));
        int index = 0;
        if (surfaces.back()->AddTriangle(a, b, c, index) != 0) throw std::runtime_error("triangle");
      }
    }
    t.Expect("Vertices");
    const int nv = t.Count();
    for (int i = 0; i < nv; ++i) {
      QORPolyVertex* v = body->MakeVertex();
      v->SetCellTag(static_cast<unsigned>(t.Int(0, std::numeric_limits<unsigned>::max())));
      const bool hasPoint = t.Int(0, 1) == 1;
      const double x = t.Double(), y = t.Double(), z = t.Double();
      if (hasPoint) v->SetPoint(x, y, z);
    }
    t.Expect("Edges");
    const int ne = t.Count();
    for (int i = 0; i < ne; ++i) {
      const auto tag = static_cast<unsigned>(t.Int(0, std::numeric_limits<unsigned>::max()));
      // The range keeps the lookup among the vertices made above; with nv at 0 no number passes.
      QORPolyVertex* start = body->GetVertex(static_cast<int>(t.Int(1, nv)));
      QORPolyVertex* end = body->GetVertex(static_cast<int>(t.Int(1, nv)));
      QORPolyEdge* e = body->MakeEdge(start, end);
      e->SetCellTag(tag);
      const int n = t.Count();
      if (n > 0) {
        QORPolyline* pl = QORPolyline::New();
        e->SetPolyline(pl);
        // pl is still used below, which relies on the edge holding a reference of its own.
        pl->Release();
        for (int k = 0; k < n; ++k) {
          const double x = t.Double(), y = t.Double(), z = t.Double();
          pl->AppendPoint(x, y, z, static_cast<int>(t.Int(0, kMaxInt)));
        }
      }
    }
    t.Expect("Faces");
    const int nf = t.Count();
    if (nf != ns) throw std::runtime_error("surfaces");
    for (int i = 0; i < nf; ++i) {
      QORPolyFace* f = body->MakeFace(surfaces[static_cast<std::size_t>(i)]);
      f->SetCellTag(static_cast<unsigned>(t.Int(0, std::numeric_limits<unsigned>::max())));
      const int orbits = t.Count();
      for (int o = 0; o < orbits; ++o) {
        // Must come before the edge uses, as FaceAddEdge is not told which orbit to fill.
        body->FaceNewOrbit(f);
        const int uses = t.Count();
        for (int u = 0; u < uses; ++u) {
          QORPolyEdge* e = body->GetEdge(static_cast<int>(t.Int(1, ne)));
          const int qualifier = static_cast<int>(t.Int(0, 3));
          QORPolySurfaceVertexLine* line = QORPolySurfaceVertexLine::New(f->GetSurface(), 0, 0);
          const int n = t.Count();
          int rc = 0;
          for (int k = 0; k < n && rc == 0; ++k) rc = line->AppendSurfaceVertex(static_cast<int>(t.Int(1, kMaxInt)));
          if (rc == 0) rc = body->FaceAddEdge(f, e, line, static_cast<Poly::OrbitQualifier>(qualifier));
          line->Release();
          if (rc != 0) throw std::runtime_error("edge use");
        }
      }
      const int nfv = t.Count();
      for (int k = 0; k < nfv; ++k) {
        QORPolyVertex* v = body->GetVertex(static_cast<int>(t.Int(1, nv)));
        QORPolySurfaceVertex* sv = QORPolySurfaceVertex::New(f->GetSurface(), static_cast<int>(t.Int(1, kMaxInt)));
        if (sv == nullptr) throw std::runtime_error("face vertex");
        const int rc = body->FaceAddVertex(f, v, sv);
        sv->Release();
        if (rc != 0) throw std::runtime_error("face vertex");
      }
    }
    t.Expect("Volumes");
    const int nvol = t.Count();
    for (int i = 0; i < nvol; ++i) {
      QORPolyVolume* v = body->MakeVolume();
      v->SetCellTag(static_cast<unsigned>(t.Int(0, std::numeric_limits<unsigned>::max())));
      const int n = t.Count();
      for (int k = 0; k < n; ++k) {
        QORPolyFace* f = body->GetFace(static_cast<int>(t.Int(1, nf)));
        const int orientation = static_cast<int>(t.Int(-1, 1));
        const auto qualifier = static_cast<Poly::OrbitQualifier>(t.Int(0, 3));
        if (body->VolumeAddFace(v, f, orientation, qualifier) != 0) throw std::runtime_error("volume face");
      }
    }
    t.Expect("End");
    // Text after End means that the file is not a single dump, so it is refused.
    if (!t.AtEnd()) throw std::runtime_error("trailing");
  } catch (const std::exception&) {
    body->Release();
    return nullptr;
  }
  return body;
}
