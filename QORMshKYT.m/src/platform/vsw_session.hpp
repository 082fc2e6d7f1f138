#pragma once
// The wrap engines' session around the host's voxel shrink-wrap library: one object and
// its configuration, filled with every triangle in one call, run once, then asked for the
// state of points. The operations take the session by pointer and accept a null one: they
// then do nothing and return 0.
#include <memory>

#include "host/vsw/voxel_shrink_wrap.h"

namespace kyt::kernel {

// What GetPointState answers: the library's voxel state plus one, 0 for anything else.
namespace VSWPointState {
enum Code : int {
  Unknown = 0,    // no session, or a state the library does not define
  Exterior = 1,   // reached by the closed wrap
  Enclosed = 2,   // enclosed by the surface itself
  Surface = 3,    // a voxel the triangles cross
  Sealed = 4,     // behind an opening the wrap closed
};
}  // namespace VSWPointState

class VSWSession {
 public:
  // The library's object of type 2 and a configuration of the lengths v, h, p, m, g (in
  // that order, as floats, both flags false). Null when either cannot be had, nothing
  // then kept; memory running out gives null too.
  static VSWSession* Create(double voxelSize, double holeSize, double penetrationDepth,
                            double minimumPenetrationDepth, double gapSize);
  // `count` triangles of nine doubles each (three vertices of three coordinates) handed
  // to the library as floats, appended to those it holds. 0; std::bad_alloc when memory
  // runs out.
  static int AddTriangles(VSWSession* session, const double* coordinates, int count);
  // The library's run code (0 success).
  static int Run(VSWSession* session);
  // The VSWPointState of the voxel holding the point (converted to floats).
  static int GetPointState(const VSWSession* session, const double point[3]);
  static void Release(VSWSession* session);

  // Releases the configuration, then the object.
  ~VSWSession();
  VSWSession(const VSWSession&) = delete;
  VSWSession& operator=(const VSWSession&) = delete;

  const hdw::geometry::IVoxelShrinkWrap* Object() const { return wrap_.get(); }
  const hdw::geometry::VoxelShrinkWrapBaseConfig* Configuration() const { return config_.get(); }

 private:
  VSWSession() = default;

  std::shared_ptr<hdw::geometry::IVoxelShrinkWrap> wrap_;
  std::shared_ptr<hdw::geometry::VoxelShrinkWrapBaseConfig> config_;
};

// Releases a session when it goes out of scope.
struct VSWSessionDeleter {
  void operator()(VSWSession* session) const { VSWSession::Release(session); }
};
using VSWSessionHandle = std::unique_ptr<VSWSession, VSWSessionDeleter>;

}  // namespace kyt::kernel
