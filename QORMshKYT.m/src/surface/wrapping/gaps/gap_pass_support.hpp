#pragma once
// What the gap passes share: class writes that respect the arrays' counts, the debug
// export of a pass, and the shapes of the faces they look at.
#include <string>

#include "foundation/kernel/kernel_fwd.hpp"
#include "surface/wrapping/model/wrap_context.hpp"

namespace kyt::kernel::NewWrap {

// Writable class entries; null past the array's count (nothing may be written there).
int* TetraClassEntry(WrapContext& context, int t);
int* TriangleClassEntry(WrapContext& context, int f);

// Sets the entry to `to` when it holds `from`; returns whether it changed.
inline bool Promote(int* entry, int from, int to) {
  if (entry == nullptr || *entry != from) return false;
  *entry = to;
  return true;
}

// The oriented vertices of a face, their points, its unit normal and its length before
// normalisation.
struct OrientedFace {
  int ids[3];
  const double* points[3];
  double normal[3];
  double length;
};
OrientedFace ReadOrientedFace(const Kernel& k, int t, int face);

// The side class entry of `triangle` seen from face (t, face); null for none.
int* SideSeenFromTetraFace(WrapContext& context, int triangle, const OrientedFace& face);

// Modes 2 and 3 write the interior names.
bool IsInteriorRun(const WrapContext& context);
// In debug mode: logs "Exporting mesh : " and the name (the debug prefix, then
// "_NewWrap_interior_" or "_NewWrap_exterior_", then `suffix`) and writes the
// whole-triangle classes there.
void ExportPassClassification(WrapContext& context, bool interior, const char* suffix);

}  // namespace kyt::kernel::NewWrap
