/*
 * Wraps the voxel shrink-wrap library behind static calls on a session pointer, narrowing the
 * caller's doubles to floats on the way in. A session from Create holds both the library object
 * and its configuration, so the other calls use them without checking again. Triangles go in
 * first, then Run, then the point queries.
 */
#include "platform/vsw_session.hpp"

#include <new>
#include <vector>

namespace kyt::kernel {

VSWSession* VSWSession::Create(double voxelSize, double holeSize, double penetrationDepth,
                               double minimumPenetrationDepth, double gapSize) {
  VSWSession* session = new (std::nothrow) VSWSession();
  if (session == nullptr) return nullptr;
  try {
    session->wrap_ = hdw::geometry::createVoxelShrinkWrapObject(2);
    if (session->wrap_ != nullptr) {
      session->config_ = session->wrap_->createVoxelShrinkWrapConfig(
          static_cast<float>(voxelSize), static_cast<float>(holeSize), static_cast<float>(penetrationDepth),
          static_cast<float>(minimumPenetrationDepth), static_cast<float>(gapSize), false, false);
    }
  } catch (const std::bad_alloc&) {
    // Not rethrown: with the configuration null, the check below releases the half-built session
    // and returns null.
    session->config_ = nullptr;
  }
  if (session->wrap_ == nullptr || session->config_ == nullptr) {
    Release(session);
    return nullptr;
  }
  return session;
}

int VSWSession::AddTriangles(VSWSession* session, const double* coordinates, int count) {
  // Rejects a negative count before the cast to size_t would turn it into a huge size.
  if (session == nullptr || count < 1) return 0;
  std::vector<hdw::geometry::Triangle> triangles(static_cast<std::size_t>(count));
  for (int t = 0; t < count; ++t) {
    // Nine doubles per triangle, so triangle 2 starts at coordinate 18.
    const double* x = coordinates + 9L * t;
    for (int i = 0; i < 3; ++i) {
      triangles[t].vertices[i] = {static_cast<float>(x[3 * i]), static_cast<float>(x[3 * i + 1]),
                                  static_cast<float>(x[3 * i + 2])};
    }
  }
  session->wrap_->addSTLTriangles(triangles, true);
  return 0;
}

int VSWSession::Run(VSWSession* session) {
  if (session == nullptr) return 0;
  return session->wrap_->run(session->config_);
}

int VSWSession::GetPointState(const VSWSession* session, const double point[3]) {
  if (session == nullptr) return VSWPointState::Unknown;
  const float p[3] = {static_cast<float>(point[0]), static_cast<float>(point[1]), static_cast<float>(point[2])};
  const int state = session->wrap_->getVoxelState(p);
  // Library states 0 to 3 become 1 to 4, leaving 0 free for Unknown; a state of -1 or 4 gives
  // Unknown.
  return state >= 0 && state <= 3 ? state + 1 : VSWPointState::Unknown;
}

void VSWSession::Release(VSWSession* session) { delete session; }

VSWSession::~VSWSession() {
  config_.reset();
  wrap_.reset();
}

}  // namespace kyt::kernel
