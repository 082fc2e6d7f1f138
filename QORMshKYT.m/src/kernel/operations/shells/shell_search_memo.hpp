#pragma once
// Failed shell searches kept with everything their walk over the triangulations reads, so
// that the same search failing again is answered without a measure.
//
// The walk reads the edge, the ring, the points of its vertices, the bars derived from
// the shell's current measures, the options and the installed measure functions. A walk
// that found no triangulation fails again on the same inputs whatever its starting offset
// (every triangulation is judged on its own), so the random offset is drawn as before and
// only the walk is skipped. Two readings of the rest of the mesh are left out of the key
// because a failure does not depend on them when they refused nothing: the forbidden marks
// of new edges (more marks only refuse more) and the existing facets around the shell. A
// failure where either refused something, or one that read the surface (defect counts,
// surface counts, the surface flip), is not remembered.
//
// The installed measure functions are taken to read the points and the kernel's numerical
// resolution only: the memo serves isotropic kernels (metric size 0 or 1) alone.
//
// One memo per owner, shared by the swappers it is given to; it holds copies of ids and
// points only and stays right across renumberings and moves (a changed value is a miss).
#include <cstdint>
#include <type_traits>
#include <unordered_map>

#include "foundation/kernel/kernel_fwd.hpp"
#include "foundation/kernel/measure_function_set.hpp"

namespace kyt::kernel {

class ShellSearchMemo {
 public:
  static constexpr int kMaxRing = 11;

  // The inputs of one walk. Only the first n ring entries and n + 2 points are set and
  // read (a search builds one per call).
  struct Key {
    int a = 0, b = 0;
    int n = 0;                  // ring count
    int ring[kMaxRing];         // r1..rn
    double points[kMaxRing + 2][3];  // a, b, r1..rn
    double requiredVolume = 0.0, requiredQuality = 0.0;
    double upper = 0.0, lower = 0.0, excess = 0.0;
    double numericalResolution = 0.0;
    int enforceResolution = 0;
    std::uint32_t flags = 0;  // the option flags
    bool qualityOn = false, lengthBounds = false, useForbidden = false;
    TetraVolumeFunction volume = nullptr;
    TetraQualityFunction quality = nullptr;
  };

  // Fills the ids and points of `key` from the mesh (the scalars are the caller's).
  static void Load(const Kernel& k, int a, int b, const int* ring, int n, Key* key);
  // Whether a walk on these inputs failed before.
  bool Failed(const Key& key) const;
  void RememberFailure(const Key& key);
  void Clear() { failures_.clear(); }
  int Size() const { return static_cast<int>(failures_.size()); }

 private:
  std::unordered_map<std::uint64_t, Key> failures_;  // by edge (a, b)
};
static_assert(std::is_trivially_copyable_v<ShellSearchMemo::Key>);

}  // namespace kyt::kernel
