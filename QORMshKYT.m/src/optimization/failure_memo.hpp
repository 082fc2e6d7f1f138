#pragma once
// The quality band's memo of the operations that failed since the band last changed the
// mesh: the re-star of a vertex (its cavity located from its own tetrahedron could not be
// built), the move of a vertex's closed ball, and the swap of a tetrahedron's face (a bit
// per face). Each is a function of the mesh, the vertex or face, the stamp and the
// settings (no random draw): on the same mesh it fails again, so a band, which tries the
// same operators over and over around the same tetrahedra, asks the mesh once.
//
// Entries hold while their epoch is the current one; Changed() starts a new epoch and is
// called for every change the band's operators report (and for a compression that renumbers
// the tetrahedra). Epoch 0: no band, nothing held.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <vector>

#include "optimization/volume_pass_settings.hpp"

namespace kyt::volume {

class FailureMemo {
 public:
  static constexpr std::uint8_t kRestar = 1, kMove = 2;

  // With `resume`, the caller vouches that nothing changed the mesh since the last End():
  // a band of the same stamp and settings object keeps what that one's memo held.
  void Begin(int stamp, const VolumePassSettings* s, bool resume) {
    if (!enabled_) return;
    const bool same = resume && lastEpoch_ != 0 && s == lastSettings_ && stamp == lastStamp_;
    stamp_ = stamp;
    settings_ = s;
    if (same) {
      epoch_ = lastEpoch_;
    } else {
      Changed();
    }
  }
  void End() {
    lastEpoch_ = epoch_;
    lastSettings_ = settings_;
    lastStamp_ = stamp_;
    epoch_ = 0;
    settings_ = nullptr;
  }
  void Changed() {
    if (settings_ == nullptr) return;
    if (epochs_ == std::numeric_limits<int>::max()) {
      std::fill(vertexEpoch_.begin(), vertexEpoch_.end(), 0);
      std::fill(faceEpoch_.begin(), faceEpoch_.end(), 0);
      epochs_ = 0;
    }
    epoch_ = ++epochs_;
  }

  // Off, nothing is held: every operation asks the mesh (the reference the memo keeps to).
  void Enable(bool on) {
    enabled_ = on;
    lastEpoch_ = 0;
  }

  // Vertex u's operation `what` (kRestar or kMove) failed in this epoch.
  bool Failed(int u, std::uint8_t what, int stamp, const VolumePassSettings& s) const {
    return Holds(vertexEpoch_, vertexBits_, u, what, stamp, s);
  }
  void SetFailed(int u, std::uint8_t what) { Set(vertexEpoch_, vertexBits_, u, what); }
  // The swap of face f (1 to 4) of tetrahedron t failed in this epoch.
  bool FaceFailed(int t, int f, int stamp, const VolumePassSettings& s) const {
    return Holds(faceEpoch_, faceBits_, t, static_cast<std::uint8_t>(1u << (f - 1)), stamp, s);
  }
  void SetFaceFailed(int t, int f) { Set(faceEpoch_, faceBits_, t, static_cast<std::uint8_t>(1u << (f - 1))); }

 private:
  bool Holds(const std::vector<int>& epochs, const std::vector<std::uint8_t>& bits, int id, std::uint8_t what,
             int stamp, const VolumePassSettings& s) const {
    if (epoch_ == 0 || stamp != stamp_ || &s != settings_ || id < 0) return false;
    const auto at = static_cast<std::size_t>(id);
    return at < epochs.size() && epochs[at] == epoch_ && (bits[at] & what) != 0;
  }
  void Set(std::vector<int>& epochs, std::vector<std::uint8_t>& bits, int id, std::uint8_t what) {
    if (epoch_ == 0 || id < 0) return;
    const auto at = static_cast<std::size_t>(id);
    if (at >= epochs.size()) {
      const std::size_t n = std::max<std::size_t>(at + 1, 2 * epochs.size());
      epochs.resize(n, 0);
      bits.resize(n, 0);
    }
    if (epochs[at] != epoch_) {
      epochs[at] = epoch_;
      bits[at] = 0;
    }
    bits[at] = static_cast<std::uint8_t>(bits[at] | what);
  }

  std::vector<int> vertexEpoch_, faceEpoch_;
  std::vector<std::uint8_t> vertexBits_, faceBits_;
  int epoch_ = 0, epochs_ = 0, stamp_ = 0;
  const VolumePassSettings* settings_ = nullptr;
  bool enabled_ = true;
  int lastEpoch_ = 0, lastStamp_ = 0;
  const VolumePassSettings* lastSettings_ = nullptr;
};

}  // namespace kyt::volume
