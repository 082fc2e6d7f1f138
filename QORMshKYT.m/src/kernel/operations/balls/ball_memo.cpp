/*
 * Answers repeated ball builds and tetrahedron searches around a centre from stored copies, once
 * these have been compared with the live mesh. Build tries Replay first, falls back to
 * KernelMesh::BuildBall, and hands a closed result to Remember, the one place that fills the map.
 * FindTetra only reads that map through Search and otherwise passes the call on to KernelMesh.
 * Both replaying methods do all their comparing before their first write, so a miss leaves the
 * mesh and the bundle as they were for the full search.
 */
#include "kernel/operations/balls/ball_memo.hpp"

#include <cstring>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "foundation/connectivity/work_lists.hpp"
#include "foundation/containers/int_list.hpp"
#include "foundation/kernel/single_kernel.hpp"
#include "foundation/mesh/mesh_access.hpp"
#include "foundation/mesh/tetra_local_vertices.hpp"
#include "foundation/storage/mesh_storage.hpp"
#include "kernel/operations/balls/ball_ops.hpp"
#include "kernel/operations/balls/ball_support.hpp"
#include "kernel/operations/location/tetra_lookups.hpp"

namespace kyt::kernel {

namespace {

// Past this many centres the memo starts afresh.
constexpr std::size_t kMaxBalls = 1 << 14;

bool Fits(const IntList* list, std::size_t n) { return static_cast<std::size_t>(list->capacity) >= n; }


// The four ids at a and at b are the same.
bool SameFour(const int* a, const int* b) {
#if defined(__SSE2__)
  // Each equal pair of ids sets its four bytes to ones, so the mask is 0xFFFF only when all four
  // pairs agree; a difference in the first id alone gives 0xFFF0.
  const __m128i same = _mm_cmpeq_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(a)),
                                       _mm_loadu_si128(reinterpret_cast<const __m128i*>(b)));
  return _mm_movemask_epi8(same) == 0xFFFF;
#else
  return std::memcmp(a, b, 4 * sizeof(int)) == 0;
#endif
}

// Never grows the list, so the caller must have checked its capacity with Fits first.
void Fill(IntList* list, const std::vector<int>& values) {
  // An empty vector may return a null data pointer, which memcpy must not be given even for zero
  // bytes.
  if (!values.empty()) std::memcpy(list->data, values.data(), sizeof(int) * values.size());
  list->count = static_cast<int>(values.size());
}

}  // namespace

int BallMemo::Build(KernelWorkLists& bundle, int* built) {
  const bool servable = built != nullptr && bundle.kernel != nullptr && bundle.startTetra == 0 &&
                        bundle.stampFilter == 0 && bundle.maxTetra == 0 && bundle.ballTetras != nullptr &&
                        bundle.ballVertices != nullptr && bundle.firstSeenTetras != nullptr;
  if (servable) {
    const auto it = balls_.find(bundle.vertex);
    if (it != balls_.end() && Replay(bundle, it->second)) {
      *built = 1;
      return 0;
    }
  }
  const int rc = KernelMesh::BuildBall(bundle, nullptr, built);
  // Runs straight after the build, while the bundle's lists and the mesh records still belong
  // together. When the ball is open, an older entry for this centre stays in the map and has to
  // pass the record comparison again at its next use.
  if (servable && rc == 0 && *built != 0 && (bundle.flags & kBallIsOpen) == 0) Remember(bundle);
  return rc;
}

bool BallMemo::Replay(KernelWorkLists& bundle, const Ball& ball) {
  Kernel& k = *bundle.kernel;
  MeshStore& m = k.mesh;
  if (m.tetraNeighbours == nullptr || m.tetraMarks == nullptr || m.vertexMarks == nullptr ||
      m.vertexTetra == nullptr) {
    return false;
  }
  const int v = bundle.vertex;
  // The range test comes first because VertexTetra is then read at v.
  if (v < 1 || v > m.vertexCount || VertexTetra(m, v) != ball.tetras.front()) return false;
  const std::size_t n = ball.tetras.size();
  // A list that is too small counts as a miss here, before anything is written.
  if (!Fits(bundle.ballTetras, n) || !Fits(bundle.ballVertices, ball.vertices.size()) ||
      !Fits(bundle.firstSeenTetras, ball.firstSeen.size())) {
    return false;
  }
  const int* record = ball.records.data();
  for (std::size_t i = 0; i < n; ++i, record += 8) {
    const int t = ball.tetras[i];
    // The mesh may now hold fewer tetrahedra than when the ball was stored, so t is held against
    // the count before its records are read.
    if (t > m.tetraCount || !SameFour(TetraVertices(m, t), record) || !SameFour(TetraNeighbours(m, t), record + 4)) {
      return false;
    }
  }

  // What the search does on its way to the same lists.
  bundle.flags &= static_cast<std::uint8_t>(~(kBallIsOpen | kBallIsComplete));
  ++m.counters.ballBuildTried;
  // Both stamps must be drawn before the loops below write them as marks.
  bundle.tetraStamp = KernelMesh::NewTetraStamp(k);
  bundle.vertexStamp = KernelMesh::NewVertexStamp(k);
  Fill(bundle.ballTetras, ball.tetras);
  Fill(bundle.ballVertices, ball.vertices);
  Fill(bundle.firstSeenTetras, ball.firstSeen);
  for (const int t : ball.tetras) TetraMark(m, t) = bundle.tetraStamp;
  VertexMark(m, v) = bundle.vertexStamp;
  for (const int x : ball.vertices) VertexMark(m, x) = bundle.vertexStamp;
  bundle.flags |= kBallIsComplete;
  ++m.counters.ballBuildDone;
  return true;
}

int BallMemo::FindTetra(Kernel& k, int a, int b, int c, int exhaustive, int* outTetra) {
  const MeshStore& m = k.mesh;
  // An edge query (c = 0) is answered here only if b is in range and has an incident tetrahedron;
  // other cases go to KernelMesh, which sets their result code.
  const bool ready = outTetra != nullptr && m.tetraMarks != nullptr && m.scratchList != nullptr &&
                     m.vertexTetra != nullptr && m.tetraNeighbours != nullptr && a >= 1 && a <= m.vertexCount &&
                     (c != 0 || (b >= 1 && b <= m.vertexCount && VertexTetra(m, b) != 0));
  if (ready) {
    const auto it = balls_.find(a);
    // True also covers a ball with no match: the code is then 0 and *outTetra is 0.
    if (it != balls_.end() && Search(k, it->second, a, b, c, outTetra)) return 0;
  }
  return c != 0 ? KernelMesh::FindTetraWithVertices(k, a, b, c, exhaustive, outTetra)
                : KernelMesh::FindTetraWithEdge(k, a, b, exhaustive, outTetra);
}

bool BallMemo::Search(Kernel& k, const Ball& ball, int a, int b, int c, int* outTetra) {
  MeshStore& m = k.mesh;
  if (VertexTetra(m, a) != ball.tetras.front()) return false;
  // The search meets the tetrahedra in the order of the lists, each holding a, and stops at
  // the first that also holds b (and c), having marked it and those before it. A closed
  // ball searched to its end sends it on to no scan of the rest of the mesh.
  const std::size_t n = ball.tetras.size();
  std::size_t j = 0;
  const int* record = ball.records.data();
  for (; j < n; ++j, record += 8) {
    const int t = ball.tetras[j];
    if (t > m.tetraCount) return false;
    const int* tv = TetraVertices(m, t);
    if (!SameFour(tv, record)) return false;
    // Tested before the neighbours are compared, since a search that stops at this tetrahedron
    // never goes on through them; a change there alone is no miss.
    if (TetraHoldsVertex(tv, b) && (c == 0 || TetraHoldsVertex(tv, c))) break;
    if (!SameFour(TetraNeighbours(m, t), record + 4)) return false;
  }
  // With five tetrahedra and a match at j = 2, three are marked; without a match j ends at 5 and
  // all five are marked.
  const int met = static_cast<int>(j < n ? j + 1 : n);
  const int stamp = KernelMesh::NewTetraStamp(k);
  for (int i = 0; i < met; ++i) TetraMark(m, ball.tetras[i]) = stamp;
  IntList::Clear(m.scratchList);
  *outTetra = j < n ? ball.tetras[j] : 0;
  return true;
}

void BallMemo::Remember(KernelWorkLists& bundle) {
  // Must come before the reference below is taken, as clearing the map would leave it dangling.
  if (balls_.size() >= kMaxBalls) balls_.clear();
  MeshStore& m = bundle.kernel->mesh;
  Ball& ball = balls_[bundle.vertex];
  const IntList* tetras = bundle.ballTetras;
  ball.tetras.assign(tetras->data, tetras->data + tetras->count);
  // Eight ids per tetrahedron, in step with ball.tetras: the one at index 2 has its vertices at 16
  // to 19 and its neighbours at 20 to 23.
  ball.records.resize(8 * ball.tetras.size());
  int* record = ball.records.data();
  for (const int t : ball.tetras) {
    std::memcpy(record, TetraVertices(m, t), 4 * sizeof(int));
    std::memcpy(record + 4, TetraNeighbours(m, t), 4 * sizeof(int));
    record += 8;
  }
  ball.vertices.assign(bundle.ballVertices->data, bundle.ballVertices->data + bundle.ballVertices->count);
  ball.firstSeen.assign(bundle.firstSeenTetras->data, bundle.firstSeenTetras->data + bundle.firstSeenTetras->count);
}

}  // namespace kyt::kernel
