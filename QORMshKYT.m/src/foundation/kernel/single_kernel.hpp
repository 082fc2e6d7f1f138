#pragma once
// The complete working state of one process: callbacks and parameters, the constraint
// store, the debug log file, the procedural mesh block and the per-entity vectors kept
// beside it. Every kernel routine takes one kernel and works only on it; the master is the
// base of the bridge, every worker holds a fork of the master.
#include <cstdint>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "foundation/kernel/tessellation_grids.hpp"
#include "foundation/kernel/kernel_fwd.hpp"
#include "foundation/kernel/user_constraints.hpp"
#include "foundation/kernel/user_params.hpp"
#include "foundation/mesh/mesh_store.hpp"
#include "foundation/kernel/measure_function_set.hpp"
#include "foundation/kernel/topo_model.hpp"
#include "host/tarnvelt/tarnvelt.h"

namespace kyt::kernel {

struct CorruptedDomainIdealizer;
struct CorruptedComponents;

// Growable per-entity int vectors: entry i - 1 for id i; past the end reads as 0.
struct MeshVectors {
  std::vector<int> topoVertex;   // per vertex: topological vertex record
  std::vector<int> topoEdge;     // per edge: topological edge record
  std::vector<int> topoFace;     // per triangle: topological face record
  std::vector<int> vertexTracking;
  std::vector<int> inputVertexNumbers;  // per vertex: its index in the mesh it was imported from
  std::vector<int> edgeTracking;
  std::vector<int> triangleTracking;
  std::vector<int> tetraTracking;
  std::vector<int> tetraElementIndices;
  std::vector<int> edgeAuxLabels;
  std::vector<int> triangleAuxLabels;
  std::vector<std::uint32_t> triangleBits;  // packed 32 to a word
  int triangleBitCount = 0;
  // Per vertex, 3 doubles at 3 (v - 1): the coordinates the caller gave, in its units, kept
  // by the scaling for every vertex it maps (NaN for a vertex made later; past the end
  // reads as none). 24 bytes for each vertex up to the highest id the scaling saw, moved
  // with its vertex by the compression. Read through KernelMesh::VertexCallerPoint.
  std::vector<double> callerCoordinates;
};

// One tetrahedron of an imported volume mesh: its four vertices (as keys of the import)
// and its domain.
struct ImportedVolumeElement {
  int vertexKey[4];
  int domainId;
};

template <class Traits>
class SingleKernel {
 public:
  SingleKernel();
  ~SingleKernel();
  SingleKernel(const SingleKernel&) = delete;
  SingleKernel& operator=(const SingleKernel&) = delete;

  // A kernel with this kernel's callbacks, parameters and random state and the process
  // ids followed by this kernel's new fork count; nothing else. Logs "Forking single
  // kernel" here and "Forked" on the new kernel (unless its verbosity is minimal).
  std::unique_ptr<SingleKernel> Fork();

  // Domains of TETRA mode fallen apart into several regions keep their largest region;
  // every other region goes to the label it touches most (foundation/topology/
  // corrupted_domains.hpp). Throws std::bad_alloc.
  static void IdealizeCorruptedDomains(CorruptedDomainIdealizer& idealizer);
  static void IdealizeCorruptedComponent(int component, int domain, const CorruptedComponents& corrupted,
                                         CorruptedDomainIdealizer& idealizer, SingleKernel& kernel);

  // An independent working copy of `source` (topology/working_data.cpp): its fork, holding
  // also the source's constraints, topology records and box ids, the topo ids of the mesh
  // entities, the imported tags, the derived settings of the metric, gradations, edge
  // lengths, resolution, global sizes, ridge angle, efforts and normalisation (the scaled
  // volume and surface sizes keep the fork's), its domain mode and the whole mesh with the
  // same ids; neighbours, links, circumspheres, caches and marks are rebuilt where the
  // source has them. Logs "Filling workingData ..." on the copy. std::bad_alloc when
  // memory runs out, KernelException "A KYT Legacy kernel error occurred" for another
  // failure; the copy is released then. The second form stores the copy in `out`.
  static std::unique_ptr<SingleKernel> FillWorkingData(SingleKernel& source);
  static void FillWorkingData(SingleKernel& source, std::unique_ptr<SingleKernel>& out);

  // Copies the parameters (value or default) into the option values of the mesh, lengths
  // times the first normalisation factor, prepares the on-demand arrays the steps expect
  // and raises `versionedKernelInitialized`. Throws "No default for ..." for a required
  // parameter left unset.
  void InitializeVersionedKernel();

  // The message sink: hands the message to the host's message callback (when installed),
  // then, when "debug" or "debug deep" is on, appends its line to this kernel's log file
  // "<debug prefix>_kernel_<ids>.log", created truncated at the first line. Throws "No
  // default for debug" (or "debug deep", "debug prefix") after the callback has run.
  void Message(const QORMshMessage& message);

  UserParams params;
  UserConstraints constraints;  // filled on the master only; a fork starts empty
  std::ofstream logFile;  // closed until the first line written in debug mode
  MeshStore mesh;
  MeshVectors vectors;
  TopoModel topology;  // topological records the mesh entities point to
  bool versionedKernelInitialized = false;
  std::vector<std::uint64_t> processIds;
  std::uint64_t forkCounter = 0;
  // Created by the import bridge for CAD bodies; owned, deleted with the kernel.
  tarnvelt_context_t* tarnveltContext = nullptr;
  tarnvelt_cad_t* tarnveltCad = nullptr;
  // How this kernel measures and grades elements; null slots until a step installs a set.
  MeasureFunctionSet measures;
  // The item vector: volume elements of an imported mesh, cleared by the workflow reset.
  std::vector<ImportedVolumeElement> importedVolumeElements;
  // Imported-tag table: per registered input tag (tag handle, input tag value), addressed
  // by the 1-based index that topology records keep as `ref`; and handle -> that index.
  std::vector<std::pair<int, int>> importedTags;
  std::unordered_map<int, int> importedTagIndex;
  // The background tessellation and its grids; the grids are freed by
  // KernelMesh::FreeTessellationGrids.
  BackgroundTessellation backgroundTessellation;
  TessellationGrids tessellationGrids{};
  // Owned by this kernel alone and gone with it: what outlives the kernel and would read
  // it (the output meshes handed to the host) holds a weak reference to this and reads
  // nothing once it has expired.
  std::shared_ptr<const int> lifetime = std::make_shared<const int>(0);
};

extern template class SingleKernel<DefaultKernelTraits>;

}  // namespace kyt::kernel
