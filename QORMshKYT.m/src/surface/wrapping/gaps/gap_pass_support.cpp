/*
 * Gives the gap passes bounded access to the class arrays, the geometry of a tetrahedron's face
 * and a debug export. Entry lookups return null outside the arrays, which Promote accepts, so the
 * two can be chained unchecked.
 */
#include "surface/wrapping/gaps/gap_pass_support.hpp"

#include "foundation/diagnostics/log.hpp"
#include "foundation/geometry/orientation.hpp"
#include "foundation/kernel/single_kernel.hpp"
#include "foundation/mesh/mesh_access.hpp"
#include "surface/wrapping/exports/classification_exports.hpp"
#include "surface/wrapping/face_scan.hpp"

namespace kyt::kernel::NewWrap {

// An index equal to the count is valid: ids start at 1 and slot 0 exists.
int* TetraClassEntry(WrapContext& context, int t) {
  return context.tetraClasses != nullptr && t >= 0 && t <= context.tetraClassCount ? context.tetraClasses + t
                                                                                   : nullptr;
}

int* TriangleClassEntry(WrapContext& context, int f) {
  return context.triangleClasses != nullptr && f >= 0 && f <= context.triangleClassCount
             ? context.triangleClasses + f
             : nullptr;
}

// The points are borrowed from the mesh, not copied. Legs of 3 and 4 at a right angle give a
// length of 12, twice the area.
OrientedFace ReadOrientedFace(const Kernel& k, int t, int face) {
  OrientedFace f{};
  OrientedFaceVertices(k, t, face, f.ids[0], f.ids[1], f.ids[2]);
  for (int i = 0; i < 3; ++i) f.points[i] = VertexPoint(k.mesh, f.ids[i]);
  f.length = UnitFaceNormal(f.points[0], f.points[1], f.points[2], f.normal);
  return f;
}

// A face whose vertices differ from the triangle's has orientation 0 and yields null.
int* SideSeenFromTetraFace(WrapContext& context, int triangle, const OrientedFace& face) {
  const int o = FaceOrientation(context.GetKernel(), triangle, face.ids[0], face.ids[1], face.ids[2]);
  return SideClassSeenFromFace(context, triangle, o);
}

bool IsInteriorRun(const WrapContext& context) {
  return context.mode == NewWrapMode::InternalImplicit || context.mode == NewWrapMode::InternalExplicit;
}

void ExportPassClassification(WrapContext& context, bool interior, const char* suffix) {
  Kernel& k = context.GetKernel();
  if (!k.params.IsDebug()) return;
  const std::string name =
      k.params.GetDebugPrefix() + (interior ? "_NewWrap_interior_" : "_NewWrap_exterior_") + suffix;
  LogTextString(k, 1, "Exporting mesh : ", name);
  ExportTriangleClassification(context, name.c_str());
}

}  // namespace kyt::kernel::NewWrap
