// The three tasks of "Surface-ConsolidateSizes": the bounds, completion, vertex
// constraints, gradation and proximity sizes of the surface vertices, with their exports.
#include "vertex/surface_size_consolidation.hpp"

#include <cstdint>
#include <new>

#include "foundation/connectivity/owner_lists.hpp"
#include "foundation/connectivity/work_sets.hpp"
#include "foundation/containers/allocator.hpp"
#include "foundation/errors/exceptions.hpp"
#include "foundation/kernel/single_kernel.hpp"
#include "foundation/kernel/topo_model.hpp"
#include "foundation/mesh/mesh_access.hpp"
#include "foundation/mesh/mesh_constants.hpp"
#include "foundation/storage/mesh_storage.hpp"
#include "vertex/size_exports.hpp"
#include "vertex/size_gradation.hpp"
#include "vertex/size_zones.hpp"

namespace kyt::surface {

namespace {

using kernel::Allocator;
using kernel::CheckLegacyError;
using kernel::Kernel;
using kernel::SurfaceSizeContext;
using kernel::TopoModel;
namespace KernelMesh = kernel::KernelMesh;
namespace SizeField = kernel::SizeField;

// Passed to the exports at the start and end of the consolidation; the two intermediate exports in
// ApplyConstraintsWithGradation leave this argument out.
constexpr const char* kMeshAnnouncement = "Exporting mesh : ";

// The three byte arrays of the gradation and proximity passes, zeroed, vertex count + 1
// bytes each, through the kernel allocator; released with the scope (the context's
// pointers reset), also by an exception.
class ByteArrays {
 public:
  // Each allocation is tried only when the one before it succeeded, so the single test of the last
  // pointer covers all three. That needs the context's pointers to be null on entry. Release is
  // called by hand before the throw because a destructor does not run for an object whose
  // constructor throws.
  explicit ByteArrays(SurfaceSizeContext& c) : c_(c) {
    // Vertices are numbered from 1, so the extra byte lets the arrays be indexed by vertex number,
    // with entry 0 unused.
    const auto n = static_cast<std::size_t>(c.kernel.mesh.vertexCount) + 1;
    c_.smoothStamp = Allocator::AllocZeroed<std::uint8_t>(n);
    if (c_.smoothStamp != nullptr) c_.locked = Allocator::AllocZeroed<std::uint8_t>(n);
    if (c_.locked != nullptr) c_.ignored = Allocator::AllocZeroed<std::uint8_t>(n);
    if (c_.ignored == nullptr) {
      Release();
      throw std::bad_alloc();
    }
  }
  ~ByteArrays() { Release(); }
  ByteArrays(const ByteArrays&) = delete;
  ByteArrays& operator=(const ByteArrays&) = delete;

 private:
  void Release() {
    Allocator::Release(c_.ignored);
    Allocator::Release(c_.locked);
    Allocator::Release(c_.smoothStamp);
  }
  SurfaceSizeContext& c_;
};

void ApplyVertexConstraints(Kernel& k) {
  if (k.mesh.options.metricSize == 1) {
    SizeField::ApplyIsoVertexConstraints(k);
  } else {
    SizeField::ApplyAnisoVertexConstraints(k);
  }
}

// The vertex constraints imposed, then the other sizes graded from them: a vertex still
// free of an imposed size is active, the others are held.
void ApplyConstraintsWithGradation(SurfaceSizeContext& c) {
  Kernel& k = c.kernel;
  ApplyVertexConstraints(k);
  SizeField::ExportSizeFiles(k, "_between_1_1_surfacic_sizes_consolidation");
  kernel::MeshStore& m = k.mesh;
  for (int v = 1; v <= m.vertexCount; ++v) {
    const bool free = (kernel::VertexFlags(m, v) & kernel::kVertexSizeLocked) != 0;
    c.smoothStamp[v] = free ? 2 : 0;
    c.locked[v] = free ? 0 : 1;
    c.ignored[v] = 0;
  }
  // The code is checked before the next export, so a failed gradation raises and leaves no
  // "_between_1_2_" files.
  const int code = m.options.metricSize == 1 ? c.SmoothIsotropicSizes(true) : c.SmoothAnisotropicSizes(true);
  CheckLegacyError(k, code);
  SizeField::ExportSizeFiles(k, "_between_1_2_surfacic_sizes_consolidation");
}

}  // namespace

SurfaceConsolidateSizes::Gates SurfaceConsolidateSizes::ComputeGates(const Kernel& k) {
  const auto& p = k.params;
  Gates g;
  g.vertexConstraints = kernel::UserConstraints::HasSizedSurfaceVertices(k);
  // An option counts only when it was set: an unset freeze option means the surface is not frozen.
  const bool frozen = p.surfaceFrozen.isSet && p.surfaceFrozen.value;
  // A value that is not a number is not 0.
  const bool layers = p.volumeProximityLayers.isSet && p.volumeProximityLayers.value != 0.0;
  // A frozen surface switches the proximity sizes off, however many layers are asked for. Layers
  // may come from the global option or from layer constraints, and the latter are looked up only
  // when the option gives none.
  g.proximity = !frozen && (layers || k.constraints.HasProximityLayerConstraints());
  const bool density = p.surfaceOptimizationDensity.isSet && p.surfaceOptimizationDensity.value;
  // The density option alone sets this gate but neither of the other two, so Consolidate then
  // enters its gated block without running a constraint, gradation or proximity pass.
  g.work = g.vertexConstraints || g.proximity || density;
  return g;
}

// The codes are checked one by one, so the first failure raises and the later lists, marks and
// mode switches are not made. The export comes last and shows the sizes after the representation
// switch.
void SurfaceConsolidateSizes::PrepareKernel(Kernel& k) {
  KernelMesh::FreeWorkSets(k);
  CheckLegacyError(k, TopoModel::SwitchSizesRepresentation(k, 0));
  CheckLegacyError(k, KernelMesh::RequestTetraFlags(k));
  CheckLegacyError(k, KernelMesh::BuildVertexEdgeLists(k));
  CheckLegacyError(k, KernelMesh::BuildEdgeTriangleLists(k));
  CheckLegacyError(k, KernelMesh::RequestVertexMarks(k));
  CheckLegacyError(k, KernelMesh::RequestFaceMarks(k));
  CheckLegacyError(k, KernelMesh::RequestEdgeMarks(k));
  CheckLegacyError(k, KernelMesh::RequestFaceByteMarks(k));
  CheckLegacyError(k, KernelMesh::RequestEdgeByteMarks(k));
  CheckLegacyError(k, KernelMesh::RequestTetraByteMarks(k));
  TopoModel::SwitchToDomainTetraMode(k);
  CheckLegacyError(k, KernelMesh::RequestEnrichedMetric(k));
  TopoModel::InvalidateSurfaceTopology(k);
  SizeField::ExportSizeFiles(k, "_before_surfacic_sizes_consolidation", kMeshAnnouncement);
}

// Sizes flow through one context: user constraints first, then bounds, completion and the gated
// passes. The order matters because each step reads the sizes the step before it left.
void SurfaceConsolidateSizes::Consolidate(Kernel& k, const Gates& gates) {
  SurfaceSizeContext context(k);  // released on every way out
  SizeField::ApplySizeConstraints(context);
  context.Clamp(true, true);
  if (k.mesh.options.metricSize != 1) SizeField::LimitAnisotropy(context, 1.0);
  CheckLegacyError(k, context.CompleteMissingSizes());
  // Completion gives sizes to vertices that had none, so the sizes are clamped again before the
  // gated passes use them.
  context.Clamp(false, true);
  if (gates.work) {
    // Only the proximity passes ask for valid domains and topologies. If one of the three is
    // stale, all are consolidated, the domains first, then the surface, then the part to keep.
    if (gates.proximity &&
        (k.mesh.domainsValid == 0 || !k.topology.surfaceTopologyValid || !k.topology.toKeepTopologyValid)) {
      TopoModel::ConsolidateDomains(k);
      TopoModel::ConsolidateSurfaceTopology(k);
      TopoModel::ConsolidateToKeepTopology(k);
    }
    // This must be a named object: a temporary would free the arrays at the end of the statement.
    // It goes out of scope before the final Clamp and before the context, whose pointers its
    // destructor resets.
    const ByteArrays arrays(context);
    if (!gates.vertexConstraints) {
      if (gates.proximity) context.ApplyProximitySizes(false);
    } else if (gates.proximity) {
      // The constraints are imposed before the proximity pass, which is told of them by its
      // argument; no separate gradation runs on this path.
      ApplyVertexConstraints(k);
      context.ApplyProximitySizes(true);
    } else {
      ApplyConstraintsWithGradation(context);
    }
  }
  // This last clamp also runs when no gate is open.
  context.Clamp(false, false);
}

void SurfaceConsolidateSizes::ExportAfter(Kernel& k) {
  SizeField::ExportSizeFiles(k, "_after_surfacic_sizes_consolidation", kMeshAnnouncement);
}

}  // namespace kyt::surface
