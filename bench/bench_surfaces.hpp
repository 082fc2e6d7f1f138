#pragma once
// The surface input of the benchmark programs that mesh an OFF file through the API.
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <exception>
#include <string>

#include "host/gamma/off_mesh.h"

namespace kyt::bench {

// The OFF surface into a host mesh, and the diagonal of its box; false when it cannot be
// read or holds a face that is not a triangle.
inline bool ReadOffSurface(const std::string& path, QORMshMesh& mesh, double& diagonal) {
  try {
    const OffPolygons off = ReadOffPolygons(path);
    AddOffTriangles(off, mesh);
    double lo[3] = {1e300, 1e300, 1e300}, hi[3] = {-1e300, -1e300, -1e300};
    for (std::size_t v = 0; v < off.coordinates.size() / 3; ++v) {
      for (int i = 0; i < 3; ++i) {
        lo[i] = std::min(lo[i], off.coordinates[3 * v + i]);
        hi[i] = std::max(hi[i], off.coordinates[3 * v + i]);
      }
    }
    diagonal = std::hypot(hi[0] - lo[0], hi[1] - lo[1], hi[2] - lo[2]);
    return off.coordinates.size() >= 3;
  } catch (const std::exception&) {
    return false;
  }
}

}  // namespace kyt::bench
