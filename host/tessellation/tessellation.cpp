#include "host/tessellation/tessellation.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

#include "host/geometry/topology.h"
#include "host/polyhedral/poly_mesh.h"

QORTessSettings::QORTessSettings(double sag, double step, double angle, int option1, int option2, int option3,
                                 const char*)
    : sag_(sag), step_(step), angle_(angle), options_{option1, option2, option3} {}

namespace {

using Point = std::array<double, 3>;

struct DirectedEdge {
  const QOREdge* edge;
  short orientation;
  const QORVertex* from;
  const QORVertex* to;
};

// The points of an exact line edge from its start to its end, cut by the step.
bool EdgePoints(const QOREdge* edge, double step, std::vector<Point>& points) {
  short oc = 0;
  const QORCurve* curve = edge->GetCurve(oc);
  QORPoint *start = nullptr, *end = nullptr;
  edge->GetExtremityPoints(start, end);
  if (curve == nullptr || start == nullptr || end == nullptr) return false;
  QORCrvParam a, b;
  start->GetParamOnCurve(curve, a);
  end->GetParamOnCurve(curve, b);
  Point p{}, q{};
  start->GetCoordinates(p.data());
  end->GetCoordinates(q.data());
  const double length =
      std::sqrt((q[0] - p[0]) * (q[0] - p[0]) + (q[1] - p[1]) * (q[1] - p[1]) + (q[2] - p[2]) * (q[2] - p[2]));
  int n = 1;
  if (step > 0.0) n = std::max(1, static_cast<int>(std::ceil(length / step - 1e-9)));
  points.clear();
  for (int k = 0; k <= n; ++k) {
    const double t = a.GetParam() + (b.GetParam() - a.GetParam()) * k / n;
    QORCrvParam param;
    curve->CreateParam(t, param);
    QORCrvEvalLocal eval;
    curve->Eval(param, 0x1, eval);
    Point x{};
    eval.GetPoint(x.data());
    points.push_back(x);
  }
  return true;
}

// The face's edges chained into one loop from its first edge, or empty.
std::vector<DirectedEdge> Loop(const QORFace* face) {
  std::vector<DirectedEdge> edges;
  for (const QOROrientedCell& c : face->GetBoundingCells()) {
    if (c.cell == nullptr || c.cell->GetDimension() != 1 || c.orientation == 0) continue;
    const auto* e = static_cast<const QOREdge*>(c.cell);
    QORVertex *a = nullptr, *b = nullptr;
    e->GetVertices(a, b);
    if (a == nullptr || b == nullptr) return {};
    edges.push_back(c.orientation > 0 ? DirectedEdge{e, c.orientation, a, b} : DirectedEdge{e, c.orientation, b, a});
  }
  if (edges.empty()) return {};
  std::vector<DirectedEdge> loop{edges.front()};
  std::vector<bool> used(edges.size(), false);
  used[0] = true;
  while (loop.size() < edges.size()) {
    bool found = false;
    for (std::size_t i = 0; i < edges.size() && !found; ++i) {
      if (!used[i] && edges[i].from == loop.back().to) {
        used[i] = true;
        loop.push_back(edges[i]);
        found = true;
      }
    }
    if (!found) return {};
  }
  if (loop.back().to != loop.front().from) return {};
  return loop;
}

}  // namespace

int QORTessPolyMeshTessellator::Compute(const QORFace* face, const QORBody*, const QORTessSettings& settings, int,
                                        QORPolyMeshImpl* mesh, QORTessPolyMeshVertexAttributeLayer* layer,
                                        QORSoftwareConfiguration*, const char*) {
  if (face == nullptr || mesh == nullptr || mesh->GetNbVertices() != 0) return QORTessBadArgument;
  short os = 1;
  const auto* plane = dynamic_cast<const QORPlane*>(face->GetGeometry(os));
  if (!face->IsExact() || plane == nullptr) return QORTessNotPlanar;
  const std::vector<DirectedEdge> loop = Loop(face);
  if (loop.empty()) return QORTessBadBoundary;

  std::vector<Point> boundary, points;
  for (const DirectedEdge& d : loop) {
    if (!EdgePoints(d.edge, settings.GetStep(), points)) return QORTessBadBoundary;
    if (d.orientation < 0) std::reverse(points.begin(), points.end());
    boundary.insert(boundary.end(), points.begin(), points.end() - 1);
  }
  const std::size_t m = boundary.size();
  std::vector<std::array<double, 2>> uv(m);
  double cu = 0.0, cv = 0.0;
  for (std::size_t i = 0; i < m; ++i) {
    plane->Project(boundary[i].data(), uv[i][0], uv[i][1]);
    cu += uv[i][0];
    cv += uv[i][1];
  }
  cu /= static_cast<double>(m);
  cv /= static_cast<double>(m);
  // Every boundary piece must turn the same way about the centroid.
  int turn = 0;
  for (std::size_t i = 0; i < m; ++i) {
    const auto& p = uv[i];
    const auto& q = uv[(i + 1) % m];
    const double cross = (p[0] - cu) * (q[1] - cv) - (p[1] - cv) * (q[0] - cu);
    const int sign = cross > 0.0 ? 1 : cross < 0.0 ? -1 : 0;
    if (sign == 0 || (turn != 0 && sign != turn)) return QORTessNotStarShaped;
    turn = sign;
  }

  if (layer != nullptr) layer->Clear();
  int index = 0;
  for (std::size_t i = 0; i < m; ++i) {
    mesh->AddVertex(boundary[i][0], boundary[i][1], boundary[i][2], index);
    if (layer != nullptr) layer->Append(uv[i][0], uv[i][1]);
  }
  QORSurParam centreParam;
  plane->CreateParam(&cu, &cv, centreParam);
  QORSurEvalLocal eval;
  plane->Eval(centreParam, QOREvalPoint, eval);
  double centre[3];
  eval.GetPoint(centre);
  int c = 0;
  mesh->AddVertex(centre[0], centre[1], centre[2], c);
  if (layer != nullptr) layer->Append(cu, cv);
  // Counterclockwise about the outward side: the loop's turn in (u, v) times os.
  const bool keep = turn * os > 0;
  for (std::size_t i = 0; i < m; ++i) {
    const int a = static_cast<int>(i) + 1;
    const int b = static_cast<int>((i + 1) % m) + 1;
    if (keep) {
      mesh->AddTriangle(a, b, c, index);
    } else {
      mesh->AddTriangle(b, a, c, index);
    }
  }
  return QORTessOK;
}
