// Eigen decomposition of symmetric 3 x 3 tensors: characteristic cubic with an explicit
// eigenvector construction, and subspace iteration as the fallback.
#include "foundation/metric/eigen_decomposition.hpp"

#include <cmath>
#include <initializer_list>

#include "foundation/geometry/basis.hpp"
#include "foundation/geometry/vector3.hpp"

namespace kyt::kernel {

namespace {

constexpr double kCubicTolerance = 1e-10;
constexpr double kExactZero = 1e-15;

void SetUnitAxes(double vectors[3][3]) {
  for (int i = 0; i < 3; ++i) {
    for (int j = 0; j < 3; ++j) vectors[i][j] = i == j ? 1.0 : 0.0;
  }
}

// y = M x for the tensor layout xx, xy, yy, xz, yz, zz.
void Apply(const double* m, const double* x, double* y) {
  y[0] = m[0] * x[0] + m[1] * x[1] + m[3] * x[2];
  y[1] = m[1] * x[0] + m[2] * x[1] + m[4] * x[2];
  y[2] = m[3] * x[0] + m[4] * x[1] + m[5] * x[2];
}

// Divides v by its length into out. False when the length is zero or not finite: the
// caller's branch has then no usable eigenvector.
bool NormalizeInto(const double* v, double* out) {
  const double l = std::sqrt(SquaredNorm3(v));
  if (!(l > 0.0) || !std::isfinite(l)) return false;
  out[0] = v[0] / l;
  out[1] = v[1] / l;
  out[2] = v[2] / l;
  return std::isfinite(out[0]) && std::isfinite(out[1]) && std::isfinite(out[2]);
}

// Eigenvector of the simple root lambda of the scaled tensor (a, b, c, d, e, f): the
// largest of the cross products of the rows of M - lambda I.
bool SimpleRootVector(const double* m, double lambda, double* out) {
  const double r1[3] = {m[0] - lambda, m[1], m[3]};
  const double r2[3] = {m[1], m[2] - lambda, m[4]};
  const double r3[3] = {m[3], m[4], m[5] - lambda};
  double c13[3], c12[3], c23[3];
  Cross3(r1, r3, c13);
  Cross3(r1, r2, c12);
  Cross3(r2, r3, c23);
  const double x13 = SquaredNorm3(c13), x12 = SquaredNorm3(c12), x23 = SquaredNorm3(c23);
  const double* pick;
  if (x13 > x12 && x13 > x23) {
    pick = c13;
  } else if (x13 > x12) {
    pick = c23;
  } else if (x12 > x23) {
    pick = c12;
  } else {
    pick = c23;
  }
  return NormalizeInto(pick, out);
}

// sqrt(sum_i |M v_i - l_i v_i|^2), counting only positive eigenvalues.
double Residual(const double* m, const double values[3], const double vectors[3][3]) {
  double sum = 0.0;
  for (int i = 0; i < 3; ++i) {
    if (!(values[i] > 0.0)) continue;
    double mv[3];
    Apply(m, vectors[i], mv);
    for (int j = 0; j < 3; ++j) mv[j] -= values[i] * vectors[i][j];
    sum += SquaredNorm3(mv);
  }
  return std::sqrt(sum);
}

bool AllFinite(const double values[3], const double vectors[3][3]) {
  for (int i = 0; i < 3; ++i) {
    if (!std::isfinite(values[i])) return false;
    for (int j = 0; j < 3; ++j) {
      if (!std::isfinite(vectors[i][j])) return false;
    }
  }
  return true;
}

}  // namespace

int SolveCubic(double p0, double p1, double p2, double roots[3]) {
  const auto f = [&](double x) { return ((x + p2) * x + p1) * x + p0; };
  const double tau = kCubicTolerance;
  const double p2x2 = 2.0 * p2;
  const double D = p2x2 * p2x2 - 12.0 * p1;
  const double scale = p2x2 * p2x2 * tau;

  // No two distinct critical points: a triple root or a single real root.
  if (D <= scale) {
    if (std::fabs(D) >= scale) return 0;
    const double x = -p2 / 3.0;
    roots[0] = roots[1] = roots[2] = x;
    return std::fabs(f(x)) > tau ? 0 : 3;
  }

  // A double root sits on a critical point.
  const double sd = std::sqrt(D);
  const double xPlus = (sd - p2x2) / 6.0;
  const double xMinus = (-p2x2 - sd) / 6.0;
  for (const double xc : {xPlus, xMinus}) {
    if (std::fabs(f(xc)) < kExactZero) {
      roots[0] = roots[1] = xc;
      roots[2] = -p2 - 2.0 * xc;
      return std::fabs(f(roots[2])) > tau ? 0 : 2;
    }
  }

  // Newton from the inflection point for one simple root.
  double x0 = -p2 / 3.0;
  double fp = p1 - p2 * p2 / 3.0;
  double root = x0;
  bool found = false;
  for (int step = 0; step < 50; ++step) {
    const double x1 = x0 - f(x0) / fp;
    if (std::fabs(f(x1)) < kExactZero) {
      root = x1;
      found = true;
      break;
    }
    if (std::fabs((x1 - x0) / x1) < tau) {
      if (!(std::fabs(f(x1)) <= tau)) return 0;
      root = x1;
      found = true;
      break;
    }
    fp = (3.0 * x1 + p2x2) * x1 + p1;
    x0 = x1;
  }
  if (!found) {
    root = x0;
    if (std::fabs(f(root)) > tau) return 0;
  }

  // Deflation to x^2 + u x + (root u + p1).
  const double u = root + p2;
  const double disc = u * u - 4.0 * (root * u + p1);
  if (!(disc > 0.0)) return 0;
  const double sq = std::sqrt(disc);
  roots[0] = root;
  roots[1] = (sq - u) / 2.0;
  roots[2] = (-u - sq) / 2.0;
  return std::fabs(f(roots[1])) <= tau && std::fabs(f(roots[2])) <= tau ? 1 : 0;
}

int AnalyticEigenDecomposition(const double* tensor, double values[3], double vectors[3][3]) {
  SetUnitAxes(vectors);
  values[0] = tensor[0];
  values[1] = tensor[2];
  values[2] = tensor[5];
  double s = 0.0;
  for (int i = 0; i < 6; ++i) s = std::fmax(s, std::fabs(tensor[i]));
  if (s < 5e-6) return 1;

  double m[6];
  for (int i = 0; i < 6; ++i) m[i] = tensor[i] / s;
  const double a = m[0], b = m[1], c = m[2], d = m[3], e = m[4], f = m[5];
  const double offDiagonal = std::fmax(std::fabs(d), std::fmax(std::fabs(b), std::fabs(e)));
  if (offDiagonal < kExactZero) return 1;

  const double p2 = -(a + c + f);
  const double p1 = (f + c) * a + f * c - e * e - b * b - d * d;
  const double p0 = (b * b - c * a) * f + e * e * a + c * d * d - 2.0 * b * d * e;
  double roots[3];
  const int code = SolveCubic(p0, p1, p2, roots);
  if (code == 0) return 0;

  if (code == 1) {
    for (int i = 0; i < 3; ++i) {
      if (!SimpleRootVector(m, roots[i], vectors[i])) return 0;
    }
  } else if (code == 2) {
    const double l3 = roots[2];
    if (!SimpleRootVector(m, l3, vectors[2])) return 0;
    const double r1[3] = {a - l3, b, d};
    const double r2[3] = {b, c - l3, e};
    if (!NormalizeInto(SquaredNorm3(r1) > SquaredNorm3(r2) ? r1 : r2, vectors[0])) return 0;
    double second[3];
    Cross3(vectors[2], vectors[0], second);
    if (!NormalizeInto(second, vectors[1])) return 0;
  } else {
    SetUnitAxes(vectors);
  }
  for (int i = 0; i < 3; ++i) values[i] = roots[i] * s;
  return code;
}

int SubspaceIterationEigen(const double* tensor, double values[3], double vectors[3][3]) {
  double e[3][3];
  SetUnitAxes(e);
  for (int step = 0; step < 100; ++step) {
    double me[3][3];
    for (int i = 0; i < 3; ++i) Apply(tensor, e[i], me[i]);
    if (OrthonormalizeBasis(me[0], me[1], me[2], e[0], e[1], e[2]) == 0) return 0;
  }
  for (int i = 0; i < 3; ++i) {
    double me[3];
    Apply(tensor, e[i], me);
    const double le = std::sqrt(SquaredNorm3(e[i]));
    values[i] = le > 0.0 ? std::sqrt(SquaredNorm3(me)) / le : 0.0;
    for (int j = 0; j < 3; ++j) vectors[i][j] = e[i][j];
  }
  return 1;
}

int EigenDecomposition(const double* tensor, double values[3], double vectors[3][3]) {
  bool have = false;
  double best = 0.0;
  double tv[3], tw[3][3];
  // A result holding a non-finite number (a zero cross product normalised, an overflow)
  // is not a result: its residual would never compare smaller, so it would stick.
  const auto offer = [&](int code) {
    if (code == 0 || !AllFinite(tv, tw)) return;
    const double r = Residual(tensor, tv, tw);
    if (!std::isfinite(r)) return;
    if (have && !(r < best)) return;
    have = true;
    best = r;
    for (int i = 0; i < 3; ++i) {
      values[i] = tv[i];
      for (int j = 0; j < 3; ++j) vectors[i][j] = tw[i][j];
    }
  };
  offer(AnalyticEigenDecomposition(tensor, tv, tw));
  offer(SubspaceIterationEigen(tensor, tv, tw));
  return have ? 1 : 0;
}

void SortedEigenDecomposition(const double* tensor, double vectors[3][3], double values[3]) {
  double l[3], v[3][3];
  const double m[6] = {tensor[0], tensor[1], tensor[2], tensor[3], tensor[4], tensor[5]};
  if (EigenDecomposition(m, l, v) == 0) {
    SetUnitAxes(vectors);
    values[0] = values[1] = values[2] = 1.0;
    return;
  }
  int order[3];
  if (l[0] > l[1]) {
    if (l[1] > l[2]) {
      order[0] = 0, order[1] = 1, order[2] = 2;
    } else if (l[2] > l[0]) {
      order[0] = 2, order[1] = 0, order[2] = 1;
    } else {
      order[0] = 0, order[1] = 2, order[2] = 1;
    }
  } else {
    if (l[2] > l[1]) {
      order[0] = 2, order[1] = 1, order[2] = 0;
    } else if (l[2] > l[0]) {
      order[0] = 1, order[1] = 2, order[2] = 0;
    } else {
      order[0] = 1, order[1] = 0, order[2] = 2;
    }
  }
  for (int i = 0; i < 3; ++i) {
    values[i] = l[order[i]];
    for (int j = 0; j < 3; ++j) vectors[i][j] = v[order[i]][j];
  }
}

}  // namespace kyt::kernel
