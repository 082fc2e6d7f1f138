// The builder's background mesh, its phase driver and the step's jobs.
#include "volume/hexcore/hex_core_builder.hpp"

#include <chrono>
#include <cmath>
#include <cstring>

#include "foundation/complexes/complex_ops.hpp"
#include "foundation/connectivity/edge_face_hashes.hpp"
#include "foundation/connectivity/mesh_grids.hpp"
#include "foundation/connectivity/owner_lists.hpp"
#include "foundation/connectivity/regions.hpp"
#include "foundation/connectivity/work_sets.hpp"
#include "foundation/debug/debug_file_ops.hpp"
#include "foundation/diagnostics/log.hpp"
#include "foundation/errors/exceptions.hpp"
#include "foundation/kernel/single_kernel.hpp"
#include "foundation/quality/measure_set_ops.hpp"
#include "foundation/storage/mesh_storage.hpp"
#include "kernel/operations/cavity/index_map.hpp"
#include "optimization/optimization_jobs.hpp"
#include "volume/filling/regular_fill.hpp"
#include "volume/filling/regular_step.hpp"

namespace kyt::volume {

using kernel::CheckLegacyError;
using kernel::Kernel;
namespace KernelMesh = kernel::KernelMesh;

namespace {

// The background mesh is filled at a gentler gradation than the main mesh's default, and
// the main mesh leaves the step with 1.1.
constexpr double kBackgroundGradation = 1.05;
constexpr double kGradationAfterStep = 1.1;
constexpr int kCavityCapacity = 300;

// The steady clock is monotonic, so a change of the system time cannot distort the result.
double SecondsSince(std::chrono::steady_clock::time_point start) {
  const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now() - start);
  return static_cast<double>(ns.count()) / 1e9;
}

// 64-bit FNV-1a over the four bytes of an id, in memory order.
std::uint64_t Fnv1a(int id) {
  unsigned char bytes[sizeof(int)];
  std::memcpy(bytes, &id, sizeof(int));
  // Starts from the 64-bit FNV offset basis and multiplies by the FNV prime; the product wraps
  // modulo 2^64, as unsigned arithmetic does.
  std::uint64_t h = 14695981039346656037ull;
  for (unsigned char b : bytes) {
    h ^= b;
    h *= 1099511628211ull;
  }
  return h;
}

// The copy of `main` with the arrays the Regular fill reads, filled and optimised.
std::unique_ptr<Kernel> BuildBackground(Kernel& main, const HexCoreBuilder::OptimizeCall& optimize) {
  std::unique_ptr<Kernel> owned;
  // From here on the work is done on the copy, which the caller receives through `owned`.
  Kernel::FillWorkingData(main, owned);
  Kernel& k = *owned;
  CheckLegacyError(k, KernelMesh::RequestVertexMarks(k));
  CheckLegacyError(k, KernelMesh::RequestTetraByteStamps(k));
  CheckLegacyError(k, KernelMesh::CreateVertexGrid(k));
  CheckLegacyError(k, KernelMesh::MarkInsideTetras(k));
  CheckLegacyError(k, KernelMesh::RequestEnrichedMetric(k));
  // The hashes, both lists and the complexes are built in the same order as in
  // HexCoreJobs::StartTask.
  CheckLegacyError(k, KernelMesh::BuildEdgeFaceHashes(k));
  CheckLegacyError(k, KernelMesh::RequestEdgeMarks(k));
  CheckLegacyError(k, KernelMesh::RequestFaceMarks(k));
  CheckLegacyError(k, KernelMesh::BuildVertexEdgeLists(k));
  CheckLegacyError(k, KernelMesh::BuildEdgeTriangleLists(k));
  CheckLegacyError(k, KernelMesh::BuildComplexes(k));
  KernelMesh::UseMetricMeasures(k);
  // The ratio and its logarithm are separate fields and have to change together; here the
  // logarithm is about 0.0488.
  k.mesh.options.volumeGradation = kBackgroundGradation;
  k.mesh.options.volumeGradationLog = std::log(kBackgroundGradation);
  // ContextOf reads the stamps, so the inside marking above must come first. Lack of memory
  // throws; any other code only warns, and the background is optimised with the vertices it got.
  Regular::HandleFillCode(k, Regular::InsertVolumeVertices(Regular::ContextOf(k)));
  // These arrays served the fill and are released before the optimisation starts.
  KernelMesh::FreeFaceMarks(k);
  KernelMesh::FreeEdgeMarks(k);
  KernelMesh::FreeFaceByteMarks(k);
  KernelMesh::FreeEdgeByteMarks(k);
  KernelMesh::FreeVertexGrid(k);
  KernelMesh::ResetByteStamps(k);
  KernelMesh::DestroyVertexEdgeLists(k);
  KernelMesh::DestroyEdgeTriangleLists(k);
  KernelMesh::UseMetricMeasures(k);
  // An empty callable would throw if called, so the overload without one runs instead.
  if (optimize) {
    OptimizationJobs::DoJobTask(k, optimize);
  } else {
    OptimizationJobs::DoJobTask(k);
  }
  return owned;
}

}  // namespace

std::size_t HexKeyHash::operator()(const HexKey& key) const {
  std::uint64_t h = 0;
  // The running value enters each step through its shifts, so the order of the ids matters: the
  // same ids in another order generally hash differently. Keys meant to be equal need their ids in
  // one agreed order.
  for (const int id : key.ids) h ^= Fnv1a(id) + 0x9e3779b9ull + (h << 6) + (h >> 2);
  return static_cast<std::size_t>(h);
}

HexCoreBuilder::HexCoreBuilder(Kernel& main, const OptimizeCall& optimize)
    : mainKernel(main), mainRef(&main), cavity(std::make_unique<kernel::IndexMap>(main, kCavityCapacity)),
      sizeRef(&main) {
  // Filling and optimising the background happens inside the constructor, so it is expensive and
  // can throw. The reference is made afterwards because it needs the finished kernel's address.
  background = BuildBackground(main, optimize);
  backgroundRef = std::make_unique<kernel::KernelRef>(background.get());
}

HexCoreBuilder::HexCoreBuilder(Kernel& main, std::unique_ptr<Kernel> ready)
    : mainKernel(main), background(std::move(ready)), mainRef(&main),
      cavity(std::make_unique<kernel::IndexMap>(main, kCavityCapacity)), sizeRef(&main) {
  // `ready` has been moved from by now, so the address comes from the member. This constructor
  // neither fills nor optimises: the caller hands over a background in its final state.
  backgroundRef = std::make_unique<kernel::KernelRef>(background.get());
}

// Deleting through unique_ptr needs complete types, which the headers included here provide.
HexCoreBuilder::~HexCoreBuilder() = default;

void HexCoreBuilder::Run() {
  Kernel& k = mainKernel;
  KernelMesh::LogTextDouble(k, 1, "Using angle threshold = ", angleThreshold);
  const auto total = std::chrono::steady_clock::now();
  // The phases take no arguments and return nothing that is used, so each passes its result on
  // through the builder and its kernels. Frames are set up on the surface, then in the interior,
  // then smoothed, and only then used to insert hexahedra; the calls must keep this order.
  ResetFrames();
  ComputeSurfaceNormals();
  FindSharpVertices();
  InitSurfaceFrames();
  SetInteriorFrames();
  NumberLayers();
  const auto smoothing = std::chrono::steady_clock::now();
  SmoothFrames();
  kernel::LogTextDoubleText(k, 1, "Elapsed time for smoothing", SecondsSince(smoothing), "s");
  // Written between smoothing and insertion, so the files show the frames as the insertion
  // receives them. Neither of those two timings includes this output.
  WriteFrameField("frame.meshb", "frame.sol");
  const auto insertion = std::chrono::steady_clock::now();
  FrontalHexInsertion();
  KernelMesh::WriteMixedMeshFile2(k, "complex_before_gap_fill.meshb");
  // This time includes writing the mesh file just above; the total also covers the frame files but
  // not the last mesh file.
  kernel::LogTextDoubleText(k, 1, "Elapsed time for FrontalHexInsertion", SecondsSince(insertion), "s");
  kernel::LogTextDoubleText(k, 1, "Total elapsed time ", SecondsSince(total), "s");
  // Nothing fills gaps between the two files: they hold the same mesh.
  KernelMesh::WriteMixedMeshFile2(k, "complex.meshb");
}

namespace HexCoreJobs {

void StartTask(Kernel& k) {
  // A failed code throws, so the first failure ends the preparation and leaves the later
  // structures unbuilt.
  CheckLegacyError(k, KernelMesh::BuildEdgeFaceHashes(k));
  CheckLegacyError(k, KernelMesh::BuildVertexEdgeLists(k));
  CheckLegacyError(k, KernelMesh::BuildEdgeTriangleLists(k));
  CheckLegacyError(k, KernelMesh::BuildComplexes(k));
  CheckLegacyError(k, KernelMesh::CreateVertexGrid(k));
  CheckLegacyError(k, KernelMesh::CreateWorkSets(k, 10, 10, 10));
  CheckLegacyError(k, KernelMesh::ResetKeyTables(k));
  CheckLegacyError(k, KernelMesh::MarkInsideTetras(k));
}

void DoTask(Kernel& k, const HexCoreBuilder::OptimizeCall& optimize) {
  // Construction already builds the whole background mesh; it is released with the builder when
  // this function returns or throws.
  HexCoreBuilder builder(k, optimize);
  builder.ResetFrames();
  // Takes the stamp of the main mesh, which StartTask has to have marked before.
  builder.insideStamp = k.mesh.insideStamp;
  builder.Run();
}

void StopTask(Kernel& k) {
  // As for the background, ratio and logarithm are set as a pair; the logarithm is about 0.0953.
  k.mesh.options.volumeGradation = kGradationAfterStep;
  k.mesh.options.volumeGradationLog = std::log(kGradationAfterStep);
}

}  // namespace HexCoreJobs

}  // namespace kyt::volume
