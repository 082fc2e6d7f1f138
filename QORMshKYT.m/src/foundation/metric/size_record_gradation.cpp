// Comparison, intersection and propagation of size records: the metric operations of
// size gradation.
#include <cmath>

#include "foundation/geometry/vector3.hpp"
#include "foundation/metric/vertex_size_record.hpp"

namespace kyt::kernel {

namespace {

constexpr double kNoBound = 1e30;

// x^T M x for the tensor layout xx, xy, yy, xz, yz, zz.
double QuadraticForm(const double* m, const double* x) {
  return m[0] * x[0] * x[0] + m[2] * x[1] * x[1] + m[5] * x[2] * x[2] +
         2.0 * (m[1] * x[0] * x[1] + m[3] * x[0] * x[2] + m[4] * x[1] * x[2]);
}

// Squared size of r along d from whichever form is valid (the eigen form first).
double SquaredSizeOf(const VertexSizeRecord* r, const double* d) {
  if ((r->flags & VertexSizeRecord::kEigenValid) != 0) {
    return VertexSizeRecord::SquaredSizeAlongEigen(d, r->e1, r->e2, r->e3, r->h[0], r->h[1], r->h[2]);
  }
  return VertexSizeRecord::SquaredSizeAlongTensor(d, r->tensor);
}

// Starts a propagation: the source in eigen form and wholly copied into out; returns
// false when an argument is missing.
bool BeginPropagation(VertexSizeRecord* source, const double* d, VertexSizeRecord* out) {
  if (source == nullptr || d == nullptr || out == nullptr) return false;
  VertexSizeRecord::EnsureEigenDecomposition(source);
  if (out != source) *out = *source;
  return true;
}

void FinishPropagation(const VertexSizeRecord* source, const double* h, VertexSizeRecord* out) {
  // The source's directions are copied first: out may be the source itself.
  double e[3][3];
  for (int j = 0; j < 3; ++j) {
    e[0][j] = source->e1[j];
    e[1][j] = source->e2[j];
    e[2][j] = source->e3[j];
  }
  VertexSizeRecord::SetEigenSystem(out, e[0], e[1], e[2], h[0], h[1], h[2]);
}

double FloorAtZero(double h) { return h > 0.0 ? h : 0.0; }

}  // namespace

double VertexSizeRecord::SquaredSizeAlongTensor(const double* d, const double* tensor) {
  if (d == nullptr || tensor == nullptr) return 0.0;
  const double q = QuadraticForm(tensor, d);
  return q > 0.0 ? 1.0 / q : kNoBound;
}

double VertexSizeRecord::SquaredSizeAlongEigen(const double* d, const double* e1, const double* e2,
                                               const double* e3, double h1, double h2, double h3) {
  if (d == nullptr || e1 == nullptr || e2 == nullptr || e3 == nullptr) return 0.0;
  const double* e[3] = {e1, e2, e3};
  const double h[3] = {h1, h2, h3};
  double sum = 0.0;
  for (int i = 0; i < 3; ++i) {
    const double c = h[i] > 0.0 ? Dot3(d, e[i]) / h[i] : kNoBound;
    sum += c * c;
  }
  return sum > 0.0 ? 1.0 / sum : kNoBound;
}

void VertexSizeRecord::IntersectAlongAxes(VertexSizeRecord* a, VertexSizeRecord* b, VertexSizeRecord* out) {
  if (a == nullptr || b == nullptr) return;
  EnsureEigenDecomposition(a);
  EnsureEigenDecomposition(b);
  const double* eb[3] = {b->e1, b->e2, b->e3};
  double h[3];
  bool changed = false;
  for (int i = 0; i < 3; ++i) {
    const double x = SquaredSizeOf(a, eb[i]);
    if (b->h[i] * b->h[i] > x) {
      h[i] = x > 0.0 ? std::sqrt(x) : 0.0;
      changed = true;
    } else {
      h[i] = b->h[i];
    }
  }
  if (out == nullptr) return;
  if (out != b) *out = *b;
  if (changed) FinishPropagation(b, h, out);
}

int VertexSizeRecord::IsFinerAlongAxes(VertexSizeRecord* a, VertexSizeRecord* b) {
  if (a == nullptr || b == nullptr) return 0;
  EnsureEigenDecomposition(a);
  const double* ea[3] = {a->e1, a->e2, a->e3};
  for (int i = 0; i < 3; ++i) {
    if (a->h[i] * a->h[i] > SquaredSizeOf(b, ea[i])) return 0;
  }
  return 1;
}

void VertexSizeRecord::PropagateInAllDirections(VertexSizeRecord* source, const double* d, double g, double t,
                                                VertexSizeRecord* out) {
  if (!BeginPropagation(source, d, out)) return;
  double h[3];
  for (int i = 0; i < 3; ++i) h[i] = FloorAtZero(source->h[i] + g * t);
  FinishPropagation(source, h, out);
}

void VertexSizeRecord::PropagateInDirection(VertexSizeRecord* source, const double* d, double /*g*/, double t,
                                            VertexSizeRecord* out) {
  if (!BeginPropagation(source, d, out)) return;
  const double* e[3] = {source->e1, source->e2, source->e3};
  double h[3];
  for (int i = 0; i < 3; ++i) h[i] = FloorAtZero(source->h[i] + std::fabs(Dot3(d, e[i])) * t);
  FinishPropagation(source, h, out);
}

void VertexSizeRecord::PropagateTowardIsotropic(VertexSizeRecord* source, const double* d, double g, double t,
                                                VertexSizeRecord* out) {
  if (!BeginPropagation(source, d, out)) return;
  const double delta = g * t;
  double h[3] = {source->h[0], source->h[1], source->h[2]};
  if (delta > 0.0) {
    // Only the smallest size grows; the others follow just enough to stay ordered.
    h[0] += delta;
    h[1] = std::fmax(h[1], h[0]);
    h[2] = std::fmax(h[2], h[1]);
  } else if (delta < 0.0) {
    for (double& x : h) x = std::fmax(0.0, x + delta);
  }
  FinishPropagation(source, h, out);
}

}  // namespace kyt::kernel
