// The bands' memo of failed insertions: what makes an insertion a repeat, what starts a
// row afresh, and the budget of the row's random placements.
#include <gtest/gtest.h>

#include "optimization/insertion_memo.hpp"

namespace kyt::volume {
namespace {

TEST(InsertionMemoTest, ARepeatHasTheSameTetrahedronSurroundingsAndNoMoreAttempts) {
  const VolumePassSettings other = PassBand;
  const int tv[4] = {9, 3, 7, 5};
  const int turned[4] = {5, 7, 9, 3};
  const int neighbour[4] = {9, 3, 7, 6};
  struct Case {
    const char* what;
    const int* key;
    std::uint64_t signature;
    double attempts;
    int stamp;
    const VolumePassSettings* settings;
    bool resume;
    bool repeat;
  };
  const Case cases[] = {
      {"the same", tv, 42, 111.0, 1, &PassBand, true, true},
      {"its vertices in another order", turned, 42, 111.0, 1, &PassBand, true, true},
      {"fewer attempts", tv, 42, 11.0, 1, &PassBand, true, true},
      {"more attempts", tv, 42, 112.0, 1, &PassBand, true, false},
      {"other surroundings", tv, 43, 111.0, 1, &PassBand, true, false},
      {"another tetrahedron", neighbour, 42, 111.0, 1, &PassBand, true, false},
      {"a band not linked to the last", tv, 42, 111.0, 1, &PassBand, false, false},
      {"another settings object", tv, 42, 111.0, 1, &other, true, false},
      {"another stamp", tv, 42, 111.0, 2, &PassBand, true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    InsertionMemo memo;
    memo.Begin(1, &PassBand, false);
    memo.SetFailed(InsertionMemo::MakeKey(tv), 42, 111.0);
    memo.Begin(c.stamp, c.settings, c.resume);
    EXPECT_EQ(memo.Tried(InsertionMemo::MakeKey(c.key), c.signature, c.attempts), c.repeat);
  }
  InsertionMemo memo;
  memo.Begin(1, &PassBand, false);
  const InsertionMemo::Key key = InsertionMemo::MakeKey(tv);
  memo.SetFailed(key, 42, 111.0);
  memo.SetFailed(key, 43, 11.0);  // new surroundings: only what failed in them counts
  EXPECT_FALSE(memo.Tried(key, 42, 11.0));
  EXPECT_FALSE(memo.Tried(key, 43, 111.0));
  EXPECT_TRUE(memo.Tried(key, 43, 11.0));
  memo.SetFailed(key, 0, 11.0);  // unknown surroundings: nothing held
  EXPECT_FALSE(memo.Tried(key, 43, 11.0));
  EXPECT_FALSE(memo.Tried(key, 0, 11.0));
  memo.SetFailed(key, 43, 11.0);
  memo.Forget(key);  // a point went in
  EXPECT_FALSE(memo.Tried(key, 43, 11.0));
  memo.SetFailed(key, 43, 11.0);
  memo.Enable(false);
  memo.Begin(1, &PassBand, true);
  memo.SetFailed(key, 43, 11.0);
  EXPECT_FALSE(memo.Tried(key, 43, 11.0));
}

TEST(InsertionMemoTest, ARowTriesRandomPlacementsWhileTheyFindPoints) {
  InsertionMemo memo;
  memo.Begin(1, &PassBand, false);
  auto tryMany = [&](long n) {
    for (long i = 0; i < n; ++i) {
      if (!memo.RandomPlacementsPay()) return i;
      memo.RandomPlacementTried(false);
    }
    return n;
  };
  EXPECT_EQ(tryMany(5000), InsertionMemo::kRandomProbe);
  memo.RandomPlacementTried(true);  // a placement that found a point buys another probe
  EXPECT_EQ(tryMany(5000), InsertionMemo::kRandomProbe - 1);
  memo.Begin(1, &PassBand, true);  // the row goes on
  EXPECT_FALSE(memo.RandomPlacementsPay());
  memo.Begin(1, &PassBand, false);  // a new row
  EXPECT_EQ(tryMany(5000), InsertionMemo::kRandomProbe);
  memo.Enable(false);
  EXPECT_EQ(tryMany(5000), 5000);
}

}  // namespace
}  // namespace kyt::volume
