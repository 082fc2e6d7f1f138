#pragma once
// Vertex metric routines of the kernel mesh: building tensors from principal sizes,
// setting a vertex metric, and bounding metrics to the kernel's size limits. Routines
// of the namespace KernelMesh (KernelMesh::SetVertexMetric(kernel, ...)).
#include "foundation/kernel/kernel_fwd.hpp"

namespace kyt::kernel {

struct VertexSizeRecord;

namespace KernelMesh {
// sum_i w_i e_i e_i^T with w_i = 1 / h_i^2 (1e30 when h_i is 0). Nothing when a
// pointer is null.
void MetricFromEigenSystem(const double* e1, const double* e2, const double* e3, double h1, double h2,
                           double h3, double* out);

// Stores v's metric (one or six doubles by the metric size) and, with size records,
// resets v's record to the new tensor. 0, or -1 for a null metric, a bad id, a missing
// metric array or a metric size other than 1 and 6.
int SetVertexMetric(Kernel& k, int v, const double* metric);

// A tensor's soundness as the clamp-and-repair passes test it: three positive sizes, no
// ratio between two of them above 10000, each direction of squared length above 1e-6.
// IsSoundTensor decomposes the tensor first; IsSoundEigenForm takes the sizes h[3] and
// the three directions as given.
bool IsSoundEigenForm(const double* h, const double* e1, const double* e2, const double* e3);
bool IsSoundTensor(const double* tensor);

// Bounds a size, respectively a record's sizes, to [0.1 x the global minimum size,
// 1.1 x the global maximum size].
void ClampSizeToLimits(const Kernel& k, double* size);
void ClampMetricToLimits(const Kernel& k, VertexSizeRecord* r);

// Bounds v's metric (its size, or its tensor's principal sizes) to [lo, hi] and stores
// it back through SetVertexMetric. 0, or -1 as SetVertexMetric.
int ClampVertexMetric(Kernel& k, int v, double lo, double hi);

// Bounds the metric of every live vertex: below kernel version 2 by the surface or
// volume size limits of its kind, from version 2 by the global limits. A tensor left
// unsound (a non-positive size, a size ratio above 10000, a degenerate direction) is
// replaced by the zero tensor when `keepUnset` is set, else by the isotropic tensor of
// the maximum size of the vertex's kind. With `keepUnset`, vertices whose metric is
// unset (non-positive size or trace) are left alone. Throws KernelException "No
// default for version" when the version is unset. 0, or -1 without a metric array.
int BoundAllVertexMetrics(Kernel& k, int keepUnset);
}  // namespace KernelMesh

}  // namespace kyt::kernel
