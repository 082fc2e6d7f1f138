#pragma once
// How the gap passes of the wrap look at the mesh face by face: which tetrahedra they
// start from, which faces they skip, the oriented vertices, orientation, unit normal and
// shape of a face, and which side class of its triangle the face sees.
//
// Callers visit the source tetrahedra in increasing id order and their local faces 1 to 4
// in order; a face without a stored triangle (KernelMesh::GetTetraFaceTriangle, which also
// readies the face cache) is not examined. Each test has a form over the plain fields, so
// that the older engine can pass its own context's fields, and one over the newer engine's
// wrap context.
#include "foundation/kernel/kernel_fwd.hpp"
#include "surface/wrapping/model/wrap_classes.hpp"
#include "surface/wrapping/model/wrap_context.hpp"

namespace kyt::kernel::NewWrap {

// A unit face normal shorter than this before normalisation marks a degenerate face.
inline constexpr double kDegenerateFaceLength = 1e-6;

// Live, not NonDomainDefinitely, and not DomainDefinitely unless `domainDefinitelyCounts`
// (mode 3 of the newer engine outside the legacy driver).
bool IsSourceTetra(const Kernel& k, const int* tetraClasses, int tetraClassCount, bool domainDefinitelyCounts, int t);
// The rule over the run: DomainDefinitely tetrahedra count in mode 3 (InternalExplicit)
// only, and never with `legacy` (the older gap driver).
bool IsSourceTetra(const WrapContext& context, int t, bool legacy);

// With `skipDomainFaces`, a face whose triangle lies on the domain (a valid topoDomain
// index) or, for any other domain id, whose triangle is valid, is not examined.
bool SkipsFaceOfDomain(const Kernel& k, bool skipDomainFaces, int domain, int triangle);
bool SkipsFaceOfDomain(const WrapContext& context, int triangle);

// The vertices of local face `face` of t in the order of kFaceTableA (normal into t).
void OrientedFaceVertices(const Kernel& k, int t, int face, int& a, int& b, int& c);

// Calls visit(t, face, triangle) for every source tetrahedron t in increasing id order,
// its local faces 1 to 4 in order, each face carrying a triangle that the domain skip
// test keeps.
template <class Visit>
void ForEachSourceFace(WrapContext& context, bool legacy, Visit visit);

// +1 when the stored vertex triple of `triangle` is a rotation of (a, b, c), -1 when it is
// one of (a, c, b), 0 when the vertex sets differ.
int FaceOrientation(const Kernel& k, int triangle, int a, int b, int c);

// The side class of `triangle` a face of orientation o sees: the first side array's entry
// for +1, the second's for -1; null for 0 or past the arrays' count.
int* SideClassSeenFromFace(WrapContext& context, int triangle, int orientation);
const int* SideClassSeenFromFace(const WrapContext& context, int triangle, int orientation);

// The unit normal of (a, b, c) as kyt::kernel::TriangleUnitNormal gives it; returns its
// length before normalisation L (twice the area; nothing normalised when 0).
double UnitFaceNormal(const double* a, const double* b, const double* c, double* n);
constexpr bool IsDegenerateFace(double length) { return length < kDegenerateFaceLength; }

// The shape quality (1 for an equilateral triangle, 0 without area) and the smallest
// interior angle in degrees, as the sliver test reads them.
struct TriangleShapeReading {
  double quality;
  double smallestAngle;
};
TriangleShapeReading ReadTriangleShape(const double* a, const double* b, const double* c);
// Smallest angle below 1 degree or quality below 0.01.
bool IsSliverTriangle(const double* a, const double* b, const double* c);

// The tetrahedron slots a scan visits, and the stored triangle on a face
// (KernelMesh::GetTetraFaceTriangle, 0 for none).
int ScannedTetraCount(const Kernel& k);
int SourceFaceTriangle(Kernel& k, int t, int face);

template <class Visit>
void ForEachSourceFace(WrapContext& context, bool legacy, Visit visit) {
  Kernel& k = context.GetKernel();
  for (int t = 1; t <= ScannedTetraCount(k); ++t) {
    if (!IsSourceTetra(context, t, legacy)) continue;
    for (int face = 1; face <= 4; ++face) {
      const int triangle = SourceFaceTriangle(k, t, face);
      if (triangle == 0 || SkipsFaceOfDomain(context, triangle)) continue;
      visit(t, face, triangle);
    }
  }
}

}  // namespace kyt::kernel::NewWrap
