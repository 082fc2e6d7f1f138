/*
 * Makes small polyhedral bodies: one tetrahedron, two sharing a face, and a cube. A local Builder
 * remembers each vertex's point and one edge per pair of vertices, so faces built one after
 * another meet in the same edge objects. Each face gets its own mesh, and its sides are tied to
 * the edges as lines of surface vertices. Vertices come before the edges and faces that use them,
 * and volumes come last; this order of making decides the tags and the edges' directions.
 */
#include "host/polyhedral/poly_builders.h"

#include <algorithm>
#include <array>
#include <map>
#include <vector>

namespace QORPolyBuilders {

namespace {

using Vec = std::array<double, 3>;

class Builder {
 public:
  // The builder never releases the body; the Make functions return it to their caller while the
  // builder itself goes away.
  Builder() : body_(QORPolyBody::NewNative(true)) {}
  QORPolyBody* Body() const { return body_; }

  QORPolyVertex* Vertex(const Vec& p) {
    QORPolyVertex* v = body_->MakeVertex();
    v->SetPoint(p[0], p[1], p[2]);
    // Face and OutwardTriangle read coordinates from this map, where a vertex not made here would
    // silently be entered at the origin.
    points_[v] = p;
    return v;
  }

  QORPolyEdge* EdgeOf(QORPolyVertex* a, QORPolyVertex* b) {
    // Ordering the pair by tag makes (a, b) and (b, a) the same key, and also fixes the edge's
    // direction: it starts at the vertex with the lower tag, whichever face asks first.
    const auto key = a->GetCellTag() < b->GetCellTag() ? std::make_pair(a, b) : std::make_pair(b, a);
    auto found = edges_.find(key);
    if (found != edges_.end()) return found->second;
    QORPolyEdge* e = body_->MakeEdge(key.first, key.second);
    edges_.emplace(key, e);
    return e;
  }

  // A face on a grid mesh of `n` pieces per side over the corners (3: a triangle, n must
  // be 1; 4: a parallelogram); its sides become edge uses, lines in the edges' direction.
  QORPolyFace* Face(const std::vector<QORPolyVertex*>& corners, int n) {
    // The mesh must be complete before the sides are attached, because each entry of sides lists
    // indices of its surface vertices, running from corner s to corner s + 1.
    QORPolyMeshImpl* mesh = QORPolyMeshImpl::New(Poly::Double, 1, 0);
    std::vector<std::vector<int>> sides;
    int index = 0;
    if (corners.size() == 3) {
      for (QORPolyVertex* c : corners) mesh->AddVertex(points_[c][0], points_[c][1], points_[c][2], index);
      mesh->AddTriangle(1, 2, 3, index);
      sides = {{1, 2}, {2, 3}, {3, 1}};
    } else {
      // Only corners 0, 1 and 3 place the grid; corner 2 must be a + b - o, or the mesh would miss
      // that vertex.
      const Vec& o = points_[corners[0]];
      const Vec& a = points_[corners[1]];
      const Vec& b = points_[corners[3]];
      for (int j = 0; j <= n; ++j) {
        for (int i = 0; i <= n; ++i) {
          Vec p{};
          // The product with i is taken first, in double, so i / n is never an integer division; n
          // must be at least 1.
          for (int k = 0; k < 3; ++k) p[k] = o[k] + (a[k] - o[k]) * i / n + (b[k] - o[k]) * j / n;
          mesh->AddVertex(p[0], p[1], p[2], index);
        }
      }
      const int row = n + 1;
      for (int j = 0; j < n; ++j) {
        for (int i = 0; i < n; ++i) {
          // Lower left vertex of cell (i, j). With n = 2, row is 3 and cell (1, 0) has v = 2,
          // giving triangles (2, 3, 6) and (2, 6, 5), both turning the same way as the corners.
          const int v = 1 + i + row * j;
          mesh->AddTriangle(v, v + 1, v + 1 + row, index);
          mesh->AddTriangle(v, v + 1 + row, v + row, index);
        }
      }
      std::vector<int> s0, s1, s2, s3;
      // Walks the grid's border once around. With n = 2 the sides are 1 2 3, 3 6 9, 9 8 7 and 7 4
      // 1, each starting where the one before ends.
      for (int k = 0; k <= n; ++k) {
        s0.push_back(1 + k);
        s1.push_back(1 + n + row * k);
        s2.push_back(row * row - k);
        s3.push_back(1 + row * (n - k));
      }
      sides = {s0, s1, s2, s3};
    }
    QORPolyFace* face = body_->MakeFace(mesh);
    for (std::size_t s = 0; s < corners.size(); ++s) {
      QORPolyVertex* from = corners[s];
      QORPolyEdge* e = EdgeOf(from, corners[(s + 1) % corners.size()]);
      std::vector<int> side = sides[s];
      // The line has to follow the edge, not the loop. In a triangle whose corners were made in
      // the order given, the third side is {3, 1} but its edge starts at the first corner, so the
      // side becomes {1, 3}.
      if (e->GetStartVertex() != from) std::reverse(side.begin(), side.end());
      QORPolySurfaceVertexLine* line = QORPolySurfaceVertexLine::New(mesh, 0, 0);
      for (int sv : side) line->AppendSurfaceVertex(sv);
      body_->FaceAddEdge(face, e, line, false);
      line->Release();
    }
    // Gives back the reference from New, once the last line has been made on the mesh.
    mesh->Release();
    return face;
  }

  // The triangle (a, b, c) turned to face away from d.
  QORPolyFace* OutwardTriangle(QORPolyVertex* a, QORPolyVertex* b, QORPolyVertex* c, QORPolyVertex* d) {
    const Vec &pa = points_[a], &pb = points_[b], &pc = points_[c], &pd = points_[d];
    const Vec u{pb[0] - pa[0], pb[1] - pa[1], pb[2] - pa[2]}, v{pc[0] - pa[0], pc[1] - pa[1], pc[2] - pa[2]};
    const Vec n{u[1] * v[2] - u[2] * v[1], u[2] * v[0] - u[0] * v[2], u[0] * v[1] - u[1] * v[0]};
    // Positive when d lies on the side the normal of (a, b, c) points to. For (0,0,0), (1,0,0),
    // (0,1,0) and d = (0,0,1) the normal is (0,0,1) and side is 1, so b and c are exchanged and
    // the face looks down.
    const double side = n[0] * (pd[0] - pa[0]) + n[1] * (pd[1] - pa[1]) + n[2] * (pd[2] - pa[2]);
    return side < 0 ? Face({a, b, c}, 1) : Face({a, c, b}, 1);
  }

 private:
  QORPolyBody* body_;
  std::map<const QORPolyVertex*, Vec> points_;
  std::map<std::pair<QORPolyVertex*, QORPolyVertex*>, QORPolyEdge*> edges_;
};

// The first tetrahedron's vertices, faces and volume.
struct Tetrahedron {
  QORPolyVertex* v[4];
  QORPolyFace* faces[4];
  // Null after MakeFirst, which leaves making the volume to its callers.
  QORPolyVolume* volume;
};

Tetrahedron MakeFirst(Builder& b) {
  Tetrahedron t{};
  const Vec p[4] = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
  for (int i = 0; i < 4; ++i) t.v[i] = b.Vertex(p[i]);
  // All six edges are made before any face, since Face makes its face before looking up edges and
  // would otherwise mix their tags. Passes 0 and 1 both ask for the edge v[0] to v[1]; the second
  // gets the existing one.
  for (int i = 0; i < 4; ++i) {
    b.EdgeOf(t.v[0], t.v[i == 0 ? 1 : i]);
  }
  b.EdgeOf(t.v[1], t.v[2]);
  b.EdgeOf(t.v[1], t.v[3]);
  b.EdgeOf(t.v[2], t.v[3]);
  t.faces[0] = b.OutwardTriangle(t.v[0], t.v[1], t.v[2], t.v[3]);
  t.faces[1] = b.OutwardTriangle(t.v[0], t.v[1], t.v[3], t.v[2]);
  t.faces[2] = b.OutwardTriangle(t.v[0], t.v[2], t.v[3], t.v[1]);
  t.faces[3] = b.OutwardTriangle(t.v[1], t.v[2], t.v[3], t.v[0]);
  return t;
}

}  // namespace

QORPolyBody* MakeTetrahedron(bool danglingFace) {
  Builder b;
  Tetrahedron t = MakeFirst(b);
  t.volume = b.Body()->MakeVolume();
  for (QORPolyFace* f : t.faces) b.Body()->VolumeAddFace(t.volume, f, 1, Poly::Outer);
  // Reuses the edge between v[1] and v[2], which then has three faces on it.
  if (danglingFace) b.Face({t.v[1], t.v[2], b.Vertex({1, 1, -1})}, 1);
  return b.Body();
}

QORPolyBody* MakeTwoTetrahedra() {
  Builder b;
  Tetrahedron t = MakeFirst(b);
  QORPolyVertex* top = b.Vertex({1, 1, 1});
  // The vertex opposite each new face is passed last, so the faces look out of the second
  // tetrahedron. Only the three edges to top are new.
  QORPolyFace* others[3] = {b.OutwardTriangle(t.v[1], t.v[2], top, t.v[3]),
                            b.OutwardTriangle(t.v[1], t.v[3], top, t.v[2]),
                            b.OutwardTriangle(t.v[2], t.v[3], top, t.v[1])};
  QORPolyVolume* first = b.Body()->MakeVolume();
  for (QORPolyFace* f : t.faces) b.Body()->VolumeAddFace(first, f, 1, Poly::Outer);
  QORPolyVolume* second = b.Body()->MakeVolume();
  // This face was turned away from v[0], hence out of the first volume and into the second, which
  // therefore takes it reversed.
  b.Body()->VolumeAddFace(second, t.faces[3], -1, Poly::Inner);
  for (QORPolyFace* f : others) b.Body()->VolumeAddFace(second, f, 1, Poly::Outer);
  return b.Body();
}

QORPolyBody* MakeCube(const CubeOptions& options) {
  Builder b;
  QORPolyVertex* v[8];
  for (int i = 0; i < 8; ++i)
    v[i] = b.Vertex({static_cast<double>(i & 1), static_cast<double>((i >> 1) & 1), static_cast<double>((i >> 2) & 1)});
  // The twelve edges first, so that their tags follow the vertices'.
  for (int a = 0; a < 3; ++a) {
    for (int i = 0; i < 8; ++i) {
      // Bit a of i is the coordinate on axis a, so each edge is met once, from its end at 0. Axis
      // 0 gives 0-1, 2-3, 4-5 and 6-7.
      if ((i & (1 << a)) == 0) b.EdgeOf(v[i], v[i | (1 << a)]);
    }
  }
  std::vector<QORPolyFace*> faces;
  for (int a = 0; a < 3; ++a) {
    // Taking the axes cyclically makes c1 x c2 point along +a, so the corners run counterclockwise
    // seen from the +a side.
    const int c1 = (a + 1) % 3, c2 = (a + 2) % 3;
    for (int side = 0; side < 2; ++side) {
      const int bc[4][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
      std::vector<QORPolyVertex*> corners;
      for (const auto& q : bc) corners.push_back(v[(side << a) | (q[0] << c1) | (q[1] << c2)]);
      // On the side at 0 outward is -a, so the loop is turned round while keeping its first
      // corner: for a = 0, corners 0 2 6 4 become 0 4 6 2.
      if (side == 0) std::swap(corners[1], corners[3]);
      faces.push_back(b.Face(corners, 2));
    }
  }
  QORPolyVolume* volume = b.Body()->MakeVolume();
  for (QORPolyFace* f : faces) b.Body()->VolumeAddFace(volume, f, 1, Poly::Outer);
  // Set after every tag was drawn, so that the others keep theirs.
  if (options.sharedVertexTag) v[1]->SetCellTag(v[0]->GetCellTag());
  if (options.vertexWithoutCell) faces[0]->OverrideLayerEntry(5, nullptr, 7);
  return b.Body();
}

}  // namespace QORPolyBuilders
