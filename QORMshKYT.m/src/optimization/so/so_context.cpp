// Construction, defaults, setters, marks and the per-operation reset of the
// surface-volume optimization context.
#include "optimization/so/so_context.hpp"

#include <algorithm>
#include <cmath>
#include <new>

#include "foundation/containers/int_list.hpp"
#include "foundation/kernel/single_kernel.hpp"
#include "foundation/mesh/mesh_access.hpp"
#include "foundation/storage/mesh_storage.hpp"
#include "kernel/operations/cavity/index_map.hpp"
#include "kernel/operations/remeshing/local_remesher.hpp"
#include "kernel/operations/shells/shell_swapper.hpp"

namespace kyt::kernel {

namespace {

// The largest value the triangle byte-mark counter may reach.
constexpr int kLastByteMark = 254;

// Assigning an empty group first zeroes the counts, worst values and ids, so nothing of an earlier
// sweep survives. firstBound must not exceed 0.2, or the sliver and bad classes would overlap.
void DefaultGroup(so_class_group& g, double firstBound) {
  g = so_class_group{};
  g.bounds[kSoSliver] = firstBound;
  g.bounds[kSoBad] = 0.2;
  g.bounds[kSoIntermediate] = 0.5;
  g.bounds[kSoGood] = 1.0;
}

// A fresh pair m, m + 1 from the kernel's triangle byte-mark counter; once the counter
// would pass the last byte value, every mark is cleared and the pair restarts at 1, 2.
void TakeMarkPair(so_context& c) {
  MeshStore& m = c.kernel->mesh;
  // Without mark storage the kernel's counter stays untouched and the context gets the fixed pair
  // 0, 1.
  if (m.triangleByteMarks == nullptr) {
    c.mark = 0;
    c.markNext = 1;
    return;
  }
  int counter = m.triangleByteMark;
  // A counter of 252 still yields 253 and 254, while 253 forces the restart. The clearing is
  // needed because the region test is "mark or higher": an old 200 left in place would count as
  // inside a region marked 1.
  if (counter + 2 > kLastByteMark) {
    for (int t = 0; t <= m.triangleCount; ++t) TriangleByteMark(m, t) = 0;
    counter = 0;
  }
  c.mark = counter + 1;
  c.markNext = counter + 2;
  // Storing the upper value makes the next pair start above this one, so triangles marked under an
  // older pair drop out of the new region without being cleared.
  m.triangleByteMark = static_cast<std::uint8_t>(counter + 2);
}

}  // namespace

void so_context_init(so_context& c, Kernel& kernel) {
  c.kernel = &kernel;
  try {
    c.remesher = new LocalRemesher(kernel);
    for (KernelWorkLists& b : c.bundles) KernelWorkLists::Create(b, &kernel, kSoBundleCapacity);
    for (ShellSwapper*& s : c.shells) s = new ShellSwapper(kernel, kSoShellCapacity);
    for (IndexMap*& m : c.cavities) m = new IndexMap(kernel, kSoCavityCapacity);
    for (KernelRef& h : c.handles) h = KernelRef(&kernel);
    for (IntList*& l : c.lists) {
      // Create reports failure by a null return, which is turned into an exception here so that it
      // reaches the same cleanup as the other members.
      l = IntList::Create(kSoListCapacity);
      if (l == nullptr) throw std::bad_alloc();
    }
  } catch (...) {
    // Works on a half-built record because the pointers not reached yet still hold their null
    // initialisers.
    so_context_free(c);
    throw;
  }
  so_set_defaults(c);
}

void so_context_free(so_context& c) noexcept {
  for (so_compression_result& r : c.compressions) {
    FreeCompressionMap(r.output);
    // Emptying the result after its map is freed keeps a second call from freeing the map again;
    // the pointers below are nulled for the same reason.
    r = so_compression_result{};
  }
  for (int i = 2; i >= 0; --i) {
    IntList::Free(c.lists[i]);
    c.lists[i] = nullptr;
  }
  for (KernelRef& h : c.handles) h = KernelRef(nullptr);
  for (int i = 1; i >= 0; --i) {
    delete c.cavities[i];
    c.cavities[i] = nullptr;
  }
  for (int i = 1; i >= 0; --i) {
    delete c.shells[i];
    c.shells[i] = nullptr;
  }
  for (int i = 2; i >= 0; --i) KernelWorkLists::Free(c.bundles[i]);
  c.densityOrder.clear();
  c.densityEdges.clear();
  c.densityLengths2.clear();
  delete c.remesher;
  c.remesher = nullptr;
  c.fixedVertices.clear();
}

void so_set_defaults(so_context& c) {
  Kernel& k = *c.kernel;
  const UserParams& p = k.params;
  // Lengths in kernel units, as the versioned kernel scales them.
  const double scale = k.mesh.normFactor[0];
  c.shellTolerance = kSoShellTolerance;
  c.qualityFunction = nullptr;
  c.minTriangleArea = 0.0;
  c.minTriangleShape = 0.0;
  c.flatAngle = kSoFlatAngle;
  // The parameter is in the caller's units: 5 with a factor of 0.01 is stored as 0.05, and its
  // square as 0.0025 for tests on squared lengths.
  c.minEdgeLength = p.GetSurfaceMinEdgeLength() * scale;
  c.minEdgeLength2 = c.minEdgeLength * c.minEdgeLength;
  c.maxEdgeLength = p.GetSurfaceMaxEdgeLength() * scale;
  c.maxEdgeLength2 = c.maxEdgeLength * c.maxEdgeLength;
  c.strict = 0;
  c.switch1 = c.switch2 = c.switch3 = c.switch4 = c.switch5 = 0;
  // SurfaceGradation, else VolumeGradation, else 1.05.
  c.gradationLog = std::log(p.GetSurfaceGradation());
  c.anisotropyLimit = 0.0;
  c.fixedVertices.clear();

  so_statistics_block& s = c.statistics;
  s = so_statistics_block{};
  DefaultGroup(s.vol, 0.01);
  const double sliver = p.GetSurfaceOptimizationSliver();
  // The bound is the inverse of the parameter, capped at the next class bound: 10 gives 0.1, 2
  // gives 0.2 instead of 0.5, and zero or less falls back to 0.01.
  DefaultGroup(s.srf, sliver > 0.0 ? std::min(1.0 / sliver, 0.2) : 0.01);
  s.rebuildTriangleCount = k.mesh.triangleCount;
  c.triangleStamp = 0;
  c.edgeStamp = 0;
  // Triangles marked before this call leave the region, so mark them only after the last call to
  // so_set_defaults.
  TakeMarkPair(c);
}

// Expects kernel units, as no scale is applied here.
void so_set_length_threshold(so_context& c, double length) {
  c.minEdgeLength = length;
  c.minEdgeLength2 = length * length;
}
void so_set_flat_angle(so_context& c, double degrees) { c.flatAngle = degrees; }
// Takes the logarithm, not the ratio itself.
void so_set_gradation_log(so_context& c, double value) { c.gradationLog = value; }
void so_set_switch1(so_context& c, int value) { c.switch1 = value; }
// Switches 2 to 4 reach the remesher only at the next so_reset_operator.
void so_set_switch2(so_context& c, int value) { c.switch2 = value; }
void so_set_switch3(so_context& c, int value) { c.switch3 = value; }
void so_set_switch4(so_context& c, int value) { c.switch4 = value; }
void so_set_switch5(so_context& c, int value) { c.switch5 = value; }

void so_mark_triangle(so_context& c, int t) { TriangleByteMark(c.kernel->mesh, t) = static_cast<std::uint8_t>(c.mark); }

void so_mark_topo_face(so_context& c, int face) {
  Kernel& k = *c.kernel;
  MeshStore& m = k.mesh;
  for (int t = 1; t <= m.triangleCount; ++t) {
    // Deleted slots are skipped before their face is looked up. Each call scans the whole triangle
    // table, whatever the size of the face.
    if (!IsTriangleDeleted(m, t) && KernelMesh::GetTriangleTopoFace(k, t) == face) so_mark_triangle(c, t);
  }
}

bool so_is_vertex_fixed(const so_context& c, int v) { return c.fixedVertices.count(v) != 0; }

void so_reset_operator(so_context& c) {
  LocalRemesher& r = *c.remesher;
  // The reset must precede the assignments. Overrides a pass makes after this function returns
  // last until the next reset, so a pass that retries has to set them again for each attempt.
  r.Reset();
  r.keepSurfaceManifold = 1;
  // The quality function needs no copy: the operators judge with the kernel's installed one.
  r.minVolume = c.shellTolerance;
  r.minTriangleArea = c.minTriangleArea;
  r.minSurfaceQuality = c.minTriangleShape;
  r.ridgeAngle = c.flatAngle;
  r.noRepair = c.strict;
  r.implicitEdgesOnly = c.switch2;
  r.respectTopoEdges = c.switch3;
  r.foldLocksEdges = c.switch4;
  // The region: mark m, no band below or above it.
  r.triangleLabel = c.mark;
}

}  // namespace kyt::kernel
