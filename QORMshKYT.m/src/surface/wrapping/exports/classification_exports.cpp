/*
 * Writes a mesh file in which the wrap classes can be inspected as element tags. Each public
 * export grows its class arrays, then passes them with a choice of triangle tags to
 * WriteClassification, which collects the live elements, declares their counts, fills them in and
 * writes the file last. The class arrays may be reallocated by the growth, so that step has to
 * come first.
 */
#include "surface/wrapping/exports/classification_exports.hpp"

#include <vector>

#include "foundation/debug/tarnvelt_export.hpp"
#include "foundation/kernel/single_kernel.hpp"
#include "foundation/mesh/mesh_access.hpp"
#include "foundation/storage/mesh_storage.hpp"

namespace kyt::kernel {

namespace {

// Unknown values get a tag of their own instead of sharing the one for Unclassified, so a stray
// number in the class array stands out in the file.
int TetraClassTag(int c) {
  switch (c) {
    case WrapTetraClass::NonDomainDefinitely: return 100;
    case WrapTetraClass::NonDomain: return 200;
    case WrapTetraClass::InGap: return 300;
    case WrapTetraClass::Domain: return 400;
    case WrapTetraClass::DomainDefinitely: return 500;
    case WrapTetraClass::GapAdjacent: return 1300;
    case WrapTetraClass::Unclassified: return 800;
    default: return 900;
  }
}

int TriangleClassTag(int c) {
  switch (c) {
    case WrapTriangleClass::NotGap: return 100;
    case WrapTriangleClass::PotentiallyGap: return 200;
    case WrapTriangleClass::OptimizedGap: return 300;
    case WrapTriangleClass::Gap: return 400;
    case WrapTriangleClass::Unclassified: return 800;
    default: return 900;
  }
}

// A class array with its count, or no tags for the kind (`tagged` clear).
struct ClassTags {
  bool tagged = false;
  const int* classes = nullptr;
  int count = 0;
};

// None writes bare vertices, ImplicitFace tags with the topological face index, and WholeClass
// tags through TriangleClassTag. Only WholeClass reads the triangle class array, so the other two
// may be given an empty ClassTags.
enum class TriangleTags { None, ImplicitFace, WholeClass };

// Only live elements are written, so that no element names vertex 0 (a free tetrahedron
// slot) and every element number is dense.
void WriteClassification(Kernel& k, ClassTags tetra, TriangleTags triangleTags, ClassTags triangle,
                         const char* fileName) {
  const MeshStore& m = k.mesh;
  std::vector<int> triangles;
  for (int f = 1; f <= m.triangleCount; ++f) {
    if (!IsTriangleDeleted(m, f)) triangles.push_back(f);
  }
  std::vector<int> tetrahedra;
  for (int t = 1; t <= m.tetraCount; ++t) {
    if (!IsTetraDeleted(m, t)) tetrahedra.push_back(t);
  }

  TarnveltExport out;
  out.SetVertices(k, false);
  out.SetCount(ExportKind::Triangle, static_cast<int>(triangles.size()));
  out.SetCount(ExportKind::Tetrahedron, static_cast<int>(tetrahedra.size()));

  // Element numbers are not kernel ids: live tetrahedra 1, 3 and 4 become elements 1, 2 and 3. The
  // class is still looked up by the kernel id t, since the class array is indexed that way.
  int index = 0;
  for (const int t : tetrahedra) {
    ++index;
    if (tetra.tagged) {
      out.SetElement(ExportKind::Tetrahedron, index, TetraVertices(m, t),
                     TetraClassTag(WrapClassAt(tetra.classes, tetra.count, t)));
    } else {
      out.SetElementVertices(ExportKind::Tetrahedron, index, TetraVertices(m, t));
    }
  }

  index = 0;
  for (const int f : triangles) {
    ++index;
    switch (triangleTags) {
      case TriangleTags::None:
        out.SetElementVertices(ExportKind::Triangle, index, TriangleVertices(m, f));
        break;
      case TriangleTags::ImplicitFace: {
        const int face = KernelMesh::GetTriangleTopoFace(k, f);
        // The index is validated before the implicit test, so a triangle without a valid
        // topological face is tagged 0, the same as one on a face that is not implicit.
        const bool implicit = TopoModel::IsValidTopoFaceIndex(k, face) && TopoModel::IsTopoFaceImplicit(k, face);
        out.SetElement(ExportKind::Triangle, index, TriangleVertices(m, f), implicit ? face : 0);
        break;
      }
      case TriangleTags::WholeClass:
        out.SetElement(ExportKind::Triangle, index, TriangleVertices(m, f),
                       TriangleClassTag(WrapClassAt(triangle.classes, triangle.count, f)));
        break;
    }
  }

  out.Write(fileName);
}

// A job-classes export: tetrahedron classes as tags, implicit faces on the triangles.
void WriteJobClassification(Kernel& k, int*& classes, int& count, const char* fileName) {
  // The pointer and count are references to the owner's fields, so the growth is seen there too.
  // ClassTags copies both, and must therefore be built after this call.
  GrowTetraClasses(k, classes, count);
  WriteClassification(k, {true, classes, count}, TriangleTags::ImplicitFace, {}, fileName);
}

}  // namespace

void NewWrap::ExportJobClassification(JobContext& context, const char* fileName) {
  WriteJobClassification(context.GetKernel(), context.jobClasses, context.jobClassCount, fileName);
}

void NewWrap::ExportTetraClassification(WrapContext& context, const char* fileName) {
  // This grows the context's own arrays, so even a debug export can change the run's class
  // pointers and counts; pointers taken earlier must be read again.
  context.GrowClasses();
  WriteClassification(context.GetKernel(), {true, context.tetraClasses, context.tetraClassCount}, TriangleTags::None,
                      {}, fileName);
}

void NewWrap::ExportTriangleClassification(WrapContext& context, const char* fileName) {
  context.GrowClasses();
  WriteClassification(context.GetKernel(), {}, TriangleTags::WholeClass,
                      {true, context.triangleClasses, context.triangleClassCount}, fileName);
}

void VSWWrap::ExportClassification(VSWWrapComponents& components, const char* fileName) {
  WriteJobClassification(components.GetKernel(), components.jobClasses, components.jobClassCount, fileName);
}

void VSWWrap::ExportTetraClassification(const TetraClassSource& context, const char* fileName) {
  // The source is const, but its members are references, so the growth still writes the new
  // pointer and count through to the older wrap context.
  GrowTetraClasses(context.kernel, context.classes, context.classCount);
  WriteClassification(context.kernel, {true, context.classes, context.classCount}, TriangleTags::None, {}, fileName);
}

}  // namespace kyt::kernel
