#pragma once
// The size a new point gets from the sizes around it, the storage of a computed size on
// a vertex, and the kernel's two size functions (intersection and propagation of size
// records) as the point-creating steps call them.
#include "foundation/kernel/kernel_fwd.hpp"

namespace kyt::kernel {

struct FlaggedSizeRecord;
struct VertexSizeRecord;

// What the isotropic size of a point takes from the tetrahedron it lies in and the
// extra vertices: whether the tetrahedron counts (not in an infinite domain), the
// vertices whose sizes grade into the point, and those sizes. A caller sizing a moving
// point keeps one across its ComputePointSizeIn look-ups, which read it instead of
// gathering them again while the tetrahedron and the extra vertices stay the same. It
// holds while the mesh and its sizes are unchanged: after a change the caller starts a
// new one. The anisotropic size does not read it.
struct PointSizeSources {
  static constexpr int kMaxExtra = 4;
  static constexpr int kMax = 4 + kMaxExtra;
  int tetra = 0;  // 0: empty, the rest unset
  int extra[kMaxExtra];
  int extraCount = 0;
  bool usable = false;
  int count = 0;
  int ids[kMax];
  double sizes[kMax];
  // True when it was gathered for tetra and these extra vertices.
  bool Holds(int t, const int* e, int n) const {
    if (tetra == 0 || t != tetra || n != extraCount || (n > 0 && e == nullptr)) return false;
    for (int i = 0; i < n; ++i) {
      if (e[i] != extra[i]) return false;
    }
    return true;
  }
};

namespace KernelMesh {
// The size of a point p: p is located from the tetrahedron *tetra (0: from the last
// live one) and the located tetrahedron written back; the sizes of its four vertices
// and of the extra vertices (at most four ids, those that are none of the four counted)
// are graded to p with gradation g (+infinity: the kernel's ln "VolumeGradation").
// A failed location (its code returned), no tetrahedron or one in an infinite domain
// gives the kernel's minimum volume size; so does a minimum size at or above a positive
// maximum, without locating. Below kernel version 6 the result is bounded by the
// kernel's minimum and maximum volume sizes. Bit 0 of the output's flags is cleared.
// 0, the location's code, or -1 for a null p, output or tetrahedron pointer (nothing
// written), an extra id that is not a vertex, or missing size arrays. Throws
// KernelException "No default for version" when a bound is due and the version is
// unset; the output is not written then.
int ComputePointSize(Kernel& k, const double* p, FlaggedSizeRecord* out, const int* extra, int extraCount,
                     int* tetra, double g);
// The same for a point known to lie in the live tetrahedron `tetra` (not located again);
// -1 when tetra is not live. With `sources` (see PointSizeSources) the isotropic size
// reads them when they were gathered for tetra and the same extra vertices, and gathers
// them into it otherwise.
int ComputePointSizeIn(Kernel& k, const double* p, FlaggedSizeRecord* out, const int* extra, int extraCount,
                       int tetra, double g, PointSizeSources* sources = nullptr);
// The variants ComputePointSize dispatches to: metric size 1, and any other.
int ComputePointSizeIso(Kernel& k, const double* p, FlaggedSizeRecord* out, const int* extra, int extraCount,
                        int* tetra, double g);
int ComputePointSizeAniso(Kernel& k, const double* p, FlaggedSizeRecord* out, const int* extra,
                          int extraCount, int* tetra, double g);
// True when the kernel's size bounds give every point the minimum size (a minimum at or
// above a positive maximum): the size functions above then neither locate the point nor
// read the tetrahedron.
bool IsPointSizeFixed(const Kernel& k);
// The names the volume steps call it by.
inline int InsertVertexWithSize(Kernel& k, const double* p, FlaggedSizeRecord* out, const int* extra,
                                int extraCount, int* tetra, double g) {
  return ComputePointSize(k, p, out, extra, extraCount, tetra, g);
}
inline int SizeAtPoint(Kernel& k, const double* p, FlaggedSizeRecord* out, const int* extra, int extraCount,
                       int* tetra, double g) {
  return ComputePointSize(k, p, out, extra, extraCount, tetra, g);
}

// The size of src into out: one double on an isotropic kernel, the six tensor
// coefficients otherwise. Nothing for a null pointer.
void CopyVertexSize(Kernel& k, FlaggedSizeRecord* src, double* out);
// Stores src on vertex v: into v's size record when the kernel keeps size records,
// into v's metric when it keeps a metric array, and bit 0 of src's flags into v's
// kVertexExplicitSize flag (the other flag bits kept). Nothing for a null src or a bad id.
void SetVertexSizeRecord(Kernel& k, int v, const FlaggedSizeRecord* src);
// 1 for a corner of the enlarged cube or an armor vertex outside the input (kinds 0
// and 1), and for a vertex with a coordinate outside the kernel box; otherwise 0.
int IsVertexOutsideBoxOrNotInterior(Kernel& k, int v);

// The kernel's size functions (installed with its measure functions): out = the
// intersection of a and b; out = S propagated along e over the length d with the
// gradation g. Nothing while the slot is empty.
void IntersectSizeRecords(Kernel& k, VertexSizeRecord* a, VertexSizeRecord* b, VertexSizeRecord* out);
void PropagateSizeRecord(Kernel& k, VertexSizeRecord* s, const double* e, double d, double g,
                         VertexSizeRecord* out);
inline void CallUserCallback(Kernel& k, VertexSizeRecord* a, VertexSizeRecord* b, VertexSizeRecord* out) {
  IntersectSizeRecords(k, a, b, out);
}
inline void CallUserCallbackB(Kernel& k, VertexSizeRecord* s, const double* e, double d, double g,
                              VertexSizeRecord* out) {
  PropagateSizeRecord(k, s, e, d, g, out);
}
}  // namespace KernelMesh

}  // namespace kyt::kernel
