// The ball memo: a remembered ball is handed back only while the mesh around its centre
// is what it was, with the lists, flags, stamps, marks and counters of a fresh search.
#include <gtest/gtest.h>

#include <vector>

#include "foundation/compression/compression_ops.hpp"
#include "foundation/mesh/mesh_access.hpp"
#include "foundation/storage/mesh_storage.hpp"
#include "kernel/operations/balls/ball_fixture.hpp"
#include "kernel/operations/balls/ball_memo.hpp"
#include "kernel/operations/balls/ball_ops.hpp"
#include "kernel/operations/faces/face_ops.hpp"
#include "kernel/operations/kernel_ref.hpp"
#include "kernel/operations/location/tetra_lookups.hpp"
#include "kernel/operations/shell_swap_options.hpp"

namespace kyt::kernel::balltest {
namespace {

std::vector<int> Items(const IntList* list) { return std::vector<int>(list->data, list->data + list->count); }

// A memo over its own bundle, checked against a fresh search on the fixture's bundle.
struct MemoCheck {
  explicit MemoCheck(BallKernel& b) : b(b) { KernelWorkLists::Create(memoLists, &b.k(), 16); }
  ~MemoCheck() { KernelWorkLists::Free(memoLists); }
  MemoCheck(const MemoCheck&) = delete;
  MemoCheck& operator=(const MemoCheck&) = delete;

  // The memo's ball of v, then a fresh search's: both must agree, and the memo's call
  // must leave exactly the stamps, marks and counters a search leaves. The searches
  // through the ball of v agree with the kernel's before and after.
  void Expect(int v) {
    SCOPED_TRACE(v);
    ExpectSearches(v);  // through what the memo holds from the last call
    Kernel& k = b.k();
    const MeshStore& m = k.mesh;
    KernelWorkLists::Clear(memoLists);
    memoLists.vertex = v;
    memoLists.startTetra = 0;
    const int tried = m.counters.ballBuildTried, done = m.counters.ballBuildDone;
    const int tetraStamp = m.tetraStamp, vertexStamp = m.vertexStamp;
    int built = -1;
    ASSERT_EQ(memo.Build(memoLists, &built), 0);
    EXPECT_EQ(m.counters.ballBuildTried, tried + 1);
    EXPECT_EQ(m.counters.ballBuildDone, done + built);
    if (built == 1) {
      EXPECT_EQ(memoLists.tetraStamp, tetraStamp + 1);
      EXPECT_EQ(memoLists.vertexStamp, vertexStamp + 1);
      const std::vector<int> tetras = Items(memoLists.ballTetras);
      const std::vector<int> vertices = Items(memoLists.ballVertices);
      for (int t = 1; t <= m.tetraCount; ++t) {
        const bool in = std::count(tetras.begin(), tetras.end(), t) != 0;
        EXPECT_EQ(TetraMark(m, t) == memoLists.tetraStamp, in) << "tetra " << t;
      }
      for (int x = 1; x <= m.vertexCount; ++x) {
        const bool in = x == v || std::count(vertices.begin(), vertices.end(), x) != 0;
        EXPECT_EQ(VertexMark(m, x) == memoLists.vertexStamp, in) << "vertex " << x;
      }
    }
    KernelWorkLists::Clear(b.bundle);
    b.bundle.startTetra = 0;
    ASSERT_EQ(b.Build(v), built);
    EXPECT_EQ(Items(memoLists.ballTetras), b.BallTetras());
    EXPECT_EQ(Items(memoLists.ballVertices), b.BallVertices());
    EXPECT_EQ(Items(memoLists.firstSeenTetras), Items(b.bundle.firstSeenTetras));
    EXPECT_EQ(memoLists.flags & (kBallIsOpen | kBallIsComplete), b.bundle.flags & (kBallIsOpen | kBallIsComplete));
    ExpectSearches(v);
  }
  // The searches through the ball of v for each vertex of the mesh, alone and with the
  // next one.
  void ExpectSearches(int v) {
    const int n = b.k().mesh.vertexCount;
    for (int x = 1; x <= n; ++x) {
      ExpectSearch(v, x, 0);
      ExpectSearch(v, x, x % n + 1);
    }
  }
  // The memo's search for a tetrahedron of v holding x (and y), then the kernel's: the
  // same answer, and the same tetrahedra carrying the stamp each takes.
  void ExpectSearch(int v, int x, int y) {
    SCOPED_TRACE(testing::Message() << "search " << x << " " << y);
    Kernel& k = b.k();
    const MeshStore& m = k.mesh;
    const auto stamped = [&] {
      std::vector<int> s;
      for (int t = 1; t <= m.tetraCount; ++t) {
        if (TetraMark(m, t) == m.tetraStamp) s.push_back(t);
      }
      return s;
    };
    int viaMemo = -1, direct = -1;
    const int before = m.tetraStamp;
    ASSERT_EQ(memo.FindTetra(k, v, x, y, 0, &viaMemo), 0);
    const int stamp = m.tetraStamp;
    const std::vector<int> memoMarks = stamped();
    ASSERT_EQ(y != 0 ? KernelMesh::FindTetraWithVertices(k, v, x, y, 0, &direct)
                     : KernelMesh::FindTetraWithEdge(k, v, x, 0, &direct),
              0);
    EXPECT_EQ(viaMemo, direct);
    EXPECT_EQ(m.tetraStamp - stamp, stamp - before);
    EXPECT_EQ(memoMarks, stamped());
  }
  // Points every vertex back at its tetrahedron of `starts` where that one still holds it,
  // so that only the records of the ball tell a changed ball from the remembered one.
  void RestoreStarts(const std::vector<int>& starts) {
    MeshStore& m = b.k().mesh;
    for (int v = 1; v <= m.vertexCount && v <= static_cast<int>(starts.size()); ++v) {
      const int t = starts[v - 1];
      if (t >= 1 && t <= m.tetraCount && std::count(TV(b.k(), t), TV(b.k(), t) + 4, v) != 0) VertexTetra(m, v) = t;
    }
  }
  void ExpectAll() {
    for (int v = 1; v <= b.k().mesh.vertexCount; ++v) {
      if (VertexTetra(b.k().mesh, v) != 0) Expect(v);
    }
  }

  BallKernel& b;
  BallMemo memo;
  KernelWorkLists memoLists{};
};

// Every ball of a perturbed lattice asked twice, then again after collapses and face
// swaps that change the balls around them (the centres kept on their old tetrahedra
// where these survive), and after a compression that renumbers the tetrahedra.
TEST(BallMemo, AgreesWithAFreshSearchAsTheMeshChanges) {
  const int n = 4;
  BallKernel b;
  Kernel& k = b.k();
  test::BuildLatticeMesh(k, n, 0.2);
  PrepareVolume(k);
  MemoCheck check(b);
  check.ExpectAll();
  check.ExpectAll();
  EXPECT_GT(check.memo.Size(), 0);

  const BallOperatorCriteria criteria{.minVolume = 1e-6, .qualityFloor = 0.15, .options = kBallRefuseSurfaceCentre};
  const std::vector<int> starts(k.mesh.vertexTetra, k.mesh.vertexTetra + k.mesh.vertexCount);
  int collapsed = 0;
  for (int v = 1; v <= k.mesh.vertexCount && collapsed < 4; ++v) {
    if (VertexTetra(k.mesh, v) == 0) continue;
    KernelWorkLists::Clear(b.bundle);
    if (b.Build(v) != 1) continue;
    int kept = 0;
    ASSERT_EQ(KernelMesh::CollapseBallDefault(b.bundle, &criteria, &kept), 0);
    if (kept == 0) continue;
    KernelMesh::RetireVertex(k, v);
    ++collapsed;
    check.RestoreStarts(starts);
    check.ExpectAll();
  }
  ASSERT_GT(collapsed, 1);
  // A face swap rewires the neighbours of tetrahedra whose vertices stay as they were.
  KernelRef ref(&k);
  const ShellSwapOptions options{.volumeFloor = 1e-6};
  int swaps = 0;
  for (int t = 1; t <= k.mesh.tetraCount && swaps < 3; t += 7) {
    if (!Live(k, t)) continue;
    int swapped = 0;
    ASSERT_EQ(KernelMesh::SwapTetraFaceDefault(&ref, t, 1 + t % 4, &options, &swapped), 0);
    if (swapped == 0) continue;
    ++swaps;
    check.RestoreStarts(starts);
    check.ExpectAll();
  }
  ASSERT_GT(swaps, 0);
  ASSERT_EQ(KernelMesh::CompressTetrahedra(k), 0);
  check.ExpectAll();
  EXPECT_MESH_VALID(k);
}

// A bundle with a start tetrahedron, a stamp filter or a tetrahedron bound is searched,
// never served, even when its centre's ball is remembered: each bound below refuses the
// ball, which a served ball would not.
TEST(BallMemo, BundlesWithSearchBoundsAreSearched) {
  BallKernel b;
  Kernel& k = b.k();
  test::BuildLatticeMesh(k, 3, 0.2);
  PrepareVolume(k);
  ASSERT_EQ(KernelMesh::RequestTetraByteStamps(k), 0);
  MemoCheck check(b);
  const int v = 1 + 1 + 4 * (1 + 4 * 1);  // (1, 1, 1)
  check.Expect(v);
  const int last = check.memo.Size();
  int away = 0;  // a live tetrahedron without v
  for (int t = 1; t <= k.mesh.tetraCount && away == 0; ++t) {
    if (Live(k, t) && std::count(TV(k, t), TV(k, t) + 4, v) == 0) away = t;
  }
  ASSERT_NE(away, 0);
  const struct {
    const char* bound;
    int startTetra, stampFilter, maxTetra;
  } rows[] = {{"start without the centre", away, 0, 0}, {"stamp no tetrahedron has", 0, 7, 0}, {"tetrahedron bound", 0, 0, 1}};
  for (const auto& row : rows) {
    SCOPED_TRACE(row.bound);
    KernelWorkLists::Clear(check.memoLists);
    check.memoLists.vertex = v;
    check.memoLists.startTetra = row.startTetra;
    check.memoLists.stampFilter = row.stampFilter;
    check.memoLists.maxTetra = row.maxTetra;
    int built = -1;
    ASSERT_EQ(check.memo.Build(check.memoLists, &built), 0);
    EXPECT_EQ(built, 0);
    EXPECT_EQ(check.memo.Size(), last);
  }
  check.memoLists.startTetra = check.memoLists.stampFilter = check.memoLists.maxTetra = 0;
}

}  // namespace
}  // namespace kyt::kernel::balltest
