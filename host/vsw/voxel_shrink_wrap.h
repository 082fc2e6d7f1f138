#pragma once
// The host's voxel shrink-wrap library: the model's triangles are voxelised, a wrap is
// shrunk onto them from outside with the openings and slots below the given sizes sealed,
// and the state of the voxel holding a point tells on which side of the wrap it lies.
//
// Voxel states (getVoxelState):
//   0  exterior: reached by the closed wrap from the border of the grid;
//   1  enclosed by the surface itself: not reachable from the border even without sealing;
//   2  surface: a voxel that a triangle crosses;
//   3  sealed: reachable from the border only through an opening the sealing closed.
//
// Lengths are in the triangles' units. The work is in double precision on the triangles'
// coordinates converted once; it is deterministic and runs on the calling thread.
#include <memory>
#include <vector>

namespace hdw::geometry {

struct Point3f {
  float x, y, z;
};

struct Triangle {
  Point3f vertices[3];
};

// Return codes of IVoxelShrinkWrap::run.
enum VoxelShrinkWrapStatus : int {
  VSW_OK = 0,
  VSW_INVALID_INPUT = 1,   // no usable configuration, or a coordinate that is not finite
  VSW_OUT_OF_MEMORY = 2,
  VSW_GRID_TOO_LARGE = 3,  // the dense grid would exceed 2^31 voxels; never coarsened
};

// The five lengths of one wrap, read back in the order they were given.
class VoxelShrinkWrapBaseConfig {
 public:
  VoxelShrinkWrapBaseConfig(float voxelSize, float holeSize, float penetrationDepth, float minPenetrationDepth,
                            float gapSize, bool flag1, bool flag2)
      : voxelSize_(voxelSize),
        holeSize_(holeSize),
        penetrationDepth_(penetrationDepth),
        minPenetrationDepth_(minPenetrationDepth),
        gapSize_(gapSize),
        flags_{flag1, flag2} {}
  virtual ~VoxelShrinkWrapBaseConfig() = default;

  float voxelSize() const { return voxelSize_; }
  // Openings narrower than about twice this are sealed.
  float holeSize() const { return holeSize_; }
  // The depth to which the wrap is let back in behind the sealing front, at most.
  float penetrationDepth() const { return penetrationDepth_; }
  // ... and at least.
  float minPenetrationDepth() const { return minPenetrationDepth_; }
  // Slots narrower than about this are sealed.
  float gapSize() const { return gapSize_; }
  // The two flags of the interface; kept and not used.
  bool flag(int i) const { return flags_[i != 0 ? 1 : 0]; }

 private:
  float voxelSize_, holeSize_, penetrationDepth_, minPenetrationDepth_, gapSize_;
  bool flags_[2];
};

class IVoxelShrinkWrap {
 public:
  virtual ~IVoxelShrinkWrap() = default;

  // Null when the voxel size is not positive, or a length is negative or not finite.
  virtual std::shared_ptr<VoxelShrinkWrapBaseConfig> createVoxelShrinkWrapConfig(
      float voxelSize, float holeSize, float penetrationDepth, float minPenetrationDepth, float gapSize, bool flag1,
      bool flag2) = 0;
  // Appends the triangles (append true) or replaces those held. Throws std::bad_alloc
  // when memory runs out, the triangles held then unchanged. A later run is needed for
  // the states to reflect them.
  virtual void addSTLTriangles(const std::vector<Triangle>& triangles, bool append) = 0;
  // Builds the voxel states of the triangles held; a VoxelShrinkWrapStatus. With no
  // triangle the run succeeds and every point is exterior. A failed run leaves no states.
  virtual int run(std::shared_ptr<VoxelShrinkWrapBaseConfig> config) = 0;
  // The state of the voxel holding the point (cells half-open, [lo, lo + v) on each
  // axis), 0 outside the grid, -1 before a successful run.
  virtual int getVoxelState(const float point[3]) const = 0;
  // A debug dump under `name`; this library writes nothing and reports success.
  virtual bool dump(const char* name) const = 0;
};

// Object type 2 is the shrink-wrap object; any other type gives null.
std::shared_ptr<IVoxelShrinkWrap> createVoxelShrinkWrapObject(int type);

}  // namespace hdw::geometry
