#pragma once
// The quality bands' memo of failed point insertions. A band that cannot replace a
// tetrahedron by a new point usually meets the same tetrahedron, in the same
// surroundings, in the next band of a row: the schedule runs rows of bands with the same
// settings over the worst tetrahedra, and the worst are mostly those no operator improves.
// The memo keeps, per tetrahedron (its four vertices), the signature of its surroundings
// when its insertion failed: the tetrahedra of its vertices' balls and their vertices'
// positions. A later insertion into the same tetrahedron with the same signature, the same
// settings and no more attempts has already been tried.
//
// It also counts the row's random placements (points at random offsets around the fixed
// candidates, tried once the candidates failed) and those that found a point: a row tries
// them while it found at least one point per kRandomProbe placements tried.
#include <algorithm>
#include <cstdint>
#include <unordered_map>

#include "optimization/volume_pass_settings.hpp"

namespace kyt::volume {

class InsertionMemo {
 public:
  // A band starts. `resume`: the caller vouches that only linked bands of the same stamp
  // changed the mesh since the last band; a band of other settings or stamp starts empty.
  void Begin(int stamp, const VolumePassSettings* s, bool resume) {
    if (!enabled_ || !resume || s != settings_ || stamp != stamp_) {
      failed_.clear();
      randomTried_ = randomFound_ = 0;
    }
    stamp_ = stamp;
    settings_ = s;
  }

  // Off, every insertion is tried in full.
  void Enable(bool on) {
    enabled_ = on;
    failed_.clear();
    randomTried_ = randomFound_ = 0;
  }
  bool Enabled() const { return enabled_; }

  // The four vertices of a tetrahedron, in increasing order.
  struct Key {
    int v[4];
    bool operator==(const Key& o) const { return std::equal(v, v + 4, o.v); }
  };
  static Key MakeKey(const int* tv) {
    Key key{{tv[0], tv[1], tv[2], tv[3]}};
    std::sort(key.v, key.v + 4);
    return key;
  }

  // The insertion into `key` with `attempts` was tried, and failed, with surroundings of
  // this signature. Signature 0: surroundings unknown, never a repeat.
  bool Tried(const Key& key, std::uint64_t signature, double attempts) const {
    if (!enabled_ || signature == 0) return false;
    const auto it = failed_.find(key);
    return it != failed_.end() && it->second.signature == signature && attempts <= it->second.attempts;
  }
  void SetFailed(const Key& key, std::uint64_t signature, double attempts) {
    if (!enabled_) return;
    if (signature == 0) {
      failed_.erase(key);
      return;
    }
    Entry& e = failed_[key];
    if (e.signature != signature) e.attempts = 0.0;
    e.signature = signature;
    e.attempts = std::max(e.attempts, attempts);
  }
  void Forget(const Key& key) { failed_.erase(key); }

  static constexpr long kRandomProbe = 1000;
  bool RandomPlacementsPay() const { return !enabled_ || randomTried_ < kRandomProbe * (randomFound_ + 1); }
  void RandomPlacementTried(bool found) {
    ++randomTried_;
    if (found) ++randomFound_;
  }

 private:
  struct Entry {
    std::uint64_t signature = 0;
    double attempts = 0.0;
  };
  struct KeyHash {
    std::size_t operator()(const Key& k) const {
      std::uint64_t h = 0x9e3779b97f4a7c15ull;
      for (const int v : k.v) h = (h ^ static_cast<std::uint32_t>(v)) * 0x100000001b3ull;
      return static_cast<std::size_t>(h ^ (h >> 29));
    }
  };
  std::unordered_map<Key, Entry, KeyHash> failed_;
  int stamp_ = 0;
  const VolumePassSettings* settings_ = nullptr;
  bool enabled_ = true;
  long randomTried_ = 0, randomFound_ = 0;
};

}  // namespace kyt::volume
