/*
 * Answers the small questions asked when tetrahedron faces are scanned for the wrap: whether a
 * tetrahedron counts as a source, whether a face's triangle is to be skipped, which side class a
 * face sees and whether a triangle is a sliver. The overloads taking a WrapContext unpack its
 * fields and pass them to the plain versions, so each rule is kept in one place. Nothing here
 * changes the mesh or keeps state between calls.
 */
#include "surface/wrapping/face_scan.hpp"

#include <algorithm>

#include "foundation/connectivity/entity_creation.hpp"
#include "foundation/connectivity/surface_lookups.hpp"
#include "foundation/geometry/angles.hpp"
#include "foundation/geometry/orientation.hpp"
#include "foundation/geometry/triangle_measures.hpp"
#include "foundation/kernel/single_kernel.hpp"
#include "foundation/mesh/mesh_access.hpp"
#include "foundation/mesh/vertex_triples.hpp"
#include "foundation/queries/entity_queries.hpp"

namespace kyt::kernel::NewWrap {

namespace {
constexpr double kSliverAngle = 1.0;     // degrees
constexpr double kSliverQuality = 0.01;  // shape quality
}  // namespace

// Tetrahedra of any class other than the two named here count as sources as long as they are live.
bool IsSourceTetra(const Kernel& k, const int* tetraClasses, int tetraClassCount, bool domainDefinitelyCounts, int t) {
  if (!IsLiveTetra(k.mesh, t)) return false;
  const int c = WrapClassAt(tetraClasses, tetraClassCount, t);
  if (c == WrapTetraClass::NonDomainDefinitely) return false;
  return c != WrapTetraClass::DomainDefinitely || domainDefinitelyCounts;
}

bool IsSourceTetra(const WrapContext& context, int t, bool legacy) {
  // Legacy callers never accept the DomainDefinitely class, whatever the mode.
  const bool domainDefinitelyCounts = !legacy && context.mode == NewWrapMode::InternalExplicit;
  return IsSourceTetra(context.GetKernel(), context.tetraClasses, context.tetraClassCount, domainDefinitelyCounts, t);
}

int ScannedTetraCount(const Kernel& k) { return k.mesh.tetraCount; }

int SourceFaceTriangle(Kernel& k, int t, int face) { return KernelMesh::GetTetraFaceTriangle(k, t, face); }

// When domain is a topological domain, only the triangles on it are skipped. Otherwise every valid
// triangle is.
bool SkipsFaceOfDomain(const Kernel& k, bool skipDomainFaces, int domain, int triangle) {
  if (!skipDomainFaces) return false;
  if (KernelMesh::IsTopoDomainIndex(k, domain)) return KernelMesh::IsTriangleOnDomain(k, triangle, domain);
  return KernelMesh::IsTriangleValid(k, triangle);
}

bool SkipsFaceOfDomain(const WrapContext& context, int triangle) {
  return SkipsFaceOfDomain(context.GetKernel(), context.skipDomainFaces != 0, context.domain, triangle);
}

void OrientedFaceVertices(const Kernel& k, int t, int face, int& a, int& b, int& c) {
  const int* tv = TetraVertices(k.mesh, t);
  a = tv[kFaceTableA[face][0] - 1];
  b = tv[kFaceTableA[face][1] - 1];
  c = tv[kFaceTableA[face][2] - 1];
}

int FaceOrientation(const Kernel& k, int triangle, int a, int b, int c) {
  const int face[3] = {a, b, c};
  return CompareTriangleOrientation(TriangleVertices(k.mesh, triangle), face);
}

const int* SideClassSeenFromFace(const WrapContext& context, int triangle, int orientation) {
  // The class arrays are indexed by the triangle id itself and the upper bound is included, so
  // they need triangleClassCount + 1 entries.
  if (triangle < 0 || triangle > context.triangleClassCount) return nullptr;
  // Triangle 7 with orientation -1 yields secondSideClasses + 7. An orientation other than 1 or -1
  // has no side and gives null.
  const int* side = orientation == 1 ? context.firstSideClasses : orientation == -1 ? context.secondSideClasses : nullptr;
  return side != nullptr ? side + triangle : nullptr;
}

int* SideClassSeenFromFace(WrapContext& context, int triangle, int orientation) {
  // The cast to const selects the other overload; without it this function would call itself
  // without end.
  return const_cast<int*>(SideClassSeenFromFace(static_cast<const WrapContext&>(context), triangle, orientation));
}

double UnitFaceNormal(const double* a, const double* b, const double* c, double* n) {
  return TriangleUnitNormal(a, b, c, n);
}

TriangleShapeReading ReadTriangleShape(const double* a, const double* b, const double* c) {
  const double smallest = std::min({VectorAngle(b, a, c), VectorAngle(c, b, a), VectorAngle(a, c, b)});
  return {TriangleShapeMeasure(a, b, c), smallest};
}

bool IsSliverTriangle(const double* a, const double* b, const double* c) {
  const TriangleShapeReading shape = ReadTriangleShape(a, b, c);
  // Either limit alone is enough, and both are strict: a smallest angle of exactly 1 degree does
  // not make a sliver by itself.
  return shape.smallestAngle < kSliverAngle || shape.quality < kSliverQuality;
}

}  // namespace kyt::kernel::NewWrap
