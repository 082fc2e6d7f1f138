#pragma once
// Ideal elements, rigid motions and a small kernel holding them, shared by the quality
// tests.
#include <array>
#include <cmath>
#include <memory>
#include <random>
#include <vector>

#include "foundation/mesh/mesh_access.hpp"
#include "foundation/kernel/single_kernel.hpp"
#include "foundation/storage/mesh_storage.hpp"

namespace kyt::kernel::test {

using Point = std::array<double, 3>;
using Points = std::vector<Point>;

// Positive ideal elements in the kernel's vertex conventions, all edges of length 1.
inline Points RegularTetra() {
  return {{{0, 0, 0}}, {{1, 0, 0}}, {{0.5, std::sqrt(3.0) / 2, 0}}, {{0.5, std::sqrt(3.0) / 6, std::sqrt(2.0 / 3.0)}}};
}
inline Points EqualEdgePyramid() {
  return {{{0, 0, 0}}, {{1, 0, 0}}, {{1, 1, 0}}, {{0, 1, 0}}, {{0.5, 0.5, std::sqrt(0.5)}}};
}
inline Points RightPrism() {
  const double h = std::sqrt(3.0) / 2;
  return {{{0, 0, 0}}, {{1, 0, 0}}, {{0.5, h, 0}}, {{0, 0, 1}}, {{1, 0, 1}}, {{0.5, h, 1}}};
}
inline Points UnitCube() {
  return {{{0, 0, 0}}, {{1, 0, 0}}, {{1, 1, 0}}, {{0, 1, 0}}, {{0, 0, 1}}, {{1, 0, 1}}, {{1, 1, 1}}, {{0, 1, 1}}};
}

// Reflection through the plane z = 0: every element turns inside out.
inline Points Mirror(Points p) {
  for (Point& q : p) q[2] = -q[2];
  return p;
}

// Collapses every point onto the plane z = 0.
inline Points Flatten(Points p) {
  for (Point& q : p) q[2] = 0.0;
  return p;
}

// x -> scale * R x + t, with R the rotation by `angle` radians about the unit axis.
inline Points Move(const Points& p, const Point& axis, double angle, const Point& t, double scale = 1.0) {
  const double c = std::cos(angle), s = std::sin(angle), C = 1 - c;
  const double x = axis[0], y = axis[1], z = axis[2];
  const double r[3][3] = {{c + x * x * C, x * y * C - z * s, x * z * C + y * s},
                          {y * x * C + z * s, c + y * y * C, y * z * C - x * s},
                          {z * x * C - y * s, z * y * C + x * s, c + z * z * C}};
  Points out(p.size());
  for (std::size_t i = 0; i < p.size(); ++i)
    for (int a = 0; a < 3; ++a)
      out[i][a] = scale * (r[a][0] * p[i][0] + r[a][1] * p[i][1] + r[a][2] * p[i][2]) + t[a];
  return out;
}

// Every coordinate moved by a uniform random amount in [-amount, amount].
inline Points Jitter(Points p, double amount, std::mt19937& rng) {
  std::uniform_real_distribution<double> d(-amount, amount);
  for (Point& q : p)
    for (double& x : q) x += d(rng);
  return p;
}

inline std::vector<const double*> Pointers(const Points& p) {
  std::vector<const double*> out;
  for (const Point& q : p) out.push_back(q.data());
  return out;
}

// A kernel holding loose vertices (and tetrahedra over them), with the metric array
// and the measure caches on request.
class ElementKernel {
 public:
  explicit ElementKernel(int metricSize = 1) : k_(std::make_unique<Kernel>()) {
    k_->mesh.options.metricSize = metricSize;
  }
  Kernel& k() const { return *k_; }
  MeshStore& mesh() const { return k_->mesh; }

  // Appends the points as vertices; returns their ids in order.
  std::vector<int> Add(const Points& points) {
    std::vector<int> ids;
    for (const Point& p : points) {
      const int v = KernelMesh::AppendVertex(*k_, kKindVolume);
      double* x = VertexPoint(k_->mesh, v);
      x[0] = p[0];
      x[1] = p[1];
      x[2] = p[2];
      ids.push_back(v);
    }
    return ids;
  }

  int AddTetra(int a, int b, int c, int d) {
    const int t = KernelMesh::NewTetra(*k_);
    int* v = TetraVertices(k_->mesh, t);
    v[0] = a;
    v[1] = b;
    v[2] = c;
    v[3] = d;
    return t;
  }

  // Gives every vertex the metric: one size (metric size 1) or one tensor (size 6).
  void SetUniformMetric(const double* metric) {
    if (!k_->mesh.metric) KernelMesh::RequestVertexMetric(*k_);
    const int ms = k_->mesh.options.metricSize;
    for (int v = 1; v <= k_->mesh.vertexCount; ++v)
      for (int i = 0; i < ms; ++i) k_->mesh.metric[ms * (v - 1) + i] = metric[i];
  }

  void RequestMeasureCaches() {
    KernelMesh::ResetTetraVolumeCache(*k_);
    KernelMesh::ResetTetraQualityCache(*k_);
  }

 private:
  std::unique_ptr<Kernel> k_;
};

}  // namespace kyt::kernel::test
