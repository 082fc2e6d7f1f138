// Voxel shrink-wrap benchmark: the triangles of an OFF surface handed to the host's
// voxel shrink-wrap library as the wrap's voxel classification hands them, one run;
// prints one line
//   file=F triangles=T voxel_size=v grid=NX,NY,NZ exterior=N0 inside=N1 surface=N2 sealed=N3
//   inside_volume=... surface_volume=... sealed_volume=... seconds=S peak_mb=P status=C
// (the voxels in each state, the volumes their counts times v^3, seconds the run alone,
// peak_mb the peak resident memory of the process). h = H / 2, p = h, m = 0; v and g by
// the classification's rule with r = 1e-6 of the box diagonal.
//
//   voxel_shrink_wrap_bench [FILE.off] [--hole-size H] [--gap-size G] [--voxel-size V]
//                                      (default: data/meshes/cgal/elephant.off)
//
// Exit codes: 0 the run succeeded, 1 it failed, 2 bad arguments or a file that cannot be read.
#include <sys/resource.h>

#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <string>
#include <vector>

#include "host/gamma/off_mesh.h"
#include "host/vsw/voxel_grid_access.h"
#include "host/vsw/voxel_shrink_wrap.h"
#include "surface/wrapping/voxel_classification.hpp"

namespace {

bool ParseLength(const char* text, double& value) {
  char* end = nullptr;
  value = std::strtod(text, &end);
  return end != text && *end == '\0' && std::isfinite(value) && value >= 0;
}

}  // namespace

int main(int argc, char** argv) {
  std::string path = "data/meshes/cgal/elephant.off";
  kyt::kernel::VoxelWrapSizes sizes{0, 0, 0, 0, 0};
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    double* target = arg == "--hole-size" ? &sizes.holeSize
                     : arg == "--gap-size" ? &sizes.gapSize
                     : arg == "--voxel-size" ? &sizes.voxelSize
                                             : nullptr;
    if (target != nullptr) {
      if (i + 1 >= argc || !ParseLength(argv[i + 1], *target)) {
        std::fprintf(stderr, "voxel_shrink_wrap_bench: %s needs a length of 0 or more\n", arg.c_str());
        return 2;
      }
      ++i;
    } else if (arg.rfind("--", 0) == 0) {
      std::fprintf(stderr, "voxel_shrink_wrap_bench: unknown option %s\n", arg.c_str());
      return 2;
    } else {
      path = arg;
    }
  }

  OffPolygons off;
  try {
    off = ReadOffPolygons(path);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "voxel_shrink_wrap_bench: %s\n", e.what());
    return 2;
  }
  std::vector<hdw::geometry::Triangle> triangles;
  double lo[3] = {HUGE_VAL, HUGE_VAL, HUGE_VAL}, hi[3] = {-HUGE_VAL, -HUGE_VAL, -HUGE_VAL};
  for (const std::vector<int>& f : off.faces) {
    if (f.size() != 3) {
      std::fprintf(stderr, "voxel_shrink_wrap_bench: %s holds a face that is not a triangle\n", path.c_str());
      return 2;
    }
    hdw::geometry::Triangle t;
    for (int i = 0; i < 3; ++i) {
      const double* x = off.coordinates.data() + 3 * f[i];
      t.vertices[i] = {static_cast<float>(x[0]), static_cast<float>(x[1]), static_cast<float>(x[2])};
      for (int a = 0; a < 3; ++a) lo[a] = std::fmin(lo[a], x[a]), hi[a] = std::fmax(hi[a], x[a]);
    }
    triangles.push_back(t);
  }
  const double diagonal = triangles.empty() ? 0.0 : std::hypot(hi[0] - lo[0], hi[1] - lo[1], hi[2] - lo[2]);
  const kyt::kernel::VoxelWrapParameters p = kyt::kernel::VoxelParametersOf(sizes, diagonal, 1e-6 * diagonal, false);

  const auto wrap = hdw::geometry::createVoxelShrinkWrapObject(2);
  const auto config = wrap->createVoxelShrinkWrapConfig(
      static_cast<float>(p.voxelSize), static_cast<float>(p.holeSize), static_cast<float>(p.penetrationDepth),
      static_cast<float>(p.minimumPenetrationDepth), static_cast<float>(p.gapSize), false, false);
  if (config == nullptr) {
    std::fprintf(stderr, "voxel_shrink_wrap_bench: no configuration for voxel size %g\n", p.voxelSize);
    return 2;
  }
  wrap->addSTLTriangles(triangles, true);
  const auto start = std::chrono::steady_clock::now();
  const int status = wrap->run(config);
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();

  hdw::geometry::VoxelGridView grid{};
  std::uint64_t counts[4] = {0, 0, 0, 0};
  hdw::geometry::voxelGridOf(*wrap, grid);
  hdw::geometry::voxelStateCounts(*wrap, counts);
  const double cell = static_cast<double>(config->voxelSize());
  const double voxel = cell * cell * cell;
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  std::printf("file=%s triangles=%zu voxel_size=%g grid=%lld,%lld,%lld exterior=%llu inside=%llu surface=%llu "
              "sealed=%llu inside_volume=%g surface_volume=%g sealed_volume=%g seconds=%.3f peak_mb=%.1f status=%d\n",
              path.c_str(), triangles.size(), cell, static_cast<long long>(grid.dims[0]),
              static_cast<long long>(grid.dims[1]), static_cast<long long>(grid.dims[2]),
              static_cast<unsigned long long>(counts[0]), static_cast<unsigned long long>(counts[1]),
              static_cast<unsigned long long>(counts[2]), static_cast<unsigned long long>(counts[3]),
              static_cast<double>(counts[1]) * voxel, static_cast<double>(counts[2]) * voxel,
              static_cast<double>(counts[3]) * voxel, seconds, usage.ru_maxrss / 1024.0, status);
  return status == 0 ? 0 : 1;
}
