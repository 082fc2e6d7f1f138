#pragma once
// The frame-field hexahedral core of "Volume-HexCoreV2". One builder lives for one DoJob:
// it copies the main mesh into a background mesh (filled by the Regular fill and improved
// by the volume optimizer), lays a frame field on the background mesh (surface normals and
// corner frames, identity inside, smoothed in quaternion space), writes the frame files,
// then lays hexahedra on the main mesh front by front along the field.
//
// Frames and deviations are indexed by background vertex id - 1. Surface vertex ids are
// the same in both meshes (the background mesh is a copy), which is how the insertion
// reads the surface frames of the main mesh's quadrangle corners.
//
// File names are plain relative names, written into the process's current directory.
#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "foundation/kernel/kernel_fwd.hpp"
#include "kernel/operations/kernel_ref.hpp"
#include "volume/hexcore/cross_frame.hpp"

namespace kyt::kernel {
struct IndexMap;
struct KernelWorkLists;
}  // namespace kyt::kernel

namespace kyt::volume {

class VolumeOptimizer;

// The eight vertex ids of a hexahedron, ascending: the same hexahedron whatever its
// vertex order.
struct HexKey {
  std::array<int, 8> ids{};
  bool operator==(const HexKey&) const = default;
};
struct HexKeyHash {
  std::size_t operator()(const HexKey& key) const;
};

// A quadrangle of the front (main-mesh vertex ids) and the hex complex that made it (0
// for a surface quadrangle).
struct QuadFrontEntry {
  int q[4];
  int complex;
};

// The frames at a front quadrangle's four corners, matched one on the next, and the row
// that all four take as the quadrangle's normal direction.
struct CornerFrames {
  std::array<CrossFrame, 4> frames;
  int axis;
};

class HexCoreBuilder {
 public:
  // How the background mesh is optimised (VolumeOptimizer::Optimize by default); a test
  // plants a code.
  using OptimizeCall = std::function<int(VolumeOptimizer&)>;

  // The background mesh made from `main`: the working copy, its derived arrays, the
  // Regular fill at gradation 1.05 and the optimisation. The fill's -5 and the
  // optimisation's -5 throw std::bad_alloc; another code of either sends one warning and
  // the builder goes on. Kernel codes of the preparation throw as CheckLegacyError does.
  explicit HexCoreBuilder(kernel::Kernel& main, const OptimizeCall& optimize = {});
  // A builder over a background mesh made by the caller (the tests' fixtures).
  HexCoreBuilder(kernel::Kernel& main, std::unique_ptr<kernel::Kernel> background);
  ~HexCoreBuilder();
  HexCoreBuilder(const HexCoreBuilder&) = delete;
  HexCoreBuilder& operator=(const HexCoreBuilder&) = delete;

  // The phases: frame field, smoothing, frame files, insertion, the two complex files.
  void Run();

  // --- the frame field (hex_frame_field.cpp)
  void ResetFrames();
  void ComputeSurfaceNormals();
  void FindSharpVertices();
  void InitSurfaceFrames();
  // Interior vertices take the identity; the others keep their frames.
  void SetInteriorFrames();
  void NumberLayers();
  // The corner at c between its neighbours a and b.
  void UpdateCornerFrame(int a, int c, int b);
  // The live vertices of v's ball other than v, in ball order.
  std::vector<int> BallNeighbours(int v);
  // The field at x; the identity outside the background mesh or near its box corners.
  CrossFrame InterpolateFrame(const double* x);
  // Live, not a surface vertex, with a live incident tetrahedron of a finite label.
  bool IsInteriorVertex(int v) const;
  bool IsSurfaceTriangleAccepted(int t) const;

  // --- smoothing (hex_frame_smoothing.cpp)
  void SmoothFrames();
  std::vector<double> TetraSmoothnessScores();
  double TetraSmoothness(int t);

  // --- files (hex_core_files.cpp)
  // The frame solution file and its mesh; std::runtime_error when the solution file
  // cannot be opened. Leaves the background counts as they were.
  void WriteFrameField(const std::string& meshName, const std::string& solutionName);

  // --- insertion (hex_insertion.cpp)
  // The whole phase: the surface quadrangles as first front, then per iteration the
  // proposals on both sides of every front quadrangle, two batches of recovery around
  // the collapse of blocking vertices, the deletion of what is still not inserted.
  void FrontalHexInsertion();
  // The point-insertion context takes the inside stamp as its tetra mark, its option
  // bit 0 cleared.
  void PrepareCornerInsertion();
  CornerFrames QuadCornerFrames(const QuadFrontEntry& e);
  // One hexahedron on side s (-1 or +1, along the corners' row `axis`) of e; its new
  // faces go to `next`.
  void ProposeHex(const QuadFrontEntry& e, int axis, double s, const std::array<CrossFrame, 4>& f,
                  std::vector<QuadFrontEntry>& next, int k);
  // One batch of recovery of every waiting complex by the complex engine.
  void InsertHexCore();
  // The vertex adjacent to the four corners of a face of a waiting hexahedron, when there
  // is one, is collapsed; per face of every waiting hexahedron.
  void CollapseBlockingVertices(kernel::KernelWorkLists& ball);
  int iterations = 0;  // of the last FrontalHexInsertion

  kernel::Kernel& Background() { return *background; }
  CrossFrame& FrameOf(int v) { return frames[static_cast<std::size_t>(v - 1)]; }

  kernel::Kernel& mainKernel;
  int insideStamp = 0;
  std::unique_ptr<kernel::Kernel> background;
  std::unique_ptr<kernel::KernelRef> backgroundRef;
  double angleThreshold = 25.0;  // logged only
  kernel::KernelRef mainRef;
  std::unordered_set<int> sharp;
  std::unordered_set<HexKey, HexKeyHash> proposed;
  std::unordered_map<int, int> layers;
  std::vector<CrossFrame> frames;
  std::vector<double> bestDeviation;  // radians
  std::unique_ptr<kernel::IndexMap> cavity;
  kernel::KernelRef sizeRef;  // the size and nearest-vertex queries on the main mesh
  int bad = 0;
  int filtered = 0;
  int completed = 0;
  bool movie = true;
  std::string movieDirectory = ".";
};

namespace HexCoreJobs {
// The main kernel's preparation: hashes, owner lists, complexes, vertex grid, work sets,
// key tables and inside stamps.
void StartTask(kernel::Kernel& k);
// One builder: frames reset, the inside stamp, Run; destroyed on every path.
void DoTask(kernel::Kernel& k, const HexCoreBuilder::OptimizeCall& optimize);
// The main kernel's volume gradation becomes 1.1, whatever "VolumeGradation" holds.
void StopTask(kernel::Kernel& k);
}  // namespace HexCoreJobs

}  // namespace kyt::volume
